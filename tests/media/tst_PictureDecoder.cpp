/*
 * Tests PictureDecoder, which turns picture files or bytes into a QImage judged by their content,
 * and PngFile, which saves an image as PNG. Decoding has two modes: the default Complete refuses
 * cut-short data, while MayBeCut shows what arrived. The tests check that each decoded picture
 * stays within kMaxSide on each side, whether the header is huge, crafted or randomly mutated, and
 * that some huge pictures are read scaled down instead of refused. fitSize scales a picture into a
 * display area. PictureBytes supplies the file helpers and the crafted huge or odd pictures.
 */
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

// The format enum must be a registered metatype to travel in a data column.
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
    void declaredSizesAreBounded_data();
    void declaredSizesAreBounded();
    void mutatedPicturesStayInBounds();
    void fitSize_data();
    void fitSize();
    void pngExtension_data();
    void pngExtension();
    void writesPng();
    void failedWriteKeepsOlderFile();

  private:
    // All test functions share one temporary folder, since QTest runs them on one object.
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

void TestPictureDecoder::decodesByContent_data() {
    QTest::addColumn<ImageFormat>("format");
    QTest::addColumn<QString>("name");
    // Each file name's ending differs from the content's format, so only decoding by content
    // passes.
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
    // looksComplete judges the raw bytes, here those of the whole file.
    QVERIFY(PictureDecoder::looksComplete(readFile(path(name))));
}

void TestPictureDecoder::cutShortFilesShowNothing_data() {
    QTest::addColumn<ImageFormat>("format");
    QTest::addColumn<double>("kept");
    for (auto [format, label] : {std::pair{ImageFormat::Jpeg, "jpeg"}, std::pair{ImageFormat::Png, "png"},
                                 std::pair{ImageFormat::Gif, "gif"}, std::pair{ImageFormat::Bmp, "bmp"}}) {
        for (double kept : {0.1, 0.5, 0.95}) {
            // Rows are named like jpeg 10%, one per format and kept share.
            QTest::addRow("%s %d%%", label, int(kept * 100)) << format << kept;
        }
    }
}

void TestPictureDecoder::cutShortFilesShowNothing() {
    QFETCH(ImageFormat, format);
    QFETCH(double, kept);
    fixture::writePicture(path("whole.pic"), format, QSize(200, 150), 3);
    const QByteArray whole = readFile(path("whole.pic"));
    // Keeps the given share of the file but never fewer than 12 bytes; a 1000-byte file at 0.5
    // keeps 500 bytes, and at 0.1 keeps 100.
    const QByteArray cut = whole.left(qMax<qsizetype>(12, qsizetype(whole.size() * kept)));
    writeFile(path("cut.pic"), cut);
    QVERIFY(!PictureDecoder::looksComplete(cut));
    // The default Complete mode refuses data that does not look complete.
    QVERIFY(PictureDecoder::decode(path("cut.pic")).isNull());
}

void TestPictureDecoder::partialDataShowsWhatArrived() {
    fixture::writePicture(path("whole.jpg"), ImageFormat::Jpeg, QSize(200, 150), 3);
    const QByteArray whole = readFile(path("whole.jpg"));
    writeFile(path("half.pic.dftemp"), whole.left(whole.size() / 2));
    QVERIFY(PictureDecoder::decode(path("half.pic.dftemp")).isNull());
    // MayBeCut shows the half that arrived at the picture's full 200 x 150 size.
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
    // A missing file also yields a null image rather than an error.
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
    // Both modes refuse these, unlike the huge JPEG below, which is read scaled down.
    QVERIFY(PictureDecoder::decode(path("huge.pic"), PictureDecoder::Data::MayBeCut).isNull());
    QVERIFY(PictureDecoder::decode(path("huge.pic")).isNull());
}

