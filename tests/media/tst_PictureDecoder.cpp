#include "PictureBytes.h"
#include "RecordFixture.h"
#include "media/PictureDecoder.h"
#include "media/PngFile.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

using fixture::ImageFormat;
using namespace PictureBytes;

Q_DECLARE_METATYPE(fixture::ImageFormat)

class TestPictureDecoder : public QObject {
    Q_OBJECT
  private slots:
    void decodesByContent_data();
    void decodesByContent();
    void cutShortFilesShowNothing_data();
    void cutShortFilesShowNothing();
    void partialDataShowsWhatArrived();
    void garbageAndMissingFiles_data();
    void garbageAndMissingFiles();
    void hugePicturesAreRefused_data();
    void hugePicturesAreRefused();
    void hugeJpegIsReadScaledDown();
    void widePictureIsReadToFit();
    void fitSize_data();
    void fitSize();
    void pngExtension_data();
    void pngExtension();
    void writesPng();
    void failedWriteKeepsOlderFile();

  private:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

void TestPictureDecoder::decodesByContent_data() {
    QTest::addColumn<ImageFormat>("format");
    QTest::addColumn<QString>("name");
    QTest::newRow("jpeg as .pic") << ImageFormat::Jpeg << "1.pic";
    QTest::newRow("png as .pic_thum") << ImageFormat::Png << "2.pic_thum";
    QTest::newRow("gif as .png") << ImageFormat::Gif << "3.png";
    QTest::newRow("bmp as .pic.dftemp") << ImageFormat::Bmp << "4.pic.dftemp";
    QTest::newRow("jpeg as .png") << ImageFormat::Jpeg << "5.png";
}

void TestPictureDecoder::decodesByContent() {
    QFETCH(ImageFormat, format);
    QFETCH(QString, name);
    fixture::writePicture(path(name), format, QSize(90, 60), 7);
    const QImage image = PictureDecoder::decode(path(name));
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), QSize(90, 60));
    QVERIFY(PictureDecoder::looksComplete(readFile(path(name))));
}

void TestPictureDecoder::cutShortFilesShowNothing_data() {
    QTest::addColumn<ImageFormat>("format");
    QTest::addColumn<double>("kept");
    for (auto [format, label] : {std::pair{ImageFormat::Jpeg, "jpeg"}, std::pair{ImageFormat::Png, "png"},
                                 std::pair{ImageFormat::Gif, "gif"}, std::pair{ImageFormat::Bmp, "bmp"}}) {
        for (double kept : {0.1, 0.5, 0.95}) {
            QTest::addRow("%s %d%%", label, int(kept * 100)) << format << kept;
        }
    }
}

void TestPictureDecoder::cutShortFilesShowNothing() {
    QFETCH(ImageFormat, format);
    QFETCH(double, kept);
    fixture::writePicture(path("whole.pic"), format, QSize(200, 150), 3);
    const QByteArray whole = readFile(path("whole.pic"));
    const QByteArray cut = whole.left(qMax<qsizetype>(12, qsizetype(whole.size() * kept)));
    writeFile(path("cut.pic"), cut);
    QVERIFY(!PictureDecoder::looksComplete(cut));
    QVERIFY(PictureDecoder::decode(path("cut.pic")).isNull());
}

void TestPictureDecoder::partialDataShowsWhatArrived() {
    fixture::writePicture(path("whole.jpg"), ImageFormat::Jpeg, QSize(200, 150), 3);
    const QByteArray whole = readFile(path("whole.jpg"));
    writeFile(path("half.pic.dftemp"), whole.left(whole.size() / 2));
    QVERIFY(PictureDecoder::decode(path("half.pic.dftemp")).isNull());
    const QImage shown = PictureDecoder::decode(path("half.pic.dftemp"), PictureDecoder::Data::MayBeCut);
    QCOMPARE(shown.size(), QSize(200, 150));
}

void TestPictureDecoder::garbageAndMissingFiles_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("text") << QByteArray("this is not a picture at all");
    QTest::newRow("jpeg magic then noise") << QByteArray("\xFF\xD8\xFF\xE0") + QByteArray(3000, '\x5A');
    QTest::newRow("png magic then noise") << QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray(500, '\x01');
    QTest::newRow("gif header only") << QByteArray("GIF89a\x10\x00\x10\x00\x00\x00\x00;", 14);
}

void TestPictureDecoder::garbageAndMissingFiles() {
    QFETCH(QByteArray, bytes);
    writeFile(path("bad.pic"), bytes);
    QVERIFY(PictureDecoder::decode(path("bad.pic")).isNull());
    QVERIFY(PictureDecoder::decode(path("bad.pic"), PictureDecoder::Data::MayBeCut).isNull());
    QVERIFY(PictureDecoder::decode(path("no such file.pic")).isNull());
}

void TestPictureDecoder::hugePicturesAreRefused_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("png 20000x20000") << hugePng(20000, 20000);
    QTest::newRow("png 60000x60000") << hugePng(60000, 60000);
    QTest::newRow("bmp 40000x40000") << hugeBmp(40000, 40000);
}

