#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

// Writes a Compound File (the container of legacy Office documents, version 3 with 512-byte
// sectors) holding one stream in its root storage. Streams of any size are placed in regular
// sectors; a short stream is padded to the container's 4096-byte threshold so that no mini stream
// is needed.
namespace CompoundFile {

// Writes the container to device; false when the device refuses a write.
bool write(QIODevice& device, const QString& streamName, const QByteArray& stream);

}  // namespace CompoundFile
