/*
 * Tests AccountStore on the newer account layout, where contacts live in WCDB_Contact.sqlite and
 * chats are spread over message_N.sqlite shards beside MM.sqlite. It also tests OwnerAccount. The
 * fixture writes an account and AccountStore::open reaches its shards. LoadWXlist then builds the
 * friend list with each chat's last time, keeps the result in a contact state table in MM.sqlite
 * for later openings, and reports each unreadable file or contact as a line in skipped. The tests
 * check the list's order and naming, reuse of that cache, where deletes land, and damaged, locked,
 * linked or duplicated shards. They also cover contact files that are no regular file, check that
 * reading changes no byte of the app's files, and find the owner from LoginInfo2.dat or an MMKV
 * settings file matched against Md5Hex of the user name.
 */
#include "RecordFixture.h"
#include "store/AccountStore.h"
#include "store/Md5Hex.h"
#include "store/OwnerAccount.h"
#include "store/ProfileSummary.h"
#include "store/StoreLayout.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>
#include <sys/stat.h>

using fixture::Message;
using fixture::ModernContact;

namespace {

// The ltime0 text of a listed contact that has no readable chat message.
const QString kNoRecord = QStringLiteral("文件没有记录！");
// Quotes, "<", "&" and a line break: user names reach SQL only as bound values.
const QString kOddName = QStringLiteral("wxid_o'b\"r<i>&en\nx");

// Formats in the local time zone, to the minute, which is how the tests compare the list's ltime0
// column.
QString minutes(qint64 secs) {
    return QDateTime::fromSecsSinceEpoch(secs).toString("yyyy-MM-dd HH:mm");
}

// One message per time, its text m followed by the time; columnOrderDoesNotMatter reads one back
// as m1600000100.
QList<Message> messagesAt(const QList<qint64>& times) {
    QList<Message> messages;
    for (const qint64 time : times)
        messages.append({time, 1, 1, QStringLiteral("m%1").arg(time), 0, time, 0});
    return messages;
}

// shard is the number of the message file holding the contact's chat; -1, as used below for a
// friend without a chat, gives none.
ModernContact person(const QString& userName, const QString& nickName, int shard,
                     const QList<qint64>& times = {}) {
    ModernContact contact;
    contact.userName = userName;
    contact.nickName = nickName;
    contact.shard = shard;
    contact.messages = messagesAt(times);
    return contact;
}

// The expected list follows each contact's newest message: bob 1700000500, the group 1650000000,
// ann 1600000300, stranger 1500000000, damaged 1450000000 and the odd name 1400000000, with nochat
// last and no time. The type 4 member is not listed, which leaves seven of the eight.
QList<ModernContact> modernContacts() {
    ModernContact ann = person("wxid_ann", "Ann", 1, {1600000100, 1600000300});
    ann.remark = "  ";  // blank: the nickname shows
    ann.sex = 2;
    ann.province = "Guangdong";
    ann.city = "Shenzhen";
    ann.signature = "<hello>";
    ModernContact bob = person("wxid_bob", "Robert", 2, {1700000500});
    bob.remark = "Bob";
    ModernContact noChat = person("wxid_nochat", "", -1);  // a friend without a chat, no nickname
    ModernContact stranger = person("wxid_stranger", "Stranger", 3, {1500000000});
    stranger.type = 0;  // no friend, but a chat
    ModernContact member = person("wxid_member", "Member M", -1);
    member.type = 4;  // known only from a group: named, not listed
    ModernContact group = person("42@chatroom", "Hikers", 2, {1650000000});
    group.type = 2;
    group.members = {"wxid_member", "wxid_ann"};
    group.roomData =
        "<RoomData><Member UserName=\"wxid_member\"><DisplayName>M &amp; "
        "co</DisplayName></Member></RoomData>";
    ModernContact odd = person(kOddName, QString(80, QChar(0x4e2d)), 1, {1400000000});  // 240-byte nickname
    ModernContact damaged = person("wxid_damaged", "", 3, {1450000000});
    // The damaged contact must still be listed, under its user name, and named once in skipped.
    damaged.rawRemarkBlob = QByteArray::fromHex("0ac801414243");  // length 200, six bytes there
    return {ann, bob, noChat, stranger, member, group, odd, damaged};
}

// Counts the start and finish callbacks of a recomputation; the middle callback is left empty.
struct HookCounts {
    int started = 0;
    int finished = 0;
    AccountStore::RecomputeHooks hooks() {
        return {[this] { ++started; }, {}, [this] { ++finished; }};
    }
};

// Reads one named column down all rows, so the list's order can be compared in one step.
QStringList column(const FriendRows& rows, const QString& name) {
    QStringList values;
    for (int i = 0; i < rows.rows.size(); ++i)
        values << rows.value(i, name).toString();
    return values;
}

// Gives an empty array when the file cannot be opened.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opens its own read-only connection, so the count sees what is on disk; returns -1 if the count
// gives no row.
qint64 rowCount(const QString& path, const QString& table) {
    Database db;
    db.open(path, Database::Mode::ReadOnly);
    Statement count = db.prepare("select count(*) from " + table);
    return count.step() ? count.int64(0) : -1;
}

}  // namespace

