#pragma once

#include <QList>
#include <QString>

class Database;

// What the index holds of one chat table.
struct IndexedChat {
    qint64 id = 0;
    QString fileIdentity;  // of the store file it was read from; empty: read it whole next time
    qint64 maxLocalId = 0;
    qint64 rowCount = 0;
};

// What an update does with one chat table, chosen inside the read transaction of that chat:
// - another store file under the same name (or none known) reads the chat whole;
// - equal row count and largest MesLocalID mean unchanged;
// - rows past the old largest id that account for the whole difference are appended;
// - anything else (deleted rows) compares the ids.
struct ChatPlan {
    enum class Step { Nothing, Whole, Append, Compare };

    Step step = Step::Nothing;
    qint64 rowCount = 0;    // the table's, in this snapshot
    qint64 maxLocalId = 0;  // likewise
    qint64 after = 0;       // rows past this MesLocalID are read

    // known: null when the index holds nothing of the chat. table: quoted, as statements name it.
    static ChatPlan make(Database& store, const QString& table, const IndexedChat* known,
                         const QString& fileIdentity);
    // Of the indexed MesLocalIDs, those the table no longer has, in their order.
    static QList<qint64> missingIds(Database& store, const QString& table, const QList<qint64>& indexed);
};
