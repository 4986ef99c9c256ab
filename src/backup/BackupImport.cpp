#include "backup/BackupImport.h"

#include "backup/BackupCipher.h"
#include "backup/BackupEntries.h"
#include "backup/BackupKeybag.h"
#include "backup/BackupPaths.h"
#include "backup/PlistNode.h"
#include "base/UserError.h"
#include "store/AccountScan.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr qint64 kChunk = 4 << 20;
// Decrypted pieces stay small enough to be still in the cache when they are written out: with 4 MB
// pieces the write copied them back from memory and took three times as long as the decryption.
constexpr qint64 kCipherChunk = 256 << 10;
constexpr qint64 kPumpMs = 25;
constexpr qint64 kReportMs = 50;

QString systemError(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

// A file descriptor closed on every path out.
class Fd {
  public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    int release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

  private:
    int m_fd;
};

bool writeAll(int fd, const char* data, qint64 length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(length));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        length -= n;
    }
    return true;
}

// Reads until count bytes or the end; -1 on an error.
qint64 readFull(int fd, char* data, qint64 count) {
    qint64 done = 0;
    while (done < count) {
        const ssize_t n = ::read(fd, data + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

struct PlannedFile {
    const BackupEntry* entry;
    QString relative;
};

// The decrypted Manifest.db of an encrypted backup, in a private temporary folder that goes away
// with it.
QString decryptManifest(const QString& source, const QByteArray& key, QTemporaryDir& folder) {
    const QString target = folder.filePath(QStringLiteral("Manifest.db"));
    QFile in(source);
    QFile out(target);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        throw UserError(QStringLiteral("无法读取备份清单 Manifest.db"));
    if (in.size() % 16 != 0)
        throw UserError(QStringLiteral("备份清单 Manifest.db 不完整"));
    BackupCipher::CbcDecryptor decryptor(key);
    QByteArray plain;
    qint64 remaining = in.size();
    while (remaining > 0) {
        const QByteArray cipher = in.read(std::min(remaining, kChunk));
        if (cipher.isEmpty())
            throw UserError(QStringLiteral("无法读取备份清单 Manifest.db"));
        plain.resize(cipher.size());
        if (!decryptor.update(cipher.constData(), cipher.size(), plain.data()))
            throw UserError(QStringLiteral("备份清单 Manifest.db 解密失败"));
        remaining -= cipher.size();
        // A database is whole pages; a trailing PKCS#7 block is dropped, if there is one.
        if (remaining == 0 && in.size() % 512 == 16) {
            const int pad = static_cast<unsigned char>(plain.back());
            if (pad == 16 && plain.endsWith(QByteArray(16, '\x10')))
                plain.chop(16);
        }
        out.write(plain);
    }
    if (!out.flush())
        throw UserError(QStringLiteral("无法写入临时文件：%1").arg(out.errorString()));
    return target;
}
}  // namespace

struct BackupImport::Job {
    const BackupInfo& backup;
    BackupKeybag keybag;
    bool encrypted = false;
    QString root;  // the temporary record folder
    QByteArray inBuffer;
    QByteArray outBuffer;
    Progress progress;
    Result result;
};

BackupImport::BackupImport(Hooks hooks) : m_hooks(std::move(hooks)) {}

QString BackupImport::wrongPasswordMessage() {
    return QStringLiteral("备份密码不正确");
}

void BackupImport::log(const QString& text, LogKind kind) {
    if (m_hooks.log)
        m_hooks.log(text, kind);
}

bool BackupImport::keepGoing() {
    if (!m_clock.isValid())
        m_clock.start();
    const qint64 now = m_clock.elapsed();
    if (m_lastPump >= 0 && now - m_lastPump < kPumpMs)
        return true;
    m_lastPump = now;
    return !m_hooks.keepGoing || m_hooks.keepGoing();
}

void BackupImport::report(const Progress& progress, bool force) {
    if (!m_clock.isValid())
        m_clock.start();
    const qint64 now = m_clock.elapsed();
    if (!force && m_lastReport >= 0 && now - m_lastReport < kReportMs)
        return;
    m_lastReport = now;
    if (m_hooks.progress)
        m_hooks.progress(progress);
}

namespace {

// Copies a plain backup file; bytes copied so far go to progress. An empty error means success.
QString copyPlain(const QString& source, const QString& target, qint64 expectedSize, QByteArray& buffer,
                  const std::function<bool(qint64)>& step) {
    Fd in(::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) {
        if (errno == ENOENT && expectedSize <= 0) {
            Fd out(
                ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
            return out.get() < 0 ? systemError(errno) : QString();
        }
        return errno == ENOENT ? QStringLiteral("备份里没有这个文件") : systemError(errno);
    }
    Fd out(::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                  0644));
    if (out.get() < 0)
        return systemError(errno);
    qint64 copied = 0;
    bool kernelCopy = true;
    for (;;) {
        qint64 n = 0;
        if (kernelCopy) {
            n = ::copy_file_range(in.get(), nullptr, out.get(), nullptr, static_cast<size_t>(kChunk), 0);
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) &&
                copied == 0) {
                kernelCopy = false;
                continue;
            }
        } else {
            n = readFull(in.get(), buffer.data(), buffer.size());
            if (n > 0 && !writeAll(out.get(), buffer.constData(), n))
                return systemError(errno);
        }
        if (n < 0)
            return systemError(errno);
        if (n == 0)
            break;
        copied += n;
        if (!step(n))
            return QStringLiteral("已取消");
    }
    if (::close(out.release()) != 0)
        return systemError(errno);
    if (expectedSize >= 0 && copied != expectedSize)
        return QStringLiteral("大小不符：应为 %1 字节，实为 %2 字节").arg(expectedSize).arg(copied);
    return {};
}

// Decrypts one file of an encrypted backup: AES-256-CBC, zero IV, PKCS#7, cut at the stored size.
QString copyEncrypted(const QString& source, const QString& target, qint64 size, const QByteArray& key,
                      QByteArray& inBuffer, QByteArray& outBuffer, const std::function<bool(qint64)>& step) {
    Fd in(::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0)
        return errno == ENOENT ? QStringLiteral("备份里没有这个文件") : systemError(errno);
    struct stat info {};
    if (::fstat(in.get(), &info) != 0)
        return systemError(errno);
    const qint64 stored = info.st_size;
    if (size < 0 || stored != (size / 16 + 1) * 16)
        return QStringLiteral("加密文件不完整或大小不符：%1 字节，应为 %2 字节的数据")
            .arg(stored)
            .arg(size < 0 ? QStringLiteral("?") : QString::number(size));
    Fd out(::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                  0644));
    if (out.get() < 0)
        return systemError(errno);
    BackupCipher::CbcDecryptor decryptor(key);
    qint64 read = 0;
    qint64 written = 0;
    QByteArray tail;
    while (read < stored) {
        const qint64 n =
            readFull(in.get(), inBuffer.data(), std::min<qint64>(inBuffer.size(), stored - read));
        if (n <= 0 || n % 16 != 0)
            return n < 0 ? systemError(errno) : QStringLiteral("加密文件读取不完整");
        if (!decryptor.update(inBuffer.constData(), n, outBuffer.data()))
            return QStringLiteral("解密失败");
        read += n;
        const qint64 keep = std::min(n, size - written);
        if (keep > 0 && !writeAll(out.get(), outBuffer.constData(), keep))
            return systemError(errno);
        written += std::max<qint64>(keep, 0);
        tail.append(outBuffer.constData() + std::max<qint64>(keep, 0), n - std::max<qint64>(keep, 0));
        if (!step(n))
            return QStringLiteral("已取消");
    }
    // The padding proves the key: a wrong one leaves bytes that are no PKCS#7 block.
    const int pad = tail.isEmpty() ? 0 : static_cast<unsigned char>(tail.back());
    if (pad < 1 || pad > 16 || tail.size() != pad || tail.count(static_cast<char>(pad)) != pad)
        return QStringLiteral("解密失败：数据与密钥不符");
    if (::close(out.release()) != 0)
        return systemError(errno);
    return {};
}

}  // namespace

