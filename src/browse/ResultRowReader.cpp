#include "browse/ResultRowReader.h"

#include "browse/LazyResultModel.h"

#include <sqlite3.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace {

constexpr size_t kAheadRows = 256;
constexpr size_t kAheadBlocks = 8;

}  // namespace

// Rows as SQLite gave them, copied out by the reading thread: numbers as they are, texts and blobs
// as their stored bytes. The caller's thread makes every string itself, so no string is shared
// between the two threads.
struct ResultRowReader::Ahead {
    struct Cell {
        int type = SQLITE_NULL;
        qint64 integer = 0;
        double real = 0;
        size_t offset = 0;
        int size = 0;
        bool hasData = false;  // SQLite gives no pointer for an empty blob
    };
    struct Block {
        std::vector<char> bytes;
        std::vector<Cell> cells;  // the read columns of each row in turn
        size_t rows = 0;
        void clear() {
            bytes.clear();
            cells.clear();
            rows = 0;
        }
    };

    std::thread thread;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Block> ready;  // read, not yet taken
    std::deque<Block> spent;  // taken, to be filled again by the reading thread
    bool done = false;        // the last row was read, or reading failed
    bool stop = false;        // the reader is going away
    std::exception_ptr failure;
    Block taking;
    size_t nextRow = 0;
};

ResultRowReader::ResultRowReader(LazyResultModel& model, const QList<int>& positions)
    : ResultRowReader(model, positions, {}) {}

ResultRowReader::ResultRowReader(LazyResultModel& model, const QList<int>& positions,
                                 const QStringList& namedColumns)
    : m_model(model),
      m_database(model.database()),
      m_statementText(model.passStatementText()),
      m_positionColumns(model.positionColumns()),
      m_rowCount(model.rowCount()) {
    QList<int> columns = model.rowHookColumns();
    if (positions.isEmpty())
        columns += m_positionColumns;
    for (int position : positions)
        columns.append(m_positionColumns.value(position, -1));
    for (const QString& name : namedColumns) {
        m_namedColumns.append(model.resultColumn(name));
        columns.append(m_namedColumns.constLast());
    }
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    for (int column : columns) {
        if (column >= 0)
            m_readColumns.append(column);
    }
    m_values.resize(model.resultColumns().size());
    m_previous.resize(m_values.size());
}

ResultRowReader::~ResultRowReader() {
    if (!m_ahead)
        return;
    {
        std::lock_guard lock(m_ahead->mutex);
        m_ahead->stop = true;
    }
    m_ahead->changed.notify_all();
    if (m_ahead->thread.joinable())
        m_ahead->thread.join();
}

int ResultRowReader::readColumn(const QString& name) const {
    const int column = m_model.resultColumn(name);
    return m_readColumns.contains(column) ? column : -1;
}

bool ResultRowReader::next() {
    if (m_finished)
        return false;
    if (m_model.heldInMemory()) {
        if (m_rowsRead >= m_rowCount) {
            m_finished = true;
            return false;
        }
        ++m_rowsRead;
        m_values = m_model.heldRow(m_rowsRead - 1);  // shown already when it was read
        return true;
    }
    if (!m_database)
        throw DatabaseError(QStringLiteral("no database is open"));
    if (m_readAheadWanted) {
        if (!m_ahead) {
            m_ahead = std::make_unique<Ahead>();
            m_ahead->thread = std::thread([this] { readAhead(); });
        }
        if (!takeAheadRow()) {
            m_finished = true;
            return false;
        }
    } else {
        if (!m_pass)
            m_pass.emplace(m_database->prepare(m_statementText));
        if (!m_pass->step()) {
            m_pass.reset();
            m_finished = true;
            return false;
        }
        readColumns();
    }
    ++m_rowsRead;
    m_model.adjustRow(m_values);
    return true;
}

void ResultRowReader::readColumns() {
    sqlite3_stmt* statement = m_pass->handle();
    m_rowTexts.clear();
    for (int column : m_readColumns) {
        // Result column c is statement column c + 1: the pass reads the row identity first.
        const int at = column + 1;
        const int type = sqlite3_column_type(statement, at);
        if (type == SQLITE_TEXT) {
            setValue(column, type, 0, 0, reinterpret_cast<const char*>(sqlite3_column_text(statement, at)),
                     sqlite3_column_bytes(statement, at));
        } else {
            m_values[column] = m_pass->value(at);
        }
    }
}

