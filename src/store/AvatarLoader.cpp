#include "store/AvatarLoader.h"

#include "store/StoreLayout.h"

#include <QDir>
#include <QFile>
#include <QImageReader>

namespace AvatarLoader {

QImage load(const QString& accountPath, const QString& chatHash, const QString& tempFolder) {
    const QString source = StoreLayout::avatarPath(accountPath, chatHash);
    if (!QFile::exists(source) || !StoreLayout::resolvesInsideAccount(accountPath, source))
        return {};
    const QString copy = tempFolder + QDir::separator() + chatHash + QStringLiteral(".png");
    QFile::remove(copy);
    if (!QFile::copy(source, copy))
        return {};
    QImageReader reader(copy);
    reader.setDecideFormatFromContent(true);
    reader.setAllocationLimit(kAllocationLimitMb);
    const QImage avatar = reader.read();
    QFile::remove(copy);
    return avatar;
}

}  // namespace AvatarLoader
