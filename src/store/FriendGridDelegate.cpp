/*
 * Adjusts each cell's style option after the base class fills it: the NickNameColumn cell gets
 * nameFont, a fixed dark text colour and left, vertically centred alignment, and every other
 * column is centred.
 */
#include "store/FriendGridDelegate.h"

#include "store/FriendListModel.h"

namespace {
const QColor kNameColor(0x53, 0x57, 0x62);
}

QFont FriendGridDelegate::nameFont() {
    QFont font(QStringLiteral("微软雅黑"));
    font.setPointSizeF(10.5);
    font.setBold(true);
    return font;
}

void FriendGridDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.column() == FriendListModel::NickNameColumn) {
        option->font = nameFont();
        // Refreshed so that elision measures the bold font.
        option->fontMetrics = QFontMetrics(option->font);
        option->palette.setColor(QPalette::Text, kNameColor);
        option->displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    } else {
        option->displayAlignment = Qt::AlignCenter;
    }
}