void TestPictureDecoder::hugeJpegIsReadScaledDown() {
    const QByteArray bytes = jpegClaiming(20000, 10000);
    QVERIFY(!bytes.isEmpty());
    writeFile(path("claims.pic.dftemp"), bytes);
    // MayBeCut reads it scaled to kMaxSide wide and half that high, keeping the 2:1 shape of the
    // claimed size.
    const QImage image = PictureDecoder::decode(path("claims.pic.dftemp"), PictureDecoder::Data::MayBeCut);
    QCOMPARE(image.size(), QSize(PictureDecoder::kMaxSide, PictureDecoder::kMaxSide / 2));
}

void TestPictureDecoder::widePictureIsReadToFit() {
    fixture::writePicture(path("wide.pic"), ImageFormat::Jpeg, QSize(6000, 300), 5);
    const QImage image = PictureDecoder::decode(path("wide.pic"));
    QCOMPARE(image.width(), PictureDecoder::kMaxSide);
    // 6000 x 300 is 20:1, so shrinking to kMaxSide wide gives a height of kMaxSide / 20, expected
    // to be 205 within one pixel of rounding.
    QVERIFY2(qAbs(image.height() - 205) <= 1, qPrintable(QString::number(image.height())));
}

// Each side stays within kMaxSide and the picture within kMaxSide squared pixels, however the
// header and the data disagree, for every format the decoder takes.
void TestPictureDecoder::declaredSizesAreBounded_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("shown");  // 1 shown, 0 refused, -1 either

    // Both sides set to 0x7FFFFFFF and the field the row name calls the bit count set to 65535;
    // the 16 appended bytes make the 70 bytes the row names, and it must be refused.
    QByteArray tinyHugeBmp = hugeBmp(0x7FFFFFFF, 0x7FFFFFFF);
    qToLittleEndian<quint16>(65535, tinyHugeBmp.data() + 28);
    tinyHugeBmp.append(QByteArray(16, '\x7F'));
    QTest::newRow("70-byte bmp claiming 2^31 squared at 65535 bits") << tinyHugeBmp << 0;
    // The same field set to 1 bit, so one row of 100000 pixels takes 100000 / 8 = 12500 bytes,
    // exactly what is appended; this one must be shown.
    QByteArray thinBmp = hugeBmp(100000, 1);
    qToLittleEndian<quint16>(1, thinBmp.data() + 28);
    thinBmp.append(QByteArray(12500, '\x55'));
    QTest::newRow("bmp 100000 x 1") << thinBmp << 1;
    // A long thin PNG that must be shown in MayBeCut mode; whatever comes out must still fit the
    // bound.
    QImage thin(43236, 123, QImage::Format_RGB32);
    thin.fill(Qt::darkGreen);
    QTest::newRow("png 43236 x 123") << encoded(thin, "PNG") << 1;
    QTest::newRow("png 2 x 37122") << encoded(QImage(2, 37122, QImage::Format_Mono), "PNG") << 1;
    // -1: a frame larger than its screen may be shown or refused, but any result must fit.
    QTest::newRow("gif frame wider than its 0 x 0 screen") << gifWithFrame({0, 0}, {60000, 2}) << -1;
    QTest::newRow("gif frame wider than its 16 x 16 screen") << gifWithFrame({16, 16}, {60000, 2}) << -1;
    QTest::newRow("icon holding a 20000 x 4 png")
        << iconHolding(encoded(QImage(20000, 4, QImage::Format_Mono), "PNG")) << 0;
    // One 60000-pixel row of a binary portable bitmap takes 60000 / 8 = 7500 bytes, which are
    // appended.
    QTest::newRow("portable bitmap 60000 x 1") << QByteArray("P4 60000 1\n") + QByteArray(7500, '\x0F') << 0;
    // One row of 5000 pixels, each written as the single character a.
    QTest::newRow("pixmap text 5000 x 1")
        << QByteArray("/* XPM */\nstatic char* x[] = {\"5000 1 1 1\", \"a c #000000\", \"") +
               QByteArray(5000, 'a') + "\"};\n"
        << 0;
}

