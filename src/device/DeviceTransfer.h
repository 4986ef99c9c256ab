#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <functional>

class TAMoblieDevice;

// DeviceTransfer: the one-key transfer's work without widgets: finds the chat app's container on a
// connected phone and copies its "Documents" tree into a folder of the transfer store, reporting
// through log lines and progress hooks. Uses the shared PhoneConnected, TransferComplete and
// RemoteRoot state that the window and the device events also see.
class DeviceTransfer {
  public:
    struct Hooks {
        std::function<void(const QString& text, int icon)> AddLog;
        std::function<void()> processEvents;
        // A file of this many bytes starts (the progress bar's maximum; position 0).
        std::function<void(qint64 size)> progressStart;
        // Bytes just read.
        std::function<void(qint64 step)> progressStep;
        // The progress bar's position back to 0.
        std::function<void()> progressReset;
    };

    // Log icons.
    enum Icon {
        IconWarning = 2,
        IconDone = 6,
        IconFileCopied = 13,
        IconFileFailed = 14,
        IconFailure = 15,
        IconInfo = 17,
        IconDisconnected = 18,
        IconWaiting = 19,
        IconConnected = 20,
        IconJailbroken = 21,
        IconNotJailbroken = 22,
        IconManual = 23,
    };

    DeviceTransfer(TAMoblieDevice& device, Hooks hooks);

    // Copies the phone's records into transferStore/name: the steps after the window was disabled
    // and the busy window shown, ending with the end line (also when an error escapes, which then
    // goes on).
    void Run(const QString& transferStore, const QString& name);

    // The container's device path (no trailing "/"), or an empty text.
    QString SearchWX();
    void DloadDirectory(const QString& remoteFolder, const QString& localRoot, int level);
    bool Dfile(const QString& remoteFile, const QString& localFile);

    // The local path of a remote path under the walk root; an empty text when it lies elsewhere.
    QString LocalPath(const QString& remotePath) const;

    // "hh:mm:ss   text" with the current local time.
    static QString logLine(const QString& text);
    // The device name as the log shows it: trimmed, or "iPhone" when empty.
    static QString displayName(const TAMoblieDevice* device);
    // Whether a listed name could leave the folder it is copied into.
    static bool unsafeName(const QString& name);

    static QString legacyBase() { return QStringLiteral("/User/Applications/"); }
    static QString containerBase() {
        return QStringLiteral("/private/var/mobile/Containers/Data/Application/");
    }

  private:
    QString searchContainers();
    bool metadataNamesApp(const QString& metadataPath);
    void pump();
    // Within a file the reads come every few microseconds; letting the window paint every few
    // milliseconds keeps it alive without the event loop costing more than the copy.
    void pumpNowAndThen();

    TAMoblieDevice& m_device;
    Hooks m_hooks;
    QString m_walkRoot;
    QString m_localRoot;
    QElapsedTimer m_sincePump;
};
