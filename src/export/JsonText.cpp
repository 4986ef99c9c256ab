#include "export/JsonText.h"

#include <QDateTime>

#include <cstdio>

namespace {

void appendCodePoint(QByteArray& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

void appendEscape(QByteArray& out, char16_t c) {
    static const char hex[] = "0123456789abcdef";
    out += "\\u";
    out += hex[(c >> 12) & 0xF];
    out += hex[(c >> 8) & 0xF];
    out += hex[(c >> 4) & 0xF];
    out += hex[c & 0xF];
}

// Walks UTF-16 text by code point; a lone surrogate is handed over as itself with lone = true.
template <typename Visit>
void walk(QStringView text, const Visit& visit) {
    const qsizetype size = text.size();
    const char16_t* data = text.utf16();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = data[i];
        if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(data[i + 1])) {
            visit(QChar::surrogateToUcs4(c, data[i + 1]), false);
            ++i;
        } else {
            visit(char32_t(c), QChar::isSurrogate(c));
        }
    }
}

void appendTwo(QByteArray& out, int value) {
    out += char('0' + value / 10);
    out += char('0' + value % 10);
}

// "2024-", four digits at least.
void appendYear(QByteArray& out, int year) {
    if (year >= 1000 && year <= 9999) {
        out += char('0' + year / 1000);
        out += char('0' + year / 100 % 10);
        out += char('0' + year / 10 % 10);
        out += char('0' + year % 10);
    } else {
        char text[16];
        std::snprintf(text, sizeof text, "%04d", year);
        out += text;
    }
    out += '-';
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civil(qint64 days, int* year, int* month, int* day) {
    days += 719468;
    const qint64 era = (days >= 0 ? days : days - 146096) / 146097;
    const qint64 doe = days - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    *day = int(doy - (153 * mp + 2) / 5 + 1);
    *month = int(mp < 10 ? mp + 3 : mp - 9);
    *year = int(yoe + era * 400 + (*month <= 2 ? 1 : 0));
}

qint64 floorDiv(qint64 a, qint64 b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

}  // namespace

namespace JsonText {

void appendString(QByteArray& out, QStringView text) {
    out += '"';
    walk(text, [&out](char32_t c, bool lone) {
        if (lone) {
            appendEscape(out, char16_t(c));
            return;
        }
        switch (c) {
            case U'"':
                out += "\\\"";
                return;
            case U'\\':
                out += "\\\\";
                return;
            case U'\n':
                out += "\\n";
                return;
            case U'\r':
                out += "\\r";
                return;
            case U'\t':
                out += "\\t";
                return;
            default:
                break;
        }
        // U+2028 and U+2029 end a line in JavaScript: escaped, the file can also be read as a script.
        if (c < 0x20 || c == 0x7F || c == 0x2028 || c == 0x2029)
            appendEscape(out, char16_t(c));
        else
            appendCodePoint(out, c);
    });
    out += '"';
}

void appendUtf8(QByteArray& out, QStringView text) {
    walk(text, [&out](char32_t c, bool lone) { appendCodePoint(out, lone ? U'\uFFFD' : c); });
}

}  // namespace JsonText

qint64 LocalTimeText::localSeconds(qint64 seconds, int* offset) {
    const qint64 hour = floorDiv(seconds, 3600);
    if (hour != m_hour) {
        const int start = QDateTime::fromSecsSinceEpoch(hour * 3600).offsetFromUtc();
        const int end = QDateTime::fromSecsSinceEpoch(hour * 3600 + 3599).offsetFromUtc();
        if (start != end) {
            // The offset changes inside this hour: this second is looked up by itself.
            *offset = QDateTime::fromSecsSinceEpoch(seconds).offsetFromUtc();
            return seconds + *offset;
        }
        m_hour = hour;
        m_offset = start;
    }
    *offset = m_offset;
    return seconds + m_offset;
}

// "YYYY-MM-DD" + separator + "HH:MM" in local time; returns the seconds within the minute and the
// local offset, for the callers that add them.
qint64 LocalTimeText::appendDayAndMinute(QByteArray& out, qint64 seconds, char separator, int* offset) {
    const qint64 local = localSeconds(seconds, offset);
    const qint64 days = floorDiv(local, 86400);
    const qint64 inDay = local - days * 86400;
    int year = 0, month = 0, day = 0;
    civil(days, &year, &month, &day);
    appendYear(out, year);
    appendTwo(out, month);
    out += '-';
    appendTwo(out, day);
    out += separator;
    appendTwo(out, int(inDay / 3600));
    out += ':';
    appendTwo(out, int(inDay / 60 % 60));
    return inDay % 60;
}

void LocalTimeText::appendMinutes(QByteArray& out, qint64 seconds) {
    int offset = 0;
    appendDayAndMinute(out, seconds, ' ', &offset);
}

QString LocalTimeText::minutes(qint64 seconds) {
    QByteArray out;
    appendMinutes(out, seconds);
    return QString::fromLatin1(out);
}

void LocalTimeText::appendIso(QByteArray& out, qint64 seconds) {
    int offset = 0;
    const qint64 second = appendDayAndMinute(out, seconds, 'T', &offset);
    out += ':';
    appendTwo(out, int(second));
    const int magnitude = offset < 0 ? -offset : offset;
    out += offset < 0 ? '-' : '+';
    appendTwo(out, magnitude / 3600);
    out += ':';
    appendTwo(out, magnitude / 60 % 60);
}
