/*
 * Turns a pair of optional local days into CreateTime bounds, both as an in-memory test (contains)
 * and as SQL text (condition), and parses the YYYY-MM-DD text of the command line.
 */
#include "browse/DateRange.h"

#include <QDateTime>
#include <QRegularExpression>

// Depends on the machine's time zone: the same day gives different seconds under another zone.
qint64 DateRange::startOfDay(QDate day) {
    return day.startOfDay(Qt::LocalTime).toSecsSinceEpoch();
}

// The lower bound is inclusive and the upper exclusive: a message at exactly the local midnight
// after the last day lies outside.
bool DateRange::contains(qint64 createTime) const {
    if (m_from.isValid() && createTime < lowerBound())
        return false;
    if (m_to.isValid() && createTime >= upperBound())
        return false;
    return true;
}

// Only numbers computed from valid dates go into the text; with only the last day set the result
// is "CreateTime<M".
QString DateRange::condition(const QString& column) const {
    QString text;
    if (m_from.isValid())
        text = column + QStringLiteral(">=") + QString::number(lowerBound());
    if (m_to.isValid()) {
        if (!text.isEmpty())
            text += QStringLiteral(" and ");
        text += column + QStringLiteral("<") + QString::number(upperBound());
    }
    return text;
}

QString DateRange::andCondition() const {
    return isEmpty() ? QString() : QStringLiteral(" and ") + condition();
}

// The pattern fixes the digit counts but not the ranges, so "2023-02-30" matches and is then
// refused by QDate's validity check.
bool DateRange::parseDay(const QString& text, QDate* day) {
    static const QRegularExpression pattern(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return false;
    const QDate parsed(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    // QDate has no year 0 and this program's records start long after year 1.
    if (!parsed.isValid() || parsed.year() < 1)
        return false;
    *day = parsed;
    return true;
}

// An empty text leaves that end invalid, which makes it open; *range is written only on success.
bool DateRange::parse(const QString& fromText, const QString& toText, DateRange* range, QString* error) {
    QDate from;
    QDate to;
    if (!fromText.isEmpty() && !parseDay(fromText, &from)) {
        *error = QStringLiteral("--from takes a day as YYYY-MM-DD, not %1").arg(fromText);
        return false;
    }
    if (!toText.isEmpty() && !parseDay(toText, &to)) {
        *error = QStringLiteral("--to takes a day as YYYY-MM-DD, not %1").arg(toText);
        return false;
    }
    *range = DateRange(from, to);
    return true;
}
