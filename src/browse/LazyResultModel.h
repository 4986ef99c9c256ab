#pragma once

#include "browse/MessageQuery.h"
#include "browse/OrderedPass.h"
#include "browse/RowIdentity.h"
#include "browse/RowIdentityList.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QQueue>
#include <QStringList>
#include <QVariant>

class Database;

// A read-only result set of one chat table for a grid, cheap on a million rows: opening it runs the
// statement once for the ordered row identities (and so the count); the columns of the rows a view
// shows are fetched by identity on request into a bounded cache. data() never runs a statement: a
// row that is not cached yet shows nothing until fetchRows() has covered it. A table whose row
// identity cannot be reached (see RowIdentity) is read whole in one ordered pass instead.
class LazyResultModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    // fields: the result column shown at each position; captions: the header text of each position.
    LazyResultModel(QStringList fields, QStringList captions, QObject* parent = nullptr);

    enum Roles { LoadedRole = Qt::UserRole + 1 };

    void setDatabase(Database* database) { m_database = database; }
    Database* database() const { return m_database; }

    // Runs the statement's identity query, unless knownIds already holds its result. On failure the
    // model is empty and the DatabaseError is rethrown.
    void open(const MessageQuery::ResultStatement& statement, const QList<qint64>* knownIds = nullptr);
    // Whether opening the statement now would reuse a remembered identity list.
    bool remembers(const MessageQuery::ResultStatement& statement) const;

    // The statement's identities in its order from one scan of its table, and, when subsetIds is
    // given, those of the rows where subsetCondition also holds. False when the order is not one
    // that can be done in memory or the table has no reachable row identity; throws DatabaseError.
    static bool scanOrdered(Database& database, const MessageQuery::ResultStatement& statement,
                            const QString& subsetCondition, QList<qint64>* rowIds, QList<qint64>* subsetIds);
    // Empties the model and drops every remembered identity list: for when the connection closes
    // or changes, since a list is only good for the file it was read from.
    void clear();
    bool isOpen() const { return !m_statement.isEmpty(); }

    const MessageQuery::ResultStatement& statement() const { return m_statement; }
    const RowIdentity& identity() const { return m_identity; }
    // True when the table had no reachable row identity and the whole result is held in memory.
    bool heldInMemory() const { return m_inMemory; }
    QString statementText() const { return m_statement.isEmpty() ? QString() : m_statement.text(); }
    // The statements actually run: the identity list and a block of rows by identity.
    QString identityStatementText() const;
    QString blockStatementText(const QList<qint64>& rowIds) const;

    // The statements that read this result's rows in its order in one pass (see OrderedPass), the
    // identity first; sorted: the shown order with the identity breaking ties. Empty when the rows
    // are held in memory. readColumns: the result columns the pass uses; an aliased expression of
    // the head that no one reads is passed as null, since SQLite computes every result column of
    // every row.
    OrderedPass::Texts passTexts(const QList<int>& readColumns) const;
    const QList<qint64>& rowIdentities() const { return m_rows.ids(); }
    // The result column (after the identity) of each position, -1 where absent.
    const QList<int>& positionColumns() const { return m_positionColumns; }
    const QStringList& resultColumns() const { return m_resultColumns; }
    // A held row's result columns; only while heldInMemory().
    const QList<QVariant>& heldRow(int row) const { return m_cache.find(m_rows.at(row)).value(); }

    const QStringList& fields() const { return m_fields; }
    int fieldPosition(const QString& field) const;  // -1 when no position shows it

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Makes rows first..last available to data(); true when something was fetched. With notify the
    // views hear of the new values; a view that fetches right before painting does not need it.
    bool fetchRows(int first, int last, bool notify = true);
    bool isRowCached(int row) const;

    // Reads by position or by result column name (case-insensitive), fetching the row's block
    // when needed; for exports and actions that walk rows.
    QVariant value(int row, int column);
    QVariant field(int row, const QString& name);
    qint64 rowIdentity(int row) const { return m_rows.at(row); }
    int rowOfIdentity(qint64 id) const { return m_rows.rowOf(id); }

    // The first row (in this result's order) whose column, as text (NULL as empty), equals text;
    // one statement on the table instead of a walk over the rows. -1 when none.
    int findFirstRow(const QString& column, const QString& text);

    // Deletes the row's own table row, addressed by its identity, and removes it from the model.
    // Throws DatabaseError, also when the statement would not remove exactly one table row; the
    // model and the table are unchanged then.
    void deleteRow(int row);

    // Keeps the values of the row with that identity, when this result lists it, for as long as
    // the result is open: the row still reads after its table row is deleted.
    void keepRow(qint64 id);
    // The delete failure's detail when a row cannot be addressed alone.
    static QString rowNotAddressableText();

    // Statements run to fill the cache, for checks that painting runs none.
    int blockFetchCount() const { return m_blockFetches; }
    void setCacheCapacity(int rows) { m_capacity = rows; }
    static constexpr int kBlockRows = 256;

  protected:
    friend class ResultRowReader;  // shows the rows it reads as this model shows them
    // Called once open() knows the result columns, and with each fetched row's values (in result
    // column order) before the row is cached: where a subclass turns stored values into shown ones.
    virtual void resultColumnsKnown() {}
    virtual void adjustRow(QList<QVariant>& values) const { Q_UNUSED(values) }
    // The result columns adjustRow() reads or writes; a pass that needs only the shown positions
    // converts no other column.
    virtual QList<int> rowHookColumns() const { return {}; }
    // The result column of that name (case-insensitive), -1 when absent.
    int resultColumn(const QString& name) const;

  private:
    // Drops the statement, the row identities and every cached row (inside a model reset).
    void forget();
    void fetchIds(const QList<qint64>& ids);
    bool orderedIdsInMemory(QList<qint64>* rowIds);
    void readWhole();
    const QList<QVariant>* cachedRow(qint64 id) const;
    QString selectList(const QString& identity) const;
    QString passSelectList(const QString& identity, const QList<int>& readColumns) const;

    // What a remembered identity list is good for: this connection, these files (path, device,
    // inode, size, modification time of each attached one) and this data and schema version.
    struct Snapshot {
        QList<qint64> numbers;
        QStringList files;
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot snapshot() const;

    // The identity lists of the last statements opened, reused while the database is unchanged,
    // so going back from a search to the whole chat costs no second scan.
    struct Remembered {
        QString text;
        Snapshot version;
        QList<qint64> rowIds;
    };
    QList<Remembered> m_remembered;
    static constexpr int kRemembered = 3;

    QStringList m_fields;
    QStringList m_captions;
    Database* m_database = nullptr;
    MessageQuery::ResultStatement m_statement;
    RowIdentity m_identity;
    bool m_inMemory = false;
    RowIdentityList m_rows;
    QStringList m_resultColumns;   // the block statement's columns after the identity
    QList<int> m_positionColumns;  // result column of each position, -1 when absent
    QHash<qint64, QList<QVariant>> m_cache;
    QQueue<qint64> m_cacheOrder;
    QHash<qint64, QList<QVariant>> m_kept;  // rows kept by keepRow(), never evicted
    int m_capacity = 16384;
    int m_blockFetches = 0;
};
