#include "store/AvatarLoader.h"

#include "base/SmallFile.h"
#include "store/StoreLayout.h"

#include <QDir>
#include <QFile>
#include <QImageReader>

namespace AvatarLoader {

QImage load(const QString& accountPath, const QString& chatHash, const QString& tempFolder) {
    const QString source = StoreLayout::avatarPath(accountPath, chatHash);
    if (!QFile::exists(source) || !StoreLayout::resolvesInsideAccount(accountPath, source))
        return {};
    // Read through the small-file rule, so that a FIFO or a device named like an avatar is skipped
    // instead of blocking the window or filling the temporary folder.
    const std::optional<QByteArray> bytes =
        SmallFile::read(source, kMaxAvatarBytes, SmallFile::Links::Follow);
    if (!bytes)
        return {};
    const QString copy = tempFolder + QDir::separator() + chatHash + QStringLiteral(".png");
    QFile::remove(copy);
    QFile out(copy);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly) || out.write(*bytes) != bytes->size())
        return {};
    out.close();
    QImageReader reader(copy);
    reader.setDecideFormatFromContent(true);
    reader.setAllocationLimit(kAllocationLimitMb);
    const QImage avatar = reader.read();
    QFile::remove(copy);
    return avatar;
}

}  // namespace AvatarLoader
