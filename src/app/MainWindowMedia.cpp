// The main window's media windows: the text window, the picture viewer, the voice player, the video
// window and the large avatar.
#include "app/MainWindow.h"
#include "base/AppPaths.h"
#include "base/Dialogs.h"
#include "browse/ChatBrowser.h"
#include "media/AvatarWindow.h"
#include "media/MediaWindows.h"
#include "media/PictureViewer.h"
#include "media/ResultPictureList.h"
#include "media/TextWindow.h"
#include "media/VideoFiles.h"
#include "media/VideoPlayer.h"
#include "media/VoicePlayer.h"

QWidget* TForm1::avatarWindow() const {
    return m_avatarWindow;
}

void TForm1::openTextWindow(const QString& text) {
    MediaWindows::openTextWindow(m_textWindow, text, this);
}

// The viewer is given its own ResultPictureList over the browser's current pictures as a
// unique_ptr, together with the account path, the current friend chat's hash and the temp folder.
void TForm1::openPictureViewer(int picIndex) {
    MediaWindows::openPictureViewer(
        m_pictureViewer, m_context, std::make_unique<ResultPictureList>(&m_browser->pictures()),
        m_pictureState, {m_accountPath, currentFriendChatHash(), AppPaths::tempFolder()}, picIndex, this);
}

// The leading :: calls the free function rather than this member of the same name.
void TForm1::openVoicePlayer(const QString& audPath) {
    ::openVoicePlayer(m_context, audPath, this);
}

// The file for localId is looked up under the account path and the current friend chat's hash
// before the global ::openVideoPlayer opens it.
void TForm1::openVideoPlayer(const QString& localId) {
    ::openVideoPlayer(m_videoPlayer, m_accountPath,
                      VideoFiles::find(m_accountPath, currentFriendChatHash(), localId), this);
}

void TForm1::openAvatarWindow(const QImage& picture) {
    MediaWindows::openAvatarWindow(m_avatarWindow, m_context, picture, this);
}
