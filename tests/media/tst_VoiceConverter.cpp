// The shared voice entry point: SILK through Node and silk-wasm, AMR through the converter library,
// chosen by the file's first bytes; damaged SILK, a missing Node or package, a stuck decoder.
#include "RecordFixture.h"
#include "browse/MessageKinds.h"
#include "media/PcmBuffer.h"
#include "media/VoiceConverter.h"
#include "media/VoiceFormat.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

class TestVoiceConverter : public QObject {
    Q_OBJECT

    QTemporaryDir m_records;
    // Output folder for the converter; each WAV takes the input's base name, so 31.aud becomes
    // 31.wav here.
    QTemporaryDir m_temp;
    // Warnings the converter reports; init clears them before each test.
    QStringList m_warnings;
    QByteArray m_silk;  // 1.5 s, with the 0x02 mark

    // A fresh AudConversion each time: the library folder from TALVIK_BIN_DIR, output into m_temp,
    // and warnings into m_warnings through a lambda capturing this, so the converter must not
    // outlive the test object.
    AudConversion conversion() {
        AudConversion how;
        how.libraryFolder = qEnvironmentVariable("TALVIK_BIN_DIR");
        how.tempFolder = m_temp.path();
        how.warn = [this](const QString& text) { m_warnings << text; };
        return how;
    }
    // The program's own setup; tests copy it and change node, script or timeout.
    static SilkProcess::Setup silk() { return SilkProcess::Setup::forProgram(); }

