/*
 * Checks the media files the fixture writes: pictures whose format a reader detects from their
 * bytes, GifWriter's encoding of an indexed image, and AMR speech frames. The AMR frames are
 * checked both as raw bytes and, when ffmpeg is installed, decoded back to sound. Every check
 * reads the output back with an independent decoder, either Qt's image reader or ffmpeg.
 */
#include "GifWriter.h"
#include "RecordFixture.h"

#include <QBuffer>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace fixture;

class TestFixtureMedia : public QObject {
    Q_OBJECT
  private slots:
    void pictureDecodesByContent_data();
    void pictureDecodesByContent();
    void gifKeepsEveryPixel_data();
    void gifKeepsEveryPixel();
    void amrFramesAreMode122();
    void amrDecodesToSpeechLengthWithFfmpeg();

  private:
    QTemporaryDir m_dir;
};

void TestFixtureMedia::pictureDecodesByContent_data() {
    QTest::addColumn<ImageFormat>("format");
    QTest::addColumn<QByteArray>("detected");
    QTest::newRow("jpeg") << ImageFormat::Jpeg << QByteArray("jpeg");
    QTest::newRow("png") << ImageFormat::Png << QByteArray("png");
    QTest::newRow("gif") << ImageFormat::Gif << QByteArray("gif");
    QTest::newRow("bmp") << ImageFormat::Bmp << QByteArray("bmp");
}

void TestFixtureMedia::pictureDecodesByContent() {
    QFETCH(ImageFormat, format);
    QFETCH(QByteArray, detected);
    // The ending says nothing about the content, as in the phone app's folders.
    const QString path = m_dir.filePath(QString("sub/%1.pic").arg(QTest::currentDataTag()));
    // The test creates no "sub" folder, so the read below succeeds only if writePicture produces
    // the whole path.
    writePicture(path, format, QSize(173, 91), 5);
    QImageReader reader(path);
    QCOMPARE(reader.format(), detected);
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(image.size(), QSize(173, 91));
    // Not a blank canvas: a generated picture has many colours.
    QSet<QRgb> colours;
    // Sampling every seventh pixel of 173 × 91 reads 25 × 13 = 325 points, and more than ten of
    // them must differ in colour.
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            colours << image.pixel(x, y);
    QVERIFY(colours.size() > 10);
}

void TestFixtureMedia::gifKeepsEveryPixel_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("one pixel") << QSize(1, 1);
    QTest::newRow("exactly one clear run") << QSize(254, 1);
    QTest::newRow("many runs, odd width") << QSize(301, 127);
}

void TestFixtureMedia::gifKeepsEveryPixel() {
    QFETCH(QSize, size);
    QImage source(size, QImage::Format_Indexed8);
    QList<QRgb> palette;
    // Each index gets a distinct red value, so colours that match after decoding mean every index
    // survived the encoding.
    for (int i = 0; i < 256; ++i)
        palette << qRgb(i, 255 - i, (i * 37) & 0xFF);
    source.setColorTable(palette);
    // Pixel values vary along both axes. For example, x 2 and y 3 give (14 + 39 + 6) % 256 = 59.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            source.setPixel(x, y, static_cast<uint>((x * 7 + y * 13 + x * y) % 256));

    QByteArray bytes = GifWriter::encode(source);
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    QCOMPARE(reader.format(), QByteArray("gif"));
    const QImage decoded = reader.read();
    QVERIFY2(!decoded.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(decoded.size(), size);
    // Alpha is forced opaque on both sides, so only the colour is compared.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            QCOMPARE(decoded.pixel(x, y) | 0xFF000000u, source.pixel(x, y) | 0xFF000000u);
}

void TestFixtureMedia::amrFramesAreMode122() {
    // A length of 1000 gives 50 frames of 32 bytes each, one frame per 20 ms. Every frame starts
    // with the same byte, the same seed reproduces the bytes exactly, and a different seed changes
    // them.
    const QByteArray frames = encodeAmrFrames(1000, 3);
    QCOMPARE(frames.size(), 50 * 32);
    for (int i = 0; i < frames.size(); i += 32)
        QCOMPARE(static_cast<quint8>(frames.at(i)), quint8(0x3C));
    QVERIFY(frames != encodeAmrFrames(1000, 4));
    QCOMPARE(frames, encodeAmrFrames(1000, 3));
}

void TestFixtureMedia::amrDecodesToSpeechLengthWithFfmpeg() {
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    if (ffmpeg.isEmpty())
        QSKIP("ffmpeg is not installed");
    const QString amr = m_dir.filePath("voice.amr");
    QFile file(amr);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The "#!AMR\n" header marks the file as AMR so ffmpeg can read the raw frames after it.
    file.write("#!AMR\n" + encodeAmrFrames(2000, 9));
    file.close();

    QProcess process;
    // ffmpeg writes raw signed 16-bit little-endian mono samples at 8 kHz to standard output, two
    // bytes per sample.
    process.start(ffmpeg, {"-v", "error", "-i", amr, "-f", "s16le", "-ar", "8000", "-ac", "1", "-"});
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
    const QByteArray pcm = process.readAllStandardOutput();
    const qsizetype samples = pcm.size() / 2;
    // 2000 ms at 8000 Hz is 16,000 samples. The 320 margin allows two 20 ms frames of 160 samples
    // either way.
    QVERIFY2(std::abs(samples - 16000) <= 320, qPrintable(QString::number(samples)));

    const auto* data = reinterpret_cast<const qint16*>(pcm.constData());
    double energy = 0;
    int peak = 0;
    for (qsizetype i = 0; i < samples; ++i) {
        energy += double(data[i]) * data[i];
        peak = std::max(peak, std::abs(int(data[i])));
    }
    const double rms = std::sqrt(energy / samples);
    // The RMS and peak thresholds separate speech-like sound from silence or near silence.
    QVERIFY2(rms > 500 && peak > 3000, qPrintable(QString("rms %1 peak %2").arg(rms).arg(peak)));
}

QTEST_GUILESS_MAIN(TestFixtureMedia)
#include "tst_FixtureMedia.moc"
