/*
 * Recomputes each contact's last-chat time as the newest CreateTime in that contact's chat table
 * and stores it in Friend.Last0ChatT, all in one transaction. recompute walks Friend in keyset
 * blocks keyed by friendRowIdentity through readContactBlock, and asks newestMessageTime for each
 * contact, possibly on another connection. Refused writes turn storing off and are reported in the
 * outcome; damage and other errors propagate. With storing off, the times go into a temporary
 * Friend that shadows main.Friend, and m_memoryCopy marks a copy made here so the next recompute
 * drops it.
 */
#include "store/LastChatTimes.h"

#include "store/Database.h"
#include "store/StoreLayout.h"

#include <sqlite3.h>

#include <limits>

namespace {

// The copy refused a write: the medium or the file is read-only, locked or full. The times are then
// kept in memory instead.
bool isWriteRefusal(int code) {
    switch (code) {
        case SQLITE_READONLY:
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
        case SQLITE_IOERR:
        case SQLITE_FULL:
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
        case SQLITE_AUTH:
            return true;
        default:
            return false;
    }
}

// The file is damaged: stop before anything is written to it.
bool isDamage(int code) {
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB || code == SQLITE_IOERR;
}

// Runs finished when the recomputation ends, however it ends.
class FinishGuard {
  public:
    // Holds a reference, so the hooks must outlive the guard. The callback runs on a normal return
    // and when an exception leaves recompute.
    explicit FinishGuard(const std::function<void()>& finished) : m_finished(finished) {}
    FinishGuard(const FinishGuard&) = delete;
    FinishGuard& operator=(const FinishGuard&) = delete;
    ~FinishGuard() {
        if (m_finished)
            m_finished();
    }

  private:
    const std::function<void()>& m_finished;
};

}  // namespace

int LastChatTimes::lastErrorCode() const {
    return errorCodeOf(m_db);
}

int LastChatTimes::errorCodeOf(const Database& db) const {
    // Masks extended codes to their primary code: SQLITE_IOERR_READ, 266, becomes 266 & 0xff = 10,
    // which is SQLITE_IOERR. With no handle it gives SQLITE_MISUSE, which neither list above
    // contains, so such errors are rethrown.
    return db.handle() ? (sqlite3_errcode(db.handle()) & 0xff) : SQLITE_MISUSE;
}

