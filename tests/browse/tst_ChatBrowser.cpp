/*
 * Tests the chat browsing layer: ChatBrowser with its message grid and picture list, the lazily
 * fetched MessageModel, the one-pass ResultRowReader, MessageOpen and FriendDelete, each against a
 * throwaway account database built by ChatDb. A browser is given a Database by pointer;
 * loadChat(hash) fills both models with the whole chat, and search() refills them from condition
 * fragments the caller builds. Both set the count text, the current chat hash and the
 * filtered-view flag. Many tests compare what the models show to what SQLite itself returns,
 * including ties, non-integer times, rows deleted after opening and tables whose rowid is
 * shadowed. Times are shown in local time, so initTestCase sets the zone first.
 */
#include "ChatDb.h"

#include "browse/ChatBrowser.h"
#include "browse/FriendDelete.h"
#include "browse/MessageOpen.h"
#include "browse/ResultRowReader.h"
#include "store/StoreLayout.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace MessageQuery;

namespace {
// 2013-06-08 14:05:09 UTC
constexpr qint64 kT0 = 1370700309;

// Twelve messages, one or more of each kind the labels know, plus type 99, which has no label. Des
// 0 and 1 give the two sender labels and Des 2 gives none. Local ids run 1 to 12 and server ids
// 101 to 112, and the times are a minute apart, so the stored order is the time order. Row 7
// differs from row 1 only in case, and row 12 holds a quote, a percent sign and an underscore for
// the search tests.
QList<ChatRow> mixedChat() {
    return {
        {kT0 + 0, 0, 1, "hello abc", 1, 101},   {kT0 + 60, 1, 3, "<img/>", 2, 102},
        {kT0 + 120, 1, 34, "<voice/>", 3, 103}, {kT0 + 180, 0, 47, "emoji-xml", 4, 104},
        {kT0 + 240, 1, 50, "call-xml", 5, 105}, {kT0 + 300, 1, 10000, "joined", 6, 106},
        {kT0 + 360, 2, 1, "ABC upper", 7, 107}, {kT0 + 420, 1, 35, "mail abc", 8, 108},
        {kT0 + 480, 0, 40, "system", 9, 109},   {kT0 + 540, 1, 99, "odd type", 10, 110},
        {kT0 + 600, 0, 3, "<img2/>", 11, 111},  {kT0 + 660, 1, 1, "it's 100% a_b", 12, 112},
    };
}

// Reads one column of every row through value(), which fetches blocks as needed, so the list
// reflects the model's order after any fetching.
QStringList column(MessageModel& model, int position) {
    QStringList values;
    for (int row = 0; row < model.rowCount(); ++row)
        values << model.value(row, position).toString();
    return values;
}
}  // namespace

class TestChatBrowser : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void fullLoadColumns();
    void fullLoadState();
    void fullLoadWithOddTimes();
    void missingTable();
    void textSearch_data();
    void textSearch();
    void quoteInSearchText();
    void blanksClearFilteredView();
    void pictureListKeptOrRebuilt();
    void paintingRunsNoStatement();
    void walkPastTheCache();
    void tiesKeepOneOrder();
    void orderMatchesSqlite_data();
    void orderMatchesSqlite();
    void modelTester();
    void reopenSeesChanges();
    void findFirstRow();
    void deleteByIdentity();
    void deleteFailureKeepsRow();
    void anotherStoreShowsItsOwnRows_data();
    void anotherStoreShowsItsOwnRows();
    void clearForgetsRememberedLists();
    void readerMatchesModel_data();
    void readerMatchesModel();
    void readerLeavesOutRowsDeletedSinceOpening();
    void readAheadKeepsEveryValue();
    void readAheadPassesFailures();
    void shadowedRowIdentity_data();
    void shadowedRowIdentity();
    void openDecision_data();
    void openDecision();
    void friendDelete();
};

// This has to run before any statement turns a time into text, and it does, as initTestCase runs
// before every other slot.
void TestChatBrowser::initTestCase() {
    // The statements turn Unix times into local time; fix the zone so the texts are known.
    qputenv("TZ", "UTC");
}

// Placeholder kinds (picture, voice, emoji, call) show fixed text starting with @, and type 10000
// shows @ followed by its stored message; text, mail, system and unknown types show the message as
// stored. Type 99 has a null label and Des 2 a null sender, not an empty string. field() finds a
// column by name in any letter case, and column 1 has an empty header.
void TestChatBrowser::fullLoadColumns() {
    ChatDb chat;
    const QString hash = chat.addChat("abc", mixedChat());
    ChatBrowser browser;
    browser.setDatabase(&chat.db);
    QVERIFY(browser.loadChat(hash));
    MessageModel& m = browser.messages();
    QCOMPARE(m.rowCount(), 12);
    QCOMPARE(m.columnCount(), 7);
    QCOMPARE(column(m, MessageModel::TypeLabel), QStringList({"文字", "图片", "语音", "Emoji", "视频", "提示",
                                                              "文字", "邮件", "系统", "", "图片", "文字"}));
    QCOMPARE(column(m, MessageModel::Sender), QStringList({"我", "对方", "对方", "我", "对方", "对方", "",
                                                           "对方", "我", "对方", "我", "对方"}));
    QCOMPARE(column(m, MessageModel::Content),
             QStringList({"hello abc", "@双击打开图片", "@双击播放语音", "@Emoji", "@视频通话", "@joined",
                          "ABC upper", "mail abc", "system", "odd type", "@双击打开图片", "it's 100% a_b"}));
    QCOMPARE(m.value(0, MessageModel::Time).toString(), "2013-06-08 14:05");
    QCOMPARE(m.value(0, MessageModel::ServerId).toLongLong(), 101);
    QCOMPARE(m.value(5, MessageModel::Type).toInt(), 10000);
    QCOMPARE(m.value(5, MessageModel::LocalId).toLongLong(), 6);
    QVERIFY(m.value(9, MessageModel::TypeLabel).isNull());
    QVERIFY(m.value(6, MessageModel::Sender).isNull());
    QCOMPARE(m.field(5, "message").toString(), "joined");
    QCOMPARE(m.field(5, "MESSAGE").toString(), "joined");
    QCOMPARE(m.headerData(0, Qt::Horizontal).toString(), "类型");
    QCOMPARE(m.headerData(2, Qt::Horizontal).toString(), "内容");
    QCOMPARE(m.headerData(3, Qt::Horizontal).toString(), "发送时间");
    QCOMPARE(m.headerData(1, Qt::Horizontal).toString(), "");

    // The picture list holds only the two type 3 rows, local ids 2 and 11, in time order. Its time
    // text carries seconds, while the grid's time stops at minutes.
    PictureListModel& p = browser.pictures();
    QCOMPARE(p.rowCount(), 2);
    QCOMPARE(p.value(0, PictureListModel::LocalId).toLongLong(), 2);
    QCOMPARE(p.value(1, PictureListModel::ServerId).toLongLong(), 111);
    QCOMPARE(p.value(0, PictureListModel::Time).toString(), "2013-06-08 14:06:09");
}

