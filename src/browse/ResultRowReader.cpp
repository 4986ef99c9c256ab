#include "browse/ResultRowReader.h"

#include "browse/LazyResultModel.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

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
    } else {
        if (!m_pass) {
            if (!m_database)
                throw DatabaseError(QStringLiteral("no database is open"));
            m_pass.emplace(m_database->prepare(m_statementText));
        }
        if (!m_pass->step()) {
            m_pass.reset();
            m_finished = true;
            return false;
        }
    }
    ++m_rowsRead;
    if (m_model.heldInMemory()) {
        m_values = m_model.heldRow(m_rowsRead - 1);  // shown already when it was read
        return true;
    }
    readColumns();
    m_model.adjustRow(m_values);
    return true;
}

void ResultRowReader::readColumns() {
    sqlite3_stmt* statement = m_pass->handle();
    m_rowTexts.clear();
    for (int column : m_readColumns) {
        // Result column c is statement column c + 1: the pass reads the row identity first.
        const int at = column + 1;
        if (sqlite3_column_type(statement, at) != SQLITE_TEXT) {
            m_values[column] = m_pass->value(at);
            continue;
        }
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement, at));
        const int size = sqlite3_column_bytes(statement, at);
        // A shown text is mostly the stored message itself: decode it once and share it.
        const auto same = std::find_if(m_rowTexts.cbegin(), m_rowTexts.cend(), [&](const RawText& seen) {
            return seen.size == size && std::memcmp(seen.data, data, static_cast<size_t>(size)) == 0;
        });
        if (same != m_rowTexts.cend()) {
            m_values[column] = m_values.at(same->column);
            continue;
        }
        // Short texts (sender, time, type name) mostly repeat the row before: reuse its string.
        Previous& previous = m_previous[column];
        const QByteArrayView bytes(data, size);
        if (size <= kRepeatBytes && previous.value.isValid() && previous.bytes == bytes) {
            m_values[column] = previous.value;
            m_rowTexts.push_back({data, size, column});
            continue;
        }
        m_values[column] = QString::fromUtf8(data, size);
        if (size <= kRepeatBytes) {
            previous.bytes.resize(size);  // keeps its buffer: no allocation per row
            std::memcpy(previous.bytes.data(), data, static_cast<size_t>(size));
            previous.value = m_values.at(column);
        }
        m_rowTexts.push_back({data, size, column});
    }
}

int ResultRowReader::resultColumn(const QString& name) const {
    return m_model.resultColumn(name);
}
