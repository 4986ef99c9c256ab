/*
 * Sets a widget's text colour through both the WindowText and Text palette roles. Link labels are
 * built from ClickableLabel with underlined blue text and a pointing-hand cursor.
 */
#include "uikit/LabelLook.h"

#include "uikit/ClickableLabel.h"

#include <QPalette>

void setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

ClickableLabel* linkLabel(const QString& text, QWidget* parent) {
    auto* label = new ClickableLabel(text, parent);
    QFont font = label->font();
    font.setUnderline(true);
    label->setFont(font);
    setTextColor(label, Qt::blue);
    label->setCursor(Qt::PointingHandCursor);
    return label;
}
