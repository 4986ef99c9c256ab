/*
 * Escapes a text character by character into one listing field, copying printable characters
 * unchanged.
 */
#include "ListingField.h"

QString listingField(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
            case u'\\':
                out += QLatin1String("\\\\");
                break;
            case u'\t':
                out += QLatin1String("\\t");
                break;
            case u'\n':
                out += QLatin1String("\\n");
                break;
            case u'\r':
                out += QLatin1String("\\r");
                break;
            default:
                // Other C0 controls, DEL, U+0085 and the Unicode line and paragraph separators
                // become \x and at least two lowercase hex digits: U+0007 gives \x07, U+2028 gives
                // \x2028.
                if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.unicode() == 0x85 ||
                    c.unicode() == 0x2028 || c.unicode() == 0x2029)
                    out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
                else
                    out += c;
        }
    }
    return out;
}