class TestModernStore : public QObject {
    Q_OBJECT
  private slots:
    void firstOpeningListsFriendsAndChats();
    void secondOpeningUsesTheCache();
    void contactDirectoryNamesEveryone();
    void deleteInShardAndFriendDelete();
    void damagedShards();
    void damagedContactFile();
    void moreShardsThanOneConnectionAttaches();
    void shardsNamedInTheWarning_data();
    void shardsNamedInTheWarning();
    void readingChangesNoShard_data();
    void readingChangesNoShard();
    void contactFileThatIsNoFile_data();
    void contactFileThatIsNoFile();
    void bothLayoutsInOneAccount();
    void columnOrderDoesNotMatter();
    void ownerAccount_data();
    void ownerAccount();
    void ownerFilesThatAreNoFiles_data();
    void ownerFilesThatAreNoFiles();

  private:
    // Creates the account folder with its DB subfolder and returns the account path the fixture
    // writes into.
    QString account(const QString& name) {
        const QString path = StoreLayout::accountPath(m_dir.path(), name);
        QDir().mkpath(path + "DB");
        return path;
    }
    // Path of a file in the account's DB folder, MM.sqlite unless another is named.
    QString db(const QString& accountPath, const QString& file = "MM.sqlite") {
        return QDir(accountPath).filePath("DB/" + file);
    }
    QTemporaryDir m_dir;
};

// A first opening must add the cache column, recompute the times and store them, calling each hook
// once. Its only skipped line must report the damaged contact from the contact file.
void TestModernStore::firstOpeningListsFriendsAndChats() {
    const QString path = account("first");
    fixture::createModernAccount(path, modernContacts(), 3);
    QStringList appFiles = {"WCDB_Contact.sqlite", "message_1.sqlite", "message_2.sqlite",
                            "message_3.sqlite"};
    // Byte snapshots of the app's own files, compared after close to show the store wrote none of
    // them.
    QList<QByteArray> before;
    for (const QString& file : appFiles)
        before << fileBytes(db(path, file));

    AccountStore store;
    store.open(StoreLayout::databasePath(path));
    HookCounts counts;
    const AccountStore::LoadResult result = store.LoadWXlist(false, counts.hooks());
    QVERIFY(store.usesContactFile());
    QVERIFY(result.columnAdded);
    QVERIFY(result.recomputed);
    QVERIFY(result.stored);
    QCOMPARE(counts.started, 1);
    QCOMPARE(counts.finished, 1);
    QCOMPARE(result.skipped.size(), 1);
    QVERIFY(result.skipped.first().contains("WCDB_Contact.sqlite"));
    QVERIFY(result.skipped.first().contains("wxid_damaged"));

    const FriendRows rows = store.friendList();
    QCOMPARE(column(rows, "UsrName"), QStringList({"wxid_bob", "42@chatroom", "wxid_ann", "wxid_stranger",
                                                   "wxid_damaged", kOddName, "wxid_nochat"}));
    QCOMPARE(column(rows, "NickName0"), QStringList({"Bob", "Hikers", "Ann", "Stranger", "wxid_damaged",
                                                     QString(80, QChar(0x4e2d)), "wxid_nochat"}));
    QCOMPARE(column(rows, "ltime0"),
             QStringList({minutes(1700000500), minutes(1650000000), minutes(1600000300), minutes(1500000000),
                          minutes(1450000000), minutes(1400000000), kNoRecord}));

    // Ann's row is index 2 of the list above. Her profile text gives the region as province and
    // city joined with no separator.
    const ProfileSummary ann =
        ProfileSummary::describe("wxid_ann", rows.value(2, "Sex"), rows.value(2, "NickName0").toString(),
                                 store.profileText("wxid_ann"));
    QCOMPARE(ann.region, QString("地区：GuangdongShenzhen"));
    QCOMPARE(ann.signature, QString("<hello>"));
    QCOMPARE(ann.sex, ProfileSummary::Sex::Female);
    // The odd contact has no province or city, so only the region prefix remains.
    QCOMPARE(ProfileSummary::describe(kOddName, {}, {}, store.profileText(kOddName)).region,
             QString("地区："));

    store.close();
    for (int i = 0; i < appFiles.size(); ++i)
        QVERIFY2(fileBytes(db(path, appFiles.at(i))) == before.at(i),
                 qPrintable(appFiles.at(i) + " was written"));
    // The cache in MM.sqlite holds one row per listed contact, seven in all.
    QCOMPARE(rowCount(db(path), AccountStore::contactStateTable()), 7);
    QCOMPARE(rowCount(db(path), "Friend"), 0);  // the app's own table stays empty
}

// A message added after the first opening proves the cache is used. The second opening keeps the
// first times and runs no hook, and only a forced recomputation sees 1800000000 and moves the
// stranger to the top.
void TestModernStore::secondOpeningUsesTheCache() {
    const QString path = account("second");
    fixture::createModernAccount(path, modernContacts(), 3);
    QStringList first;
    {
        AccountStore store;
        store.open(StoreLayout::databasePath(path));
        store.LoadWXlist(false);
        first = column(store.friendList(), "ltime0");
    }
    // A newer message that only a recomputation would see.
    fixture::appendModernMessages(db(path, "message_3.sqlite"), "wxid_stranger", messagesAt({1800000000}));
    AccountStore store;
    store.open(StoreLayout::databasePath(path));
    HookCounts counts;
    AccountStore::LoadResult result = store.LoadWXlist(false, counts.hooks());
    QVERIFY(!result.recomputed);
    QCOMPARE(counts.started, 0);
    QCOMPARE(column(store.friendList(), "ltime0"), first);

    result = store.LoadWXlist(true, counts.hooks());
    QVERIFY(result.recomputed);
    QCOMPARE(store.friendList().value(0, "UsrName").toString(), QString("wxid_stranger"));
}

