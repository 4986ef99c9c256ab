#pragma once

#include <QString>

// The chat hash of WeChat's copied store: MD5 of the text taken one byte per UTF-16 unit, every
// non-ASCII unit counting as '?', written as 32 lower-case hexadecimal digits.
QString Md5Hex(const QString& text);