// statementText is the model's head, the chat hash and the clauses; pictureHead() adds the type=3
// filter. The later search targets the other chat, whose one row has Des 0, so the des=1 condition
// leaves zero rows while the current hash stays on the loaded chat.
void TestChatBrowser::fullLoadState() {
    ChatDb chat;
    const QString hash = chat.addChat("abc", mixedChat());
    const QString other = chat.addChat("other", {{kT0 + 5000, 0, 1, "x", 1, 1}});
    ChatBrowser browser;
    browser.setDatabase(&chat.db);
    QVERIFY(browser.loadChat(hash));
    QCOMPARE(browser.countText(), "共 12 条");
    QCOMPARE(browser.currentChatHash(), hash);
    QCOMPARE(browser.firstCreateTime(), QString::number(kT0));
    QVERIFY(!browser.filteredView());
    QCOMPARE(browser.messages().statementText(), messageHead() + hash + " order by CreateTime ");
    QCOMPARE(browser.pictures().statementText(), pictureHead() + hash + " where type=3 order by CreateTime ");

    // A search leaves the chat hash and the first time alone; the full load leaves FilteredView alone.
    QVERIFY(browser.search(" des=1", " 1=1", other, orderClause(true), "", "对方", "全部"));
    QVERIFY(browser.filteredView());
    QCOMPARE(browser.countText(), "共 0 条");
    QCOMPARE(browser.currentChatHash(), hash);
    QVERIFY(browser.loadChat(other));
    QVERIFY(browser.filteredView());
    QCOMPARE(browser.currentChatHash(), other);
    QCOMPARE(browser.firstCreateTime(), QString::number(kT0 + 5000));
}

// MesLocalID 11 is a picture, so after its time is nulled it comes first in both lists, since
// SQLite sorts NULL before numbers. The first-time text then becomes empty because the earliest
// row has no time, and the count still includes that row.
void TestChatBrowser::fullLoadWithOddTimes() {
    // A time that is no integer still sorts as SQLite sorts it (NULL first), in both lists.
    ChatDb chat;
    const QString hash = chat.addChat("abc", mixedChat());
    chat.db.exec("update Chat_" + hash + " set CreateTime=NULL where MesLocalID=11");
    ChatBrowser browser;
    browser.setDatabase(&chat.db);
    QVERIFY(browser.loadChat(hash));
    QCOMPARE(browser.messages().value(0, MessageModel::LocalId).toLongLong(), 11);
    QCOMPARE(browser.pictures().value(0, PictureListModel::LocalId).toLongLong(), 11);
    QCOMPARE(browser.pictures().value(1, PictureListModel::LocalId).toLongLong(), 2);
    QCOMPARE(browser.firstCreateTime(), QString());
    QCOMPARE(browser.countText(), "共 12 条");
}

// The spy is attached after a good load, so the single emission counted is the one made by the
// failed load resetting the count text. The error text passes through SQLite's own message.
void TestChatBrowser::missingTable() {
    ChatDb chat;
    const QString hash = chat.addChat("abc", mixedChat());
    ChatBrowser browser;
    browser.setDatabase(&chat.db);
    QVERIFY(browser.loadChat(hash));
    QSignalSpy counts(&browser, &ChatBrowser::countTextChanged);

    const QString missing = Md5Hex("nobody");
    QVERIFY(!browser.loadChat(missing));
    QCOMPARE(browser.countText(), "共 0 条");
    QCOMPARE(counts.count(), 1);
    QCOMPARE(browser.messages().rowCount(), 0);
    QVERIFY(browser.lastError().contains("no such table"));
    // The failed load keeps what the last good one set.
    QCOMPARE(browser.currentChatHash(), hash);
    QCOMPARE(browser.firstCreateTime(), QString::number(kT0));

    QVERIFY(browser.loadChat(hash));
    // A failed search still leaves the browser in the filtered view, unlike a failed load, which
    // changes nothing it had set.
    QVERIFY(!browser.search(" 1=1", " type=1", missing, orderClause(false), "abc", "全部", "全部"));
    QCOMPARE(browser.countText(), "共 0 条");
    QCOMPARE(browser.messages().rowCount(), 0);
    QVERIFY(browser.filteredView());
}

// Each row gives the type choice, the search text and the local ids expected. The text goes into a
// LIKE pattern, so % and _ keep their wildcard meaning: h%c matches only hello abc, and a_b needs
// one character between a and b, which only row 12 has, while abc does not.
void TestChatBrowser::textSearch_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<qint64>>("localIds");
    // Only text messages, though "mail abc" (35) holds the text too; ASCII case folds.
    QTest::newRow("all types") << "全部"
                               << "abc" << QList<qint64>{1, 7};
    QTest::newRow("text type") << "文字"
                               << "abc" << QList<qint64>{1, 7};
    QTest::newRow("percent is a wildcard") << "全部"
                                           << "h%c" << QList<qint64>{1};
    QTest::newRow("underscore is a wildcard") << "全部"
                                              << "a_b" << QList<qint64>{12};
    QTest::newRow("underscore matches one char") << "全部"
                                                 << "hell_ a" << QList<qint64>{1};
    QTest::newRow("no hits") << "全部"
                             << "zzz" << QList<qint64>{};
}

