#pragma once

#include "export/GridTable.h"

#include <QString>

// A grid table whose texts fit one spreadsheet cell: longer texts are cut to the formats' limit on
// a character boundary (a surrogate pair is never split, which would leave a file that readers
// refuse), and the cut cells are counted so that the export can say so.
class CellLimitTable : public GridTable {
  public:
    // What .xls and .xlsx accept in one cell, in UTF-16 code units.
    static constexpr qsizetype kMaxChars = 32767;

    explicit CellLimitTable(GridTable& table) : m_table(table) {}

    int columnCount() const override { return m_table.columnCount(); }
    QString caption(int column) const override { return m_table.caption(column); }
    int rowCount() const override { return m_table.rowCount(); }
    QString text(int row, int column) override;

    int cutCells() const { return m_cutCells; }

    // Cuts text to at most kMaxChars code units, ending on a whole character; true when it cut.
    static bool cut(QString& text);
    // The note shown after an export that cut cells.
    static QString cutReport(int cutCells);

  private:
    GridTable& m_table;
    int m_cutCells = 0;
};
