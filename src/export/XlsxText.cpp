/*
 * Rewrites a text for one cell, one piece at a time. Each UTF-16 unit is copied as it is, or
 * becomes an _xHHHH_ escape when XML cannot carry it. An underscore that starts a literal escape
 * becomes _x005F_. A valid surrogate pair passes as one piece.
 */
#include "export/XlsxText.h"

namespace XlsxText {

namespace {

bool isHex(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

// "_xHHHH_" at i: a reader would decode it.
bool looksEscaped(QStringView text, qsizetype i) {
    if (i + 7 > text.size() || text[i] != QLatin1Char('_') || text[i + 6] != QLatin1Char('_') ||
        (text[i + 1] != QLatin1Char('x') && text[i + 1] != QLatin1Char('X')))
        return false;
    for (qsizetype k = i + 2; k < i + 6; ++k) {
        if (!isHex(text[k]))
            return false;
    }
    return true;
}

bool xmlCannotHold(char16_t c) {
    return (c < 0x20 && c != u'\t' && c != u'\n') || c == 0xFFFE || c == 0xFFFF;
}

QString escape(char16_t c) {
    return QStringLiteral("_x") + QString::number(c, 16).rightJustified(4, QLatin1Char('0')).toUpper() +
           QLatin1Char('_');
}

}  // namespace

QString escaped(QStringView text, qsizetype maxChars) {
    QString out;
    out.reserve(qMin(text.size(), maxChars));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        QString piece;
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            piece = text.mid(i, 2).toString();
        } else if (c.isSurrogate() || xmlCannotHold(c.unicode())) {
            piece = escape(c.unicode());
        } else if (looksEscaped(text, i)) {
            // Only the underscore is replaced; the following "xHHHH_" is copied unit by unit on
            // later steps, giving "_x005F_xHHHH_".
            piece = QStringLiteral("_x005F_");
        } else {
            piece = c;
        }
        // A piece is never split: with maxChars 5 and a NUL at index 3, the 7-unit "_x0000_" does
        // not fit, so only the first three units are kept.
        if (out.size() + piece.size() > maxChars)
            break;
        out += piece;
        if (piece.size() == 2 && piece.at(0).isHighSurrogate())
            ++i;
    }
    return out;
}

}  // namespace XlsxText
