/*
 * Checks DateRange's day parsing, its local-midnight bounds and the CreateTime condition it
 * builds, all under Berlin time so the DST days test 23-hour and 25-hour bounds. Each data
 * function feeds rows to the test function of the same name.
 */
#include "browse/DateRange.h"

#include <QTest>

#include <ctime>

// Day bounds in a zone with DST: 2024-03-31 has 23 hours in Berlin, 2024-10-27 has 25.
class TestDateRange : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void parseDay_data();
    void parseDay();
    void bounds_data();
    void bounds();
    void condition_data();
    void condition();
    void parseBoth();
};

void TestDateRange::initTestCase() {
    // Setting TZ and calling tzset before any test runs makes every local-time conversion follow
    // Berlin rules, whatever zone the machine is in.
    qputenv("TZ", "Europe/Berlin");
    tzset();
}

void TestDateRange::parseDay_data() {
    QTest::addColumn<QString>("text");
    // A null expected day means parseDay must return false and leave the output date null.
    QTest::addColumn<QDate>("day");  // null: refused
    QTest::newRow("plain") << "2024-03-31" << QDate(2024, 3, 31);
    QTest::newRow("leap day") << "2024-02-29" << QDate(2024, 2, 29);
    QTest::newRow("no leap day") << "2023-02-29" << QDate();
    QTest::newRow("month 13") << "2024-13-01" << QDate();
    QTest::newRow("day 0") << "2024-01-00" << QDate();
    QTest::newRow("one-digit month") << "2024-3-31" << QDate();
    QTest::newRow("slashes") << "2024/03/31" << QDate();
    QTest::newRow("trailing blank") << "2024-03-31 " << QDate();
    QTest::newRow("with a time") << "2024-03-31T00:00" << QDate();
    // Text with anything after a valid date is refused as a whole.
    QTest::newRow("sql") << "2024-03-31' or 1=1" << QDate();
    QTest::newRow("year 0") << "0000-01-01" << QDate();
    QTest::newRow("full-width digits") << "２０２４-03-31" << QDate();
    QTest::newRow("empty") << "" << QDate();
}

void TestDateRange::parseDay() {
    QFETCH(QString, text);
    QFETCH(QDate, day);
    QDate parsed;
    // The return value must match whether a day was expected, and the output must equal it
    // exactly, so a refused parse cannot leave a partial date behind.
    QCOMPARE(DateRange::parseDay(text, &parsed), day.isValid());
    QCOMPARE(parsed, day);
}

void TestDateRange::bounds_data() {
    QTest::addColumn<QDate>("day");
    // For example, 2024-01-15 00:00 CET is 2024-01-14 23:00 UTC, which is 1705273200.
    QTest::addColumn<qint64>("start");  // local midnight, seconds since 1970
    QTest::addColumn<qint64>("length");
    QTest::newRow("winter day") << QDate(2024, 1, 15) << qint64(1705273200) << qint64(86400);
    // 82800 is 86400 minus the hour skipped when clocks spring forward.
    QTest::newRow("spring forward") << QDate(2024, 3, 31) << qint64(1711839600) << qint64(82800);
    QTest::newRow("summer day") << QDate(2024, 7, 1) << qint64(1719784800) << qint64(86400);
    // 90000 is 86400 plus the hour repeated when clocks fall back.
    QTest::newRow("fall back") << QDate(2024, 10, 27) << qint64(1729980000) << qint64(90000);
}

void TestDateRange::bounds() {
    QFETCH(QDate, day);
    QFETCH(qint64, start);
    QFETCH(qint64, length);
    const DateRange range(day, day);
    QCOMPARE(range.lowerBound(), start);
    QCOMPARE(range.upperBound(), start + length);
    // The four checks pin contains() to the half-open range [start, start + length).
    QVERIFY(!range.contains(start - 1));
    QVERIFY(range.contains(start));
    QVERIFY(range.contains(start + length - 1));
    QVERIFY(!range.contains(start + length));
}

void TestDateRange::condition_data() {
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QString>("condition");
    QTest::newRow("none") << QDate() << QDate() << "";
    QTest::newRow("from only") << QDate(2024, 3, 31) << QDate() << "CreateTime>=1711839600";
    // The upper bound is the end of the to day: 1711839600 + 82800 = 1711922400.
    QTest::newRow("to only") << QDate() << QDate(2024, 3, 31) << "CreateTime<1711922400";
    // The end of 2024-10-27 is 1729980000 + 90000 = 1730070000.
    QTest::newRow("both") << QDate(2024, 3, 31) << QDate(2024, 10, 27)
                          << "CreateTime>=1711839600 and CreateTime<1730070000";
    // A reversed range is kept as typed and matches nothing.
    QTest::newRow("reversed") << QDate(2024, 10, 27) << QDate(2024, 3, 31)
                              << "CreateTime>=1729980000 and CreateTime<1711922400";
}

void TestDateRange::condition() {
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QString, condition);
    const DateRange range(from, to);
    QCOMPARE(range.condition(), condition);
    // andCondition is the condition with " and " in front, or null when there is no condition.
    QCOMPARE(range.andCondition(), condition.isEmpty() ? QString() : " and " + condition);
    QCOMPARE(range.isEmpty(), condition.isEmpty());
}

void TestDateRange::parseBoth() {
    DateRange range;
    QString error;
    // Two empty fields are accepted and give an empty range.
    QVERIFY(DateRange::parse("", "", &range, &error));
    QVERIFY(range.isEmpty());
    QVERIFY(DateRange::parse("2024-01-02", "", &range, &error));
    QCOMPARE(range.from(), QDate(2024, 1, 2));
    QVERIFY(!range.to().isValid());
    QVERIFY(!DateRange::parse("2024-01-02", "tomorrow", &range, &error));
    // The error begins with the option name of the field that failed, here the to field.
    QVERIFY(error.startsWith("--to "));
    QVERIFY(!DateRange::parse("01/02/2024", "", &range, &error));
    QVERIFY(error.startsWith("--from "));
}

QTEST_APPLESS_MAIN(TestDateRange)
#include "tst_DateRange.moc"
