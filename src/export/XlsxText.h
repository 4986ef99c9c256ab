#pragma once

#include <QString>

// A text as a cell of the modern spreadsheet format holds it. XML cannot carry NUL, most other
// control characters, U+FFFE, U+FFFF or a lone surrogate, and a reader turns a bare carriage
// return into a line feed; those are written as the format's "_xHHHH_" escapes, as Excel writes
// them. A literal "_xHHHH_" in the text gets its underscore escaped ("_x005F_"), so a reader gives
// back exactly the text.
namespace XlsxText {

// The escaped form of the longest start of text whose escaped form has at most maxChars UTF-16
// units; never ends inside an escape or a surrogate pair.
QString escaped(QStringView text, qsizetype maxChars);

}  // namespace XlsxText
