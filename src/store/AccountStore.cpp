/*
 * Opens an account's main chat database and attaches its message shard files, so that unqualified
 * statements find each Chat_ table wherever it lives. Files past SQLite's attach limit go to extra
 * in-memory connections, and databaseFor routes a table to the connection that sees it. While
 * attaching, m_tableHolder records each lower-case chat table name with the first schema holding
 * it, and later copies are listed in the skipped lines. Chat identities are cached per user name
 * and mapped back by hash. LoadWXlist chooses between the Friend table and the contact file, then
 * hands the last-chat times to LastChatTimes.
 */
#include "store/AccountStore.h"

#include "store/Md5Hex.h"
#include "store/StoreLayout.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMap>

#include <sqlite3.h>

AccountStore::~AccountStore() {
    close();
}

void AccountStore::open(const QString& databasePath, Database::Mode mode) {
    // Reopening first drops everything from the previous file, so caches and overflow connections
    // never outlive it.
    close();
    m_db.open(databasePath, mode);
    // The router returns nullptr for a table on the main connection, otherwise the overflow
    // connection that attached it. It is called later, after attachOverflow has filled
    // m_overflowTables.
    m_times.setConnectionFor([this](const QString& chatTable) {
        Database& db = databaseFor(chatTable);
        return &db == &m_db ? nullptr : &db;
    });
    // "main" is schema 0 and the attached shards follow, so m_schemas.size() - 1 counts the
    // attached files.
    m_schemas = {QStringLiteral("main")};
    const QString databaseFolder = QFileInfo(databasePath).absolutePath();
    m_contactTables.open(databaseFolder);
    attachShards(databaseFolder);
}

void AccountStore::close() {
    // The cached statement was prepared on m_db, so it is released before m_db closes at the end.
    m_existsStatement.reset();
    m_chats.clear();
    m_userByHash.clear();
    m_lowerTableNames.reset();
    m_times.clear();
    m_contactFile = false;
    m_contactTables.close();
    m_schemas.clear();
    m_skippedShards.clear();
    m_tableHolder.clear();
    m_overflowTables.clear();
    m_overflowNames.clear();
    m_overflow.clear();
    m_db.close();
}

void AccountStore::attachShards(const QString& databaseFolder) {
    // A limit value of -1 only reads the current limit and leaves it unchanged.
    const int limit = sqlite3_limit(m_db.handle(), SQLITE_LIMIT_ATTACHED, -1);
    // databaseFileProblem judges each shard path against this account folder, one level above
    // MM.sqlite's folder.
    const QString accountFolder = QDir(databaseFolder).filePath(QStringLiteral(".."));
    QStringList overflow;
    for (const QString& path : StoreLayout::messageShardPaths(databaseFolder)) {
        const QFileInfo file(path);
        // A FIFO would block SQLite for ever, a device read without end, a link out of the account
        // read someone else's file.
        if (const QString problem = StoreLayout::databaseFileProblem(accountFolder, path);
            !problem.isEmpty()) {
            m_skippedShards.append(file.fileName() + QStringLiteral("：") + problem);
            continue;
        }
        // Main does not count toward the limit. With a limit of 10, the eleventh usable path and
        // every later one go to overflow. A file that fails to attach takes no slot.
        if (m_schemas.size() - 1 >= limit) {
            overflow.append(path);
            continue;
        }
        // The schema is the file's base name: "message_" and digits, so it can stand in the text.
        const QString schema = file.completeBaseName();
        if (attachShard(m_db, path, schema))
            m_schemas.append(schema);
    }
    // Duplicates are settled among main and the attached shards before overflow runs. An overflow
    // file's copy of a table already held here is therefore reported as hidden and never routed.
    reportDuplicateChats();
    attachOverflow(overflow);
}