void TestModernStore::contactDirectoryNamesEveryone() {
    const QString path = account("directory");
    fixture::createModernAccount(path, modernContacts(), 3);
    AccountStore store;
    store.open(StoreLayout::databasePath(path));
    store.LoadWXlist(false);
    const ContactDirectory& contacts = store.contactDirectory();
    QCOMPARE(contacts.displayName("wxid_member"), QString("Member M"));
    QCOMPARE(contacts.displayName("wxid_bob"), QString("Bob"));
    QCOMPARE(contacts.displayName("wxid_nochat"), QString("wxid_nochat"));
    QCOMPARE(contacts.displayName("wxid_damaged"), QString("wxid_damaged"));
    QCOMPARE(contacts.displayName("wxid_nobody"), QString());
    QVERIFY(contacts.roomData("42@chatroom").contains("<DisplayName>M &amp; co</DisplayName>"));
    QCOMPARE(contacts.roomData("wxid_ann"), QString());
}

void TestModernStore::deleteInShardAndFriendDelete() {
    const QString path = account("delete");
    fixture::createModernAccount(path, modernContacts(), 3);
    // Bob's chat lives in shard 2, so its table is in message_2.sqlite.
    const QString bobTable = StoreLayout::chatTableName("wxid_bob");
    {
        AccountStore store;
        store.open(StoreLayout::databasePath(path));
        store.LoadWXlist(false);
        // The statements the grid and the friend list run, unchanged: they reach the shard and the
        // contact list of this connection.
        Statement remove = store.database().prepare("delete from " + bobTable + " where rowid=?");
        remove.bind(1, qint64(1));
        remove.step();
        Statement removeFriend = store.database().prepare("delete from Friend where UsrName=?");
        removeFriend.bind(1, kOddName);
        removeFriend.step();
        // Reloading without recomputing still drops the friend deleted from Friend.
        store.LoadWXlist(false);
        QVERIFY(!column(store.friendList(), "UsrName").contains(kOddName));
    }
    // Once the store is gone, the delete is visible in the shard file itself.
    QCOMPARE(rowCount(db(path, "message_2.sqlite"), bobTable), 0);

    AccountStore store;
    store.open(StoreLayout::databasePath(path));
    // The deleted message's chat is recomputed as after any delete (DeleteRefreshList).
    store.LoadWXlist(true);
    const FriendRows rows = store.friendList();
    QVERIFY(!column(rows, "UsrName").contains(kOddName));
    // Bob's only message is gone, so he shows the no-record text, and the group, at 1650000000,
    // now comes first.
    QCOMPARE(column(rows, "UsrName").first(), QString("42@chatroom"));
    QCOMPARE(column(rows, "ltime0").at(column(rows, "UsrName").indexOf("wxid_bob")), kNoRecord);
    QVERIFY(store.contactDirectory().contains(kOddName));  // still names a group member
}

