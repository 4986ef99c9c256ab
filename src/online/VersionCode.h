#pragma once

#include <QString>

// The program's version code, sent with the update request and compared with the offered version.
inline constexpr int kVersionCode = 20130608;

inline QString versionCodeText() {
    return QString::number(kVersionCode);
}
