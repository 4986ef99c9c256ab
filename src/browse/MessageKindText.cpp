/*
 * Implements the helpers shared by the kind readers: the XML limits, built once, and small string
 * functions that cap, flatten, join and format display texts. The only shared state is the lazily
 * built limits and the ellipsis constant.
 */
#include "browse/MessageKindText.h"

namespace MessageKinds {

const BoundedXml::Limits& xmlLimits() {
    // A function-local static is initialised once and thread-safely in C++11 and later, so every
    // reading shares one Limits.
    static const BoundedXml::Limits limits = [] {
        BoundedXml::Limits l;
        l.maxChars = kMaxXmlChars;
        l.maxDepth = kMaxDepth;
        // Elements kept per reading; past this the document is cut (a forwarded record of 1,000
        // items uses about 10,000).
        l.maxElements = 60000;
        l.maxTextChars = kMaxFieldChars;
        return l;
    }();
    return limits;
}

const QString kEllipsis = QStringLiteral("…");

// Counts UTF-16 units, and the result is one unit longer than max because the ellipsis is
// appended.
QString capped(const QString& text, qsizetype max) {
    if (text.size() <= max)
        return text;
    return text.left(max) + kEllipsis;
}

QString oneLine(const QString& text, qsizetype max) {
    return capped(text.simplified(), max);
}

// Only the first non-blank character decides: " <a" counts as XML, while an empty or all-blank
// body does not.
bool looksLikeXml(const QString& body) {
    for (const QChar c : body) {
        if (c.isSpace())
            continue;
        return c == QLatin1Char('<');
    }
    return false;
}

QString joinNonEmpty(const QStringList& parts, const QString& separator) {
    QStringList kept;
    for (const QString& p : parts) {
        if (!p.isEmpty())
            kept.append(p);
    }
    return kept.join(separator);
}

QString withLabel(const QString& label, const QString& text) {
    return text.isEmpty() ? label : label + QLatin1Char(' ') + text;
}

// Minutes are not wrapped into hours: 125 gives "2:05" and 3700 gives "61:40".
QString durationText(int seconds) {
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

int toInt(const QString& text, int fallback) {
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : fallback;
}

// Only a prefix of 1 to 100 characters with no blank, colon or '<' is removed. "ab:\nhi" gives
// "hi", while "<msg>:\n…" is kept whole.
QString withoutSenderPrefix(const QString& text) {
    const qsizetype colon = text.indexOf(QLatin1String(":\n"));
    if (colon <= 0 || colon > 100)
        return text;
    for (qsizetype i = 0; i < colon; ++i) {
        const QChar c = text.at(i);
        if (c.isSpace() || c == QLatin1Char(':') || c == QLatin1Char('<'))
            return text;
    }
    return text.mid(colon + 2);
}

// 1536 bytes is divided once to 1.5, unit 0, giving "1.5 KB"; the loop stops at TB, so larger
// sizes show as large TB counts.
QString sizeText(qint64 bytes) {
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    const char* const units[] = {"KB", "MB", "GB", "TB"};
    double value = double(bytes);
    int unit = -1;
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(QString::number(value, 'f', 1), QLatin1String(units[unit]));
}

}  // namespace MessageKinds
