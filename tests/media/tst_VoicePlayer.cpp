// The voice player window: conversion results, waveform, playback with the cursor, saving, and
// the close-after-playing setting. Plays on the real sound device the test command provides.
#include "RecordFixture.h"
#include "ScriptedDialogs.h"
#include "base/IniSettings.h"
#include "media/QtAudioEngine.h"
#include "media/VoiceConverter.h"
#include "media/VoicePlayer.h"
#include "uikit/AppContext.h"

#include <QApplication>
#include <QAudioDevice>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Reports a fixed version that the player rejects; reportsUnsuitableEngineVersion uses it.
class OldEngine : public QtAudioEngine {
  public:
    quint32 version() const override { return 0x02030000; }
};

}  // namespace

class TestVoicePlayer : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Created in initTestCase, once m_dir exists, inside the temporary folder.
    std::unique_ptr<IniSettings> m_settings;
    ScriptedDialogs m_dialogs;
    // AppContext refers to m_settings and m_dialogs, and being declared after them it is destroyed
    // before them.
    std::unique_ptr<AppContext> m_context;

    // Converted WAVs go here, and every test expects it empty again once its window closes.
    QString tempFolder() const { return m_dir.filePath("temp"); }

    // The library folder defaults to TALVIK_BIN_DIR; conversionFailures passes missing or fake
    // folders instead.
    VoicePlayerSetup setup(const QString& libraryFolder = qEnvironmentVariable("TALVIK_BIN_DIR")) {
        VoicePlayerSetup s;
        s.conversion.libraryFolder = libraryFolder;
        s.conversion.tempFolder = tempFolder();
        return s;
    }

    QString writeAud(const QString& name, const QByteArray& content) {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size())
            return {};
        return path;
    }

    template <typename T>
    static T* child(QWidget& w, const char* name) {
        return w.findChild<T*>(name);
    }
    // Playing means the play button cxButton1 is disabled and the pause button cxButton2 enabled;
    // idle is the reverse.
    static bool playing(QWidget& w) {
        return !child<QPushButton>(w, "cxButton1")->isEnabled() &&
               child<QPushButton>(w, "cxButton2")->isEnabled();
    }
    static bool idle(QWidget& w) {
        return child<QPushButton>(w, "cxButton1")->isEnabled() &&
               !child<QPushButton>(w, "cxButton2")->isEnabled();
    }
    // Shape1 is the playback cursor, and its x follows the position in the sound.
    static int cursorX(QWidget& w) { return child<QWidget>(w, "Shape1")->x(); }

  private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir().mkpath(tempFolder()));
        m_settings = std::make_unique<IniSettings>(m_dir.filePath("VeskWX.Dat"));
        // The last two AppContext fields are left as nullptr and an empty string.
        m_context = std::make_unique<AppContext>(AppContext{*m_settings, m_dialogs, nullptr, QString()});
    }

    void init() {
        m_dialogs.boxes.clear();
        // PlayOverC is reset before each test, so no test depends on another leaving the setting
        // on.
        m_settings->writeBool("Global", "PlayOverC", false);
    }

    void playsWholeMessage() {
        const QString aud = writeAud("101.aud", fixture::encodeAmrFrames(1500, 11));
        TForm10 w(*m_context, aud, nullptr, setup());
        QCOMPARE(w.windowTitle(), QString("语音"));
        QCOMPARE(w.size(), QSize(341, 116));
        QWidget* cursor = child<QWidget>(w, "Shape1");
        QWidget* box = child<QWidget>(w, "PaintBox1");
        // The cursor is 2 px wide, starts at the box's left edge one pixel below its top, and is
        // one pixel shorter than the box.
        QCOMPARE(cursor->geometry(), QRect(box->x(), box->y() + 1, 2, box->height() - 1));
        w.show();

        // Conversion is done by the time show returns, so any error would already be in the
        // recorded boxes.
        QVERIFY2(m_dialogs.boxes.isEmpty(), qPrintable(m_dialogs.lastText()));
        QCOMPARE(w.wavFile(), QDir(tempFolder()).filePath("101.wav"));
        QVERIFY(QFile::exists(w.wavFile()));
        // No intermediate .amr file is left in the temporary folder.
        QVERIFY(!QFile::exists(QDir(tempFolder()).filePath("101.amr")));
        QCOMPARE(w.levelList().size(), 76);
        // The wave picture has one column per level, 76 for this 1500 ms message, and the box's
        // full height.
        QCOMPARE(w.waveBitmap().size(), QSize(76, box->height()));
        // Speech is drawn: some columns reach well away from the middle line.
        int tallest = 0;
        for (int x = 0; x < 76; ++x) {
            int lit = 0;
            for (int y = 0; y < w.waveBitmap().height(); ++y)
                lit += (w.waveBitmap().pixel(x, y) & 0xFFFFFF) == 0x00FF00;
            tallest = qMax(tallest, lit);
        }
        QVERIFY2(tallest > box->height() / 3, qPrintable(QString::number(tallest)));

        // Playback starts by itself once the window is shown.
        QTRY_VERIFY(playing(w));
        QTRY_VERIFY_WITH_TIMEOUT(cursorX(w) > box->width() / 4, 3000);
        QTRY_VERIFY_WITH_TIMEOUT(idle(w), 5000);
        // When playing ends, the cursor goes back to the box's left edge and the window stays
        // open.
        QCOMPARE(cursorX(w), box->x());
        QVERIFY(w.isVisible());

        const QString wav = w.wavFile();
        w.close();
        // Closing deletes the temporary WAV and writes PlayOverC back as "0".
        QVERIFY(!QFile::exists(wav));
        QCOMPARE(m_settings->readString("Global", "PlayOverC", "?"), QString("0"));
        QVERIFY(m_dialogs.boxes.isEmpty());
    }

    void conversionFailures_data() {
        QTest::addColumn<QString>("libraryFolder");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("boxes");
        const QString real = qEnvironmentVariable("TALVIK_BIN_DIR");
        const QString fakes = FAKE_AUD_DIR;
        const QByteArray speech = fixture::encodeAmrFrames(600, 4);
        QTest::newRow("no library beside the program")
            << m_dir.filePath("no-library") << speech << QStringList{"错误|装载libAud.so失败! Code:00066"};
        QTest::newRow("library without the export")
            << fakes + "/NoExport" << speech << QStringList{"错误|获取libAud.so位址失败! Code:0077"};
        QTest::newRow("converter writes nothing")
            << fakes + "/Silent" << speech << QStringList{"错误|解码失败! Code:0093"};
        // The SILK magic is followed by a packet length larger than the two bytes after it.
        QTest::newRow("SILK without a whole packet")
            << real << QByteArray("\x02#!SILK_V3\x0c\x00\x11\x22", 14)
            << QStringList{"错误|SILK 语音已损坏，无法解码! Code:0095"};
        // 99001 bytes is over the size limit: a warning, then the same box as a missing file.
        QTest::newRow("99001 bytes") << real << QByteArray(99001, char(15 << 3))
                                     << QStringList{"警告|哪里找的 aud 这么大，拒绝解码！",
                                                    "错误|解码失败!未检测到生成文件！ Code:0001"};
        QTest::newRow("missing file")
            << real << QByteArray() << QStringList{"错误|解码失败!未检测到生成文件！ Code:0001"};
    }
    void conversionFailures() {
        QFETCH(QString, libraryFolder);
        QFETCH(QByteArray, content);
        QFETCH(QStringList, boxes);
        // The missing-file row points at a path that is never written.
        const QString aud = QTest::currentDataTag() == QByteArray("missing file")
                                ? m_dir.filePath("absent.aud")
                                : writeAud("55.aud", content);
        TForm10 w(*m_context, aud, nullptr, setup(libraryFolder));
        w.show();
        QStringList shown;
        for (const auto& b : m_dialogs.boxes)
            shown << b.caption + "|" + b.text;
        // Boxes are compared as caption|text pairs, in the order shown.
        QCOMPARE(shown, boxes);
        QVERIFY(w.levelList().isEmpty());
        QVERIFY(w.waveBitmap().isNull());
        QVERIFY(w.isVisible());

        // Nothing to save; nothing to play, and pressing play does no harm.
        m_dialogs.boxes.clear();
        // BitBtn5 saves; with no WAV it warns that nothing can be saved.
        child<QPushButton>(w, "BitBtn5")->click();
        QCOMPARE(m_dialogs.boxes.size(), 1);
        QCOMPARE(m_dialogs.lastCaption(), QString("警告"));
        QCOMPARE(m_dialogs.lastText(), QString("解码失败，无法保存！"));
        child<QPushButton>(w, "cxButton1")->click();
        QTest::qWait(150);
        // Pressing play with nothing converted leaves the cursor at 0.
        QCOMPARE(cursorX(w), 0);
        w.close();
        // A failed conversion leaves no file in the temporary folder.
        QVERIFY(QDir(tempFolder()).entryList(QDir::Files).isEmpty());
    }

    void playsSilkLikeAmr() {
        const QString aud = writeAud("102.aud", fixture::encodeSilk(1500, 12));
        TForm10 w(*m_context, aud, nullptr, setup());
        w.show();
        QVERIFY2(m_dialogs.boxes.isEmpty(), qPrintable(m_dialogs.lastText()));
        QCOMPARE(w.wavFile(), QDir(tempFolder()).filePath("102.wav"));
        // silk-wasm may add up to a frame of decoder delay.
        QVERIFY2(w.levelList().size() >= 76 && w.levelList().size() <= 79,
                 qPrintable(QString::number(w.levelList().size())));
        QTRY_VERIFY(playing(w));
    }

    void silkWithoutNodeNamesWhatToInstall() {
        // The SILK magic without the 0x02 mark, with a Node path that does not exist.
        const QString aud = writeAud("103.aud", QByteArray("#!SILK_V3\x02\x00\x11\x22", 13));
        VoicePlayerSetup s = setup();
        s.silk.node = m_dir.filePath("no/such/node");
        TForm10 w(*m_context, aud, nullptr, s);
        w.show();
        QCOMPARE(m_dialogs.boxes.size(), 1);
        // The single box carries the same text the converter gives for NoSilkDecoder, naming both
        // packages to install.
        QCOMPARE(m_dialogs.lastText(), voiceOutcomeMessage(VoiceOutcome::NoSilkDecoder));
        QVERIFY(m_dialogs.lastText().contains("nodejs") && m_dialogs.lastText().contains("silk-wasm"));
        QVERIFY(w.levelList().isEmpty());
    }

    void pauseThenPlayResumes() {
        const QString aud = writeAud("102.aud", fixture::encodeAmrFrames(3000, 12));
        TForm10 w(*m_context, aud, nullptr, setup());
        w.show();
        QTRY_VERIFY(playing(w));
        QTRY_VERIFY_WITH_TIMEOUT(cursorX(w) > 20, 3000);

        child<QPushButton>(w, "cxButton2")->click();
        QVERIFY(idle(w));
        // channelGetPosition reads the stream position; between the pause and 500 ms later it may
        // drift by at most 320.
        const qint64 pausedAt = w.engine().channelGetPosition(w.playStream());
        const int cursorAtPause = cursorX(w);
        QTest::qWait(500);
        QCOMPARE(cursorX(w), cursorAtPause);
        QVERIFY(qAbs(w.engine().channelGetPosition(w.playStream()) - pausedAt) <= 320);

        child<QPushButton>(w, "cxButton1")->click();
        QVERIFY(playing(w));
        QTest::qWait(200);
        // Carries on from the pause, not from the start.
        QVERIFY(w.engine().channelGetPosition(w.playStream()) >= pausedAt);
        QTRY_VERIFY_WITH_TIMEOUT(cursorX(w) > cursorAtPause + 10, 3000);
        QTRY_VERIFY_WITH_TIMEOUT(idle(w), 6000);
        // At the end of the sound the cursor is back at 0 and the buttons idle.
        QCOMPARE(cursorX(w), 0);
    }

    void closesAfterPlayingWhenAsked() {
        m_settings->writeBool("Global", "PlayOverC", true);
        const QString aud = writeAud("103.aud", fixture::encodeAmrFrames(1000, 13));
        // Made on the heap with WA_DeleteOnClose, so the QPointer turns null when the window
        // closes itself after playing.
        QPointer<TForm10> w = new TForm10(*m_context, aud, nullptr, setup());
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
        // The checkbox shows the stored PlayOverC value when the window opens.
        QVERIFY(child<QCheckBox>(*w, "cxCheckBox2")->isChecked());
        const QString wav = w->wavFile();
        QVERIFY(QFile::exists(wav));
        QTRY_VERIFY(playing(*w));
        // 300 ms into playing the window must still be open; it may close only once playing ends,
        // within 5 s.
        QTest::qWait(300);
        QVERIFY(w && w->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(w.isNull(), 5000);
        QVERIFY(!QFile::exists(wav));
        // Closing by itself does not clear the setting.
        QVERIFY(m_settings->readBool("Global", "PlayOverC", false));

        // Remembered for the next voice message; unticking it is remembered too.
        TForm10 next(*m_context, aud, nullptr, setup());
        next.show();
        QCheckBox* box = child<QCheckBox>(next, "cxCheckBox2");
        QVERIFY(box->isChecked());
        // Unticking the box and closing stores false, which the next window would read.
        box->click();
        next.close();
        QVERIFY(!m_settings->readBool("Global", "PlayOverC", true));
    }

    void staysOpenAfterPlayingByDefault() {
        const QString aud = writeAud("104.aud", fixture::encodeAmrFrames(500, 14));
        TForm10 w(*m_context, aud, nullptr, setup());
        w.show();
        QVERIFY(!child<QCheckBox>(w, "cxCheckBox2")->isChecked());
        QTRY_VERIFY(playing(w));
        QTRY_VERIFY_WITH_TIMEOUT(idle(w), 4000);
        // Waiting after idle makes sure no late close follows when the setting is off.
        QTest::qWait(300);
        QVERIFY(w.isVisible());
    }

    void savesWav() {
        const QString aud = writeAud("105.aud", fixture::encodeAmrFrames(800, 15));
        const QString target = m_dir.filePath("saved");
        TForm10 w(*m_context, aud, nullptr, setup());
        w.show();
        QFile temp(w.wavFile());
        QVERIFY(temp.open(QIODevice::ReadOnly));
        const QByteArray converted = temp.readAll();
        temp.close();

        // An older file at the target makes the save replace it, not stop.
        QVERIFY(wavfixtureWrite(target + ".wav", "an older file that is replaced"));
        // Answers for the save dialog in order: the first save gets the target without an
        // extension and the second gets an empty string, which cancels.
        m_dialogs.saveAnswers = {target, QString()};
        child<QPushButton>(w, "BitBtn5")->click();
        QCOMPARE(m_dialogs.lastCaption(), QString("提示"));
        QCOMPARE(m_dialogs.lastText(), QString("保存成功！"));
        QFile saved(target + ".wav");
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The saved file is byte for byte the temporary WAV, written under the target with .wav
        // added.
        QCOMPARE(saved.readAll(), converted);
        saved.close();

        // Cancelling the dialog shows nothing.
        m_dialogs.boxes.clear();
        child<QPushButton>(w, "BitBtn5")->click();
        QVERIFY(m_dialogs.boxes.isEmpty());

        const QString wav = w.wavFile();
        w.close();
        QVERIFY(!QFile::exists(wav));
        // Only the temporary WAV goes on close; the saved copy stays.
        QVERIFY(QFile::exists(target + ".wav"));
    }

    void playsInSilenceWithoutSoundDevice() {
        m_settings->writeBool("Global", "PlayOverC", true);
        VoicePlayerSetup s = setup();
        // The engine is given a null QAudioDevice, as when there is no sound device.
        s.makeEngine = [] { return std::make_unique<QtAudioEngine>([] { return QAudioDevice(); }); };
        const QString aud = writeAud("106.aud", fixture::encodeAmrFrames(600, 16));
        QWidget mainWindow;
        mainWindow.resize(800, 600);
        mainWindow.show();
        QPointer<TForm10> w = new TForm10(*m_context, aud, &mainWindow, s);
        w->setAttribute(Qt::WA_DeleteOnClose);
        // The error box does not come up at construction, only once the window is shown.
        QVERIFY(m_dialogs.boxes.isEmpty());
        w->show();
        // The box has the program's caption and opens over the player, which stands centred on
        // the main window by then.
        QCOMPARE(m_dialogs.boxes.size(), 1);
        QCOMPARE(m_dialogs.boxes[0].caption, QString("Talvik"));
        QCOMPARE(m_dialogs.boxes[0].text, QString("初始化错误"));
        QCOMPARE(m_dialogs.boxes[0].icon, Dialogs::Icon::None);
        // The box's parent is the player itself, already shown and centred on the main window.
        QCOMPARE(m_dialogs.boxes[0].parent.data(), w.data());
        QVERIFY(m_dialogs.boxes[0].parentShown);
        QCOMPARE(w->frameGeometry().center(), mainWindow.frameGeometry().center());
        // 600 ms gives 31 levels even without a sound device.
        QCOMPARE(w->levelList().size(), 31);
        QTRY_VERIFY(playing(*w));
        QTRY_VERIFY_WITH_TIMEOUT(cursorX(*w) > 0, 2000);
        // With PlayOverC on, the window plays without sound, moves the cursor, and closes itself
        // when done, without a second box.
        QTRY_VERIFY_WITH_TIMEOUT(w.isNull(), 4000);
        QCOMPARE(m_dialogs.boxes.size(), 1);
    }

    void reportsUnsuitableEngineVersion() {
        VoicePlayerSetup s = setup();
        s.makeEngine = [] { return std::make_unique<OldEngine>(); };
        TForm10 w(*m_context, writeAud("107.aud", fixture::encodeAmrFrames(200, 17)), nullptr, s);
        w.show();
        QCOMPARE(m_dialogs.boxes.size(), 1);
        QCOMPARE(m_dialogs.lastCaption(), QString("错误"));
        QCOMPARE(m_dialogs.lastText(), QString("\"libQt6Multimedia.so\" 文件版本不合适! "));
        QVERIFY(m_dialogs.boxes[0].parentShown);
        // The window goes on.
        QCOMPARE(w.levelList().size(), 11);
    }

    void creditFitsAndEscapeCloses() {
        QPointer<TForm10> w =
            new TForm10(*m_context, writeAud("109.aud", fixture::encodeAmrFrames(200, 19)), nullptr, setup());
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
        QVERIFY(QTest::qWaitForWindowActive(w));
        auto* credit = child<QLabel>(*w, "Label1");
        auto* closeAfter = child<QCheckBox>(*w, "cxCheckBox2");
        QCOMPARE(credit->text(), QString("Thanks Qt Multimedia"));
        // The credit label must fit its own width, stand right of the checkbox's text and end
        // inside the window.
        QVERIFY2(credit->sizeHint().width() <= credit->width(),
                 qPrintable(QString("%1 > %2").arg(credit->sizeHint().width()).arg(credit->width())));
        QVERIFY(credit->x() >= closeAfter->x() + closeAfter->sizeHint().width());
        QVERIFY(credit->geometry().right() < w->width());

        // Esc goes to the focused widget, or to the window when nothing has focus.
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : w.data();
        QTest::keyClick(focus, Qt::Key_Escape);
        QTRY_VERIFY(w.isNull());
    }

    void openedOnceFromTheProgram() {
        // The program's own setup: the converter is looked for beside this test executable,
        // where there is none.
        QWidget mainWindow;
        mainWindow.resize(800, 600);
        mainWindow.show();
        const QString aud = writeAud("108.aud", fixture::encodeAmrFrames(200, 18));
        // openVoicePlayer uses the program's own setup, so the library is not found and its box is
        // shown; the window is application modal.
        QPointer<TForm10> first = openVoicePlayer(*m_context, aud, &mainWindow);
        QVERIFY(first);
        QCOMPARE(first->windowModality(), Qt::ApplicationModal);
        QCOMPARE(m_dialogs.lastText(), QString("装载libAud.so失败! Code:00066"));
        // A second call while the window is open returns that same window.
        QCOMPARE(openVoicePlayer(*m_context, aud, &mainWindow), first.data());
        QCOMPARE(first->frameGeometry().center(), mainWindow.frameGeometry().center());
        first->close();
        QTRY_VERIFY(first.isNull());
        // Once the first window is gone, a new call opens a new one.
        QPointer<TForm10> second = openVoicePlayer(*m_context, aud, &mainWindow);
        QVERIFY(second);
        second->close();
        QTRY_VERIFY(second.isNull());
    }

  private:
    // Returns false when the file cannot be opened or is written short.
    static bool wavfixtureWrite(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    }
};

QTEST_MAIN(TestVoicePlayer)
#include "tst_VoicePlayer.moc"
