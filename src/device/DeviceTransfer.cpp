/*
 * Finds the chat app's data container on a connected phone and copies its "Documents" tree to a
 * local folder. It looks first in the legacy applications folder by app bundle, then among data
 * containers by the identifier in their metadata file. Run calls SearchWX, then DloadDirectory,
 * which recurses over folders and hands each file to Dfile. LocalPath maps remote paths through
 * the walk root that level 0 sets. Refused names and failed files are logged and clear the shared
 * TransferComplete flag, which decides Run's end line.
 */
#include "device/DeviceTransfer.h"

#include "device/AMobileDeviceFileStream.h"
#include "device/AMoblieDevice.h"
#include "device/DeviceError.h"
#include "device/DeviceGlobals.h"
#include "device/LocalFileStream.h"

#include <QDir>
#include <QTime>

#include <algorithm>
#include <cctype>

namespace {
const QString kAppBundle = QStringLiteral("micromessenger.app");
const QByteArray kAppIdentifier = QByteArrayLiteral("com.tencent.xin");
const QString kMetadataFile = QStringLiteral(".com.apple.mobile_container_manager.metadata.plist");
// Metadata files larger than 1 MiB are never read.
constexpr qint64 kMetadataLimit = 1 << 20;
}  // namespace

DeviceTransfer::DeviceTransfer(TAMoblieDevice& device, Hooks hooks)
    : m_device(device), m_hooks(std::move(hooks)) {}

QString DeviceTransfer::logLine(const QString& text) {
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("   ") + text;
}

QString DeviceTransfer::displayName(const TAMoblieDevice* device) {
    const QString name = device ? device->DeviceDetailInfo().DeviceName.trimmed() : QString();
    return name.isEmpty() ? QStringLiteral("iPhone") : name;
}

bool DeviceTransfer::unsafeName(const QString& name) {
    // A slash, a NUL or a dot name could point outside the folder the name is joined to. An empty
    // name gives no child of its own.
    return name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
           name.contains(QLatin1Char('/')) || name.contains(QChar(0));
}

void DeviceTransfer::pump() {
    if (m_hooks.processEvents)
        m_hooks.processEvents();
    m_sincePump.start();
}

void DeviceTransfer::pumpNowAndThen() {
    constexpr qint64 kPumpEveryMs = 15;
    // An invalid timer, before the first pump, also pumps. Example: reads at 5 and 10 ms after a
    // pump do nothing; a read at 16 ms pumps and restarts the timer.
    if (!m_sincePump.isValid() || m_sincePump.elapsed() >= kPumpEveryMs)
        pump();
}

void DeviceTransfer::Run(const QString& transferStore, const QString& name) {
    // Set before the walk. Within this class, only a refused name or a failed file clears it.
    TransferComplete = true;
    auto endLine = [this] {
        if (TransferComplete)
            m_hooks.AddLog(QStringLiteral("传输结束！！！"), IconDone);
        else
            m_hooks.AddLog(QStringLiteral("传输结束，但好像传输不完整！！！"), IconWarning);
    };
    try {
        QDir().mkpath(transferStore);
        const QString container = SearchWX();
        // Any found path begins with one of the base folders, both longer than 8 characters, so a
        // shorter text means no container was found.
        if (container.size() < 8) {
            m_hooks.AddLog(QStringLiteral("检测不到您的手机里安装了微信"), IconWarning);
        } else {
            RemoteRoot = container + QStringLiteral("/Documents/");
            DloadDirectory(RemoteRoot, transferStore + QLatin1Char('/') + name + QLatin1Char('/'), 0);
        }
    } catch (...) {
        // The end line is written on both paths; the error then goes on to the caller.
        endLine();
        throw;
    }
    endLine();
}

QString DeviceTransfer::SearchWX() {
    QString result;
    const QString base = legacyBase();
    QStringList containers;
    m_device.GetDirectories(base, containers);
    pump();
    for (const QString& container : containers) {
        QStringList inside;
        m_device.GetDirectories(base + container, inside);
        // Bundle names are compared lower-cased, so any capitalisation matches.
        const bool found = std::any_of(inside.begin(), inside.end(),
                                       [](const QString& name) { return name.toLower() == kAppBundle; });
        if (found) {
            result = base + container;
            break;
        }
    }
    // Newer systems keep app data apart from the app bundle, in a container named only by its
    // metadata file.
    if (result.isEmpty())
        result = searchContainers();
    pump();
    if (!result.isEmpty())
        m_hooks.AddLog(QStringLiteral("微信数据位置：") + result, IconInfo);
    return result;
}

QString DeviceTransfer::searchContainers() {
    const QString base = containerBase();
    QStringList containers;
    m_device.GetDirectories(base, containers);
    for (const QString& container : containers) {
        // Unsafe names are skipped so a listed name cannot steer the metadata path outside the
        // base.
        if (unsafeName(container))
            continue;
        if (metadataNamesApp(base + container + QLatin1Char('/') + kMetadataFile))
            return base + container;
    }
    return {};
}

