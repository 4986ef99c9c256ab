#include "export/ModelGridTable.h"

#include "browse/LazyResultModel.h"

ModelGridTable::ModelGridTable(LazyResultModel& model, QList<int> positions)
    : m_model(model), m_positions(std::move(positions)) {}

QList<int> ModelGridTable::visiblePositions(const QList<bool>& columnVisible) {
    QList<int> positions;
    for (int i = 0; i < columnVisible.size(); ++i) {
        if (columnVisible.at(i))
            positions.append(i);
    }
    return positions;
}

QString ModelGridTable::caption(int column) const {
    return m_model.headerData(m_positions.at(column), Qt::Horizontal, Qt::DisplayRole).toString();
}

int ModelGridTable::rowCount() const {
    return m_model.rowCount();
}

QString ModelGridTable::text(int row, int column) {
    return m_model.value(row, m_positions.at(column)).toString();
}
