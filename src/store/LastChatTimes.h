#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class Database;
class Statement;

// The last-chat time of every contact (Friend's "Last0ChatT", the only thing written to the copy) and,
// for contacts taken from the contact file, their cache in TalvikContactState with the removed ones.
// Errors: a refused write (read-only, locked, full) is swallowed: Outcome says so and the times live in
// this connection only; a chat table that cannot be read leaves its contact's time as it was; damage
// and any other failure throw DatabaseError, and the copy is left as it was.
class LastChatTimes {
  public:
    // Calls made around the recomputation. finished runs whenever started ran, also when the
    // recomputation ends by an exception.
    struct Hooks {
        std::function<void()> started;
        std::function<void()> betweenSteps;
        std::function<void()> finished;
    };

    // Where the contacts are: MM.sqlite's Friend, or the temporary tables built from the contact
    // file, whose times are stored in TalvikContactState.
    enum class Source { FriendTable, ContactFile };

    // False when the copy refused the write: the times then live only in this connection and
    // storeError holds SQLite's message.
    struct Outcome {
        bool stored = true;
        QString storeError;
    };

    // What TalvikContactState holds of a contact of the contact file.
    struct Remembered {
        QVariant lastChat;
        bool removed = false;
    };

    static constexpr int kContactBlock = 25000;

    static QString stateTable() { return QStringLiteral("TalvikContactState"); }

    explicit LastChatTimes(Database& database) : m_db(database) {}
    // The connection that sees a chat table, when it is not this one (message files beyond what one
    // connection may attach).
    using ConnectionFor = std::function<Database*(const QString& chatTable)>;
    void setConnectionFor(ConnectionFor connectionFor) { m_connectionFor = std::move(connectionFor); }
    LastChatTimes(const LastChatTimes&) = delete;
    LastChatTimes& operator=(const LastChatTimes&) = delete;

    // Forgets the in-memory copy; its temporary table went with the closed connection.
    void clear() { m_memoryCopy = false; }

    // Reads the newest message time of every contact with a chat table among chatTables and stores
    // the changed ones; addColumn first adds "Last0ChatT" to Friend.
    Outcome recompute(bool addColumn, Source source, const QSet<QString>& chatTables, const Hooks& hooks);
    void dropMemoryCopy();

    // True also when the catalogue cannot be read, so that reading the table reports the error.
    bool hasStateTable();
    // Throws DatabaseError.
    QHash<QString, Remembered> readStateTable();
    // A contact deleted from the temporary Friend stays deleted at the next opening (when the state
    // table exists).
    void rememberRemovals();
    void dropRemovalTrigger();

  private:
    struct Contact {
        qint64 rowId = 0;
        QString userName;
        QVariant lastChat;
    };

    // The name that reads Friend's own row identity; nullopt when columns shadow every name for it
    // or the table has none.
    std::optional<QString> friendRowIdentity();
    // afterRowId is nullopt for the one-pass statement, which has no parameter.
    QList<Contact> readContactBlock(Statement& select, std::optional<qint64> afterRowId);
    // The newest "CreateTime" of the chat table; nullopt when it cannot be read.
    std::optional<QVariant> newestMessageTime(const QString& chatTable);
    int errorCodeOf(const Database& db) const;
    void keepTimesInMemory(const QList<Contact>& contacts, bool mainHasColumn);
    void keepTimesInContactTable(const QList<Contact>& contacts);
    int lastErrorCode() const;

    Database& m_db;
    ConnectionFor m_connectionFor;
    bool m_memoryCopy = false;
};
