/*
 * Builds the video window and decides once, in the constructor, what it shows: the film when its
 * path passes VideoFiles::isShowable, otherwise the still picture, otherwise only a note. A
 * stacked widget holds the video surface and the picture label. Only the film branch creates the
 * QMediaPlayer and wires the button, slider and time label to it, so in the other cases those
 * controls are hidden and m_player stays null. Player errors and the fallback explanations appear
 * in the note label below the pages.
 */
#include "media/VideoPlayer.h"

#include "uikit/CloseOnEscape.h"
#include "uikit/WindowOpener.h"

#include <QAudioOutput>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMediaPlayer>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>

VideoPlayer::VideoPlayer(const QString& accountPath, const VideoFiles& files, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_pages(new QStackedWidget(this)),
      m_video(new QVideoWidget(m_pages)),
      m_picture(new QLabel(m_pages)),
      m_note(new QLabel(this)),
      m_play(new QPushButton(QStringLiteral("播放"), this)),
      m_position(new QSlider(Qt::Horizontal, this)),
      m_time(new QLabel(this)) {
    setObjectName(QStringLiteral("VideoPlayer"));
    setWindowTitle(QStringLiteral("视频"));
    resize(480, 400);
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setObjectName(QStringLiteral("thumbnail"));
    m_note->setObjectName(QStringLiteral("note"));
    m_note->setWordWrap(true);
    m_note->setAlignment(Qt::AlignCenter);
    m_note->hide();
    // The video surface is added first, so it is the default page; the branches without a film
    // switch to the picture.
    m_pages->addWidget(m_video);
    m_pages->addWidget(m_picture);

    auto* controls = new QHBoxLayout;
    controls->addWidget(m_play);
    controls->addWidget(m_position, 1);
    controls->addWidget(m_time);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    layout->addWidget(m_note);
    layout->addLayout(controls);
    closeOnEscape(this);

    // The paths are checked again here: the window never plays a link or a file outside the account.
    const QString film = VideoFiles::isShowable(accountPath, files.film) ? files.film : QString();
    const QString thumbnail =
        VideoFiles::isShowable(accountPath, files.thumbnail) ? files.thumbnail : QString();
    if (!film.isEmpty()) {
        // m_player exists only in this branch, which is also the only one that connects the play
        // button to togglePlay, so togglePlay never sees a null player.
        m_showing = Showing::Film;
        m_player = new QMediaPlayer(this);
        m_player->setAudioOutput(new QAudioOutput(this));
        m_player->setVideoOutput(m_video);
        connect(m_play, &QPushButton::clicked, this, &VideoPlayer::togglePlay);
        connect(m_player, &QMediaPlayer::playbackStateChanged, this,
                [this](QMediaPlayer::PlaybackState state) {
                    m_play->setText(state == QMediaPlayer::PlayingState ? QStringLiteral("暂停")
                                                                        : QStringLiteral("播放"));
                });
        // The slider's range is the film's duration in milliseconds, so its values and the
        // player's positions share one unit.
        connect(m_player, &QMediaPlayer::durationChanged, this,
                [this](qint64 duration) { m_position->setRange(0, static_cast<int>(duration)); });
        connect(m_player, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
            // While the user holds the handle, position updates do not pull it back under the
            // mouse.
            if (!m_position->isSliderDown())
                m_position->setValue(static_cast<int>(position));
            m_time->setText(clock(position) + QStringLiteral(" / ") + clock(m_player->duration()));
        });
        // sliderMoved fires only for the user's drags, not for the setValue above, so following
        // the player never seeks the player.
        connect(m_position, &QSlider::sliderMoved, m_player,
                [this](int value) { m_player->setPosition(value); });
        // The backend's message follows the fixed prefix in the note, which appears below the
        // film.
        connect(m_player, &QMediaPlayer::errorOccurred, this,
                [this](QMediaPlayer::Error, const QString& text) { showNote(failedText() + text); });
        m_player->setSource(QUrl::fromLocalFile(film));
        m_player->play();
        return;
    }
    // Nothing to play: no controls, only the still picture or the note.
    m_play->hide();
    m_position->hide();
    m_time->hide();
    m_pages->setCurrentWidget(m_picture);
    // An empty or rejected thumbnail path gives a null image, as does a file that cannot be read
    // as an image, and both fall through to the nothing case.
    const QImage still(thumbnail);
    if (!still.isNull()) {
        m_showing = Showing::Thumbnail;
        m_picture->setPixmap(QPixmap::fromImage(still));
        showNote(thumbnailOnlyText());
        return;
    }
    m_showing = Showing::Nothing;
    showNote(nothingText());
}

VideoPlayer::~VideoPlayer() {
    // The film is let go before the video widget it draws into.
    if (m_player)
        m_player->stop();
}

QString VideoPlayer::noteText() const {
    // A hidden note counts as none, so this is empty until showNote has run.
    return m_note->isHidden() ? QString() : m_note->text();
}

QString VideoPlayer::thumbnailOnlyText() {
    return QStringLiteral("视频文件不在记录文件夹中，只能显示封面");
}

QString VideoPlayer::nothingText() {
    return QStringLiteral("视频文件和封面都不在记录文件夹中");
}

QString VideoPlayer::failedText() {
    return QStringLiteral("无法播放该视频：");
}

void VideoPlayer::togglePlay() {
    if (m_player->playbackState() == QMediaPlayer::PlayingState)
        m_player->pause();
    else
        m_player->play();
}

void VideoPlayer::showNote(const QString& text) {
    m_note->setText(text);
    m_note->show();
}

QString VideoPlayer::clock(qint64 milliseconds) {
    // Negative times count as zero, and minutes are not folded into hours; for example, 75300 ms
    // is 75 s, shown as "1:15".
    const qint64 seconds = qMax<qint64>(0, milliseconds) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

VideoPlayer* openVideoPlayer(QPointer<VideoPlayer>& slot, const QString& accountPath, const VideoFiles& files,
                             QWidget* parent) {
    // The lambda captures by reference and builds the window only if openWindowOnce calls it
    // during this call.
    return openWindowOnce<VideoPlayer>(slot, [&] { return new VideoPlayer(accountPath, files, parent); });
}
