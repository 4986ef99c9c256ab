#include "browse/ResultRowReader.h"

#include "base/BlockReadAhead.h"
#include "browse/LazyResultModel.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kAheadRows = 256;
constexpr size_t kAheadBlocks = 8;

// The one reading of a row's stored values, for both ways of reading: take(column, type, integer,
// real, bytes) for each read column, the bytes valid until the statement moves on. Result column c
// is statement column c + 1: the pass reads the row identity first.
template <typename Take>
void readRow(const Statement& row, const QList<int>& columns, Take&& take) {
    for (const int column : columns) {
        const int at = column + 1;
        const SqlType type = row.columnType(at);
        switch (type) {
            case SqlType::Integer:
                take(column, type, row.int64(at), 0.0, QByteArrayView());
                break;
            case SqlType::Real:
                take(column, type, 0, row.real(at), QByteArrayView());
                break;
            case SqlType::Text:
                take(column, type, 0, 0.0, row.rawText(at));
                break;
            case SqlType::Blob:
                take(column, type, 0, 0.0, row.rawBlob(at));
                break;
            case SqlType::Null:
                take(column, type, 0, 0.0, QByteArrayView());
                break;
        }
    }
}

}  // namespace

// Rows as SQLite gave them, copied out by the reading thread: numbers as they are, texts and blobs
// as their stored bytes. The caller's thread makes every string itself, so no string is shared
// between the two threads.
struct ResultRowReader::AheadBlock {
    struct Cell {
        SqlType type = SqlType::Null;
        qint64 integer = 0;
        double real = 0;
        size_t offset = 0;
        int size = 0;
        bool hasData = false;  // SQLite gives no pointer for an empty blob
    };
    std::vector<char> bytes;
    std::vector<Cell> cells;  // the read columns of each row in turn
    size_t rows = 0;
    void clear() {
        bytes.clear();
        cells.clear();
        rows = 0;
    }
    bool empty() const { return rows == 0; }
};

struct ResultRowReader::Ahead {
    using Block = AheadBlock;
    explicit Ahead(BlockReadAhead<Block>::Fill fill) : blocks(std::move(fill), kAheadBlocks) {}

    std::optional<OrderedPass> pass;  // the reading thread's, until its last row
    BlockReadAhead<Block> blocks;     // after pass: its thread stops before the statement goes
    Block taking;
    size_t nextRow = 0;
};

ResultRowReader::ResultRowReader(LazyResultModel& model, const QList<int>& positions)
    : ResultRowReader(model, positions, {}) {}

ResultRowReader::ResultRowReader(LazyResultModel& model, const QList<int>& positions,
                                 const QStringList& namedColumns)
    : m_model(model),
      m_database(model.database()),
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
    m_passTexts = model.passTexts(m_readColumns);
    m_rowIds = model.rowIdentities();
    m_values.resize(model.resultColumns().size());
    m_previous.resize(m_values.size());
}

ResultRowReader::~ResultRowReader() = default;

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
        if (!m_ahead)
            m_ahead = std::make_unique<Ahead>([this](AheadBlock& block) { return fillAhead(block); });
        if (!takeAheadRow()) {
            m_finished = true;
            return false;
        }
    } else {
        if (!m_pass) {
            m_pass.emplace(*m_database, m_passTexts, m_rowIds);
            m_pass->plan();
        }
        bool stepped;
        {
            const ConnectionLock lock(*m_database);
            stepped = m_pass->step();
            if (stepped)
                readColumns();
        }
        if (!stepped) {
            m_pass.reset();
            m_finished = true;
            return false;
        }
    }
    ++m_rowsRead;
    m_model.adjustRow(m_values);
    return true;
}

void ResultRowReader::readColumns() {
    m_rowTexts.clear();
    readRow(m_pass->row(), m_readColumns,
            [this](int column, SqlType type, qint64 integer, double real, QByteArrayView bytes) {
                setValue(column, type, integer, real, bytes);
            });
}

void ResultRowReader::setValue(int column, SqlType type, qint64 integer, double real, QByteArrayView bytes) {
    if (type != SqlType::Text) {
        m_values[column] = storedValue(type, integer, real, bytes);
        return;
    }
    const char* data = bytes.data();
    const int size = static_cast<int>(bytes.size());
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
    if (size <= kRepeatBytes && previous.value.isValid() && previous.bytes == bytes) {
        m_values[column] = previous.value;
        m_rowTexts.push_back({data, size, column});
        return;
    }
    m_values[column] = storedValue(type, 0, 0, bytes);
    if (size <= kRepeatBytes) {
        previous.bytes.resize(size);  // keeps its buffer: no allocation per row
        std::memcpy(previous.bytes.data(), data, static_cast<size_t>(size));
        previous.value = m_values.at(column);
    }
    m_rowTexts.push_back({data, size, column});
}

bool ResultRowReader::fillAhead(AheadBlock& block) {
    std::optional<OrderedPass>& pass = m_ahead->pass;
    if (!pass) {
        pass.emplace(*m_database, m_passTexts, m_rowIds);
        pass->plan();  // a look at the whole order, which takes no lock
    }
    while (block.rows < kAheadRows) {
        // Held for a row, not a block: the window's thread reading the grid gets its turn.
        const ConnectionLock lock(*m_database);
        if (!pass->step()) {
            pass.reset();
            return false;
        }
        readRow(pass->row(), m_readColumns,
                [&block](int, SqlType type, qint64 integer, double real, QByteArrayView bytes) {
                    AheadBlock::Cell cell;
                    cell.type = type;
                    cell.integer = integer;
                    cell.real = real;
                    if (bytes.data()) {
                        cell.hasData = true;
                        cell.size = static_cast<int>(bytes.size());
                        cell.offset = block.bytes.size();
                        block.bytes.insert(block.bytes.end(), bytes.begin(), bytes.end());
                    }
                    block.cells.push_back(cell);
                });
        ++block.rows;
    }
    return true;
}

bool ResultRowReader::takeAheadRow() {
    Ahead& ahead = *m_ahead;
    if (ahead.nextRow >= ahead.taking.rows) {
        if (!ahead.blocks.take(ahead.taking))
            return false;
        ahead.nextRow = 0;
    }
    const size_t columns = static_cast<size_t>(m_readColumns.size());
    const AheadBlock::Cell* cells = ahead.taking.cells.data() + ahead.nextRow * columns;
    m_rowTexts.clear();
    for (size_t i = 0; i < columns; ++i) {
        const AheadBlock::Cell& cell = cells[i];
        setValue(m_readColumns.at(static_cast<qsizetype>(i)), cell.type, cell.integer, cell.real,
                 QByteArrayView(cell.hasData ? ahead.taking.bytes.data() + cell.offset : nullptr, cell.size));
    }
    ++ahead.nextRow;
    return true;
}
