/*
 * Escapes the text and wraps it in a pre-wrap paragraph; empty text stays empty, so no tip is
 * shown.
 */
#include "store/PlainToolTip.h"

QString plainToolTip(const QString& text) {
    if (text.isEmpty())
        return text;
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}
