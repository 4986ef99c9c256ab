#pragma once

#include "base/BoundedXml.h"
#include "browse/MessageKindTable.h"
#include "browse/MessageKinds.h"

#include <QString>
#include <QStringList>

// What the readers of the message kinds share: their markup bounds and the small text helpers
// their display texts are made with. For the message kind readers only.
namespace MessageKinds {

// A forwarded record holds its items as the text of <recorditem>; nested records inside it are
// kept as text and only read when opened, so one body never costs more than a few readings.
inline constexpr int kMaxQuoteNesting = 2;
// An item's line in the record's display text.
inline constexpr qsizetype kMaxItemLineChars = 200;
inline constexpr qsizetype kMaxQuotedChars = 500;

using MessageKindTable::kindTag;

// The bounds every body is read under (MessageKinds.h states them).
const BoundedXml::Limits& xmlLimits();

extern const QString kEllipsis;

QString capped(const QString& text, qsizetype max = kMaxFieldChars);
// Display texts are one cell: runs of blanks and line breaks inside a field become one blank.
QString oneLine(const QString& text, qsizetype max = kMaxFieldChars);
bool looksLikeXml(const QString& body);
QString joinNonEmpty(const QStringList& parts, const QString& separator);
QString withLabel(const QString& label, const QString& text);
QString durationText(int seconds);
int toInt(const QString& text, int fallback = -1);
// "<member>:\n" before a quoted message of a group taken off.
QString withoutSenderPrefix(const QString& text);

}  // namespace MessageKinds
