// Voice conversion through the converter library: result codes, size limit, temporary files.
#include "RecordFixture.h"
#include "media/AudToWav.h"
#include "media/PcmBuffer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestAudToWav : public QObject {
    Q_OBJECT

    QTemporaryDir m_records;
    QTemporaryDir m_temp;
    QStringList m_warnings;
    int m_eventPasses = 0;

    AudConversion conversion(const QString& libraryFolder) {
        AudConversion how;
        how.libraryFolder = libraryFolder;
        how.tempFolder = m_temp.path();
        how.warn = [this](const QString& text) { m_warnings << text; };
        how.processEvents = [this] { ++m_eventPasses; };
        return how;
    }
    static QString realLibrary() { return qEnvironmentVariable("TALVIK_BIN_DIR"); }
    static QString fake(const char* name) { return QString(FAKE_AUD_DIR) + "/" + name; }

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
        const QString wav = AudToWav(aud, conversion(realLibrary()));
        QCOMPARE(wav, QDir(m_temp.path()).filePath("1234.wav"));
        QVERIFY(!isAudCode(wav));
        PcmBuffer pcm;
        QVERIFY(PcmBuffer::readWav(wav, pcm));
        QCOMPARE(pcm.sampleRate, 8000);
        QCOMPARE(pcm.channels, 1);
        QCOMPARE(pcm.bytes.size(), 75 * 320);
        // The AMR file is gone; only the WAV stays for the player.
        QCOMPARE(tempFiles(), QStringList{"1234.wav"});
        QCOMPARE(m_eventPasses, 2);
        QVERIFY(m_warnings.isEmpty());
    }

    void namedAfterTextBeforeFirstDot() {
        const QString aud = writeAud("77.aud.old", fixture::encodeAmrFrames(100));
        QCOMPARE(QFileInfo(AudToWav(aud, conversion(realLibrary()))).fileName(), QString("77.wav"));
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
        frames = frames.left(frames.size() - frames.size() % 32);
        frames += QByteArray(size - frames.size(), char(15 << 3));
        QCOMPARE(frames.size(), size);
        const QString result = AudToWav(writeAud("5.aud", frames), conversion(realLibrary()));
        if (converted) {
            QVERIFY2(!isAudCode(result), qPrintable(result));
            QVERIFY(QFile::exists(result));
            QVERIFY(m_warnings.isEmpty());
        } else {
            QCOMPARE(result, QString("0"));
            QCOMPARE(m_warnings, QStringList{"哪里找的 aud 这么大，拒绝解码！"});
            QVERIFY(tempFiles().isEmpty());
        }
    }

    void missingFileIsCodeZero() {
        QCOMPARE(AudToWav(m_records.filePath("absent.aud"), conversion(realLibrary())), QString("0"));
        QVERIFY(m_warnings.isEmpty());
        QCOMPARE(m_eventPasses, 0);
    }

    void converterFailures_data() {
        QTest::addColumn<QString>("libraryFolder");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("eventPasses");
        const QByteArray speech = fixture::encodeAmrFrames(400, 2);
        QTest::newRow("no library beside the program")
            << m_temp.filePath("empty-folder") << speech << "6" << 1;
        QTest::newRow("library without the export") << fake("NoExport") << speech << "7" << 1;
        QTest::newRow("converter writes nothing") << fake("Silent") << speech << "1" << 2;
        QTest::newRow("newer voice format")
            << realLibrary() << QByteArray("\x02#!SILK_V3\x0c\x00\xa1\xb2", 14) << "1" << 2;
        QTest::newRow("empty voice file") << realLibrary() << QByteArray() << "1" << 2;
    }
    void converterFailures() {
        QFETCH(QString, libraryFolder);
        QFETCH(QByteArray, content);
        QFETCH(QString, code);
        QFETCH(int, eventPasses);
        QDir().mkpath(m_temp.filePath("empty-folder"));
        const QString result = AudToWav(writeAud("9.aud", content), conversion(libraryFolder));
        QCOMPARE(result, code);
        QVERIFY(isAudCode(result));
        QCOMPARE(m_eventPasses, eventPasses);
        QVERIFY(!QFile::exists(m_temp.filePath("9.amr")));
        QVERIFY(!QFile::exists(m_temp.filePath("9.wav")));
    }

    void staleWavIsNotTakenForOutput() {
        QFile stale(m_temp.filePath("9.wav"));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("left from an earlier conversion");
        stale.close();
        QCOMPARE(AudToWav(writeAud("9.aud", fixture::encodeAmrFrames(100)), conversion(fake("Silent"))),
                 QString("1"));
    }

    void exceptionInConverterIsSwallowed() {
        const QString result =
            AudToWav(writeAud("3.aud", fixture::encodeAmrFrames(100)), conversion(fake("Throwing")));
        QCOMPARE(result, m_temp.filePath("3.wav"));
        QCOMPARE(m_eventPasses, 2);
        QVERIFY(!QFile::exists(m_temp.filePath("3.amr")));
    }

    void unwritableTempFolderIsCodeTwo() {
        AudConversion how = conversion(realLibrary());
        how.tempFolder = m_temp.filePath("no/such/folder");
        QCOMPARE(AudToWav(writeAud("4.aud", fixture::encodeAmrFrames(100)), how), QString("2"));
        QCOMPARE(m_eventPasses, 0);
    }

    void codesAndMessages_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("0") << "0"
                           << "解码失败!未检测到生成文件！ Code:0001";
        QTest::newRow("1") << "1"
                           << "解码失败! Code:0093";
        QTest::newRow("2") << "2"
                           << "解码失败! Code:0086";
        QTest::newRow("6") << "6"
                           << "装载libAud.so失败! Code:00066";
        QTest::newRow("7") << "7"
                           << "获取libAud.so位址失败! Code:0077";
        QTest::newRow("path") << "/tmp/1.wav"
                              << "";
    }
    void codesAndMessages() {
        QFETCH(QString, code);
        QFETCH(QString, message);
        QCOMPARE(audCodeMessage(code), message);
        QCOMPARE(isAudCode(code), !message.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAudToWav)
#include "tst_AudToWav.moc"
