// Reading WAV files, peak levels per block, and the waveform picture drawn from them.
#include "WavFixture.h"
#include "media/PcmBuffer.h"
#include "media/WaveformImage.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using wavfixture::wavBytes;

class TestPcmLevels : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // Every call overwrites the same t.wav and returns its path.
    QString write(const QByteArray& bytes) {
        const QString path = m_dir.filePath("t.wav");
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        return path;
    }

  private slots:
    void readsPcm() {
        PcmBuffer pcm;
        // Four 16-bit samples in two channels make 8 bytes, two frames. Bytes per second are 22050
        // × 2 channels × 2 bytes = 88200.
        QVERIFY(PcmBuffer::readWav(write(wavBytes({1, -2, 3, -4}, 22050, 2)), pcm));
        QCOMPARE(pcm.sampleRate, 22050);
        QCOMPARE(pcm.channels, 2);
        QCOMPARE(pcm.bytes.size(), 8);
        QCOMPARE(pcm.bytesPerSecond(), qint64(22050 * 4));
    }

    void skipsOtherChunksAndKeepsWholeFrames() {
        QByteArray bytes = wavBytes({100, 200, 300}, 8000, 1);
        // A LIST chunk of odd size (padded) before "data", and a data size larger than the file.
        bytes.insert(36, QByteArray("LIST\x03\0\0\0abc\0", 12));
        // Dropping a byte leaves 5 of the 6 data bytes, while the header still claims 6.
        bytes.chop(1);
        PcmBuffer pcm;
        QVERIFY(PcmBuffer::readWav(write(bytes), pcm));
        // Only whole 2-byte frames are kept, so 5 bytes give 4.
        QCOMPARE(pcm.bytes.size(), 4);
    }

    void rejectsWhatItCannotPlay_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("8-bit") << wavBytes({1, 2}, 8000, 1, 8);
        // Format tag 3 is IEEE float in WAV headers.
        QTest::newRow("float") << wavBytes({1, 2}, 8000, 1, 16, 3);
        // The first 36 bytes stop before the data chunk.
        QTest::newRow("no data chunk") << wavBytes({}, 8000, 1).left(36);
        QTest::newRow("not RIFF") << QByteArray("#!AMR\n0123456789");
        QTest::newRow("zero channels") << wavBytes({1}, 8000, 0);
    }
    void rejectsWhatItCannotPlay() {
        QFETCH(QByteArray, bytes);
        PcmBuffer pcm;
        QVERIFY(!PcmBuffer::readWav(write(bytes), pcm));
    }

    void peakLevelPerChannel() {
        PcmBuffer mono;
        QVERIFY(PcmBuffer::readWav(write(wavBytes({10, -300, 200, -32768, 5}, 8000, 1)), mono));
        // Bytes 0 to 5 hold 10, -300 and 200, so the peak is 300 in both halves, since mono fills
        // both.
        QCOMPARE(mono.peakLevel(0, 6), quint32(300 | (300 << 16)));
        // -32768 gives 32768, which still fits a 16-bit half.
        QCOMPARE(mono.peakLevel(6, 4), quint32(32768u | (32768u << 16)));
        // A length past the end is cut at the last sample, 5.
        QCOMPARE(mono.peakLevel(8, 100), quint32(5 | (5 << 16)));
        // A zero length and an offset past the end both give 0.
        QCOMPARE(mono.peakLevel(10, 0), quint32(0));
        QCOMPARE(mono.peakLevel(50, 10), quint32(0));

        PcmBuffer stereo;
        QVERIFY(PcmBuffer::readWav(write(wavBytes({1000, -20, -3000, 40, 7, 7}, 8000, 2)), stereo));
        // The frames are (1000,-20), (-3000,40) and (7,7). The first 8 bytes cover two frames:
        // left peak 3000 in the low half, right peak 40 in the high half.
        QCOMPARE(stereo.peakLevel(0, 8), quint32(3000 | (40 << 16)));
        // An offset inside a frame starts at that frame.
        QCOMPARE(stereo.peakLevel(5, 4), quint32(3000 | (40 << 16)));
    }

    void waveformColumns() {
        const int height = 57;  // half is 28
        // The columns are silence, half on both sides, full left with a quarter right, and full
        // right only.
        const QList<quint32> levels = {0, 16384 | (16384u << 16), 32768u | (8192u << 16), 32768u << 16};
        const QImage image = WaveformImage::draw(levels, height);
        QCOMPARE(image.size(), QSize(4, height));
        // Alpha is masked off, so only the colour is compared.
        const QRgb lime = qRgb(0, 255, 0) & 0xFFFFFF, black = qRgb(0, 0, 0) & 0xFFFFFF;
        bool onlyLimeOnBlack = true;
        // Returns the first and last lime rows of column x, or -1,-1 if none, and clears
        // onlyLimeOnBlack on any other colour.
        auto litRows = [&](int x) {
            QPair<int, int> range{-1, -1};
            for (int y = 0; y < height; ++y) {
                const QRgb c = image.pixel(x, y) & 0xFFFFFF;
                onlyLimeOnBlack = onlyLimeOnBlack && (c == lime || c == black);
                if (c == lime) {
                    if (range.first < 0)
                        range.first = y;
                    range.second = y;
                }
            }
            return range;
        };
        // Left level rises above the middle, right level falls below it.
        QCOMPARE(litRows(0), qMakePair(28, 28));
        // Half of 28 is 14, so the lit rows run from 14 to 42.
        QCOMPARE(litRows(1), qMakePair(14, 42));
        // The full left level reaches row 0; the quarter right level reaches 28 + 7 = 35.
        QCOMPARE(litRows(2), qMakePair(0, 35));
        // The full right level reaches the bottom row, 56.
        QCOMPARE(litRows(3), qMakePair(28, 56));
        QVERIFY(onlyLimeOnBlack);
    }

    // No levels give a null image.
    void emptyLevelsGiveNoPicture() { QVERIFY(WaveformImage::draw({}, 57).isNull()); }
};

// No application object is created; these tests only read files and draw a QImage.
QTEST_APPLESS_MAIN(TestPcmLevels)
#include "tst_PcmLevels.moc"