void TestPictureDecoder::declaredSizesAreBounded() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, shown);
    // Both modes run on the same bytes, decoded from memory rather than a file.
    for (const auto data : {PictureDecoder::Data::Complete, PictureDecoder::Data::MayBeCut}) {
        const QImage image = PictureDecoder::decode(bytes, data);
        if (!image.isNull()) {
            QVERIFY2(image.width() <= PictureDecoder::kMaxSide && image.height() <= PictureDecoder::kMaxSide,
                     qPrintable(QStringLiteral("%1 x %2").arg(image.width()).arg(image.height())));
        }
        // Rows marked 0 must be refused in both modes; rows marked 1 are checked only in MayBeCut,
        // as Complete may refuse them; -1 rows check only the bound.
        if (shown == 0 || (shown == 1 && data == PictureDecoder::Data::MayBeCut))
            QCOMPARE(image.isNull(), shown == 0);
    }
}

// A fixed-seed run of mutated pictures of every format: nothing crashes and nothing that decodes
// is larger than the viewer promises.
void TestPictureDecoder::mutatedPicturesStayInBounds() {
    // One 40 x 24 seed per format, each written to the same file and read back.
    QList<QByteArray> seeds;
    const ImageFormat formats[] = {ImageFormat::Jpeg, ImageFormat::Png, ImageFormat::Gif, ImageFormat::Bmp};
    for (const ImageFormat format : formats) {
        fixture::writePicture(path("seed.pic"), format, QSize(40, 24), 3);
        seeds.append(readFile(path("seed.pic")));
    }
    // A fixed-seed linear congruential generator, so every run makes the same edits; next uses the
    // bits above the low 8, whose periods in a power-of-two generator are short, and returns a
    // value below its argument.
    quint32 state = 4242;
    auto next = [&state](quint32 below) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % below;
    };
    int decoded = 0;
    for (int round = 0; round < 2000; ++round) {
        // Rounds cycle through the four seeds in format order.
        QByteArray bytes = seeds.at(round % seeds.size());
        // One to four edits per round, each applied to a fresh copy of the seed.
        const int edits = 1 + int(next(4));
        for (int e = 0; e < edits; ++e) {
            // Most edits land in the header, where the sizes are.
            const int at = int(next(next(4) == 0 ? quint32(bytes.size()) : quint32(qMin(bytes.size(), 64))));
            // The edit writes a random byte, writes 0xFF, or flips one bit of the byte already
            // there.
            switch (next(3)) {
                case 0:
                    bytes[at] = char(next(256));
                    break;
                case 1:
                    bytes[at] = char(0xFF);
                    break;
                default:
                    bytes[at] = char(bytes.at(at) ^ (1 << next(8)));
            }
        }
        for (const auto data : {PictureDecoder::Data::Complete, PictureDecoder::Data::MayBeCut}) {
            const QImage image = PictureDecoder::decode(bytes, data);
            if (image.isNull())
                continue;
            ++decoded;
            QVERIFY2(
                image.width() <= PictureDecoder::kMaxSide && image.height() <= PictureDecoder::kMaxSide,
                qPrintable(
                    QStringLiteral("round %1: %2 x %3").arg(round).arg(image.width()).arg(image.height())));
        }
    }
    // The run reaches the decoders, not only the refusals.
    QVERIFY2(decoded > 500, qPrintable(QString::number(decoded)));
}