void TestPictureDecoder::hugePicturesAreRefused() {
    QFETCH(QByteArray, bytes);
    writeFile(path("huge.pic"), bytes);
    // Where the reader tells the size from the header alone, it really is huge.
    QImageReader reader(path("huge.pic"));
    reader.setDecideFormatFromContent(true);
    if (reader.size().isValid())
        QVERIFY(reader.size().width() > PictureDecoder::kMaxSide);
    QVERIFY(PictureDecoder::decode(path("huge.pic"), PictureDecoder::Data::MayBeCut).isNull());
    QVERIFY(PictureDecoder::decode(path("huge.pic")).isNull());
}

void TestPictureDecoder::hugeJpegIsReadScaledDown() {
    const QByteArray bytes = jpegClaiming(20000, 10000);
    QVERIFY(!bytes.isEmpty());
    writeFile(path("claims.pic.dftemp"), bytes);
    const QImage image = PictureDecoder::decode(path("claims.pic.dftemp"), PictureDecoder::Data::MayBeCut);
    QCOMPARE(image.size(), QSize(PictureDecoder::kMaxSide, PictureDecoder::kMaxSide / 2));
}

void TestPictureDecoder::widePictureIsReadToFit() {
    fixture::writePicture(path("wide.pic"), ImageFormat::Jpeg, QSize(6000, 300), 5);
    const QImage image = PictureDecoder::decode(path("wide.pic"));
    QCOMPARE(image.width(), PictureDecoder::kMaxSide);
    QVERIFY2(qAbs(image.height() - 205) <= 1, qPrintable(QString::number(image.height())));
}

void TestPictureDecoder::fitSize_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("area");
    QTest::addColumn<QSize>("shown");
    QTest::newRow("large landscape shrinks to width")
        << QSize(2000, 1000) << QSize(380, 400) << QSize(380, 190);
    QTest::newRow("large portrait shrinks to height")
        << QSize(1000, 3000) << QSize(380, 400) << QSize(133, 400);
    QTest::newRow("fits exactly") << QSize(380, 400) << QSize(380, 400) << QSize(380, 400);
    QTest::newRow("small doubles at most") << QSize(50, 40) << QSize(380, 400) << QSize(100, 80);
    QTest::newRow("small grows less than double") << QSize(300, 100) << QSize(380, 400) << QSize(380, 127);
    QTest::newRow("thin line keeps a pixel") << QSize(10000, 1) << QSize(380, 400) << QSize(380, 1);
    QTest::newRow("no picture") << QSize() << QSize(380, 400) << QSize();
    QTest::newRow("no area") << QSize(50, 50) << QSize(0, 0) << QSize();
}

void TestPictureDecoder::fitSize() {
    QFETCH(QSize, picture);
    QFETCH(QSize, area);
    QFETCH(QSize, shown);
    QCOMPARE(PictureDecoder::fitSize(picture, area), shown);
}

void TestPictureDecoder::pngExtension_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::newRow("jpg") << "/home/u/a.jpg"
                         << "/home/u/a.png";
    QTest::newRow("no extension") << "/home/u/a"
                                  << "/home/u/a.png";
    QTest::newRow("png stays") << "/home/u/a.png"
                               << "/home/u/a.png";
    QTest::newRow("last extension only") << "/home/u/a.b.jpeg"
                                         << "/home/u/a.b.png";
    QTest::newRow("dot in folder name") << "/home/u.v/a"
                                        << "/home/u.v/a.png";
    QTest::newRow("backslash folder") << "C:\\x.y\\pic"
                                      << "C:\\x.y\\pic.png";
    QTest::newRow("trailing dot") << "/home/u/a."
                                  << "/home/u/a.png";
}

void TestPictureDecoder::pngExtension() {
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    QCOMPARE(PngFile::withPngExtension(chosen), written);
}

void TestPictureDecoder::writesPng() {
    QImage image(300, 200, QImage::Format_ARGB32);
    image.fill(QColor(10, 200, 30, 128));
    QString error;
    QVERIFY(PngFile::write(image, path("saved.png"), &error));
    const QByteArray bytes = readFile(path("saved.png"));
    QVERIFY(bytes.startsWith("\x89PNG"));
    const QImage back(path("saved.png"));
    QCOMPARE(back.size(), image.size());
    QCOMPARE(back.pixelColor(5, 5), image.pixelColor(5, 5));

    QVERIFY(!PngFile::write(QImage(), path("nothing.png")));
    QVERIFY(!QFileInfo::exists(path("nothing.png")));
}

void TestPictureDecoder::failedWriteKeepsOlderFile() {
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QString error;
    QVERIFY(!PngFile::write(image, path("missing folder/x.png"), &error));
    QVERIFY(!error.isEmpty());

    QDir(m_dir.path()).mkdir("locked");
    writeFile(path("locked/old.png"), "older content");
    QFile::setPermissions(path("locked"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const bool written = PngFile::write(image, path("locked/old.png"), &error);
    QFile::setPermissions(path("locked"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (written)
        QSKIP("the folder could not be write-protected (running as root?)");
    QCOMPARE(readFile(path("locked/old.png")), QByteArray("older content"));
}

QTEST_GUILESS_MAIN(TestPictureDecoder)
#include "tst_PictureDecoder.moc"
