#pragma once

#include <QString>

// Texts from a chat become page text, never markup: the five characters that HTML gives a meaning
// are written as entities, so "<script>" or a stray "</table>" shows as typed. Characters a page
// cannot hold (NUL and the other control characters but tab and line breaks, U+FFFE, U+FFFF, a
// lone surrogate) become a visible mark, so nothing after them is lost.
QString htmlEscaped(const QString& text);
// Appends the escaped text without building a temporary string.
void appendHtmlEscaped(QString& out, QStringView text);
