#pragma once

#include <QList>
#include <QStringList>
#include <QVariant>

// The friend list as the friend list statement gives it: every column of every row, read by name.
// A name that occurs twice (UsrName of Friend and of Friend_Ext) reads the first occurrence.
struct FriendRows {
    QStringList columns;
    QList<QVariantList> rows;

    int columnIndex(const QString& name) const {
        for (int i = 0; i < columns.size(); ++i) {
            if (columns.at(i).compare(name, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }
    QVariant value(int row, const QString& name) const {
        const int column = columnIndex(name);
        if (row < 0 || row >= rows.size() || column < 0)
            return {};
        return rows.at(row).value(column);
    }
};