    // Returns an empty path when the file cannot be written in full, so a failed write shows as a
    // missing file, not a short one.
    QString writeVoice(const QString& name, const QByteArray& content) {
        const QString path = m_records.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size())
            return {};
        return path;
    }

    // A script that says it is ready and then never answers.
    QString stuckScript() {
        // The script goes into m_records like the voice files and replaces the real script in
        // stuckDecoderTimesOut.
        return writeVoice("stuck.js",
                          "process.stdout.write('{\"ready\":true}\\n');\n"
                          "process.stdin.on('data', () => {});\n");
    }

  private slots:
    void initTestCase() {
        // Without the script or Node every SILK test would fail, so initTestCase stops the whole
        // run here.
        QVERIFY(QFile::exists(silk().script));
        QVERIFY2(!silk().node.isEmpty(), "Node.js is needed: scripts/deps.sh installs it");
        m_silk = fixture::encodeSilk(1500, 5, true);
        // packetEnd counts packets from offset 10, which is only right when the file starts with
        // the 0x02 mark and the magic.
        QVERIFY(m_silk.startsWith("\x02#!SILK_V3"));
    }

    void init() { m_warnings.clear(); }

    // Only the first bytes decide: the SILK magic counts with or without one 0x02 byte in front,
    // while another leading byte, a cut-off magic or empty input falls through to non-SILK.
    void sniff_data() {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<bool>("silk");
        // The length is given explicitly so the embedded zero byte stays part of the head.
        QTest::newRow("SILK after the 0x02 mark") << QByteArray("\x02#!SILK_V3\x10\x00", 12) << true;
        QTest::newRow("SILK without the mark") << QByteArray("#!SILK_V3\x10\x00", 11) << true;
        QTest::newRow("AMR with its header") << QByteArray("#!AMR\n\x3c", 7) << false;
        QTest::newRow("AMR without a header") << QByteArray("\x3c\x48\xf5", 3) << false;
        QTest::newRow("other mark before SILK") << QByteArray("\x03#!SILK_V3", 10) << false;
        QTest::newRow("cut-off magic") << QByteArray("\x02#!SILK_V", 9) << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void sniff() {
        QFETCH(QByteArray, head);
        QFETCH(bool, silk);
        QCOMPARE(VoiceFormat::sniff(head) == VoiceFormat::Kind::Silk, silk);
    }

    // SILK must come out at 24000 Hz and AMR at 8000 Hz, each mono and about 1500 ms long.
    void eachFormatReachesItsDecoder_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("sampleRate");
        QTest::addColumn<int>("milliseconds");
        const QByteArray amr = fixture::encodeAmrFrames(1500, 5);
        QTest::newRow("SILK with the 0x02 mark") << m_silk << 24000 << 1500;
        // sliced(1) drops the leading 0x02 byte, leaving the bare magic first.
        QTest::newRow("SILK without it") << m_silk.sliced(1) << 24000 << 1500;
        QTest::newRow("AMR without a header") << amr << 8000 << 1500;
        QTest::newRow("AMR with its header") << QByteArray("#!AMR\n") + amr << 8000 << 1500;
    }
    void eachFormatReachesItsDecoder() {
        QFETCH(QByteArray, content);
        QFETCH(int, sampleRate);
        QFETCH(int, milliseconds);
        VoiceConverter converter(conversion(), silk());
        const WavFile converted = converter.toWav(writeVoice("31.aud", content));
        const QString wav = converted.path;
        QCOMPARE(converted.outcome, VoiceOutcome::Converted);
        // The WAV lands in the temporary folder under the input's base name.
        QCOMPARE(wav, m_temp.filePath("31.wav"));
        PcmBuffer pcm;
        QVERIFY(PcmBuffer::readWav(wav, pcm));
        QCOMPARE(pcm.sampleRate, sampleRate);
        QCOMPARE(pcm.channels, 1);
        // silk-wasm adds up to a frame of decoder delay at the end.
        const qint64 duration = pcm.bytes.size() * 1000 / pcm.bytesPerSecond();
        QVERIFY2(qAbs(duration - milliseconds) <= 60, qPrintable(QString::number(duration)));
    }

    void damagedSilk_data() {
        QTest::addColumn<QByteArray>("content");
        // The range is checked on the WAV's length; minMs -1 with maxMs -1 demands a refusal and
        // no WAV.
        QTest::addColumn<int>("minMs");  // -1: no WAV, a clear error
        QTest::addColumn<int>("maxMs");
        const QByteArray magic("\x02#!SILK_V3", 10);
        // Half the file plus one byte ends inside a packet; what comes before must still decode to
        // 300 to 1000 ms.
        QTest::newRow("cut in a packet") << m_silk.left(m_silk.size() / 2 + 1) << 300 << 1000;
        // Two 0xff bytes are inserted as a length field after the first 20 packets; only a length
        // close to those packets may come out.
        QTest::newRow("negative length mid-way")
            << m_silk.left(packetEnd(m_silk, 20)) + QByteArray("\xff\xff", 2) +
                   m_silk.mid(packetEnd(m_silk, 20))
            << 380 << 440;
        // After 10 packets a length field claims far more bytes than the two that follow; about
        // 180 to 240 ms must still decode.
        QTest::newRow("length past the end")
            << m_silk.left(packetEnd(m_silk, 10)) + QByteArray("\xff\x7f\x01\x02", 4) << 180 << 240;
        // A packet holds up to five 20 ms frames, so noise may decode to up to 100 ms a packet.
        QTest::newRow("packets of noise")
            << m_silk.left(packetEnd(m_silk, 15)) + noisePackets(40) << 280 << 4400;
        QTest::newRow("magic only") << magic << -1 << -1;
        // minMs -1 with a maxMs allows either a refusal or a WAV of at most 4100 ms.
        QTest::newRow("noise only") << magic + noisePackets(40) << -1 << 4100;
        QTest::newRow("one stray byte") << magic + QByteArray(1, '\x05') << -1 << -1;
    }
    void damagedSilk() {
        QFETCH(QByteArray, content);
        QFETCH(int, minMs);
        QFETCH(int, maxMs);
        VoiceConverter converter(conversion(), silk());
        const WavFile result = converter.toWav(writeVoice("8.aud", content));
        // A row demanding refusal must give SilkDamaged, a non-empty error and no 8.wav left
        // behind.
        if (minMs < 0 && maxMs < 0) {
            QCOMPARE(result.outcome, VoiceOutcome::SilkDamaged);
            QVERIFY(!converter.lastError().isEmpty());
            QVERIFY(!QFile::exists(m_temp.filePath("8.wav")));
            return;
        }
        if (!result.converted()) {
            // Noise that decodes to nothing at all may be refused, never more.
            QVERIFY2(minMs < 0, qPrintable(converter.lastError()));
            QCOMPARE(result.outcome, VoiceOutcome::SilkDamaged);
            return;
        }
        PcmBuffer pcm;
        QVERIFY(PcmBuffer::readWav(result.path, pcm));
        const qint64 duration = pcm.bytes.size() * 1000 / pcm.bytesPerSecond();
        // qMax turns minMs -1 into 0, so the noise-only row only has its upper bound checked.
        QVERIFY2(duration >= qMax(0, minMs) && duration <= maxMs, qPrintable(QString::number(duration)));
    }

    // The same converter must decode a good file straight after a file that is only the magic, so
    // one failure does not leave it unusable.
    void oneProcessServesMessageAfterDamage() {
        VoiceConverter converter(conversion(), silk());
        QCOMPARE(converter.toWav(writeVoice("1.aud", QByteArray("#!SILK_V3", 9))).outcome,
                 VoiceOutcome::SilkDamaged);
        QCOMPARE(converter.toWav(writeVoice("2.aud", m_silk)).path, m_temp.filePath("2.wav"));
    }

    void missingNodeOrPackage_data() {
        QTest::addColumn<QString>("node");
        QTest::addColumn<bool>("scriptWithoutPackage");
        // Three ways to lack a decoder: a Node path that does not exist, no Node at all, or Node
        // with a script whose folder has no silk-wasm package.
        QTest::newRow("no Node at that path") << "/nonexistent/bin/node" << false;
        QTest::newRow("no Node found") << "" << false;
        QTest::newRow("silk-wasm not installed") << silk().node << true;
    }
    void missingNodeOrPackage() {
        QFETCH(QString, node);
        QFETCH(bool, scriptWithoutPackage);
        SilkProcess::Setup setup = silk();
        setup.node = node;
        if (scriptWithoutPackage) {
            // The script alone, in a folder without node_modules.
            setup.script = m_records.filePath("lonely/talvik-silk.js");
            QDir().mkpath(m_records.filePath("lonely"));
            // QFile::copy does not overwrite, so any copy left from an earlier row is removed
            // first.
            QFile::remove(setup.script);
            QVERIFY(QFile::copy(silk().script, setup.script));
        }
        VoiceConverter converter(conversion(), setup);
        // All three rows give NoSilkDecoder; only the missing-package row must name silk-wasm in
        // lastError.
        QCOMPARE(converter.toWav(writeVoice("5.aud", m_silk)).outcome, VoiceOutcome::NoSilkDecoder);
        if (scriptWithoutPackage)
            QVERIFY2(converter.lastError().contains("silk-wasm"), qPrintable(converter.lastError()));
        const QString message = voiceOutcomeMessage(VoiceOutcome::NoSilkDecoder);
        QVERIFY(message.contains("nodejs") && message.contains("silk-wasm"));
        // AMR does not need Node.
        QCOMPARE(converter.toWav(writeVoice("6.aud", fixture::encodeAmrFrames(400))).path,
                 m_temp.filePath("6.wav"));
    }

    // The limit a SILK decode gets from the length its message states.
    void statedLengthAndTimeout_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<qint64>("stated");
        QTest::addColumn<int>("timeoutMs");
        // kMinDecodeMs is the least time a decode gets, whatever length the message states.
        const int floor = SilkProcess::kMinDecodeMs;
        // A stated 2400 ms gives the floor plus 1200, half the stated length on top; a stated
        // 60000 ms would give the floor plus 30000, so the 15000 limit passed in caps it.
        QTest::newRow("short message")
            << "<msg><voicemsg endflag=\"1\" length=\"3840\" voicelength=\"2400\"/></msg>" << qint64(2400)
            << floor + 1200;
        QTest::newRow("a minute") << "<msg><voicemsg voicelength=\"60000\"/></msg>" << qint64(60000) << 15000;
        QTest::newRow("zero") << "<msg><voicemsg voicelength=\"0\"/></msg>" << qint64(0) << floor;
        QTest::newRow("far beyond any message")
            << "<msg><voicemsg voicelength=\"999999999999\"/></msg>" << qint64(999999999999) << 15000;
        // A length that is missing, not a whole number, negative, outside the voicemsg tag or on
        // another attribute reads as -1, and -1 gets the full limit.
        QTest::newRow("no length") << "<msg><voicemsg endflag=\"1\"/></msg>" << qint64(-1) << 15000;
        QTest::newRow("not a number") << "<msg><voicemsg voicelength=\"12a\"/></msg>" << qint64(-1) << 15000;
        QTest::newRow("negative") << "<msg><voicemsg voicelength=\"-5\"/></msg>" << qint64(-1) << 15000;
        QTest::newRow("outside the voicemsg tag")
            << "<msg><voicemsg/><x voicelength=\"10\"/></msg>" << qint64(-1) << 15000;
        QTest::newRow("another attribute ending alike")
            << "<msg><voicemsg xvoicelength=\"10\"/></msg>" << qint64(-1) << 15000;
        QTest::newRow("no voice message") << "plain text voicelength=\"10\"" << qint64(-1) << 15000;
        // A group member's name and newline in front of the XML do not stop the length being
        // found.
        QTest::newRow("after a group member's name")
            << "wxid_a:\n<msg><voicemsg voicelength=\"2400\"/></msg>" << qint64(2400) << floor + 1200;
        // Single quotes and a character reference are read as XML would read them, giving 2400.
        QTest::newRow("single quotes, references")
            << "<msg><voicemsg voicelength='&#50;400'/></msg>" << qint64(2400) << floor + 1200;
        // A document type with an entity is not expanded, so the length reads as -1.
        QTest::newRow("a document type before it")
            << "<!DOCTYPE msg [<!ENTITY n \"2400\">]><msg><voicemsg voicelength=\"&n;\"/></msg>" << qint64(-1)
            << 15000;
        // Damage after the voicemsg tag does not matter; the length on it still counts.
        QTest::newRow("damaged after the tag")
            << "<msg><voicemsg voicelength=\"2400\"/><x></msg>" << qint64(2400) << floor + 1200;
    }
    void statedLengthAndTimeout() {
        QFETCH(QString, message);
        QFETCH(qint64, stated);
        QCOMPARE(VoiceFormat::statedMilliseconds(message), stated);
        // The message reader states the same length for the body the exports read.
        const QString body = message.startsWith("wxid_a:\n") ? message.mid(8) : message;
        QCOMPARE(MessageKinds::read(34, body).voiceMs, stated);
        // QTEST compares the result with the row's "timeoutMs" column.
        QTEST(SilkProcess::decodeTimeoutMs(stated, 15000), "timeoutMs");
        // Never above the setup's own limit.
        QVERIFY(SilkProcess::decodeTimeoutMs(stated, 300) <= 300);
    }

    void stuckDecoderTimesOut() {
        SilkProcess::Setup setup = silk();
        // The stuck script reports ready and then ignores every request, so only the 300 ms
        // timeout ends the decode.
        setup.script = stuckScript();
        setup.timeoutMs = 300;
        VoiceConverter converter(conversion(), setup);
        QCOMPARE(converter.toWav(writeVoice("7.aud", m_silk)).outcome, VoiceOutcome::SilkDamaged);
        QVERIFY2(converter.lastError().contains("in time"), qPrintable(converter.lastError()));
        // A second call after the timeout must also give SilkDamaged instead of hanging.
        QCOMPARE(converter.toWav(writeVoice("7.aud", m_silk)).outcome, VoiceOutcome::SilkDamaged);
    }

    void sizeLimitFollowsTheFormat_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("refused");
        // Each format has its own size limit.
        const qint64 silkLimit = VoiceFormat::maxBytes(VoiceFormat::Kind::Silk);
        QByteArray longSilk = m_silk;
        // The packet data without its 10-byte header is appended over and over until the file
        // passes 150000 bytes, which must still be accepted as SILK.
        while (longSilk.size() < 150000)
            longSilk += m_silk.mid(10);
        QTest::newRow("SILK past the AMR limit") << longSilk << false;
        QTest::newRow("SILK past its own limit")
            << m_silk + QByteArray(silkLimit - m_silk.size() + 1, '\0') << true;
    }
    void sizeLimitFollowsTheFormat() {
        QFETCH(QByteArray, content);
        QFETCH(bool, refused);
        VoiceConverter converter(conversion(), silk());
        const WavFile result = converter.toWav(writeVoice("12.aud", content));
        // A refused file shows as Missing, with exactly one warning; an accepted one warns
        // nothing.
        QCOMPARE(result.outcome == VoiceOutcome::Missing, refused);
        QCOMPARE(m_warnings.size(), refused ? 1 : 0);
    }

    void codeMessages() {
        QCOMPARE(voiceOutcomeMessage(VoiceOutcome::Missing),
                 QString("解码失败!未检测到生成文件！ Code:0001"));
        // Every failure has a message to show, while Converted has none.
        QVERIFY(!voiceOutcomeMessage(VoiceOutcome::SilkDamaged).isEmpty());
        QVERIFY(voiceOutcomeMessage(VoiceOutcome::Converted).isEmpty());
    }

  private:
    // The offset after the first count packets of a SILK file with the 0x02 mark.
    static qsizetype packetEnd(const QByteArray& silk, int count) {
        // 10 is the length of the 0x02 mark and magic; each packet is a two-byte little-endian
        // length and then that many bytes, with no bounds check, so count must not exceed the
        // packets the file holds.
        qsizetype offset = 10;
        for (int i = 0; i < count; ++i)
            offset += 2 + qFromLittleEndian<qint16>(silk.constData() + offset);
        return offset;
    }
    // A linear congruential generator seeded with 12345 gives the same noise every run, taking the
    // top byte of each state; each packet starts with "\x3c\x00", which packetEnd reads as a
    // length of 60, matching the 60 bytes after it.
    static QByteArray noisePackets(int count) {
        QByteArray out;
        quint32 state = 12345;
        for (int i = 0; i < count; ++i) {
            out += QByteArray("\x3c\x00", 2);
            for (int b = 0; b < 60; ++b) {
                state = state * 1103515245u + 12345u;
                out += char(state >> 24);
            }
        }
        return out;
    }
};

// No window is needed to convert, so the test runs without a GUI.
QTEST_GUILESS_MAIN(TestVoiceConverter)
#include "tst_VoiceConverter.moc"