void TestPictureDecoder::fitSize_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("area");
    QTest::addColumn<QSize>("shown");
    // Each shown size is the picture scaled by the smallest of width ratio, height ratio and 2,
    // then rounded: 2000 x 1000 into 380 x 400 scales by min(0.19, 0.4, 2) to 380 x 190.
    QTest::newRow("large landscape shrinks to width")
        << QSize(2000, 1000) << QSize(380, 400) << QSize(380, 190);
    // 1000 x 3000 scales by min(0.38, 0.133), giving a width of 133.3, rounded to 133, and a
    // height of 400.
    QTest::newRow("large portrait shrinks to height")
        << QSize(1000, 3000) << QSize(380, 400) << QSize(133, 400);
    QTest::newRow("fits exactly") << QSize(380, 400) << QSize(380, 400) << QSize(380, 400);
    // 50 x 40 could grow 7.6 times to reach the area but stops at 2.
    QTest::newRow("small doubles at most") << QSize(50, 40) << QSize(380, 400) << QSize(100, 80);
    // 300 x 100 scales by 380 / 300, below 2, giving 380 x 126.7, rounded to 127.
    QTest::newRow("small grows less than double") << QSize(300, 100) << QSize(380, 400) << QSize(380, 127);
    // The height of 0.038 would round to 0; it is kept at 1 pixel.
    QTest::newRow("thin line keeps a pixel") << QSize(10000, 1) << QSize(380, 400) << QSize(380, 1);
    // An invalid picture size or an empty area yields an invalid size.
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
    // Only the last suffix of the file name is replaced with .png; a name with none gets .png
    // added.
    QTest::newRow("jpg") << "/home/u/a.jpg"
                         << "/home/u/a.png";
    QTest::newRow("no extension") << "/home/u/a"
                                  << "/home/u/a.png";
    QTest::newRow("png stays") << "/home/u/a.png"
                               << "/home/u/a.png";
    QTest::newRow("last extension only") << "/home/u/a.b.jpeg"
                                         << "/home/u/a.b.png";
    // Dots in folder names are not taken as a suffix, with slash or backslash as the separator.
    QTest::newRow("dot in folder name") << "/home/u.v/a"
                                        << "/home/u.v/a.png";
    QTest::newRow("backslash folder") << "C:\\x.y\\pic"
                                      << "C:\\x.y\\pic.png";
    // A trailing dot counts as an empty suffix and is replaced, not doubled.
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
    // A half-transparent fill, so the pixel compared after the round trip also checks that alpha
    // is kept.
    image.fill(QColor(10, 200, 30, 128));
    QString error;
    QVERIFY(PngFile::write(image, path("saved.png"), &error));
    const QByteArray bytes = readFile(path("saved.png"));
    // The saved content is PNG, checked by its signature.
    QVERIFY(bytes.startsWith("\x89PNG"));
    const QImage back(path("saved.png"));
    QCOMPARE(back.size(), image.size());
    QCOMPARE(back.pixelColor(5, 5), image.pixelColor(5, 5));

    // A null image is refused and no file is created.
    QVERIFY(!PngFile::write(QImage(), path("nothing.png")));
    QVERIFY(!QFileInfo::exists(path("nothing.png")));
}

void TestPictureDecoder::failedWriteKeepsOlderFile() {
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QString error;
    // A folder that does not exist makes the write fail and fills in the error text.
    QVERIFY(!PngFile::write(image, path("missing folder/x.png"), &error));
    QVERIFY(!error.isEmpty());

    QDir(m_dir.path()).mkdir("locked");
    writeFile(path("locked/old.png"), "older content");
    // Read and execute only for the owner, so the file inside cannot be replaced.
    QFile::setPermissions(path("locked"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const bool written = PngFile::write(image, path("locked/old.png"), &error);
    // Write permission is restored before any check can end the test, so the temporary folder can
    // still be removed.
    QFile::setPermissions(path("locked"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // If the write still succeeded, the folder was not really protected and the check below would
    // prove nothing.
    if (written)
        QSKIP("the folder could not be write-protected (running as root?)");
    // The failed write leaves the older file's content as it was.
    QCOMPARE(readFile(path("locked/old.png")), QByteArray("older content"));
}

QTEST_GUILESS_MAIN(TestPictureDecoder)
#include "tst_PictureDecoder.moc"
