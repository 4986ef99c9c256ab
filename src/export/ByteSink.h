#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <cstring>
#include <memory>

// Where a writer's bytes go, in order: a file, a container stream, a spill store.
class ByteSink {
  public:
    virtual ~ByteSink() = default;
    // False when the bytes could not be stored; later calls may then fail too.
    virtual bool append(const char* data, qsizetype size) = 0;
};

// Gathers small writes (a record of a few bytes per cell) into one block before handing them to
// the sink, so the sink sees few large writes. A failure is remembered: ok() tells after the fact.
class BufferedBytes {
  public:
    explicit BufferedBytes(ByteSink& sink, qsizetype capacity = 1 << 16)
        : m_sink(sink), m_buffer(new char[capacity]), m_capacity(capacity) {}
    BufferedBytes(const BufferedBytes&) = delete;
    BufferedBytes& operator=(const BufferedBytes&) = delete;

    void append(const char* data, qsizetype size) {
        if (size > m_capacity - m_used) {
            appendLarge(data, size);
            return;
        }
        std::memcpy(m_buffer.get() + m_used, data, static_cast<size_t>(size));
        m_used += size;
    }
    void append(const QByteArray& bytes) { append(bytes.constData(), bytes.size()); }

    // Hands the gathered bytes to the sink; false when it or an earlier hand-over failed.
    bool flush() {
        if (m_used > 0 && m_ok)
            m_ok = m_sink.append(m_buffer.get(), m_used);
        m_flushed += m_used;
        m_used = 0;
        return m_ok;
    }
    bool ok() const { return m_ok; }
    // Bytes appended so far, whether handed over or still gathered.
    qint64 written() const { return m_flushed + m_used; }

  private:
    void appendLarge(const char* data, qsizetype size) {
        flush();
        if (size < m_capacity) {
            std::memcpy(m_buffer.get(), data, static_cast<size_t>(size));
            m_used = size;
            return;
        }
        if (m_ok)
            m_ok = m_sink.append(data, size);
        m_flushed += size;
    }

    ByteSink& m_sink;
    std::unique_ptr<char[]> m_buffer;
    qsizetype m_capacity;
    qsizetype m_used = 0;
    qint64 m_flushed = 0;
    bool m_ok = true;
};