bool AccountStore::attachShard(Database& db, const QString& path, const QString& schema) {
    const QString fileName = QFileInfo(path).fileName();
    try {
        // A shard that reading alone would change (a WAL file is checkpointed when the last
        // connection closes, a hot journal rolled back) is read without writing; deletes in it are
        // then refused by SQLite. Any other shard is opened for writing, so that a deleted message
        // leaves the file that holds it, and reading it changes nothing.
        Statement attach = db.prepare(QStringLiteral("ATTACH DATABASE ? AS ") + schema);
        attach.bind(1, Database::readingMayChange(path) ? Database::readOnlyUri(path) : path);
        attach.step();
    } catch (const DatabaseError& error) {
        m_skippedShards.append(fileName + QStringLiteral("：") + error.message());
        return false;
    }
    // Attaching reads nothing yet: read the catalogue now, so that a file that is no database or is
    // locked is left out here instead of failing every later statement.
    try {
        db.exec(QStringLiteral("select count(*) from ") + schema + QStringLiteral(".sqlite_master"));
        return true;
    } catch (const DatabaseError& error) {
        m_skippedShards.append(fileName + QStringLiteral("：") + error.message());
        // Detaching keeps later statements from meeting the unreadable schema. A failed detach is
        // ignored because the file is already reported.
        try {
            db.exec(QStringLiteral("DETACH DATABASE ") + schema);
        } catch (const DatabaseError&) {
        }
        return false;
    }
}

void AccountStore::attachOverflow(const QStringList& paths) {
    // SQLite attaches at most ten files to a connection: the rest go to connections of their own,
    // each an in-memory database with up to ten of them attached.
    QMap<std::pair<QString, QString>, QStringList> hidden;
    Database* current = nullptr;
    int attached = 0;
    for (const QString& path : paths) {
        // A new connection starts at the first path and whenever the current one has its limit
        // attached. attached counts only successful attaches.
        if (!current || attached >= sqlite3_limit(current->handle(), SQLITE_LIMIT_ATTACHED, -1)) {
            auto connection = std::make_unique<Database>();
            try {
                connection->open(QStringLiteral(":memory:"));
            } catch (const DatabaseError& error) {
                m_skippedShards.append(QFileInfo(path).fileName() + QStringLiteral("：") + error.message());
                // The path is dropped and current stays as it was, so the next path tries again to
                // get a connection.
                continue;
            }
            current = connection.get();
            m_overflow.push_back(std::move(connection));
            attached = 0;
        }
        const QString schema = QFileInfo(path).completeBaseName();
        if (!attachShard(*current, path, schema))
            continue;
        ++attached;
        try {
            Statement list =
                current->prepare(QStringLiteral("select name from ") + schema +
                                 QStringLiteral(".sqlite_master where type='table' and name like "
                                                "'Chat\\_%' escape '\\'"));
            while (list.step()) {
                const QString name = list.text(0);
                const QString key = name.toLower();
                // A name already held by main, a shard or an earlier overflow file keeps that
                // holder. This copy is only reported.
                if (const auto first = m_tableHolder.constFind(key); first != m_tableHolder.constEnd()) {
                    hidden[{*first, schema}].append(name);
                    continue;
                }
                m_tableHolder.insert(key, schema);
                // Only the first copy is routed. databaseFor looks the name up in lower case.
                m_overflowTables.insert(key, current);
                m_overflowNames.insert(name);
            }
        } catch (const DatabaseError& error) {
            m_skippedShards.append(QFileInfo(path).fileName() + QStringLiteral("：") + error.message());
        }
    }
    reportHidden(hidden);
}

// The hash is computed once per user name. The reverse entry lets chatByHash return this same
// identity.
const ChatRef& AccountStore::chat(const QString& userName) {
    if (const auto found = m_chats.constFind(userName); found != m_chats.constEnd())
        return *found;
    const ChatRef ref = makeChat(userName, Md5Hex(userName));
    m_userByHash.insert(ref.hash, userName);
    return *m_chats.insert(userName, ref);
}

// A hash never reached through chat() gets a fresh ChatRef with an empty user name, and it is not
// cached.
ChatRef AccountStore::chatByHash(const QString& hash) {
    if (const auto user = m_userByHash.constFind(hash); user != m_userByHash.constEnd())
        return m_chats.value(*user);
    return makeChat(QString(), hash);
}

ChatRef AccountStore::makeChat(const QString& userName, const QString& hash) {
    // The lower-case name set is built on first use and kept until close. Later catalogue changes
    // do not reach hasTable.
    if (!m_lowerTableNames) {
        // SQLite looks table names up without regard to case.
        QSet<QString> lower;
        for (const QString& name : tableNames())
            lower.insert(name.toLower());
        m_lowerTableNames = std::move(lower);
    }
    ChatRef ref;
    ref.userName = userName;
    ref.hash = hash;
    ref.table = QStringLiteral("Chat_") + ref.hash;
    ref.database = &databaseFor(ref.table);
    ref.hasTable = m_lowerTableNames->contains(ref.table.toLower());
    return ref;
}

