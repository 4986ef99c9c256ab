#pragma once

#include <QStyledItemDelegate>

// Draws the friend grid's cells: the friend's name bold in dark grey and vertically centred, the
// last-chat time centred. Selection colours come from the grid's palette and style sheet.
class FriendGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static QFont nameFont();

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
