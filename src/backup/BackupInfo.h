#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

// What a computer backup of a phone says about itself (Info.plist and Manifest.plist), enough to
// list it and to choose how to read it.
struct BackupInfo {
    enum class Format { None, ManifestDb, Mbdb };

    QString folder;
    QString deviceName;
    QString productVersion;
    QDateTime date;
    bool encrypted = false;
    // Manifest.plist is there but cannot be read (damaged, or nested too deep): whether the backup
    // is encrypted is unknown, so it cannot be imported.
    bool manifestUnreadable = false;
    Format format = Format::None;

    bool isBackup() const { return format != Format::None; }

    // Reads the backup in folder; format None when it holds neither Manifest.db nor Manifest.mbdb.
    static BackupInfo read(const QString& folder);
    // The backups in folder: the folder itself when it is one, else each sub-folder that is one
    // (a MobileSync/Backup folder copied from another computer), newest first.
    static QList<BackupInfo> find(const QString& folder);
};
