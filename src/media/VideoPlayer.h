#pragma once

#include "media/VideoFiles.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QMediaPlayer;
class QPushButton;
class QSlider;
class QStackedWidget;
class QVideoWidget;

// The video window ("视频"): plays a video message's film with a play/pause button and a position
// bar; shows the still picture when only that was copied, and says so when neither was. It plays
// only a plain file inside the account folder (VideoFiles::isShowable), whatever it is handed. Esc
// closes it.
class VideoPlayer : public QWidget {
    Q_OBJECT
  public:
    enum class Showing { Film, Thumbnail, Nothing };

    VideoPlayer(const QString& accountPath, const VideoFiles& files, QWidget* parent = nullptr);
    ~VideoPlayer() override;

    Showing showing() const { return m_showing; }
    QMediaPlayer* player() const { return m_player; }
    QString noteText() const;

    static QString thumbnailOnlyText();  // "视频文件不在记录文件夹中，只能显示封面"
    static QString nothingText();        // "视频文件和封面都不在记录文件夹中"
    static QString failedText();         // "无法播放该视频："

  private:
    void togglePlay();
    void showNote(const QString& text);
    static QString clock(qint64 milliseconds);

    QMediaPlayer* m_player = nullptr;
    QStackedWidget* m_pages;
    QVideoWidget* m_video;
    QLabel* m_picture;
    QLabel* m_note;
    QPushButton* m_play;
    QSlider* m_position;
    QLabel* m_time;
    Showing m_showing = Showing::Nothing;
};

// Opens the video window once (application-modal, deleted on closing), as the other media windows.
VideoPlayer* openVideoPlayer(QPointer<VideoPlayer>& slot, const QString& accountPath, const VideoFiles& files,
                             QWidget* parent);