// Shard 3 is overwritten with bytes that are no database, and shard 2 is held by an exclusive
// transaction on a separate connection. Neither can be read while the store opens and loads.
void TestModernStore::damagedShards() {
    const QString path = account("damaged");
    fixture::createModernAccount(path, modernContacts(), 3);
    QFile garbage(db(path, "message_3.sqlite"));
    QVERIFY(garbage.open(QIODevice::WriteOnly | QIODevice::Truncate));
    garbage.write(QByteArray(4096, 'x'));
    garbage.close();
    // Another program holds message_2 locked for writing.
    sqlite3* locker = nullptr;
    QCOMPARE(sqlite3_open(db(path, "message_2.sqlite").toUtf8().constData(), &locker), SQLITE_OK);
    QCOMPARE(sqlite3_exec(locker, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    AccountStore store;
    store.open(StoreLayout::databasePath(path));
    // Both shards are already reported right after open, before any load.
    QCOMPARE(store.skipped().size(), 2);
    const AccountStore::LoadResult result = store.LoadWXlist(false);
    // The lock is released only after the load, so the load also meets it.
    sqlite3_exec(locker, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(locker);
    // Each shard must be named by exactly one line.
    QStringList skipped = result.skipped;
    QVERIFY(skipped.filter("message_3.sqlite").size() == 1);
    QVERIFY(skipped.filter("message_2.sqlite").size() == 1);
    const FriendRows rows = store.friendList();
    // Chats of the readable shard keep their times; friends whose chat is unreadable stay listed.
    QCOMPARE(rows.value(0, "UsrName").toString(), QString("wxid_ann"));
    QVERIFY(column(rows, "UsrName").contains("wxid_bob"));
    QVERIFY(!column(rows, "UsrName").contains("wxid_stranger"));  // no friend, and its chat is gone
    // Ann's shard 1 stays readable, while bob's table in the locked shard 2 is not reachable.
    QVERIFY(store.existstable(StoreLayout::chatTableName("wxid_ann")));
    QVERIFY(!store.existstable(StoreLayout::chatTableName("wxid_bob")));
}

// The contact file is replaced by text that is no database. The load names it in its one skipped
// line, and the list is empty because the contacts come from that file.
void TestModernStore::damagedContactFile() {
    const QString path = account("badcontacts");
    fixture::createModernAccount(path, modernContacts(), 3);
    QFile garbage(db(path, "WCDB_Contact.sqlite"));
    QVERIFY(garbage.open(QIODevice::WriteOnly | QIODevice::Truncate));
    garbage.write("not a database at all, but long enough to be read as one........................");
    garbage.close();
    AccountStore store;
    store.open(StoreLayout::databasePath(path));
    const AccountStore::LoadResult result = store.LoadWXlist(false);
    QCOMPARE(result.skipped.size(), 1);
    QVERIFY(result.skipped.first().startsWith("WCDB_Contact.sqlite"));
    QCOMPARE(store.friendList().rows.size(), 0);
}

// SQLite attaches at most ten files to a connection: an account with more message files reads the
// rest through a connection of their own instead of leaving them out.
void TestModernStore::moreShardsThanOneConnectionAttaches() {
    const QString path = account("twelve");
    QList<ModernContact> contacts;
    for (int i = 1; i <= 12; ++i)
        contacts << person(QString("wxid_s%1").arg(i), QString("S%1").arg(i), i,
                           {1600000000 + i, 1600000100 + i});
    fixture::createModernAccount(path, contacts, 12);
    AccountStore store;
    store.open(StoreLayout::databasePath(path));
    const AccountStore::LoadResult result = store.LoadWXlist(false);
    QVERIFY2(result.skipped.isEmpty(), qPrintable(result.skipped.join('\n')));
    // Each contact's chat sits in its own shard, wxid_s1 in message_1 up to wxid_s12 in
    // message_12. databaseFor gives the connection holding a table: the shared one for shards 1 to
    // 10 and a different one for 11 and 12.
    for (int i = 1; i <= 12; ++i) {
        const QString table = StoreLayout::chatTableName(QString("wxid_s%1").arg(i));
        QVERIFY(store.existstable(table));
        Statement count = store.databaseFor(table).prepare("select count(*) from " + table);
        QVERIFY(count.step());
        QCOMPARE(count.int64(0), 2);
        // The first ten files share the account's connection.
        QCOMPARE(&store.databaseFor(table) == &store.database(), i <= 10);
    }
    // The times come from every file: the newest chat is in message_12.
    const FriendRows rows = store.friendList();
    QCOMPARE(rows.value(0, "UsrName").toString(), QString("wxid_s12"));
    // wxid_s12's newer message is at 1600000100 + 12, that is 1600000112, the newest of all.
    QCOMPARE(rows.value(0, "ltime0").toString(), minutes(1600000112));
    QVERIFY(store.chatTableNames().contains(StoreLayout::chatTableName("wxid_s11")));
}

void TestModernStore::shardsNamedInTheWarning_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("line");       // what the skipped line about message_3.sqlite says
    QTest::addColumn<bool>("strangerRead");  // the chat of message_3 is still read
    // A shard that is a link to a shard outside the account was read before: same rule as media.
    QTest::newRow("link out of the account") << "outside"
                                             << "是指向帐号目录之外的链接" << false;
    QTest::newRow("link inside the account") << "inside" << QString() << true;
    QTest::newRow("FIFO") << "fifo"
                          << "不是普通文件" << false;
    QTest::newRow("folder") << "folder"
                            << "不是普通文件" << false;
    // The same chat in two shards: the first file's copy is read, and the warning says so.
    QTest::newRow("chat tables in two shards") << "duplicate"
                                               << "2 个聊天表" << true;
}

// Shard 3 is replaced according to kind. It is renamed to moved and put back as a link, a FIFO or
// a folder, or it is kept and given copies of message_1's chat tables.
void TestModernStore::shardsNamedInTheWarning() {
    QFETCH(QString, kind);
    QFETCH(QString, line);
    QFETCH(bool, strangerRead);
    const QString path = account("shards_" + kind);
    fixture::createModernAccount(path, modernContacts(), 3);
    const QString shard = db(path, "message_3.sqlite");
    // An inside link points to a file in the account folder; the other kinds move the shard out to
    // the temporary directory.
    const QString moved = kind == "inside" ? path + "moved.sqlite" : m_dir.filePath("moved_" + kind);
    if (kind == "duplicate") {
        // message_1's tables (ann's chat among them) copied into message_3 as well.
        Database copy;
        copy.open(shard);
        // Attaching message_1 lets the copy read its tables under the schema name one.
        Statement attach = copy.prepare("ATTACH DATABASE ? AS one");
        attach.bind(1, db(path, "message_1.sqlite")).step();
        Statement tables =
            copy.prepare("select name from one.sqlite_master where type='table' and name like 'Chat%'");
        QStringList names;
        while (tables.step())
            names << tables.text(0);
        // Shard 1 holds two chats, ann's and the odd-named contact's.
        QCOMPARE(names.size(), 2);
        for (const QString& name : names)
            copy.exec("CREATE TABLE main.\"" + name + "\" AS SELECT * FROM one.\"" + name + "\"");
        // The hidden copy differs from the one read: it holds no message.
        copy.exec("DELETE FROM main." + StoreLayout::chatTableName("wxid_ann"));
    } else {
        QVERIFY(QFile::rename(shard, moved));
        if (kind == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(shard).constData(), 0600), 0);
        else if (kind == "folder")
            QVERIFY(QDir().mkpath(shard));
        else
            QVERIFY(QFile::link(moved, shard));
    }
    AccountStore store;
    store.open(StoreLayout::databasePath(path));
    const AccountStore::LoadResult result = store.LoadWXlist(false);
    // Only lines naming message_3.sqlite are checked; other lines, such as the damaged contact's,
    // are expected anyway.
    const QStringList about = result.skipped.filter("message_3.sqlite");
    if (line.isEmpty()) {
        QVERIFY2(about.isEmpty(), qPrintable(about.join('\n')));
    } else {
        QCOMPARE(about.size(), 1);
        QVERIFY2(about.first().contains(line), qPrintable(about.first()));
    }
    QCOMPARE(store.existstable(StoreLayout::chatTableName("wxid_stranger")), strangerRead);
    if (kind == "duplicate") {
        // The warning about the duplicates also names the file whose copy was kept.
        QVERIFY(about.first().contains("message_1.sqlite"));
        // The first file's copy is the one read, whole.
        Statement count =
            store.database().prepare("select count(*) from " + StoreLayout::chatTableName("wxid_ann"));
        QVERIFY(count.step());
        // Two messages means ann's copy from message_1 was read; the emptied copy in message_3
        // would give zero.
        QCOMPARE(count.int64(0), 2);
    }
}

void TestModernStore::readingChangesNoShard_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QStringList>("added");  // files SQLite may make beside the shard
    // A copy taken in the middle of a write: reading would roll the journal back into the file.
    QTest::newRow("hot journal") << "hot" << false << QStringList{};
    // A copy of a WAL file while the app had it open: the newest messages live only in -wal.
    QTest::newRow("WAL with -wal and -shm") << "wal" << true << QStringList{};
    QTest::newRow("WAL without -shm") << "walnoshm" << true << QStringList{"message_2.sqlite-shm"};
    QTest::newRow("WAL file whose -wal is gone") << "walgone" << true << QStringList{};
}

