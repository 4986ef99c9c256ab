#pragma once

#include <QStyledItemDelegate>

// The account list's drop-down: each account code with its owner's name beside it, so that
// accounts can be told apart. Display only: the item's text stays the code, which is what is
// opened, remembered and copied.
class AccountListDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    // The item role holding the owner's name (empty when the owner files do not name it).
    static constexpr int OwnerRole = Qt::UserRole + 1;

    using QStyledItemDelegate::QStyledItemDelegate;

    // What the drop-down shows for an item: "code  name", or the code alone.
    static QString shownText(const QModelIndex& index);

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
