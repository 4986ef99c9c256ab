#pragma once

#include <QString>

struct BackupEntry;

// Where a backup entry goes in the new record folder, and where its content lies in the backup.
namespace BackupPaths {

enum class Target { Copy, NotNeeded, Unsafe };

// The app's Documents/... entries go to the same path below the record folder; the group
// container's entries go below groupFolder(). Anything that could leave the record folder ("..",
// ".", empty components, absolute paths, NUL) is Unsafe; other app paths are NotNeeded.
Target target(const BackupEntry& entry, QString* relative);

// The record folder's sub-folder for the app group's files.
QString groupFolder();

// The content file of an entry: <backup>/<id[0:2]>/<id>, or <backup>/<id> in old backups; empty
// when the id is not 40 hex digits.
QString contentPath(const QString& backupFolder, const QString& fileID, bool flat);

// A relative path as a log line shows it: control characters made visible.
QString printable(const QString& path);

}  // namespace BackupPaths
