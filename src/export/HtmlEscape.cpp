#include "export/HtmlEscape.h"

namespace {

// Characters a page cannot hold (XML refuses them, a browser drops them or stops at them): the
// control characters but tab and line breaks, U+FFFE, U+FFFF and a lone surrogate.
bool invisibleInPage(QStringView text, qsizetype i) {
    const char16_t c = text[i].unicode();
    if (c < 0x20)
        return c != u'\t' && c != u'\n' && c != u'\r';
    if (c == 0x7F || c == 0xFFFE || c == 0xFFFF)
        return true;
    if (QChar::isHighSurrogate(c))
        return i + 1 == text.size() || !text[i + 1].isLowSurrogate();
    if (QChar::isLowSurrogate(c))
        return i == 0 || !text[i - 1].isHighSurrogate();
    return false;
}

// The control picture of a C0 control or DEL ("␀", "␁" …), so the text after it stays and the
// reader sees that something was there; anything else becomes the replacement character.
QChar visibleMark(char16_t c) {
    if (c < 0x20)
        return QChar(static_cast<char16_t>(0x2400 + c));
    if (c == 0x7F)
        return QChar(static_cast<char16_t>(0x2421));
    return QChar(QChar::ReplacementCharacter);
}

}  // namespace

void appendHtmlEscaped(QString& out, QStringView text) {
    qsizetype plainFrom = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const char* entity = nullptr;
        switch (c) {
            case u'<':
                entity = "&lt;";
                break;
            case u'>':
                entity = "&gt;";
                break;
            case u'&':
                entity = "&amp;";
                break;
            case u'"':
                entity = "&quot;";
                break;
            case u'\'':
                entity = "&#39;";
                break;
            default:
                if (!invisibleInPage(text, i))
                    continue;
                break;
        }
        out.append(text.mid(plainFrom, i - plainFrom));
        if (entity)
            out.append(QLatin1String(entity));
        else
            out.append(visibleMark(c));
        plainFrom = i + 1;
    }
    out.append(text.mid(plainFrom));
}

QString htmlEscaped(const QString& text) {
    QString out;
    out.reserve(text.size() + 16);
    appendHtmlEscaped(out, text);
    return out;
}