// Opening the account, listing and reading a chat leave every byte of the shard and the files
// beside it as they were: neither a hot journal is rolled back nor a WAL checkpointed.
void TestModernStore::readingChangesNoShard() {
    QFETCH(QString, kind);
    QFETCH(bool, readable);
    QFETCH(QStringList, added);
    const QString path = account("unchanged_" + kind);
    fixture::createModernAccount(path, modernContacts(), 3);
    const QString shard = db(path, "message_2.sqlite");
    const QString bobTable = StoreLayout::chatTableName("wxid_bob");
    const QString staging = m_dir.filePath("staging_" + kind);
    {
        // The shard is changed by a connection of its own and copied, with the files beside it,
        // while that connection still holds the change; the copies are what the account holds.
        sqlite3* writer = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(shard).constData(), &writer), SQLITE_OK);
        const auto run = [writer](const char* sql) {
            return sqlite3_exec(writer, sql, nullptr, nullptr, nullptr);
        };
        if (kind == "hot") {
            // One page of cache makes the open transaction spill changed pages into the file, so
            // the file and its journal are mid-write when copied.
            QCOMPARE(run("PRAGMA cache_size=1"), SQLITE_OK);
            QCOMPARE(run("BEGIN"), SQLITE_OK);
        } else {
            // WAL with automatic checkpoints off keeps all 300 inserts in -wal and none in the
            // main file.
            QCOMPARE(run("PRAGMA journal_mode=WAL"), SQLITE_OK);
            QCOMPARE(run("PRAGMA wal_autocheckpoint=0"), SQLITE_OK);
        }
        // 300 rows, timed after every fixture message, each carrying 400 random bytes as 800 hex
        // characters.
        const QByteArray insert = "INSERT INTO " + bobTable.toUtf8() +
                                  " (CreateTime, Des, Type, Message, MesLocalID, MesSvrID) "
                                  "SELECT 1800000000 + value, 1, 1, hex(randomblob(400)), 1000 + value, 0 "
                                  "FROM generate_series(1, 300)";
        if (run(insert.constData()) != SQLITE_OK) {
            // Without the series extension: the same rows one by one.
            for (int i = 1; i <= 300; ++i) {
                const QByteArray one = "INSERT INTO " + bobTable.toUtf8() +
                                       " (CreateTime, Des, Type, Message, MesLocalID, MesSvrID) VALUES (" +
                                       QByteArray::number(1800000000 + i) + ", 1, 1, hex(randomblob(400)), " +
                                       QByteArray::number(1000 + i) + ", 0)";
                QCOMPARE(run(one.constData()), SQLITE_OK);
            }
        }
        QVERIFY(QDir().mkpath(staging));
        // The copies are taken while the writer still holds its change, so whatever closing it
        // does afterwards, rolling back or checkpointing, does not reach them.
        for (const QString& suffix : {QString(), QString("-journal"), QString("-wal"), QString("-shm")}) {
            if (QFile::exists(shard + suffix))
                QVERIFY(QFile::copy(shard + suffix, staging + "/message_2.sqlite" + suffix));
        }
        if (kind == "hot")
            QVERIFY(QFile::exists(staging + "/message_2.sqlite-journal"));
        // For the hot kind this rolls back the writer's open transaction; for the WAL kinds a
        // no-op statement runs before closing.
        run(kind == "hot" ? "ROLLBACK" : "SELECT 1");
        sqlite3_close(writer);
    }
    // Every file of the shard is replaced by its staged copy, except the -shm for walnoshm and
    // both -wal and -shm for walgone, which stay absent.
    for (const QString& suffix : {QString(), QString("-journal"), QString("-wal"), QString("-shm")}) {
        QFile::remove(shard + suffix);
        const bool keep = !(kind == "walnoshm" && suffix == "-shm") &&
                          !(kind == "walgone" && (suffix == "-wal" || suffix == "-shm"));
        if (keep && QFile::exists(staging + "/message_2.sqlite" + suffix))
            QVERIFY(QFile::copy(staging + "/message_2.sqlite" + suffix, shard + suffix));
    }
    // For walgone the main file alone must hold the 300 rows, so the staged copy is checkpointed
    // and truncated first and then copied over the shard.
    if (kind == "walgone") {
        // Checkpointed before the copy: the file alone holds everything.
        Database whole;
        whole.open(staging + "/message_2.sqlite");
        whole.exec("PRAGMA wal_checkpoint(TRUNCATE)");
        whole.close();
        QFile::remove(shard);
        QVERIFY(QFile::copy(staging + "/message_2.sqlite", shard));
        QVERIFY(!QFile::exists(shard + "-wal"));
    }

    const QDir folder(QFileInfo(shard).absolutePath());
    // MD5 of each message_ file in the account's DB folder, keyed by name, so both the contents
    // and the set of files can be compared.
    const auto hashes = [&folder] {
        QMap<QString, QByteArray> map;
        for (const QString& name : folder.entryList(QDir::Files)) {
            if (name.startsWith("message_"))
                map.insert(name, QCryptographicHash::hash(fileBytes(folder.filePath(name)),
                                                          QCryptographicHash::Md5));
        }
        return map;
    };
    const QMap<QString, QByteArray> before = hashes();
    {
        AccountStore store;
        store.open(StoreLayout::databasePath(path));
        const AccountStore::LoadResult result = store.LoadWXlist(false);
        const QStringList aboutShard = result.skipped.filter("message_2.sqlite");
        QCOMPARE(store.existstable(bobTable), readable);
        // Readable copies must give bob's whole table and no line about the shard. The hot copy
        // must instead be refused with one line holding Database::hotJournalText(), not rolled
        // back.
        if (readable) {
            QVERIFY2(aboutShard.isEmpty(), qPrintable(aboutShard.join('\n')));
            Statement count = store.database().prepare("select count(*) from " + bobTable);
            QVERIFY(count.step());
            QCOMPARE(count.int64(0), 301);  // the fixture's message and those of the change
            // The newest message, held only in -wal for the WAL copies, gives bob's time.
            QCOMPARE(store.friendList().value(0, "UsrName").toString(), QString("wxid_bob"));
        } else {
            QCOMPARE(aboutShard.size(), 1);
            QVERIFY2(aboutShard.first().contains(Database::hotJournalText()), qPrintable(aboutShard.first()));
        }
        // Listing once more before the store is destroyed, so closing the store also happens
        // before the hashes taken after.
        store.friendList();
    }
    QMap<QString, QByteArray> after = hashes();
    // A file SQLite may create, here the -shm of walnoshm, must exist and is then left out of the
    // comparison. Beyond it, the set of files and every hash must match.
    for (const QString& name : added) {
        QVERIFY2(after.contains(name), qPrintable(name));
        after.remove(name);
    }
    QCOMPARE(after.keys(), before.keys());
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key() + " changed"));
}

