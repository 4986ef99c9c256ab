/*
 * Exercises AccountStore against SQLite files built by the tinystore fixture. LoadWXlist finds
 * each friend's newest CreateTime in a Chat_ table named by Md5Hex of the user name and keeps it
 * in a Friend column Last0ChatT. friendList then shows friends newest first, with ltime0 formatted
 * to the minute. The LoadResult flags and the three RecomputeHooks counters show whether the
 * column was added and whether times were recomputed and stored. Other tests cover catalogue
 * lookups, display names, quoted user names, block-wise reading, shadowed or absent row ids,
 * damaged files that must throw DatabaseError unchanged, and read-only files whose times live only
 * in memory.
 */
#include "TinyStore.h"
#include "WriteProtect.h"
#include "store/AccountStore.h"
#include "store/Md5Hex.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>

using tinystore::Friend;

namespace {
// The text ltime0 holds for a friend with no stored time: no chat table, an empty chat, or a table
// whose name fails the exact-case match.
const QString kNoRecord = QStringLiteral("文件没有记录！");

// Formats seconds since the epoch in local time to the minute, as ltime0 shows them; 1600000300
// and 1600000310 give the same text.
QString minutes(qint64 secs) {
    return QDateTime::fromSecsSinceEpoch(secs).toString("yyyy-MM-dd HH:mm");
}

// Five friends, one per case: alice has three times out of insertion order, so her newest is
// 1600000300, not the last inserted; bob has an empty table, carol none, dave one message, and
// eve's table name differs in case.
QList<Friend> mixedFriends() {
    Friend alice = tinystore::person("alice", "Alice");
    alice.chatTable = true;
    alice.times = {1600000100, 1600000300, 1600000200};
    Friend bob = tinystore::person("bob", "Bob");
    bob.chatTable = true;                                // empty chat
    Friend carol = tinystore::person("carol", "Carol");  // no chat table at all
    Friend dave = tinystore::person("dave", "Dave");
    dave.chatTable = true;
    dave.times = {1700000500};
    Friend eve = tinystore::person("eve", "Eve");
    eve.chatTable = true;
    eve.upperCaseTable = true;  // fails the exact-name test
    eve.times = {1800000000};
    return {alice, bob, carol, dave, eve};
}

// Counts the calls of the three recompute hooks; the lambdas capture this, so the counter must
// outlive the load that calls them.
struct HookCounts {
    int started = 0;
    int between = 0;
    int finished = 0;
    AccountStore::RecomputeHooks hooks() {
        return {[this] { ++started; }, [this] { ++between; }, [this] { ++finished; }};
    }
};

// Gathers one column of every row as text, in the order friendList returned them.
QStringList column(const FriendRows& rows, const QString& name) {
    QStringList values;
    for (int i = 0; i < rows.rows.size(); ++i)
        values << rows.value(i, name).toString();
    return values;
}
}  // namespace

class TestAccountStore : public QObject {
    Q_OBJECT
  private slots:
    void firstOpeningAddsColumnAndStoresTimes();
    void secondOpeningReusesStoredTimes();
    void refreshRecomputesChangedChats();
    void catalogueLookups();
    void displayNames_data();
    void displayNames();
    void userNameWithQuote();
    void profileText();
    void contactsReadInBlocks();
    void shadowedRowIdentity_data();
    void shadowedRowIdentity();
    void damagedFiles_data();
    void damagedFiles();
    void damagedChatTableWritesNothing();
    void missingFriendTableFails();
    void readOnlyCopyKeepsTimesInMemory_data();
    void readOnlyCopyKeepsTimesInMemory();

  private:
    QTemporaryDir m_dir;
    QString path(const QString& name) const { return m_dir.filePath(name); }
};

