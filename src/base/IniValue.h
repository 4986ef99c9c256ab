#pragma once

#include <QString>

// How a settings value is stored on its line. A value that could break its line (line breaks,
// other control characters), lose its edge blanks to trimming, or pass for the stored form itself
// is written in double quotes with backslash escapes; every other value is stored as it is, so
// files written by older versions read back the same.
namespace IniValue {

// The text after "Key=" for a value; the value must hold no NUL.
QString encoded(const QString& value);
// The value of the (trimmed) text after "Key=".
QString decoded(const QString& stored);

}  // namespace IniValue
