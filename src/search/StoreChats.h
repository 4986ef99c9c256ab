#pragma once

#include "store/Database.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

// Which chat tables an account's store files hold, for the search index: each file (MM.sqlite,
// then the message files by number, as the window reads them) on a read-only connection of its
// own, since an account may have more message files than one connection can attach. A table in
// two files is read from the first; names compare without regard to case, as SQLite and the
// store compare them.
class StoreChats {
  public:
    struct Chat {
        QString hash;   // the table's 32 hexadecimal digits, lower case
        QString table;  // as the file names it
        Database* database = nullptr;
        QString file;  // the file holding it
    };

    // databasePath: the account's MM.sqlite. A file that is no database or is locked is left
    // out, as the window leaves it.
    explicit StoreChats(const QString& databasePath);
    StoreChats(const StoreChats&) = delete;
    StoreChats& operator=(const StoreChats&) = delete;

    const QList<Chat>& chats() const { return m_chats; }

    // "Chat_" and 32 hexadecimal digits, each without regard to case.
    static bool isChatTableName(const QString& name);
    // "device:inode" of a file, empty when it cannot be read: another copy under the same name
    // differs.
    static QString fileIdentity(const QString& path);

  private:
    std::vector<std::unique_ptr<Database>> m_connections;
    QList<Chat> m_chats;
};