void ResultRowReader::setValue(int column, int type, qint64 integer, double real, const char* data,
                               int size) {
    switch (type) {
        case SQLITE_INTEGER:
            m_values[column] = QVariant::fromValue(static_cast<long long>(integer));
            return;
        case SQLITE_FLOAT:
            m_values[column] = real;
            return;
        case SQLITE_NULL:
            m_values[column] = QVariant();
            return;
        case SQLITE_BLOB:
            m_values[column] = QByteArray(data, size);
            return;
        default:
            break;
    }
    // A shown text is mostly the stored message itself: decode it once and share it.
    const auto same = std::find_if(m_rowTexts.cbegin(), m_rowTexts.cend(), [&](const RawText& seen) {
        return seen.size == size && std::memcmp(seen.data, data, static_cast<size_t>(size)) == 0;
    });
    if (same != m_rowTexts.cend()) {
        m_values[column] = m_values.at(same->column);
        return;
    }
    // Short texts (sender, time, type name) mostly repeat the row before: reuse its string.
    Previous& previous = m_previous[column];
    const QByteArrayView bytes(data, size);
    if (size <= kRepeatBytes && previous.value.isValid() && previous.bytes == bytes) {
        m_values[column] = previous.value;
        m_rowTexts.push_back({data, size, column});
        return;
    }
    m_values[column] = QString::fromUtf8(data, size);
    if (size <= kRepeatBytes) {
        previous.bytes.resize(size);  // keeps its buffer: no allocation per row
        std::memcpy(previous.bytes.data(), data, static_cast<size_t>(size));
        previous.value = m_values.at(column);
    }
    m_rowTexts.push_back({data, size, column});
}

void ResultRowReader::readAhead() {
    Ahead& ahead = *m_ahead;
    try {
        Statement pass = m_database->prepare(m_statementText);
        sqlite3_stmt* statement = pass.handle();
        for (;;) {
            Ahead::Block block;
            {
                std::lock_guard lock(ahead.mutex);
                if (!ahead.spent.empty()) {
                    block = std::move(ahead.spent.front());
                    ahead.spent.pop_front();
                }
            }
            block.clear();
            bool more = true;
            while (block.rows < kAheadRows && (more = pass.step())) {
                for (int column : std::as_const(m_readColumns)) {
                    const int at = column + 1;
                    Ahead::Cell cell;
                    cell.type = sqlite3_column_type(statement, at);
                    const char* data = nullptr;
                    if (cell.type == SQLITE_INTEGER)
                        cell.integer = sqlite3_column_int64(statement, at);
                    else if (cell.type == SQLITE_FLOAT)
                        cell.real = sqlite3_column_double(statement, at);
                    else if (cell.type == SQLITE_TEXT)
                        data = reinterpret_cast<const char*>(sqlite3_column_text(statement, at));
                    else if (cell.type == SQLITE_BLOB)
                        data = static_cast<const char*>(sqlite3_column_blob(statement, at));
                    if (data) {
                        cell.hasData = true;
                        cell.size = sqlite3_column_bytes(statement, at);
                        cell.offset = block.bytes.size();
                        block.bytes.insert(block.bytes.end(), data, data + cell.size);
                    }
                    block.cells.push_back(cell);
                }
                ++block.rows;
            }
            std::unique_lock lock(ahead.mutex);
            ahead.changed.wait(lock, [&] { return ahead.stop || ahead.ready.size() < kAheadBlocks; });
            if (ahead.stop)
                return;
            if (block.rows > 0)
                ahead.ready.push_back(std::move(block));
            ahead.done = !more;
            lock.unlock();
            ahead.changed.notify_all();
            if (!more)
                return;
        }
    } catch (...) {
        {
            std::lock_guard lock(ahead.mutex);
            ahead.failure = std::current_exception();
            ahead.done = true;
        }
        ahead.changed.notify_all();
    }
}

bool ResultRowReader::takeAheadRow() {
    Ahead& ahead = *m_ahead;
    if (ahead.nextRow >= ahead.taking.rows) {
        std::unique_lock lock(ahead.mutex);
        ahead.changed.wait(lock, [&] { return !ahead.ready.empty() || ahead.done; });
        if (ahead.ready.empty()) {
            if (ahead.failure)
                std::rethrow_exception(ahead.failure);
            return false;
        }
        if (ahead.taking.rows > 0)
            ahead.spent.push_back(std::move(ahead.taking));
        ahead.taking = std::move(ahead.ready.front());
        ahead.ready.pop_front();
        ahead.nextRow = 0;
        lock.unlock();
        ahead.changed.notify_all();
    }
    const size_t columns = static_cast<size_t>(m_readColumns.size());
    const Ahead::Cell* cells = ahead.taking.cells.data() + ahead.nextRow * columns;
    m_rowTexts.clear();
    for (size_t i = 0; i < columns; ++i) {
        const Ahead::Cell& cell = cells[i];
        setValue(m_readColumns.at(static_cast<qsizetype>(i)), cell.type, cell.integer, cell.real,
                 cell.hasData ? ahead.taking.bytes.data() + cell.offset : nullptr, cell.size);
    }
    ++ahead.nextRow;
    return true;
}

int ResultRowReader::resultColumn(const QString& name) const {
    return m_model.resultColumn(name);
}
