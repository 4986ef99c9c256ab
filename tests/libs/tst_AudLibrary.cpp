// The converter library against an independent decoder (ffmpeg) and against damaged input.
#include "RecordFixture.h"
#include "aud/AudInterface.h"

#include <QFile>
#include <QLibrary>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cmath>

namespace {

// Reads 16-bit little-endian samples; integer division drops an odd trailing byte, so 321 bytes
// give 160 samples.
QVector<qint16> samplesOf(const QByteArray& raw) {
    QVector<qint16> out(raw.size() / 2);
    for (int i = 0; i < out.size(); ++i)
        out[i] = qFromLittleEndian<qint16>(raw.constData() + 2 * i);
    return out;
}

// The sum of squares, in double so it cannot overflow. It serves both the loudness ratio and the
// normalization of the correlation.
double energy(const QVector<qint16>& s) {
    double sum = 0;
    for (qint16 v : s)
        sum += double(v) * v;
    return sum;
}

}  // namespace

class TestAudLibrary : public QObject {
    Q_OBJECT

    QLibrary m_library;
    Aud2WavFunction m_aud2Wav = nullptr;
    // One folder for the whole class; every conversion reuses the same file names inside it.
    QTemporaryDir m_dir;

    // Rewrites in.amr and deletes out.wav first, so a WAV left by an earlier case cannot pass for
    // fresh output. It returns the library's own result code. matchesFfmpeg later feeds the same
    // in.amr to ffmpeg.
    int convert(const QByteArray& amr, QString* wavPath = nullptr, const char* access = AUD_ACCESS_STRING) {
        const QString in = m_dir.filePath("in.amr");
        const QString out = m_dir.filePath("out.wav");
        QFile::remove(out);
        fixture::writeBytes(in, amr);
        if (wavPath)
            *wavPath = out;
        return m_aud2Wav(QFile::encodeName(in).constData(), QFile::encodeName(out).constData(), access);
    }

  private slots:
    // Loads libAud.so from TALVIK_BIN_DIR and resolves the export; any failure here fails every
    // test of the class.
    void initTestCase() {
        const QString bin = qEnvironmentVariable("TALVIK_BIN_DIR");
        QVERIFY2(!bin.isEmpty(), "TALVIK_BIN_DIR names the folder the library is built into");
        m_library.setFileName(bin + "/libAud.so");
        QVERIFY2(m_library.load(), qPrintable(m_library.errorString()));
        m_aud2Wav = reinterpret_cast<Aud2WavFunction>(m_library.resolve(AUD_EXPORT_NAME));
        QVERIFY(m_aud2Wav);
        QVERIFY(m_dir.isValid());
    }

