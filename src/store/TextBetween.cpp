/*
 * Returns the text between the first opening tag and the first closing tag that follows it.
 */
#include "store/TextBetween.h"

QString TextBetween(const QString& text, const QString& openTag, const QString& closeTag) {
    const qsizetype open = text.indexOf(openTag, 0, Qt::CaseSensitive);
    if (open < 0)
        return {};
    const qsizetype start = open + openTag.size();
    const qsizetype close = text.indexOf(closeTag, start, Qt::CaseSensitive);
    if (close < 0)
        return {};
    return text.mid(start, close - start);
}
