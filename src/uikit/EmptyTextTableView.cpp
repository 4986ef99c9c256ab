/*
 * The placeholder text is painted centred over the viewport, after the normal table paint. This
 * happens only while the text is non-empty and there is no model or no rows under the root.
 */
#include "uikit/EmptyTextTableView.h"

#include <QPainter>

void EmptyTextTableView::setEmptyText(const QString& text) {
    m_emptyText = text;
    viewport()->update();
}

bool EmptyTextTableView::showsEmptyText() const {
    return !m_emptyText.isEmpty() && (!model() || model()->rowCount(rootIndex()) == 0);
}

void EmptyTextTableView::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    if (!showsEmptyText())
        return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(viewport()->rect(), Qt::AlignCenter, m_emptyText);
}
