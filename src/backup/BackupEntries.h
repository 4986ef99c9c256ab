#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// One file, folder or link of the chat app's backup domains, as the backup's manifest lists it.
struct BackupEntry {
    enum class Kind { File, Directory, Symlink, Other };

    QString fileID;  // SHA-1 hex of domain + "-" + relativePath
    QString domain;
    QString relativePath;  // as stored: may hold anything, it is checked before use
    Kind kind = Kind::Other;
    std::optional<quint64> size;  // empty when the manifest does not say
    quint32 protectionClass = 0;
    QByteArray encryptionKey;  // wrapped per-file key, without its 4-byte class prefix
};

namespace BackupEntries {

QString appDomain();    // "AppDomain-com.tencent.xin"
QString groupDomain();  // "AppDomainGroup-group.com.tencent.xin"

// The app's entries of a Manifest.db (opened read-only, domains bound as values). Throws
// DatabaseError when it is no readable manifest.
QList<BackupEntry> readManifestDb(const QString& path);
// The app's entries of an old Manifest.mbdb. Throws UserError when the file is damaged.
QList<BackupEntry> readMbdb(const QString& path);

// Size, protection class and key from a Manifest.db `file` blob (an archived MBFile).
void readFileBlob(const QByteArray& blob, BackupEntry& entry);

}  // namespace BackupEntries
