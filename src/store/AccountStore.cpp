#include "store/AccountStore.h"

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

AccountStore::~AccountStore() {
    close();
}

void AccountStore::open(const QString& databasePath, Database::Mode mode) {
    close();
    m_db.open(databasePath, mode);
}

void AccountStore::close() {
    m_existsStatement.reset();
    m_memoryCopy = false;
    m_db.close();
}

int AccountStore::lastErrorCode() const {
    return m_db.handle() ? (sqlite3_errcode(m_db.handle()) & 0xff) : SQLITE_MISUSE;
}

bool AccountStore::existstable(const QString& name) {
    return chatTableExists(name);
}

bool AccountStore::chatTableExists(const QString& name) {
    try {
        if (!m_existsStatement) {
            m_existsStatement = m_db.prepare(
                QStringLiteral("select count(*) as AA from sqlite_master where type ='table' and name = ?"));
        }
        Statement& statement = *m_existsStatement;
        statement.reset();
        statement.bind(1, name);
        const bool exists = statement.step() && statement.int64(0) != 0;
        statement.reset();
        return exists;
    } catch (const DatabaseError&) {
        return false;
    }
}

QString AccountStore::QDBstr(const QString& sql) {
    try {
        Statement statement = m_db.prepare(sql);
        if (!statement.step())
            return {};
        const int column = statement.columnIndex(QStringLiteral("AA"));
        return column < 0 ? QString() : statement.text(column);
    } catch (const DatabaseError&) {
        return {};
    }
}

AccountStore::LoadResult AccountStore::LoadWXlist(bool refresh, const RecomputeHooks& hooks) {
    LoadResult result;
    const QString createSql = QDBstr(
        QStringLiteral("select sql as AA from sqlite_master where tbl_name='Friend' and type='table'"));
    result.columnAdded = !createSql.contains(QStringLiteral("Last0ChatT"), Qt::CaseSensitive);
    if (result.columnAdded || refresh) {
        recompute(result.columnAdded, hooks, result);
        result.recomputed = true;
    }
    return result;
}

void AccountStore::recompute(bool addColumn, const RecomputeHooks& hooks, LoadResult& result) {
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
    std::optional<Transaction> transaction(std::in_place, m_db);
    bool canStore = true;
    const auto refuse = [&](const DatabaseError& error) {
        canStore = false;
        result.stored = false;
        result.storeError = error.message();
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
            if (!chatTableExists(chatTable))
                continue;
            pump();
            const std::optional<QVariant> newest = newestMessageTime(chatTable);
            pump();
            if (!newest || *newest == contact.lastChat)
                continue;
            contact.lastChat = *newest;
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
        if (!identity || block.size() < kContactBlock)
            break;
    }
    update.reset();
    if (canStore) {
        try {
            transaction->commit();
        } catch (const DatabaseError& error) {
            if (!isWriteRefusal(lastErrorCode()))
                throw;
            refuse(error);
        }
    }
    transaction.reset();
    if (!canStore)
        keepTimesInMemory(contacts, hasColumn);
}

std::optional<QString> AccountStore::friendRowIdentity() {
    // A column of one of these names hides the row identity behind it; a WITHOUT ROWID table has
    // none, and naming it then fails to prepare.
    QStringList columns;
    Statement info = m_db.prepare(QStringLiteral("select name from pragma_table_xinfo('Friend')"));
    while (info.step())
        columns.append(info.text(0));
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

QList<AccountStore::Contact> AccountStore::readContactBlock(Statement& select,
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

std::optional<QVariant> AccountStore::newestMessageTime(const QString& chatTable) {
    int code = SQLITE_OK;
    try {
        // The table name is "Chat_" and hexadecimal digits only, so it can stand in the text.
        Statement statement = m_db.prepare(QStringLiteral("select CreateTime from ") + chatTable +
                                           QStringLiteral(" order by CreateTime desc limit 1"));
        try {
            if (!statement.step())
                return QVariant();
            return statement.value(0);
        } catch (const DatabaseError&) {
            code = lastErrorCode();
            throw;
        }
    } catch (const DatabaseError&) {
        if (code == SQLITE_OK)
            code = lastErrorCode();
        if (isDamage(code))
            throw;
        return std::nullopt;
    }
}

void AccountStore::keepTimesInMemory(const QList<Contact>& contacts, bool mainHasColumn) {
    // A temporary "Friend" hides the file's table for this connection, so the friend list statement
    // runs unchanged over the times computed now.
    m_db.exec(
        mainHasColumn
            ? QStringLiteral("CREATE TEMP TABLE Friend AS SELECT * FROM main.Friend")
            : QStringLiteral("CREATE TEMP TABLE Friend AS SELECT *, NULL AS Last0ChatT FROM main.Friend"));
    m_memoryCopy = true;
    m_db.exec(QStringLiteral("CREATE INDEX temp.FriendMemoryUsrName ON Friend(UsrName)"));
    Transaction transaction(m_db);
    Statement update = m_db.prepare(QStringLiteral("update temp.Friend set Last0ChatT=? where UsrName=?"));
    for (const Contact& contact : contacts) {
        update.reset();
        update.bind(1, contact.lastChat).bind(2, contact.userName);
        update.step();
    }
    update.reset();
    transaction.commit();
}

void AccountStore::dropMemoryCopy() {
    if (!m_memoryCopy)
        return;
    m_db.exec(QStringLiteral("DROP TABLE IF EXISTS temp.Friend"));
    m_memoryCopy = false;
}

FriendRows AccountStore::friendList() {
    Statement statement = m_db.prepare(friendListStatement());
    FriendRows rows;
    const int count = statement.columnCount();
    for (int i = 0; i < count; ++i)
        rows.columns.append(statement.columnName(i));
    while (statement.step()) {
        QVariantList row;
        row.reserve(count);
        for (int i = 0; i < count; ++i)
            row.append(statement.value(i));
        rows.rows.append(std::move(row));
    }
    return rows;
}

QString AccountStore::profileText(const QString& userName) {
    Statement statement = m_db.prepare(QStringLiteral(
        "select Friend_Ext.UsrName,Friend.UsrName,ConRemark,ConStrRes2,Sex from Friend,Friend_Ext where "
        "Friend_Ext.UsrName=?"));
    statement.bind(1, userName);
    if (!statement.step())
        return {};
    return statement.value(QStringLiteral("ConStrRes2")).toString();
}

const QString& AccountStore::friendListStatement() {
    static const QString statement = QStringLiteral(
        "select (case length(ifnull((case length(trim(ConRemark)) when 0 then NickName else ConRemark "
        "end),NickName)) when 0 then Friend_Ext.UsrName else (ifnull((case length(trim(ConRemark)) when 0 "
        "then "
        "NickName else ConRemark end),NickName)) end) as NickName0 "
        ",ifnull(strftime('%Y-%m-%d %H:%M',datetime(Last0ChatT,'unixepoch','localtime')),'文件没有记录！') "
        "as "
        "ltime0,* from Friend left join Friend_Ext on Friend.UsrName=Friend_Ext.UsrName order by Last0ChatT "
        "desc");
    return statement;
}
