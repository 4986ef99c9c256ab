#include "export/RowsReadAhead.h"

#include "media/VoiceFormat.h"

namespace {

constexpr size_t kBlockRows = 256;
constexpr size_t kBlocksAhead = 16;
constexpr int kVoiceType = 34;

}  // namespace

void RowsReadAhead::Block::append(const ExportRow& row) {
    Row at;
    at.type = row.type;
    at.voiceMs = row.voiceMs;
    const auto add = [this](const QString& field) {
        const qsizetype start = static_cast<qsizetype>(text.size());
        text.insert(text.end(), field.cbegin(), field.cend());
        return start;
    };
    at.sender = add(row.sender);
    at.time = add(row.time);
    at.content = add(row.content);
    at.localId = add(row.localId);
    at.body = add(row.body);
    at.end = static_cast<qsizetype>(text.size());
    rows.push_back(at);
}

ExportRow RowsReadAhead::Block::row(size_t index) const {
    const Row& at = rows[index];
    const auto field = [this](qsizetype from, qsizetype to) {
        return QString(text.data() + from, to - from);
    };
    ExportRow row;
    row.sender = field(at.sender, at.time);
    row.time = field(at.time, at.content);
    row.type = at.type;
    row.content = field(at.content, at.localId);
    row.localId = field(at.localId, at.body);
    row.body = field(at.body, at.end);
    row.voiceMs = at.voiceMs;
    return row;
}

RowsReadAhead::RowsReadAhead(LazyResultModel& model)
    : m_reader(model, {MessageModel::Sender, MessageModel::Time, MessageModel::Type, MessageModel::Content,
                       MessageModel::LocalId}),
      m_messageColumn(m_reader.readColumn(QStringLiteral("message"))) {
    // SQLite steps on a third thread: showing the rows is about as costly as stepping them.
    m_reader.setReadAhead(true);
}

RowsReadAhead::~RowsReadAhead() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void RowsReadAhead::readAll() {
    try {
        for (;;) {
            // A block the export is done with is filled again: its buffers are this thread's.
            Block block;
            {
                std::lock_guard lock(m_mutex);
                if (!m_spent.empty()) {
                    block = std::move(m_spent.front());
                    m_spent.pop_front();
                }
            }
            block.clear();
            while (block.rows.size() < kBlockRows && m_reader.next()) {
                ExportRow row = rowFrom([this](int position) { return m_reader.position(position); },
                                        [this] { return m_reader.column(m_messageColumn); });
                if (row.type == kVoiceType && m_messageColumn >= 0)
                    row.voiceMs =
                        VoiceFormat::statedMilliseconds(m_reader.column(m_messageColumn).toString());
                block.append(row);
            }
            const bool last = block.rows.size() < kBlockRows;
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_stop || m_blocks.size() < kBlocksAhead; });
            if (m_stop)
                return;
            if (!block.rows.empty())
                m_blocks.push_back(std::move(block));
            m_done = last;
            lock.unlock();
            m_changed.notify_all();
            if (last)
                return;
        }
    } catch (...) {
        {
            std::lock_guard lock(m_mutex);
            m_failure = std::current_exception();
            m_done = true;
        }
        m_changed.notify_all();
    }
}

bool RowsReadAhead::next(ExportRow* row) {
    if (m_next >= m_taking.rows.size()) {
        if (!m_thread.joinable())
            m_thread = std::thread([this] { readAll(); });
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_blocks.empty() || m_done; });
        if (m_blocks.empty()) {
            if (m_failure)
                std::rethrow_exception(m_failure);
            return false;
        }
        if (!m_taking.rows.empty())
            m_spent.push_back(std::move(m_taking));
        m_taking = std::move(m_blocks.front());
        m_blocks.pop_front();
        m_next = 0;
        lock.unlock();
        m_changed.notify_all();
    }
    *row = m_taking.row(m_next++);
    return true;
}
