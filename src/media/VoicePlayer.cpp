/*
 * Implements the voice message window. On its first show it converts the file named by the hidden
 * ML label into a temporary WAV through VoiceConverter, opens that WAV twice in the audio engine
 * (once as the playing stream, once as a decoder read only for levels to draw the waveform), and
 * starts playback. Timer1 moves the yellow cursor while the stream plays. The engine's start and
 * end notifications are queued back to this thread to switch the buttons, and Timer2 closes the
 * window after the end when the check box asks. release() runs once, on close or destruction,
 * freeing the engine and deleting the WAV.
 */
#include "media/VoicePlayer.h"

#include "base/Dialogs.h"
#include "base/ErrorText.h"
#include "base/IniSettings.h"
#include "base/UserError.h"
#include "media/QtAudioEngine.h"
#include "media/RuntimeLibrary.h"
#include "media/VoiceConverter.h"
#include "media/WaveformBox.h"
#include "media/WaveformImage.h"
#include "uikit/AppContext.h"
#include "uikit/CloseOnEscape.h"
#include "uikit/TalvikApplication.h"
#include "uikit/WindowOpener.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace {
const QString kSection = QStringLiteral("Global");
const QString kPlayOverKey = QStringLiteral("PlayOverC");
constexpr int kClientWidth = 341;
constexpr int kClientHeight = 116;
constexpr int kStripHeight = 57;
// Handles below this are failures, whatever the engine says.
constexpr AudioEngine::Handle kFirstValidHandle = 45;
constexpr int kOutputFrequency = 44100;
}  // namespace

TForm10::TForm10(AppContext& context, const QString& audPath, QWidget* parent, VoicePlayerSetup setup)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_context(context),
      m_setup(std::move(setup)) {
    setWindowTitle(QStringLiteral("语音"));
    setFixedSize(kClientWidth, kClientHeight);

    // The black upper strip holds the waveform and the cursor, and the lower panel holds the
    // controls.
    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setGeometry(0, 0, kClientWidth, kStripHeight);
    Panel2->setAutoFillBackground(true);
    QPalette black = Panel2->palette();
    black.setColor(QPalette::Window, Qt::black);
    Panel2->setPalette(black);
    PaintBox1 = new WaveformBox(Panel2);
    PaintBox1->setObjectName(QStringLiteral("PaintBox1"));
    PaintBox1->setGeometry(0, 0, kClientWidth, kStripHeight);
    Shape1 = new QWidget(Panel2);
    Shape1->setObjectName(QStringLiteral("Shape1"));

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, kStripHeight, kClientWidth, kClientHeight - kStripHeight);
    cxButton1 = new QPushButton(QStringLiteral("播放"), Panel1);
    cxButton1->setObjectName(QStringLiteral("cxButton1"));
    cxButton1->setGeometry(8, 6, 60, 24);
    cxButton2 = new QPushButton(QStringLiteral("暂停"), Panel1);
    cxButton2->setObjectName(QStringLiteral("cxButton2"));
    cxButton2->setGeometry(72, 6, 60, 24);
    // Pause is enabled only once playback starts, by OnPlayStart or cxButton1Click.
    cxButton2->setEnabled(false);
    BitBtn5 = new QPushButton(QStringLiteral("保存wav"), Panel1);
    BitBtn5->setObjectName(QStringLiteral("BitBtn5"));
    BitBtn5->setGeometry(136, 6, 72, 24);
    BitBtn2 = new QPushButton(QStringLiteral("关闭"), Panel1);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(273, 6, 60, 24);
    cxCheckBox2 = new QCheckBox(QStringLiteral("播放结束后关闭本窗口"), Panel1);
    cxCheckBox2->setObjectName(QStringLiteral("cxCheckBox2"));
    cxCheckBox2->setGeometry(8, 34, 180, 22);
    Label1 = new QLabel(QStringLiteral("Thanks Qt Multimedia"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    // From the check box's text to the right edge, so the whole credit fits whatever the font.
    const int creditLeft = cxCheckBox2->x() + cxCheckBox2->sizeHint().width() + 4;
    Label1->setGeometry(creditLeft, 36, kClientWidth - 6 - creditLeft, 18);
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The path travels in a hidden plain-text label and is read back in FormShow, when the window
    // first shows.
    ML = new QLabel(audPath, this);
    ML->setObjectName(QStringLiteral("ML"));
    ML->setTextFormat(Qt::PlainText);
    ML->hide();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Timer1 moves the cursor ten times a second; Timer2 is a 50 ms delay before closing, and its
    // handler stops it.
    Timer1->setInterval(100);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(50);

    connect(Timer1, &QTimer::timeout, this, &TForm10::Timer1Timer);
    connect(Timer2, &QTimer::timeout, this, &TForm10::Timer2Timer);
    connect(cxButton1, &QPushButton::clicked, this, &TForm10::cxButton1Click);
    connect(cxButton2, &QPushButton::clicked, this, &TForm10::cxButton2Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TForm10::BitBtn5Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QWidget::close);
    closeOnEscape(this);

    // Runs after every child widget exists, because it reads PaintBox1's geometry to place the
    // cursor.
    FormCreate();
}

TForm10::~TForm10() {
    release();
}

void TForm10::FormCreate() {
    Shape1->setAutoFillBackground(true);
    QPalette yellow = Shape1->palette();
    yellow.setColor(QPalette::Window, Qt::yellow);
    Shape1->setPalette(yellow);
    // A cursor 2 pixels wide at the strip's left edge, starting one pixel below its top.
    Shape1->setGeometry(PaintBox1->x(), PaintBox1->y() + 1, 2, PaintBox1->height() - 1);
    m_waveBitmap = QImage();

    m_engine = m_setup.makeEngine ? m_setup.makeEngine() : std::make_unique<QtAudioEngine>();
    // Only the high 16 bits of the engine's version are compared, and a mismatch is only recorded
    // here, to be reported after the window shows.
    m_versionMismatch = (m_engine->version() >> 16) != AudioEngine::kOperationsVersion;
    m_initFailed = !m_engine->init(AudioEngine::kDefaultDevice, kOutputFrequency);
    // Without a sound device the message still plays, in silence, so the cursor and the
    // close-after-playing behave as usual.
    if (m_initFailed)
        m_engine->init(AudioEngine::kNoSoundDevice, kOutputFrequency);
}

void TForm10::reportEngineProblems() {
    // Told once the window stands where it opens, so each box is centred on the player rather than
    // on a window that is not on screen yet.
    if (m_versionMismatch)
        m_context.dialogs.error(this, QStringLiteral("\"%1\" 文件版本不合适! ")
                                          .arg(RuntimeLibrary::fileName(QStringLiteral("Qt6Multimedia"))));
    if (m_initFailed)
        m_context.dialogs.messageBox(this, TalvikApplication::title(), QStringLiteral("初始化错误"),
                                     Dialogs::Icon::None, Dialogs::Buttons::Ok);
}

void TForm10::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show converts and plays; showing again after minimising changes nothing.
    if (m_shown)
        return;
    m_shown = true;
    if (QWidget* owner = parentWidget())
        move(owner->window()->frameGeometry().center() - frameGeometry().center() + pos());
    reportEngineProblems();
    FormShow();
}

