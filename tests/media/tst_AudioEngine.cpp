// The audio engine over Qt Multimedia: on the silent clock output and on a real sound device (the
// test command provides a PulseAudio daemon with a null sink).
#include "WavFixture.h"
#include "media/PcmBuffer.h"
#include "media/QtAudioEngine.h"

#include <QAudioDevice>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>

using Activity = AudioEngine::Activity;

// Runs the engine through its public calls only. The two WAV files are written once in
// initTestCase and shared by the tests.
class TestAudioEngine : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Holds 16000 bytes of PCM: one second at 8000 Hz, mono, 16-bit.
    QString m_oneSecond;
    // Holds 24000 bytes, 1.5 s in the same format. The ramp rises, so each 20 ms block peaks
    // higher than the one before.
    QString m_rampWav;

    // Initialises for the device of the current data row, or fails when the machine has none.
    bool initFor(QtAudioEngine& engine, int device) {
        // Only the default device can be missing. The no-sound output needs no hardware, so for
        // that row this always reaches init.
        if (device == AudioEngine::kDefaultDevice && QMediaDevices::defaultAudioOutput().isNull())
            return false;
        // Both rows ask for 44100 while the fixtures are 8000 Hz, so each playback test also runs
        // with rates that differ.
        return engine.init(device, 44100);
    }

    void addDevices() {
        // Each _data slot that calls this runs its test twice, once per output.
        QTest::addColumn<int>("device");
        QTest::newRow("no-sound output") << AudioEngine::kNoSoundDevice;
        QTest::newRow("sound device") << AudioEngine::kDefaultDevice;
    }

  private slots:
    void initTestCase() {
        m_oneSecond = m_dir.filePath("tone.wav");
        QVERIFY(
            wavfixture::writeFile(m_oneSecond, wavfixture::wavBytes(wavfixture::rampTone(1000), 8000, 1)));
        m_rampWav = m_dir.filePath("ramp.wav");
        QVERIFY(wavfixture::writeFile(m_rampWav, wavfixture::wavBytes(wavfixture::rampTone(1500), 8000, 1)));
    }

    void initialisation() {
        // With the factory giving a null QAudioDevice, the default device fails to open while the
        // no-sound output still opens.
        QtAudioEngine noDevice([] { return QAudioDevice(); });
        // Only the upper 16 bits of version() are compared to kOperationsVersion; the lower half
        // is not checked.
        QCOMPARE(noDevice.version() >> 16, AudioEngine::kOperationsVersion);
        // Before init, creating a stream fails with handle 0.
        QCOMPARE(noDevice.streamCreateFile(m_oneSecond, true), AudioEngine::Handle(0));
        QVERIFY(!noDevice.init(AudioEngine::kDefaultDevice, 44100));
        // An unknown device number is refused, like the missing default.
        QVERIFY(!noDevice.init(7, 44100));
        QVERIFY(noDevice.init(AudioEngine::kNoSoundDevice, 44100));
        // A second init on an initialised engine fails. It has to be freed first, as the last two
        // steps show.
        QVERIFY(!noDevice.init(AudioEngine::kNoSoundDevice, 44100));
        // Valid handles are checked to be at least 45; 0 is the failure value.
        QVERIFY(noDevice.streamCreateFile(m_oneSecond, false) >= 45);
        // A file that does not exist gives 0 rather than a handle.
        QCOMPARE(noDevice.streamCreateFile(m_dir.filePath("absent.wav"), false), AudioEngine::Handle(0));
        noDevice.free();
        QVERIFY(noDevice.init(AudioEngine::kNoSoundDevice, 44100));
    }

    // Each channelGetLevel on a decode stream reads the next 320 bytes (160 samples, 20 ms at 8000
    // Hz) and advances it, so 75 reads cover all 24000 bytes.
    void levelsOfDecodeStream() {
        QtAudioEngine engine;
        QVERIFY(engine.init(AudioEngine::kNoSoundDevice, 44100));
        const AudioEngine::Handle play = engine.streamCreateFile(m_rampWav, false);
        const AudioEngine::Handle decoder = engine.streamCreateFile(m_rampWav, true);
        QVERIFY(play >= 45 && decoder >= 45 && play != decoder);
        QCOMPARE(engine.channelGetLength(play), qint64(24000));
        // The decoder's format converts bytes to seconds: 24000 / 16000 bytes per second = 1.5.
        const double seconds = engine.channelBytes2Seconds(decoder, engine.channelGetLength(play));
        QCOMPARE(seconds, 1.5);
        // At 50 blocks per second, 1.5 s gives 75 blocks; the +1 makes 76, one more than the loop
        // reads.
        QCOMPARE(int(seconds * 50) + 1, 76);

        PcmBuffer reference;
        QVERIFY(PcmBuffer::readWav(m_rampWav, reference));
        quint32 previous = 0;
        for (int i = 0; i < 75; ++i) {
            const quint32 level = engine.channelGetLevel(decoder);
            // Each engine reading must equal PcmBuffer's own peak over the same 320-byte block, so
            // both compute levels the same way.
            QCOMPARE(level, reference.peakLevel(i * 320, 320));
            QCOMPARE(level & 0xFFFF, level >> 16);  // mono: both sides alike
            QVERIFY2((level & 0xFFFF) > previous, "the ramp grows block by block");
            previous = level & 0xFFFF;
        }
        // After 75 reads the decoder stands exactly at the end: 75 × 320 = 24000.
        QCOMPARE(engine.channelGetPosition(decoder), qint64(24000));
        QCOMPARE(engine.channelGetLevel(decoder), quint32(0));  // past the end: silence
        QVERIFY(engine.streamFree(decoder));
        // A freed handle gives all ones, which differs from the zero of silence.
        QCOMPARE(engine.channelGetLevel(decoder), 0xFFFFFFFFu);
        // Measuring never touched the playing stream.
        QCOMPARE(engine.channelGetPosition(play), qint64(0));
    }

    void playPauseResumeEnd_data() { addDevices(); }
    // Positions are checked by ranges and polled waits, since playback runs on its own clock.
    void playPauseResumeEnd() {
        QFETCH(int, device);
        QtAudioEngine engine;
        QVERIFY2(initFor(engine, device), "no sound device: the test command starts a PulseAudio daemon");
        const AudioEngine::Handle stream = engine.streamCreateFile(m_oneSecond, false);
        QVERIFY(stream >= 45);
        const qint64 length = engine.channelGetLength(stream);
        // 16000 bytes is one second of 8000 Hz mono 16-bit audio.
        QCOMPARE(length, qint64(16000));

        // These are atomics because the callbacks run off the main thread, as the flags record.
        std::atomic<int> starts{0}, ends{0};
        std::atomic<bool> startOffMainThread{false}, endOffMainThread{false};
        QThread* mainThread = QThread::currentThread();
        // The Start and End callbacks each count their calls and record whether they ran away from
        // the test's thread.
        QVERIFY(engine.channelSetSync(stream, AudioEngine::Sync::Start, [&] {
            startOffMainThread = QThread::currentThread() != mainThread;
            ++starts;
        }));
        QVERIFY(engine.channelSetSync(stream, AudioEngine::Sync::End, [&] {
            endOffMainThread = QThread::currentThread() != mainThread;
            ++ends;
        }));
        QCOMPARE(engine.channelIsActive(stream), Activity::Stopped);

        QElapsedTimer clock;
        clock.start();
        QVERIFY(engine.channelPlay(stream, false));
        // The Start callback has already run when channelPlay returns, even though it ran on
        // another thread.
        QCOMPARE(starts.load(), 1);
        QVERIFY(startOffMainThread);
        QCOMPARE(engine.channelIsActive(stream), Activity::Playing);
        // The position moves only once output really runs; the device gets up to three seconds to
        // start.
        QTRY_VERIFY_WITH_TIMEOUT(engine.channelGetPosition(stream) > 0, 3000);

        QTest::qWait(250);
        QVERIFY(engine.channelPause(stream));
        QCOMPARE(engine.channelIsActive(stream), Activity::Paused);
        const qint64 paused = engine.channelGetPosition(stream);
        QVERIFY2(paused > 0 && paused < length, qPrintable(QString::number(paused)));
        // Positions stay on the 2-byte sample boundaries of the mono 16-bit data.
        QVERIFY(paused % 2 == 0);
        QTest::qWait(400);
        const qint64 stillPaused = engine.channelGetPosition(stream);
        // While paused, the position may still move by up to 320 bytes, which is 20 ms at 16000
        // bytes per second.
        QVERIFY2(qAbs(stillPaused - paused) <= 320,
                 qPrintable(QString("%1 -> %2").arg(paused).arg(stillPaused)));
        QCOMPARE(ends.load(), 0);

        QVERIFY(engine.channelPlay(stream, false));
        // 800 bytes is 50 ms of further playback.
        QTRY_VERIFY_WITH_TIMEOUT(engine.channelGetPosition(stream) > stillPaused + 800, 3000);
        QCOMPARE(starts.load(), 1);  // resuming does not pass the start again

        QTRY_COMPARE_WITH_TIMEOUT(ends.load(), 1, 5000);
        // The sound took its own length to play, the pause not counted.
        QVERIFY2(clock.elapsed() - 400 >= 850, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(endOffMainThread);
        QCOMPARE(engine.channelIsActive(stream), Activity::Stopped);
        // An ended stream reports its full length rather than a reset position.
        QCOMPARE(engine.channelGetPosition(stream), length);
        // Pausing a stopped stream fails.
        QVERIFY(!engine.channelPause(stream));

        // Playing an ended stream starts it over.
        QVERIFY(engine.channelPlay(stream, false));
        // Replaying from the end passes Start again, unlike the resume above.
        QCOMPARE(starts.load(), 2);
        QVERIFY(engine.channelGetPosition(stream) < length / 2);
        QTRY_COMPARE_WITH_TIMEOUT(ends.load(), 2, 5000);
    }

    void freeStopsEverything_data() { addDevices(); }
    // Waiting 1200 ms, longer than the 1000 ms sound, would have let End fire if free() had left
    // playback running.
    void freeStopsEverything() {
        QFETCH(int, device);
        QtAudioEngine engine;
        QVERIFY2(initFor(engine, device), "no sound device: the test command starts a PulseAudio daemon");
        const AudioEngine::Handle stream = engine.streamCreateFile(m_oneSecond, false);
        std::atomic<int> ends{0};
        engine.channelSetSync(stream, AudioEngine::Sync::End, [&] { ++ends; });
        QVERIFY(engine.channelPlay(stream, false));
        QTest::qWait(100);
        engine.free();
        QCOMPARE(engine.channelIsActive(stream), Activity::Stopped);
        // -1 is the position reported for a handle that no longer exists.
        QCOMPARE(engine.channelGetPosition(stream), qint64(-1));
        QVERIFY(!engine.channelPlay(stream, false));
        QTest::qWait(1200);
        QCOMPARE(ends.load(), 0);
    }
};

// No widgets are used, so the tests run under a main without a GUI application.
QTEST_GUILESS_MAIN(TestAudioEngine)
#include "tst_AudioEngine.moc"
