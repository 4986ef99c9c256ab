#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

// Blocks of rows made on a thread of their own a few blocks ahead of the one taking them: reading
// rows (from SQLite, from the message reader) costs about as much as what the taker does with them,
// so the two halves overlap. A block the taker is done with goes back to the reading thread to be
// cleared and filled again, so its buffers are made and freed on that thread. What filling throws
// is thrown again by take().
//
// Block needs clear() and empty().
template <typename Block>
class BlockReadAhead {
  public:
    // Fills a cleared block; returns false when the rows are used up (the block may still hold
    // the last of them). Runs on the reading thread.
    using Fill = std::function<bool(Block& block)>;

    explicit BlockReadAhead(Fill fill, std::size_t blocksAhead = 16)
        : m_fill(std::move(fill)),
          m_blocksAhead(std::max<std::size_t>(blocksAhead, 2)),
          m_wakeTaker(std::max<std::size_t>(m_blocksAhead / 4, 1)) {}
    // Stops the reading thread and waits for it.
    ~BlockReadAhead() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }
    BlockReadAhead(const BlockReadAhead&) = delete;
    BlockReadAhead& operator=(const BlockReadAhead&) = delete;

    // Replaces block by the next one read, handing the old one back for reuse; false after the
    // last. The reading thread starts on the first call.
    bool take(Block& block) {
        if (!m_thread.joinable())
            m_thread = std::thread([this] { readAll(); });
        std::unique_lock lock(m_mutex);
        // A taker that ran dry waits for a few blocks, not one: on a busy machine every wake-up can
        // cost a time slice, and the slower side would be woken once per block.
        if (m_blocks.empty())
            m_changed.wait(lock, [this] { return m_blocks.size() >= m_wakeTaker || m_done; });
        if (m_blocks.empty()) {
            if (m_failure)
                std::rethrow_exception(m_failure);
            return false;
        }
        if (!block.empty())
            m_spent.push_back(std::move(block));
        block = std::move(m_blocks.front());
        m_blocks.pop_front();
        const bool wakeReader = m_blocks.size() <= m_blocksAhead / 2;
        lock.unlock();
        if (wakeReader)
            m_changed.notify_all();
        return true;
    }

  private:
    void readAll() {
        try {
            for (;;) {
                Block block;
                {
                    std::lock_guard lock(m_mutex);
                    if (!m_spent.empty()) {
                        block = std::move(m_spent.front());
                        m_spent.pop_front();
                    }
                }
                block.clear();
                const bool more = m_fill(block);
                std::unique_lock lock(m_mutex);
                // Likewise a full queue is let drain to half before this thread goes on.
                if (m_blocks.size() >= m_blocksAhead)
                    m_changed.wait(lock, [this] { return m_stop || m_blocks.size() <= m_blocksAhead / 2; });
                if (m_stop)
                    return;
                if (!block.empty())
                    m_blocks.push_back(std::move(block));
                m_done = !more;
                const bool wakeTaker = m_done || m_blocks.size() >= m_wakeTaker;
                lock.unlock();
                if (wakeTaker)
                    m_changed.notify_all();
                if (!more)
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

    Fill m_fill;
    const std::size_t m_blocksAhead;
    const std::size_t m_wakeTaker;  // blocks a taker that ran dry waits for
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Block> m_blocks;  // read, not yet taken
    std::deque<Block> m_spent;   // taken, to be filled again
    bool m_done = false;         // the last block is read, or filling failed
    bool m_stop = false;         // the taker is gone
    std::exception_ptr m_failure;
};
