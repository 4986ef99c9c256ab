#pragma once

#include "store/Database.h"
#include "store/FriendRows.h"

#include <QString>

#include <functional>
#include <optional>

// One account's open chat database: the catalogue look-ups, the last-chat times of the contacts
// (the only thing written to the copy) and the friend list and profile statements. No widgets: the
// window hears about the long recomputation through callbacks.
class AccountStore {
  public:
    // Calls made around the recomputation of the last-chat times. finished runs whenever started
    // ran, also when the recomputation ends by an exception.
    struct RecomputeHooks {
        std::function<void()> started;
        std::function<void()> betweenSteps;
        std::function<void()> finished;
    };

    // What LoadWXlist did.
    struct LoadResult {
        bool columnAdded = false;  // "Last0ChatT" was missing from Friend
        bool recomputed = false;
        // False when the copy refused the write (read-only medium...): the times then live only
        // in this connection and storeError holds SQLite's message.
        bool stored = true;
        QString storeError;
    };

    static constexpr int kContactBlock = 25000;

    AccountStore() = default;
    AccountStore(const AccountStore&) = delete;
    AccountStore& operator=(const AccountStore&) = delete;
    ~AccountStore();

    // Opens the file and checks that it is an SQLite database; throws DatabaseError.
    void open(const QString& databasePath, Database::Mode mode = Database::Mode::ReadWrite);
    void close();
    bool isOpen() const { return m_db.isOpen(); }
    Database& database() { return m_db; }

    // True when the database has a table of exactly that name; any error gives false.
    bool existstable(const QString& name);
    // Runs a fixed statement and gives column "AA" of its first row as text; any error gives "".
    QString QDBstr(const QString& sql);

    // Adds the column when missing, recomputes the times when the column is new or refresh is set,
    // and leaves the friend list ready to read. Throws DatabaseError when the store is unusable
    // (tables missing, file damaged); nothing is written then.
    LoadResult LoadWXlist(bool refresh, const RecomputeHooks& hooks = {});

    // Every contact, newest chat first.
    FriendRows friendList();
    // "ConStrRes2" of the contact's Friend_Ext row, empty when there is none.
    QString profileText(const QString& userName);

    static const QString& friendListStatement();

  private:
    struct Contact {
        qint64 rowId = 0;
        QString userName;
        QVariant lastChat;
    };

    void recompute(bool addColumn, const RecomputeHooks& hooks, LoadResult& result);
    // The name that reads Friend's own row identity; nullopt when columns shadow every name for it
    // or the table has none.
    std::optional<QString> friendRowIdentity();
    // afterRowId is nullopt for the one-pass statement, which has no parameter.
    QList<Contact> readContactBlock(Statement& select, std::optional<qint64> afterRowId);
    bool chatTableExists(const QString& name);
    // The newest "CreateTime" of the chat table; nullopt when it cannot be read.
    std::optional<QVariant> newestMessageTime(const QString& chatTable);
    void keepTimesInMemory(const QList<Contact>& contacts, bool mainHasColumn);
    void dropMemoryCopy();
    int lastErrorCode() const;

    Database m_db;
    std::optional<Statement> m_existsStatement;
    bool m_memoryCopy = false;
};
