/*
 * Tests IniSettings, which reads and writes string and boolean values by section and key in a text
 * file at a given path. Every read goes back to the file, so writes made by a second object or by
 * a plain QFile are seen at once. A missing or non-regular file gives the caller's default. Writes
 * keep the other sections and keys, store booleans as 1 or 0 with CRLF line ends, and store values
 * so that they read back unchanged without adding a line. A refused write throws UserError naming
 * the path and leaves the file as it was.
 */
#include "base/IniSettings.h"
#include "base/UserError.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

class TestIniSettings : public QObject {
    Q_OBJECT
  private slots:
    void readBool_data();
    void readBool();
    void missingFileGivesDefaults();
    void noRegularFileGivesDefaults_data();
    void noRegularFileGivesDefaults();
    void stringsRoundTripUnchanged_data();
    void stringsRoundTripUnchanged();
    void booleansWrittenAsDigits();
    void secondReaderSeesLastWrite();
    void writeKeepsOtherSectionsAndKeys();
    void refusedWriteRaisesMessage();
    void handEditedFileIsRead();
    void valuesCannotStartALine_data();
    void valuesCannotStartALine();
    void nulIsRefused();
    void olderFilesReadUnchanged_data();
    void olderFilesReadUnchanged();

  private:
    // One temporary folder lives as long as the test object. freshPath() only builds a name inside
    // it, so rows that must not share a file put their data tag in the name.
    QTemporaryDir m_dir;
    QString freshPath(const QString& name) { return m_dir.filePath(name); }
};

void TestIniSettings::readBool_data() {
    QTest::addColumn<QString>("stored");  // empty text: key missing
    QTest::addColumn<bool>("defaultValue");
    QTest::addColumn<bool>("expected");
    // A null QString marks a missing key. readBool() then writes a different key, so the file and
    // the section exist but Remember does not.
    QTest::newRow("missing key, default true") << QString() << true << true;
    QTest::newRow("missing key, default false") << QString() << false << false;
    QTest::newRow("1") << "1" << false << true;
    QTest::newRow("0") << "0" << true << false;
    // Any integer other than 0 reads as true, negative ones included.
    QTest::newRow("2 is true") << "2" << false << true;
    QTest::newRow("-1 is true") << "-1" << false << true;
    QTest::newRow("abc gives default true") << "abc" << true << true;
    QTest::newRow("abc gives default false") << "abc" << false << false;
    // The word true is not parsed either: with default false it reads false.
    QTest::newRow("true is no integer") << "true" << false << false;
    // An empty stored value, unlike a null one, is written to the file, yet readBool() treats it
    // like a missing key.
    QTest::newRow("empty value gives default") << "" << true << true;
}

void TestIniSettings::readBool() {
    QFETCH(QString, stored);
    QFETCH(bool, defaultValue);
    QFETCH(bool, expected);
    // The data tag is part of the file name, so each row starts from a file of its own.
    const QString path = freshPath(QStringLiteral("bool-%1.Dat").arg(QTest::currentDataTag()));
    IniSettings settings(path);
    if (!stored.isNull())
        settings.writeString(QStringLiteral("Global"), QStringLiteral("Remember"), stored);
    else
        settings.writeString(QStringLiteral("Global"), QStringLiteral("Other"), QStringLiteral("1"));
    QCOMPARE(settings.readBool(QStringLiteral("Global"), QStringLiteral("Remember"), defaultValue), expected);
}

void TestIniSettings::missingFileGivesDefaults() {
    IniSettings settings(freshPath(QStringLiteral("absent.Dat")));
    QCOMPARE(settings.readBool(QStringLiteral("Global"), QStringLiteral("Remember"), true), true);
    QCOMPARE(settings.readString(QStringLiteral("Dirver"), QStringLiteral("Path"), QStringLiteral("d")),
             QStringLiteral("d"));
    // Reading alone never creates the file.
    QVERIFY(!QFile::exists(settings.filePath()));
}