bool DeviceTransfer::metadataNamesApp(const QString& metadataPath) {
    const qint64 size = m_device.GetFileSize64(metadataPath);
    // Sizes of 0 or less, or over the limit, count as not this app without opening the file.
    if (size <= 0 || size > kMetadataLimit)
        return false;
    QByteArray content(static_cast<int>(size), '\0');
    try {
        TAMobileDeviceFileStream stream(m_device, metadataPath, AFC_MODE_READ);
        stream.SetPosition(0);
        stream.ReadBuffer(content.data(), static_cast<qint32>(size));
    } catch (const DeviceError&) {
        // A read failure counts as not this app; the search goes on with the next container.
        return false;
    }
    // XML and binary property lists both hold the identifier as plain bytes; a longer identifier
    // (an extension of the app) continues with a dot or a letter.
    for (qsizetype at = content.indexOf(kAppIdentifier); at >= 0;
         at = content.indexOf(kAppIdentifier, at + 1)) {
        const qsizetype after = at + kAppIdentifier.size();
        const char next = after < content.size() ? content.at(after) : '\0';
        // Example: an occurrence followed by ".share" is passed over, while one followed by '<'
        // (an XML closing tag) matches. An occurrence at the very end sees '\0' and matches.
        if (next != '.' && !std::isalnum(static_cast<unsigned char>(next)) && next != '-' && next != '_')
            return true;
    }
    return false;
}

QString DeviceTransfer::LocalPath(const QString& remotePath) const {
    // Matched without case, and only at position 0, so the root found later inside a path is
    // refused.
    const qsizetype at = remotePath.indexOf(m_walkRoot, 0, Qt::CaseInsensitive);
    if (m_walkRoot.isEmpty() || at != 0)
        return {};
    QString local = remotePath;
    // Example: walk root "/r/Documents/", local root "store/n/" and remote "/r/Documents/a/b.db"
    // give "store/n/a/b.db", then native separators.
    local.replace(at, m_walkRoot.size(), m_localRoot);
    return QDir::toNativeSeparators(local);
}

void DeviceTransfer::DloadDirectory(const QString& remoteFolder, const QString& localRoot, int level) {
    const QString dir = TAMoblieDevice::FillPath(QStringLiteral("/"), remoteFolder);
    if (level == 0) {
        // Compared on the normalised form the walk joins its paths in.
        m_walkRoot = dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
        m_localRoot = localRoot;
        // The root is made even when "Documents" holds files only.
        QDir().mkpath(localRoot);
    }

    auto refuse = [this](const QString& remotePath) {
        m_hooks.AddLog(remotePath + QStringLiteral("  ") + QStringLiteral("名称不安全，已跳过"),
                       IconFileFailed);
        TransferComplete = false;
    };

    QStringList folders;
    m_device.GetDirectories(dir, folders);
    for (const QString& name : folders) {
        const QString child = dir + QLatin1Char('/') + name;
        // A trailing '/' is added to folder paths so they compare in the same form as the walk
        // root, which ends with one.
        const QString local = unsafeName(name) ? QString() : LocalPath(child + QLatin1Char('/'));
        if (local.isEmpty()) {
            refuse(child);
            continue;
        }
        QDir().mkpath(local);
        // The same localRoot is passed down; only level 0 sets the walk and local roots.
        DloadDirectory(child, localRoot, level + 1);
    }
    QStringList files;
    m_device.GetFiles(dir, files);
    for (const QString& name : files) {
        const QString remoteFile = dir + QLatin1Char('/') + name;
        // Checked before each file: once the phone is reported gone, no further file in this
        // folder is opened.
        if (!PhoneConnected)
            break;
        const QString local = unsafeName(name) ? QString() : LocalPath(remoteFile);
        if (local.isEmpty()) {
            refuse(remoteFile);
            continue;
        }
        Dfile(remoteFile, local);
    }
}

bool DeviceTransfer::Dfile(const QString& remoteFile, const QString& localFile) {
    bool copied = false;
    try {
        const qint64 size = m_device.GetFileSize64(remoteFile);
        // The local stream is made first, so a local file that cannot be created fails before the
        // remote file is opened.
        LocalFileStream local(localFile);
        pump();
        TAMobileDeviceFileStream remote(m_device, remoteFile, AFC_MODE_READ);
        // Each read step advances the window's progress and lets the window paint at most every 15
        // ms.
        remote.OnProgressStep = [this](TAMobileDeviceHandleStream*, quint32 step) {
            if (m_hooks.progressStep)
                m_hooks.progressStep(step);
            pumpNowAndThen();
        };
        if (m_hooks.progressStart)
            m_hooks.progressStart(size);
        remote.SetPosition(0);
        // The size read before opening sets how many bytes are copied. A short read raises
        // DeviceError inside CopyFrom and lands in the catch below, before Commit, so no earlier
        // local file is replaced.
        local.CopyFrom(remote, size);
        local.Commit();
        QString shown = remoteFile;
        // The log shows the path relative to RemoteRoot when it contains it.
        const qsizetype at = shown.indexOf(RemoteRoot, 0, Qt::CaseInsensitive);
        if (at >= 0 && !RemoteRoot.isEmpty())
            shown.remove(at, RemoteRoot.size());
        m_hooks.AddLog(shown, IconFileCopied);
        copied = true;
    } catch (const DeviceError& error) {
        m_hooks.AddLog(remoteFile + QStringLiteral("  ") + error.message(), IconFileFailed);
        TransferComplete = false;
    }
    if (copied)
        pump();
    // The reset runs whether or not the file copied.
    if (m_hooks.progressReset)
        m_hooks.progressReset();
    return copied;
}
