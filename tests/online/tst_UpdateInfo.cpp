/*
 * Tests UpdateInfo, the parsed form of the update server's answer, together with decodeCp936 and
 * isWebAddress. parse reads keys from bytes and read does the same from a file. The tests check
 * which section and keys are read, how values are decoded and trimmed, and which defaults survive
 * bad input. They also check the derived answers: whether a new version is offered and its message
 * text, the three on/off switches, the advert file name, the pages allowed to open, and the notice
 * digest. Most checks are data-driven, with each _data function feeding rows to the function of
 * the same name.
 */
#include "online/Cp936.h"
#include "online/UpdateInfo.h"
#include "online/WebAddress.h"

#include <QCryptographicHash>
#include <QTest>

class TestUpdateInfo : public QObject {
    Q_OBJECT
  private slots:
    void cp936Decoding_data();
    void cp936Decoding();
    void missingKeysTakeDefaults();
    void readsSectionKeys();
    void numbersThatDoNotParseKeepDefaults_data();
    void numbersThatDoNotParseKeepDefaults();
    void answerInCodePage936();
    void newVersionOffer_data();
    void newVersionOffer();
    void newVersionMessage_data();
    void newVersionMessage();
    void switchesNeedExactYes_data();
    void switchesNeedExactYes();
    void advertFileName_data();
    void advertFileName();
    void pagesFromTheNetwork_data();
    void pagesFromTheNetwork();
    void noticeDigest();
    void shippedExampleAnswer();
};

void TestUpdateInfo::cp936Decoding_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii") << QByteArray("AppVerCode=1") << QString("AppVerCode=1");
    QTest::newRow("chinese") << QByteArray("\xD6\xD0\xCE\xC4") << QString("中文");
    // The smallest four-byte GB18030 sequence decodes to U+0080, so the decoder reaches past the
    // two-byte code page 936 range.
    QTest::newRow("gb18030 four bytes") << QByteArray("\x81\x30\x81\x30", 4) << QString(QChar(0x80));
    // A lead byte with no trail byte at the end becomes one replacement character.
    QTest::newRow("lone lead byte at end") << QByteArray("ab\xD6") << QString("ab") + QChar(0xFFFD);
    // An invalid byte becomes one replacement character, and decoding picks up again at the next
    // valid pair.
    QTest::newRow("invalid byte mid-text")
        << QByteArray("a\xFF\xD6\xD0") << QString("a") + QChar(0xFFFD) + "中";
    QTest::newRow("empty") << QByteArray() << QString();
}

void TestUpdateInfo::cp936Decoding() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(decodeCp936(bytes), text);
}

void TestUpdateInfo::missingKeysTakeDefaults() {
    // Three inputs: empty bytes, the section with no keys, and keys under another section. All
    // three give the defaults: AppVerCode 0, Quit "no", adheight 45 and an empty onekey.
    for (const QByteArray& bytes : {QByteArray(), QByteArray("[UpdateInfo]\n"),
                                    QByteArray("[Other]\nAppVerCode=20990101\nonekey=yes\nadheight=80\n")}) {
        const UpdateInfo info = UpdateInfo::parse(bytes);
        QCOMPARE(info.AppVerCode, 0);
        QCOMPARE(info.Quit, QString("no"));
        QCOMPARE(info.adheight, 45);
        QVERIFY(info.onekey.isEmpty());
        QVERIFY(!info.offersNewVersion());
        QVERIFY(!info.hasNotice());
        QVERIFY(!info.hasAdvertPicture());
    }
    // A file that cannot be read yields the same defaults.
    QCOMPARE(UpdateInfo::read("/no/such/UpDate.ini").adheight, 45);
}

void TestUpdateInfo::readsSectionKeys() {
    // One answer exercises a byte order mark, CRLF line ends, a section name with spaces and other
    // case, a comment line, spaces around a key, a repeated key, padded values, an "=" inside a
    // value and keys placed after a later section.
    const QByteArray answer =
        "\xEF\xBB\xBF[Other]\r\n"
        "AppVerCode=1\r\n"
        "[ updateinfo ]\r\n"
        "; comment=ignored\r\n"
        "appvercode = 20130701\r\n"
        "AppVerCode=20140101\r\n"
        "AppExt=20130101,20130301\r\n"
        "Uptip=   \xE4\xBF\xAE\xE5\xA4\x8D\xE9\x97\xAA\xE9\x80\x80   \r\n"
        "alertnoticm=  hello = world  \r\n"
        "alerturl=https://example.org/n\r\n"
        "onekey=yes\r\n"
        "adheight=60\r\n"
        "[Later]\r\n"
        "SExbut=yes\r\n";
    const UpdateInfo info = UpdateInfo::parse(answer);
    QCOMPARE(info.AppVerCode, 20130701);  // the first occurrence counts, names ignore case
    QCOMPARE(info.AppExt, QString("20130101,20130301"));
    // The padded UTF-8 value is decoded and trimmed at both ends.
    QCOMPARE(info.Uptip, QString("修复闪退"));
    QCOMPARE(info.alertnoticm, QString("hello = world"));
    QCOMPARE(info.alerturl, QString("https://example.org/n"));
    QCOMPARE(info.onekey, QString("yes"));
    QCOMPARE(info.adheight, 60);
    // SExbut comes after [Later], so it is not read.
    QVERIFY(info.SExbut.isEmpty());
}