BackupImport::Result BackupImport::run(const BackupInfo& backup, const QString& recordFolder,
                                       QByteArray* password) {
    struct Wipe {
        QByteArray* password;
        ~Wipe() {
            if (password)
                BackupCipher::wipe(*password);
        }
    } wipePassword{password};

    if (!backup.isBackup())
        throw UserError(QStringLiteral("这里不是手机备份：找不到 Manifest.db"));
    const QFileInfo targetInfo(recordFolder);
    if (targetInfo.exists())
        throw UserError(QStringLiteral("已存在同名目录：%1").arg(recordFolder));
    if (backup.format == BackupInfo::Format::Mbdb && backup.encrypted)
        throw UserError(QStringLiteral(
            "这个加密备份的格式太旧（iOS 10 以前），无法导入；请关闭备份加密或用新版工具重新备份"));

    Job job{backup, {}, backup.encrypted, {}, {}, {}, {}, {}};
    log(QStringLiteral("读取备份：%1  %2")
            .arg(backup.deviceName.isEmpty() ? QStringLiteral("iPhone") : backup.deviceName,
                 backup.date.toString(QStringLiteral("yyyy-MM-dd HH:mm"))),
        LogKind::Info);

    QList<BackupEntry> entries;
    QTemporaryDir decrypted;
    if (job.encrypted) {
        if (!password)
            throw UserError(QStringLiteral("这个备份已加密，需要备份密码"));
        const Plist manifest = Plist::readFile(backup.folder + QStringLiteral("/Manifest.plist"));
        if (!job.keybag.parse(manifest["BackupKeyBag"].data()))
            throw UserError(QStringLiteral("备份的密钥包无法读取（Manifest.plist）"));
        log(QStringLiteral("备份已加密，正在验证备份密码..."), LogKind::Info);
        // The key derivation takes seconds on purpose; the window stays alive meanwhile.
        auto unlocking = std::async(std::launch::async, [&] { return job.keybag.unlock(*password); });
        while (unlocking.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
            if (m_hooks.keepGoing)
                m_hooks.keepGoing();
        const bool unlocked = unlocking.get();
        BackupCipher::wipe(*password);
        if (!unlocked)
            throw UserError(wrongPasswordMessage());
        const QByteArray manifestKey = manifest["ManifestKey"].data();
        if (manifestKey.size() <= 4)
            throw UserError(QStringLiteral("备份缺少清单密钥（ManifestKey）"));
        QByteArray key = job.keybag.unwrapForClass(qFromLittleEndian<quint32>(manifestKey.constData()),
                                                   manifestKey.mid(4));
        if (key.isEmpty())
            throw UserError(wrongPasswordMessage());
        if (!decrypted.isValid())
            throw UserError(QStringLiteral("无法建立临时目录"));
        QString path;
        try {
            path = decryptManifest(backup.folder + QStringLiteral("/Manifest.db"), key, decrypted);
        } catch (...) {
            BackupCipher::wipe(key);
            throw;
        }
        BackupCipher::wipe(key);
        entries = BackupEntries::readManifestDb(path);
        QFile::remove(path);
    } else if (backup.format == BackupInfo::Format::Mbdb) {
        entries = BackupEntries::readMbdb(backup.folder + QStringLiteral("/Manifest.mbdb"));
    } else {
        entries = BackupEntries::readManifestDb(backup.folder + QStringLiteral("/Manifest.db"));
    }

    QStringList folders;
    QList<PlannedFile> files;
    for (const BackupEntry& entry : entries) {
        QString relative;
        switch (BackupPaths::target(entry, &relative)) {
            case BackupPaths::Target::NotNeeded:
                continue;
            case BackupPaths::Target::Unsafe:
                ++job.result.skipped;
                log(QStringLiteral("跳过不安全的路径：") + BackupPaths::printable(entry.relativePath),
                    LogKind::Skipped);
                continue;
            case BackupPaths::Target::Copy:
                break;
        }
        if (entry.kind == BackupEntry::Kind::Directory) {
            folders.append(relative);
        } else if (entry.kind == BackupEntry::Kind::File) {
            files.append({&entry, relative});
            job.progress.bytesTotal += std::max<qint64>(entry.size, 0);
        } else {
            ++job.result.skipped;
            log(QStringLiteral("跳过链接或特殊文件：") + BackupPaths::printable(entry.relativePath),
                LogKind::Skipped);
        }
    }
    std::sort(files.begin(), files.end(),
              [](const PlannedFile& a, const PlannedFile& b) { return a.relative < b.relative; });
    job.progress.filesTotal = files.size();
    log(QStringLiteral("共 %1 个文件，%2 MB").arg(files.size()).arg(job.progress.bytesTotal / (1 << 20)),
        LogKind::Info);

    // Built under a hidden temporary name beside the target: the record folder appears whole or
    // not at all.
    const QString parent = targetInfo.absolutePath();
    if (!QDir().mkpath(parent))
        throw UserError(QStringLiteral("无法建立目录：%1").arg(parent));
    QTemporaryDir temporary(parent + QStringLiteral("/.") + targetInfo.fileName() +
                            QStringLiteral(".importing-XXXXXX"));
    if (!temporary.isValid())
        throw UserError(QStringLiteral("无法建立目录：%1").arg(temporary.errorString()));
    QFile::setPermissions(temporary.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                QFile::ExeOther);
    job.root = temporary.path();
    const QDir root(job.root);
    for (const QString& folder : folders)
        if (!folder.isEmpty())
            root.mkpath(folder);

    job.inBuffer.resize(kCipherChunk);
    job.outBuffer.resize(kCipherChunk);
    const bool flat = backup.format == BackupInfo::Format::Mbdb;
    bool cancelled = false;
    const auto step = [&](qint64 bytes) {
        job.progress.bytesDone += bytes;
        report(job.progress, false);
        if (!keepGoing())
            cancelled = true;
        return !cancelled;
    };
    QString madeFolder;
    for (const PlannedFile& file : files) {
        if (cancelled || !keepGoing()) {
            cancelled = true;
            break;
        }
        const BackupEntry& entry = *file.entry;
        const QString target = root.filePath(file.relative);
        const QString folder = QFileInfo(target).path();
        QString error;
        if (folder != madeFolder && !QDir().mkpath(folder))
            error = QStringLiteral("无法建立目录");
        madeFolder = folder;
        const QString source = BackupPaths::contentPath(backup.folder, entry.fileID, flat);
        if (error.isEmpty() && source.isEmpty())
            error = QStringLiteral("备份清单里的文件编号无效");
        if (error.isEmpty() && job.encrypted) {
            QByteArray key = job.keybag.unwrapForClass(entry.protectionClass, entry.encryptionKey);
            error = key.isEmpty()
                        ? QStringLiteral("无法解开文件密钥")
                        : copyEncrypted(source, target, entry.size, key, job.inBuffer, job.outBuffer, step);
            BackupCipher::wipe(key);
            if (!error.isEmpty())
                QFile::remove(target);
        } else if (error.isEmpty()) {
            error = copyPlain(source, target, entry.size, job.inBuffer, step);
        }
        if (cancelled)
            break;
        ++job.progress.filesDone;
        if (error.isEmpty()) {
            ++job.result.copied;
            log(file.relative, LogKind::FileCopied);
        } else {
            ++job.result.failed;
            log(file.relative + QStringLiteral("  ") + error, LogKind::FileFailed);
        }
        report(job.progress, false);
    }
    report(job.progress, true);
    BackupCipher::wipe(job.outBuffer);

    if (cancelled) {
        temporary.remove();
        job.result.cancelled = true;
        log(QStringLiteral("导入已取消，未完成的目录已删除"), LogKind::Cancelled);
        return job.result;
    }
    if (QFileInfo::exists(recordFolder) || !QDir().rename(job.root, recordFolder)) {
        temporary.remove();
        throw UserError(QStringLiteral("无法建立目录：%1").arg(recordFolder));
    }
    temporary.setAutoRemove(false);
    job.result.recordFolder = recordFolder;
    job.result.bytes = job.progress.bytesDone;
    job.result.accounts = AccountScan::ScanAccounts(recordFolder);
    if (job.result.failed == 0)
        log(QStringLiteral("导入结束！！！共 %1 个文件").arg(job.result.copied), LogKind::Done);
    else
        log(QStringLiteral("导入结束，但有 %1 个文件失败！！！").arg(job.result.failed), LogKind::Incomplete);
    return job.result;
}