void TForm10::FormShow() {
    m_voiceFile = ML->text();
    cxCheckBox2->setChecked(m_context.settings.readBool(kSection, kPlayOverKey, false));

    // A copy of the setup's conversion, with its warning and event hooks bound to this window.
    AudConversion how = m_setup.conversion;
    how.warn = [this](const QString& text) { m_context.dialogs.warning(this, text); };
    how.processEvents = [] { QCoreApplication::processEvents(); };
    // The converter is built for this one file and goes out of scope when toWav returns.
    const WavFile wav = VoiceConverter(how, m_setup.silk).toWav(m_voiceFile);
    m_wavFile = wav.path;
    // A failed conversion shows its message, if it has one, and leaves the window open without a
    // stream or waveform.
    if (!wav.converted()) {
        const QString message = voiceOutcomeMessage(wav.outcome);
        if (!message.isEmpty())
            m_context.dialogs.error(this, message);
        return;
    }

    // The stream that plays; the decoder opened below is separate, so reading levels does not move
    // this one's position.
    m_playStream = m_engine->streamCreateFile(m_wavFile, false);
    if (m_playStream < kFirstValidHandle) {
        m_context.dialogs.error(this, QStringLiteral("解码失败! Code:0002"));
        return;
    }
    // The length in bytes, used as the denominator of the cursor's fraction in Timer1Timer.
    m_playLength = quint32(m_engine->channelGetLength(m_playStream));
    // The engine calls these on its own thread; the controls change on this one.
    m_engine->channelSetSync(m_playStream, AudioEngine::Sync::Start, [this] {
        QMetaObject::invokeMethod(this, &TForm10::OnPlayStart, Qt::QueuedConnection);
    });
    m_engine->channelSetSync(m_playStream, AudioEngine::Sync::End, [this] {
        QMetaObject::invokeMethod(this, &TForm10::OnPlayEnd, Qt::QueuedConnection);
    });

    m_waveBitmap = QImage();
    PaintBox1->setImage(m_waveBitmap);

    // The second handle is read only for levels and freed at once.
    const AudioEngine::Handle decoder = m_engine->streamCreateFile(m_wavFile, true);
    const double seconds = m_engine->channelBytes2Seconds(decoder, qint64(m_playLength));
    // Fifty level values a second, plus one; for example, 3.2 s gives int(160.0) + 1 = 161 values,
    // and qMax keeps the count from going negative.
    const int count = qMax(0, int(seconds * 50) + 1);
    m_levelList.clear();
    m_levelList.reserve(count);
    for (int i = 0; i < count; ++i)
        m_levelList.append(m_engine->channelGetLevel(decoder));
    m_engine->streamFree(decoder);

    // The waveform is drawn before playback starts, so the strip is complete when the cursor first
    // moves.
    Draw();
    m_engine->channelPlay(m_playStream, false);
    Timer1->start();
}

