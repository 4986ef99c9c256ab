#pragma once

#include "store/Database.h"

#include <QList>
#include <QString>

#include <optional>
#include <vector>

// The rows of an open result in its order, read in one pass. Messages are mostly stored in time
// order, so instead of SQLite sorting every row of the table (a sort that spills to disk on a
// large chat), the table is walked by row identity, forward or (newest first) backward, and the
// few rows stored out of place are looked up one by one where the result places them. When too
// many are out of place, SQLite sorts after all. Rows deleted since the result was read are left
// out.
class OrderedPass {
  public:
    struct Texts {
        QString sorted;        // the whole result in its order, row identity first
        QString walk;          // the same rows in the table's order of row identity
        QString walkBackward;  // and in the reverse of it
        QString lookup;        // one row by its identity, bound as ?1
    };
    // ids: the result's row identities in its order, as read when it was opened.
    OrderedPass(Database& database, Texts texts, QList<qint64> ids);

    // Chooses how to read and prepares the statements; the first step() does it when not done.
    // Throws DatabaseError.
    void plan();
    // Moves to the next row; false after the last. Throws DatabaseError.
    bool step();
    // The statement holding the current row; its column 0 is the row identity.
    Statement& row() { return *m_row; }
    // After plan(): whether SQLite sorts the rows (too many are out of place), and whether the
    // table is walked backward.
    bool sorts() const { return m_sorted.has_value(); }
    bool walksBackward() const { return m_backward; }

  private:
    bool stepMerged();

    Database& m_database;
    Texts m_texts;
    QList<qint64> m_ids;
    bool m_planned = false;
    bool m_backward = false;
    std::optional<Statement> m_sorted;
    std::optional<Statement> m_walk;
    std::optional<Statement> m_lookup;
    std::vector<bool> m_outOfPlace;
    qsizetype m_next = 0;
    bool m_walkHolds = false;  // the walk's current row is read but not yet given
    bool m_walkDone = false;
    Statement* m_row = nullptr;
};
