#pragma once

#include "media/PictureBrowser.h"

#include <QImage>
#include <QPointer>
#include <QString>

#include <memory>

struct AppContext;
class PictureList;
class QWidget;
class TForm2;
class TForm3;
class TForm9;

// How the main window opens the text, picture and avatar windows: each exists at most once (the
// slot tracks it), is application-modal and is deleted on closing.
namespace MediaWindows {

TForm2* openTextWindow(QPointer<TForm2>& slot, const QString& text, QWidget* parent);

// serverId: the double-clicked message's MesSvrID, looked up in list.
TForm3* openPictureViewer(QPointer<TForm3>& slot, AppContext& context, std::unique_ptr<PictureList> list,
                          PictureViewerState& state, const PictureBrowser::Source& source,
                          const QString& serverId, QWidget* parent);
// picIndex: the message's position in the list as the opener found it, -1 when absent.
TForm3* openPictureViewer(QPointer<TForm3>& slot, AppContext& context, std::unique_ptr<PictureList> list,
                          PictureViewerState& state, const PictureBrowser::Source& source, int picIndex,
                          QWidget* parent);

// A null avatar shows "当前没有头像" and opens nothing (nullptr).
TForm9* openAvatarWindow(QPointer<TForm9>& slot, AppContext& context, const QImage& avatar, QWidget* parent);

}  // namespace MediaWindows
