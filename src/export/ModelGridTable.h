#pragma once

#include "export/GridTable.h"

#include <QList>

class LazyResultModel;

// The message grid as a grid export sees it: the model's rows with only the columns the grid shows.
class ModelGridTable : public GridTable {
  public:
    // positions: the model columns shown, in display order.
    ModelGridTable(LazyResultModel& model, QList<int> positions);

    // The shown positions from the grid's per-position visibility.
    static QList<int> visiblePositions(const QList<bool>& columnVisible);

    int columnCount() const override { return static_cast<int>(m_positions.size()); }
    QString caption(int column) const override;
    int rowCount() const override;
    QString text(int row, int column) override;

  private:
    LazyResultModel& m_model;
    QList<int> m_positions;
};
