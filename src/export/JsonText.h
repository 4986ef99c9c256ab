#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// Pieces of the JSON and text exports that must hold for any input.
namespace JsonText {

// Appends text as a quoted JSON string in UTF-8. Quotes, backslashes, control characters, U+2028,
// U+2029 and lone surrogates are escaped (\uXXXX), so the result parses whatever the data holds.
void appendString(QByteArray& out, QStringView text);
// Appends UTF-8 text with every lone surrogate replaced by U+FFFD (plain text cannot escape it).
void appendUtf8(QByteArray& out, QStringView text);

}  // namespace JsonText

// Unix seconds as local time text. The local offset is learnt for the span up to its next change
// (looked up a day at a time, the change then narrowed to its second), since every look-up of the
// local time goes through the C library's zone file check and a chat's messages mostly follow each
// other in time. Two changes of offset within one day are not expected.
class LocalTimeText {
  public:
    // "2024-03-09T10:00:05+08:00"
    void appendIso(QByteArray& out, qint64 seconds);
    // "2024-03-09 10:00" (the grid's time text)
    void appendMinutes(QByteArray& out, qint64 seconds);
    QString minutes(qint64 seconds);

  private:
    qint64 localSeconds(qint64 seconds, int* offset);
    qint64 appendDayAndMinute(QByteArray& out, qint64 seconds, char separator, int* offset);

    // m_offset holds for the seconds from m_from up to, not including, m_to.
    qint64 m_from = 0;
    qint64 m_to = 0;
    int m_offset = 0;
};
