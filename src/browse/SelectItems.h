#pragma once

#include <QString>
#include <QStringList>

// The items of an SQL select list, as our own statements write them.
namespace SelectItems {

// Splits at the commas outside parentheses and quotes; items keep their text as written.
QStringList split(const QString& list);
// The name after a final "as" (a plain identifier), empty when the item has none.
QString alias(const QString& item);

}  // namespace SelectItems