void TestAccountStore::firstOpeningAddsColumnAndStoresTimes() {
    const QString db = path("first.sqlite");
    tinystore::create(db, mixedFriends());
    AccountStore store;
    store.open(db);
    HookCounts counts;
    const AccountStore::LoadResult result = store.LoadWXlist(false, counts.hooks());
    // A fresh file lacks Last0ChatT, so the first load adds it, computes every time and writes
    // them back.
    QVERIFY(result.columnAdded);
    QVERIFY(result.recomputed);
    QVERIFY(result.stored);
    QCOMPARE(counts.started, 1);
    QCOMPARE(counts.finished, 1);
    // Events run before and after the newest-message query of each of the three exact-name tables.
    QCOMPARE(counts.between, 6);

    const FriendRows rows = store.friendList();
    // dave's 1700000500 is newer than alice's 1600000300, so he leads; friends without a time
    // follow in no fixed order, hence the sort of the rest.
    QCOMPARE(column(rows, "UsrName").mid(0, 2), QStringList({"dave", "alice"}));
    QCOMPARE(column(rows, "ltime0").mid(0, 2), QStringList({minutes(1700000500), minutes(1600000300)}));
    QStringList rest = column(rows, "UsrName").mid(2);
    rest.sort();
    QCOMPARE(rest, QStringList({"bob", "carol", "eve"}));
    QCOMPARE(column(rows, "ltime0").mid(2), QStringList({kNoRecord, kNoRecord, kNoRecord}));

    store.close();
    QVERIFY(tinystore::friendSql(db).contains("Last0ChatT"));
    QCOMPARE(tinystore::storedTime(db, "alice"), QVariant(qint64(1600000300)));
    QCOMPARE(tinystore::storedTime(db, "dave"), QVariant(qint64(1700000500)));
    // An empty chat and an upper-case table that fails the match both leave the stored time NULL.
    QVERIFY(tinystore::storedTime(db, "bob").isNull());
    QVERIFY(tinystore::storedTime(db, "eve").isNull());
}

void TestAccountStore::secondOpeningReusesStoredTimes() {
    const QString db = path("second.sqlite");
    tinystore::create(db, mixedFriends());
    {
        AccountStore store;
        store.open(db);
        store.LoadWXlist(false);
    }
    // A message added behind the program's back is not seen without a refresh.
    {
        Database raw;
        raw.open(db);
        raw.exec("insert into Chat_" + Md5Hex("alice") + " (CreateTime) values (1900000000)");
    }
    AccountStore store;
    store.open(db);
    HookCounts counts;
    const AccountStore::LoadResult result = store.LoadWXlist(false, counts.hooks());
    // The column already exists, so without a refresh nothing is recomputed and no hook runs.
    QVERIFY(!result.columnAdded);
    QVERIFY(!result.recomputed);
    QCOMPARE(counts.started, 0);
    QCOMPARE(counts.finished, 0);
    const FriendRows rows = store.friendList();
    QCOMPARE(column(rows, "UsrName").first(), QString("dave"));
    // alice still shows 1600000300 in second place, not the 1900000000 inserted behind the store's
    // back.
    QCOMPARE(rows.value(1, "ltime0").toString(), minutes(1600000300));
}

void TestAccountStore::refreshRecomputesChangedChats() {
    const QString db = path("refresh.sqlite");
    tinystore::create(db, mixedFriends());
    AccountStore store;
    store.open(db);
    store.LoadWXlist(false);
    // Written through the store's own connection; the next load sees the changes only because its
    // refresh argument is true.
    store.database().exec("insert into Chat_" + Md5Hex("alice") + " (CreateTime) values (1900000000)");
    // Every message of dave deleted: the time goes back to NULL.
    store.database().exec("delete from Chat_" + Md5Hex("dave"));
    HookCounts counts;
    const AccountStore::LoadResult result = store.LoadWXlist(true, counts.hooks());
    QVERIFY(!result.columnAdded);
    QVERIFY(result.recomputed);
    QCOMPARE(counts.started, 1);
    QCOMPARE(counts.finished, 1);
    const FriendRows rows = store.friendList();
    // alice's new 1900000000 now leads, and dave's emptied table writes NULL over his old stored
    // time.
    QCOMPARE(rows.value(0, "UsrName").toString(), QString("alice"));
    QCOMPARE(rows.value(0, "ltime0").toString(), minutes(1900000000));
    store.close();
    QVERIFY(tinystore::storedTime(db, "dave").isNull());
}

void TestAccountStore::catalogueLookups() {
    const QString db = path("catalogue.sqlite");
    tinystore::create(db, mixedFriends());
    AccountStore store;
    store.open(db);
    QVERIFY(store.existstable("Chat_" + Md5Hex("alice")));
    // existstable matches the exact case, so the upper-case hash name is not found.
    QVERIFY(!store.existstable("Chat_" + Md5Hex("alice").toUpper()));
    QVERIFY(!store.existstable("Chat_" + Md5Hex("carol")));
    // A name shaped like SQL is looked up as plain text and finds nothing.
    QVERIFY(!store.existstable("x' or '1'='1"));
    // QDBstr returns the first row's AA column as text; the column match ignores case, so aa works
    // and the number 7 comes back as the text 7.
    QCOMPARE(store.QDBstr("select 'abc' as AA"), QString("abc"));
    QCOMPARE(store.QDBstr("select 7 as aa"), QString("7"));
    // No AA column, a failing statement and an empty result all give a null QString.
    QCOMPARE(store.QDBstr("select 1 as BB"), QString());
    QCOMPARE(store.QDBstr("select AA from NoSuchTable"), QString());
    QCOMPARE(store.QDBstr("select 'x' as AA where 0"), QString());
}

