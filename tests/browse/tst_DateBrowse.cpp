/*
 * Checks that ChatBrowser's search keeps only the whole local days given by a DateRange, and that
 * rowForDay picks a row for a calendar day. The zone is Europe/Berlin, where 2024 has a 23-hour
 * and a 25-hour day. Each test builds a fresh ChatDb with the nine rows of datedChat and points a
 * ChatBrowser at its database. It then runs search and reads messages(), pictures(), countText(),
 * filteredView() or rowForDay(). initTestCase must set the zone first, because the expected rows
 * assume Berlin midnights.
 */
#include "ChatDb.h"

#include "browse/ChatBrowser.h"
#include "browse/DateRange.h"

#include <QTest>

#include <ctime>

using namespace MessageQuery;

namespace {
// Times in Europe/Berlin around midnights and both DST changes of 2024.
QList<ChatRow> datedChat() {
    // Each row's fourth value is the message text the tests compare, and its fifth is what they
    // read back as MesLocalID. The tests expect pictures() to list the two rows whose third value
    // is 3. 1711839600 is 2024-03-31 00:00 in Berlin, and 1711922400, only 23 hours later, is the
    // next midnight.
    return {
        {1711839599, 0, 1, "2024-03-30 23:59:59", 1, 101},
        {1711839600, 1, 1, "2024-03-31 00:00:00", 2, 102},
        {1711848600, 1, 3, "2024-03-31 03:30 summer time", 3, 103},
        {1711922399, 0, 1, "2024-03-31 23:59:59", 4, 104},
        {1711922400, 1, 1, "2024-04-01 00:00:00", 5, 105},
        {1729989000, 0, 3, "2024-10-27 02:30 summer time", 6, 106},
        {1729992600, 1, 1, "2024-10-27 02:30 winter time", 7, 107},
        {1730069999, 0, 1, "2024-10-27 23:59:59", 8, 108},
        {1730070000, 1, 1, "2024-10-28 00:00:00", 9, 109},
    };
}

// Collects the Message field of every row in the model's current order, so order mismatches also
// fail the comparisons.
QStringList messages(MessageModel& model) {
    QStringList values;
    for (int row = 0; row < model.rowCount(); ++row)
        values << model.field(row, "Message").toString();
    return values;
}

// Indices are into datedChat and inclusive at both ends, so allBetween(1, 3) gives the three
// messages of 2024-03-31.
QStringList allBetween(int first, int last) {
    QStringList values;
    const QList<ChatRow> rows = datedChat();
    for (int i = first; i <= last; ++i)
        values << rows.at(i).message;
    return values;
}
}  // namespace

// The date range through the search button's query, and the jump to a date, in a zone with DST.
class TestDateBrowse : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void searchNarrowsByDay_data();
    void searchNarrowsByDay();
    void pictureListNarrowed();
    void jumpToDay_data();
    void jumpToDay();
    void jumpInsideAFilteredResult();
};

void TestDateBrowse::initTestCase() {
    // tzset makes the C library reread TZ, so local-time conversions in this process use Berlin's
    // rules from here on.
    qputenv("TZ", "Europe/Berlin");
    tzset();
}

void TestDateBrowse::searchNarrowsByDay_data() {
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    // An invalid QDate leaves that end of the range open; with both ends open, all nine rows come
    // back.
    QTest::newRow("no range") << QDate() << QDate() << "" << allBetween(0, 8);
    QTest::newRow("the 23-hour day") << QDate(2024, 3, 31) << QDate(2024, 3, 31) << "" << allBetween(1, 3);
    QTest::newRow("the 25-hour day") << QDate(2024, 10, 27) << QDate(2024, 10, 27) << "" << allBetween(5, 7);
    QTest::newRow("up to the day before") << QDate() << QDate(2024, 3, 30) << "" << allBetween(0, 0);
    QTest::newRow("from the day after") << QDate(2024, 4, 1) << QDate() << "" << allBetween(4, 8);
    // A start after the end matches nothing, yet search still reports success.
    QTest::newRow("reversed") << QDate(2024, 4, 1) << QDate(2024, 3, 31) << "" << QStringList();
    // Three messages contain 00:00, but only the one on 2024-10-28 also falls inside the range.
    QTest::newRow("text in range") << QDate(2024, 10, 27) << QDate(2024, 10, 28) << "00:00"
                                   << QStringList{"2024-10-28 00:00:00"};
}

