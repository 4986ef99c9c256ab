/*
 * Reads a backup folder's two property lists into a BackupInfo, and finds the backups in or below
 * a folder. find calls read once for the folder itself and then once per sub-folder, keeping only
 * results whose format is not None.
 */
#include "backup/BackupInfo.h"

#include "backup/PlistNode.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

BackupInfo BackupInfo::read(const QString& folder) {
    BackupInfo info;
    info.folder = folder;
    const QDir dir(folder);
    // Manifest.db is checked first, so a folder that holds both manifests is read as ManifestDb.
    // With neither, only folder is set and no property list is opened.
    if (QFileInfo(dir.filePath(QStringLiteral("Manifest.db"))).isFile())
        info.format = Format::ManifestDb;
    else if (QFileInfo(dir.filePath(QStringLiteral("Manifest.mbdb"))).isFile())
        info.format = Format::Mbdb;
    else
        return info;

    const Plist manifest = Plist::readFile(dir.filePath(QStringLiteral("Manifest.plist")));
    const Plist infoList = Plist::readFile(dir.filePath(QStringLiteral("Info.plist")));
    // A missing Manifest.plist leaves both this and encrypted false; only a Manifest.plist that
    // exists but yields no list sets it.
    info.manifestUnreadable =
        manifest.isNull() && QFileInfo::exists(dir.filePath(QStringLiteral("Manifest.plist")));
    const PlistNode lockdown = manifest["Lockdown"];
    info.encrypted = manifest["IsEncrypted"].boolean();
    // Each source is the fallback of the one before: Info's Device Name, then its Display Name,
    // then Lockdown's DeviceName, then empty.
    info.deviceName =
        infoList["Device Name"].string(infoList["Display Name"].string(lockdown["DeviceName"].string()));
    info.productVersion = infoList["Product Version"].string(lockdown["ProductVersion"].string());
    info.date = infoList["Last Backup Date"].date();
    if (!info.date.isValid())
        info.date = manifest["Date"].date();
    if (!info.date.isValid())
        info.date = QFileInfo(dir.filePath(QStringLiteral("Manifest.plist"))).lastModified();
    return info;
}

QList<BackupInfo> BackupInfo::find(const QString& folder) {
    QList<BackupInfo> found;
    const BackupInfo self = read(folder);
    if (self.isBackup()) {
        found.append(self);
        return found;
    }
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
        BackupInfo info = read(dir.filePath(name));
        if (info.isBackup())
            found.append(info);
    }
    // The sort is stable, so backups with equal dates keep the name order that entryList gave.
    std::stable_sort(found.begin(), found.end(),
                     [](const BackupInfo& a, const BackupInfo& b) { return a.date > b.date; });
    return found;
}
