#pragma once

#include <QImage>
#include <QString>

// The avatar of a contact as the profile header shows it: the copied "Usr/<hash>.pic_usr" is copied
// to the temporary folder as "<hash>.png" (replacing an older copy) and decoded by content, since
// the ending does not tell the format. A missing or undecodable file gives a null image.
namespace AvatarLoader {
// Pictures bigger than this many megabytes once decoded are refused rather than allocated.
inline constexpr int kAllocationLimitMb = 64;
// A file larger than this, or one that is no regular file (FIFO, device), is taken as missing.
inline constexpr qint64 kMaxAvatarBytes = 32 * 1024 * 1024;

QImage load(const QString& accountPath, const QString& chatHash, const QString& tempFolder);
}  // namespace AvatarLoader
