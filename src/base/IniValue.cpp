/*
 * Encodes settings values into a quoted, backslash-escaped form only when they need it, and
 * decodes that form back; unquoted text passes through both directions unchanged. A value that
 * already looks quoted is itself quoted, so decoded can tell the two forms apart by the quotes
 * alone.
 */
#include "base/IniValue.h"

namespace IniValue {

namespace {

// C0 controls (tab included), DEL, NEL and the Unicode line and paragraph separators all count, so
// each is escaped in quoted form.
bool breaksLine(char16_t c) {
    return c < 0x20 || c == 0x7F || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isQuoted(const QString& text) {
    return text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"'));
}

bool needsQuotes(const QString& value) {
    if (value.isEmpty())
        return false;
    // Edge blanks would be lost to the trimming done on the stored text, and a plain value such as
    // "a" in quotes would otherwise decode to a without them.
    if (value.front().isSpace() || value.back().isSpace() || isQuoted(value))
        return true;
    for (const QChar c : value) {
        if (breaksLine(c.unicode()))
            return true;
    }
    return false;
}

int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

}  // namespace

QString encoded(const QString& value) {
    if (!needsQuotes(value))
        return value;
    QString out;
    out.reserve(value.size() + 8);
    out += QLatin1Char('"');
    for (const QChar c : value) {
        switch (c.unicode()) {
            case u'\\':
                out += QLatin1String("\\\\");
                break;
            case u'\r':
                out += QLatin1String("\\r");
                break;
            case u'\n':
                out += QLatin1String("\\n");
                break;
            case u'\t':
                out += QLatin1String("\\t");
                break;
            default:
                if (breaksLine(c.unicode()))
                    out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
                else
                    out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

QString decoded(const QString& stored) {
    if (!isQuoted(stored))
        return stored;
    const QStringView inner = QStringView(stored).mid(1, stored.size() - 2);
    QString out;
    out.reserve(inner.size());
    for (qsizetype i = 0; i < inner.size(); ++i) {
        const QChar c = inner[i];
        // A backslash as the last character has nothing to escape and is kept as it is.
        if (c != QLatin1Char('\\') || i + 1 == inner.size()) {
            out += c;
            continue;
        }
        const QChar next = inner[i + 1];
        if (next == QLatin1Char('\\')) {
            out += QLatin1Char('\\');
        } else if (next == QLatin1Char('r')) {
            out += QLatin1Char('\r');
        } else if (next == QLatin1Char('n')) {
            out += QLatin1Char('\n');
        } else if (next == QLatin1Char('t')) {
            out += QLatin1Char('\t');
        } else if (next == QLatin1Char('u') && i + 6 <= inner.size()) {
            int code = 0;
            bool ok = true;
            for (qsizetype k = i + 2; k < i + 6; ++k) {
                const int digit = hexDigit(inner[k]);
                ok = ok && digit >= 0;
                code = code * 16 + qMax(digit, 0);
            }
            if (!ok) {
                out += c;
                continue;
            }
            out += QChar(static_cast<char16_t>(code));
            // Skips u and the four digits; the loop's own increment then steps past the last of
            // them.
            i += 5;
            continue;
        } else {
            // A backslash before anything else is kept, as a hand-edited path holds them.
            out += c;
            continue;
        }
        // Steps over the escape letter just handled.
        ++i;
    }
    return out;
}

}  // namespace IniValue
