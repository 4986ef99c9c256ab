#pragma once

#include <QString>

// Texts from a chat become page text, never markup: the five characters that HTML gives a meaning
// are written as entities, so "<script>" or a stray "</table>" shows as typed.
QString htmlEscaped(const QString& text);
// Appends the escaped text without building a temporary string.
void appendHtmlEscaped(QString& out, QStringView text);
