// The identity list a lazy result pages by: lookups both ways, the row removal a delete makes, and
// the order check that decides whether a pass can follow the table's own order.
#include "browse/RowIdentityList.h"

#include <QTest>

using Ids = QList<qint64>;

class TestRowIdentityList : public QObject {
    Q_OBJECT
  private slots:
    void lookups_data();
    void lookups();
    void takeRow_data();
    void takeRow();
    void firstRowIn_data();
    void firstRowIn();
    void ascending_data();
    void ascending();
    void largeList();
};

void TestRowIdentityList::lookups_data() {
    QTest::addColumn<Ids>("ids");
    QTest::addColumn<qint64>("id");
    QTest::addColumn<int>("row");  // -1: not listed

    QTest::newRow("empty") << Ids{} << qint64(1) << -1;
    QTest::newRow("one row, listed") << Ids{42} << qint64(42) << 0;
    QTest::newRow("one row, other id") << Ids{42} << qint64(41) << -1;
    QTest::newRow("first") << Ids{7, 3, 9} << qint64(7) << 0;
    QTest::newRow("middle") << Ids{7, 3, 9} << qint64(3) << 1;
    QTest::newRow("last") << Ids{7, 3, 9} << qint64(9) << 2;
    QTest::newRow("not listed") << Ids{7, 3, 9} << qint64(8) << -1;
    // Zero is found like any other identity; it is not treated as "no row".
    QTest::newRow("zero is an identity like any other") << Ids{5, 0} << qint64(0) << 1;
    // Negative identities are listed and found like any others.
    QTest::newRow("positions of a result held in memory") << Ids{-1, -2, -3} << qint64(-3) << 2;
    // With a duplicate, rowOf gives the first row holding it.
    QTest::newRow("listed twice: the first row") << Ids{4, 6, 4} << qint64(4) << 0;
}

void TestRowIdentityList::lookups() {
    QFETCH(Ids, ids);
    QFETCH(qint64, id);
    QFETCH(int, row);
    const RowIdentityList list(ids);
    QCOMPARE(list.size(), ids.size());
    QCOMPARE(list.isEmpty(), ids.isEmpty());
    QCOMPARE(list.ids(), ids);
    QCOMPARE(list.rowOf(id), row);
    if (row >= 0)
        QCOMPARE(list.at(row), id);
    for (int r = 0; r < ids.size(); ++r)
        QCOMPARE(list.at(r), ids.at(r));
    // hasRow is false for -1 and for size(), whatever the list holds.
    QVERIFY(!list.hasRow(-1));
    QVERIFY(!list.hasRow(ids.size()));
}

void TestRowIdentityList::takeRow_data() {
    QTest::addColumn<Ids>("ids");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<qint64>("id");  // the identity taken
    QTest::addColumn<Ids>("left");

    QTest::newRow("only row") << Ids{5} << 0 << true << qint64(5) << Ids{};
    QTest::newRow("first") << Ids{10, 20, 30, 40} << 0 << true << qint64(10) << Ids{20, 30, 40};
    QTest::newRow("middle") << Ids{10, 20, 30, 40} << 2 << true << qint64(30) << Ids{10, 20, 40};
    QTest::newRow("last") << Ids{10, 20, 30, 40} << 3 << true << qint64(40) << Ids{10, 20, 30};
    // An empty list or an out-of-range row gives no value and leaves the list unchanged.
    QTest::newRow("empty list") << Ids{} << 0 << false << qint64(0) << Ids{};
    QTest::newRow("before the first") << Ids{10, 20} << -1 << false << qint64(0) << Ids{10, 20};
    QTest::newRow("past the last") << Ids{10, 20} << 2 << false << qint64(0) << Ids{10, 20};
}

void TestRowIdentityList::takeRow() {
    QFETCH(Ids, ids);
    QFETCH(int, row);
    QFETCH(bool, taken);
    QFETCH(qint64, id);
    QFETCH(Ids, left);
    RowIdentityList list(ids);
    QCOMPARE(list.hasRow(row), taken);
    const std::optional<qint64> result = list.takeRow(row);
    QCOMPARE(result.has_value(), taken);
    if (taken) {
        QCOMPARE(*result, id);
        // The taken identity can no longer be found.
        QCOMPARE(list.rowOf(id), -1);
    }
    QCOMPARE(list.ids(), left);
    QCOMPARE(list.size(), left.size());
    // The rows after the removed one moved up: every identity left is found at its new row.
    for (int r = 0; r < left.size(); ++r) {
        QCOMPARE(list.at(r), left.at(r));
        QCOMPARE(list.rowOf(left.at(r)), r);
    }
}

