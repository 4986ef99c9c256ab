/*
 * Makes the contacts of the newer contact file readable by the old layout's statements and builds
 * the account's contact directory. replacesFriendTable() decides whether to do so. create() adds
 * empty temporary Friend and Friend_Ext tables, and fillFromFile() streams the file's contacts
 * into them and into the directory inside one transaction. directory() returns what fillFromFile()
 * built; when nothing was built, it reads names once from the contact file and then from the
 * Friend tables. The folder given to open() names the contact file.
 */
#include "store/ContactFileTables.h"

#include "store/Database.h"
#include "store/StoreLayout.h"
#include "store/WcdbContactFile.h"

#include <QDir>
#include <QFileInfo>

// The temporary tables are not dropped here; only the flag is cleared, so a later drop() issues no
// DROP until create() runs again.
void ContactFileTables::close() {
    m_tables = false;
    m_directory.reset();
    m_databaseFolder.clear();
}

QString ContactFileTables::contactFilePath() const {
    return QDir(m_databaseFolder).filePath(StoreLayout::contactDatabaseName());
}

QString ContactFileTables::contactFileProblem() const {
    // The account folder holds DB/: links may lead anywhere inside the account, never out of it.
    return StoreLayout::databaseFileProblem(QDir(m_databaseFolder).filePath(QStringLiteral("..")),
                                            contactFilePath());
}

bool ContactFileTables::replacesFriendTable() {
    const QFileInfo file(contactFilePath());
    // exists() is false for a link whose target is gone, so isSymLink() keeps such a link counted
    // and lets its problem be reported rather than ignored.
    return mainFriendIsEmpty() && (file.exists() || file.isSymLink());
}

bool ContactFileTables::mainFriendIsEmpty() {
    try {
        // One row is enough to decide; a prepare or step that fails is taken as no table.
        Statement any = m_db.prepare(QStringLiteral("select 1 from main.Friend limit 1"));
        return !any.step();
    } catch (const DatabaseError&) {
        return true;  // no Friend table at all
    }
}

void ContactFileTables::drop() {
    if (!m_tables)
        return;
    // Nothing is dropped unless create() ran since the last drop() or close().
    m_db.exec(QStringLiteral("DROP TABLE IF EXISTS temp.Friend"));
    m_db.exec(QStringLiteral("DROP TABLE IF EXISTS temp.Friend_Ext"));
    m_tables = false;
}

void ContactFileTables::create() {
    // The columns the statements read, named as in the old layout, plus what the blobs add.
    m_db.exec(QStringLiteral(
        "CREATE TEMP TABLE Friend (UsrName TEXT PRIMARY KEY, NickName TEXT, Sex INTEGER, Type INTEGER, "
        "Alias TEXT, Country TEXT, HeadImgUrl TEXT, HeadImgHDUrl TEXT, Last0ChatT INTEGER)"));
    m_db.exec(
        QStringLiteral("CREATE TEMP TABLE Friend_Ext (UsrName TEXT PRIMARY KEY, ConRemark TEXT, "
                       "ConStrRes2 TEXT)"));
    m_tables = true;
}

