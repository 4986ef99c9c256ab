#pragma once

#include <QString>
#include <QStringList>

// File names for the chats of a whole-account export, one per chat and never the same for two: the
// user name with anything but ASCII letters, digits, "_", "-" and "@" replaced by "_", cut to a
// length every file system takes. Where a name was cut, or two chats would share a name (compared
// without regard to case, as some file systems do), a short hash of the full user name is added.
namespace ChatFileNames {

inline constexpr int kMaxBaseLength = 80;

// One name (without extension) for each user name, in the same order.
QStringList assign(const QStringList& userNames);

}  // namespace ChatFileNames