    void matchesFfmpeg_data() {
        QTest::addColumn<int>("ms");
        QTest::addColumn<uint>("seed");
        QTest::newRow("1.5 s") << 1500 << 1u;
        QTest::newRow("7 s") << 7000 << 5u;
        // 20 ms is exactly one frame, the smallest input that still yields sound.
        QTest::newRow("one frame") << 20 << 3u;
    }
    void matchesFfmpeg() {
        QFETCH(int, ms);
        QFETCH(uint, seed);
        const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
        QVERIFY2(!ffmpeg.isEmpty(), "ffmpeg is installed by scripts/deps.sh");
        // The six-byte magic line, then the encoded frames.
        const QByteArray amr = "#!AMR\n" + fixture::encodeAmrFrames(ms, seed);
        QString wav;
        QCOMPARE(convert(amr, &wav), int(AudOk));
        const QByteArray ours = fixture::readBytes(wav);

        // Header: RIFF/WAVE, PCM, mono, 8000 Hz, 16 bits, sizes consistent with the file.
        QVERIFY(ours.size() > 44);
        QCOMPARE(ours.left(4), QByteArray("RIFF"));
        // The RIFF size counts everything after its own 8 bytes, and the data size everything
        // after the 44-byte header.
        QCOMPARE(qFromLittleEndian<quint32>(ours.constData() + 4), quint32(ours.size() - 8));
        QCOMPARE(ours.mid(8, 8), QByteArray("WAVEfmt "));
        QCOMPARE(qFromLittleEndian<quint16>(ours.constData() + 20), quint16(1));
        QCOMPARE(qFromLittleEndian<quint16>(ours.constData() + 22), quint16(1));
        QCOMPARE(qFromLittleEndian<quint32>(ours.constData() + 24), quint32(8000));
        // Byte rate = 8000 samples a second × 2 bytes for mono 16-bit.
        QCOMPARE(qFromLittleEndian<quint32>(ours.constData() + 28), quint32(16000));
        QCOMPARE(qFromLittleEndian<quint16>(ours.constData() + 34), quint16(16));
        QCOMPARE(ours.mid(36, 4), QByteArray("data"));
        QCOMPARE(qFromLittleEndian<quint32>(ours.constData() + 40), quint32(ours.size() - 44));
        const QVector<qint16> mine = samplesOf(ours.mid(44));

        const QString raw = m_dir.filePath("ffmpeg.raw");
        QProcess process;
        // Asks ffmpeg for raw signed 16-bit little-endian mono at 8000 Hz, so its output has no
        // header to strip and lines up with ours sample by sample.
        process.start(ffmpeg, {"-v", "error", "-y", "-i", m_dir.filePath("in.amr"), "-f", "s16le", "-ac", "1",
                               "-ar", "8000", raw});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 0);
        const QVector<qint16> theirs = samplesOf(fixture::readBytes(raw));

