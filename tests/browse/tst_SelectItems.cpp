/*
 * Checks that SelectItems::split cuts a select list at top-level commas only, leaving whole any
 * comma inside a call, a quoted text or brackets, and that alias gives each item's alias after
 * "as" or "AS", or an empty string when it has none.
 */
#include "browse/MessageQuery.h"
#include "browse/SelectItems.h"

#include <QTest>

using namespace MessageQuery;

class TestSelectItems : public QObject {
    Q_OBJECT
  private slots:
    void selectItems_data();
    void selectItems();
};

void TestSelectItems::selectItems_data() {
    QTest::addColumn<QString>("list");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QStringList>("aliases");
    QTest::newRow("plain") << "a,b as x,*" << QStringList{"a", "b as x", "*"} << QStringList{"", "x", ""};
    QTest::newRow("commas in calls and quotes")
        << "strftime('%Y,%m',t) as time0,(case d when 0 then 'a,b' end) AS des0,\"x,y\""
        << QStringList{"strftime('%Y,%m',t) as time0", "(case d when 0 then 'a,b' end) AS des0", "\"x,y\""}
        << QStringList{"time0", "des0", ""};
    // A doubled quote stays inside its text, and a quoted 'as y' is not taken as an alias.
    QTest::newRow("doubled quote and brackets")
        << "'it''s, ok' as t,[a,b] as u,'as y'" << QStringList{"'it''s, ok' as t", "[a,b] as u", "'as y'"}
        << QStringList{"t", "u", ""};
    // Cuts 7 characters off the front and 11 off the end of the grid's head to leave its item
    // list; items is empty, so only the aliases are checked.
    QTest::newRow("the grid's head") << messageHead().mid(7).chopped(11) << QStringList()
                                     << QStringList{"mes0", "type0", "des0", "time0", ""};
}

void TestSelectItems::selectItems() {
    // The pass leaves out what no one reads by the items' aliases: a comma inside a call or a
    // quoted text must not split an item.
    QFETCH(QString, list);
    QFETCH(QStringList, items);
    QFETCH(QStringList, aliases);
    const QStringList split = SelectItems::split(list);
    if (!items.isEmpty())
        QCOMPARE(split, items);
    QStringList found;
    for (const QString& item : split)
        found << SelectItems::alias(item);
    QCOMPARE(found, aliases);
}

QTEST_GUILESS_MAIN(TestSelectItems)
#include "tst_SelectItems.moc"