void TForm10::Draw() {
    // The whole image is rebuilt at the strip's height from m_levelList.
    m_waveBitmap = WaveformImage::draw(m_levelList, PaintBox1->height());
    PaintBox1->setImage(m_waveBitmap);
}

void TForm10::placeCursor(int offset) {
    Shape1->move(PaintBox1->x() + offset, Shape1->y());
}

void TForm10::Timer1Timer() {
    // Nothing moves while the stream is paused or stopped, and a zero length is skipped because it
    // would be the divisor below.
    if (m_engine->channelIsActive(m_playStream) != AudioEngine::Activity::Playing || m_playLength == 0)
        return;
    const double position = double(m_engine->channelGetPosition(m_playStream));
    // The cursor offset is the played fraction of the strip's width; for example, 50000 of 200000
    // bytes on the 341-pixel strip gives 85.
    placeCursor(int(position / m_playLength * PaintBox1->width()));
}

void TForm10::Timer2Timer() {
    // Stopped first, so the delayed close happens once.
    Timer2->stop();
    close();
}

void TForm10::OnPlayStart() {
    cxButton1->setEnabled(false);
    cxButton2->setEnabled(true);
}

void TForm10::OnPlayEnd() {
    // The cursor returns to the start and Play is enabled again, so the message can be replayed.
    placeCursor(0);
    cxButton1->setEnabled(true);
    cxButton2->setEnabled(false);
    // The close goes through Timer2's short delay rather than happening inside this queued
    // handler.
    if (cxCheckBox2->isChecked())
        Timer2->start();
}

void TForm10::cxButton1Click() {
    // Playing after a pause also restarts Timer1, which cxButton2Click stopped.
    m_engine->channelPlay(m_playStream, false);
    Timer1->start();
    cxButton1->setEnabled(false);
    cxButton2->setEnabled(true);
}

void TForm10::cxButton2Click() {
    m_engine->channelPause(m_playStream);
    Timer1->stop();
    cxButton1->setEnabled(true);
    cxButton2->setEnabled(false);
}

void TForm10::BitBtn5Click() {
    // With no WAV from the conversion there is nothing to copy.
    if (m_wavFile.isEmpty()) {
        m_context.dialogs.warning(this, QStringLiteral("解码失败，无法保存！"));
        return;
    }
    QString target =
        m_context.dialogs.saveFile(this, QString(), QString(), {QStringLiteral("WAV (*.wav)")}, nullptr);
    if (target.isEmpty())
        return;
    // A name typed without a suffix gets ".wav".
    if (QFileInfo(target).suffix().isEmpty())
        target += QStringLiteral(".wav");
    // The user has already agreed to replace an existing file.
    if (QFileInfo::exists(target) && !QFile::remove(target))
        return;
    // The source is the temporary WAV that release() deletes, so saving works only while the
    // window is open.
    if (QFile::copy(m_wavFile, target))
        m_context.dialogs.information(this, QStringLiteral("保存成功！"));
}

void TForm10::closeEvent(QCloseEvent* event) {
    // Released first, so playback and the timers stop even if writing the setting throws; a
    // UserError is shown in a box instead of escaping the event.
    release();
    try {
        m_context.settings.writeBool(kSection, kPlayOverKey, cxCheckBox2->isChecked());
    } catch (const UserError& e) {
        m_context.dialogs.error(this, errorText(e));
    }
    QWidget::closeEvent(event);
}

void TForm10::release() {
    // closeEvent and the destructor both call this, and the flag makes the second call return at
    // once.
    if (m_released)
        return;
    m_released = true;
    Timer1->stop();
    Timer2->stop();
    // Stops playback; after this no notification can reach the window.
    m_engine->free();
    m_waveBitmap = QImage();
    if (!m_wavFile.isEmpty())
        QFile::remove(m_wavFile);
}

TForm10* openVoicePlayer(AppContext& context, const QString& audPath, QWidget* mainWindow) {
    // A QPointer becomes null when the window is deleted, so this never holds a dangling pointer
    // to a closed player.
    static QPointer<TForm10> player;
    return openWindowOnce<TForm10>(player, [&] { return new TForm10(context, audPath, mainWindow); });
}