// The friend list's statement and the contact directory that names group members apply one rule to
// the remark: blank when it is empty or spaces only (SQL's trim()); any other character, a tab too,
// makes it the name.
void TestAccountStore::displayNames_data() {
    QTest::addColumn<QVariant>("nickName");
    QTest::addColumn<QVariant>("remark");
    // Whether a Friend_Ext row exists; without it the statement has no user name to fall back to.
    QTest::addColumn<bool>("extRow");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("named");  // by the contact directory
    QTest::newRow("blank remark") << QVariant("Ann") << QVariant("  ") << true << "Ann"
                                  << "Ann";
    QTest::newRow("remark") << QVariant("Ann") << QVariant("Bob") << true << "Bob"
                            << "Bob";
    QTest::newRow("null remark") << QVariant("Ann") << QVariant() << true << "Ann"
                                 << "Ann";
    QTest::newRow("empty remark") << QVariant("Ann") << QVariant("") << true << "Ann"
                                  << "Ann";
    // trim() removes spaces only, so a remark of tabs is kept and shown as it is.
    QTest::newRow("tabs only") << QVariant("Ann") << QVariant("\t\t") << true << "\t\t"
                               << "\t\t";
    QTest::newRow("spaces and a tab") << QVariant("Ann") << QVariant(" \t ") << true << " \t "
                                      << " \t ";
    // With an empty nickname and no remark, both the statement and the directory fall back to the
    // user name.
    QTest::newRow("empty nickname") << QVariant("") << QVariant() << true << "wxid_x"
                                    << "wxid_x";
    // Where they differ, without a nickname: the statement falls back to Friend_Ext's user name (NULL
    // without that row), and its length test lets a NULL nickname through; the directory gives the
    // user name both times.
    QTest::newRow("empty nickname, no ext row") << QVariant("") << QVariant() << false << ""
                                                << "wxid_x";
    QTest::newRow("null nickname, blank remark") << QVariant() << QVariant(" ") << true << ""
                                                 << "wxid_x";
}

void TestAccountStore::displayNames() {
    QFETCH(QVariant, nickName);
    QFETCH(QVariant, remark);
    QFETCH(bool, extRow);
    QFETCH(QString, shown);
    const QString db = path("names.sqlite");
    Friend f = tinystore::person("wxid_x", nickName);
    f.remark = remark;
    f.extRow = extRow;
    tinystore::create(db, {f});
    AccountStore store;
    store.open(db);
    store.LoadWXlist(false);
    const FriendRows rows = store.friendList();
    QCOMPARE(rows.rows.size(), 1);
    QCOMPARE(rows.value(0, "NickName0").toString(), shown);
    // UsrName read by name is Friend's, even without a Friend_Ext row.
    QCOMPARE(rows.value(0, "UsrName").toString(), QString("wxid_x"));
    // QTEST compares against the row's named column without a separate QFETCH.
    QTEST(store.contactDirectory().displayName("wxid_x"), "named");
}

// A quote inside a user name must not break the table lookup, the time query or the profile query,
// and an SQL-shaped name must find no profile.
void TestAccountStore::userNameWithQuote() {
    const QString db = path("quote.sqlite");
    Friend f = tinystore::person("o'brien", "OB");
    f.chatTable = true;
    f.times = {1650000000};
    f.conStrRes2 = "<sign>hi</sign>";
    // A second friend without a chat keeps o'brien, the only one with a time, in row 0.
    tinystore::create(db, {f, tinystore::person("plain", "P")});
    AccountStore store;
    store.open(db);
    QVERIFY(store.existstable("Chat_" + Md5Hex("o'brien")));
    store.LoadWXlist(false);
    const FriendRows rows = store.friendList();
    QCOMPARE(rows.value(0, "UsrName").toString(), QString("o'brien"));
    QCOMPARE(rows.value(0, "ltime0").toString(), minutes(1650000000));
    QCOMPARE(store.profileText("o'brien"), QString("<sign>hi</sign>"));
    QCOMPARE(store.profileText("x' or '1'='1"), QString());
}

