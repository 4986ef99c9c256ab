#include "browse/RowIdentity.h"

#include "store/Database.h"

#include <QSet>

QString RowIdentity::quotedName(const QString& name) {
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

RowIdentity RowIdentity::of(Database& database, const QString& table) {
    RowIdentity identity;
    QSet<QString> columns;
    QStringList primaryKey;
    QString primaryKeyType;
    // table_xinfo without a schema finds the table in whichever attached file holds it.
    Statement info = database.prepare(QStringLiteral("select name, type, pk from pragma_table_xinfo(?)"));
    info.bind(1, table);
    while (info.step()) {
        const QString name = info.text(0);
        columns.insert(name.toLower());
        if (info.int64(2) > 0) {
            primaryKey.append(name);
            primaryKeyType = info.text(1);
        }
    }
    if (columns.isEmpty())
        throw DatabaseError(QStringLiteral("no such table: ") + table);
    identity.keyColumns = primaryKey;

    const QString from = QStringLiteral(" from ") + quotedName(table);
    for (const QString& alias : {QStringLiteral("rowid"), QStringLiteral("_rowid_"), QStringLiteral("oid")}) {
        if (columns.contains(alias))
            continue;
        try {
            database.prepare(QStringLiteral("select ") + alias + from + QStringLiteral(" limit 0"));
        } catch (const DatabaseError&) {
            return identity;  // WITHOUT ROWID: no alias reaches a row identity
        }
        identity.expression = alias;
        return identity;
    }
    // Every alias is a column. A rowid table's INTEGER PRIMARY KEY is the identity under its own
    // name; in a WITHOUT ROWID table (its key has an index of origin "pk") it is a plain column.
    if (primaryKey.size() == 1 &&
        primaryKeyType.compare(QStringLiteral("integer"), Qt::CaseInsensitive) == 0) {
        Statement indexes =
            database.prepare(QStringLiteral("select count(*) from pragma_index_list(?) where origin='pk'"));
        indexes.bind(1, table);
        if (indexes.step() && indexes.int64(0) == 0)
            identity.expression = quotedName(primaryKey.first());
    }
    return identity;
}
