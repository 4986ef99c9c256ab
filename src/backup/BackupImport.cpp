#include "backup/BackupImport.h"

#include "backup/BackupCipher.h"
#include "backup/BackupEntries.h"
#include "backup/BackupKeybag.h"
#include "backup/BackupPaths.h"
#include "backup/PlistNode.h"
#include "base/UserError.h"
#include "store/AccountScan.h"
#include "store/Database.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {
constexpr qint64 kChunk = 4 << 20;
// Decrypted pieces stay small enough to be still in the cache when they are written out: with 4 MB
// pieces the write copied them back from memory and took three times as long as the decryption.
constexpr qint64 kCipherChunk = 256 << 10;
constexpr qint64 kReportMs = 50;
// Inside every half-made record folder, locked while its import runs: a folder named like ours
// that holds it, unlocked, is the leftover of an import whose process died.
constexpr char kMarker[] = ".talvik-importing";
// The decrypted manifest lives inside the half-made folder, so that whatever ends the import, it
// goes with the folder.
constexpr char kDecryptedManifest[] = ".talvik-manifest.db";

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
    void reset(int fd) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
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

// A file made by the import that goes again unless kept: a file that fails its checks is not left
// with wrong bytes.
struct MadeFile {
    QString path;
    bool keep = false;
    ~MadeFile() {
        if (!keep)
            ::unlink(QFile::encodeName(path).constData());
    }
};

struct PlannedFile {
    const BackupEntry* entry;
    QString relative;
};

