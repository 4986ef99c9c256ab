#pragma once

#include "store/ChatRef.h"

#include <QList>
#include <QString>
#include <QStringList>

// File names for the chats of a whole-account export, one per chat and never the same for two: the
// user name with anything but ASCII letters, digits, "_", "-" and "@" replaced by "_", cut to a
// length every file system takes. Where a name was cut, or two chats would share a name (compared
// without regard to case, as some file systems do), a short piece of the chat's hash is added.
namespace ChatFileNames {

inline constexpr int kMaxBaseLength = 80;

// One name (without extension) for each chat, in the same order.
QStringList assign(const QList<ChatRef>& chats);

// A file name made of the user name, safe in any folder: letters, digits, "_", "-" and "@".
QString safeFileName(const QString& userName);

}  // namespace ChatFileNames
