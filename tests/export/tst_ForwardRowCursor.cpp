// The forward pass both grid exports walk: it steps once per row, in order, tells a row behind
// it from one ahead, and stops with the export's message when the rows run out early.
#include "base/UserError.h"
#include "export/ForwardRowCursor.h"

#include <QTest>

namespace {

const QString kLostRows = QStringLiteral("导出时聊天记录已被改变，请重新读取后再导出");

}  // namespace

class tst_ForwardRowCursor : public QObject {
    Q_OBJECT

  private slots:
    // A pass over `rows` rows asked for the rows in `asks` in turn: how often it stepped, and
    // whether the last ask found the rows run out.
    void stepsForwardOnly_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QList<int>>("asks");
        QTest::addColumn<int>("steps");
        QTest::addColumn<bool>("runsOut");
        QTest::newRow("each row in turn") << 3 << QList<int>{0, 1, 2} << 3 << false;
        QTest::newRow("same row again") << 3 << QList<int>{1, 1} << 2 << false;
        QTest::newRow("skipping ahead") << 10 << QList<int>{0, 6} << 7 << false;
        QTest::newRow("no rows at all") << 0 << QList<int>{0} << 1 << true;
        QTest::newRow("one past the last") << 2 << QList<int>{0, 2} << 3 << true;
        QTest::newRow("far past the last") << 4 << QList<int>{9} << 5 << true;
    }
    void stepsForwardOnly() {
        QFETCH(int, rows);
        QFETCH(QList<int>, asks);
        QFETCH(int, steps);
        QFETCH(bool, runsOut);
        ForwardRowCursor cursor;
        int stepped = 0;
        const auto step = [&] { return ++stepped <= rows; };
        for (int i = 0; i + 1 < asks.size(); ++i)
            cursor.moveTo(asks.at(i), step);
        QString message;
        try {
            cursor.moveTo(asks.last(), step);
        } catch (const UserError& error) {
            message = error.message();
        }
        QCOMPARE(stepped, steps);
        QCOMPARE(message, runsOut ? kLostRows : QString());
    }

    void rowsBehindThePass() {
        ForwardRowCursor cursor;
        QVERIFY(!cursor.isBehind(0));
        cursor.moveTo(5, [] { return true; });
        QVERIFY(cursor.isBehind(0));
        QVERIFY(cursor.isBehind(4));
        QVERIFY(!cursor.isBehind(5));
        QVERIFY(!cursor.isBehind(6));
    }
};

QTEST_APPLESS_MAIN(tst_ForwardRowCursor)
#include "tst_ForwardRowCursor.moc"
