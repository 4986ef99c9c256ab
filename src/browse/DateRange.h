#pragma once

#include <QDate>
#include <QString>

// An optional range of whole local days over CreateTime (seconds since 1970 UTC): the filter bar's
// "从"/"到", the command line's --from/--to. Either end may be open. The bounds are the local
// midnights of the first day and of the day after the last, so a day of 23 or 25 hours (a DST
// change) is covered exactly; the SQL condition holds only integers computed here.
class DateRange {
  public:
    DateRange() = default;
    DateRange(QDate from, QDate to) : m_from(from), m_to(to) {}

    QDate from() const { return m_from; }
    QDate to() const { return m_to; }
    // No end set: nothing is narrowed and the statements keep their text.
    bool isEmpty() const { return !m_from.isValid() && !m_to.isValid(); }
    // Both ends set and the first after the last: nothing can match.
    bool isReversed() const { return m_from.isValid() && m_to.isValid() && m_from > m_to; }

    // Seconds since 1970 of the first moment of the day in local time (the first valid one on a day
    // that starts in a DST gap).
    static qint64 startOfDay(QDate day);
    // Inclusive lower bound, exclusive upper bound; only meaningful for a set end.
    qint64 lowerBound() const { return startOfDay(m_from); }
    qint64 upperBound() const { return startOfDay(m_to.addDays(1)); }
    bool contains(qint64 createTime) const;

    // "CreateTime>=N and CreateTime<M" (one or both parts), empty when the range is empty.
    QString condition(const QString& column = QStringLiteral("CreateTime")) const;
    // " and <condition>" to append to a where clause, empty when the range is empty.
    QString andCondition() const;

    // YYYY-MM-DD exactly (four-digit year, two-digit month and day); false for anything else.
    static bool parseDay(const QString& text, QDate* day);
    // Both ends from text, each empty for an open end. On failure *error says which end is wrong.
    static bool parse(const QString& fromText, const QString& toText, DateRange* range, QString* error);

  private:
    QDate m_from;
    QDate m_to;
};
