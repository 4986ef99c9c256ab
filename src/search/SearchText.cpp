#include "search/SearchText.h"

#include "browse/MessageKindTable.h"
#include "browse/MessageKinds.h"

#include <QList>
#include <QSet>
#include <QStringList>

namespace SearchText {

namespace {
namespace Type = MessageKindTable::Type;
// Enough trigrams to make the candidates few; more only cost the index more lists to intersect
// (each list is read whole, and a common trigram's list is long).
constexpr qsizetype kMaxTrigrams = 6;

QString foldAscii(const QString& text) {
    QString folded = text;
    for (QChar& c : folded) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    }
    return folded;
}
}  // namespace

QString textForSearch(int type, const QString& body) {
    if (type == Type::kText)
        return body;
    if (MessageKindTable::hasPrompt(type))
        return QString();  // only the grid's placeholder, nothing the user wrote
    const MessageKinds::Parsed parsed = MessageKinds::read(type, body);
    return kindText(type, parsed.displayText, parsed.label);
}

QString kindText(int type, const QString& displayText, const QString& label) {
    // A bare label ("[应用消息]") is no text of the message.
    if (displayText == label)
        return QString();
    QString text = displayText;
    // The grid's "@" before a system text is not part of it.
    if (type == Type::kSystemText && text.startsWith(QLatin1Char('@')))
        text.remove(0, 1);
    return text;
}

QString storedTypeCondition() {
    static const QString condition = QStringLiteral(" and (Type is null or Type not in ") +
                                     MessageKindTable::promptTypesSql() + QLatin1Char(')');
    return condition;
}

qsizetype codePoints(const QString& text) {
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

bool matches(const QString& body, const QString& text) {
    if (text.isEmpty())
        return false;
    return foldAscii(body).contains(foldAscii(text));
}

QString likePattern(const QString& text) {
    QString pattern = QStringLiteral("%");
    for (const QChar c : text) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            pattern += QLatin1Char('\\');
        pattern += c;
    }
    pattern += QLatin1Char('%');
    return pattern;
}

Snippet snippet(const QString& body, const QString& text, qsizetype before) {
    Snippet out;
    QString line = body;
    for (QChar& c : line) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t') || c.unicode() < 0x20)
            c = QLatin1Char(' ');
    }
    const qsizetype at = text.isEmpty() ? -1 : foldAscii(line).indexOf(foldAscii(text));
    if (at < 0) {
        out.text = line;
        return out;
    }
    qsizetype start = at > before ? at - before : 0;
    // Never start inside a surrogate pair.
    if (start > 0 && line.at(start).isLowSurrogate())
        --start;
    const QString ellipsis = start > 0 ? QStringLiteral("…") : QString();
    out.text = ellipsis + line.mid(start);
    out.hitStart = ellipsis.size() + at - start;
    out.hitLength = text.size();
    return out;
}

QString ftsQuery(const QString& text) {
    // Split into code points so a trigram never cuts a surrogate pair.
    QList<QString> points;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            points.append(text.mid(i, 2));
            ++i;
        } else {
            points.append(text.mid(i, 1));
        }
    }
    if (points.size() < kIndexedLength)
        return QString();
    const qsizetype windows = points.size() - kIndexedLength + 1;
    // Trigrams side by side cover every character of the text, the last one ending with it:
    // overlapping ones add lists to read and hardly fewer candidates.
    QList<qsizetype> starts;
    const qsizetype covering = (windows + kIndexedLength - 2) / kIndexedLength + 1;
    if (covering <= kMaxTrigrams) {
        for (qsizetype i = 0; i < windows - 1; i += kIndexedLength)
            starts.append(i);
        starts.append(windows - 1);
    } else {
        // Spread over the text, first and last included.
        for (qsizetype k = 0; k < kMaxTrigrams; ++k)
            starts.append(k * (windows - 1) / (kMaxTrigrams - 1));
    }
    QStringList terms;
    QSet<QString> seen;
    for (const qsizetype start : starts) {
        QString trigram = points.at(start) + points.at(start + 1) + points.at(start + 2);
        trigram.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        const QString term = QLatin1Char('"') + trigram + QLatin1Char('"');
        if (!seen.contains(term)) {
            seen.insert(term);
            terms.append(term);
        }
    }
    return terms.join(QStringLiteral(" AND "));
}

}  // namespace SearchText