// Opens a content file of the backup for reading: no link is followed below the backup folder, a
// FIFO or device is not waited on, and only a regular file is accepted. -1 with *error set when it
// cannot be used.
int openContent(int backupDir, const QString& relative, struct stat* info, QString* error, bool* missing) {
    *missing = false;
    const QStringList parts = relative.split(QLatin1Char('/'));
    Fd dir(::fcntl(backupDir, F_DUPFD_CLOEXEC, 0));
    const auto fail = [&](int code) {
        *missing = code == ENOENT;
        *error = code == ENOENT                     ? QStringLiteral("备份里没有这个文件")
                 : code == ELOOP || code == ENOTDIR ? QStringLiteral("备份里的这个文件是链接，未读取")
                                                    : systemError(code);
        return -1;
    };
    if (dir.get() < 0)
        return fail(errno);
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const int next = ::openat(dir.get(), QFile::encodeName(parts.at(i)).constData(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0)
            return fail(errno);
        dir.reset(next);
    }
    Fd in(::openat(dir.get(), QFile::encodeName(parts.constLast()).constData(),
                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (in.get() < 0)
        return fail(errno);
    if (::fstat(in.get(), info) != 0)
        return fail(errno);
    if (!S_ISREG(info->st_mode)) {
        *error = QStringLiteral("备份里的这个文件不是普通文件，未读取");
        return -1;
    }
    const int flags = ::fcntl(in.get(), F_GETFL);
    if (flags < 0 || ::fcntl(in.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return fail(errno);
    return in.release();
}

// The bytes free for an unprivileged writer on the file system holding path.
quint64 freeSpace(const QString& path) {
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(path).constData(), &info) != 0)
        return std::numeric_limits<quint64>::max();  // unknown: the writes will tell
    quint64 bytes = 0;
    if (__builtin_mul_overflow(static_cast<quint64>(info.f_bavail), static_cast<quint64>(info.f_frsize),
                               &bytes))
        return std::numeric_limits<quint64>::max();
    return bytes;
}

// Decrypts an encrypted backup's Manifest.db to target.
void decryptManifest(const QString& backupFolder, const QString& target, const QByteArray& key,
                     const StopToken& stop) {
    Fd dir(::open(QFile::encodeName(backupFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat info {};
    QString error;
    bool missing = false;
    Fd in(dir.get() < 0 ? -1
                        : openContent(dir.get(), QStringLiteral("Manifest.db"), &info, &error, &missing));
    QFile out(target);
    if (in.get() < 0 || !out.open(QIODevice::WriteOnly))
        throw UserError(QStringLiteral("无法读取备份清单 Manifest.db"));
    const qint64 size = info.st_size;
    if (size % 16 != 0)
        throw UserError(QStringLiteral("备份清单 Manifest.db 不完整"));
    BackupCipher::CbcDecryptor decryptor(key);
    QByteArray cipher(static_cast<qsizetype>(std::min(size, kChunk)), '\0');
    QByteArray plain;
    qint64 remaining = size;
    while (remaining > 0) {
        if (stop.stopRequested())
            throw JobStopped();
        const qint64 n = readFull(in.get(), cipher.data(), std::min(remaining, kChunk));
        if (n <= 0 || n % 16 != 0)
            throw UserError(QStringLiteral("无法读取备份清单 Manifest.db"));
        plain.resize(n);
        if (!decryptor.update(cipher.constData(), n, plain.data()))
            throw UserError(QStringLiteral("备份清单 Manifest.db 解密失败"));
        remaining -= n;
        // A database is whole pages; a trailing PKCS#7 block is dropped, if there is one.
        if (remaining == 0 && size % 512 == 16) {
            const int pad = static_cast<unsigned char>(plain.back());
            if (pad == 16 && plain.endsWith(QByteArray(16, '\x10')))
                plain.chop(16);
        }
        out.write(plain);
    }
    BackupCipher::wipe(plain);
    if (!out.flush())
        throw UserError(QStringLiteral("无法写入临时文件：%1").arg(out.errorString()));
}

// The manifest's entries; a manifest SQLite cannot read is named as such, in the window and at
// the command line alike.
QList<BackupEntry> readManifest(const QString& path) {
    try {
        return BackupEntries::readManifestDb(path);
    } catch (const DatabaseError& error) {
        throw UserError(QStringLiteral("备份清单 Manifest.db 无法读取：") + error.message());
    }
}
}  // namespace

struct BackupImport::Job {
    const BackupInfo& backup;
    BackupKeybag keybag;
    bool encrypted = false;
    QString root;  // the temporary record folder
    Fd backupDir;
    QByteArray inBuffer;
    QByteArray outBuffer;
    Progress progress;
    Result result;
};

BackupImport::BackupImport(Hooks hooks) : m_hooks(std::move(hooks)) {}

QString BackupImport::wrongPasswordMessage() {
    return QStringLiteral("备份密码不正确");
}

QString BackupImport::damagedKeybagMessage() {
    return QStringLiteral("备份已损坏：密钥包里的密钥无法解开（Manifest.plist），请重新备份");
}

QStringList BackupImport::removeStaleFolders(const QString& parent) {
    static const QRegularExpression ours(QStringLiteral("^\\..+\\.importing-[A-Za-z0-9]{6}$"));
    QStringList removed;
    const QDir dir(parent);
    for (const QString& name :
         dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        if (!ours.match(name).hasMatch())
            continue;
        const QString folder = dir.filePath(name);
        struct stat info {};
        if (::lstat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
            continue;
        Fd marker(::open(QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(kMarker)).constData(),
                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (marker.get() < 0 || ::fstat(marker.get(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        // Held by an import that still runs, in this process or another.
        if (::flock(marker.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        if (QDir(folder).removeRecursively())
            removed.append(name);
    }
    return removed;
}

void BackupImport::log(const QString& text, LogKind kind) {
    if (m_hooks.log)
        m_hooks.log(text, kind);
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

// Copies a plain backup file, opened and checked by openContent, whose size on disk is stored;
// each piece copied goes to step, which may unwind the copy (the file made goes with it). Returns
// why the file failed, empty when it did not.
QString copyPlain(int in, qint64 stored, const QString& target, const std::optional<quint64>& expected,
                  QByteArray& buffer, const std::function<void(qint64)>& step) {
    if (expected && *expected != static_cast<quint64>(stored))
        return QStringLiteral("大小不符：应为 %1 字节，实为 %2 字节").arg(*expected).arg(stored);
    Fd out(::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                  0644));
    if (out.get() < 0)
        return systemError(errno);
    MadeFile made{target};
    qint64 copied = 0;
    bool kernelCopy = true;
    // Never more than the file held when it was opened, whatever it grows to meanwhile.
    while (copied < stored) {
        const qint64 want = std::min(kChunk, stored - copied);
        qint64 n = 0;
        if (kernelCopy) {
            n = ::copy_file_range(in, nullptr, out.get(), nullptr, static_cast<size_t>(want), 0);
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) &&
                copied == 0) {
                kernelCopy = false;
                continue;
            }
        } else {
            n = readFull(in, buffer.data(), std::min<qint64>(buffer.size(), want));
            if (n > 0 && !writeAll(out.get(), buffer.constData(), n))
                return systemError(errno);
        }
        if (n < 0)
            return systemError(errno);
        if (n == 0)
            break;
        copied += n;
        step(n);
    }
    if (::close(out.release()) != 0)
        return systemError(errno);
    if (copied != stored)
        return QStringLiteral("大小不符：应为 %1 字节，实为 %2 字节").arg(stored).arg(copied);
    made.keep = true;
    return {};
}

// Decrypts one file of an encrypted backup, opened and checked by openContent, whose size on disk
// is stored: AES-256-CBC, zero IV, PKCS#7, cut at the size the manifest gives.
QString copyEncrypted(int in, qint64 stored, const QString& target, const std::optional<quint64>& size,
                      const QByteArray& key, QByteArray& inBuffer, QByteArray& outBuffer,
                      const std::function<void(qint64)>& step) {
    if (!size)
        return QStringLiteral("备份清单没有记录这个加密文件的大小");
    // The data padded to whole blocks, always at least one byte of padding.
    const quint64 expected = *size > std::numeric_limits<quint64>::max() - 16 ? 0 : (*size / 16 + 1) * 16;
    if (expected == 0 || static_cast<quint64>(stored) != expected)
        return QStringLiteral(
                   "加密文件不完整或大小不符：备份里有 %1 字节，按清单应有 %2 字节（%3 字节的数据加填充）")
            .arg(stored)
            .arg(expected == 0 ? QStringLiteral("?") : QString::number(expected))
            .arg(*size);
    const qint64 dataSize = static_cast<qint64>(*size);  // below stored, which fits
    Fd out(::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                  0644));
    if (out.get() < 0)
        return systemError(errno);
    MadeFile made{target};
    BackupCipher::CbcDecryptor decryptor(key);
    qint64 read = 0;
    qint64 written = 0;
    QByteArray tail;
    while (read < stored) {
        const qint64 n = readFull(in, inBuffer.data(), std::min<qint64>(inBuffer.size(), stored - read));
        if (n <= 0 || n % 16 != 0)
            return n < 0 ? systemError(errno) : QStringLiteral("加密文件读取不完整");
        if (!decryptor.update(inBuffer.constData(), n, outBuffer.data()))
            return QStringLiteral("解密失败");
        read += n;
        const qint64 keep = std::min(n, dataSize - written);
        if (keep > 0 && !writeAll(out.get(), outBuffer.constData(), keep))
            return systemError(errno);
        written += std::max<qint64>(keep, 0);
        tail.append(outBuffer.constData() + std::max<qint64>(keep, 0), n - std::max<qint64>(keep, 0));
        step(n);
    }
    // The padding proves the key: a wrong one leaves bytes that are no PKCS#7 block.
    const int pad = tail.isEmpty() ? 0 : static_cast<unsigned char>(tail.back());
    if (pad < 1 || pad > 16 || tail.size() != pad || tail.count(static_cast<char>(pad)) != pad)
        return QStringLiteral("解密失败：数据与密钥不符");
    if (::close(out.release()) != 0)
        return systemError(errno);
    made.keep = true;
    return {};
}

}  // namespace

BackupImport::Result BackupImport::run(const BackupInfo& backup, const QString& recordFolder,
                                       QByteArray* password, const StopToken& stop) {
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
    if (backup.manifestUnreadable)
        throw UserError(QStringLiteral("备份的 Manifest.plist 已损坏，无法读取；请重新备份"));
    if (backup.format == BackupInfo::Format::Mbdb && backup.encrypted)
        throw UserError(QStringLiteral(
            "这个加密备份的格式太旧（iOS 10 以前），无法导入；请关闭备份加密或用新版工具重新备份"));

    Job job{backup, {}, backup.encrypted, {}, Fd(), {}, {}, {}, {}};
    const QString parent = targetInfo.absolutePath();
    for (const QString& name : removeStaleFolders(parent))
        log(QStringLiteral("已删除之前中断的导入留下的目录：%1").arg(name), LogKind::Info);
    log(QStringLiteral("读取备份：%1  %2")
            .arg(backup.deviceName.isEmpty() ? QStringLiteral("iPhone") : backup.deviceName,
                 backup.date.toString(QStringLiteral("yyyy-MM-dd HH:mm"))),
        LogKind::Info);
    job.backupDir.reset(
        ::open(QFile::encodeName(backup.folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (job.backupDir.get() < 0)
        throw UserError(QStringLiteral("无法打开备份目录：%1").arg(systemError(errno)));

    try {
        QByteArray manifestKey;
        struct WipeKey {
            QByteArray& key;
            ~WipeKey() { BackupCipher::wipe(key); }
        } wipeManifestKey{manifestKey};
        if (job.encrypted) {
            if (!password || password->isEmpty())
                throw UserError(QStringLiteral("这个备份已加密，需要备份密码"));
            const Plist manifest = Plist::readFile(backup.folder + QStringLiteral("/Manifest.plist"));
            if (!job.keybag.parse(manifest["BackupKeyBag"].data()))
                throw UserError(QStringLiteral("备份的密钥包无法读取（Manifest.plist）"));
            if (const QString problem = job.keybag.problem(); !problem.isEmpty())
                throw UserError(problem);
            log(QStringLiteral("备份已加密，正在验证备份密码..."), LogKind::Info);
            // The key derivation takes seconds on purpose: a stop ends it between slices of rounds.
            const BackupKeybag::Unlock unlocked =
                job.keybag.unlock(*password, [&stop] { return stop.stopRequested(); });
            BackupCipher::wipe(*password);
            if (unlocked == BackupKeybag::Unlock::Cancelled)
                throw JobStopped();
            if (unlocked == BackupKeybag::Unlock::WrongPassword)
                throw UserError(wrongPasswordMessage());
            if (unlocked == BackupKeybag::Unlock::Damaged)
                throw UserError(damagedKeybagMessage());
            const QByteArray wrapped = manifest["ManifestKey"].data();
            if (wrapped.size() <= 4)
                throw UserError(QStringLiteral("备份缺少清单密钥（ManifestKey）"));
            // The class keys opened, so the password is right: a key that does not open is damage.
            manifestKey =
                job.keybag.unwrapForClass(qFromLittleEndian<quint32>(wrapped.constData()), wrapped.mid(4));
            if (manifestKey.isEmpty())
                throw UserError(damagedKeybagMessage());
        }

        // Built under a hidden temporary name beside the target: the record folder appears whole or
        // not at all.
        if (!QDir().mkpath(parent))
            throw UserError(QStringLiteral("无法建立目录：%1").arg(parent));
        QTemporaryDir temporary(parent + QStringLiteral("/.") + targetInfo.fileName() +
                                QStringLiteral(".importing-XXXXXX"));
        if (!temporary.isValid())
            throw UserError(QStringLiteral("无法建立目录：%1").arg(temporary.errorString()));
        const QString markerPath = temporary.filePath(QLatin1String(kMarker));
        Fd marker(::open(QFile::encodeName(markerPath).constData(),
                         O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (marker.get() < 0 || ::flock(marker.get(), LOCK_EX | LOCK_NB) != 0)
            throw UserError(QStringLiteral("无法建立目录：%1").arg(systemError(errno)));
        QFile::setPermissions(temporary.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                    QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                    QFile::ExeOther);
        job.root = temporary.path();

        QList<BackupEntry> entries;
        if (job.encrypted) {
            const QString path = temporary.filePath(QLatin1String(kDecryptedManifest));
            decryptManifest(backup.folder, path, manifestKey, stop);
            BackupCipher::wipe(manifestKey);
            try {
                entries = readManifest(path);
            } catch (...) {
                QFile::remove(path);
                throw;
            }
            QFile::remove(path);
        } else if (backup.format == BackupInfo::Format::Mbdb) {
            entries = BackupEntries::readMbdb(backup.folder + QStringLiteral("/Manifest.mbdb"));
        } else {
            entries = readManifest(backup.folder + QStringLiteral("/Manifest.db"));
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
                // Stated sizes are only what the manifest claims: the total saturates.
                const quint64 size =
                    std::min<quint64>(entry.size.value_or(0), std::numeric_limits<qint64>::max());
                job.progress.bytesTotal = static_cast<qint64>(
                    std::min<quint64>(static_cast<quint64>(job.progress.bytesTotal) + size,
                                      std::numeric_limits<qint64>::max()));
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

        const QDir root(job.root);
        for (const QString& folder : folders)
            if (!folder.isEmpty())
                root.mkpath(folder);

        job.inBuffer.resize(kCipherChunk);
        job.outBuffer.resize(kCipherChunk);
        const bool flat = backup.format == BackupInfo::Format::Mbdb;
        // Tests stop an import halfway by slowing it down; never set otherwise.
        const int pauseMs = qEnvironmentVariableIntValue("TALVIK_TEST_IMPORT_PAUSE_MS");
        const auto step = [&](qint64 bytes) {
            job.progress.bytesDone += bytes;
            report(job.progress, false);
            if (stop.stopRequested())
                throw JobStopped();
        };
        QString madeFolder;
        for (const PlannedFile& file : files) {
            if (stop.stopRequested())
                throw JobStopped();
            const BackupEntry& entry = *file.entry;
            const QString target = root.filePath(file.relative);
            const QString folder = QFileInfo(target).path();
            QString error;
            if (folder != madeFolder && !QDir().mkpath(folder))
                error = QStringLiteral("无法建立目录");
            madeFolder = folder;
            // Relative to the backup folder: "xx/<id>", or "<id>" in old backups.
            const QString source = BackupPaths::contentPath(QString(), entry.fileID, flat).mid(1);
            if (error.isEmpty() && source.isEmpty())
                error = QStringLiteral("备份清单里的文件编号无效");
            struct stat info {};
            bool missing = false;
            Fd in;
            if (error.isEmpty())
                in.reset(openContent(job.backupDir.get(), source, &info, &error, &missing));
            if (in.get() >= 0 && static_cast<quint64>(info.st_size) > freeSpace(job.root))
                error = QStringLiteral("目标磁盘空间不足：这个文件有 %1 字节").arg(info.st_size);
            if (missing && !job.encrypted && entry.size.value_or(0) == 0) {
                // An empty file need not be in the backup at all.
                Fd out(::open(QFile::encodeName(target).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
                error = out.get() < 0 ? systemError(errno) : QString();
            } else if (error.isEmpty() && job.encrypted) {
                QByteArray key = job.keybag.unwrapForClass(entry.protectionClass, entry.encryptionKey);
                error = key.isEmpty() ? QStringLiteral("无法解开文件密钥")
                                      : copyEncrypted(in.get(), info.st_size, target, entry.size, key,
                                                      job.inBuffer, job.outBuffer, step);
                BackupCipher::wipe(key);
            } else if (error.isEmpty()) {
                error = copyPlain(in.get(), info.st_size, target, entry.size, job.inBuffer, step);
            }
            ++job.progress.filesDone;
            if (error.isEmpty()) {
                ++job.result.copied;
                log(file.relative, LogKind::FileCopied);
                if (pauseMs > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
            } else {
                ++job.result.failed;
                log(file.relative + QStringLiteral("  ") + error, LogKind::FileFailed);
            }
            report(job.progress, false);
        }
        report(job.progress, true);
        BackupCipher::wipe(job.outBuffer);

        // The marker goes before the folder takes its name; the lock stays until then.
        QFile::remove(markerPath);
        if (QFileInfo::exists(recordFolder) || !QDir().rename(job.root, recordFolder))
            throw UserError(QStringLiteral("无法建立目录：%1").arg(recordFolder));
        temporary.setAutoRemove(false);
    } catch (const JobStopped&) {
        // The half-made folder went with the temporary folder on the way out.
        BackupCipher::wipe(job.outBuffer);
        log(QStringLiteral("导入已取消，未完成的目录已删除"), LogKind::Cancelled);
        throw;
    }
    job.result.recordFolder = recordFolder;
    job.result.bytes = job.progress.bytesDone;
    job.result.accounts = AccountScan::ScanAccounts(recordFolder);
    if (job.result.failed == 0)
        log(QStringLiteral("导入结束！！！共 %1 个文件").arg(job.result.copied), LogKind::Done);
    else
        log(QStringLiteral("导入结束，但有 %1 个文件失败！！！").arg(job.result.failed), LogKind::Incomplete);
    return job.result;
}
