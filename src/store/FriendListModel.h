#pragma once

#include "store/FriendRows.h"

#include <QAbstractTableModel>

// The friend grid's model: the display name and the last-chat time of every contact, over the whole
// friend list held in memory (a contact's other columns stay readable by name).
class FriendListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column { NickNameColumn = 0, LastChatColumn = 1, ColumnCount };

    explicit FriendListModel(QObject* parent = nullptr);

    void setRows(FriendRows rows);
    void clear();
    const FriendRows& rows() const { return m_rows; }
    QVariant value(int row, const QString& name) const { return m_rows.value(row, name); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    FriendRows m_rows;
    int m_nickNameColumn = -1;
    int m_lastChatColumn = -1;
};
