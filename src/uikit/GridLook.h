#pragma once

#include <QList>

class QTableView;

// The common look of the program's data grids: fixed 28-pixel rows, a 25-pixel header, alternating
// rows, whole-row selection, no editing and elided text. The colours come from the style sheet; the
// grid carries the property "gridFocus" so the sheet can colour the selection of an unfocused grid.
void setupGridLook(QTableView* view);

// Keeps the visible columns filling the grid's width in proportion to their designed widths
// (one entry per column; hidden columns are skipped).
void setProportionalColumnWidths(QTableView* view, const QList<int>& designedWidths);
