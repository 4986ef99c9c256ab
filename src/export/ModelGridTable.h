#pragma once

#include "browse/ResultRowReader.h"
#include "export/ForwardRowCursor.h"
#include "export/GridTable.h"

#include <QList>

#include <atomic>

class LazyResultModel;

// The message grid as a grid export sees it: the model's rows with only the columns the grid shows,
// read front to back in one pass over the table.
class ModelGridTable : public GridTable {
  public:
    // positions: the model columns shown, in display order.
    ModelGridTable(LazyResultModel& model, QList<int> positions);

    // The shown positions from the grid's per-position visibility.
    static QList<int> visiblePositions(const QList<bool>& columnVisible);

    int columnCount() const override { return static_cast<int>(m_positions.size()); }
    QString caption(int column) const override;
    int rowCount() const override;
    // Rows are read in order; going back to an earlier row reads it by itself. Throws UserError
    // when the table lost rows since the grid was filled.
    QString text(int row, int column) override;

    // Rows read so far; may be asked from another thread.
    int rowsRead() const { return m_rowsRead.load(std::memory_order_relaxed); }

  private:
    LazyResultModel& m_model;
    QList<int> m_positions;
    QStringList m_captions;
    ResultRowReader m_reader;
    ForwardRowCursor m_cursor;
    std::atomic<int> m_rowsRead{0};
};
