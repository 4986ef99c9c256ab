/*
 * Tests SmallFile::read, which takes a path, a byte cap and a link policy and returns the file's
 * bytes or no value. Each data row builds the same set of entries in a fresh temporary folder and
 * reads just one of them by name. The set holds plain files at, under and over a 64-byte cap, a
 * folder, a FIFO, and symbolic links to /dev/zero, to a plain file and to the FIFO. Under
 * Links::Refuse any link is refused, even one whose target is a plain small file; under
 * Links::Follow a link to a plain file is read through, but a FIFO or a device behind a link is
 * still refused.
 */
#include "base/SmallFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using SmallFile::Links;

class TestSmallFile : public QObject {
    Q_OBJECT
  private slots:
    // Every kind of path a copied folder may hold where a small file is expected. None of the
    // refused ones may block or read without end: a FIFO and /dev/zero behind a link are the cases
    // that hung or exhausted memory before.
    void kinds_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("links");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QByteArray>("content");

        // The policy goes through the data table as an int and is cast back to Links just before
        // the call.
        const int follow = int(Links::Follow);
        const int refuse = int(Links::Refuse);
        // The byte count is given explicitly, so the NUL and the three bytes after it stay in the
        // expected content, and the read is compared byte for byte, not as a C string.
        QTest::newRow("plain file") << "plain" << refuse << true << QByteArray("abc\0def", 7);
        // An empty regular file still gives a value, one holding zero bytes, which differs from
        // the no-value answers below.
        QTest::newRow("empty file") << "empty" << refuse << true << QByteArray("");
        // The cap is inclusive: 64 bytes under a cap of 64 are read whole, while the 65-byte file
        // below gives no value at all rather than a truncated one.
        QTest::newRow("exactly at the cap") << "atcap" << refuse << true << QByteArray(64, 'x');
        QTest::newRow("one byte over the cap") << "overcap" << refuse << false << QByteArray();
        QTest::newRow("missing") << "missing" << follow << false << QByteArray();
        QTest::newRow("folder") << "folder" << follow << false << QByteArray();
        QTest::newRow("FIFO") << "fifo" << follow << false << QByteArray();
        QTest::newRow("link to /dev/zero, followed") << "zero" << follow << false << QByteArray();
        QTest::newRow("link to /dev/zero, refused") << "zero" << refuse << false << QByteArray();
        QTest::newRow("link to a file, followed") << "link" << follow << true << QByteArray("abc\0def", 7);
        QTest::newRow("link to a file, refused") << "link" << refuse << false << QByteArray();
        QTest::newRow("link to a FIFO, followed") << "fifolink" << follow << false << QByteArray();
    }

    void kinds() {
        QFETCH(QString, name);
        QFETCH(int, links);
        QFETCH(bool, readable);
        QFETCH(QByteArray, content);

        QTemporaryDir dir;
        // Each QFile is closed when the lambda returns, so every file is complete on disk before
        // it is read.
        const auto write = [&](const QString& file, const QByteArray& bytes) {
            QFile out(dir.filePath(file));
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(bytes);
        };
        write("plain", QByteArray("abc\0def", 7));
        write("empty", QByteArray());
        write("atcap", QByteArray(64, 'x'));
        write("overcap", QByteArray(65, 'x'));
        QVERIFY(QDir(dir.path()).mkdir("folder"));
        // mkfifo returns 0 on success; opening this FIFO for reading with no writer would block,
        // so the test finishes only if read refuses it without opening it for reading.
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("fifo")).constData(), 0600), 0);
        // Three links are made: one to an endless character device, one to the plain file, and one
        // to the FIFO, so each refusal above can be told apart from following.
        QVERIFY(QFile::link("/dev/zero", dir.filePath("zero")));
        QVERIFY(QFile::link(dir.filePath("plain"), dir.filePath("link")));
        QVERIFY(QFile::link(dir.filePath("fifo"), dir.filePath("fifolink")));

        const std::optional<QByteArray> read = SmallFile::read(dir.filePath(name), 64, Links(links));
        QCOMPARE(read.has_value(), readable);
        if (read)
            QCOMPARE(*read, content);
    }

    void nothingToRead() {
        // An empty path gives no value rather than reading the working folder or failing some
        // other way.
        QVERIFY(!SmallFile::read(QString(), 64, Links::Follow));
        // A character device that never ends, named directly.
        QVERIFY(!SmallFile::read("/dev/zero", 1 << 20, Links::Follow));
    }
};

QTEST_APPLESS_MAIN(TestSmallFile)
#include "tst_SmallFile.moc"