void TestModernStore::contactFileThatIsNoFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("readable");
    // Each of these gave an empty account without a word (a FIFO: a window that never answered).
    QTest::newRow("folder") << "folder" << false;
    QTest::newRow("FIFO") << "fifo" << false;
    QTest::newRow("link to /dev/zero") << "zero" << false;
    QTest::newRow("link to a contact file outside the account") << "outside" << false;
    QTest::newRow("not a database") << "garbage" << false;
    // A link that stays inside the account is followed.
    QTest::newRow("link inside the account") << "inside" << true;
}

// The real contact file is moved away, inside the account only for the inside kind. Its place is
// taken by a folder, a FIFO, a link to /dev/zero, bytes that are no database, or a link to the
// moved file.
void TestModernStore::contactFileThatIsNoFile() {
    QFETCH(QString, kind);
    QFETCH(bool, readable);
    const QString path = account("nofile_" + kind);
    fixture::createModernAccount(path, modernContacts(), 3);
    const QString contactFile = db(path, "WCDB_Contact.sqlite");
    const QString moved = kind == "inside" ? path + "elsewhere.sqlite" : m_dir.filePath("outside_" + kind);
    QVERIFY(QFile::rename(contactFile, moved));
    if (kind == "folder")
        QVERIFY(QDir().mkpath(contactFile));
    else if (kind == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(contactFile).constData(), 0600), 0);
    else if (kind == "zero")
        QVERIFY(QFile::link("/dev/zero", contactFile));
    else if (kind == "garbage")
        fixture::writeBytes(contactFile, QByteArray(8192, 'x'));
    else
        QVERIFY(QFile::link(moved, contactFile));

    AccountStore store;
    store.open(StoreLayout::databasePath(path));
    const AccountStore::LoadResult result = store.LoadWXlist(false);
    // contactsUnreadable must be set for exactly the kinds that are not readable.
    QCOMPARE(result.contactsUnreadable, !readable);
    if (readable) {
        QVERIFY(result.skipped.filter("WCDB_Contact.sqlite：").size() <= 1);  // its one damaged contact
        QVERIFY(column(store.friendList(), "UsrName").contains("wxid_ann"));
        return;
    }
    // Named in the warning; nothing listed, and nothing remembered in MM.sqlite that a readable file
    // would later be read against.
    QCOMPARE(result.skipped.filter("WCDB_Contact.sqlite：").size(), 1);
    QCOMPARE(store.friendList().rows.size(), 0);
    QVERIFY(!store.existstable(AccountStore::contactStateTable()));
    store.close();
    // For the FIFO, /dev/zero and outside-link kinds, the real file is put back. The next load
    // must read it and recompute the times rather than keep anything from the failed load.
    if (kind != "garbage" && kind != "folder") {
        QVERIFY(QFile::remove(contactFile));
        QVERIFY(QFile::copy(moved, contactFile));
        store.open(StoreLayout::databasePath(path));
        const AccountStore::LoadResult repaired = store.LoadWXlist(false);
        QVERIFY(!repaired.contactsUnreadable);
        QVERIFY(repaired.recomputed);
        // Timed afresh: the newest chat first.
        QCOMPARE(store.friendList().value(0, "UsrName").toString(), QString("wxid_bob"));
    }
}

