#pragma once

#include "export/GridTable.h"

#include <QList>
#include <QStringList>

// A grid table held in lists, for the writer tests.
class ListGridTable : public GridTable {
  public:
    QStringList captions;
    QList<QStringList> rows;

    int columnCount() const override { return captions.size(); }
    QString caption(int column) const override { return captions.at(column); }
    int rowCount() const override { return rows.size(); }
    QString text(int row, int column) override { return rows.at(row).value(column); }
};