bool ContactFileTables::fillFromFile(const QSet<QString>& chatTables,
                                     const QHash<QString, LastChatTimes::Remembered>& remembered,
                                     QStringList& skipped) {
    const QString fileName = StoreLayout::contactDatabaseName();
    // The directory is set to an empty one before any check, so directory() after a failed fill
    // returns nothing rather than falling back to reading the old tables.
    m_directory = ContactDirectory();
    if (const QString problem = contactFileProblem(); !problem.isEmpty()) {
        skipped.append(fileName + QStringLiteral("：") + problem);
        return false;
    }
    // Declared before the statements, the transaction is destroyed after them, so on an exception
    // or an early return both statements are finalised before its rollback runs.
    Transaction transaction(m_db);
    Statement friendRow = m_db.prepare(QStringLiteral(
        "INSERT OR REPLACE INTO temp.Friend (UsrName,NickName,Sex,Type,Alias,Country,HeadImgUrl,"
        "HeadImgHDUrl,Last0ChatT) VALUES (?,?,?,?,?,?,?,?,?)"));
    Statement extRow = m_db.prepare(QStringLiteral(
        "INSERT OR REPLACE INTO temp.Friend_Ext (UsrName,ConRemark,ConStrRes2) VALUES (?,?,?)"));
    ContactDirectory& directory = *m_directory;
    const WcdbContactFile::Contents contents =
        WcdbContactFile::read(contactFilePath(), [&](const WcdbContact& contact) {
            directory.add(contact.userName, contact.displayName(), contact.roomData);
            // Friends, and anyone with a chat; people known only from groups stay out of the list.
            if (!contact.isFriend() && !chatTables.contains(StoreLayout::chatTableName(contact.userName)))
                return;
            // QHash::value gives a default-constructed Remembered for a user name that has no
            // entry.
            const LastChatTimes::Remembered known = remembered.value(contact.userName);
            if (known.removed)
                return;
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
        });
    // Both statements are reset so neither is left in the middle of a run when the transaction
    // commits or rolls back.
    friendRow.reset();
    extRow.reset();
    if (!contents.error.isEmpty()) {
        // Nothing of a file that failed half way is kept: the transaction is rolled back.
        m_directory = ContactDirectory();
        skipped.append(fileName + QStringLiteral("：") + contents.error);
        return false;
    }
    transaction.commit();
    if (!contents.damagedUserNames.isEmpty()) {
        // At most five names are shown: with seven damaged contacts the line gives the count 7,
        // the first five names and an ellipsis.
        QStringList shown = contents.damagedUserNames.mid(0, 5);
        if (contents.damagedUserNames.size() > shown.size())
            shown.append(QStringLiteral("…"));
        skipped.append(QStringLiteral("%1：%2 个联系人的资料已损坏（%3）")
                           .arg(fileName)
                           .arg(contents.damagedUserNames.size())
                           .arg(shown.join(QStringLiteral("、"))));
    }
    return true;
}

// An empty directory left by a failed fillFromFile() counts as set; only an unset one (never
// filled, forgetDirectory(), close()) triggers readOldDirectory().
const ContactDirectory& ContactFileTables::directory() {
    if (!m_directory)
        readOldDirectory();
    return *m_directory;
}

void ContactFileTables::readOldDirectory() {
    ContactDirectory directory;
    // Names from the newer contact file serve group members in an account that has both layouts.
    if (!m_databaseFolder.isEmpty() && contactFileProblem().isEmpty()) {
        // A file that fails half way leaves the names read before the failure: they are right.
        WcdbContactFile::read(contactFilePath(), [&directory](const WcdbContact& contact) {
            directory.add(contact.userName, contact.displayName(), contact.roomData);
        });
    }
    // Rows of MM.sqlite are added after the contact file's, so for a user name in both, the old
    // tables' name and RoomData replace the file's. A DatabaseError ends the pass but keeps every
    // entry added before it.
    try {
        Statement rows = m_db.prepare(
            QStringLiteral("select * from Friend left join Friend_Ext on Friend.UsrName=Friend_Ext.UsrName"));
        // The join yields two UsrName columns, and columnIndex returns the first one, Friend's,
        // which every row has. An absent column gives -1, which is read below as an empty nickname
        // or remark.
        const int userName = rows.columnIndex(QStringLiteral("UsrName"));
        const int nickName = rows.columnIndex(QStringLiteral("NickName"));
        const int remark = rows.columnIndex(QStringLiteral("ConRemark"));
        QList<int> roomColumns;
        // Columns are tried in this order and the first whose text contains "<RoomData" is kept; a
        // row with none of them gets an empty RoomData.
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
