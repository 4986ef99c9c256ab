/*
 * Chooses how to bring one chat's index up to date by comparing the table's current row count and
 * largest MesLocalID with what the index recorded.
 */
#include "search/ChatPlan.h"

#include "store/Database.h"

#include <QSet>

ChatPlan ChatPlan::make(Database& store, const QString& table, const IndexedChat* known,
                        const QString& fileIdentity) {
    ChatPlan plan;
    {
        Statement counts =
            store.prepare(QStringLiteral("select count(*), coalesce(max(MesLocalID), 0) from ") + table);
        counts.step();
        plan.rowCount = counts.int64(0);
        plan.maxLocalId = counts.int64(1);
    }
    if (!known || known->fileIdentity.isEmpty() || known->fileIdentity != fileIdentity) {
        plan.step = Step::Whole;
    } else if (plan.rowCount != known->rowCount || plan.maxLocalId != known->maxLocalId) {
        Statement newer = store.prepare(QStringLiteral("select count(*) from ") + table +
                                        QStringLiteral(" where MesLocalID > ?1"));
        newer.bind(1, known->maxLocalId);
        newer.step();
        // Example: recorded 100 rows up to id 500, now 103 rows with 3 past 500 gives Append; if
        // one old row was also deleted, 100 + 4 is not 103 and the ids are compared.
        plan.step = known->rowCount + newer.int64(0) == plan.rowCount ? Step::Append : Step::Compare;
        plan.after = known->maxLocalId;
    }
    return plan;
}

QList<qint64> ChatPlan::missingIds(Database& store, const QString& table, const QList<qint64>& indexed) {
    // A set, so each indexed id is checked in constant time rather than by scanning the table's
    // ids.
    QSet<qint64> ids;
    Statement all = store.prepare(QStringLiteral("select MesLocalID from ") + table);
    while (all.step())
        ids.insert(all.int64(0));
    QList<qint64> gone;
    for (const qint64 localId : indexed) {
        if (!ids.contains(localId))
            gone.append(localId);
    }
    return gone;
}
