#pragma once

#include "browse/OrderedPass.h"
#include "store/Database.h"

#include <QList>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

class LazyResultModel;

// The rows of a model's open result in its order, read from SQLite in one pass (or from memory
// when the model holds them) instead of one look-up per row: what exports walk. Each row is shown
// as the model shows it (its adjustRow()), so sender names and decoded texts reach every export.
// Only the columns at the model's positions and those its row hook reads are converted; the
// others stay null. Reading does not change the model, so it may run on another thread while the
// model stays open.
class ResultRowReader {
  public:
    // positions: the model positions the caller asks for; empty for all of them.
    explicit ResultRowReader(LazyResultModel& model, const QList<int>& positions = {});
    // Also reads the named result columns (case-insensitive), for callers that need stored values
    // the grid does not show (CreateTime, Des); a name the result lacks reads as null.
    ResultRowReader(LazyResultModel& model, const QList<int>& positions, const QStringList& namedColumns);
    ~ResultRowReader();
    ResultRowReader(const ResultRowReader&) = delete;
    ResultRowReader& operator=(const ResultRowReader&) = delete;

    // Before the first next(): SQLite steps the statement on a thread of its own that copies each
    // row's stored values out, while the caller's thread shows them (adjustRow()) and uses them, so
    // a long pass costs about as much as the slower of the two instead of both together. The
    // rows, their values and the errors next() throws are the same either way.
    void setReadAhead(bool on) { m_readAheadWanted = on; }

    // The model's row count when the reader was made; the rows read may be fewer when the table
    // changed meanwhile.
    int rowCount() const { return m_rowCount; }
    // Moves to the next row; false after the last. Throws DatabaseError.
    bool next();
    // The current row's value at a position of the model.
    QVariant position(int position) const { return m_values.value(m_positionColumns.value(position, -1)); }
    // The result column of that name (case-insensitive) when this pass converts it (a position asked
    // for, or a column the model's row hook reads); -1 otherwise.
    int readColumn(const QString& name) const;
    // The current row's value of a column readColumn() gave.
    QVariant column(int column) const { return m_values.value(column); }
    // The current row's value of the constructor's named column at that index.
    QVariant named(int index) const { return m_values.value(m_namedColumns.value(index, -1)); }
    int rowsRead() const { return m_rowsRead; }

  private:
    struct AheadBlock;
    struct Ahead;
    void readColumns();
    // One stored value of the current row: its type, its number, or its bytes for texts and blobs
    // (valid until the next row). Both ways of reading end here.
    void setValue(int column, SqlType type, qint64 integer, double real, QByteArrayView bytes);
    // Runs on the reading thread: the next rows of the pass into a cleared block.
    bool fillAhead(AheadBlock& block);
    bool takeAheadRow();

    LazyResultModel& m_model;
    Database* m_database;
    OrderedPass::Texts m_passTexts;
    QList<qint64> m_rowIds;  // the result's order, as the model had it
    QList<int> m_positionColumns;
    QList<int> m_namedColumns;  // result column of each named column, -1 when absent
    QList<int> m_readColumns;   // result columns converted per row
    int m_rowCount = 0;
    int m_rowsRead = 0;
    bool m_finished = false;
    std::optional<OrderedPass> m_pass;
    QList<QVariant> m_values;  // the current row's result columns
    struct RawText {
        const char* data;
        int size;
        int column;
    };
    std::vector<RawText> m_rowTexts;  // the texts of the current row decoded so far
    static constexpr int kRepeatBytes = 64;
    struct Previous {
        QByteArray bytes;  // a short text as stored in the last row that decoded one here
        QVariant value;    // and as decoded
    };
    std::vector<Previous> m_previous;  // per result column
    bool m_readAheadWanted = false;
    std::unique_ptr<Ahead> m_ahead;
};
