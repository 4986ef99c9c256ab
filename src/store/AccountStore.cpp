#include "store/AccountStore.h"

#include "store/StoreLayout.h"
#include "store/WcdbContactFile.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <sqlite3.h>

AccountStore::~AccountStore() {
    close();
}

void AccountStore::open(const QString& databasePath, Database::Mode mode) {
    close();
    m_db.open(databasePath, mode);
    m_schemas = {QStringLiteral("main")};
    m_databaseFolder = QFileInfo(databasePath).absolutePath();
    attachShards(m_databaseFolder);
}

void AccountStore::close() {
    m_existsStatement.reset();
    m_times.clear();
    m_contactFile = false;
    m_contactTables = false;
    m_directory.reset();
    m_schemas.clear();
    m_skippedShards.clear();
    m_databaseFolder.clear();
    m_db.close();
}

void AccountStore::attachShards(const QString& databaseFolder) {
    const int limit = sqlite3_limit(m_db.handle(), SQLITE_LIMIT_ATTACHED, -1);
    for (const QString& path : StoreLayout::messageShardPaths(databaseFolder)) {
        const QFileInfo file(path);
        // The schema is the file's base name: "message_" and digits, so it can stand in the text.
        const QString schema = file.completeBaseName();
        if (m_schemas.size() - 1 >= limit) {
            m_skippedShards.append(file.fileName() + QStringLiteral("：文件过多，无法同时打开"));
            continue;
        }
        try {
            Statement attach = m_db.prepare(QStringLiteral("ATTACH DATABASE ? AS ") + schema);
            attach.bind(1, path);
            attach.step();
        } catch (const DatabaseError& error) {
            m_skippedShards.append(file.fileName() + QStringLiteral("：") + error.message());
            continue;
        }
        // Attaching reads nothing yet: read the catalogue now, so that a file that is no database
        // or is locked is left out here instead of failing every later statement.
        try {
            m_db.exec(QStringLiteral("select count(*) from ") + schema + QStringLiteral(".sqlite_master"));
            m_schemas.append(schema);
        } catch (const DatabaseError& error) {
            m_skippedShards.append(file.fileName() + QStringLiteral("：") + error.message());
            try {
                m_db.exec(QStringLiteral("DETACH DATABASE ") + schema);
            } catch (const DatabaseError&) {
            }
        }
    }
}

QSet<QString> AccountStore::tableNames() {
    QSet<QString> names;
    for (const QString& schema : std::as_const(m_schemas)) {
        try {
            Statement list = m_db.prepare(QStringLiteral("select name from ") + schema +
                                          QStringLiteral(".sqlite_master where type='table'"));
            while (list.step())
                names.insert(list.text(0));
        } catch (const DatabaseError&) {
        }
    }
    return names;
}

bool AccountStore::existstable(const QString& name) {
    return chatTableExists(name);
}