// searchConditions builds the sender, type and order fragments from the choices, and the search
// text is passed separately; every hit must be type 1 whichever type choice was made. The static
// countText(n) gives the text the browser is expected to show for n rows.
void TestChatBrowser::textSearch() {
    QFETCH(QString, type);
    QFETCH(QString, text);
    QFETCH(QList<qint64>, localIds);
    ChatDb chat;
    const QString hash = chat.addChat("abc", mixedChat());
    ChatBrowser browser;
    browser.setDatabase(&chat.db);
    const SearchConditions c = searchConditions("全部", type, text, false);
    QVERIFY(browser.search(c.sender, c.type, hash, c.order, text, "全部", type));
    QList<qint64> found;
    for (int row = 0; row < browser.messages().rowCount(); ++row) {
        QCOMPARE(browser.messages().value(row, MessageModel::Type).toInt(), 1);
        found << browser.messages().value(row, MessageModel::LocalId).toLongLong();
    }
    QCOMPARE(found, localIds);
    QCOMPARE(browser.countText(), ChatBrowser::countText(localIds.size()));
    QVERIFY(browser.filteredView());
}

// Both it's and the lone quote match only row 12, the one text message holding a quote. The last
// string must match nothing, which shows it is searched for as literal text and not run as part of
// the statement.
void TestChatBrowser::quoteInSearchText() {
    ChatDb chat;
    const QString hash = chat.addChat("abc", mixedChat());
    ChatBrowser browser;
    browser.setDatabase(&chat.db);
    // A quote neither breaks the statement nor changes what it means.
    for (const QString& text : {QString("it's"), QString("'"), QString("x' or '1'='1")}) {
        const SearchConditions c = searchConditions("全部", "全部", text, false);
        QVERIFY2(browser.search(c.sender, c.type, hash, c.order, text, "全部", "全部"), qPrintable(text));
        if (text == "x' or '1'='1") {
            QCOMPARE(browser.messages().rowCount(), 0);
        } else {
            QCOMPARE(browser.messages().rowCount(), 1);
            QCOMPARE(browser.messages().value(0, MessageModel::LocalId).toLongLong(), 12);
        }
    }
}

// A filtered search comes first, so the test sees the flag go back. Text of only spaces, with both
// choices at the all value, counts as no filter: the flag clears and all twelve rows come back, in
// the order the last argument asked for.
void TestChatBrowser::blanksClearFilteredView() {
    ChatDb chat;
    const QString hash = chat.addChat("abc", mixedChat());
    ChatBrowser browser;
    browser.setDatabase(&chat.db);
    QVERIFY(browser.search(" 1=1", " type=1", hash, orderClause(false), "abc", "全部", "全部"));
    QVERIFY(browser.filteredView());
    const SearchConditions c = searchConditions("全部", "全部", "   ", true);
    QVERIFY(browser.search(c.sender, c.type, hash, c.order, "   ", "全部", "全部"));
    QVERIFY(!browser.filteredView());
    QCOMPARE(browser.messages().rowCount(), 12);
    QCOMPARE(browser.messages().value(0, MessageModel::LocalId).toLongLong(), 12);  // newest first
}

// The picture list is rebuilt only when the type choice is pictures or the all value; a text
// search or a voice search keeps whatever list the last rebuild made, along with its order.
void TestChatBrowser::pictureListKeptOrRebuilt() {
    ChatDb chat;
    const QString hash = chat.addChat("abc", mixedChat());
    ChatBrowser browser;
    browser.setDatabase(&chat.db);
    QVERIFY(browser.loadChat(hash));
    const QString fullPictures = browser.pictures().statementText();

    // A text search keeps the list of the last load.
    QVERIFY(browser.search(" 1=1", " type=1", hash, orderClause(true), "abc", "全部", "全部"));
    QCOMPARE(browser.pictures().statementText(), fullPictures);
    QCOMPARE(browser.pictures().value(0, PictureListModel::LocalId).toLongLong(), 2);

    // Pictures from me, newest first: the list follows the grid.
    QVERIFY(browser.search(" des=0", " type=3", hash, orderClause(true), "", "我", "图片"));
    QCOMPARE(browser.pictures().rowCount(), 1);
    QCOMPARE(browser.pictures().value(0, PictureListModel::LocalId).toLongLong(), 11);
    QCOMPARE(browser.messages().rowCount(), 1);

    // Both at "全部", newest first: every picture, newest first.
    QVERIFY(browser.search(" 1=1", " 1=1", hash, orderClause(true), "", "全部", "全部"));
    QCOMPARE(browser.pictures().rowCount(), 2);
    QCOMPARE(browser.pictures().value(0, PictureListModel::LocalId).toLongLong(), 11);
    QCOMPARE(browser.countText(), "共 12 条");

    // Voice only: the list stays.
    QVERIFY(browser.search(" 1=1", " type=34", hash, orderClause(false), "", "全部", "语音"));
    QCOMPARE(browser.pictures().rowCount(), 2);
    QCOMPARE(browser.pictures().value(0, PictureListModel::LocalId).toLongLong(), 11);
}

// 2000 rows are far more than one block, so row 1500 is not cached after open. Asking for its data
// must neither run a block query nor return a value; blockFetchCount counts the queries run.
// fetchRows then runs one block and reports it with one dataChanged signal, and it returns false
// when the range asked for is already cached.
void TestChatBrowser::paintingRunsNoStatement() {
    ChatDb chat;
    QList<ChatRow> rows;
    for (int i = 0; i < 2000; ++i)
        rows.append({kT0 + i, i % 2, 1, QString("m%1").arg(i), i + 1, i + 1});
    const QString hash = chat.addChat("abc", rows);
    MessageModel model;
    model.setDatabase(&chat.db);
    model.open(fullMessageStatement(hash));
    QCOMPARE(model.rowCount(), 2000);
    const int fetches = model.blockFetchCount();
    QVERIFY(!model.data(model.index(1500, MessageModel::Content), MessageModel::LoadedRole).toBool());
    QVERIFY(model.data(model.index(1500, MessageModel::Content)).isNull());
    QCOMPARE(model.blockFetchCount(), fetches);

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QVERIFY(model.fetchRows(1490, 1510));
    QCOMPARE(model.blockFetchCount(), fetches + 1);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(model.data(model.index(1500, MessageModel::Content)).toString(), "m1500");
    QVERIFY(!model.isRowCached(1489));
    QVERIFY(!model.fetchRows(1495, 1505));  // cached: nothing to run
    QCOMPARE(model.blockFetchCount(), fetches + 1);
}

