#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

class Database;

// The type filter's items for the kinds read from XML (files, links, forwarded records, …). SQL
// narrows the rows by type (and an app message's "<type>N</type>" as a first cut); the SQL function
// installed here then reads each remaining row as the grid shows it and keeps the rows of the
// item's kinds whose shown words contain the search text. So a search matches titles, file names
// and quoted text, never the markup around them.
namespace MessageKindFilter {

struct Item {
    QString name;              // the drop-down's text
    QString typeCondition;     // SQL on the row's type (and a LIKE on the stored text as a first cut)
    QStringList kinds;         // MessageKinds::kindName() of the kinds it lists
    bool byTypeAlone = false;  // the type alone settles the kind: without search text no row is read
};

// In the drop-down's order, after "全部", "文字", "图片", "语音".
const QList<Item>& items();
const Item* item(const QString& name);

// The condition for an item with the search text (may be empty), starting with a blank.
QString condition(const Item& item, const QString& searchText);

// The SQL function the condition calls; installed once per connection before such a statement runs.
QString functionName();  // "talvik_shows"
void install(Database& database);

// What the function decides for one row: type, Message as stored (text or blob, possibly
// compressed, possibly with a group member's prefix), the kinds and the search text.
bool rowMatches(qint64 type, const QVariant& message, const QStringList& kinds, const QString& searchText);

}  // namespace MessageKindFilter
