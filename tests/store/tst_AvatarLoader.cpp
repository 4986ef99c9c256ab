/*
 * Checks AvatarLoader::load, which reads a contact's picture from the path StoreLayout::avatarPath
 * gives under an account folder and returns a QImage. The loader uses a temp folder for a copy
 * named by the hash with a .png suffix. The tests expect the picture to be decoded by its content
 * whatever its format, and the temporary copy to be gone afterwards. A newer file must replace an
 * older picture. A missing, empty, non-picture, oversized, FIFO or folder path must give a null
 * image without blocking.
 */
#include "store/AvatarLoader.h"
#include "store/Md5Hex.h"
#include "store/StoreLayout.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <sys/stat.h>

class TestAvatarLoader : public QObject {
    Q_OBJECT
  private slots:
    void decodesByContent_data();
    void decodesByContent();
    void unusableFiles_data();
    void unusableFiles();
    void replacesOlderCopy();
    void noRegularFile_data();
    void noRegularFile();

  private:
    QString writeAvatar(const QByteArray& bytes);
    QTemporaryDir m_dir;
    // Ends in a slash, the form in which the account path is passed to avatarPath and to the
    // loader.
    QString accountPath() const { return m_dir.filePath("rec/acc") + "/"; }
    QString temp() const { return m_dir.filePath("temp"); }
    QString hash() const { return Md5Hex("wxid_pic"); }
};

namespace {
// Encodes a solid-colour picture of the given size into memory in the given Qt format.
QByteArray encoded(const char* format, QSize size, QColor color) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A BMP header announcing a picture far beyond the allocation limit, with no pixels behind it.
QByteArray hugeBmp() {
    QByteArray bytes(54, '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    qToLittleEndian<quint32>(54, bytes.data() + 10);
    qToLittleEndian<quint32>(40, bytes.data() + 14);
    qToLittleEndian<qint32>(40000, bytes.data() + 18);
    qToLittleEndian<qint32>(40000, bytes.data() + 22);
    qToLittleEndian<quint16>(1, bytes.data() + 26);
    qToLittleEndian<quint16>(32, bytes.data() + 28);
    return bytes;
}
}  // namespace

// Creates the Usr and temp folders, then writes the bytes where avatarPath puts this hash;
// Truncate lets a shorter file fully replace a longer one.
QString TestAvatarLoader::writeAvatar(const QByteArray& bytes) {
    QDir().mkpath(accountPath() + "Usr");
    QDir().mkpath(temp());
    const QString path = StoreLayout::avatarPath(accountPath(), hash());
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
    return path;
}

void TestAvatarLoader::decodesByContent_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("size");
    // Every format is written to the same path, so only the content tells the loader which decoder
    // to use.
    QTest::newRow("jpeg") << encoded("JPG", {40, 30}, Qt::red) << QSize(40, 30);
    QTest::newRow("png") << encoded("PNG", {40, 30}, Qt::red) << QSize(40, 30);
    QTest::newRow("bmp") << encoded("BMP", {40, 30}, Qt::red) << QSize(40, 30);
    // Qt reads GIF but does not write it: one red pixel, written out by hand.
    static const char gif[] =
        "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00"
        ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;";
    // sizeof counts the string's closing NUL, which is dropped.
    QTest::newRow("gif") << QByteArray(gif, sizeof(gif) - 1) << QSize(1, 1);
}

void TestAvatarLoader::decodesByContent() {
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, size);
    QVERIFY(!bytes.isEmpty());
    writeAvatar(bytes);
    const QImage image = AvatarLoader::load(accountPath(), hash(), temp());
    QCOMPARE(image.size(), size);
    const QColor centre = image.pixelColor(size.width() / 2, size.height() / 2);
    // A loose colour test, since JPEG does not keep exact red.
    QVERIFY(centre.red() > 200 && centre.green() < 60);
    // The temporary copy is read whole and removed.
    QVERIFY(!QFile::exists(temp() + "/" + hash() + ".png"));
}

void TestAvatarLoader::unusableFiles_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("present");
    QTest::newRow("missing") << QByteArray() << false;
    QTest::newRow("not a picture") << QByteArray("plain text, no picture here") << true;
    // Unlike the missing row, an empty file exists here.
    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("header beyond any size") << hugeBmp() << true;
    // A valid picture whose pixels need more memory than the reader may take (4200 x 4200 x 4 bytes).
    QTest::newRow("beyond the allocation limit") << encoded("PNG", {4200, 4200}, Qt::red) << true;
}

void TestAvatarLoader::unusableFiles() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, present);
    // Clears the previous row's file so that the missing row really has no file.
    QFile::remove(StoreLayout::avatarPath(accountPath(), hash()));
    if (present)
        writeAvatar(bytes);
    QVERIFY(AvatarLoader::load(accountPath(), hash(), temp()).isNull());
}

// The second load must return the new 12 x 8 BMP, not the earlier 10 x 10 picture.
void TestAvatarLoader::replacesOlderCopy() {
    writeAvatar(encoded("PNG", {10, 10}, Qt::blue));
    QVERIFY(!AvatarLoader::load(accountPath(), hash(), temp()).isNull());
    writeAvatar(encoded("BMP", {12, 8}, Qt::green));
    const QImage image = AvatarLoader::load(accountPath(), hash(), temp());
    QCOMPARE(image.size(), QSize(12, 8));
}

void TestAvatarLoader::noRegularFile_data() {
    QTest::addColumn<QString>("kind");
    // The copy of a FIFO blocked the window for ever.
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("folder") << "folder";
}

void TestAvatarLoader::noRegularFile() {
    QFETCH(QString, kind);
    const QString path = StoreLayout::avatarPath(accountPath(), hash());
    QFile::remove(path);
    // A folder left by an earlier row is removed as well.
    QDir().rmdir(path);
    QDir().mkpath(accountPath() + "Usr");
    QDir().mkpath(temp());
    if (kind == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else
        QVERIFY(QDir().mkpath(path));
    QVERIFY(AvatarLoader::load(accountPath(), hash(), temp()).isNull());
    // No temporary copy is left for a path that is not a regular file.
    QVERIFY(!QFile::exists(temp() + "/" + hash() + ".png"));
    // Removes the pipe or folder so the other rows start clean.
    QFile::remove(path);
    QDir().rmdir(path);
}

QTEST_MAIN(TestAvatarLoader)
#include "tst_AvatarLoader.moc"
