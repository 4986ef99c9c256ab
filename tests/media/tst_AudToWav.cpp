// Voice conversion through the converter library: result codes, size limit, temporary files.
#include "RecordFixture.h"
#include "media/AudToWav.h"
#include "media/PcmBuffer.h"
#include "media/VoiceConverter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Registering the type lets QTest data columns and QFETCH carry VoiceOutcome values in the
// data-driven cases.
Q_DECLARE_METATYPE(VoiceOutcome)

class TestAudToWav : public QObject {
    Q_OBJECT

    QTemporaryDir m_records;
    // Holds the intermediate AMR copy and the resulting WAV. init empties it before each case, so
    // tempFiles() shows only what that case left.
    QTemporaryDir m_temp;
    QStringList m_warnings;
    // Counts calls to the processEvents hook. Cases use the count to tell how far a conversion
    // got: 0 when it stopped before loading the library, 1 when loading or finding the export
    // failed, 2 when the converter was called.
    int m_eventPasses = 0;

    // Sends warnings and event passes into this object's fields instead of to a user interface, so
    // each case can check them.
    AudConversion conversion(const QString& libraryFolder) {
        AudConversion how;
        how.libraryFolder = libraryFolder;
        how.tempFolder = m_temp.path();
        how.warn = [this](const QString& text) { m_warnings << text; };
        how.processEvents = [this] { ++m_eventPasses; };
        return how;
    }
    static QString realLibrary() { return qEnvironmentVariable("TALVIK_BIN_DIR"); }
    // Folder of one fake converter (NoExport, Silent or Throwing), whose behaviour each case
    // relies on.
    static QString fake(const char* name) { return QString(FAKE_AUD_DIR) + "/" + name; }