void TestIniSettings::noRegularFileGivesDefaults_data() {
    QTest::addColumn<QString>("kind");
    // A FIFO blocked the start for ever; /dev/zero was read until memory ran out.
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("link to /dev/zero") << "zero";
}

void TestIniSettings::noRegularFileGivesDefaults() {
    QFETCH(QString, kind);
    const QString path = freshPath(kind + QStringLiteral(".Dat"));
    // Opening a named pipe for reading waits for a writer, so the read has to return the default
    // without blocking on it.
    if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    IniSettings settings(path);
    QCOMPARE(settings.readString(QStringLiteral("Dirver"), QStringLiteral("Path"), QStringLiteral("d")),
             QStringLiteral("d"));
}

void TestIniSettings::stringsRoundTripUnchanged_data() {
    QTest::addColumn<QString>("value");
    QTest::newRow("chinese path") << QStringLiteral("/home/用户/微信 记录/Documents");
    QTest::newRow("windows path") << QStringLiteral("D:\\data\\");
    QTest::newRow("equals sign inside") << QStringLiteral("a=b=c");
    // The empty row expects empty text back, not the default x, so for readString() an empty value
    // counts as present.
    QTest::newRow("empty") << QString();
}

void TestIniSettings::stringsRoundTripUnchanged() {
    QFETCH(QString, value);
    IniSettings settings(freshPath(QStringLiteral("strings.Dat")));
    settings.writeString(QStringLiteral("Dirver"), QStringLiteral("Path"), value);
    QCOMPARE(settings.readString(QStringLiteral("Dirver"), QStringLiteral("Path"), QStringLiteral("x")),
             value);
}

void TestIniSettings::booleansWrittenAsDigits() {
    const QString path = freshPath(QStringLiteral("digits.Dat"));
    IniSettings settings(path);
    settings.writeBool(QStringLiteral("Global"), QStringLiteral("ShowHelp"), true);
    settings.writeBool(QStringLiteral("Global"), QStringLiteral("Remember"), false);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // Keys appear in write order under their section, booleans as 1 and 0, and every line ends in
    // CRLF.
    QVERIFY2(text.contains(QStringLiteral("[Global]\r\nShowHelp=1\r\nRemember=0\r\n")), qPrintable(text));
}

void TestIniSettings::secondReaderSeesLastWrite() {
    const QString path = freshPath(QStringLiteral("shared.Dat"));
    IniSettings writer(path);
    IniSettings reader(path);
    writer.writeBool(QStringLiteral("Global"), QStringLiteral("PlayOverC"), true);
    // reader never wrote anything itself, so each readBool() on it has to read the file again to
    // see writer's change.
    QCOMPARE(reader.readBool(QStringLiteral("Global"), QStringLiteral("PlayOverC"), false), true);
    writer.writeBool(QStringLiteral("Global"), QStringLiteral("PlayOverC"), false);
    QCOMPARE(reader.readBool(QStringLiteral("Global"), QStringLiteral("PlayOverC"), true), false);
    // A write behind the object's back is seen too: nothing is cached.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // These lines end in a bare LF, which the reader accepts as well.
    file.write("[Global]\nPlayOverC=1\n");
    file.close();
    QCOMPARE(reader.readBool(QStringLiteral("Global"), QStringLiteral("PlayOverC"), false), true);
}

void TestIniSettings::writeKeepsOtherSectionsAndKeys() {
    IniSettings settings(freshPath(QStringLiteral("keep.Dat")));
    settings.writeString(QStringLiteral("Global"), QStringLiteral("RecD"), QStringLiteral("/r/"));
    settings.writeString(QStringLiteral("Dirver"), QStringLiteral("Path"), QStringLiteral("/p"));
    settings.writeString(QStringLiteral("Dirver"), QStringLiteral("LastID"), QStringLiteral("id1"));
    settings.writeBool(QStringLiteral("Global"), QStringLiteral("Remember"), false);
    // The second Path write must win over the first while RecD, LastID and Remember keep their
    // values.
    settings.writeString(QStringLiteral("Dirver"), QStringLiteral("Path"), QStringLiteral("/q"));
    QCOMPARE(settings.readString(QStringLiteral("Global"), QStringLiteral("RecD"), {}),
             QStringLiteral("/r/"));
    QCOMPARE(settings.readString(QStringLiteral("Dirver"), QStringLiteral("Path"), {}), QStringLiteral("/q"));
    QCOMPARE(settings.readString(QStringLiteral("Dirver"), QStringLiteral("LastID"), {}),
             QStringLiteral("id1"));
    QCOMPARE(settings.readBool(QStringLiteral("Global"), QStringLiteral("Remember"), true), false);
}

