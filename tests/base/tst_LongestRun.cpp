#include "base/LongestRun.h"

#include <QList>
#include <QTest>

#include <utility>

namespace {

QList<int> upTo(int count) {
    QList<int> values;
    for (int i = 0; i < count; ++i)
        values << i;
    return values;
}

// Positions in a sorted run of 1000 replaced by values that belong far away.
QList<int> longWithStrays() {
    QList<int> values = upTo(1000);
    values[100] = 5000;
    values[500] = -1;
    values[901] = 7;
    return values;
}

QList<int> positionsMarked(const std::vector<bool>& outside) {
    QList<int> positions;
    for (std::size_t i = 0; i < outside.size(); ++i)
        if (outside[i])
            positions << int(i);
    return positions;
}

}  // namespace

class TestLongestRun : public QObject {
    Q_OBJECT
  private slots:
    // What is left unmarked is always a run in strictly increasing order, and as long as the
    // longest there is; where only one run is that long, the marks are exactly the others.
    void longestRun_data() {
        QTest::addColumn<QList<int>>("values");
        QTest::addColumn<int>("longest");
        QTest::addColumn<bool>("oneLongest");
        QTest::addColumn<QList<int>>("outside");  // when oneLongest
        QTest::newRow("empty") << QList<int>{} << 0 << true << QList<int>{};
        QTest::newRow("one") << QList<int>{7} << 1 << true << QList<int>{};
        QTest::newRow("sorted") << upTo(10) << 10 << true << QList<int>{};
        QTest::newRow("reversed") << QList<int>{5, 4, 3, 2, 1} << 1 << false << QList<int>{};
        QTest::newRow("one stored late") << QList<int>{1, 2, 3, 7, 4, 5, 6} << 6 << true << QList<int>{3};
        QTest::newRow("one stored early") << QList<int>{1, 2, 5, 3, 4, 6} << 5 << true << QList<int>{2};
        QTest::newRow("first is last") << QList<int>{9, 1, 2, 3} << 3 << true << QList<int>{0};
        QTest::newRow("last is first") << QList<int>{1, 2, 3, 0} << 3 << true << QList<int>{3};
        // The longest run starts after a shorter one that is found first.
        QTest::newRow("a later run is longer")
            << QList<int>{5, 6, 7, 1, 2, 3, 4} << 4 << true << QList<int>{0, 1, 2};
        // Its last element replaces an earlier end; the run must be followed back, not read off.
        QTest::newRow("the run's ends move") << QList<int>{2, 3, 1, 4, 5} << 4 << true << QList<int>{2};
        QTest::newRow("all equal") << QList<int>{4, 4, 4} << 1 << false << QList<int>{};
        QTest::newRow("a duplicate in order") << QList<int>{1, 2, 2, 3} << 3 << false << QList<int>{};
        QTest::newRow("duplicates apart") << QList<int>{1, 3, 2, 3, 4} << 4 << true << QList<int>{1};
        QTest::newRow("two interleaved runs")
            << QList<int>{1, 10, 2, 11, 3, 12, 4} << 4 << false << QList<int>{};
        QTest::newRow("long sorted with a few strays")
            << longWithStrays() << 997 << true << QList<int>{100, 500, 901};
    }

    void longestRun() {
        QFETCH(QList<int>, values);
        QFETCH(int, longest);
        QFETCH(bool, oneLongest);
        QFETCH(QList<int>, outside);
        const std::vector<bool> marks = outsideLongestRun(
            std::size_t(values.size()), [&values](auto i, auto j) { return values.at(i) < values.at(j); });
        QCOMPARE(marks.size(), std::size_t(values.size()));
        QList<int> run;
        for (qsizetype i = 0; i < values.size(); ++i)
            if (!marks[std::size_t(i)])
                run << values.at(i);
        for (qsizetype i = 1; i < run.size(); ++i)
            QVERIFY2(run.at(i - 1) < run.at(i), qPrintable(QString("at %1").arg(i)));
        QCOMPARE(run.size(), longest);
        if (oneLongest)
            QCOMPARE(positionsMarked(marks), outside);
    }

    // The order is whatever before() says, not the values': ties on the first key are broken by the
    // second, as when rows share a time and are told apart by their id.
    void orderOfTheCaller() {
        const QList<std::pair<int, int>> rows{{1, 1}, {2, 5}, {2, 3}, {2, 4}, {3, 0}};
        const auto marks = outsideLongestRun(std::size_t(rows.size()),
                                             [&rows](auto i, auto j) { return rows.at(i) < rows.at(j); });
        QCOMPARE(positionsMarked(marks), QList<int>{1});
    }
};

QTEST_GUILESS_MAIN(TestLongestRun)
#include "tst_LongestRun.moc"