LastChatTimes::Outcome LastChatTimes::recompute(bool addColumn, Source source,
                                                const QSet<QString>& chatTables, const Hooks& hooks) {
    // An unqualified Friend resolves to the temp table first, so a leftover copy is dropped before
    // the ALTER and the reads.
    dropMemoryCopy();
    if (hooks.started)
        hooks.started();
    FinishGuard finish(hooks.finished);
    const auto pump = [&hooks] {
        if (hooks.betweenSteps)
            hooks.betweenSteps();
    };

    // The added column and every stored time go in one transaction: a failure part-way leaves the
    // copy exactly as it was.
    Outcome outcome;
    std::optional<Transaction> transaction(std::in_place, m_db);
    bool canStore = true;
    const auto refuse = [&](const DatabaseError& error) {
        canStore = false;
        outcome.stored = false;
        outcome.storeError = error.message();
    };
    if (addColumn) {
        try {
            m_db.exec(QStringLiteral("ALTER TABLE 'Friend' ADD 'Last0ChatT' INTEGER"));
        } catch (const DatabaseError& error) {
            if (!isWriteRefusal(lastErrorCode()))
                throw;
            refuse(error);
        }
    }
    // True when the column was not asked for (it is then taken as present) or when the ALTER
    // succeeded; otherwise the select reads a NULL literal in its place.
    const bool hasColumn = !addColumn || canStore;
    const QString timeColumn = hasColumn ? QStringLiteral("Last0ChatT") : QStringLiteral("NULL");
    // Without a reachable row identity the keyset walk cannot advance: read the table in one pass
    // and store the times by user name (rows sharing a user name share a chat table anyway).
    const std::optional<QString> identity = friendRowIdentity();
    Statement select =
        identity ? m_db.prepare(
                       QStringLiteral("select %1,UsrName,%2 from Friend where %1 > ? order by %1 limit %3")
                           .arg(*identity, timeColumn)
                           .arg(kContactBlock))
                 : m_db.prepare(QStringLiteral("select 0,UsrName,%1 from Friend").arg(timeColumn));
    std::optional<Statement> update;
    if (canStore) {
        update =
            m_db.prepare(identity ? QStringLiteral("update Friend set Last0ChatT=? where %1=?").arg(*identity)
                                  : QStringLiteral("update Friend set Last0ChatT=? where UsrName=?"));
    }

    QList<Contact> contacts;
    qint64 after = std::numeric_limits<qint64>::min();
    for (;;) {
        QList<Contact> block =
            readContactBlock(select, identity ? std::optional<qint64>(after) : std::nullopt);
        if (block.isEmpty())
            break;
        after = block.constLast().rowId;
        for (Contact& contact : block) {
            const QString chatTable = StoreLayout::chatTableName(contact.userName);
            if (!chatTables.contains(chatTable))
                continue;
            // pump runs around each chat-table query so that the caller can do work between the
            // slow steps.
            pump();
            const std::optional<QVariant> newest = newestMessageTime(chatTable);
            pump();
            // Skips unreadable chat tables and times equal to the stored one, so nothing unchanged
            // is written.
            if (!newest || *newest == contact.lastChat)
                continue;
            contact.lastChat = *newest;
            // With storing off, the new time is still kept in the contact for the fallback copy.
            if (!canStore)
                continue;
            try {
                update->reset();
                update->bind(1, contact.lastChat);
                if (identity)
                    update->bind(2, contact.rowId);
                else
                    update->bind(2, contact.userName);
                update->step();
                update->reset();
            } catch (const DatabaseError& error) {
                if (!isWriteRefusal(lastErrorCode()))
                    throw;
                refuse(error);
            }
        }
        contacts += block;
        // Without an identity, the single select has already read every row. With one, a block
        // shorter than kContactBlock is the last, and a full last block costs one more, empty,
        // query.
        if (!identity || block.size() < kContactBlock)
            break;
    }
    update.reset();
    // For a contact-file source the friend rows live in temp.Friend. Their times are mirrored into
    // the state table by user name, with Removed reset to 0.
    if (source == Source::ContactFile && canStore) {
        try {
            m_db.exec(
                QStringLiteral("CREATE TABLE IF NOT EXISTS main.") + stateTable() +
                QStringLiteral(" (UsrName TEXT PRIMARY KEY, Last0ChatT INTEGER, Removed INTEGER NOT NULL "
                               "DEFAULT 0)"));
            m_db.exec(
                QStringLiteral("INSERT OR REPLACE INTO main.") + stateTable() +
                QStringLiteral(" (UsrName,Last0ChatT,Removed) SELECT UsrName,Last0ChatT,0 FROM temp.Friend"));
        } catch (const DatabaseError& error) {
            if (!isWriteRefusal(lastErrorCode()))
                throw;
            refuse(error);
        }
    }
    if (canStore) {
        try {
            transaction->commit();
        } catch (const DatabaseError& error) {
            if (!isWriteRefusal(lastErrorCode()))
                throw;
            refuse(error);
        }
    }
    // Ends the transaction here, before keepTimesInContactTable opens its own.
    transaction.reset();
    // A contact-file Friend is already temporary and only needs the times. Otherwise a memory copy
    // is made, and hasColumn tells whether main.Friend has the column to copy.
    if (!canStore && source == Source::ContactFile)
        keepTimesInContactTable(contacts);
    else if (!canStore)
        keepTimesInMemory(contacts, hasColumn);
    return outcome;
}