void TestIniSettings::refusedWriteRaisesMessage() {
    // A path inside a folder that does not exist cannot be written, whoever runs the test.
    const QString path = freshPath(QStringLiteral("no-such-folder/VeskWX.Dat"));
    IniSettings settings(path);
    try {
        settings.writeBool(QStringLiteral("Global"), QStringLiteral("Remember"), true);
        QFAIL("the write should have been refused");
    } catch (const UserError& error) {
        // The message is in English and carries the path exactly as it was given.
        QCOMPARE(error.message(), QStringLiteral("Unable to write to %1").arg(path));
    }
}

void TestIniSettings::handEditedFileIsRead() {
    const QString path = freshPath(QStringLiteral("hand.Dat"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A comment line, a lower-case section name, blanks around the key and the value, and an empty
    // line: names match regardless of case, and values are trimmed.
    file.write("; comment\r\n[global]\r\n recd = D:\\data \r\n\r\n[Dirver]\r\nPath=C:\\x\r\n");
    file.close();
    IniSettings settings(path);
    QCOMPARE(settings.readString(QStringLiteral("Global"), QStringLiteral("RecD"), {}),
             QStringLiteral("D:\\data"));
    QCOMPARE(settings.readString(QStringLiteral("Dirver"), QStringLiteral("Path"), {}),
             QStringLiteral("C:\\x"));
}

// A folder name (or any other stored text) must come back as it went in and never add a line of its
// own: a "[Servers]" line smuggled in through LastID would be trusted as the server addresses.
void TestIniSettings::valuesCannotStartALine_data() {
    QTest::addColumn<QString>("value");
    // Each row tries a way to end a line or to hide a character: CRLF, LF, CR, the Unicode line
    // and paragraph separators, NEL, C0 controls and DEL. Other rows hold edge blanks or quotes
    // that a reader could strip.
    QTest::newRow("CRLF section") << QStringLiteral("0123456789abcdef\r\n[Servers]\r\nWebSite=evil.exampl");
    QTest::newRow("LF only") << QStringLiteral("a\n[Servers]\nWebSite=x");
    QTest::newRow("CR only") << QStringLiteral("a\r[Servers]\rWebSite=x");
    QTest::newRow("line and paragraph separators") << QStringLiteral("a\u2028[Servers]\u2029b\u0085c");
    QTest::newRow("control characters") << QStringLiteral("a\x01\x1f\x7f\tb\vc\fd");
    QTest::newRow("edge blanks") << QStringLiteral("  /home/u/rec  ");
    QTest::newRow("looks quoted") << QStringLiteral("\"/home/u\"");
    QTest::newRow("backslashes with a break") << QStringLiteral("D:\\new\\\n\\u0041\\");
    QTest::newRow("only a quote") << QStringLiteral("\"");
}

void TestIniSettings::valuesCannotStartALine() {
    QFETCH(QString, value);
    const QString path = freshPath(QStringLiteral("line-%1.Dat").arg(QTest::currentDataTag()));
    IniSettings settings(path);
    // Path is written both before and after LastID, so the last write has to parse a file that
    // already holds the unusual value and still find the right Path line.
    settings.writeString(QStringLiteral("Dirver"), QStringLiteral("Path"), QStringLiteral("/rec"));
    settings.writeString(QStringLiteral("Dirver"), QStringLiteral("LastID"), value);
    settings.writeString(QStringLiteral("Dirver"), QStringLiteral("Path"), QStringLiteral("/rec2"));
    QCOMPARE(settings.readString(QStringLiteral("Dirver"), QStringLiteral("LastID"), {}), value);
    QCOMPARE(settings.readString(QStringLiteral("Dirver"), QStringLiteral("Path"), {}),
             QStringLiteral("/rec2"));
    // No Servers section may come into being from the value.
    QCOMPARE(
        settings.readString(QStringLiteral("Servers"), QStringLiteral("WebSite"), QStringLiteral("none")),
        QStringLiteral("none"));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // Brackets in the value are stored as they are, and [Dirver] is the only header the file
    // gains.
    QCOMPARE(text.count(QLatin1Char('[')) - value.count(QLatin1Char('[')), 1);
    // Three CRLFs in all, for the section line and the two keys, so the value added no line end of
    // its own.
    QCOMPARE(text.count(QStringLiteral("\r\n")), 3);
    // Every character that reaches the file is printable: controls below U+0020, DEL, NEL and the
    // two Unicode separators must not appear raw.
    for (const QChar c : text) {
        const bool lineEnd = c == QLatin1Char('\r') || c == QLatin1Char('\n');
        QVERIFY2(lineEnd || (c.unicode() >= 0x20 && c.unicode() != 0x7F && c.unicode() != 0x85 &&
                             c.unicode() != 0x2028 && c.unicode() != 0x2029),
                 qPrintable(QStringLiteral("U+%1 stored raw").arg(c.unicode(), 4, 16, QLatin1Char('0'))));
    }
}

void TestIniSettings::nulIsRefused() {
    const QString path = freshPath(QStringLiteral("nul.Dat"));
    IniSettings settings(path);
    settings.writeString(QStringLiteral("Dirver"), QStringLiteral("LastID"), QStringLiteral("before"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    try {
        // The NUL sits between two letters, and the write is refused with the same message as an
        // unwritable path.
        settings.writeString(QStringLiteral("Dirver"), QStringLiteral("LastID"),
                             QStringLiteral("a") + QChar(0) + "b");
        QFAIL("a NUL should have been refused");
    } catch (const UserError& error) {
        QCOMPARE(error.message(), QStringLiteral("Unable to write to %1").arg(path));
    }
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The refused write leaves the file byte for byte as it was.
    QCOMPARE(file.readAll(), before);
}

// Files written before values were escaped hold every value raw; they read back as they did.
void TestIniSettings::olderFilesReadUnchanged_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("expected");
    QTest::newRow("windows path with escape-like pairs")
        << QByteArray("Path=D:\\new\\rec\\u0041\\") << QStringLiteral("D:\\new\\rec\\u0041\\");
    QTest::newRow("chinese path") << QByteArray("Path=/home/用户/记录") << QStringLiteral("/home/用户/记录");
    // A quote inside the value is kept and does not start a quoted value.
    QTest::newRow("quote inside") << QByteArray("Path=/a\"b/c") << QStringLiteral("/a\"b/c");
    QTest::newRow("md5") << QByteArray("Path=0123456789abcdef0123456789abcdef")
                         << QStringLiteral("0123456789abcdef0123456789abcdef");
}

void TestIniSettings::olderFilesReadUnchanged() {
    QFETCH(QByteArray, line);
    QFETCH(QString, expected);
    const QString path = freshPath(QStringLiteral("old-%1.Dat").arg(QTest::currentDataTag()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A section line and the raw key line with CRLF ends, the way an older file holds them.
    file.write("[Dirver]\r\n" + line + "\r\n");
    file.close();
    IniSettings settings(path);
    QCOMPARE(settings.readString(QStringLiteral("Dirver"), QStringLiteral("Path"), {}), expected);
    // Rewriting another key keeps the old value as it was.
    settings.writeString(QStringLiteral("Dirver"), QStringLiteral("LastID"), QStringLiteral("x"));
    QCOMPARE(settings.readString(QStringLiteral("Dirver"), QStringLiteral("Path"), {}), expected);
}

// No application object is needed, because the tests only touch files.
QTEST_APPLESS_MAIN(TestIniSettings)
#include "tst_IniSettings.moc"