Database& AccountStore::databaseFor(const QString& chatTable) {
    // A table that is not routed to an overflow connection, including an unknown one, falls to the
    // main connection.
    Database* other = m_overflowTables.value(chatTable.toLower());
    return other ? *other : m_db;
}

void AccountStore::reportDuplicateChats() {
    // An unqualified name finds the table in the first file that has it: MM.sqlite, then the
    // shards in the order they were attached (by number). The others' copies are never read.
    QHash<QString, QString>& holder = m_tableHolder;
    QMap<std::pair<QString, QString>, QStringList> hidden;  // (read, hidden schema) → tables
    // Schemas are visited in attach order, so the first to list a name becomes its holder. For
    // example, Chat_ab… in message_1 and message_3 is read from message_1 and reported as hidden
    // in message_3.
    for (const QString& schema : std::as_const(m_schemas)) {
        try {
            Statement list =
                m_db.prepare(QStringLiteral("select name from ") + schema +
                             QStringLiteral(".sqlite_master where type='table' and name like 'Chat\\_%' "
                                            "escape '\\'"));
            while (list.step()) {
                // Table names compare without regard to case, as SQLite looks them up.
                const QString name = list.text(0);
                const auto first = holder.constFind(name.toLower());
                if (first == holder.constEnd())
                    holder.insert(name.toLower(), schema);
                else
                    hidden[{*first, schema}].append(name);
            }
        } catch (const DatabaseError&) {
        }
    }
    reportHidden(hidden);
}

void AccountStore::reportHidden(const QMap<std::pair<QString, QString>, QStringList>& hidden) {
    // Schema names map back to file names: main becomes MM.sqlite, and message_2 becomes
    // message_2.sqlite.
    const auto fileOf = [](const QString& schema) {
        return schema == QLatin1String("main") ? QStringLiteral("MM.sqlite")
                                               : schema + QStringLiteral(".sqlite");
    };
    for (auto it = hidden.cbegin(); it != hidden.cend(); ++it) {
        // At most three names are shown, then "…". Five hidden tables show three names and "…",
        // while the count still says 5.
        QStringList shown = it.value().mid(0, 3);
        if (it.value().size() > shown.size())
            shown.append(QStringLiteral("…"));
        m_skippedShards.append(QStringLiteral("%1：%2 个聊天表（%3）在 %4 中也有，只读取了 %4 中的")
                                   .arg(fileOf(it.key().second))
                                   .arg(it.value().size())
                                   .arg(shown.join(QStringLiteral("、")), fileOf(it.key().first)));
    }
}

QSet<QString> AccountStore::tableNames() {
    QSet<QString> names;
    // A schema whose catalogue cannot be read adds nothing and is skipped without a line.
    for (const QString& schema : std::as_const(m_schemas)) {
        try {
            Statement list = m_db.prepare(QStringLiteral("select name from ") + schema +
                                          QStringLiteral(".sqlite_master where type='table'"));
            while (list.step())
                names.insert(list.text(0));
        } catch (const DatabaseError&) {
        }
    }
    // Overflow tables are added by the names first listed for them. Their connections' catalogues
    // are not read again.
    names.unite(m_overflowNames);
    return names;
}

bool AccountStore::existstable(const QString& name) {
    // Overflow tables are matched in lower case, while chatTableExists compares the name exactly
    // through SQLite's =.
    return chatTableExists(name) || m_overflowTables.contains(name.toLower());
}

bool AccountStore::chatTableExists(const QString& name) {
    try {
        // The statement is prepared once, with one count per schema. m_schemas does not change
        // after open, so it stays correct until close.
        if (!m_existsStatement) {
            QString sql =
                QStringLiteral("select count(*) as AA from sqlite_master where type ='table' and name = ?1");
            // The shards' catalogues too: a chat table may live in any of the files.
            for (qsizetype i = 1; i < m_schemas.size(); ++i) {
                sql += QStringLiteral(" union all select count(*) from ") + m_schemas.at(i) +
                       QStringLiteral(".sqlite_master where type ='table' and name = ?1");
            }
            m_existsStatement =
                m_db.prepare(QStringLiteral("select sum(AA) as AA from (") + sql + QLatin1Char(')'));
        }
        Statement& statement = *m_existsStatement;
        // Reset before binding in case an earlier call was cut off by an exception, and reset
        // again afterwards so no read stays open between calls.
        statement.reset();
        statement.bind(1, name);
        // sum(AA) adds the per-schema counts. Any nonzero total means at least one file has the
        // table.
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
        // The result is found by name, so the statement must alias its value as AA. Without that
        // alias the answer is empty.
        const int column = statement.columnIndex(QStringLiteral("AA"));
        return column < 0 ? QString() : statement.text(column);
    } catch (const DatabaseError&) {
        return {};
    }
}