void TestUpdateInfo::numbersThatDoNotParseKeepDefaults_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<qint64>("code");
    QTest::addColumn<int>("height");
    QTest::newRow("words") << QByteArray("[UpdateInfo]\nAppVerCode=new\nadheight=tall") << qint64(0) << 45;
    QTest::newRow("empty values") << QByteArray("[UpdateInfo]\nAppVerCode=\nadheight=") << qint64(0) << 45;
    // Zero is accepted as a height, so 0 replaces the default 45 rather than being treated as
    // missing.
    QTest::newRow("plain numbers") << QByteArray("[UpdateInfo]\nAppVerCode=20130609\nadheight=0")
                                   << qint64(20130609) << 0;
    // The whole value must be a number; "20130609a" and "50px" keep 0 and 45.
    QTest::newRow("trailing text") << QByteArray("[UpdateInfo]\nAppVerCode=20130609a\nadheight=50px")
                                   << qint64(0) << 45;
}

void TestUpdateInfo::numbersThatDoNotParseKeepDefaults() {
    QFETCH(QByteArray, answer);
    QFETCH(qint64, code);
    QFETCH(int, height);
    const UpdateInfo info = UpdateInfo::parse(answer);
    QCOMPARE(info.AppVerCode, code);
    QCOMPARE(info.adheight, height);
}

void TestUpdateInfo::answerInCodePage936() {
    // "新功能" in code page 936: not valid UTF-8, so the answer is read as code page 936.
    const UpdateInfo info =
        UpdateInfo::parse("[UpdateInfo]\r\nUptip=\xD0\xC2\xB9\xA6\xC4\xDC\r\nQuit=yes\r\n");
    QCOMPARE(info.Uptip, QString("新功能"));
    QVERIFY(info.quitsAfterNewVersion());
}

void TestUpdateInfo::newVersionOffer_data() {
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QString>("ext");
    QTest::addColumn<bool>("offered");
    // The running version is 20130608, as the message rows show. A newer code is offered unless
    // AppExt lists that running code, and listing only other codes does not block the offer. An
    // equal or older code is never offered.
    QTest::newRow("newer, no exceptions") << qint64(20130701) << "" << true;
    QTest::newRow("newer, own code listed") << qint64(20130701) << "20130101|20130608|20130620" << false;
    QTest::newRow("newer, other codes listed") << qint64(20130701) << "20130101,20130620" << true;
    QTest::newRow("equal") << qint64(20130608) << "" << false;
    QTest::newRow("older") << qint64(20130101) << "" << false;
}

void TestUpdateInfo::newVersionOffer() {
    QFETCH(qint64, code);
    QFETCH(QString, ext);
    QFETCH(bool, offered);
    UpdateInfo info;
    info.AppVerCode = code;
    info.AppExt = ext;
    QCOMPARE(info.offersNewVersion(), offered);
}

void TestUpdateInfo::newVersionMessage_data() {
    QTest::addColumn<QString>("uptip");
    QTest::addColumn<QString>("message");
    // Lines are separated by "\r". The head gives the current code 20130608 and the new code from
    // AppVerCode.
    const QString head = "程序已有新版本，请下载升级！\r当前版本号：20130608\r新版本号：20130701";
    QTest::newRow("no tip") << "" << head;
    // A one-character tip is dropped just like an empty one, while "修复" adds an "更新内容：" line.
    QTest::newRow("one-character tip") << "x" << head;
    QTest::newRow("tip") << "修复" << head + "\r更新内容：修复";
}

void TestUpdateInfo::newVersionMessage() {
    QFETCH(QString, uptip);
    QFETCH(QString, message);
    UpdateInfo info;
    info.AppVerCode = 20130701;
    info.Uptip = uptip;
    QCOMPARE(info.newVersionMessage(), message);
}

void TestUpdateInfo::switchesNeedExactYes_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("on");
    // Only the exact lowercase "yes" turns a switch on; case, digits and trailing characters all
    // leave it off.
    QTest::newRow("yes") << "yes" << true;
    QTest::newRow("Yes") << "Yes" << false;
    QTest::newRow("1") << "1" << false;
    QTest::newRow("yes!") << "yes!" << false;
    QTest::newRow("empty") << "" << false;
}

