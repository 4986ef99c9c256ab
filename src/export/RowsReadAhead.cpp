#include "export/RowsReadAhead.h"

namespace {

constexpr size_t kBlockRows = 256;
constexpr size_t kBlocksAhead = 16;

}  // namespace

RowsReadAhead::RowsReadAhead(LazyResultModel& model)
    : m_reader(model, {MessageModel::Sender, MessageModel::Time, MessageModel::Type, MessageModel::Content,
                       MessageModel::LocalId}) {}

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
            {
                // Rows are freed on the thread that made them: glibc's allocator locks another
                // thread's heap on every such free, and the two threads would queue on it.
                std::deque<Block> spent;
                {
                    std::lock_guard lock(m_mutex);
                    spent.swap(m_spent);
                }
            }
            Block block;
            block.reserve(kBlockRows);
            while (block.size() < kBlockRows && m_reader.next())
                block.push_back(rowFrom([this](int position) { return m_reader.position(position); }));
            const bool last = block.size() < kBlockRows;
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_stop || m_blocks.size() < kBlocksAhead; });
            if (m_stop)
                return;
            if (!block.empty())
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
    if (m_next >= m_taking.size()) {
        if (!m_thread.joinable())
            m_thread = std::thread([this] { readAll(); });
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_blocks.empty() || m_done; });
        if (m_blocks.empty()) {
            if (m_failure)
                std::rethrow_exception(m_failure);
            return false;
        }
        if (!m_taking.empty())
            m_spent.push_back(std::move(m_taking));
        m_taking = std::move(m_blocks.front());
        m_blocks.pop_front();
        m_next = 0;
        lock.unlock();
        m_changed.notify_all();
    }
    *row = m_taking[m_next++];
    return true;
}