    // Returns an empty path when the record cannot be written in full.
    QString writeAud(const QString& name, const QByteArray& content) {
        const QString path = m_records.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size())
            return {};
        return path;
    }
    QStringList tempFiles() const { return QDir(m_temp.path()).entryList(QDir::Files); }

  private slots:
    void init() {
        m_warnings.clear();
        m_eventPasses = 0;
        for (const QString& f : tempFiles())
            QFile::remove(m_temp.filePath(f));
    }

    void convertsToTemporaryWav() {
        const QString aud = writeAud("1234.aud", fixture::encodeAmrFrames(1500, 7));
        const WavFile converted = AudToWav(aud, conversion(realLibrary()));
        const QString wav = converted.path;
        // The WAV goes to the temp folder, named after the record, not beside the record.
        QCOMPARE(wav, QDir(m_temp.path()).filePath("1234.wav"));
        QCOMPARE(converted.outcome, VoiceOutcome::Converted);
        PcmBuffer pcm;
        QVERIFY(PcmBuffer::readWav(wav, pcm));
        QCOMPARE(pcm.sampleRate, 8000);
        QCOMPARE(pcm.channels, 1);
        // Each 20 ms frame at 8000 Hz mono is 160 16-bit samples, or 320 bytes. 75 frames make
        // 24000 bytes, or 1.5 s of speech.
        QCOMPARE(pcm.bytes.size(), 75 * 320);
        // The AMR file is gone; only the WAV stays for the player.
        QCOMPARE(tempFiles(), QStringList{"1234.wav"});
        QCOMPARE(m_eventPasses, 2);
        QVERIFY(m_warnings.isEmpty());
    }

    void namedAfterTextBeforeFirstDot() {
        const QString aud = writeAud("77.aud.old", fixture::encodeAmrFrames(100));
        // The name is the text before the first dot: "77.aud.old" gives "77.wav".
        QCOMPARE(QFileInfo(AudToWav(aud, conversion(realLibrary())).path).fileName(), QString("77.wav"));
    }

    void sizeLimit_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("converted");
        QTest::newRow("99000 bytes") << 99000 << true;
        QTest::newRow("99001 bytes") << 99001 << false;
    }
    void sizeLimit() {
        QFETCH(int, size);
        QFETCH(bool, converted);
        // 12.2k frames of 32 bytes, filled up with one-byte no-data frames to the exact size.
        QByteArray frames = fixture::encodeAmrFrames(62000, 3).left(size);
        // Trace for 99001: 99001 % 32 is 25, so the data is cut to 98976 bytes and 25 one-byte
        // frames are added. For 99000 the same 98976 bytes get 24 of them.
        frames = frames.left(frames.size() - frames.size() % 32);
        frames += QByteArray(size - frames.size(), char(15 << 3));
        QCOMPARE(frames.size(), size);
        const WavFile result = AudToWav(writeAud("5.aud", frames), conversion(realLibrary()));
        if (converted) {
            QCOMPARE(result.outcome, VoiceOutcome::Converted);
            QVERIFY(QFile::exists(result.path));
            QVERIFY(m_warnings.isEmpty());
        } else {
            // Over the limit the record is refused as Missing with a warning, and no temporary
            // file is created.
            QCOMPARE(result.outcome, VoiceOutcome::Missing);
            QVERIFY(result.path.isEmpty());
            QCOMPARE(m_warnings, QStringList{"哪里找的 aud 这么大，拒绝解码！"});
            QVERIFY(tempFiles().isEmpty());
        }
    }

    void missingFileIsCodeZero() {
        QCOMPARE(AudToWav(m_records.filePath("absent.aud"), conversion(realLibrary())).outcome,
                 VoiceOutcome::Missing);
        QVERIFY(m_warnings.isEmpty());
        // No event pass means the conversion stopped before touching the converter library.
        QCOMPARE(m_eventPasses, 0);
    }

    void converterFailures_data() {
        QTest::addColumn<QString>("libraryFolder");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<VoiceOutcome>("outcome");
        QTest::addColumn<int>("eventPasses");
        const QByteArray speech = fixture::encodeAmrFrames(400, 2);
        // The empty folder is created in the case body, because data rows are built before the
        // case runs.
        QTest::newRow("no library beside the program")
            << m_temp.filePath("empty-folder") << speech << VoiceOutcome::NoLibrary << 1;
        QTest::newRow("library without the export")
            << fake("NoExport") << speech << VoiceOutcome::NoLibraryEntry << 1;
        QTest::newRow("converter writes nothing") << fake("Silent") << speech << VoiceOutcome::NoWav << 2;
        // The real converter fails on a SILK header and on an empty file, so no WAV appears and
        // the outcome is NoWav after two passes.
        QTest::newRow("newer voice format")
            << realLibrary() << QByteArray("\x02#!SILK_V3\x0c\x00\xa1\xb2", 14) << VoiceOutcome::NoWav << 2;
        QTest::newRow("empty voice file") << realLibrary() << QByteArray() << VoiceOutcome::NoWav << 2;
    }
    void converterFailures() {
        QFETCH(QString, libraryFolder);
        QFETCH(QByteArray, content);
        QFETCH(VoiceOutcome, outcome);
        QFETCH(int, eventPasses);
        // The folder must exist but hold no library. mkpath on an existing folder is harmless.
        QDir().mkpath(m_temp.filePath("empty-folder"));
        const WavFile result = AudToWav(writeAud("9.aud", content), conversion(libraryFolder));
        QCOMPARE(result.outcome, outcome);
        QVERIFY(result.path.isEmpty());
        QCOMPARE(m_eventPasses, eventPasses);
        // Whatever the failure, neither the AMR copy nor a WAV is left behind.
        QVERIFY(!QFile::exists(m_temp.filePath("9.amr")));
        QVERIFY(!QFile::exists(m_temp.filePath("9.wav")));
    }

    void staleWavIsNotTakenForOutput() {
        QFile stale(m_temp.filePath("9.wav"));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("left from an earlier conversion");
        stale.close();
        // Silent writes nothing, so NoWav here shows that a 9.wav already present is not taken for
        // the converter's output.
        QCOMPARE(
            AudToWav(writeAud("9.aud", fixture::encodeAmrFrames(100)), conversion(fake("Silent"))).outcome,
            VoiceOutcome::NoWav);
    }

    void exceptionInConverterIsSwallowed() {
        const WavFile result =
            AudToWav(writeAud("3.aud", fixture::encodeAmrFrames(100)), conversion(fake("Throwing")));
        // Throwing writes its WAV and then throws. The exception does not escape AudToWav, and
        // because the WAV exists the outcome is Converted, with the AMR copy removed.
        QCOMPARE(result.outcome, VoiceOutcome::Converted);
        QCOMPARE(result.path, m_temp.filePath("3.wav"));
        QCOMPARE(m_eventPasses, 2);
        QVERIFY(!QFile::exists(m_temp.filePath("3.amr")));
    }

    void unwritableTempFolderIsCodeTwo() {
        AudConversion how = conversion(realLibrary());
        how.tempFolder = m_temp.filePath("no/such/folder");
        // With no temp folder the AMR copy cannot be written, so the conversion stops as NoAmrFile
        // before the library is loaded (zero passes).
        QCOMPARE(AudToWav(writeAud("4.aud", fixture::encodeAmrFrames(100)), how).outcome,
                 VoiceOutcome::NoAmrFile);
        QCOMPARE(m_eventPasses, 0);
    }

    // The player's words for each outcome, codes as the user has always been shown them.
    void outcomeMessages_data() {
        QTest::addColumn<VoiceOutcome>("outcome");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << VoiceOutcome::Missing << "解码失败!未检测到生成文件！ Code:0001";
        QTest::newRow("no WAV") << VoiceOutcome::NoWav << "解码失败! Code:0093";
        QTest::newRow("no AMR file") << VoiceOutcome::NoAmrFile << "解码失败! Code:0086";
        QTest::newRow("no library") << VoiceOutcome::NoLibrary << "装载libAud.so失败! Code:00066";
        QTest::newRow("no library entry")
            << VoiceOutcome::NoLibraryEntry << "获取libAud.so位址失败! Code:0077";
        QTest::newRow("SILK damaged") << VoiceOutcome::SilkDamaged << "SILK 语音已损坏，无法解码! Code:0095";
        QTest::newRow("converted") << VoiceOutcome::Converted << "";
    }
    void outcomeMessages() {
        QFETCH(VoiceOutcome, outcome);
        QFETCH(QString, message);
        // Each outcome maps to fixed text, and Converted maps to empty text.
        QCOMPARE(voiceOutcomeMessage(outcome), message);
    }
};

// Runs without a GUI application. The moc include supplies Q_OBJECT's meta code for a class
// defined in this .cpp.
QTEST_GUILESS_MAIN(TestAudToWav)
#include "tst_AudToWav.moc"
