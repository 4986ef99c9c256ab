#include "browse/LazyResultModel.h"

#include "store/Database.h"

#include <QRegularExpression>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {
// Every head starts with this word; the block statement inserts the identity right after it.
const QString kSelect = QStringLiteral("select ");
constexpr int kIdsPerStatement = 500;
}  // namespace

LazyResultModel::LazyResultModel(QStringList fields, QStringList captions, QObject* parent)
    : QAbstractTableModel(parent), m_fields(std::move(fields)), m_captions(std::move(captions)) {
    while (m_captions.size() < m_fields.size())
        m_captions.append(QString());
}

QString LazyResultModel::identityStatementText() const {
    // The same where and order as the shown statement, with the identity breaking ties so the
    // order is stable between the two.
    return QStringLiteral("select rowid from ") + m_statement.tableName() + m_statement.tail() +
           QStringLiteral(", rowid");
}

namespace {
struct SortKey {
    QString column;
    bool descending = false;
};

// "order by <column> [asc|desc]", the only order the browsing statements use; anything else is
// left to SQLite.
bool parseOrder(const QString& order, SortKey* key) {
    static const QRegularExpression pattern(QStringLiteral("^\\s*order\\s+by\\s+(\\w+)\\s*(asc|desc)?\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(order);
    if (!match.hasMatch())
        return false;
    key->column = match.captured(1);
    key->descending = match.captured(2).compare(QStringLiteral("desc"), Qt::CaseInsensitive) == 0;
    return true;
}
}  // namespace

bool LazyResultModel::orderedIdsInMemory(QList<qint64>* rowIds) {
    return scanOrdered(*m_database, m_statement, QString(), rowIds, nullptr);
}

bool LazyResultModel::scanOrdered(Database& database, const MessageQuery::ResultStatement& statement,
                                  const QString& subsetCondition, QList<qint64>* rowIds,
                                  QList<qint64>* subsetIds) {
    // Chat tables have no index on the time, so SQLite would sort the whole table on every load.
    // Times are integers and mostly already in order, so scanning once and ordering here is cheaper
    // and gives the same order as "order by <key>, rowid" as long as every key is an integer.
    SortKey key;
    if (!parseOrder(statement.order, &key))
        return false;
    const bool withSubset = subsetIds && !subsetCondition.isEmpty();
    Statement scan = database.prepare(
        QStringLiteral("select rowid,") + key.column +
        (withSubset ? QStringLiteral(",(") + subsetCondition + QStringLiteral(")") : QString()) +
        QStringLiteral(" from ") + statement.tableName() + statement.where);
    sqlite3_stmt* handle = scan.handle();
    struct Row {
        qint64 key;
        qint64 id;
        bool inSubset;
    };
    std::vector<Row> rows;
    while (scan.step()) {
        if (sqlite3_column_type(handle, 1) != SQLITE_INTEGER)
            return false;
        rows.push_back({sqlite3_column_int64(handle, 1), sqlite3_column_int64(handle, 0),
                        withSubset && sqlite3_column_int(handle, 2) != 0});
    }
    const auto before = [descending = key.descending](const Row& a, const Row& b) {
        if (a.key != b.key)
            return descending ? a.key > b.key : a.key < b.key;
        return a.id < b.id;
    };
    if (!std::is_sorted(rows.begin(), rows.end(), before))
        std::sort(rows.begin(), rows.end(), before);
    rowIds->clear();
    rowIds->reserve(static_cast<qsizetype>(rows.size()));
    if (withSubset)
        subsetIds->clear();
    for (const Row& row : rows) {
        rowIds->append(row.id);
        if (row.inSubset)
            subsetIds->append(row.id);
    }
    return true;
}

bool LazyResultModel::remembers(const MessageQuery::ResultStatement& statement) const {
    if (!m_database)
        return false;
    const QString text = statement.text();
    const QList<qint64> version = dataVersion();
    return std::any_of(m_remembered.cbegin(), m_remembered.cend(),
                       [&](const Remembered& r) { return r.text == text && r.version == version; });
}

QString LazyResultModel::blockStatementText(const QList<qint64>& rowIds) const {
    QString ids;
    for (qint64 id : rowIds) {
        if (!ids.isEmpty())
            ids += QLatin1Char(',');
        ids += QString::number(id);
    }
    return QStringLiteral("select rowid,") + m_statement.head.mid(kSelect.size()) + m_statement.chatHash +
           QStringLiteral(" where rowid in (") + ids + QLatin1Char(')');
}

void LazyResultModel::open(const MessageQuery::ResultStatement& statement, const QList<qint64>* knownIds) {
    beginResetModel();
    forget();
    try {
        if (!m_database)
            throw DatabaseError(QStringLiteral("no database is open"));
        m_statement = statement;
        // Prepared for its column names; it also proves the head against this table.
        Statement columns = m_database->prepare(blockStatementText({}));
        for (int i = 1; i < columns.columnCount(); ++i)
            m_resultColumns.append(columns.columnName(i));
        for (const QString& name : m_fields)
            m_positionColumns.append(resultColumn(name));
        resultColumnsKnown();

        const QString text = statement.text();
        const QList<qint64> version = dataVersion();
        const auto remembered =
            std::find_if(m_remembered.cbegin(), m_remembered.cend(),
                         [&](const Remembered& r) { return r.text == text && r.version == version; });
        QList<qint64> rowIds;
        if (knownIds) {
            rowIds = *knownIds;
        } else if (remembered != m_remembered.cend()) {
            rowIds = remembered->rowIds;
        } else if (!orderedIdsInMemory(&rowIds)) {
            rowIds.clear();
            Statement ids = m_database->prepare(identityStatementText());
            while (ids.step())
                rowIds.append(ids.int64(0));
        }
        m_remembered.removeIf([&](const Remembered& r) { return r.text == text || r.version != version; });
        m_remembered.prepend({text, version, rowIds});
        while (m_remembered.size() > kRemembered)
            m_remembered.removeLast();
        m_rowIds = std::move(rowIds);
    } catch (...) {
        m_statement = {};
        m_rowIds.clear();
        m_resultColumns.clear();
        m_positionColumns.clear();
        endResetModel();
        throw;
    }
    endResetModel();
}

QList<qint64> LazyResultModel::dataVersion() const {
    // Changes by other connections, changes of the schema, and rows changed by this connection.
    QList<qint64> version;
    for (const QString& pragma :
         {QStringLiteral("pragma data_version"), QStringLiteral("pragma schema_version")}) {
        Statement read = m_database->prepare(pragma);
        version.append(read.step() ? read.int64(0) : -1);
    }
    version.append(sqlite3_total_changes64(m_database->handle()));
    return version;
}

void LazyResultModel::clear() {
    beginResetModel();
    forget();
    endResetModel();
}

void LazyResultModel::forget() {
    m_statement = {};
    m_rowIds.clear();
    m_cache.clear();
    m_cacheOrder.clear();
    m_resultColumns.clear();
    m_positionColumns.clear();
}

int LazyResultModel::resultColumn(const QString& name) const {
    for (int i = 0; i < m_resultColumns.size(); ++i) {
        if (m_resultColumns.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int LazyResultModel::fieldPosition(const QString& field) const {
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields.at(i).compare(field, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int LazyResultModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rowIds.size());
}

int LazyResultModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_fields.size());
}

QVariant LazyResultModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const auto cached = m_cache.constFind(m_rowIds.at(index.row()));
    if (role == LoadedRole)
        return cached != m_cache.constEnd();
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    if (cached == m_cache.constEnd())
        return {};
    const int column = m_positionColumns.value(index.column(), -1);
    return column < 0 ? QVariant() : cached->value(column);
}

QVariant LazyResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= m_captions.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    return m_captions.at(section);
}

Qt::ItemFlags LazyResultModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

bool LazyResultModel::isRowCached(int row) const {
    return row >= 0 && row < m_rowIds.size() && m_cache.contains(m_rowIds.at(row));
}

bool LazyResultModel::fetchRows(int first, int last, bool notify) {
    const int count = rowCount();
    if (count == 0 || !m_database)
        return false;
    first = std::clamp(first, 0, count - 1);
    last = std::clamp(last, first, count - 1);
    // Never ask for more than the cache keeps, or the first rows would be evicted by the last.
    last = std::min(last, first + std::max(1, m_capacity / 2) - 1);
    QList<qint64> missing;
    for (int row = first; row <= last; ++row) {
        const qint64 id = m_rowIds.at(row);
        if (!m_cache.contains(id))
            missing.append(id);
    }
    if (missing.isEmpty())
        return false;
    fetchIds(missing);
    if (notify)
        emit dataChanged(index(first, 0), index(last, columnCount() - 1));
    return true;
}

void LazyResultModel::fetchIds(const QList<qint64>& ids) {
    for (qsizetype start = 0; start < ids.size(); start += kIdsPerStatement) {
        const QList<qint64> chunk = ids.mid(start, kIdsPerStatement);
        Statement block = m_database->prepare(blockStatementText(chunk));
        ++m_blockFetches;
        const int columns = block.columnCount();
        while (block.step()) {
            QList<QVariant> values;
            values.reserve(columns - 1);
            for (int c = 1; c < columns; ++c)
                values.append(block.value(c));
            adjustRow(values);
            const qint64 id = block.int64(0);
            if (!m_cache.contains(id))
                m_cacheOrder.enqueue(id);
            m_cache.insert(id, std::move(values));
        }
    }
    while (m_cache.size() > m_capacity && !m_cacheOrder.isEmpty())
        m_cache.remove(m_cacheOrder.dequeue());
}

QVariant LazyResultModel::value(int row, int column) {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return {};
    if (!isRowCached(row)) {
        const int blockStart = row - row % kBlockRows;
        fetchRows(blockStart, blockStart + kBlockRows - 1, false);
    }
    return data(index(row, column));
}

QVariant LazyResultModel::field(int row, const QString& name) {
    if (row < 0 || row >= rowCount())
        return {};
    const int column = resultColumn(name);
    if (column < 0)
        return {};
    if (!isRowCached(row)) {
        const int blockStart = row - row % kBlockRows;
        fetchRows(blockStart, blockStart + kBlockRows - 1, false);
    }
    const auto cached = m_cache.constFind(m_rowIds.at(row));
    return cached == m_cache.constEnd() ? QVariant() : cached->value(column);
}

int LazyResultModel::findFirstRow(const QString& column, const QString& text) {
    if (!m_database || m_rowIds.isEmpty())
        return -1;
    // The matching identities in any order; the identity list then gives their order here. An
    // integer text is compared as an integer where the stored value is one, which is cheaper than
    // turning every value into text and means the same.
    bool isInteger = false;
    const qint64 number = text.toLongLong(&isInteger);
    isInteger = isInteger && QString::number(number) == text;
    const QString asText = QStringLiteral("coalesce(cast(") + column + QStringLiteral(" as text),'')=?2");
    const QString condition = isInteger
                                  ? QStringLiteral("(") + column + QStringLiteral("=?1 and typeof(") +
                                        column + QStringLiteral(")='integer') or (typeof(") + column +
                                        QStringLiteral(")<>'integer' and ") + asText + QStringLiteral(")")
                                  : asText;
    Statement matches = m_database->prepare(QStringLiteral("select rowid from ") + m_statement.tableName() +
                                            QStringLiteral(" where ") + condition);
    if (isInteger)
        matches.bind(1, number);
    matches.bind(2, text);
    QSet<qint64> ids;
    while (matches.step())
        ids.insert(matches.int64(0));
    if (ids.isEmpty())
        return -1;
    for (qsizetype row = 0; row < m_rowIds.size(); ++row) {
        if (ids.contains(m_rowIds.at(row)))
            return static_cast<int>(row);
    }
    return -1;
}

void LazyResultModel::deleteRow(int row) {
    if (!m_database)
        throw DatabaseError(QStringLiteral("no database is open"));
    if (row < 0 || row >= rowCount())
        throw DatabaseError(QStringLiteral("no such row"));
    const qint64 id = m_rowIds.at(row);
    Statement remove = m_database->prepare(QStringLiteral("delete from ") + m_statement.tableName() +
                                           QStringLiteral(" where rowid=?"));
    remove.bind(1, id);
    remove.step();
    m_remembered.clear();
    beginRemoveRows({}, row, row);
    m_rowIds.removeAt(row);
    m_cache.remove(id);
    m_cacheOrder.removeOne(id);
    endRemoveRows();
}
