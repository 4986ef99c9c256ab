#pragma once

#include "store/ChatRef.h"
#include "store/ContactDirectory.h"
#include "store/ContactFileTables.h"
#include "store/Database.h"
#include "store/FriendRows.h"
#include "store/LastChatTimes.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <QHash>
#include <QMap>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

// One account's open chat database: opening it with its message shards, the catalogue look-ups and
// the friend list and profile statements, in front of ContactFileTables (the contact file's tables
// and the contact directory) and LastChatTimes (the last-chat times, the only thing written to the
// copy). No widgets: the window hears about the long recomputation through callbacks.
// Errors: opening throws DatabaseError and a shard that cannot be attached is reported as skipped;
// the catalogue look-ups swallow errors (false, ""); the friend list and profile statements throw.
//
// Newer app versions keep chats in DB/message_<N>.sqlite beside MM.sqlite: those files are attached
// to the connection, so the unchanged statements find a "Chat_" table in whichever file holds it,
// and a delete writes into that file. When MM.sqlite's Friend has no rows and DB/WCDB_Contact.sqlite
// exists, the contacts come from that file: they are decoded into temporary "Friend" and
// "Friend_Ext" tables of this connection, which the same statements then read; the last-chat times
// and removed contacts are kept in a table of our own in MM.sqlite (TalvikContactState), never in
// the app's files.
class AccountStore {
  public:
    // Calls made around the recomputation of the last-chat times (see LastChatTimes::Hooks).
    using RecomputeHooks = LastChatTimes::Hooks;

    // What LoadWXlist did.
    struct LoadResult {
        bool columnAdded = false;  // "Last0ChatT" was missing from Friend
        bool recomputed = false;
        // False when the copy refused the write (read-only medium...): the times then live only
        // in this connection and storeError holds SQLite's message.
        bool stored = true;
        QString storeError;
        // Pieces of the account that were damaged or locked and left out (shard files, the contact
        // file, contacts whose blobs are malformed), one line each.
        QStringList skipped;
        // The contacts come from WCDB_Contact.sqlite and that file could not be read at all (a
        // folder, FIFO or device in its place, a link out of the account, no database): the list
        // is empty because of the damage, which skipped names.
        bool contactsUnreadable = false;
    };

    static constexpr int kContactBlock = LastChatTimes::kContactBlock;

    AccountStore() = default;
    AccountStore(const AccountStore&) = delete;
    AccountStore& operator=(const AccountStore&) = delete;
    ~AccountStore();

    // Opens the file and checks that it is an SQLite database; throws DatabaseError. The message
    // shards beside it are attached; one that is no database or is locked is left out (skipped()).
    void open(const QString& databasePath, Database::Mode mode = Database::Mode::ReadWrite);
    void close();
    bool isOpen() const { return m_db.isOpen(); }
    Database& database() { return m_db; }
    // The connection that sees a chat table: database(), or for a table in a message file beyond
    // the ten one connection may attach, a connection of its own (an in-memory database with up to
    // ten such files attached). Message statements of that chat run there.
    Database& databaseFor(const QString& chatTable);

    // The identity of the chat with that user name: its hash, table and the connection that sees
    // the table. Made once per user name while the account is open.
    const ChatRef& chat(const QString& userName);
    // The identity of the chat of that hash: the one made for its user name, or for a table no
    // user name was asked for yet (a chat the friend list does not name) one without a user name.
    ChatRef chatByHash(const QString& hash);

    // Shard files that could not be attached, one line each with the reason.
    const QStringList& skipped() const { return m_skippedShards; }
    // True after LoadWXlist took the contacts from WCDB_Contact.sqlite.
    bool usesContactFile() const { return m_contactFile; }
    // The names of everyone the account knows (also people known only from groups) and the
    // RoomData of its groups. Filled by LoadWXlist; read on first use for the old layout.
    const ContactDirectory& contactDirectory() { return m_contactTables.directory(); }

    // True when the database (or an attached shard) has a table of exactly that name; any error
    // gives false.
    bool existstable(const QString& name);
    // Every table name of the main file and the attached shards, read once: for a check per
    // contact, where a statement each would take a lock on every file.
    QSet<QString> chatTableNames() { return tableNames(); }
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
    static QString contactStateTable() { return LastChatTimes::stateTable(); }

  private:
    void attachShards(const QString& databaseFolder);
    // Attaches one message file as schema; false (the reason in the skipped lines) when it cannot
    // be read.
    bool attachShard(Database& db, const QString& path, const QString& schema);
    // The message files beyond the attach limit, through further connections.
    void attachOverflow(const QStringList& paths);
    // Names, in the skipped lines, chat tables that more than one file holds, and the file read.
    void reportDuplicateChats();
    void reportHidden(const QMap<std::pair<QString, QString>, QStringList>& hidden);
    void loadContactFile(bool refresh, const RecomputeHooks& hooks, LoadResult& result);
    void recompute(bool addColumn, const QSet<QString>& chatTables, const RecomputeHooks& hooks,
                   LoadResult& result);
    bool chatTableExists(const QString& name);
    ChatRef makeChat(const QString& userName, const QString& hash);
    // Every table name of the main file and the attached shards.
    QSet<QString> tableNames();

    Database m_db;
    QStringList m_schemas;  // "main" and the attached shards
    QStringList m_skippedShards;
    QHash<QString, QString> m_tableHolder;  // lower-case chat table → the schema whose copy is read
    std::vector<std::unique_ptr<Database>> m_overflow;
    QHash<QString, Database*> m_overflowTables;  // lower-case chat table → its connection
    QSet<QString> m_overflowNames;               // those tables, as named
    std::optional<Statement> m_existsStatement;
    QHash<QString, ChatRef> m_chats;  // user name → identity, made on first use
    QHash<QString, QString> m_userByHash;
    std::optional<QSet<QString>> m_lowerTableNames;
    bool m_contactFile = false;
    ContactFileTables m_contactTables{m_db};
    LastChatTimes m_times{m_db};
};
