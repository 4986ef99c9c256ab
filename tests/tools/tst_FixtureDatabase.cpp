/*
 * Checks the account database the fixture builds. Before each test function, and each data row,
 * init() creates one from three sample contacts in an account folder named after the running test
 * function. Each test then opens it read-only through Database and inspects its tables, columns,
 * rows and journal settings. Some tests first add rows with appendMessages or
 * appendGeneratedMessages. The samples cover a chat with messages, a contact with no Friend_Ext
 * row and a chat table left empty.
 */
#include "RecordFixture.h"

#include "store/Database.h"
#include "store/Md5Hex.h"
#include "store/StoreLayout.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace fixture;

class TestFixtureDatabase : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void tablesAndColumns_data();
    void tablesAndColumns();
    void contactRowsKeepNullsAndQuotes();
    void chatTableNamedByLowerCaseHash();
    void journalModeLeftDefaultAndNoTimeIndex();
    void appendNumbersRowsOrKeepsGivenIds();
    void bulkGeneratedMessages();
    void generatedMessagesDependOnlyOnSeed();

  private:
    QStringList columnsOf(const QString& table);
    QString m_accountPath;
    QString m_dbPath;
    QTemporaryDir m_dir;
};

namespace {
// Rows go into Friend in this order, and contactRowsKeepNullsAndQuotes reads them back by rowid.
// The texts carry a quote, a percent sign and an underscore, all special in SQL strings or LIKE
// patterns. The remark is only spaces, to show it is stored untrimmed.
QList<Contact> sampleContacts() {
    Contact withChat;
    withChat.userName = "wxid_alpha";
    withChat.nickName = QStringLiteral("阿尔法");
    withChat.remark = QString("  ");
    withChat.sex = 1;
    withChat.conStrRes2 = "<sign>hello</sign>";
    withChat.hasChatTable = true;
    withChat.messages = {Message{1000, 0, 1, "it's 100%_done"}, Message{1005, 1, 3, "<msg/>"}};

    // No Friend_Ext row and no sex given, so the left join in contactRowsKeepNullsAndQuotes yields
    // NULL for both.
    Contact noExt;
    noExt.userName = "o'neil";
    noExt.nickName = "O'Neil";
    noExt.hasExtRow = false;

    // Has a chat table but no messages, so it still counts among the Chat_ tables.
    Contact emptyChat;
    emptyChat.userName = "123@chatroom";
    emptyChat.nickName = QStringLiteral("群");
    emptyChat.hasChatTable = true;
    return {withChat, noExt, emptyChat};
}
}  // namespace

// Each test function gets its own account folder, named after the function, and every test starts
// from the same three sample contacts.
void TestFixtureDatabase::init() {
    m_accountPath = StoreLayout::accountPath(m_dir.path(), QString(QTest::currentTestFunction()));
    createAccountDatabase(m_accountPath, sampleContacts());
    m_dbPath = StoreLayout::databasePath(m_accountPath);
}

QStringList TestFixtureDatabase::columnsOf(const QString& table) {
    Database db;
    db.open(m_dbPath, Database::Mode::ReadOnly);
    Statement info = db.prepare("select name from pragma_table_info(?)");
    info.bind(1, table);
    QStringList names;
    while (info.step())
        names << info.text(0);
    return names;
}

void TestFixtureDatabase::tablesAndColumns_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("needed");
    QTest::addColumn<QStringList>("absent");
    // Names as the viewer's statements spell them; the app's own spelling may differ in case.
    QTest::newRow("Friend") << "Friend" << QStringList{"usrname", "NickName", "Sex"}
                            << QStringList{"Last0ChatT", "ConRemark", "ConStrRes2"};
    QTest::newRow("Friend_Ext") << "Friend_Ext" << QStringList{"UsrName", "ConRemark", "ConStrRes2"}
                                << QStringList{"NickName", "Sex"};
    QTest::newRow("chat") << StoreLayout::chatTableName("wxid_alpha")
                          << QStringList{"message", "type", "des", "createtime", "MesLocalID", "MesSvrID"}
                          << QStringList{};
}

// The size check fails on an empty list, which means a missing table, and it also requires at
// least one column beyond those named. Each name is then matched ignoring case, so "usrname"
// matches a column spelt UsrName.
void TestFixtureDatabase::tablesAndColumns() {
    QFETCH(QString, table);
    QFETCH(QStringList, needed);
    QFETCH(QStringList, absent);
    const QStringList columns = columnsOf(table);
    QVERIFY2(columns.size() > needed.size(), qPrintable(columns.join(',')));
    for (const QString& name : needed)
        QVERIFY2(columns.contains(name, Qt::CaseInsensitive), qPrintable(name));
    for (const QString& name : absent)
        QVERIFY2(!columns.contains(name, Qt::CaseInsensitive), qPrintable(name));
}