std::optional<QString> LastChatTimes::friendRowIdentity() {
    // A column of one of these names hides the row identity behind it; a WITHOUT ROWID table has
    // none, and naming it then fails to prepare.
    QStringList columns;
    // table_xinfo also lists hidden columns, so any column named like an alias is found.
    Statement info = m_db.prepare(QStringLiteral("select name from pragma_table_xinfo('Friend')"));
    while (info.step())
        columns.append(info.text(0));
    // The first alias not taken by a column decides: if it fails to prepare, the table has no row
    // identity at all. If all three aliases are shadowed, there is also no identity.
    for (const QString& alias : {QStringLiteral("rowid"), QStringLiteral("_rowid_"), QStringLiteral("oid")}) {
        if (columns.contains(alias, Qt::CaseInsensitive))
            continue;
        try {
            m_db.prepare(QStringLiteral("select %1 from Friend limit 0").arg(alias));
            return alias;
        } catch (const DatabaseError&) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

QList<LastChatTimes::Contact> LastChatTimes::readContactBlock(Statement& select,
                                                              std::optional<qint64> afterRowId) {
    QList<Contact> block;
    select.reset();
    if (afterRowId)
        select.bind(1, *afterRowId);
    while (select.step())
        block.append({select.int64(0), select.text(1), select.value(2)});
    select.reset();
    return block;
}

std::optional<QVariant> LastChatTimes::newestMessageTime(const QString& chatTable) {
    int code = SQLITE_OK;
    // m_connectionFor can name another connection for a chat table; otherwise the main connection
    // is used.
    Database* other = m_connectionFor ? m_connectionFor(chatTable) : nullptr;
    Database& db = other ? *other : m_db;
    try {
        // The table name is "Chat_" and hexadecimal digits only, so it can stand in the text.
        Statement statement = db.prepare(QStringLiteral("select CreateTime from ") + chatTable +
                                         QStringLiteral(" order by CreateTime desc limit 1"));
        // The inner catch reads the code from db right where the step failed, and a failed
        // prepare, such as a missing table, is coded in the outer catch. Damage propagates, any
        // other failure skips the contact, and an empty table gives an invalid QVariant.
        try {
            if (!statement.step())
                return QVariant();
            return statement.value(0);
        } catch (const DatabaseError&) {
            code = errorCodeOf(db);
            throw;
        }
    } catch (const DatabaseError&) {
        if (code == SQLITE_OK)
            code = errorCodeOf(db);
        if (isDamage(code))
            throw;
        return std::nullopt;
    }
}

void LastChatTimes::keepTimesInMemory(const QList<Contact>& contacts, bool mainHasColumn) {
    // A temporary "Friend" hides the file's table for this connection, so the friend list statement
    // runs unchanged over the times computed now.
    m_db.exec(
        mainHasColumn
            ? QStringLiteral("CREATE TEMP TABLE Friend AS SELECT * FROM main.Friend")
            : QStringLiteral("CREATE TEMP TABLE Friend AS SELECT *, NULL AS Last0ChatT FROM main.Friend"));
    // Set before the index is made, so a throw below still leaves the copy to be dropped next
    // time.
    m_memoryCopy = true;
    m_db.exec(QStringLiteral("CREATE INDEX temp.FriendMemoryUsrName ON Friend(UsrName)"));
    keepTimesInContactTable(contacts);
}

void LastChatTimes::keepTimesInContactTable(const QList<Contact>& contacts) {
    // Also after a refused cache write: its rollback took the computed times with it, and they go back
    // into the temporary table alone.
    Transaction transaction(m_db);
    // Matched by UsrName, so rows that share a user name all end with the last such contact's
    // time.
    Statement update = m_db.prepare(QStringLiteral("update temp.Friend set Last0ChatT=? where UsrName=?"));
    for (const Contact& contact : contacts) {
        update.reset();
        update.bind(1, contact.lastChat).bind(2, contact.userName);
        update.step();
    }
    update.reset();
    transaction.commit();
}

void LastChatTimes::dropMemoryCopy() {
    // Only a copy made here is dropped; a contact-file temp.Friend is left alone.
    if (!m_memoryCopy)
        return;
    m_db.exec(QStringLiteral("DROP TABLE IF EXISTS temp.Friend"));
    m_memoryCopy = false;
}

bool LastChatTimes::hasStateTable() {
    try {
        Statement count = m_db.prepare(
            QStringLiteral("select count(*) as AA from main.sqlite_master where type='table' and "
                           "name='") +
            stateTable() + QStringLiteral("'"));
        // Reports a table when the count is not "0", when no row comes back, and when the query
        // fails.
        return !count.step() || count.text(0) != QStringLiteral("0");
    } catch (const DatabaseError&) {
        return true;
    }
}

QHash<QString, LastChatTimes::Remembered> LastChatTimes::readStateTable() {
    QHash<QString, Remembered> remembered;
    Statement read =
        m_db.prepare(QStringLiteral("select UsrName,Last0ChatT,Removed from main.") + stateTable());
    while (read.step())
        remembered.insert(read.text(0), {read.value(1), read.int64(2) != 0});
    return remembered;
}

void LastChatTimes::rememberRemovals() {
    if (!hasStateTable())
        return;  // a refused write left no table to remember them in
    // A temporary trigger: for this connection, each deleted friend row is written to the state
    // table with its time and Removed = 1, replacing any earlier row for that user name.
    m_db.exec(QStringLiteral("CREATE TEMP TRIGGER TalvikFriendRemoved AFTER DELETE ON Friend BEGIN "
                             "INSERT OR REPLACE INTO ") +
              stateTable() +
              QStringLiteral(" (UsrName,Last0ChatT,Removed) VALUES (old.UsrName,old.Last0ChatT,1); END"));
}

void LastChatTimes::dropRemovalTrigger() {
    m_db.exec(QStringLiteral("DROP TRIGGER IF EXISTS temp.TalvikFriendRemoved"));
}
