#include "export/JsonText.h"

#include <QDateTime>

#include <cstdio>

namespace {

// Writes c as UTF-8 at p; returns the end.
char* putCodePoint(char* p, char32_t c) {
    if (c < 0x80) {
        *p++ = char(c);
    } else if (c < 0x800) {
        *p++ = char(0xC0 | (c >> 6));
        *p++ = char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *p++ = char(0xE0 | (c >> 12));
        *p++ = char(0x80 | ((c >> 6) & 0x3F));
        *p++ = char(0x80 | (c & 0x3F));
    } else {
        *p++ = char(0xF0 | (c >> 18));
        *p++ = char(0x80 | ((c >> 12) & 0x3F));
        *p++ = char(0x80 | ((c >> 6) & 0x3F));
        *p++ = char(0x80 | (c & 0x3F));
    }
    return p;
}

char* putEscape(char* p, char16_t c) {
    static const char hex[] = "0123456789abcdef";
    *p++ = '\\';
    *p++ = 'u';
    *p++ = hex[(c >> 12) & 0xF];
    *p++ = hex[(c >> 8) & 0xF];
    *p++ = hex[(c >> 4) & 0xF];
    *p++ = hex[c & 0xF];
    return p;
}

// Text is written straight into out's buffer, grown once for the longest form (bytesPerUnit per
// UTF-16 unit) and cut to what was written: no check of the buffer per byte.
template <typename Put>
void appendWith(QByteArray& out, QStringView text, qsizetype bytesPerUnit, qsizetype extra, const Put& put) {
    const qsizetype start = out.size();
    out.resize(start + text.size() * bytesPerUnit + extra);
    char* const begin = out.data();
    char* const end = put(begin + start);
    out.truncate(end - begin);
}

// Walks UTF-16 text by code point from p; a lone surrogate is handed over as itself with lone = true.
template <typename Visit>
char* walk(QStringView text, char* p, const Visit& visit) {
    const qsizetype size = text.size();
    const char16_t* data = text.utf16();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = data[i];
        if (c < 0x80) {
            p = visit(p, char32_t(c), false);
        } else if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(data[i + 1])) {
            p = visit(p, QChar::surrogateToUcs4(c, data[i + 1]), false);
            ++i;
        } else {
            p = visit(p, char32_t(c), QChar::isSurrogate(c));
        }
    }
    return p;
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
    // At most 6 bytes per unit ("\\uXXXX"), and the quotes.
    appendWith(out, text, 6, 2, [text](char* p) {
        *p++ = '"';
        p = walk(text, p, [](char* at, char32_t c, bool lone) {
            if (lone)
                return putEscape(at, char16_t(c));
            switch (c) {
                case U'"':
                    *at++ = '\\';
                    *at++ = '"';
                    return at;
                case U'\\':
                    *at++ = '\\';
                    *at++ = '\\';
                    return at;
                case U'\n':
                    *at++ = '\\';
                    *at++ = 'n';
                    return at;
                case U'\r':
                    *at++ = '\\';
                    *at++ = 'r';
                    return at;
                case U'\t':
                    *at++ = '\\';
                    *at++ = 't';
                    return at;
                default:
                    break;
            }
            // U+2028 and U+2029 end a line in JavaScript: escaped, the file can also be read as a script.
            if (c < 0x20 || c == 0x7F || c == 0x2028 || c == 0x2029)
                return putEscape(at, char16_t(c));
            return putCodePoint(at, c);
        });
        *p++ = '"';
        return p;
    });
}

void appendUtf8(QByteArray& out, QStringView text) {
    // At most 3 bytes per unit: a pair of units makes 4.
    appendWith(out, text, 3, 0, [text](char* p) {
        return walk(text, p,
                    [](char* at, char32_t c, bool lone) { return putCodePoint(at, lone ? U'\uFFFD' : c); });
    });
}

}  // namespace JsonText

namespace {

constexpr qint64 kDay = 86400;
constexpr int kDaysAhead = 64;

int offsetAt(qint64 seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds).offsetFromUtc();
}

}  // namespace

qint64 LocalTimeText::localSeconds(qint64 seconds, int* offset) {
    if (seconds < m_from || seconds >= m_to) {
        const int here = offsetAt(seconds);
        qint64 same = seconds;  // the last second known to have this offset
        qint64 to = -1;         // the first second known to have another, -1 while none is seen
        for (int day = 1; day <= kDaysAhead; ++day) {
            const qint64 probe = seconds + day * kDay;
            if (offsetAt(probe) != here) {
                to = probe;
                break;
            }
            same = probe;
        }
        if (to >= 0) {
            // The change lies within the day after `same`: narrowed to its second.
            while (to - same > 1) {
                const qint64 middle = same + (to - same) / 2;
                if (offsetAt(middle) == here)
                    same = middle;
                else
                    to = middle;
            }
        } else {
            to = same + 1;
        }
        m_from = seconds;
        m_to = to;
        m_offset = here;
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