void TestAccountStore::profileText() {
    const QString db = path("profile.sqlite");
    Friend a = tinystore::person("a", "A");
    a.conStrRes2 = "<province>Guangdong</province><city>Shenzhen</city>";
    Friend b = tinystore::person("b", "B");
    b.extRow = false;
    tinystore::create(db, {a, b});
    AccountStore store;
    store.open(db);
    // ConStrRes2 comes back verbatim from Friend_Ext; b has no Friend_Ext row, so its profile is
    // empty.
    QCOMPARE(store.profileText("a"), a.conStrRes2);
    QCOMPARE(store.profileText("b"), QString());
}

void TestAccountStore::contactsReadInBlocks() {
    // One contact past a full block: the last block must be read too.
    const int count = AccountStore::kContactBlock + 1;
    const QString db = path("blocks.sqlite");
    {
        Friend last = tinystore::person(QString("user%1").arg(count - 1), "Last");
        last.chatTable = true;
        last.times = {1750000000};
        tinystore::create(db, {tinystore::person("first", "First"), last});
        Database raw;
        raw.open(db);
        // One transaction around the bulk inserts; the statement is reset before each new binding
        // so it can run again.
        Transaction tx(raw);
        // Insert the bulk between the two, by rowid, so the chatting contact comes last.
        raw.exec("update Friend set rowid = " + QString::number(count + 10) + " where UsrName = 'user" +
                 QString::number(count - 1) + "'");
        Statement insert = raw.prepare("insert into Friend (UsrName, NickName) values (?, 'n')");
        for (int i = 1; i < count - 1; ++i) {
            insert.reset();
            insert.bind(1, QString("user%1").arg(i));
            insert.step();
        }
        tx.commit();
    }
    AccountStore store;
    store.open(db);
    store.LoadWXlist(false);
    const FriendRows rows = store.friendList();
    // Every contact, including the one past the full block, appears in the list.
    QCOMPARE(rows.rows.size(), count);
    // The single contact with a chat sorts first, whatever block it was read in.
    QCOMPARE(rows.value(0, "UsrName").toString(), QString("user%1").arg(count - 1));
    QCOMPARE(rows.value(0, "ltime0").toString(), minutes(1750000000));
}

// Friend tables whose user columns named rowid, ROWID, _rowid_ or oid hide SQLite's implicit row
// id, plus a table without one; shadow is an SQL expression over those columns, read before and
// after the load.
void TestAccountStore::shadowedRowIdentity_data() {
    QTest::addColumn<QString>("friendTable");
    QTest::addColumn<QString>("shadow");  // the shadowing columns, read back to check they stay as they were
    QTest::addColumn<int>("count");
    const QString columns = "UsrName text, NickName text, Sex integer";
    // Every row holds NULL in the shadowing column, so it cannot tell rows apart.
    QTest::newRow("rowid column all NULL") << "create table Friend (" + columns + ", rowid integer)"
                                           << "rowid" << 3;
    // All rows share 5, which again identifies no single row.
    QTest::newRow("rowid column all equal")
        << "create table Friend (" + columns + ", rowid integer default 5)"
        << "rowid" << 3;
    // The text never compares below a number, so a walk by it never advances past a full block.
    QTest::newRow("ROWID text column, past a full block")
        << "create table Friend (" + columns + ", ROWID text default 'a')"
        << "ROWID" << AccountStore::kContactBlock + 1;
    // With all three aliases taken by columns, no name reaches the real row id.
    QTest::newRow("rowid, _rowid_ and oid columns")
        << "create table Friend (" + columns + ", rowid integer default 5, _rowid_ text default 'a', oid)"
        << "rowid || '/' || _rowid_ || '/' || ifnull(oid, 'null')" << 3;
    // No row id at all; the constant expression gives a fixed read-back, so only the times are
    // checked.
    QTest::newRow("without rowid")
        << "create table Friend (UsrName text primary key, NickName text, Sex integer) without rowid"
        << "''" << 3;
}

