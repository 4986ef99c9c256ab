/*
 * Serves export rows from a plain list: rowCount and row read it directly. texts(count) fills
 * count rows whose sender alternates, 我 at even and 对方 at odd indexes, numbered from 1.
 */
#pragma once

#include "export/ExportRows.h"

#include <QList>

// Export rows held in a list, for the paged export tests.
class ListExportRows : public ExportRowSource {
  public:
    QList<ExportRow> rows;

    int rowCount() const override { return rows.size(); }
    ExportRow row(int index) override { return rows.at(index); }

    static ListExportRows texts(int count) {
        ListExportRows list;
        for (int i = 0; i < count; ++i)
            list.rows.append({i % 2 ? "对方" : "我", "2013-06-08 14:05", 1, QString("消息 %1").arg(i),
                              QString::number(i + 1)});
        return list;
    }
};