void TestFixtureDatabase::contactRowsKeepNullsAndQuotes() {
    Database db;
    db.open(m_dbPath, Database::Mode::ReadOnly);
    Statement q = db.prepare(
        "select Friend.UsrName, Sex, ConRemark, ConStrRes2, Friend_Ext.UsrName as ext from Friend "
        "left join Friend_Ext on Friend.UsrName=Friend_Ext.UsrName order by Friend.rowid");
    // Rows come back in insertion order, so wxid_alpha comes first with sex 1, its two-space
    // remark kept as given and its Friend_Ext values joined.
    QVERIFY(q.step());
    QCOMPARE(q.text(0), "wxid_alpha");
    QCOMPARE(q.int64(1), 1);
    QCOMPARE(q.text(2), "  ");
    QCOMPARE(q.text(3), "<sign>hello</sign>");
    QVERIFY(q.step());
    QCOMPARE(q.text(0), "o'neil");
    QVERIFY(q.isNull(1));  // sex not given
    QVERIFY(q.isNull(4));  // no Friend_Ext row
    // The third contact exists and nothing follows it, so no contact row was added or lost.
    QVERIFY(q.step());
    QVERIFY(!q.step());
}

void TestFixtureDatabase::chatTableNamedByLowerCaseHash() {
    Database db;
    db.open(m_dbPath, Database::Mode::ReadOnly);
    // The backslash escape makes the underscore literal, so only names starting with "Chat_"
    // match. The contact without hasChatTable has no table here, and the expected list is sorted
    // to match "order by name".
    Statement tables = db.prepare(
        "select name from sqlite_master where type='table' and name like 'Chat\\_%' "
        "escape '\\' order by name");
    QStringList names;
    while (tables.step())
        names << tables.text(0);
    QStringList expected{"Chat_" + Md5Hex("wxid_alpha"), "Chat_" + Md5Hex("123@chatroom")};
    expected.sort();
    QCOMPARE(names, expected);

    // The only type-1 sample message must come back unchanged despite its quote, percent sign and
    // underscore. It must also hold local id 1, as the first row written.
    Statement rows =
        db.prepare("select message, type, des, MesLocalID from " + StoreLayout::chatTableName("wxid_alpha") +
                   " where type=1 order by CreateTime");
    QVERIFY(rows.step());
    QCOMPARE(rows.text(0), "it's 100%_done");
    QCOMPARE(rows.int64(3), 1);
}

