#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Reads a small file whole, but only when it is a regular file no larger than a cap: a link to
// /dev/zero, a FIFO or a device in a copied folder would otherwise be read without end or block the
// reader for ever. The file is opened without blocking and checked on the open descriptor (fstat),
// so what is checked is what is read.
namespace SmallFile {

enum class Links {
    Follow,  // a symbolic link is followed to its target (which must still be a regular file)
    Refuse,  // the last part of the path must not be a symbolic link (O_NOFOLLOW)
};

// The whole content; nullopt when the file is missing, unreadable, not a regular file, a refused
// link, or larger than maxSize bytes.
std::optional<QByteArray> read(const QString& path, qint64 maxSize, Links links);

}  // namespace SmallFile
