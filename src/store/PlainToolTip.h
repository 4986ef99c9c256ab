#pragma once

#include <QString>

// A tool tip that shows record text literally: Qt renders a tool tip that looks like markup as rich
// text, so a name holding "<b>" or "<img …>" would be drawn (or fetched) instead of shown.
QString plainToolTip(const QString& text);
