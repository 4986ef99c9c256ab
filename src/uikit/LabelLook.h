#pragma once

#include <QColor>
#include <QString>

class ClickableLabel;
class QWidget;

// The text colour of a label or a list, set through its palette so the style sheet's font stays.
void setTextColor(QWidget* widget, const QColor& color);

// A blue, underlined label with a pointing hand: the windows' links to help pages and actions.
ClickableLabel* linkLabel(const QString& text, QWidget* parent);
