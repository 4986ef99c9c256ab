#pragma once

#include "export/ByteSink.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryFile>

#include <memory>

// Bytes kept for later, in memory while they are few and in a temporary file past memoryLimit, so
// a long export holds a bounded amount however much it writes. When no temporary file can be made
// they stay in memory.
class SpillBuffer : public ByteSink {
  public:
    explicit SpillBuffer(qsizetype memoryLimit = 1 << 20);

    bool append(const char* data, qsizetype size) override;
    qint64 size() const { return m_size; }
    bool spilled() const { return m_file != nullptr; }
    // Hands everything stored, in order, to sink; false when reading back or the sink failed.
    bool copyTo(ByteSink& sink);
    // The temporary file's reason after it failed; empty while it did not.
    QString errorString() const { return m_error; }

  private:
    bool failed();

    qsizetype m_memoryLimit;
    bool m_diskRefused = false;
    QByteArray m_memory;
    std::unique_ptr<QTemporaryFile> m_file;
    qint64 m_size = 0;
    QString m_error;
};
