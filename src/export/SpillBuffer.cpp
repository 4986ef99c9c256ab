/*
 * Collects bytes in memory until they would pass memoryLimit, then moves them into a temporary
 * file and appends there. copyTo() replays everything into a sink in 256 KiB chunks. The first
 * file error is kept in m_error and makes the call return false.
 */
#include "export/SpillBuffer.h"

SpillBuffer::SpillBuffer(qsizetype memoryLimit) : m_memoryLimit(memoryLimit) {}

bool SpillBuffer::append(const char* data, qsizetype size) {
    m_size += size;
    // If the temporary file cannot be opened, m_diskRefused stops further attempts, and the bytes
    // keep growing in memory past the limit.
    if (!m_file && !m_diskRefused && m_memory.size() + size > m_memoryLimit) {
        auto file = std::make_unique<QTemporaryFile>();
        if (file->open()) {
            m_file = std::move(file);
            const bool moved = m_file->write(m_memory) == m_memory.size();
            m_memory = QByteArray();
            if (!moved)
                return failed();
        } else {
            m_diskRefused = true;
        }
    }
    if (m_file)
        return m_file->write(data, size) == size || failed();
    m_memory.append(data, size);
    return true;
}

bool SpillBuffer::copyTo(ByteSink& sink) {
    if (!m_file)
        return sink.append(m_memory.constData(), m_memory.size());
    if (!m_file->flush() || !m_file->seek(0))
        return failed();
    constexpr qsizetype kChunk = 1 << 18;
    const std::unique_ptr<char[]> chunk(new char[kChunk]);
    qint64 left = m_size;
    while (left > 0) {
        const qint64 read = m_file->read(chunk.get(), qMin<qint64>(kChunk, left));
        if (read <= 0)
            return failed();
        if (!sink.append(chunk.get(), read))
            return false;
        left -= read;
    }
    return true;
}

bool SpillBuffer::failed() {
    if (m_error.isEmpty())
        m_error = m_file->errorString();
    return false;
}
