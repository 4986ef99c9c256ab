#pragma once

#include <QString>

// The characters between the first opening tag and the first closing tag after it, as the profile
// texts of the copied store are read (no entities, no nesting). Empty when either tag is missing.
QString TextBetween(const QString& text, const QString& openTag, const QString& closeTag);