bool AccountStore::chatTableExists(const QString& name) {
    try {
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
    result.skipped = m_skippedShards;
    m_directory.reset();
    m_contactFile = mainFriendIsEmpty() &&
                    QFileInfo(QDir(m_databaseFolder).filePath(StoreLayout::contactDatabaseName())).isFile();
    if (m_contactFile) {
        loadContactFile(refresh, hooks, result);
        return result;
    }
    dropContactTables();
    const QString createSql = QDBstr(
        QStringLiteral("select sql as AA from sqlite_master where tbl_name='Friend' and type='table'"));
    result.columnAdded = !createSql.contains(QStringLiteral("Last0ChatT"), Qt::CaseSensitive);
    if (result.columnAdded || refresh) {
        recompute(result.columnAdded, hooks, result);
        result.recomputed = true;
    }
    return result;
}

bool AccountStore::mainFriendIsEmpty() {
    try {
        Statement any = m_db.prepare(QStringLiteral("select 1 from main.Friend limit 1"));
        return !any.step();
    } catch (const DatabaseError&) {
        return true;  // no Friend table at all
    }
}

void AccountStore::dropContactTables() {
    if (!m_contactTables)
        return;
    m_db.exec(QStringLiteral("DROP TABLE IF EXISTS temp.Friend"));
    m_db.exec(QStringLiteral("DROP TABLE IF EXISTS temp.Friend_Ext"));
    m_contactTables = false;
}

void AccountStore::loadContactFile(bool refresh, const RecomputeHooks& hooks, LoadResult& result) {
    const QString fileName = StoreLayout::contactDatabaseName();
    const WcdbContactFile::Contents contents =
        WcdbContactFile::read(QDir(m_databaseFolder).filePath(fileName));
    if (!contents.error.isEmpty())
        result.skipped.append(fileName + QStringLiteral("：") + contents.error);
    if (!contents.damagedUserNames.isEmpty()) {
        QStringList shown = contents.damagedUserNames.mid(0, 5);
        if (contents.damagedUserNames.size() > shown.size())
            shown.append(QStringLiteral("…"));
        result.skipped.append(QStringLiteral("%1：%2 个联系人的资料已损坏（%3）")
                                  .arg(fileName)
                                  .arg(contents.damagedUserNames.size())
                                  .arg(shown.join(QStringLiteral("、"))));
    }
    ContactDirectory directory;
    for (const WcdbContact& contact : contents.contacts)
        directory.add(contact.userName, contact.displayName(), contact.roomData);

    const bool hadCache = m_times.hasStateTable();
    QHash<QString, LastChatTimes::Remembered> state;
    if (hadCache)
        state = m_times.readStateTable();
    m_times.dropMemoryCopy();
    dropContactTables();
    m_times.dropRemovalTrigger();
    // The columns the statements read, named as in the old layout, plus what the blobs add.
    m_db.exec(QStringLiteral(
        "CREATE TEMP TABLE Friend (UsrName TEXT PRIMARY KEY, NickName TEXT, Sex INTEGER, Type INTEGER, "
        "Alias TEXT, Country TEXT, HeadImgUrl TEXT, HeadImgHDUrl TEXT, Last0ChatT INTEGER)"));
    m_db.exec(
        QStringLiteral("CREATE TEMP TABLE Friend_Ext (UsrName TEXT PRIMARY KEY, ConRemark TEXT, "
                       "ConStrRes2 TEXT)"));
    m_contactTables = true;
    {
        const QSet<QString> tables = tableNames();
        Transaction transaction(m_db);
        Statement friendRow = m_db.prepare(QStringLiteral(
            "INSERT OR REPLACE INTO temp.Friend (UsrName,NickName,Sex,Type,Alias,Country,HeadImgUrl,"
            "HeadImgHDUrl,Last0ChatT) VALUES (?,?,?,?,?,?,?,?,?)"));
        Statement extRow = m_db.prepare(QStringLiteral(
            "INSERT OR REPLACE INTO temp.Friend_Ext (UsrName,ConRemark,ConStrRes2) VALUES (?,?,?)"));
        for (const WcdbContact& contact : contents.contacts) {
            // Friends, and anyone with a chat; people known only from groups stay out of the list.
            if (!contact.isFriend() && !tables.contains(StoreLayout::chatTableName(contact.userName)))
                continue;
            const LastChatTimes::Remembered known = state.value(contact.userName);
            if (known.removed)
                continue;
            friendRow.reset();
            friendRow.bind(1, contact.userName)
                .bind(2, contact.nickName)
                .bind(3, contact.sex)
                .bind(4, contact.type)
                .bind(5, contact.alias)
                .bind(6, contact.country)
                .bind(7, contact.smallHeadUrl)
                .bind(8, contact.bigHeadUrl)
                .bind(9, known.lastChat);
            friendRow.step();
            extRow.reset();
            extRow.bind(1, contact.userName).bind(2, contact.remark).bind(3, contact.profileText());
            extRow.step();
        }
        friendRow.reset();
        extRow.reset();
        transaction.commit();
    }
    result.columnAdded = !hadCache;
    if (!hadCache || refresh) {
        recompute(false, hooks, result);
        result.recomputed = true;
    }
    m_times.rememberRemovals();
    m_directory = std::move(directory);
}

const ContactDirectory& AccountStore::contactDirectory() {
    if (!m_directory)
        readOldDirectory();
    return *m_directory;
}

void AccountStore::readOldDirectory() {
    ContactDirectory directory;
    // Names from the newer contact file serve group members in an account that has both layouts.
    const QString contactFile = QDir(m_databaseFolder).filePath(StoreLayout::contactDatabaseName());
    if (!m_databaseFolder.isEmpty() && QFileInfo(contactFile).isFile()) {
        for (const WcdbContact& contact : WcdbContactFile::read(contactFile).contacts)
            directory.add(contact.userName, contact.displayName(), contact.roomData);
    }
    try {
        Statement rows = m_db.prepare(
            QStringLiteral("select * from Friend left join Friend_Ext on Friend.UsrName=Friend_Ext.UsrName"));
        const int userName = rows.columnIndex(QStringLiteral("UsrName"));
        const int nickName = rows.columnIndex(QStringLiteral("NickName"));
        const int remark = rows.columnIndex(QStringLiteral("ConRemark"));
        QList<int> roomColumns;
        for (const char* name : {"ConChatRoomMem", "ConStrRes1", "ConStrRes2", "ConStrRes3"}) {
            const int column = rows.columnIndex(QLatin1String(name));
            if (column >= 0)
                roomColumns.append(column);
        }
        while (rows.step()) {
            const QString user = rows.text(userName);
            QString roomData;
            for (const int column : std::as_const(roomColumns)) {
                const QString text = rows.text(column);
                if (text.contains(QLatin1String("<RoomData"))) {
                    roomData = text;
                    break;
                }
            }
            directory.add(
                user,
                ContactDirectory::chooseDisplayName(user, nickName < 0 ? QString() : rows.text(nickName),
                                                    remark < 0 ? QString() : rows.text(remark)),
                roomData);
        }
    } catch (const DatabaseError&) {
    }
    m_directory = std::move(directory);
}

void AccountStore::recompute(bool addColumn, const RecomputeHooks& hooks, LoadResult& result) {
    const LastChatTimes::Outcome outcome = m_times.recompute(
        addColumn, m_contactFile ? LastChatTimes::Source::ContactFile : LastChatTimes::Source::FriendTable,
        tableNames(), hooks);
    result.stored = outcome.stored;
    result.storeError = outcome.storeError;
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