void TestUpdateInfo::switchesNeedExactYes() {
    QFETCH(QString, value);
    QFETCH(bool, on);
    const UpdateInfo info =
        UpdateInfo::parse(QString("[UpdateInfo]\nonekey=%1\nSExbut=%1\nQuit=%1\n").arg(value).toUtf8());
    QCOMPARE(info.enablesTransfer(), on);
    QCOMPARE(info.enablesExport(), on);
    QCOMPARE(info.quitsAfterNewVersion(), on);
}

void TestUpdateInfo::advertFileName_data() {
    QTest::addColumn<QString>("adpic");
    QTest::addColumn<QString>("name");
    // Only the part after the last "/" or "\" is kept, so the name never carries a folder. The
    // name is empty when that part is empty, "." or "..".
    QTest::newRow("plain") << "http://ads.example.org/pics/ad1.png"
                           << "ad1.png";
    QTest::newRow("ends with slash") << "http://ads.example.org/pics/"
                                     << "";
    QTest::newRow("climbs up") << "http://ads.example.org/../../etc/ad.png"
                               << "ad.png";
    QTest::newRow("backslashes") << "http://ads.example.org/..\\..\\evil.png"
                                 << "evil.png";
    QTest::newRow("dot-dot last") << "http://ads.example.org/pics/.."
                                  << "";
    QTest::newRow("dot last") << "http://ads.example.org/pics/."
                              << "";
    QTest::newRow("absolute name") << "/etc/passwd"
                                   << "passwd";
    QTest::newRow("no slash") << "banner.jpg"
                              << "banner.jpg";
}

void TestUpdateInfo::advertFileName() {
    QFETCH(QString, adpic);
    QFETCH(QString, name);
    UpdateInfo info;
    info.adpic = adpic;
    QCOMPARE(info.advertFileName(), name);
}

void TestUpdateInfo::pagesFromTheNetwork_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("web");
    // Only http or https addresses with a host count, in any letter case. noticePage and
    // downloadPage return an empty string for every other address.
    QTest::newRow("https") << "https://example.org/page?a=1" << true;
    QTest::newRow("http upper case") << "HTTP://example.org/" << true;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("local file") << "file:///C:/Windows/system32/calc.exe" << false;
    QTest::newRow("program path") << "C:\\Program Files\\tool.exe" << false;
    QTest::newRow("unix path") << "/usr/bin/xterm" << false;
    QTest::newRow("no host") << "http:///x" << false;
    QTest::newRow("mail") << "mailto:someone@example.org" << false;
}

void TestUpdateInfo::pagesFromTheNetwork() {
    QFETCH(QString, address);
    QFETCH(bool, web);
    QCOMPARE(isWebAddress(address), web);
    UpdateInfo info;
    info.alerturl = address;
    info.upUrl = address;
    QCOMPARE(info.noticePage(), web ? address : QString());
    QCOMPARE(info.downloadPage(), web ? address : QString());
}

void TestUpdateInfo::noticeDigest() {
    UpdateInfo info;
    info.alertnoticm = "abc";
    // The MD5 of "abc" in lowercase hex.
    QCOMPARE(info.noticeDigest(), QString("900150983cd24fb0d6963f7d28e17f72"));
    // Two notices of the same length in Chinese must not share a digest.
    info.alertnoticm = "今天维护";
    const QString first = info.noticeDigest();
    info.alertnoticm = "明天维护";
    QVERIFY(first != info.noticeDigest());
    // The digest is the MD5 of the notice's UTF-8 bytes.
    QCOMPARE(
        first,
        QString(QCryptographicHash::hash(QString("今天维护").toUtf8(), QCryptographicHash::Md5).toHex()));
}

void TestUpdateInfo::shippedExampleAnswer() {
    // Reads the example answer shipped in the folder named by TALVIK_SERVICE_DIR.
    const UpdateInfo info = UpdateInfo::read(QStringLiteral(TALVIK_SERVICE_DIR "/wx/update/index.php"));
    QCOMPARE(info.AppVerCode, 20130608);
    QVERIFY(!info.offersNewVersion());
    QVERIFY(!info.hasNotice());
    QVERIFY(info.enablesTransfer());
    QVERIFY(info.enablesExport());
    QVERIFY(!info.hasAdvertPicture());
    QCOMPARE(info.adheight, 45);
}

// Creates no application object; these checks need no event loop.
QTEST_APPLESS_MAIN(TestUpdateInfo)
#include "tst_UpdateInfo.moc"