AccountStore::LoadResult AccountStore::LoadWXlist(bool refresh, const RecomputeHooks& hooks) {
    LoadResult result;
    result.skipped = m_skippedShards;
    m_contactTables.forgetDirectory();
    m_contactFile = m_contactTables.replacesFriendTable();
    if (m_contactFile) {
        loadContactFile(refresh, hooks, result);
        return result;
    }
    // Friend-table path: dropping the temporary contact tables lets the unqualified name Friend
    // reach MM.sqlite's table again.
    m_contactTables.drop();
    const QString createSql = QDBstr(
        QStringLiteral("select sql as AA from sqlite_master where tbl_name='Friend' and type='table'"));
    // A CREATE text without Last0ChatT means the column is still to be added. An empty answer,
    // when there is no Friend table, counts as missing too.
    result.columnAdded = !createSql.contains(QStringLiteral("Last0ChatT"), Qt::CaseSensitive);
    if (result.columnAdded || refresh) {
        recompute(result.columnAdded, tableNames(), hooks, result);
        result.recomputed = true;
    }
    return result;
}

void AccountStore::loadContactFile(bool refresh, const RecomputeHooks& hooks, LoadResult& result) {
    // A saved state table separates a first load from a reload: without one, times are computed;
    // with one, only on refresh.
    const bool hadCache = m_times.hasStateTable();
    QHash<QString, LastChatTimes::Remembered> remembered;
    // The remembered state is read before the memory copy and the tables are dropped and rebuilt,
    // so a reload keeps earlier times and removals.
    if (hadCache)
        remembered = m_times.readStateTable();
    m_times.dropMemoryCopy();
    m_contactTables.drop();
    m_times.dropRemovalTrigger();
    m_contactTables.create();
    // One catalogue read serves both the filling and the recomputation.
    const QSet<QString> chatTables = tableNames();
    if (!m_contactTables.fillFromFile(chatTables, remembered, result.skipped)) {
        // No contacts to time: nothing is computed or remembered, so that the file, once readable,
        // is timed afresh instead of finding an empty record of an empty list.
        result.contactsUnreadable = true;
        return;
    }
    // Here columnAdded reports the first timing of the contact file, not a schema change.
    result.columnAdded = !hadCache;
    if (!hadCache || refresh) {
        recompute(false, chatTables, hooks, result);
        result.recomputed = true;
    }
    // Reached only after a successful fill. The unreadable-file return above leaves removals
    // unrecorded.
    m_times.rememberRemovals();
}

void AccountStore::recompute(bool addColumn, const QSet<QString>& chatTables, const RecomputeHooks& hooks,
                             LoadResult& result) {
    // Source tells LastChatTimes which contacts to time. The contact-file caller always passes
    // addColumn as false.
    const LastChatTimes::Outcome outcome = m_times.recompute(
        addColumn, m_contactFile ? LastChatTimes::Source::ContactFile : LastChatTimes::Source::FriendTable,
        chatTables, hooks);
    result.stored = outcome.stored;
    result.storeError = outcome.storeError;
}

FriendRows AccountStore::friendList() {
    Statement statement = m_db.prepare(friendListStatement());
    FriendRows rows;
    // Column names come from the prepared statement before any step, so an empty result still
    // carries its header.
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
    // Only ConStrRes2 of the first row is used.
    return statement.value(QStringLiteral("ConStrRes2")).toString();
}

const QString& AccountStore::friendListStatement() {
    // Built once. NickName0 takes the remark when it is not blank, otherwise the nickname, and the
    // user name when that is empty. ltime0 formats Last0ChatT in local time, with a fixed text
    // when the time is null. Rows are ordered newest Last0ChatT first.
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
