#pragma once

#include <QString>

// The rows a grid export writes: the captions of the shown columns and each cell's displayed
// text, in display order. Writers read it front to back once.
class GridTable {
  public:
    virtual ~GridTable() = default;
    virtual int columnCount() const = 0;
    virtual QString caption(int column) const = 0;
    virtual int rowCount() const = 0;
    virtual QString text(int row, int column) = 0;
};