void TestModernStore::bothLayoutsInOneAccount() {
    // Old chats and contacts in MM.sqlite, newer chats in a shard: the old contact list, with times
    // from both files.
    const QString path = account("both");
    fixture::Contact old;
    old.userName = "wxid_old";
    old.nickName = "Old";
    old.hasChatTable = true;
    old.messages = messagesAt({1500000000});
    fixture::Contact moved;
    moved.userName = "wxid_moved";
    moved.nickName = "Moved";
    // MM.sqlite holds both contacts, but only wxid_old has a chat table there; wxid_moved's one
    // message is only in shard 1.
    fixture::createAccountDatabase(path, {old, moved});
    fixture::appendModernMessages(db(path, "message_1.sqlite"), "wxid_moved", messagesAt({1600000000}));
    // The contact file holds only the member, so listing wxid_old and wxid_moved shows the old
    // contact list was used.
    fixture::createContactDatabase(path, {person("wxid_member", "Member M", -1)});

    AccountStore store;
    store.open(StoreLayout::databasePath(path));
    store.LoadWXlist(false);
    QVERIFY(!store.usesContactFile());
    const FriendRows rows = store.friendList();
    QCOMPARE(column(rows, "UsrName"), QStringList({"wxid_moved", "wxid_old"}));
    // The shard's 1600000000 is newer than MM.sqlite's 1500000000, so the moved chat comes first.
    QCOMPARE(column(rows, "ltime0"), QStringList({minutes(1600000000), minutes(1500000000)}));
    QCOMPARE(store.contactDirectory().displayName("wxid_old"), QString("Old"));
    // Naming still reaches the contact file for a contact the old list lacks.
    QCOMPARE(store.contactDirectory().displayName("wxid_member"), QString("Member M"));
}

// Columns are found by name, in any letter case, whatever order the fixture creates them in; here
// CreateTime is the first column.
void TestModernStore::columnOrderDoesNotMatter() {
    const QString path = account("order");
    fixture::createModernAccount(path, {person("wxid_ann", "Ann", 1, {1600000100})}, 1);
    AccountStore store;
    store.open(StoreLayout::databasePath(path));
    Statement rows = store.database().prepare("select * from " + StoreLayout::chatTableName("wxid_ann"));
    QVERIFY(rows.step());
    QCOMPARE(rows.columnName(0), QString("CreateTime"));
    QCOMPARE(rows.value("MesLocalID").toLongLong(), 1);
    QCOMPARE(rows.value("message").toString(), QString("m1600000100"));
    QCOMPARE(rows.value("des").toLongLong(), 1);
}

void TestModernStore::ownerAccount_data() {
    QTest::addColumn<bool>("loginInfo");
    // Whose settings the MMKV file named after the account's owner holds; empty: no MMKV files.
    QTest::addColumn<QString>("mmkvHolds");
    QTest::addColumn<QByteArray>("damage");
    QTest::addColumn<QString>("label");
    // The label is built from the owner's nickname and user name; an empty label means no owner
    // was found.
    QTest::newRow("LoginInfo2.dat") << true << QString() << QByteArray() << "本人：小明（wxid_me）";
    QTest::newRow("MMKV file") << false << "wxid_me" << QByteArray() << "本人：小明（wxid_me）";
    QTest::newRow("neither") << false << QString() << QByteArray() << QString();
    QTest::newRow("LoginInfo2.dat cut short") << true << QString() << QByteArray("cut") << QString();
    // A file that does not hold what its name says is not read at all: neither its user name nor
    // the other user's nickname reaches the label.
    QTest::newRow("MMKV file naming another user") << false << "wxid_other" << QByteArray() << QString();
    // LoginInfo2.dat alone still names the owner when the MMKV file is refused.
    QTest::newRow("LoginInfo2.dat, MMKV file naming another user")
        << true << "wxid_other" << QByteArray() << "本人：小明（wxid_me）";
}

