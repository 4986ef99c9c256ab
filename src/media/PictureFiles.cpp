/*
 * locate tries a message's candidate files in order and names the first usable one Full, Partial
 * or Thumbnail; copyToTemp puts a file into the temporary folder.
 */
#include "media/PictureFiles.h"

#include "store/StoreLayout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace PictureFiles {

bool isSafeLocalId(const QString& localId) {
    return StoreLayout::isSafeName(localId);
}

Found locate(const QString& accountPath, const QString& chatHash, const QString& localId) {
    if (!isSafeLocalId(localId) || !isSafeLocalId(chatHash))
        return {};
    const QStringList candidates = StoreLayout::pictureCandidates(accountPath, chatHash, localId);
    static constexpr Outcome kOutcomes[] = {Outcome::Full, Outcome::Partial, Outcome::Thumbnail};
    // Only the first three candidates count; one that exists but resolves outside the account is
    // skipped for the next.
    for (int i = 0; i < candidates.size() && i < 3; ++i) {
        if (QFileInfo(candidates.at(i)).isFile() &&
            StoreLayout::resolvesInsideAccount(accountPath, candidates.at(i)))
            return {kOutcomes[i], candidates.at(i)};
    }
    return {};
}

QString copyToTemp(const QString& source, const QString& tempFolder, const QString& localId) {
    if (!isSafeLocalId(localId))
        return {};
    const QString copy = QDir(tempFolder).filePath(localId + QStringLiteral(".png"));
    // QFile::copy does not overwrite an existing file, so an old copy must be removed first.
    if (QFile::exists(copy) && !QFile::remove(copy))
        return {};
    if (!QFile::copy(source, copy))
        return {};
    return copy;
}

}  // namespace PictureFiles