void TestDateBrowse::searchNarrowsByDay() {
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    ChatDb chat;
    const QString hash = chat.addChat("dated", datedChat());
    ChatBrowser browser;
    browser.setDatabase(&chat.db);
    const SearchConditions c = searchConditions("全部", "全部", text, false);
    QVERIFY(browser.search(c.sender, c.type, hash, c.order, text, "全部", "全部",
                           DateRange(from, to).andCondition()));
    QCOMPARE(messages(browser.messages()), expected);
    QCOMPARE(browser.countText(), ChatBrowser::countText(expected.size()));
    // The view counts as filtered as soon as either bound is set or text is given, so the empty
    // reversed case still counts.
    QCOMPARE(browser.filteredView(), from.isValid() || to.isValid() || !text.isEmpty());
}

void TestDateBrowse::pictureListNarrowed() {
    ChatDb chat;
    const QString hash = chat.addChat("dated", datedChat());
    ChatBrowser browser;
    browser.setDatabase(&chat.db);
    QVERIFY(browser.loadChat(hash));
    // Before any search both rows with third value 3 are listed; the range from 2024-10-01 keeps
    // only MesLocalID 6.
    QCOMPARE(browser.pictures().rowCount(), 2);
    const SearchConditions c = searchConditions("全部", "全部", "", false);
    QVERIFY(browser.search(c.sender, c.type, hash, c.order, "", "全部", "全部",
                           DateRange(QDate(2024, 10, 1), QDate()).andCondition()));
    QCOMPARE(browser.pictures().rowCount(), 1);
    QCOMPARE(browser.pictures().field(0, "MesLocalID").toInt(), 6);
}

void TestDateBrowse::jumpToDay_data() {
    QTest::addColumn<bool>("newestFirst");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<int>("localId");  // of the selected row; 0: none
    QTest::newRow("midnight message") << false << QDate(2024, 3, 31) << 2;
    QTest::newRow("midnight message, newest first") << true << QDate(2024, 3, 31) << 2;
    // 2024-04-02 has no message, so the row chosen is the first later one, MesLocalID 6 on
    // 2024-10-27.
    QTest::newRow("day without messages: next one") << false << QDate(2024, 4, 2) << 6;
    // Past the last message the last row is chosen, and before the first the first row, in either
    // sort order.
    QTest::newRow("after the last: the last before") << false << QDate(2025, 1, 1) << 9;
    QTest::newRow("after the last, newest first") << true << QDate(2025, 1, 1) << 9;
    QTest::newRow("before the first") << true << QDate(2020, 1, 1) << 1;
    // 1730070000 is 25 hours after the 2024-10-27 midnight; the row at exactly 00:00 on 2024-10-28
    // must be chosen, not MesLocalID 8 at 23:59:59 the day before.
    QTest::newRow("the 25-hour day's next midnight") << false << QDate(2024, 10, 28) << 9;
}

void TestDateBrowse::jumpToDay() {
    QFETCH(bool, newestFirst);
    QFETCH(QDate, day);
    QFETCH(int, localId);
    ChatDb chat;
    const QString hash = chat.addChat("dated", datedChat());
    ChatBrowser browser;
    browser.setDatabase(&chat.db);
    const SearchConditions c = searchConditions("全部", "全部", "", newestFirst);
    QVERIFY(browser.search(c.sender, c.type, hash, c.order, "", "全部", "全部"));
    const int row = browser.rowForDay(day);
    // rowForDay gives -1 only when there is no row to select, so every case here must find one.
    QVERIFY(row >= 0);
    QCOMPARE(browser.messages().field(row, "MesLocalID").toInt(), localId);
}

void TestDateBrowse::jumpInsideAFilteredResult() {
    ChatDb chat;
    const QString hash = chat.addChat("dated", datedChat());
    ChatBrowser browser;
    browser.setDatabase(&chat.db);
    // Only the owner's messages: the first on 2024-03-31 or later is the 23:59:59 one.
    const SearchConditions c = searchConditions("我", "全部", "", false);
    QVERIFY(browser.search(c.sender, c.type, hash, c.order, "", "我", "全部"));
    QCOMPARE(browser.messages().field(browser.rowForDay(QDate(2024, 3, 31)), "MesLocalID").toInt(), 4);
    // An empty result has nothing to select.
    const SearchConditions none = searchConditions("全部", "全部", "no such text", false);
    QVERIFY(browser.search(none.sender, none.type, hash, none.order, "no such text", "全部", "全部"));
    // With no rows in the result, rowForDay returns -1 instead of a row index.
    QCOMPARE(browser.rowForDay(QDate(2024, 3, 31)), -1);
}

QTEST_GUILESS_MAIN(TestDateBrowse)
#include "tst_DateBrowse.moc"
