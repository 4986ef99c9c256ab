/*
 * Each opener hands openWindowOnce the caller's slot and a lambda that builds the window; the
 * lambdas capture by reference, so they can be used only during that call.
 */
#include "media/MediaWindows.h"

#include "base/Dialogs.h"
#include "media/AvatarWindow.h"
#include "media/PictureList.h"
#include "media/PictureViewer.h"
#include "media/TextWindow.h"
#include "uikit/AppContext.h"
#include "uikit/WindowOpener.h"

namespace MediaWindows {

TForm2* openTextWindow(QPointer<TForm2>& slot, const QString& text, QWidget* parent) {
    return openWindowOnce<TForm2>(slot, [&] { return new TForm2(text, parent); });
}

// If openWindowOnce never runs the lambda, list is not moved and is destroyed when this function
// returns.
TForm3* openPictureViewer(QPointer<TForm3>& slot, AppContext& context, std::unique_ptr<PictureList> list,
                          PictureViewerState& state, const PictureBrowser::Source& source,
                          const QString& serverId, QWidget* parent) {
    return openWindowOnce<TForm3>(
        slot, [&] { return new TForm3(context, std::move(list), state, source, serverId, parent); });
}

TForm3* openPictureViewer(QPointer<TForm3>& slot, AppContext& context, std::unique_ptr<PictureList> list,
                          PictureViewerState& state, const PictureBrowser::Source& source, int picIndex,
                          QWidget* parent) {
    return openWindowOnce<TForm3>(
        slot, [&] { return new TForm3(context, std::move(list), state, source, picIndex, parent); });
}

TForm9* openAvatarWindow(QPointer<TForm9>& slot, AppContext& context, const QImage& avatar, QWidget* parent) {
    // A null avatar is reported before openWindowOnce is called, so no window is built and the
    // slot is left as it was.
    if (avatar.isNull()) {
        context.dialogs.information(parent, QStringLiteral("当前没有头像"));
        return nullptr;
    }
    return openWindowOnce<TForm9>(slot, [&] { return new TForm9(context, avatar, parent); });
}

}  // namespace MediaWindows
