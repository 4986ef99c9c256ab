/*
 * Finds the film and still picture of one video message under the account folder, and keeps each
 * path only when isShowable accepts it.
 */
#include "media/VideoFiles.h"

#include "store/StoreLayout.h"

VideoFiles VideoFiles::find(const QString& accountPath, const QString& chatHash, const QString& localId) {
    VideoFiles files;
    // An empty account path or an unsafe id or chat hash stops the search before any path is
    // built, leaving both fields empty.
    if (accountPath.isEmpty() || !StoreLayout::isSafeName(localId) || !StoreLayout::isSafeName(chatHash))
        return files;
    const QString film = StoreLayout::videoPath(accountPath, chatHash, localId);
    const QString thumbnail = StoreLayout::videoThumbnailPath(accountPath, chatHash, localId);
    if (isShowable(accountPath, film))
        files.film = film;
    if (isShowable(accountPath, thumbnail))
        files.thumbnail = thumbnail;
    return files;
}

bool VideoFiles::isShowable(const QString& accountPath, const QString& path) {
    return !accountPath.isEmpty() && !path.isEmpty() &&
           StoreLayout::isPlainFileInsideAccount(accountPath, path);
}