void TestAccountStore::shadowedRowIdentity() {
    QFETCH(QString, friendTable);
    QFETCH(QString, shadow);
    QFETCH(int, count);
    const QString db = path("shadowed.sqlite");
    QFile::remove(db);
    const QString first = "user0";
    const QString last = QString("user%1").arg(count - 1);
    {
        QFile file(db);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        Database raw;
        raw.open(db);
        Transaction tx(raw);
        raw.exec(friendTable);
        raw.exec("create table Friend_Ext (UsrName text, ConRemark text, ConStrRes2 text)");
        Statement insert = raw.prepare("insert into Friend (UsrName, NickName) values (?, 'n')");
        // Rows user0 to user(count-1); only the first and the last get a chat table, with one
        // message each.
        for (int i = 0; i < count; ++i) {
            insert.reset();
            insert.bind(1, QString("user%1").arg(i));
            insert.step();
        }
        const QList<QPair<QString, qint64>> chats = {{first, 1600000000}, {last, 1700000000}};
        for (const auto& [user, time] : chats) {
            fixture::ChatTableRow row;
            row.createTime = time;
            row.message = QString("x");
            fixture::writeChatTable(raw, "Chat_" + Md5Hex(user), {row});
        }
        tx.commit();
    }
    // Reads the shadowing columns, joined into one string, through a read-only connection so that
    // before and after can be compared.
    const auto shadowValues = [&] {
        Database raw;
        raw.open(db, Database::Mode::ReadOnly);
        Statement s = raw.prepare("select group_concat(" + shadow + ", ',') from Friend");
        return s.step() ? s.text(0) : QString();
    };
    const QString before = shadowValues();

    AccountStore store;
    store.open(db);
    // The times must be stored even though the row id cannot be used to find the rows.
    QVERIFY(store.LoadWXlist(false).stored);
    const FriendRows rows = store.friendList();
    QCOMPARE(rows.rows.size(), count);
    QCOMPARE(column(rows, "UsrName").mid(0, 2), QStringList({last, first}));
    // last's 1700000000 leads, first's 1600000000 follows, and the third row has no record.
    QCOMPARE(column(rows, "ltime0").mid(0, 3),
             QStringList({minutes(1700000000), minutes(1600000000), kNoRecord}));
    store.close();

    // Each time lands on its own friend and user1 stays NULL: no write went to the wrong row.
    QCOMPARE(tinystore::storedTime(db, first), QVariant(qint64(1600000000)));
    QCOMPARE(tinystore::storedTime(db, last), QVariant(qint64(1700000000)));
    QVERIFY(tinystore::storedTime(db, "user1").isNull());
    // The shadowing columns keep their values: storing the times wrote nothing into them.
    QCOMPARE(shadowValues(), before);
}

// Three damaged inputs: 4096 bytes of text, a bare header string, and the first half of a valid
// file.
void TestAccountStore::damagedFiles_data() {
    QTest::addColumn<QByteArray>("content");
    QByteArray text(4096, 'x');
    QTest::newRow("not sqlite") << text;
    QTest::newRow("empty header") << QByteArray("SQLite format 3");
    const QString whole = path("whole.sqlite");
    tinystore::create(whole, mixedFriends());
    const QByteArray good = tinystore::bytes(whole);
    QVERIFY(good.size() > 4096);
    QTest::newRow("truncated") << good.left(good.size() / 2);
}

void TestAccountStore::damagedFiles() {
    QFETCH(QByteArray, content);
    const QString db = path("damaged.sqlite");
    QFile file(db);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    file.close();
    AccountStore store;
    QString message;
    // The error may surface at open, at the load or at friendList; whichever throws ends the try.
    try {
        store.open(db);
        store.LoadWXlist(false);
        store.friendList();
    } catch (const DatabaseError& error) {
        message = error.message();
    }
    QVERIFY2(!message.isEmpty(), "a damaged file must fail with SQLite's message");
    // Either the store never opened, or the message carries SQLite's own wording for a damaged
    // file.
    QVERIFY(!store.isOpen() || message.contains("malformed") || message.contains("not a database"));
    store.close();
    // The damaged file keeps its exact bytes: nothing was written to it.
    QCOMPARE(tinystore::bytes(db), content);
}

