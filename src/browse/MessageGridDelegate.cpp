/*
 * Paints each message-grid cell from a CellLook that look() builds out of the option state, the
 * header caption and the sender column. Merged columns are drawn, not spanned: look() walks up and
 * down while neighbours within the visible rows are loaded and equal, and paint() stretches the
 * text rectangle over that run but clips to the cell, so the cells together show one centred text.
 * shownText() reads only a bounded prefix before eliding, so cost follows the cell width, not the
 * text length.
 */
#include "browse/MessageGridDelegate.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QTableView>

namespace {
QString cellText(const QModelIndex& index) {
    return index.data(Qt::DisplayRole).toString();
}

// A cell counts as loaded when the model gives no Qt::UserRole + 1 value at all, or one that reads
// true; a false there keeps the cell out of any merged run.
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

// Non-space characters are copied, and a pending blank is written only before the next visible
// character and never at the start. Leading runs vanish and inner runs become one blank. Example:
// "  a \t b" with limit 3 gives "a b", not truncated.
MessageGridDelegate::Prefix MessageGridDelegate::simplifiedPrefix(QStringView text, qsizetype limit) {
    Prefix prefix;
    const qsizetype readable = std::min(text.size(), limit * kReadFactor);
    bool space = false;
    qsizetype at = 0;
    for (; at < readable && prefix.text.size() < limit; ++at) {
        const QChar c = text.at(at);
        if (c.isSpace()) {
            space = !prefix.text.isEmpty();
            continue;
        }
        if (space) {
            prefix.text.append(QLatin1Char(' '));
            space = false;
            // The blank itself may reach the limit; the break then leaves it trailing, and it is
            // chopped below.
            if (prefix.text.size() == limit)
                break;
        }
        prefix.text.append(c);
    }
    // A pair of surrogates is kept whole or dropped whole.
    if (!prefix.text.isEmpty() && prefix.text.back().isHighSurrogate() && at < text.size() &&
        text.at(at).isLowSurrogate())
        prefix.text.chop(1);
    // A trailing blank can only come from the limit break above, so the prefix never ends in a
    // space.
    if (prefix.text.endsWith(QLatin1Char(' ')))
        prefix.text.chop(1);
    // Trailing white space only counts when something follows it.
    while (at < text.size() && at < readable && text.at(at).isSpace())
        ++at;
    // Example: limit 3 on "ab   " skips the trailing blanks to the end and reports not truncated,
    // while "abcd" stops at 'd' and reports truncated.
    prefix.truncated = at < text.size();
    return prefix;
}

// Example: width 100 gives limit 116, so at most 116 characters are kept out of at most 928 read
// before the font metrics elide to 100 pixels.
QString MessageGridDelegate::shownText(QStringView text, const QFont& font, int width) {
    // No character is drawn narrower than a pixel, so a cell never shows more characters than it has
    // pixels; the margin makes sure the ellipsis decision sees text past the edge.
    const qsizetype limit = std::max(width, 0) + 16;
    Prefix prefix = simplifiedPrefix(text, limit);
    if (prefix.truncated)
        prefix.text.append(QChar(0x2026));
    return QFontMetrics(font).elidedText(prefix.text, Qt::ElideRight, width);
}

// Without focus the unfocused style wins even in delete mode; with focus, delete mode picks
// cxStyle10 over cxStyle11.
QColor MessageGridDelegate::selectedBackground(bool viewHasFocus) const {
    if (!viewHasFocus)
        return m_styles.cxStyle7.background;
    return m_deleteMode ? m_styles.cxStyle10.background : m_styles.cxStyle11.background;
}

// Builds the style in layers: base row style, then the sender or 内容/类型 font, then the sender
// colour, chosen by whether the row's sender cell reads 我. Focus counts as held when the option or
// the widget has it, or when no widget is given.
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
    // The sender column is matched by index before any caption, so it always takes cxStyle8's
    // font.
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

    // The run search stays within firstVisible and lastVisible, so its cost is bounded by the
    // visible rows; an unmerged column keeps the run as the row itself.
    look.runFirst = row;
    look.runLast = row;
    if (m_merged.contains(column)) {
        while (look.runFirst > firstVisible &&
               sameCell(model->index(look.runFirst - 1, column), model->index(look.runFirst, column)))
            --look.runFirst;
        while (look.runLast < lastVisible &&
               sameCell(model->index(look.runLast + 1, column), model->index(look.runLast, column)))
            ++look.runLast;
        // The line test looks at the next row even past lastVisible; past the last row the index
        // is invalid, so the line is drawn.
        look.lineBelow = !sameCell(index, model->index(row + 1, column));
    }
    return look;
}

void MessageGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    // Without a QTableView the visible range is the cell's own row, so no run extends.
    const auto* view = qobject_cast<const QTableView*>(option.widget);
    int firstVisible = index.row();
    int lastVisible = index.row();
    if (view) {
        firstVisible = std::max(0, view->rowAt(0));
        const int bottom = view->rowAt(view->viewport()->height() - 1);
        // rowAt gives -1 below the last row, so a viewport taller than the content counts up to
        // the model's final row.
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
    // Example: a run of rows 10 to 12 at 28 pixels with row 10 at y 56 gives a text rectangle from
    // 56 to 139, which each of the three cells clips to its own rectangle.
    if (view && cell.runFirst != cell.runLast) {
        const int top = view->rowViewportPosition(cell.runFirst);
        const int bottom = view->rowViewportPosition(cell.runLast) + view->rowHeight(cell.runLast);
        textRect.setTop(top);
        textRect.setBottom(bottom - 1);
    }
    // The clip keeps a run's tall text rectangle from painting over neighbouring cells.
    painter->setClipRect(option.rect);
    painter->setFont(cell.font);
    painter->setPen(cell.text);
    const QString text = cellText(index);
    painter->drawText(textRect, static_cast<int>(cell.alignment),
                      shownText(text, cell.font, textRect.width()));
    painter->restore();
}
