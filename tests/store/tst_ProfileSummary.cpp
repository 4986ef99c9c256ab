/*
 * Data-driven Qt tests of ProfileSummary. readFields takes a tag's text out of a contact's profile
 * XML, and describe builds the shown summary of a contact from its id, sex value, name and profile
 * text. QTest runs each test slot once for every row that the matching _data method adds, and
 * QFETCH reads the columns by name. readFields is checked on the signature and again on the city,
 * by renaming the tags in the same input. The describe rows fix how sex values map to the enum,
 * how region is built from the label, province and city, and how long texts are cut to
 * kShownLength.
 */
#include "store/Md5Hex.h"
#include "store/ProfileSummary.h"

#include <QTest>

class TestProfileSummary : public QObject {
    Q_OBJECT
  private slots:
    void readFields_data();
    void readFields();
    void describe_data();
    void describe();
};

void TestProfileSummary::readFields_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("signature");
    QTest::newRow("plain") << "<msg><sign>hello</sign></msg>"
                           << "hello";
    // Only the first sign element is read; the second one is ignored.
    QTest::newRow("first of two") << "<sign>a</sign><sign>b</sign>"
                                  << "a";
    QTest::newRow("empty element") << "<sign></sign>"
                                   << "";
    // Unless an opening tag and a closing tag both exist, the field reads as empty, not as partial
    // text.
    QTest::newRow("no opening") << "hello</sign>"
                                << "";
    QTest::newRow("no closing") << "<sign>hello"
                                << "";
    // A closing tag that comes before the only opening tag does not pair with it, so nothing is
    // read.
    QTest::newRow("closing before opening only") << "</sign><sign>x"
                                                 << "";
    // Tag names match case-sensitively, so an upper-case tag is not the field.
    QTest::newRow("case matters") << "<SIGN>x</SIGN>"
                                  << "";
    // Whitespace inside the element is not trimmed.
    QTest::newRow("blanks kept") << "<sign>  a b  </sign>"
                                 << "  a b  ";
    QTest::newRow("chinese") << QStringLiteral("<sign>你好</sign>") << QStringLiteral("你好");
    // The text is XML: references come back as the characters they stand for.
    QTest::newRow("named references") << "<sign>Tom &amp; Jerry &lt;3 &quot;x&quot; &apos;y&apos;</sign>"
                                      << "Tom & Jerry <3 \"x\" 'y'";
    QTest::newRow("character references") << "<sign>&#x4F60;&#22909;</sign>" << QStringLiteral("你好");
    // Nested markup is dropped and its text is kept, so the result is "a & b c".
    QTest::newRow("elements inside count as text") << "<sign>a &amp; <b>b</b> c</sign>"
                                                   << "a & b c";
    // The CDATA content is returned literally, with its reference and angle bracket unexpanded.
    QTest::newRow("CDATA as it stands") << "<sign><![CDATA[a &amp; <b>]]></sign>"
                                        << "a &amp; <b>";
    // What a document type defines is never expanded: the reading ends there.
    QTest::newRow("entity of a document type") << "<!DOCTYPE p [<!ENTITY e \"boom\">]><sign>&e;</sign>"
                                               << "";
    // An entity that XML does not predefine, and that no document type declares, also leaves the
    // whole field empty.
    QTest::newRow("undefined entity") << "<sign>a &nbsp; b</sign>"
                                      << "";
}

void TestProfileSummary::readFields() {
    QFETCH(QString, text);
    QFETCH(QString, signature);
    const ProfileSummary::Fields fields = ProfileSummary::readFields(text);
    QCOMPARE(fields.signature, signature);
    // The other fields are read by the same rule.
    QString other = text;
    // Replacing "sign>" renames both the opening and closing tags; the upper-case rename keeps the
    // case-matters row expecting empty for city too.
    other.replace("sign>", "city>").replace("SIGN>", "CITY>");
    QCOMPARE(ProfileSummary::readFields(other).city, signature);
}

