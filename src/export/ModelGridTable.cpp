/*
 * Serves grid-export cells from the model columns the grid shows. Captions are read once from the
 * header, forward rows come from one read-ahead reader steered by the cursor, and rows already
 * passed are read from the model directly.
 */
#include "export/ModelGridTable.h"

#include "browse/LazyResultModel.h"

ModelGridTable::ModelGridTable(LazyResultModel& model, QList<int> positions)
    : m_model(model), m_positions(std::move(positions)), m_reader(model, m_positions) {
    m_reader.setReadAhead(true);
    for (int position : std::as_const(m_positions))
        m_captions.append(m_model.headerData(position, Qt::Horizontal, Qt::DisplayRole).toString());
}

QList<int> ModelGridTable::visiblePositions(const QList<bool>& columnVisible) {
    QList<int> positions;
    for (int i = 0; i < columnVisible.size(); ++i) {
        if (columnVisible.at(i))
            positions.append(i);
    }
    return positions;
}

QString ModelGridTable::caption(int column) const {
    return m_captions.at(column);
}

int ModelGridTable::rowCount() const {
    return m_reader.rowCount();
}

QString ModelGridTable::text(int row, int column) {
    if (m_cursor.isBehind(row))
        return m_model.value(row, m_positions.at(column)).toString();
    m_cursor.moveTo(row, [this] {
        if (!m_reader.next())
            return false;
        // Stored relaxed after each row, so another thread polling rowsRead() sees progress
        // without locking.
        m_rowsRead.store(m_reader.rowsRead(), std::memory_order_relaxed);
        return true;
    });
    return m_reader.position(m_positions.at(column)).toString();
}
