#include "device/LocalFileStream.h"

#include "device/DeviceError.h"

#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

LocalFileStream::LocalFileStream(const QString& path)
    : m_path(path), m_file(path + QStringLiteral(".part-XXXXXX")) {
    if (!m_file.open())
        throw DeviceError(m_file.errorString());
}

void LocalFileStream::SetSize(qint64 NewSize) {
    m_file.resize(NewSize);
}

qint32 LocalFileStream::Read(void*, qint32) {
    return 0;
}

qint32 LocalFileStream::Write(const void* Buffer, qint32 Count) {
    // Pieces are large: straight to the file, without a second copy through Qt's buffer.
    const auto* bytes = static_cast<const char*>(Buffer);
    qint32 done = 0;
    while (done < Count) {
        const ssize_t n = ::write(m_file.handle(), bytes + done, static_cast<size_t>(Count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<qint32>(n);
    }
    return done;
}

qint64 LocalFileStream::Seek(qint64 Offset, SeekOrigin Origin) {
    const int whence = Origin == SeekOrigin::Current ? SEEK_CUR
                       : Origin == SeekOrigin::End   ? SEEK_END
                                                     : SEEK_SET;
    const off_t at = ::lseek(m_file.handle(), Offset, whence);
    return at < 0 ? -1 : qint64(at);
}

void LocalFileStream::Commit() {
    // Temporary files are private to their owner; the copy gets the permissions of a new file.
    m_file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    const QByteArray from = QFile::encodeName(m_file.fileName());
    const QByteArray to = QFile::encodeName(m_path);
    m_file.close();
    // rename() replaces an existing file of that name in one step.
    if (std::rename(from.constData(), to.constData()) != 0)
        throw DeviceError(QString::fromLocal8Bit(std::strerror(errno)));
    m_file.setAutoRemove(false);
}
