#pragma once

#include <QString>
#include <QStringList>

class Database;

// How the rows of one table are addressed one by one. A damaged or crafted table can hide SQLite's
// row identity behind a column of the same name ("rowid", "oid", "_rowid_"), or have none at all
// (WITHOUT ROWID); reading or deleting "by rowid" would then read that column instead.
struct RowIdentity {
    // The expression that yields the real row identity: an unshadowed alias or the INTEGER PRIMARY
    // KEY column (quoted); empty when the table has none that can be reached.
    QString expression;
    // The primary key's column names, which address a row when there is no identity.
    QStringList keyColumns;

    bool usable() const { return !expression.isEmpty(); }

    // Looks the table up in every attached schema; throws DatabaseError when it is not there.
    static RowIdentity of(Database& database, const QString& table);
    static QString quotedName(const QString& name);
};
