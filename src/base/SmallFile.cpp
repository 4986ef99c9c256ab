/*
 * Reads a whole regular file into memory only when it fits a size cap, returning nothing on any
 * failure. The descriptor is opened first and then checked with fstat, so the type and size
 * checked belong to the file actually read.
 */
#include "base/SmallFile.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace SmallFile {

std::optional<QByteArray> read(const QString& path, qint64 maxSize, Links links) {
    if (path.isEmpty() || maxSize < 0)
        return std::nullopt;
    // O_NONBLOCK keeps the open of a FIFO or device from blocking before fstat can reject it.
    int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    if (links == Links::Refuse)
        flags |= O_NOFOLLOW;
    const QByteArray name = QFile::encodeName(path);
    int fd = -1;
    do {
        fd = ::open(name.constData(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return std::nullopt;
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > maxSize)
        return std::nullopt;
    // The file may grow while it is read: never hold more than the cap.
    QByteArray data;
    data.reserve(static_cast<qsizetype>(info.st_size));
    char chunk[65536];
    while (true) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (got == 0)
            break;
        // A file that grew past the cap after fstat is refused rather than cut short.
        if (data.size() + got > maxSize)
            return std::nullopt;
        data.append(chunk, static_cast<qsizetype>(got));
    }
    return data;
}

}  // namespace SmallFile
