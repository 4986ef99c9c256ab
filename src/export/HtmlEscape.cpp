#include "export/HtmlEscape.h"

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
                continue;
        }
        out.append(text.mid(plainFrom, i - plainFrom));
        out.append(QLatin1String(entity));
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