// 7919 shares no factor with 3000, so i*7919 mod 3000 visits every value from 0 to 2999 once: the
// stored order is scrambled, but each row's time and content carry the same number, so row r must
// show r. For example, the second stored row gets 1919 and must appear at row 1919. A cache of 600
// rows forces blocks out during the walk, and row 0 must be read again correctly at the end.
void TestChatBrowser::walkPastTheCache() {
    ChatDb chat;
    QList<ChatRow> rows;
    for (int i = 0; i < 3000; ++i)
        rows.append({kT0 + (i * 7919) % 3000, 0, 1, QString::number((i * 7919) % 3000), i + 1, i + 1});
    const QString hash = chat.addChat("abc", rows);
    MessageModel model;
    model.setDatabase(&chat.db);
    model.setCacheCapacity(600);
    model.open(fullMessageStatement(hash));
    for (int row = 0; row < model.rowCount(); ++row)
        QCOMPARE(model.value(row, MessageModel::Content).toString(), QString::number(row));
    QCOMPARE(model.value(0, MessageModel::Content).toString(), "0");
}

// All 50 times are equal, so rowid breaks ties in the identity list; since the rows were inserted
// in order, rowid order equals content order.
void TestChatBrowser::tiesKeepOneOrder() {
    // Equal times: the identity list and the shown statement agree on the order.
    ChatDb chat;
    QList<ChatRow> rows;
    for (int i = 0; i < 50; ++i)
        rows.append({kT0, 0, 1, QString::number(i), i + 1, i + 1});
    const QString hash = chat.addChat("abc", rows);
    MessageModel model;
    model.setDatabase(&chat.db);
    model.open(fullMessageStatement(hash));
    QCOMPARE(model.identityStatementText(),
             "select rowid from Chat_" + hash + " order by CreateTime , rowid");
    for (int row = 0; row < 50; ++row)
        QCOMPARE(model.value(row, MessageModel::Content).toString(), QString::number(row));
}

// Each row gives an odd value to store in rowid 150's time (empty means none), and the where and
// order clauses the model opens with.
void TestChatBrowser::orderMatchesSqlite_data() {
    QTest::addColumn<QString>("oddValue");  // stored into one row's CreateTime; empty: none
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("order");
    QTest::newRow("integers asc") << ""
                                  << ""
                                  << " order by CreateTime asc";
    QTest::newRow("integers desc") << ""
                                   << ""
                                   << " order by CreateTime desc";
    QTest::newRow("with a where") << ""
                                  << " where  des=1 and  1=1"
                                  << " order by CreateTime desc";
    QTest::newRow("a null time") << "NULL"
                                 << ""
                                 << " order by CreateTime ";
    QTest::newRow("a text time desc") << "'x'"
                                      << ""
                                      << " order by CreateTime desc";
    QTest::newRow("a real time") << "12.5"
                                 << ""
                                 << " order by CreateTime asc";
}

// The 300 times take (i*37) mod 50, which reaches every value from 0 to 49 six times, so ties are
// many. The expected list comes straight from SQLite with rowid added as the last sort key, so the
// model must order NULL, real and text times as SQLite does and break ties by rowid.
void TestChatBrowser::orderMatchesSqlite() {
    QFETCH(QString, oddValue);
    QFETCH(QString, where);
    QFETCH(QString, order);
    ChatDb chat;
    QList<ChatRow> rows;
    for (int i = 0; i < 300; ++i)
        rows.append({kT0 + (i * 37) % 50, i % 2, 1, QString::number(i), i + 1, i + 1});
    const QString hash = chat.addChat("abc", rows);
    if (!oddValue.isEmpty())
        chat.db.exec("update Chat_" + hash + " set CreateTime=" + oddValue + " where rowid=150");
    MessageModel model;
    model.setDatabase(&chat.db);
    model.open({messageHead(), hash, where, order});

    QStringList expected;
    Statement direct = chat.db.prepare("select Message from Chat_" + hash + where + order + ", rowid");
    while (direct.step())
        expected << direct.text(0);
    QCOMPARE(column(model, MessageModel::Content), expected);
}

