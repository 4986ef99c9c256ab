/*
 * Checks that OrderedPass returns a chat's rows once each, in a wanted order of local ids, and
 * which route it takes to get there. Each data row stores ids 1 to 16 at rising times in the
 * wanted order, so ordering by time gives that order. The outcomes show that with up to two of
 * sixteen ids out of place the pass walks the table by id, forward or backward, and that with
 * three or more it sorts.
 */
#include "ChatDb.h"

#include "browse/OrderedPass.h"

#include <QTest>

#include <algorithm>

namespace {
// 2013-06-08 14:05:09 UTC
constexpr qint64 kT0 = 1370700309;
}  // namespace

class TestOrderedPass : public QObject {
    Q_OBJECT
  private slots:
    void sortsOnlyWhenMuchIsOutOfPlace_data();
    void sortsOnlyWhenMuchIsOutOfPlace();
};

void TestOrderedPass::sortsOnlyWhenMuchIsOutOfPlace_data() {
    QTest::addColumn<QList<qint64>>("order");  // the result's order of the stored rows 1..16
    QTest::addColumn<QString>("how");          // "forward", "backward" or "sorted"
    QList<qint64> inOrder;
    for (qint64 id = 1; id <= 16; ++id)
        inOrder << id;
    QList<qint64> late = inOrder;
    // Id 16 moves to index 3: 1, 2, 3, 16, 4, …, 15.
    late.move(15, 3);  // the last stored row belongs fourth
    QList<qint64> early = inOrder;
    // Id 1 moves to index 9.
    early.move(0, 9);
    QList<qint64> twoLate = late;
    // Adds id 15 at the front: 15, 1, 2, 3, 16, 4, …, 14.
    twoLate.move(15, 0);
    QList<qint64> thirdLate = twoLate;
    // Moves id 14 to index 7, making three ids out of place.
    thirdLate.move(15, 7);
    const auto reversed = [](QList<qint64> ids) {
        std::reverse(ids.begin(), ids.end());
        return ids;
    };
    QList<qint64> shuffled{9, 2, 14, 5, 11, 1, 16, 7, 3, 12, 6, 15, 4, 10, 8, 13};
    QTest::newRow("in order") << inOrder << "forward";
    QTest::newRow("one stored late") << late << "forward";
    QTest::newRow("one stored early") << early << "forward";
    QTest::newRow("two of sixteen out of place") << twoLate << "forward";
    QTest::newRow("three of sixteen out of place") << thirdLate << "sorted";
    QTest::newRow("newest first") << reversed(inOrder) << "backward";
    QTest::newRow("newest first, one out of place") << reversed(late) << "backward";
    QTest::newRow("newest first, three out of place") << reversed(thirdLate) << "sorted";
    QTest::newRow("shuffled") << shuffled << "sorted";
}

void TestOrderedPass::sortsOnlyWhenMuchIsOutOfPlace() {
    // Every row comes once, in the given order, whether the table is walked or sorted.
    QFETCH(QList<qint64>, order);
    QFETCH(QString, how);
    QList<ChatRow> rows;
    for (qsizetype i = 0; i < order.size(); ++i)
        rows.append({kT0 + i, 0, 1, "m", order.at(i), 0});
    ChatDb chat;
    const QString hash = chat.addChat("abc", rows);
    const QString select = "select MesLocalID, message from Chat_" + hash;
    // The queries give the rows by time, by id ascending, by id descending, and one row by id
    // through ?1.
    OrderedPass pass(chat.db,
                     {select + " order by CreateTime, MesLocalID", select + " order by MesLocalID",
                      select + " order by MesLocalID desc", select + " where MesLocalID=?1"},
                     order);
    QList<qint64> read;
    while (pass.step())
        read << pass.row().int64(0);
    QCOMPARE(read, order);
    // Names the route the pass took: sorted, backward, or otherwise forward.
    QCOMPARE(QString(pass.sorts() ? "sorted" : pass.walksBackward() ? "backward" : "forward"), how);
}

QTEST_GUILESS_MAIN(TestOrderedPass)
#include "tst_OrderedPass.moc"
