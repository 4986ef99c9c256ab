#pragma once

#include <QString>

// Finding the file of a picture message and copying it to the temporary folder.
namespace PictureFiles {

// Which of a message's picture files exists, tried in this order.
enum class Outcome { Full, Partial, Thumbnail, None };

struct Found {
    Outcome outcome = Outcome::None;
    QString path;
};

// A local id names files inside the chat's folder; one that could step out of it (separators,
// "." or "..") finds nothing (StoreLayout::isSafeName). A file that leads out of the account
// folder through a link is not found either.
bool isSafeLocalId(const QString& localId);

Found locate(const QString& accountPath, const QString& chatHash, const QString& localId);

// Copies source to tempFolder as localId + ".png", replacing an older copy; the copy's path, or an
// empty text when the copy failed.
QString copyToTemp(const QString& source, const QString& tempFolder, const QString& localId);

}  // namespace PictureFiles
