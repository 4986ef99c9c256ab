#include "device/LocalFileStream.h"

#include "device/DeviceError.h"

LocalFileStream::LocalFileStream(const QString& path) : m_file(path) {
    if (!m_file.open(QIODevice::WriteOnly))
        throw DeviceError(m_file.errorString());
}

LocalFileStream::~LocalFileStream() {
    if (m_file.isOpen())
        m_file.cancelWriting();
}

void LocalFileStream::SetSize(qint64 NewSize) {
    m_file.resize(NewSize);
}

qint32 LocalFileStream::Read(void*, qint32) {
    return 0;
}

qint32 LocalFileStream::Write(const void* Buffer, qint32 Count) {
    const qint64 written = m_file.write(static_cast<const char*>(Buffer), Count);
    return written < 0 ? 0 : static_cast<qint32>(written);
}

qint64 LocalFileStream::Seek(qint64 Offset, SeekOrigin Origin) {
    qint64 target = Offset;
    if (Origin == SeekOrigin::Current)
        target += m_file.pos();
    else if (Origin == SeekOrigin::End)
        target += m_file.size();
    m_file.seek(target);
    return m_file.pos();
}

void LocalFileStream::Commit() {
    if (!m_file.commit())
        throw DeviceError(m_file.errorString());
}