void TestAccountStore::damagedChatTableWritesNothing() {
    const QString db = path("badchat.sqlite");
    QList<Friend> friends = mixedFriends();
    for (int i = 0; i < 400; ++i)
        friends[0].times.append(1600000000 + i);  // spread alice's chat over several pages
    tinystore::create(db, friends);
    int rootPage = 0;
    int pageSize = 0;
    {
        Database raw;
        raw.open(db);
        // Finds the first page of alice's chat table and the page size, so that page can be
        // overwritten below.
        Statement s = raw.prepare("select rootpage from sqlite_master where name = ?");
        s.bind(1, "Chat_" + Md5Hex("alice"));
        QVERIFY(s.step());
        rootPage = int(s.int64(0));
        Statement p = raw.prepare("pragma page_size");
        QVERIFY(p.step());
        pageSize = int(p.int64(0));
    }
    QFile file(db);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // SQLite numbers pages from 1, so page n starts at byte (n-1) times the page size; the whole
    // page is filled with one constant byte.
    file.seek(qint64(rootPage - 1) * pageSize);
    file.write(QByteArray(pageSize, char(0x5a)));
    file.close();
    const QByteArray before = tinystore::bytes(db);

    AccountStore store;
    store.open(db);
    HookCounts counts;
    // Reading the broken table throws out of LoadWXlist.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, store.LoadWXlist(false, counts.hooks()));
    // Wherever the failure came, each started hook run got its finished call.
    QCOMPARE(counts.finished, counts.started);
    store.close();
    // The file is as before and the column was not added: a failed recompute writes nothing.
    QCOMPARE(tinystore::bytes(db), before);
    QVERIFY(!tinystore::friendSql(db).contains("Last0ChatT"));
}

void TestAccountStore::missingFriendTableFails() {
    const QString db = path("nofriend.sqlite");
    tinystore::create(db, {});
    {
        Database raw;
        raw.open(db);
        // Without Friend the load cannot read the friend list and must throw.
        raw.exec("drop table Friend");
    }
    AccountStore store;
    store.open(db);
    HookCounts counts;
    QVERIFY_THROWS_EXCEPTION(DatabaseError, store.LoadWXlist(false, counts.hooks()));
    QCOMPARE(counts.finished, counts.started);
}

// Three ways a store cannot write: opened read-only, a write-protected file opened read-write, and
// a write-protected file whose times were stored earlier and need a refresh.
void TestAccountStore::readOnlyCopyKeepsTimesInMemory_data() {
    QTest::addColumn<bool>("protectFile");
    QTest::addColumn<bool>("columnFirst");
    QTest::newRow("opened read-only, column missing") << false << false;
    QTest::newRow("write-protected file, column missing") << true << false;
    QTest::newRow("write-protected file, refresh of stored times") << true << true;
}

void TestAccountStore::readOnlyCopyKeepsTimesInMemory() {
    QFETCH(bool, protectFile);
    QFETCH(bool, columnFirst);
    const QString db = path("readonly.sqlite");
    tinystore::create(db, mixedFriends());
    if (columnFirst) {
        // Stored times from an earlier opening, then a newer message that only a refresh sees.
        AccountStore store;
        store.open(db);
        store.LoadWXlist(false);
        // Only the refresh this row asks for will see this message.
        store.database().exec("insert into Chat_" + Md5Hex("alice") + " (CreateTime) values (1900000000)");
    }
    const QByteArray before = tinystore::bytes(db);
    std::optional<WriteProtect> protect;
    if (protectFile) {
        protect.emplace(db);
        if (!protect->ok())
            QSKIP("this file system cannot write-protect a file");
    }
    AccountStore store;
    // Without protection the file is opened ReadOnly; with it, ReadWrite, so the failed write
    // comes from the protected file.
    store.open(db, protectFile ? Database::Mode::ReadWrite : Database::Mode::ReadOnly);
    const AccountStore::LoadResult result = store.LoadWXlist(columnFirst);
    QVERIFY(result.recomputed);
    // Times are computed but the write fails, and storeError carries the readonly message.
    QVERIFY(!result.stored);
    QVERIFY(result.storeError.contains("readonly"));
    FriendRows rows = store.friendList();
    const QString newest = columnFirst ? "alice" : "dave";
    QCOMPARE(rows.value(0, "UsrName").toString(), newest);
    // friendList sorts by the times held in memory: alice's 1900000000 after a refresh, dave's
    // 1700000500 otherwise.
    QCOMPARE(rows.value(0, "ltime0").toString(), minutes(columnFirst ? 1900000000 : 1700000500));
    QCOMPARE(rows.rows.size(), 5);
    // A second load without refresh keeps showing what was computed.
    store.LoadWXlist(false);
    rows = store.friendList();
    QCOMPARE(rows.value(0, "UsrName").toString(), newest);
    QCOMPARE(store.profileText("alice"), QString());
    store.close();
    protect.reset();
    // The file must be byte for byte as it was before the load.
    QCOMPARE(tinystore::bytes(db), before);
}

QTEST_APPLESS_MAIN(TestAccountStore)
#include "tst_AccountStore.moc"