        // Each 20 ms frame gives 160 samples at 8000 Hz: 1500 ms is 75 frames, or 12000 samples,
        // and 20 ms is 160.
        QCOMPARE(mine.size(), (ms / 20) * 160);
        QCOMPARE(mine.size(), theirs.size());
        const double e1 = energy(mine), e2 = energy(theirs);
        QVERIFY(e1 > 0);
        // ffmpeg's own decoder is not bit-exact with the reference codec (its post-filter gain
        // differs by up to about 2.5 dB here), so the energies agree within 3 dB.
        const double ratio = e1 / e2;
        QVERIFY2(ratio > 0.5 && ratio < 2.0, qPrintable(QString("energy %1 vs %2").arg(e1).arg(e2)));
        // Same signal, not just the same loudness: sample by sample they correlate closely.
        double cross = 0;
        for (int i = 0; i < mine.size(); ++i)
            cross += double(mine[i]) * theirs[i];
        // Normalized cross-correlation: 1 means the same waveform up to a gain factor. A gain
        // difference passes, but a shift in time or a distorted waveform pulls the value down.
        QVERIFY2(cross / std::sqrt(e1 * e2) > 0.98, qPrintable(QString::number(cross / std::sqrt(e1 * e2))));
    }

    // Input that is not (or no longer) a sound: no WAV, and never a crash.
    void badInputWritesNothing_data() {
        QTest::addColumn<QByteArray>("amr");
        const QByteArray frames = fixture::encodeAmrFrames(200, 2);
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("magic only") << QByteArray("#!AMR\n");
        // A 16-byte WAV-style header stands where the magic should be; the explicit length keeps
        // the zero bytes.
        QTest::newRow("not AMR at all") << QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16) + frames;
        QTest::newRow("newer voice format behind the magic")
            << QByteArray("#!AMR\n\x02#!SILK_V3\x0c\x00\xa1\xb2\xc3\xd4\xe5\xf6\x07\x18\x29\x3a\x4b", 29);
        QTest::newRow("wide-band file") << "#!AMR-WB\n" + frames;
        // 12 << 3 puts 12 in the frame-type field, the way 15 << 3 marks a no-data frame elsewhere
        // in this file.
        QTest::newRow("unknown frame type") << QByteArray("#!AMR\n") + char(12 << 3) + QByteArray(40, '\x11');
        QTest::newRow("first frame cut short") << QByteArray("#!AMR\n") + frames.left(20);
        // Only the first frame's header byte changes; the frames after it are untouched.
        QTest::newRow("padding bits set") << QByteArray("#!AMR\n") + char(0x3D) + frames.mid(1);
    }
    // Failure must leave neither the target nor a .part file beside it.
    void badInputWritesNothing() {
        QFETCH(QByteArray, amr);
        QString wav;
        QVERIFY(convert(amr, &wav) != AudOk);
        QVERIFY(!QFile::exists(wav));
        QVERIFY(!QFile::exists(wav + ".part"));
    }

    // A damaged tail keeps the speech before it.
    void damageAfterGoodFramesKeepsThem_data() {
        QTest::addColumn<QByteArray>("tail");
        // A frame header followed by too few bytes to complete the frame.
        QTest::newRow("truncated last frame") << QByteArray("\x3c\x11\x22", 3);
        QTest::newRow("unknown frame type") << QByteArray(1, char(13 << 3)) + QByteArray(31, '\x55');
    }
    void damageAfterGoodFramesKeepsThem() {
        QFETCH(QByteArray, tail);
        const QByteArray frames = fixture::encodeAmrFrames(400, 4);
        QString wav;
        QCOMPARE(convert("#!AMR\n" + frames + tail, &wav), int(AudOk));
        // 400 ms is 20 frames of 160 samples × 2 bytes = 320 bytes each, plus the 44-byte header;
        // the damaged tail adds nothing.
        QCOMPARE(fixture::readBytes(wav).size(), 44 + 20 * 320);
    }

    void noDataFramesKeepTime() {
        // Frame type 15 carries no speech but still stands for 20 ms.
        const QByteArray frames = fixture::encodeAmrFrames(100, 6) + QByteArray(3, char(15 << 3));
        QString wav;
        QCOMPARE(convert("#!AMR\n" + frames, &wav), int(AudOk));
        // 100 ms gives 5 frames, plus the 3 no-data frames, makes 8 × 320 bytes after the header.
        QCOMPARE(fixture::readBytes(wav).size(), 44 + 8 * 320);
    }

    void wrongAccessStringIsRefused_data() {
        QTest::addColumn<QByteArray>("access");
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("other digits") << QByteArray("0000000000000000");
        // The first 15 characters of the real string, so a prefix alone is not accepted.
        QTest::newRow("prefix") << QByteArray(AUD_ACCESS_STRING).left(15);
    }
    void wrongAccessStringIsRefused() {
        QFETCH(QByteArray, access);
        QString wav;
        QCOMPARE(convert("#!AMR\n" + fixture::encodeAmrFrames(100), &wav, access.constData()),
                 int(AudAccessRefused));
        QVERIFY(!QFile::exists(wav));
    }

    // A missing input file and a null input path are told apart by distinct codes, and neither
    // creates the output.
    void missingInputAndNullArguments() {
        const QByteArray out = QFile::encodeName(m_dir.filePath("none.wav"));
        QCOMPARE(m_aud2Wav(QFile::encodeName(m_dir.filePath("absent.amr")).constData(), out.constData(),
                           AUD_ACCESS_STRING),
                 int(AudCannotRead));
        QCOMPARE(m_aud2Wav(nullptr, out.constData(), AUD_ACCESS_STRING), int(AudBadArguments));
        QVERIFY(!QFile::exists(m_dir.filePath("none.wav")));
    }

    void unwritableTargetLeavesNothing() {
        QString wav;
        fixture::writeBytes(m_dir.filePath("in.amr"), "#!AMR\n" + fixture::encodeAmrFrames(100));
        // The parent folder does not exist, so the output cannot be opened.
        const QByteArray target = QFile::encodeName(m_dir.filePath("no-such-folder/out.wav"));
        QCOMPARE(m_aud2Wav(QFile::encodeName(m_dir.filePath("in.amr")).constData(), target.constData(),
                           AUD_ACCESS_STRING),
                 int(AudCannotWrite));
    }

    // Empty frames cost one byte for 20 ms each: without a bound a file of them inflates to
    // gigabytes, past what a WAV header can state. Ten minutes pass; anything longer is refused
    // before a byte is written.
    void lengthLimit_data() {
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("result");
        // 30000 frames × 20 ms = 600 s; the WAV is 44 + 30000 × 320 = 9,600,044 bytes.
        QTest::newRow("ten minutes") << 30000 << int(AudOk);
        QTest::newRow("one frame more") << 30001 << int(AudTooLong);
        // Inflated, these 13 million one-byte frames would need 4,160,000,044 bytes of WAV.
        QTest::newRow("13 MB of empty frames") << 13 * 1000 * 1000 << int(AudTooLong);
    }
    void lengthLimit() {
        QFETCH(int, frames);
        QFETCH(int, result);
        QString wav;
        // The magic followed by N one-byte no-data frames.
        QCOMPARE(convert("#!AMR\n" + QByteArray(frames, char(15 << 3)), &wav), result);
        if (result != AudOk) {
            QVERIFY(!QFile::exists(wav));
            QVERIFY(!QFile::exists(wav + ".part"));
            return;
        }
        const QByteArray out = fixture::readBytes(wav);
        QCOMPARE(out.size(), 44 + frames * 320);
        QCOMPARE(qFromLittleEndian<quint32>(out.constData() + 4), quint32(out.size() - 8));
        QCOMPARE(qFromLittleEndian<quint32>(out.constData() + 40), quint32(out.size() - 44));
    }

    // Mutated voice files over a fixed seed: whatever the converter makes of them, it never
    // crashes, and a WAV it writes states its own size and holds no more than the input's frames.
    void mutatedFilesStayBounded() {
        const QByteArray clean = "#!AMR\n" + fixture::encodeAmrFrames(1000, 9);
        // A linear congruential generator with a fixed start, so every run makes the same 400
        // inputs and a failing round number names a reproducible file. The shift drops the weakest
        // low bits before the modulo.
        quint32 state = 20131;
        auto next = [&state](quint32 below) {
            state = state * 1664525u + 1013904223u;
            return (state >> 8) % below;
        };
        for (int round = 0; round < 400; ++round) {
            QByteArray amr = clean;
            // Between 1 and 8 edits per round.
            const int edits = 1 + int(next(8));
            for (int e = 0; e < edits && !amr.isEmpty(); ++e) {
                const int at = int(next(quint32(amr.size())));
                // The edit is one of four kinds: overwrite a byte, insert 1 to 64 copies of one
                // byte, remove 1 to 32 bytes (clipped at the end), or truncate. Once the input is
                // empty, editing stops.
                switch (next(4)) {
                    case 0:
                        amr[at] = char(next(256));
                        break;
                    case 1:
                        amr.insert(at, QByteArray(int(next(64)) + 1, char(next(256))));
                        break;
                    case 2:
                        amr.remove(at, int(next(32)) + 1);
                        break;
                    default:
                        amr.truncate(at);
                }
            }
            QString wav;
            const int code = convert(amr, &wav);
            const QByteArray out = fixture::readBytes(wav);
            if (code != AudOk) {
                QVERIFY2(!QFile::exists(wav), qPrintable(QString("round %1").arg(round)));
                continue;
            }
            // A successful conversion holds at least one whole frame after the header.
            QVERIFY2(out.size() >= 44 + 320, qPrintable(QString("round %1").arg(round)));
            QCOMPARE(qFromLittleEndian<quint32>(out.constData() + 4), quint32(out.size() - 8));
            QCOMPARE(qFromLittleEndian<quint32>(out.constData() + 40), quint32(out.size() - 44));
            QCOMPARE((out.size() - 44) % 320, 0);
            // Each frame takes at least one input byte after the six-byte magic, so the output
            // cannot hold more frames than that.
            QVERIFY2((out.size() - 44) / 320 <= amr.size() - 6, qPrintable(QString("round %1").arg(round)));
        }
    }
};

QTEST_GUILESS_MAIN(TestAudLibrary)
#include "tst_AudLibrary.moc"