// After an append the database stays in SQLite's default "delete" journal mode. No chat table
// carries an index, and no -journal file is left behind.
void TestFixtureDatabase::journalModeLeftDefaultAndNoTimeIndex() {
    appendGeneratedMessages(m_dbPath, "wxid_alpha", 50, 1'400'000'000);
    Database db;
    db.open(m_dbPath, Database::Mode::ReadOnly);
    Statement mode = db.prepare("PRAGMA journal_mode");
    QVERIFY(mode.step());
    QCOMPARE(mode.text(0), "delete");
    Statement indexes =
        db.prepare("select count(*) from sqlite_master where type='index' and tbl_name like 'Chat%'");
    QVERIFY(indexes.step());
    QCOMPARE(indexes.int64(0), 0);
    QVERIFY(!QFileInfo::exists(m_dbPath + "-journal"));
}

// wxid_alpha already holds ids 1 and 2 from init. The message given id 40 keeps it, and the next
// one, given none, gets 41, one past the largest, so the ids read back are 1, 2, 40, 41.
void TestFixtureDatabase::appendNumbersRowsOrKeepsGivenIds() {
    Message given{2000, 0, 1, "given"};
    given.mesLocalId = 40;
    appendMessages(m_dbPath, "wxid_alpha", {given, Message{2001, 1, 1, "next"}});
    // A chat that did not exist yet is created on the first append.
    appendMessages(m_dbPath, "new_contact", {Message{10, 0, 1, "a"}, Message{11, 1, 1, "b"}});

    Database db;
    db.open(m_dbPath, Database::Mode::ReadOnly);
    Statement alpha = db.prepare("select MesLocalID from " + StoreLayout::chatTableName("wxid_alpha") +
                                 " order by MesLocalID");
    QList<qint64> ids;
    while (alpha.step())
        ids << alpha.int64(0);
    QCOMPARE(ids, (QList<qint64>{1, 2, 40, 41}));
    Statement fresh =
        db.prepare("select group_concat(MesLocalID) from " + StoreLayout::chatTableName("new_contact"));
    QVERIFY(fresh.step());
    QCOMPARE(fresh.text(0), "1,2");
}

// Appends 100,000 generated rows with seed 7 and checks their shape. Each CreateTime must be
// strictly above the previous one, and the first above start. Local ids run 1, 2, 3 and so on. All
// nine types and three directions must appear. Zero and repeated server ids must each occur but
// stay under count / 20 = 5,000, with over 90,000 distinct ids. The text rows must include a
// quote, a percent sign, an underscore, Chinese and English.
void TestFixtureDatabase::bulkGeneratedMessages() {
    const qint64 count = 100'000;
    const qint64 start = 1'370'000'000;
    appendGeneratedMessages(m_dbPath, "bulk", count, start, 7);

    Database db;
    db.open(m_dbPath, Database::Mode::ReadOnly);
    Statement rows = db.prepare("select CreateTime, type, des, MesSvrID, message, MesLocalID from " +
                                StoreLayout::chatTableName("bulk") + " order by MesLocalID");
    qint64 rowCount = 0;
    qint64 lastTime = start;
    qint64 lastId = 0;
    bool monotonic = true;
    bool numbered = true;
    QSet<qint64> types;
    QSet<qint64> directions;
    QSet<qint64> svrIds;
    int zeroSvrIds = 0;
    int repeatedSvrIds = 0;
    bool quote = false, percent = false, underscore = false, chinese = false, english = false;
    while (rows.step()) {
        ++rowCount;
        monotonic = monotonic && rows.int64(0) > lastTime;
        lastTime = rows.int64(0);
        numbered = numbered && rows.int64(5) == lastId + 1;
        lastId = rows.int64(5);
        types << rows.int64(1);
        directions << rows.int64(2);
        // A zero server id is counted apart from repeats, so it never enters svrIds, and several
        // zeros do not count as a repeated id.
        const qint64 svr = rows.int64(3);
        if (svr == 0)
            ++zeroSvrIds;
        else if (svrIds.contains(svr))
            ++repeatedSvrIds;
        else
            svrIds << svr;
        if (rows.int64(1) == 1) {
            const QString text = rows.text(4);
            quote = quote || text.contains('\'');
            percent = percent || text.contains('%');
            underscore = underscore || text.contains('_');
            chinese = chinese || text.contains(QStringLiteral("你好"));
            english = english || text.contains("See you tomorrow");
        }
    }
    QCOMPARE(rowCount, count);
    QVERIFY(monotonic);
    QVERIFY(numbered);
    QCOMPARE(types, (QSet<qint64>{1, 3, 34, 35, 40, 47, 50, 10000, 49}));
    QCOMPARE(directions, (QSet<qint64>{0, 1, 2}));
    QVERIFY(zeroSvrIds > 0 && zeroSvrIds < count / 20);
    QVERIFY(repeatedSvrIds > 0 && repeatedSvrIds < count / 20);
    QVERIFY(svrIds.size() > count * 9 / 10);
    QVERIFY(quote && percent && underscore && chinese && english);
    // Gaps of more than an hour occur, so a chat spans days rather than a few hours.
    QVERIFY(lastTime - start > count * 100);
}

void TestFixtureDatabase::generatedMessagesDependOnlyOnSeed() {
    // The digest covers every column except MesLocalID, with each value followed by '|' so
    // neighbouring fields cannot run together. Each call appends 500 rows to its own new chat
    // table in the same file.
    auto digest = [this](const QString& user, quint32 seed) {
        appendGeneratedMessages(m_dbPath, user, 500, 1'400'000'000, seed);
        Database db;
        db.open(m_dbPath, Database::Mode::ReadOnly);
        Statement rows = db.prepare("select CreateTime, type, des, MesSvrID, message from " +
                                    StoreLayout::chatTableName(user) + " order by MesLocalID");
        QCryptographicHash hash(QCryptographicHash::Sha1);
        while (rows.step()) {
            for (int c = 0; c < 5; ++c)
                hash.addData(rows.text(c).toUtf8() + '|');
        }
        return hash.result();
    };
    // The same seed under two user names must give equal digests, so the content does not depend
    // on the chat's name. A different seed must change it.
    QCOMPARE(digest("one", 3), digest("two", 3));
    QVERIFY(digest("three", 3) != digest("four", 4));
}

QTEST_APPLESS_MAIN(TestFixtureDatabase)
#include "tst_FixtureDatabase.moc"