void TestProfileSummary::describe_data() {
    QTest::addColumn<QVariant>("sex");
    QTest::addColumn<QString>("conStrRes2");
    QTest::addColumn<int>("shownSex");
    QTest::addColumn<QString>("region");
    QTest::addColumn<QString>("signature");
    // Enum values are compared as ints because Sex is a scoped enum.
    const int none = int(ProfileSummary::Sex::NotGiven);
    const int male = int(ProfileSummary::Sex::Male);
    const int female = int(ProfileSummary::Sex::Female);
    // The region is the label, then the province and the city with nothing between them, giving
    // GuangdongShenzhen.
    QTest::newRow("region without sign")
        << QVariant(qint64(1)) << "<province>Guangdong</province><city>Shenzhen</city>" << male
        << QStringLiteral("地区：GuangdongShenzhen") << "";
    QTest::newRow("female, sign") << QVariant(qint64(2)) << "<sign>hi there</sign>" << female
                                  << QStringLiteral("地区：") << "hi there";
    // Null, 0 and 3 all give NotGiven, while the text "2" gives Female like the number 2.
    QTest::newRow("sex NULL") << QVariant() << "" << none << QStringLiteral("地区：") << "";
    QTest::newRow("sex 0") << QVariant(qint64(0)) << "" << none << QStringLiteral("地区：") << "";
    QTest::newRow("sex 3") << QVariant(qint64(3)) << "" << none << QStringLiteral("地区：") << "";
    QTest::newRow("sex as text") << QVariant("2") << "" << female << QStringLiteral("地区：") << "";
    QTest::newRow("references in the region and the signature")
        << QVariant()
        << "<province>A&amp;B</province><city>&#x6DF1;&#x5733;</city><sign>Tom &amp; Jerry</sign>" << none
        << QStringLiteral("地区：A&B深圳") << "Tom & Jerry";
    QTest::newRow("city only") << QVariant() << "<city>Paris</city>" << none << QStringLiteral("地区：Paris")
                               << "";
    // Long texts are shown from a bounded prefix: a signature of a megabyte kept the header busy
    // for minutes.
    const qsizetype bound = ProfileSummary::kShownLength;
    // A signature of exactly kShownLength characters is shown whole, with no ellipsis.
    const QString atBound = QString(bound, QChar(u'签'));
    QTest::newRow("signature at the bound")
        << QVariant() << "<sign>" + atBound + "</sign>" << none << QStringLiteral("地区：") << atBound;
    // Past the bound, the first kShownLength characters are kept and "…" is appended, so the 1<<20
    // x's become bound x's plus the ellipsis.
    QTest::newRow("signature of a megabyte")
        << QVariant() << "<sign>" + QString(1 << 20, QChar(u'x')) + "</sign>" << none
        << QStringLiteral("地区：") << QString(bound, QChar(u'x')) + QStringLiteral("…");
    // A character outside the basic plane across the cut is left out whole, not split.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    // Here bound-1 a's come first and the emoji's two UTF-16 units straddle the bound, so the cut
    // falls at bound-1 and only the a's and the ellipsis remain.
    QTest::newRow("cut before a surrogate pair")
        << QVariant() << "<sign>" + QString(bound - 1, QChar(u'a')) + emoji + "tail</sign>" << none
        << QStringLiteral("地区：") << QString(bound - 1, QChar(u'a')) + QStringLiteral("…");
    // The bound applies to the region after the label: the long province alone fills it, so the
    // city is never shown.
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
    // Only sex and the profile text vary by row; the account label, display name and chat hash
    // depend on the id and the name alone.
    const ProfileSummary summary = ProfileSummary::describe("wxid_a", sex, "Ann", conStrRes2);
    QCOMPARE(int(summary.sex), shownSex);
    QCOMPARE(summary.region, region);
    QCOMPARE(summary.signature, signature);
    QCOMPARE(summary.accountLabel, QStringLiteral("帐号：wxid_a"));
    QCOMPARE(summary.displayName, QString("Ann"));
    // chatHash equals the Md5Hex of the user name.
    QCOMPARE(summary.chatHash, Md5Hex("wxid_a"));
}

QTEST_APPLESS_MAIN(TestProfileSummary)
#include "tst_ProfileSummary.moc"