void TestRowIdentityList::firstRowIn_data() {
    QTest::addColumn<Ids>("ids");
    QTest::addColumn<Ids>("wanted");
    QTest::addColumn<int>("row");

    QTest::newRow("empty list") << Ids{} << Ids{1} << -1;
    QTest::newRow("nothing wanted") << Ids{1, 2} << Ids{} << -1;
    QTest::newRow("none listed") << Ids{1, 2} << Ids{3, 4} << -1;
    QTest::newRow("first row") << Ids{1, 2, 3} << Ids{1} << 0;
    QTest::newRow("last row") << Ids{1, 2, 3} << Ids{3} << 2;
    // The result's order decides, not the identities' values.
    QTest::newRow("several: the earliest row") << Ids{9, 5, 7, 1} << Ids{1, 7, 5} << 1;
}

void TestRowIdentityList::firstRowIn() {
    QFETCH(Ids, ids);
    QFETCH(Ids, wanted);
    QFETCH(int, row);
    const RowIdentityList list(ids);
    QCOMPARE(list.firstRowIn(QSet<qint64>(wanted.cbegin(), wanted.cend())), row);
}

void TestRowIdentityList::ascending_data() {
    QTest::addColumn<Ids>("ids");
    QTest::addColumn<bool>("ascending");

    // Lists that are empty or hold one row count as ascending.
    QTest::newRow("empty") << Ids{} << true;
    QTest::newRow("one row") << Ids{8} << true;
    QTest::newRow("table order") << Ids{1, 2, 5, 9} << true;
    QTest::newRow("one step back") << Ids{1, 2, 9, 5} << false;
    QTest::newRow("newest first") << Ids{9, 5, 2, 1} << false;
    // -1, -2 falls, so it is not ascending.
    QTest::newRow("positions of a result held in memory") << Ids{-1, -2} << false;
}

void TestRowIdentityList::ascending() {
    QFETCH(Ids, ids);
    QFETCH(bool, ascending);
    QCOMPARE(RowIdentityList(ids).ascending(), ascending);
}

// A chat of the size the lazy model is made for, filled row by row the way a result held in
// memory is, then looked up and cut at both ends and in the middle.
void TestRowIdentityList::largeList() {
    constexpr int kRows = 1'000'000;
    // 3·row + 1 makes the ids ascend with gaps, so idOf(kRows - 1) + 1 is never listed.
    const auto idOf = [](int row) { return qint64(row) * 3 + 1; };
    RowIdentityList list;
    for (int row = 0; row < kRows; ++row)
        list.append(idOf(row));
    QCOMPARE(list.size(), kRows);
    QVERIFY(list.ascending());
    QCOMPARE(list.rowOf(idOf(0)), 0);
    QCOMPARE(list.rowOf(idOf(kRows / 2)), kRows / 2);
    QCOMPARE(list.rowOf(idOf(kRows - 1)), kRows - 1);
    QCOMPARE(list.rowOf(idOf(kRows - 1) + 1), -1);
    // Of the last two ids, the earlier row wins: kRows - 2.
    QCOMPARE(list.firstRowIn({idOf(kRows - 1), idOf(kRows - 2)}), kRows - 2);

    // Taking row 500000 returns id 1500001, and every later row moves up one place.
    QCOMPARE(list.takeRow(kRows / 2).value_or(-1), idOf(kRows / 2));
    QCOMPARE(list.at(kRows / 2 - 1), idOf(kRows / 2 - 1));
    QCOMPARE(list.at(kRows / 2), idOf(kRows / 2 + 1));
    // The last id now sits one row earlier, at kRows - 2.
    QCOMPARE(list.rowOf(idOf(kRows - 1)), kRows - 2);
    QCOMPARE(list.takeRow(list.size() - 1).value_or(-1), idOf(kRows - 1));
    QCOMPARE(list.takeRow(0).value_or(-1), idOf(0));
    QCOMPARE(list.size(), kRows - 3);
    QCOMPARE(list.at(0), idOf(1));
    QCOMPARE(list.at(list.size() - 1), idOf(kRows - 2));

    // After clear(), no lookup finds an id any more.
    list.clear();
    QVERIFY(list.isEmpty());
    QCOMPARE(list.rowOf(idOf(1)), -1);
}

QTEST_APPLESS_MAIN(TestRowIdentityList)
#include "tst_RowIdentityList.moc"
