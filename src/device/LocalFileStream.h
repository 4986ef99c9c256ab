#pragma once

#include "device/ByteStream.h"

#include <QTemporaryFile>

// LocalFileStream: a new local file written under a temporary name in its folder: Commit puts it in
// place, while a stream dropped before that leaves any earlier file of that name untouched.
class LocalFileStream : public ByteStream {
  public:
    // Raises DeviceError with the platform's text when the file cannot be created.
    explicit LocalFileStream(const QString& path);

    using ByteStream::Seek;
    using ByteStream::SetSize;
    void SetSize(qint64 NewSize) override;
    qint32 Read(void* Buffer, qint32 Count) override;
    qint32 Write(const void* Buffer, qint32 Count) override;
    qint64 Seek(qint64 Offset, SeekOrigin Origin) override;

    // Raises DeviceError when the file cannot be put in place.
    void Commit();

  private:
    QString m_path;
    QTemporaryFile m_file;
};