// The testers are attached before anything loads, so every signal the models emit through loading,
// fetching, deleting a row, searching and a failed load is checked for consistency.
void TestChatBrowser::modelTester() {
    ChatDb chat;
    const QString hash = chat.addChat("abc", mixedChat());
    ChatBrowser browser;
    browser.setDatabase(&chat.db);
    QAbstractItemModelTester tester(&browser.messages(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester pictures(&browser.pictures(),
                                      QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(browser.loadChat(hash));
    browser.messages().fetchRows(0, 5);
    browser.messages().deleteRow(3);
    QVERIFY(browser.search(" 1=1", " type=1", hash, orderClause(true), "abc", "全部", "全部"));
    QVERIFY(!browser.loadChat(Md5Hex("none")));
    QCOMPARE(browser.messages().rowCount(), 0);
}

// Loading goes back to the database each time instead of serving the list remembered from the
// first load, so rows added by another connection and rows deleted through this one both show up.
void TestChatBrowser::reopenSeesChanges() {
    ChatDb chat;
    const QString hash = chat.addChat("abc", mixedChat());
    ChatBrowser browser;
    browser.setDatabase(&chat.db);
    QVERIFY(browser.loadChat(hash));
    QVERIFY(browser.search(" 1=1", " type=1", hash, orderClause(false), "abc", "全部", "全部"));
    QCOMPARE(browser.messages().rowCount(), 2);

    // Another connection adds a message; going back to the whole chat shows it.
    {
        Database other;
        other.open(chat.path());
        // The new row has time kT0+1, between local ids 1 and 2, so it shows at row 1; it is type
        // 1 and contains abc, so the repeated search finds three rows.
        other.exec("insert into Chat_" + hash + " (MesLocalID, CreateTime, Message, Type, Des) values (13, " +
                   QString::number(kT0 + 1) + ", 'late abc', 1, 0)");
    }
    QVERIFY(browser.loadChat(hash));
    QCOMPARE(browser.countText(), "共 13 条");
    QCOMPARE(browser.messages().value(1, MessageModel::Content).toString(), "late abc");
    QVERIFY(browser.search(" 1=1", " type=1", hash, orderClause(false), "abc", "全部", "全部"));
    QCOMPARE(browser.messages().rowCount(), 3);

    // This connection removes one.
    chat.db.exec("delete from Chat_" + hash + " where MesLocalID=1");
    QVERIFY(browser.loadChat(hash));
    QCOMPARE(browser.countText(), "共 12 条");
    // With local id 1 gone, the late row is now the earliest.
    QCOMPARE(browser.messages().value(0, MessageModel::Content).toString(), "late abc");
}

// In ascending time order the rows are a, b, c, d, so MesSvrID 0 is first found at row 0 and 555
// at row 1. Newest first they are d, c, b, a, giving rows 1 and 0. 0555 finds nothing, so the
// stored value and the searched text are compared as text, not as numbers.
void TestChatBrowser::findFirstRow() {
    ChatDb chat;
    const QString hash = chat.addChat("abc", {{kT0 + 30, 0, 1, "c", 1, 0},
                                              {kT0 + 10, 0, 1, "a", 2, 0},
                                              {kT0 + 20, 0, 1, "b", 3, 555},
                                              {kT0 + 40, 0, 1, "d", 4, 555}});
    MessageModel model;
    model.setDatabase(&chat.db);
    model.open(fullMessageStatement(hash));
    // MesSvrID 0 is shared: the first in the chat's order wins.
    QCOMPARE(model.findFirstRow("MesSvrID", "0"), 0);
    QCOMPARE(model.value(0, MessageModel::Content).toString(), "a");
    QCOMPARE(model.findFirstRow("MesSvrID", "555"), 1);
    QCOMPARE(model.findFirstRow("MesSvrID", "556"), -1);
    QCOMPARE(model.findFirstRow("MesSvrID", "0555"), -1);
    model.open({messageHead(), hash, QString(), orderClause(true)});
    QCOMPARE(model.findFirstRow("MesSvrID", "0"), 1);
    QCOMPARE(model.findFirstRow("MesSvrID", "555"), 0);
    // A value stored as text is compared as text.
    chat.db.exec("update Chat_" + hash + " set MesSvrID='x1' where Message='d'");
    model.open(fullMessageStatement(hash));
    QCOMPARE(model.findFirstRow("MesSvrID", "x1"), 3);
}

// deleteRow removes the row it shows by its row identity, not by MesLocalID, so the other row
// sharing id 5 stays. The count text is left as it was, still counting three.
void TestChatBrowser::deleteByIdentity() {
    // A damaged table repeats MesLocalID 5; only the shown row may go.
    ChatDb chat;
    const QString hash = chat.addChat(
        "abc", {{kT0, 0, 1, "first", 5, 1}, {kT0 + 1, 1, 1, "second", 5, 2}, {kT0 + 2, 1, 1, "third", 6, 3}});
    ChatBrowser browser;
    browser.setDatabase(&chat.db);
    QVERIFY(browser.loadChat(hash));
    browser.messages().deleteRow(1);
    QCOMPARE(chat.scalar("select count(*) from Chat_" + hash), 2);
    QCOMPARE(chat.scalar("select count(*) from Chat_" + hash + " where Message='second'"), 0);
    QCOMPARE(browser.messages().rowCount(), 2);
    QCOMPARE(browser.messages().value(1, MessageModel::Content).toString(), "third");
    QCOMPARE(browser.countText(), "共 3 条");
}

// The trigger aborts every delete on the table; deleteRow passes the failure on as a DatabaseError
// carrying the trigger's message, and neither the model nor the table loses a row.
void TestChatBrowser::deleteFailureKeepsRow() {
    ChatDb chat;
    const QString hash = chat.addChat("abc", mixedChat());
    ChatBrowser browser;
    browser.setDatabase(&chat.db);
    QVERIFY(browser.loadChat(hash));
    chat.db.exec("create trigger keep before delete on Chat_" + hash +
                 " begin select raise(abort, 'kept'); end");
    try {
        browser.messages().deleteRow(0);
        QFAIL("the delete should fail");
    } catch (const DatabaseError& error) {
        QCOMPARE(error.message(), "kept");
    }
    QCOMPARE(browser.messages().rowCount(), 12);
    QCOMPARE(chat.scalar("select count(*) from Chat_" + hash), 12);
}

// Each row gives the message counts of the two copies, and whether the second copy's bytes
// overwrite the first file so that the path stays the same.
void TestChatBrowser::anotherStoreShowsItsOwnRows_data() {
    QTest::addColumn<int>("firstMessages");
    QTest::addColumn<int>("secondMessages");
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("fewer, then more") << 3 << 5 << false;
    QTest::newRow("more, then fewer") << 5 << 3 << false;
    QTest::newRow("same file replaced in place") << 3 << 5 << true;
}

void TestChatBrowser::anotherStoreShowsItsOwnRows() {
    // Two copies of one account: the same chat hash and schema, other rows. A fresh connection to
    // either starts with the same data and schema versions, so only the file tells them apart.
    QFETCH(int, firstMessages);
    QFETCH(int, secondMessages);
    QFETCH(bool, inPlace);
    auto rows = [](int count, const QString& label) {
        QList<ChatRow> list;
        for (int i = 0; i < count; ++i)
            list.append({kT0 + i, i % 2, i % 2 ? 3 : 1, label + QString::number(i), i + 1, 100 + i});
        return list;
    };
    ChatDb first;
    ChatDb second;
    const QString hash = first.addChat("abc", rows(firstMessages, "first "));
    second.addChat("abc", rows(secondMessages, "second "));

    // One Database object serves both copies, closed and reopened between them, so the browser
    // sees the same pointer each time.
    Database db;
    ChatBrowser browser;
    browser.setDatabase(&db);
    db.open(first.path());
    QVERIFY(browser.loadChat(hash));
    QCOMPARE(browser.messages().rowCount(), firstMessages);
    db.close();

    QString path = second.path();
    if (inPlace) {
        QFile source(second.path());
        QVERIFY(source.open(QIODevice::ReadOnly));
        QFile target(first.path());
        QVERIFY(target.open(QIODevice::WriteOnly));
        target.write(source.readAll());
        target.close();
        path = first.path();
    }
    db.open(path);
    QVERIFY(browser.loadChat(hash));
    QCOMPARE(browser.countText(), ChatBrowser::countText(secondMessages));
    QCOMPARE(browser.messages().rowCount(), secondMessages);
    // Odd-numbered rows are pictures, so a copy of five messages has two and one of three has one;
    // the first picture is i=1, local id 2.
    QCOMPARE(browser.pictures().rowCount(), secondMessages / 2);
    QCOMPARE(browser.messages().value(secondMessages - 1, MessageModel::Content).toString(),
             "second " + QString::number(secondMessages - 1));
    QCOMPARE(browser.pictures().value(0, PictureListModel::LocalId).toString(), "2");
}

// remembers() tells whether the model still holds a result for that statement; a full load leaves
// one, and clear() must drop it.
void TestChatBrowser::clearForgetsRememberedLists() {
    ChatDb chat;
    const QString hash = chat.addChat("abc", mixedChat());
    ChatBrowser browser;
    browser.setDatabase(&chat.db);
    QVERIFY(browser.loadChat(hash));
    QVERIFY(browser.messages().remembers(fullMessageStatement(hash)));
    browser.messages().clear();
    QVERIFY(!browser.messages().remembers(fullMessageStatement(hash)));
}

// Each row gives how the table stores mixedChat, an optional where clause, the order, and whether
// the reader reads ahead; each storage case runs both ways.
void TestChatBrowser::readerMatchesModel_data() {
    QTest::addColumn<QString>("storage");
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("newestFirst");
    QTest::addColumn<bool>("readAhead");
    for (const bool ahead : {false, true}) {
        const char* how = ahead ? ", read ahead" : "";
        QTest::addRow("stored in time order%s", how) << "in order"
                                                     << "" << false << ahead;
        QTest::addRow("stored in time order, newest first%s", how) << "in order"
                                                                   << "" << true << ahead;
        QTest::addRow("stored out of order, with ties%s", how) << "ties"
                                                               << "" << false << ahead;
        QTest::addRow("stored out of order, a search%s", how)
            << "ties"
            << " where message like '%abc%'" << true << ahead;
        QTest::addRow("one row stored late%s", how) << "late"
                                                    << "" << false << ahead;
        QTest::addRow("one row stored early%s", how) << "early"
                                                     << "" << false << ahead;
        QTest::addRow("stored newest first%s", how) << "reversed"
                                                    << "" << false << ahead;
    }
}

// Reversed storage with two pairs of ties: after reversal rows[3] is local id 9 and takes local id
// 8's time, and rows[7] is local id 5 and takes local id 4's time, so stored order and local-id
// order disagree on those ties. Late moves local id 3 to the end and early moves local id 11 to
// the front. Every cell of every row must equal what the model shows, and next() stays false after
// the end.
void TestChatBrowser::readerMatchesModel() {
    // The one-pass reader gives the rows the grid shows, in the grid's order, however the table
    // stores them.
    QFETCH(QString, storage);
    QFETCH(QString, where);
    QFETCH(bool, newestFirst);
    QFETCH(bool, readAhead);
    QList<ChatRow> rows = mixedChat();
    if (storage == "ties") {
        std::reverse(rows.begin(), rows.end());
        rows[3].createTime = rows[4].createTime;
        rows[7].createTime = rows[8].createTime;
    } else if (storage == "late") {
        rows.move(2, rows.size() - 1);
    } else if (storage == "early") {
        rows.move(10, 0);
    } else if (storage == "reversed") {
        std::reverse(rows.begin(), rows.end());
    }
    ChatDb chat;
    const QString hash = chat.addChat("abc", rows);
    MessageModel model;
    model.setDatabase(&chat.db);
    model.open({messageHead(), hash, where, orderClause(newestFirst)});
    QVERIFY(model.rowCount() > 1);
    ResultRowReader reader(model);
    reader.setReadAhead(readAhead);
    QCOMPARE(reader.rowCount(), model.rowCount());
    int row = 0;
    while (reader.next()) {
        for (int position = 0; position < model.columnCount(); ++position)
            QCOMPARE(reader.position(position), model.value(row, position));
        ++row;
    }
    QCOMPARE(row, model.rowCount());
    QVERIFY(!reader.next());
}

// The deletes run after the model has opened and before the reader starts: local id 3 is the row
// stored late and id 6 sits in the ordered part. Their grid texts are taken out of the expected
// list. This reader is given only the content column.
void TestChatBrowser::readerLeavesOutRowsDeletedSinceOpening() {
    // A row stored late is looked up where the order places it; one deleted meanwhile, in either
    // part, is left out and the rest keep their order, oldest or newest first.
    for (const bool ahead : {false, true})
        for (const bool newestFirst : {false, true}) {
            QList<ChatRow> rows = mixedChat();
            rows.move(2, rows.size() - 1);
            ChatDb chat;
            const QString hash = chat.addChat("abc", rows);
            MessageModel model;
            model.setDatabase(&chat.db);
            model.open({messageHead(), hash, "", orderClause(newestFirst)});
            QStringList expected = column(model, MessageModel::Content);
            chat.db.exec("delete from Chat_" + hash + " where MesLocalID in (3, 6)");
            expected.removeAll("@双击播放语音");
            expected.removeAll("@joined");
            ResultRowReader reader(model, {MessageModel::Content});
            reader.setReadAhead(ahead);
            QStringList read;
            while (reader.next())
                read << reader.position(MessageModel::Content).toString();
            QCOMPARE(read, expected);
        }
}

// Every seventh row is a voice message, so its content is the placeholder, and the texts differ in
// length. The six extra rows have ids 2001 to 2006 and times after all 1500, so they are the last
// six rows. Each value must match the grid's in value, nullness and type id.
void TestChatBrowser::readAheadKeepsEveryValue() {
    // Many blocks of rows, and stored values of every kind SQLite has: each reads as the grid
    // reads it.
    QList<ChatRow> rows;
    for (int i = 0; i < 1500; ++i)
        rows.append({kT0 + i, i % 2, i % 7 == 0 ? 34 : 1,
                     "第" + QString::number(i) + QString("条").repeated(i % 5), i + 1, 1000 + i});
    ChatDb chat;
    const QString hash = chat.addChat("many", rows);
    // A blob, an empty blob, NULL, a real, an integer and an empty text as the stored message.
    const QStringList stored{"X'00FF10'", "X''", "NULL", "2.5", "42", "''"};
    for (int i = 0; i < stored.size(); ++i) {
        const qint64 id = 2001 + i;
        chat.db.exec(
            QString(
                "insert into Chat_%1 (MesLocalID, CreateTime, Message, Type, Des) values (%2, %3, %4, 1, %5)")
                .arg(hash)
                .arg(id)
                .arg(kT0 + id)
                .arg(stored.at(i))
                .arg(i % 2));
    }
    MessageModel model;
    model.setDatabase(&chat.db);
    model.open(fullMessageStatement(hash));
    QCOMPARE(model.rowCount(), 1506);
    // Read ahead or on the caller's thread: the same values.
    for (const bool ahead : {true, false}) {
        ResultRowReader reader(model);
        reader.setReadAhead(ahead);
        int row = 0;
        while (reader.next()) {
            for (int position = 0; position < model.columnCount(); ++position) {
                const QVariant read = reader.position(position);
                const QVariant shown = model.value(row, position);
                QCOMPARE(read, shown);
                QCOMPARE(read.isNull(), shown.isNull());
                QCOMPARE(read.typeId(), shown.typeId());
            }
            ++row;
        }
        QCOMPARE(row, 1506);
    }

    // A reader left early stops its reading thread.
    auto early = std::make_unique<ResultRowReader>(model);
    early->setReadAhead(true);
    QVERIFY(early->next());
    early.reset();
}

// The table is dropped after the reader is made and before its first next(), so the failure has to
// come out of the first read in both modes.
void TestChatBrowser::readAheadPassesFailures() {
    // What fails on the reading thread fails the caller's next(), as it does without reading ahead.
    for (const bool ahead : {false, true}) {
        ChatDb chat;
        const QString hash = chat.addChat("gone", mixedChat());
        MessageModel model;
        model.setDatabase(&chat.db);
        model.open(fullMessageStatement(hash));
        ResultRowReader reader(model);
        reader.setReadAhead(ahead);
        chat.db.exec("drop table Chat_" + hash);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, reader.next());
    }
}

// Each row gives extra columns, table options, values for those columns, the local ids of the
// three messages, and whether deleting the middle one may go ahead. Columns named rowid, oid or
// _rowid_ hide SQLite's own row id under that name. With every alias hidden, the row is reached
// through distinct local ids or an integer primary key; with neither, the delete must be refused.
void TestChatBrowser::shadowedRowIdentity_data() {
    // Columns beyond the usual ones, the table's options, the values of the extra columns, and
    // whether deleting the middle message may go ahead.
    QTest::addColumn<QString>("extraColumns");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("extraValues");
    QTest::addColumn<QList<int>>("localIds");
    QTest::addColumn<bool>("deletes");
    const QList<int> distinct{1, 2, 3};
    QTest::newRow("rowid column, all NULL") << ", rowid"
                                            << ""
                                            << ", NULL" << distinct << true;
    QTest::newRow("rowid column, all 5") << ", rowid"
                                         << ""
                                         << ", 5" << distinct << true;
    QTest::newRow("oid column, all 5") << ", oid integer"
                                       << ""
                                       << ", 5" << distinct << true;
    QTest::newRow("every alias a column, key by local id") << ", rowid, oid, _rowid_"
                                                           << ""
                                                           << ", 5, 5, 5" << distinct << true;
    QTest::newRow("every alias a column, local id repeated") << ", rowid, oid, _rowid_"
                                                             << ""
                                                             << ", 5, 5, 5" << QList<int>{7, 7, 7} << false;
    QTest::newRow("every alias a column, integer primary key")
        << ", rowid, oid, _rowid_, Id integer primary key"
        << ""
        << ", 5, 5, 5, NULL" << QList<int>{7, 7, 7} << true;
    QTest::newRow("without rowid, text key") << ", Id text primary key"
                                             << " without rowid"
                                             << ", 'k' || MesLocalID" << distinct << true;
    QTest::newRow("without rowid, key repeats local id") << ", Id integer primary key"
                                                         << " without rowid"
                                                         << ", CreateTime" << QList<int>{7, 7, 7} << true;
}

// The type words are stripped from the extra columns to get the column names: ", Id text primary
// key" becomes ", Id". In the values, MesLocalID becomes (local id + k), so the text key for k=0
// with local id 1 is 'k' || (1+0); CreateTime becomes its number, which keeps the integer key
// distinct even when the local id repeats.
void TestChatBrowser::shadowedRowIdentity() {
    QFETCH(QString, extraColumns);
    QFETCH(QString, options);
    QFETCH(QString, extraValues);
    QFETCH(QList<int>, localIds);
    QFETCH(bool, deletes);
    ChatDb chat;
    const QString hash = Md5Hex("abc");
    const QString table = "Chat_" + hash;
    chat.db.exec("create table " + table +
                 " (MesLocalID integer, MesSvrID integer, CreateTime integer, Message text, Type integer, "
                 "Des integer" +
                 extraColumns + ")" + options);
    const QStringList texts{"first", "second", "third"};
    const QString extraNames =
        QString(extraColumns).remove(QRegularExpression(" (integer|text|primary|key)"));
    for (int i = 0; i < 3; ++i) {
        // Inserted newest first, so the table's own order is not the chat's.
        const int k = 2 - i;
        chat.db.exec(QString("insert into %1 (MesLocalID, MesSvrID, CreateTime, Message, Type, Des%2) "
                             "select %3, %4, %5, '%6', %7, 0%8")
                         .arg(table, extraNames)
                         .arg(localIds.at(k))
                         .arg(100 + k)
                         .arg(kT0 + k)
                         .arg(texts.at(k))
                         .arg(k == 1 ? 3 : 1)
                         .arg(QString(extraValues)
                                  .replace("MesLocalID", QString("(%1+%2)").arg(localIds.at(k)).arg(k))
                                  .replace("CreateTime", QString::number(kT0 + k))));
    }
    ChatBrowser browser;
    browser.setDatabase(&chat.db);
    QVERIFY2(browser.loadChat(hash), qPrintable(browser.lastError()));
    QCOMPARE(browser.countText(), "共 3 条");
    QCOMPARE(column(browser.messages(), MessageModel::Content),
             QStringList({"first", "@双击打开图片", "third"}));
    QCOMPARE(browser.pictures().rowCount(), 1);
    QCOMPARE(browser.pictures().value(0, PictureListModel::ServerId).toString(), "101");
    QVERIFY(browser.search(" 1=1", " 1=1", hash, orderClause(true), "", "全部", "全部"));
    QCOMPARE(column(browser.messages(), MessageModel::Content),
             QStringList({"third", "@双击打开图片", "first"}));
    // Newest first, server id 100, the oldest message, is at row 2.
    QCOMPARE(browser.messages().findFirstRow("MesSvrID", "100"), 2);

    QVERIFY(browser.loadChat(hash));
    ResultRowReader reader(browser.messages());
    QStringList read;
    while (reader.next())
        read << reader.position(MessageModel::Content).toString();
    QCOMPARE(read, QStringList({"first", "@双击打开图片", "third"}));
    // A refused delete throws with the model's fixed text, and the table and the grid keep all
    // three rows; an allowed one removes only the middle message.
    bool deleted = true;
    try {
        browser.messages().deleteRow(1);
    } catch (const DatabaseError& error) {
        deleted = false;
        QCOMPARE(error.message(), LazyResultModel::rowNotAddressableText());
    }
    QCOMPARE(deleted, deletes);
    QCOMPARE(chat.scalar("select count(*) from " + table), deletes ? 2 : 3);
    QCOMPARE(chat.scalar("select count(*) from " + table + " where Message='second'"), deletes ? 0 : 1);
    QCOMPARE(column(browser.messages(), MessageModel::Content),
             deletes ? QStringList({"first", "third"}) : QStringList({"first", "@双击打开图片", "third"}));
}

// Each row gives the message type, its grid content, the stored message, whether a voice file
// exists, the expected kind and the expected text.
void TestChatBrowser::openDecision_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("voiceFile");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    using K = MessageOpen::Kind;
    QTest::newRow("text") << 1 << "hi"
                          << "hi" << false << int(K::TextWindow) << "hi";
    QTest::newRow("mail") << 35 << "m"
                          << "m" << false << int(K::TextWindow) << "m";
    QTest::newRow("system") << 40 << "s"
                            << "s" << false << int(K::TextWindow) << "s";
    QTest::newRow("emoji shows stored text") << 47 << "@Emoji"
                                             << "<emoji/>" << false << int(K::TextWindow) << "<emoji/>";
    QTest::newRow("video call") << 50 << "@视频通话"
                                << "<call/>" << false << int(K::TextWindow) << "<call/>";
    QTest::newRow("notice without @") << 10000 << "@joined"
                                      << "joined" << false << int(K::TextWindow) << "joined";
    QTest::newRow("unknown") << 77 << "x"
                             << "x" << false << int(K::TextWindow) << "x";
    QTest::newRow("picture") << 3 << "@双击打开图片"
                             << "" << false << int(K::PictureViewer) << "";
    QTest::newRow("voice present") << 34 << "@双击播放语音"
                                   << "" << true << int(K::VoicePlayer) << "";
    QTest::newRow("voice missing") << 34 << "@双击播放语音"
                                   << "" << false << int(K::MissingVoice) << "";
}

// Types that open as text show the stored message, not the grid content, so emoji, call and notice
// rows show their stored text. Pictures open the viewer. Voice opens the player only when a file
// exists at StoreLayout::voicePath for the local id, and otherwise gives MissingVoice; the voice
// path is filled in either way.
void TestChatBrowser::openDecision() {
    QFETCH(int, type);
    QFETCH(QString, content);
    QFETCH(QString, message);
    QFETCH(bool, voiceFile);
    QFETCH(int, kind);
    QFETCH(QString, text);
    QTemporaryDir account;
    const QString accountPath = account.path() + "/";
    const QString hash = Md5Hex("abc");
    const QString voice = StoreLayout::voicePath(accountPath, hash, "17");
    if (voiceFile) {
        QDir().mkpath(QFileInfo(voice).path());
        QFile file(voice);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("frames");
    }
    const MessageOpen open = MessageOpen::decide({type, content, message, qint64(17)}, accountPath, hash);
    QCOMPARE(int(open.kind), kind);
    QCOMPARE(open.text, text);
    if (type == 34)
        QCOMPARE(open.voicePath, accountPath + "Audio/" + hash + "/17.aud");
}

// deleteFriend removes only the matching Friend row, even when the name holds a quote; the
// Friend_Ext rows and the friend's chat table stay. question() puts the display name into a
// confirmation sentence.
void TestChatBrowser::friendDelete() {
    ChatDb chat;
    chat.addFriend("wxid_a", "A");
    chat.addFriend("o'brien", "B");
    chat.addChat("o'brien", mixedChat());
    FriendDelete::deleteFriend(chat.db, "o'brien");
    QCOMPARE(chat.scalar("select count(*) from Friend"), 1);
    QCOMPARE(chat.scalar("select count(*) from Friend where UsrName='wxid_a'"), 1);
    QCOMPARE(chat.scalar("select count(*) from Friend_Ext"), 2);
    QCOMPARE(chat.scalar("select count(*) from Chat_" + Md5Hex("o'brien")), 12);
    QCOMPARE(FriendDelete::question("张三"), "您确定要删除“张三”的记录吗？");
}

QTEST_GUILESS_MAIN(TestChatBrowser)
#include "tst_ChatBrowser.moc"