void TestModernStore::ownerAccount() {
    QFETCH(bool, loginInfo);
    QFETCH(QString, mmkvHolds);
    QFETCH(QByteArray, damage);
    QTemporaryDir folder;
    const fixture::OwnerAccount me{"wxid_me", "me_alias", "小明"};
    const fixture::OwnerAccount other{"wxid_other", "", "别人"};
    if (loginInfo)
        fixture::writeLoginInfo(folder.path(), {other, me});
    if (!mmkvHolds.isEmpty()) {
        fixture::writeMmkvSetting(folder.path(), me);
        fixture::writeMmkvSetting(folder.path(), other);
    }
    // The owner's MMKV file is replaced by the other user's, so the file name and its content
    // disagree.
    if (mmkvHolds == other.userName) {
        const QDir mmkv(QDir(folder.path()).filePath("MMappedKV"));
        const QString mine = mmkv.filePath("mmsetting.archive.wxid_me");
        QVERIFY(QFile::remove(mine));
        QVERIFY(QFile::copy(mmkv.filePath("mmsetting.archive.wxid_other"), mine));
    }
    // Three bytes are cut off the end of LoginInfo2.dat, and then nothing from it may reach the
    // label.
    if (!damage.isEmpty()) {
        QFile file(QDir(folder.path()).filePath("LoginInfo2.dat"));
        QVERIFY(file.open(QIODevice::ReadWrite));
        file.resize(file.size() - 3);
    }
    // find gets the record folder and Md5Hex of the owner's user name; alias is compared only when
    // an owner was found.
    const OwnerAccount owner = OwnerAccount::find(folder.path(), Md5Hex("wxid_me"));
    QTEST(owner.label(), "label");
    if (!owner.isEmpty())
        QCOMPARE(owner.alias, QString("me_alias"));
}

void TestModernStore::ownerFilesThatAreNoFiles_data() {
    QTest::addColumn<QString>("file");  // which owner file is replaced
    QTest::addColumn<QString>("by");
    QTest::addColumn<QString>("label");
    // The other file still names the owner; the replaced one is skipped without blocking or reading
    // without end (a FIFO hung the window, /dev/zero filled the memory).
    QTest::newRow("LoginInfo2.dat a FIFO") << "login"
                                           << "fifo"
                                           << "本人：小明（wxid_me）";
    QTest::newRow("LoginInfo2.dat a link to /dev/zero") << "login"
                                                        << "zero"
                                                        << "本人：小明（wxid_me）";
    QTest::newRow("LoginInfo2.dat a folder") << "login"
                                             << "folder"
                                             << "本人：小明（wxid_me）";
    // A link out of the record folder is not followed, even to a well-formed file.
    QTest::newRow("LoginInfo2.dat a link out of the folder") << "login"
                                                             << "outside" << QString();
    QTest::newRow("MMKV file a link out of the folder") << "mmkv"
                                                        << "outside" << QString();
}

// The replaced file's real copy is always written to elsewhere, outside the record folder. Its
// place in the folder becomes a FIFO, a /dev/zero link, a folder, or a link to that copy.
void TestModernStore::ownerFilesThatAreNoFiles() {
    QFETCH(QString, file);
    QFETCH(QString, by);
    QTemporaryDir root;
    const QString folder = root.filePath("records");
    const QString elsewhere = root.filePath("elsewhere");
    QVERIFY(QDir().mkpath(folder) && QDir().mkpath(elsewhere));
    const fixture::OwnerAccount me{"wxid_me", "me_alias", "小明"};
    const bool replaceLogin = file == "login";
    // The replaced file is written outside the record folder; the other one inside it, except when
    // the link out is the case (then nothing else names the owner).
    const QString other = by == "outside" ? root.filePath("unused") : folder;
    fixture::writeLoginInfo(replaceLogin ? elsewhere : other, {me});
    fixture::writeMmkvSetting(replaceLogin ? other : elsewhere, me);
    const QString target = replaceLogin ? QDir(folder).filePath("LoginInfo2.dat")
                                        : QDir(folder).filePath("MMappedKV/mmsetting.archive.wxid_me");
    const QString real = replaceLogin ? QDir(elsewhere).filePath("LoginInfo2.dat")
                                      : QDir(elsewhere).filePath("MMappedKV/mmsetting.archive.wxid_me");
    // The MMKV target needs its MMappedKV folder to exist first.
    QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
    if (by == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
    else if (by == "zero")
        QVERIFY(QFile::link("/dev/zero", target));
    else if (by == "folder")
        QVERIFY(QDir().mkpath(target));
    else
        QVERIFY(QFile::link(real, target));
    const OwnerAccount owner = OwnerAccount::find(folder, Md5Hex("wxid_me"));
    QTEST(owner.label(), "label");
}

QTEST_APPLESS_MAIN(TestModernStore)
#include "tst_ModernStore.moc"
