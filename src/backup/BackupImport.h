#pragma once

#include "backup/BackupInfo.h"
#include "base/StopToken.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <functional>

// Turns a computer backup (plain or encrypted, Manifest.db or the old Manifest.mbdb) into a new
// record folder: the app's Documents tree at the folder's top, the app group's files below
// BackupPaths::groupFolder(). Works without widgets; reports through hooks. The folder is built
// under a temporary name beside the target (marked as ours, and locked while the import runs) and
// renamed when done; a cancelled or refused import leaves nothing behind, and the folder of an
// import whose process died is removed by the next import into the same place. Errors that stop
// the import are thrown as UserError.
class BackupImport {
  public:
    enum class LogKind { Info, FileCopied, FileFailed, Skipped, Done, Incomplete, Cancelled };

    struct Progress {
        qint64 filesDone = 0;
        qint64 filesTotal = 0;
        qint64 bytesDone = 0;
        qint64 bytesTotal = 0;
    };

    // Called on the importing thread.
    struct Hooks {
        std::function<void(const QString& text, LogKind kind)> log;
        std::function<void(const Progress& progress)> progress;
    };

    struct Result {
        qint64 copied = 0;
        qint64 failed = 0;
        qint64 skipped = 0;  // unsafe paths and links
        qint64 bytes = 0;
        QString recordFolder;
        QStringList accounts;  // account folder names in the new record folder
    };

    explicit BackupImport(Hooks hooks);

    // password is used for an encrypted backup and wiped before this returns. The record folder
    // must not exist yet. stop is looked at between pieces of the work, the password check
    // included; once it is set the half-made folder is removed and JobStopped thrown.
    Result run(const BackupInfo& backup, const QString& recordFolder, QByteArray* password,
               const StopToken& stop);

    static QString wrongPasswordMessage();
    static QString damagedKeybagMessage();

    // Removes the half-made folders that imports into parent left when their process died: only
    // hidden folders named like ours that hold our marker file, and only when no import holds
    // them. Returns the names removed.
    static QStringList removeStaleFolders(const QString& parent);

  private:
    struct Job;
    void log(const QString& text, LogKind kind);
    void report(const Progress& progress, bool force);

    Hooks m_hooks;
    QElapsedTimer m_clock;
    qint64 m_lastReport = -1;
};
