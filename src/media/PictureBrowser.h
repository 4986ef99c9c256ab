#pragma once

#include "media/PictureFiles.h"

#include <QColor>
#include <QImage>
#include <QString>

class PictureList;
struct PictureViewerState;

// What the picture viewer shows and allows while the user steps through a chat's pictures: the
// position in the picture list, the picture, the tip strip and which step buttons are enabled. The
// window forwards its buttons and arrow keys here and copies the result onto its controls.
class PictureBrowser {
  public:
    struct Source {
        QString accountPath;  // ends with a separator
        QString chatHash;
        QString tempFolder;  // where the shown files are copied as <local id>.png
    };

    PictureBrowser(PictureList& list, PictureViewerState& state, Source source);

    // Opening: finds the double-clicked message (by server id) in the list and shows it.
    void start(const QString& serverId);
    // Opening at a position already looked up: -1 (not in the list) keeps the last position.
    void startAt(int found);
    void previous();
    void next();
    // The arrow keys: a step, or the green tip at either end of the list.
    void leftKey();
    void rightKey();

    const Source& source() const { return m_source; }
    const QImage& picture() const { return m_picture; }
    bool previousEnabled() const { return m_previousEnabled; }
    bool nextEnabled() const { return m_nextEnabled; }
    bool tipVisible() const { return m_tipVisible; }
    const QString& tipText() const { return m_tipText; }
    const QColor& tipColor() const { return m_tipColor; }
    PictureFiles::Outcome outcome() const { return m_outcome; }

    static QColor outcomeTipColor() { return QColor(128, 0, 0); }
    static QColor endTipColor() { return QColor(0, 128, 0); }

  private:
    void showPic(const QString& localId);
    void hideTip();
    void showTip(const QString& text, const QColor& color);
    int rows();

    PictureList& m_list;
    PictureViewerState& m_state;
    Source m_source;

    QImage m_picture;
    bool m_previousEnabled = true;
    bool m_nextEnabled = true;
    bool m_tipVisible = false;
    QString m_tipText;
    QColor m_tipColor = outcomeTipColor();
    PictureFiles::Outcome m_outcome = PictureFiles::Outcome::None;
};
