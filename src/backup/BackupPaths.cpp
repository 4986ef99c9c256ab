/*
 * Maps backup entries to paths below the record folder and to their content files inside the
 * backup, checking each path and id before it is joined.
 */
#include "backup/BackupPaths.h"

#include "backup/BackupEntries.h"

namespace BackupPaths {

namespace {
bool safeRelative(const QString& path) {
    // Refuses empty paths, absolute ones, NUL, and any empty, . or .. component, so "a//b", "a/"
    // and "Documents/../x" are all unsafe.
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QChar(0)))
        return false;
    for (const QStringView part : QStringView(path).split(QLatin1Char('/')))
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    return true;
}
}  // namespace

QString groupFolder() {
    return QStringLiteral("Shared/group.com.tencent.xin");
}

Target target(const BackupEntry& entry, QString* relative) {
    // The safety check comes before the domain check, so group entries are checked as well.
    if (!safeRelative(entry.relativePath))
        return Target::Unsafe;
    if (entry.domain == BackupEntries::groupDomain()) {
        *relative = groupFolder() + QLatin1Char('/') + entry.relativePath;
        return Target::Copy;
    }
    static const QString documents = QStringLiteral("Documents");
    // "Documents" maps to the record folder itself (an empty relative path), "Documents/a/b" to
    // "a/b", and "Documentsx" to NotNeeded.
    if (entry.relativePath == documents) {
        relative->clear();
        return Target::Copy;
    }
    if (entry.relativePath.startsWith(documents + QLatin1Char('/'))) {
        *relative = entry.relativePath.mid(documents.size() + 1);
        return Target::Copy;
    }
    return Target::NotNeeded;
}

QString contentPath(const QString& backupFolder, const QString& fileID, bool flat) {
    // Only hex digits pass, so the id can hold no separator; the id ab12… goes to
    // <backup>/ab/ab12….
    if (fileID.size() != 40)
        return {};
    for (const QChar c : fileID) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
            return {};
    }
    return flat ? backupFolder + QLatin1Char('/') + fileID
                : backupFolder + QLatin1Char('/') + fileID.left(2) + QLatin1Char('/') + fileID;
}

QString printable(const QString& path) {
    QString shown;
    for (const QChar c : path) {
        // A tab shows as \x09 and DEL as \x7f; characters above DEL pass through unchanged.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

}  // namespace BackupPaths
