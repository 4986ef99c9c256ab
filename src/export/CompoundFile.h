#pragma once

#include "export/ByteSink.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

// Writes a Compound File (the container of legacy Office documents, version 3 with 512-byte
// sectors) holding one stream in its root storage. Streams of any size are placed in regular
// sectors; a short stream is padded to the container's 4096-byte threshold so that no mini stream
// is needed.
namespace CompoundFile {

// Writes the container to device, the allocation table and directory before the stream; false when
// the device refuses a write.
bool write(QIODevice& device, const QString& streamName, const QByteArray& stream);

// The same container with its stream written front to back as it is produced, so the stream is
// never held whole in memory: the header's sector is reserved at the start and filled by finish(),
// which places the allocation table, its extension and the directory after the stream. The device
// must allow seeking (a file or a buffer) and be positioned where the container starts.
class StreamWriter : public ByteSink {
  public:
    StreamWriter(QIODevice& device, QString streamName);

    bool append(const char* data, qsizetype size) override;
    // Rewrites bytes already appended, at offset within the stream.
    bool patch(qint64 offset, const QByteArray& bytes);
    qint64 size() const { return m_size; }
    // Pads the stream and writes the container's tables and header; false when any write failed.
    bool finish();

  private:
    QIODevice& m_device;
    QString m_streamName;
    qint64 m_start;
    qint64 m_size = 0;
    bool m_ok;
};

}  // namespace CompoundFile
