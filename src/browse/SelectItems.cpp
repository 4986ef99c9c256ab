/*
 * Splits a select list at its top-level commas by tracking parenthesis depth and whether a quote
 * is open, and reads a trailing "as" alias with a case-insensitive regular expression.
 */
#include "browse/SelectItems.h"

#include <QRegularExpression>

namespace SelectItems {

QStringList split(const QString& list) {
    QStringList items;
    int depth = 0;
    QChar quote;
    qsizetype start = 0;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QChar c = list.at(i);
        // Inside a quote every character but the closing one is skipped, so commas and parentheses
        // there neither split nor change depth.
        if (!quote.isNull()) {
            if (c == quote)  // a doubled quote closes and opens again: the same either way
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            quote = c;
        } else if (c == QLatin1Char('[')) {
            // A bracketed identifier is handled as a quote that only ']' closes.
            quote = QLatin1Char(']');
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            --depth;
        } else if (c == QLatin1Char(',') && depth == 0) {
            items.append(list.mid(start, i - start));
            start = i + 1;
        }
    }
    // The text after the last comma is always added, so an empty list gives one empty item.
    items.append(list.mid(start));
    return items;
}

QString alias(const QString& item) {
    static const QRegularExpression named(QStringLiteral("\\s+as\\s+([A-Za-z_][A-Za-z0-9_]*)\\s*$"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = named.match(item);
    return match.hasMatch() ? match.captured(1) : QString();
}

}  // namespace SelectItems
