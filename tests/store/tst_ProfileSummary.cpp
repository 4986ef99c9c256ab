#include "store/Md5Hex.h"
#include "store/ProfileSummary.h"
#include "store/TextBetween.h"

#include <QTest>

class TestProfileSummary : public QObject {
    Q_OBJECT
  private slots:
    void textBetween_data();
    void textBetween();
    void describe_data();
    void describe();
};

void TestProfileSummary::textBetween_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("between");
    QTest::newRow("plain") << "<msg><sign>hello</sign></msg>"
                           << "hello";
    QTest::newRow("first of two") << "<sign>a</sign><sign>b</sign>"
                                  << "a";
    QTest::newRow("empty element") << "<sign></sign>"
                                   << "";
    QTest::newRow("no opening") << "hello</sign>"
                                << "";
    QTest::newRow("no closing") << "<sign>hello"
                                << "";
    QTest::newRow("closing before opening only") << "</sign><sign>x"
                                                 << "";
    QTest::newRow("case matters") << "<SIGN>x</SIGN>"
                                  << "";
    QTest::newRow("entities kept") << "<sign>a &amp; <b>b</b></sign>"
                                   << "a &amp; <b>b</b>";
    QTest::newRow("chinese") << QStringLiteral("<sign>你好</sign>") << QStringLiteral("你好");
}

void TestProfileSummary::textBetween() {
    QFETCH(QString, text);
    QFETCH(QString, between);
    QCOMPARE(TextBetween(text, "<sign>", "</sign>"), between);
}

void TestProfileSummary::describe_data() {
    QTest::addColumn<QVariant>("sex");
    QTest::addColumn<QString>("conStrRes2");
    QTest::addColumn<int>("shownSex");
    QTest::addColumn<QString>("region");
    QTest::addColumn<QString>("signature");
    const int none = int(ProfileSummary::Sex::NotGiven);
    const int male = int(ProfileSummary::Sex::Male);
    const int female = int(ProfileSummary::Sex::Female);
    QTest::newRow("region without sign")
        << QVariant(qint64(1)) << "<province>Guangdong</province><city>Shenzhen</city>" << male
        << QStringLiteral("地区：GuangdongShenzhen") << "";
    QTest::newRow("female, sign") << QVariant(qint64(2)) << "<sign>hi there</sign>" << female
                                  << QStringLiteral("地区：") << "hi there";
    QTest::newRow("sex NULL") << QVariant() << "" << none << QStringLiteral("地区：") << "";
    QTest::newRow("sex 0") << QVariant(qint64(0)) << "" << none << QStringLiteral("地区：") << "";
    QTest::newRow("sex 3") << QVariant(qint64(3)) << "" << none << QStringLiteral("地区：") << "";
    QTest::newRow("sex as text") << QVariant("2") << "" << female << QStringLiteral("地区：") << "";
    QTest::newRow("city only") << QVariant() << "<city>Paris</city>" << none << QStringLiteral("地区：Paris")
                               << "";
    // Long texts are shown from a bounded prefix: a signature of a megabyte kept the header busy
    // for minutes.
    const qsizetype bound = ProfileSummary::kShownLength;
    const QString atBound = QString(bound, QChar(u'签'));
    QTest::newRow("signature at the bound")
        << QVariant() << "<sign>" + atBound + "</sign>" << none << QStringLiteral("地区：") << atBound;
    QTest::newRow("signature of a megabyte")
        << QVariant() << "<sign>" + QString(1 << 20, QChar(u'x')) + "</sign>" << none
        << QStringLiteral("地区：") << QString(bound, QChar(u'x')) + QStringLiteral("…");
    // A character outside the basic plane across the cut is left out whole, not split.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    QTest::newRow("cut before a surrogate pair")
        << QVariant() << "<sign>" + QString(bound - 1, QChar(u'a')) + emoji + "tail</sign>" << none
        << QStringLiteral("地区：") << QString(bound - 1, QChar(u'a')) + QStringLiteral("…");
    QTest::newRow("region of a megabyte")
        << QVariant() << "<province>" + QString(1 << 20, QChar(u'p')) + "</province><city>c</city>" << none
        << QStringLiteral("地区：") + QString(bound, QChar(u'p')) + QStringLiteral("…") << "";
}

void TestProfileSummary::describe() {
    QFETCH(QVariant, sex);
    QFETCH(QString, conStrRes2);
    QFETCH(int, shownSex);
    QFETCH(QString, region);
    QFETCH(QString, signature);
    const ProfileSummary summary = ProfileSummary::describe("wxid_a", sex, "Ann", conStrRes2);
    QCOMPARE(int(summary.sex), shownSex);
    QCOMPARE(summary.region, region);
    QCOMPARE(summary.signature, signature);
    QCOMPARE(summary.accountLabel, QStringLiteral("帐号：wxid_a"));
    QCOMPARE(summary.displayName, QString("Ann"));
    QCOMPARE(summary.chatHash, Md5Hex("wxid_a"));
}

QTEST_APPLESS_MAIN(TestProfileSummary)
#include "tst_ProfileSummary.moc"
