#include "browse/MessageGridDelegate.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QTableView>

namespace {
QString cellText(const QModelIndex& index) {
    return index.data(Qt::DisplayRole).toString();
}

bool loaded(const QModelIndex& index) {
    const QVariant state = index.data(Qt::UserRole + 1);
    return !state.isValid() || state.toBool();
}

// Neighbours merge when both are loaded and show the same text.
bool sameCell(const QModelIndex& a, const QModelIndex& b) {
    return a.isValid() && b.isValid() && loaded(a) && loaded(b) && cellText(a) == cellText(b);
}
}  // namespace

MessageGridDelegate::MessageGridDelegate(QObject* parent)
    : QStyledItemDelegate(parent), m_styles(MessageGridStyles::standard()) {}

QColor MessageGridDelegate::selectedBackground(bool viewHasFocus) const {
    if (!viewHasFocus)
        return m_styles.cxStyle7.background;
    return m_deleteMode ? m_styles.cxStyle10.background : m_styles.cxStyle11.background;
}

MessageGridDelegate::CellLook MessageGridDelegate::look(const QStyleOptionViewItem& option,
                                                        const QModelIndex& index, int firstVisible,
                                                        int lastVisible) const {
    CellLook look;
    const auto* model = index.model();
    const int row = index.row();
    const int column = index.column();
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const bool focused = option.state.testFlag(QStyle::State_HasFocus) ||
                         (option.widget && option.widget->hasFocus()) || !option.widget;
    look.background = selected ? selectedBackground(focused) : m_styles.cxStyle4.background;
    look.font = m_styles.cxStyle4.font;
    look.text = option.palette.color(QPalette::Text);
    const QString caption = model->headerData(column, Qt::Horizontal).toString();
    if (column == m_senderColumn) {
        look.font = m_styles.cxStyle8.font;
        look.text = m_styles.cxStyle8.text;
    } else if (caption == QStringLiteral("内容") || caption == QStringLiteral("类型")) {
        look.font = m_styles.cxStyle9.font;
    }
    // Captioned columns other than the content keep the view's colours; the content and the
    // uncaptioned ones (the sender's) take the sender colour.
    if (caption.isEmpty() || caption == QStringLiteral("内容")) {
        const QString sender = cellText(model->index(row, m_senderColumn));
        look.text = sender == QStringLiteral("我") ? MessageGridStyles::ownerColour()
                                                   : MessageGridStyles::otherColour();
        look.recoloured = true;
    }
    look.alignment = m_centred.contains(column) ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter);

    look.runFirst = row;
    look.runLast = row;
    if (m_merged.contains(column)) {
        while (look.runFirst > firstVisible &&
               sameCell(model->index(look.runFirst - 1, column), model->index(look.runFirst, column)))
            --look.runFirst;
        while (look.runLast < lastVisible &&
               sameCell(model->index(look.runLast + 1, column), model->index(look.runLast, column)))
            ++look.runLast;
        look.lineBelow = !sameCell(index, model->index(row + 1, column));
    }
    return look;
}

void MessageGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const auto* view = qobject_cast<const QTableView*>(option.widget);
    int firstVisible = index.row();
    int lastVisible = index.row();
    if (view) {
        firstVisible = std::max(0, view->rowAt(0));
        const int bottom = view->rowAt(view->viewport()->height() - 1);
        lastVisible = bottom < 0 ? index.model()->rowCount() - 1 : bottom;
    }
    const CellLook cell = look(option, index, firstVisible, lastVisible);

    painter->save();
    painter->fillRect(option.rect, cell.background);
    painter->setPen(gridLineColour());
    painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
    if (cell.lineBelow)
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());

    // A merged run shows its text once, centred on the visible part of the run; every cell of the
    // run draws its own slice so a partial repaint stays right.
    QRect textRect = option.rect.adjusted(3, 0, -3, 0);
    if (view && cell.runFirst != cell.runLast) {
        const int top = view->rowViewportPosition(cell.runFirst);
        const int bottom = view->rowViewportPosition(cell.runLast) + view->rowHeight(cell.runLast);
        textRect.setTop(top);
        textRect.setBottom(bottom - 1);
    }
    painter->setClipRect(option.rect);
    painter->setFont(cell.font);
    painter->setPen(cell.text);
    const QString text = cellText(index).simplified();
    const QString shown = QFontMetrics(cell.font).elidedText(text, Qt::ElideRight, textRect.width());
    painter->drawText(textRect, static_cast<int>(cell.alignment), shown);
    painter->restore();
}
