#pragma once

#include <QByteArray>
#include <QString>

// Decodes text in the Chinese code page 936 (read as GB18030, its superset). Bytes that form no
// character become U+FFFD, so a damaged answer still yields its readable parts.
QString decodeCp936(const QByteArray& bytes);
