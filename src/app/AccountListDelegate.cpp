/*
 * Paints each account as its code followed by its owner's name, while the model's display text
 * stays the bare code.
 */
#include "app/AccountListDelegate.h"

QString AccountListDelegate::shownText(const QModelIndex& index) {
    const QString code = index.data(Qt::DisplayRole).toString();
    const QString owner = index.data(OwnerRole).toString();
    // Two spaces join them, e.g. code "A1" with owner "Bo" shows "A1  Bo".
    return owner.isEmpty() ? code : code + QStringLiteral("  ") + owner;
}

void AccountListDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    // Only the painted text changes, after the base class has filled everything else.
    option->text = shownText(index);
}
