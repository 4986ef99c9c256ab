/*
 * A table model over one chat statement that holds the ordered list of row identities in full and
 * fetches the shown columns on demand, in blocks of identities. open() resolves the table's row
 * identity and learns the result columns from a zero-row prepare. It then takes the ordered
 * identities from the caller, from a remembered list whose database snapshot still matches, from
 * scanOrdered's scan and sort, or from an ordered identity statement. data() only reads the cache;
 * fetchRows, value and field fill it, the oldest fetched rows are evicted past capacity, and kept
 * rows are held apart. A table with no usable identity is read whole into the cache at open.
 */
#include "browse/LazyResultModel.h"

#include "base/LongestRun.h"
#include "browse/SelectItems.h"
#include "store/Database.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <sys/stat.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {
// Every head starts with this word; the block statement inserts the identity right after it.
const QString kSelect = QStringLiteral("select ");
// Identities per "in (...)" list: 1200 missing ids become statements of 500, 500 and 200.
constexpr int kIdsPerStatement = 500;
}  // namespace

// Missing captions are padded with empty text, so headerData can index any field.
LazyResultModel::LazyResultModel(QStringList fields, QStringList captions, QObject* parent)
    : QAbstractTableModel(parent), m_fields(std::move(fields)), m_captions(std::move(captions)) {
    while (m_captions.size() < m_fields.size())
        m_captions.append(QString());
}

QString LazyResultModel::identityStatementText() const {
    // The same where and order as the shown statement, with the identity breaking ties so the
    // order is stable between the two.
    return QStringLiteral("select ") + m_identity.expression + QStringLiteral(" from ") +
           m_statement.tableName() + m_statement.tail() + QStringLiteral(", ") + m_identity.expression;
}

namespace {
struct SortKey {
    QString column;
    bool descending = false;
};

// "order by <column> [asc|desc]", the only order the browsing statements use; anything else is
// left to SQLite.
bool parseOrder(const QString& order, SortKey* key) {
    // Only one bare column name is accepted, as in "order by CreateTime desc"; "order by a, b" or
    // an expression fails, and the caller falls back to SQLite's sort.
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
    // Without a parsable order or a usable identity there is no key to sort by; false sends the
    // caller to another source.
    if (!parseOrder(statement.order, &key))
        return false;
    const RowIdentity identity = RowIdentity::of(database, statement.tableName());
    if (!identity.usable())
        return false;
    // The subset condition becomes a third column evaluated on each row, so the same pass tells
    // which rows belong to the picture list.
    const bool withSubset = subsetIds && !subsetCondition.isEmpty();
    Statement scan = database.prepare(
        QStringLiteral("select ") + identity.expression + QLatin1Char(',') + key.column +
        (withSubset ? QStringLiteral(",(") + subsetCondition + QStringLiteral(")") : QString()) +
        QStringLiteral(" from ") + statement.tableName() + statement.where);
    struct Row {
        qint64 key;
        qint64 id;
        bool inSubset;
    };
    std::vector<Row> rows;
    while (scan.step()) {
        // A single non-integer key, text or null, ends the whole scan, since the integer
        // comparison below would no longer follow SQLite's order.
        if (scan.columnType(1) != SqlType::Integer)
            return false;
        rows.push_back({scan.int64(1), scan.int64(0), withSubset && scan.int64(2) != 0});
    }
    // Ties go by ascending identity in both directions, as identityStatementText appends the
    // identity without desc.
    const auto before = [descending = key.descending](const Row& a, const Row& b) {
        if (a.key != b.key)
            return descending ? a.key > b.key : a.key < b.key;
        return a.id < b.id;
    };
    // A table already in order skips the sort.
    if (!std::is_sorted(rows.begin(), rows.end(), before)) {
        // The few rows out of place are sorted alone and merged in from the back, in place.
        const std::vector<bool> outside =
            outsideLongestRun(rows.size(), [&](size_t a, size_t b) { return before(rows[a], rows[b]); });
        std::vector<Row> placed;
        size_t inRun = 0;
        for (size_t i = 0; i < rows.size(); ++i) {
            if (outside[i])
                placed.push_back(rows[i]);
            else
                rows[inRun++] = rows[i];
        }
        std::sort(placed.begin(), placed.end(), before);
        // The invariant is to == inRun + left: the later of the two tails goes to the last free
        // slot, so no staying row is overwritten before it moves, and once placed is used up the
        // remaining rows already sit in their slots.
        for (size_t to = rows.size(), left = placed.size(); left > 0;) {
            if (inRun > 0 && before(placed[left - 1], rows[inRun - 1]))
                rows[--to] = rows[--inRun];
            else
                rows[--to] = placed[--left];
        }
    }
    // The output lists are cleared only after the scan succeeded, so a false return leaves them
    // untouched.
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

// True only for a statement text opened before under the same snapshot; without an open connection
// nothing counts as remembered.
bool LazyResultModel::remembers(const MessageQuery::ResultStatement& statement) const {
    if (!m_database || !m_database->isOpen())
        return false;
    const QString text = statement.text();
    const Snapshot version = snapshot();
    return std::any_of(m_remembered.cbegin(), m_remembered.cend(),
                       [&](const Remembered& r) { return r.text == text && r.version == version; });
}

// The identity becomes column 0 ahead of the head's own items, which is why every reader starts at
// column 1; head "select a,b from Chat_" with hash h gives "select <id>,a,b from Chat_h".
QString LazyResultModel::selectList(const QString& identity) const {
    return QStringLiteral("select ") + identity + QLatin1Char(',') + m_statement.head.mid(kSelect.size()) +
           m_statement.chatHash;
}

// Items the caller will not read become "null as <alias>", so the ordered passes do not carry
// their values; any head not of the form "select ... from Chat_" keeps the full select list.
QString LazyResultModel::passSelectList(const QString& identity, const QList<int>& readColumns) const {
    const QString& head = m_statement.head;
    const QString from = QStringLiteral(" from Chat_");
    if (!head.startsWith(kSelect) || !head.endsWith(from))
        return selectList(identity);
    const QStringList items =
        SelectItems::split(head.mid(kSelect.size(), head.size() - kSelect.size() - from.size()));
    QStringList passed;
    bool afterStar = false;  // only the items before "*" are known to be result column i
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString& item = items.at(i);
        afterStar = afterStar || item.trimmed() == QLatin1Char('*');
        const QString alias = SelectItems::alias(item);
        // An item is replaced only when it stands before any "*", has an alias equal to the result
        // column at its position, is not in readColumns and is not named in the where or order.
        const bool unread = !afterStar && !alias.isEmpty() && i < m_resultColumns.size() &&
                            alias.compare(m_resultColumns.at(i), Qt::CaseInsensitive) == 0 &&
                            !readColumns.contains(int(i)) &&
                            !m_statement.tail().contains(alias, Qt::CaseInsensitive);
        passed.append(unread ? QStringLiteral("null as ") + alias : item);
    }
    return kSelect + identity + QLatin1Char(',') + passed.join(QLatin1Char(',')) + from +
           m_statement.chatHash;
}

// Four texts over one select list, in this order: the shown order with identity ties, identity
// ascending, identity descending, and one row by the identity bound as ?1. A result held in
// memory, or no statement, gives none.
OrderedPass::Texts LazyResultModel::passTexts(const QList<int>& readColumns) const {
    if (m_inMemory || m_statement.isEmpty())
        return {};
    const QString& id = m_identity.expression;
    const QString select = passSelectList(id, readColumns);
    return {select + m_statement.tail() + QStringLiteral(", ") + id,
            select + m_statement.where + QStringLiteral(" order by ") + id,
            select + m_statement.where + QStringLiteral(" order by ") + id + QStringLiteral(" desc"),
            select + QStringLiteral(" where ") + id + QStringLiteral("=?1")};
}

// The ids are written into the text as integers, not bound, since the list length varies; fetchIds
// caps it at kIdsPerStatement.
QString LazyResultModel::blockStatementText(const QList<qint64>& rowIds) const {
    QString ids;
    for (qint64 id : rowIds) {
        if (!ids.isEmpty())
            ids += QLatin1Char(',');
        ids += QString::number(id);
    }
    return selectList(m_identity.expression) + QStringLiteral(" where ") + m_identity.expression +
           QStringLiteral(" in (") + ids + QLatin1Char(')');
}

void LazyResultModel::open(const MessageQuery::ResultStatement& statement, const QList<qint64>* knownIds) {
    // The reset brackets every step, so a view never sees a half-set model; forget() drops rows
    // and cache but keeps the remembered lists.
    beginResetModel();
    forget();
    try {
        if (!m_database)
            throw DatabaseError(QStringLiteral("no database is open"));
        m_statement = statement;
        m_identity = RowIdentity::of(*m_database, statement.tableName());
        // With no usable identity the result is read whole below, and no rows are fetched by
        // identity.
        m_inMemory = !m_identity.usable();
        // Prepared for its column names; it also proves the head against this table.
        Statement columns = m_database->prepare(selectList(QStringLiteral("0")) + QStringLiteral(" limit 0"));
        // Column 0 is the placeholder identity, so names start at 1; m_positionColumns then maps
        // each grid field to its result column, or -1 when the statement lacks it.
        for (int i = 1; i < columns.columnCount(); ++i)
            m_resultColumns.append(columns.columnName(i));
        for (const QString& name : m_fields)
            m_positionColumns.append(resultColumn(name));
        resultColumnsKnown();
        if (m_inMemory) {
            readWhole();
            endResetModel();
            return;
        }

        const QString text = statement.text();
        const Snapshot version = snapshot();
        const auto remembered =
            std::find_if(m_remembered.cbegin(), m_remembered.cend(),
                         [&](const Remembered& r) { return r.text == text && r.version == version; });
        QList<qint64> rowIds;
        // The sources are tried in order: the caller's list, a remembered one of the same text and
        // snapshot, scanOrdered, then SQLite's own sort.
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
        // Entries of this text and all entries of another snapshot are dropped, this one goes
        // first, and at most kRemembered stay, the newest first.
        m_remembered.removeIf([&](const Remembered& r) { return r.text == text || r.version != version; });
        m_remembered.prepend({text, version, rowIds});
        while (m_remembered.size() > kRemembered)
            m_remembered.removeLast();
        m_rows = RowIdentityList(std::move(rowIds));
    } catch (...) {
        // On any failure the model is left empty and the error passes on to the caller.
        forget();
        endResetModel();
        throw;
    }
    endResetModel();
}

void LazyResultModel::readWhole() {
    // No identity to fetch rows by: the statement runs once, in its own order, and every row stays.
    // The identities are then positions, kept apart from any other model's (and from real row
    // identities, which are rarely negative) so that no other result takes them for its own.
    static qint64 nextBase = -1;
    // The statement's own where and order, with a placeholder column 0 that the loop skips.
    Statement rows = m_database->prepare(selectList(QStringLiteral("0")) + m_statement.tail());
    const int columns = rows.columnCount();
    // The ids count down from a base shared by all models: a first model of 3 rows takes -1, -2
    // and -3, and the next one starts at -5.
    qint64 id = nextBase;
    while (rows.step()) {
        QList<QVariant> values;
        values.reserve(columns - 1);
        for (int c = 1; c < columns; ++c)
            values.append(rows.value(c));
        adjustRow(values);
        m_cache.insert(id, std::move(values));
        m_rows.append(id--);
    }
    nextBase = id - 1;
}

// A commit by another connection, a schema change, a file whose device, inode, size or time
// changed, another set of attached files, or a change through this connection each alter the
// snapshot, so a remembered list is then not reused.
LazyResultModel::Snapshot LazyResultModel::snapshot() const {
    Snapshot version;
    version.numbers.append(static_cast<qint64>(m_database->connectionSerial()));
    // Every attached file, and per schema the changes by other connections and of the schema.
    Statement files = m_database->prepare(QStringLiteral("select name, file from pragma_database_list"));
    while (files.step()) {
        const QString schema = RowIdentity::quotedName(files.text(0));
        const QString file = files.text(1);
        version.files.append(file);
        struct stat info {};
        if (!file.isEmpty() && ::stat(QFile::encodeName(file).constData(), &info) == 0) {
            version.numbers << static_cast<qint64>(info.st_dev) << static_cast<qint64>(info.st_ino)
                            << static_cast<qint64>(info.st_size) << static_cast<qint64>(info.st_mtim.tv_sec)
                            << static_cast<qint64>(info.st_mtim.tv_nsec);
        } else {
            // A file that cannot be stat'ed, or a database with no file name such as a memory or
            // temporary one, counts as -1.
            version.numbers << -1;
        }
        for (const QString& pragma : {QStringLiteral(".data_version"), QStringLiteral(".schema_version")}) {
            Statement read = m_database->prepare(QStringLiteral("pragma ") + schema + pragma);
            version.numbers.append(read.step() ? read.int64(0) : -1);
        }
    }
    // Rows changed by this connection.
    version.numbers.append(m_database->totalChanges());
    return version;
}

// Unlike forget(), this also drops the remembered lists, so the next open finds its order afresh.
void LazyResultModel::clear() {
    beginResetModel();
    forget();
    m_remembered.clear();
    endResetModel();
}

void LazyResultModel::forget() {
    m_statement = {};
    m_identity = {};
    m_inMemory = false;
    m_rows.clear();
    m_cache.clear();
    m_cacheOrder.clear();
    m_kept.clear();
    m_resultColumns.clear();
    m_positionColumns.clear();
}

// Kept rows are looked up after the cache, so a kept row stays readable after eviction.
const QList<QVariant>* LazyResultModel::cachedRow(qint64 id) const {
    const auto cached = m_cache.constFind(id);
    if (cached != m_cache.constEnd())
        return &*cached;
    const auto kept = m_kept.constFind(id);
    return kept != m_kept.constEnd() ? &*kept : nullptr;
}

// Compared case-insensitively, as SQLite treats column names.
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
    return parent.isValid() ? 0 : m_rows.size();
}

int LazyResultModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_fields.size());
}

// LoadedRole tells whether the row is cached, so the view can ask for missing ones; data() never
// queries, and an uncached row shows empty.
QVariant LazyResultModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const QList<QVariant>* cached = cachedRow(m_rows.at(index.row()));
    if (role == LoadedRole)
        return cached != nullptr;
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    if (!cached)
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
    return m_rows.hasRow(row) && cachedRow(m_rows.at(row));
}

// With capacity 1000 and 5000 rows, fetchRows(4990, 6000) becomes 4990 to 4999 and fetchRows(0,
// 2000) becomes 0 to 499. True only when something was fetched, and dataChanged is sent only then
// and only with notify.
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
        const qint64 id = m_rows.at(row);
        if (!cachedRow(id))
            missing.append(id);
    }
    if (missing.isEmpty())
        return false;
    fetchIds(missing);
    if (notify)
        emit dataChanged(index(first, 0), index(last, columnCount() - 1));
    return true;
}

// New ids join the eviction queue in fetch order, and a refetched id keeps its old place. An id
// the statement no longer returns stays uncached.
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
    // The oldest queued ids go first until the cache is back within capacity; kept rows are not in
    // the queue.
    while (m_cache.size() > m_capacity && !m_cacheOrder.isEmpty())
        m_cache.remove(m_cacheOrder.dequeue());
}

QVariant LazyResultModel::value(int row, int column) {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return {};
    if (!isRowCached(row)) {
        // Rounds down to the start of the aligned block, so neighbours read next cost no further
        // query.
        const int blockStart = row - row % kBlockRows;
        fetchRows(blockStart, blockStart + kBlockRows - 1, false);
    }
    return data(index(row, column));
}

// Reads by result column name, so columns that are not among the grid's fields can be read too.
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
    const QList<QVariant>* cached = cachedRow(m_rows.at(row));
    return cached ? cached->value(column) : QVariant();
}

int LazyResultModel::findFirstRow(const QString& column, const QString& text) {
    if (!m_database || m_rows.isEmpty())
        return -1;
    if (m_inMemory) {
        const int at = resultColumn(column);
        for (int row = 0; at >= 0 && row < m_rows.size(); ++row) {
            if (cachedRow(m_rows.at(row))->value(at).toString() == text)
                return row;
        }
        return -1;
    }
    // The matching identities in any order; the identity list then gives their order here. An
    // integer text is compared as an integer where the stored value is one, which is cheaper than
    // turning every value into text and means the same.
    bool isInteger = false;
    const qint64 number = text.toLongLong(&isInteger);
    isInteger = isInteger && QString::number(number) == text;
    // coalesce makes a null value match the empty text.
    const QString asText = QStringLiteral("coalesce(cast(") + column + QStringLiteral(" as text),'')=?2");
    // For "42" this matches integer 42, or any non-integer value whose text is "42"; "042" is not
    // taken as an integer, since it does not print back the same.
    const QString condition = isInteger
                                  ? QStringLiteral("(") + column + QStringLiteral("=?1 and typeof(") +
                                        column + QStringLiteral(")='integer') or (typeof(") + column +
                                        QStringLiteral(")<>'integer' and ") + asText + QStringLiteral(")")
                                  : asText;
    Statement matches =
        m_database->prepare(QStringLiteral("select ") + m_identity.expression + QStringLiteral(" from ") +
                            m_statement.tableName() + QStringLiteral(" where ") + condition);
    if (isInteger)
        matches.bind(1, number);
    matches.bind(2, text);
    QSet<qint64> ids;
    while (matches.step())
        ids.insert(matches.int64(0));
    // Identities outside the current result find no row here, so the list alone decides which row
    // is first.
    return m_rows.firstRowIn(ids);
}

void LazyResultModel::deleteRow(int row) {
    if (!m_database)
        throw DatabaseError(QStringLiteral("no database is open"));
    if (row < 0 || row >= rowCount())
        throw DatabaseError(QStringLiteral("no such row"));
    const qint64 id = m_rows.at(row);
    QString condition;
    QVariantList values;
    if (!m_inMemory) {
        condition = m_identity.expression + QStringLiteral("=?");
        values.append(id);
    } else {
        // Without a row identity the primary key addresses the row, or else the message's local id
        // (which names its media files); either is only used when it removes exactly this row.
        const QList<QVariant>* cached = cachedRow(id);
        // Every key column must be in the result and non-null, or nothing is deleted.
        const QStringList keys = m_identity.keyColumns.isEmpty() ? QStringList{QStringLiteral("MesLocalID")}
                                                                 : m_identity.keyColumns;
        for (const QString& key : keys) {
            const int at = resultColumn(key);
            if (at < 0 || cached->value(at).isNull())
                throw DatabaseError(rowNotAddressableText());
            condition += (condition.isEmpty() ? QString() : QStringLiteral(" and ")) +
                         RowIdentity::quotedName(key) + QStringLiteral("=?");
            values.append(cached->value(at));
        }
    }
    // A table row is gone for good: anything but exactly one row deleted is undone.
    Transaction transaction(*m_database);
    Statement remove = m_database->prepare(QStringLiteral("delete from ") + m_statement.tableName() +
                                           QStringLiteral(" where ") + condition);
    for (int i = 0; i < values.size(); ++i)
        remove.bind(i + 1, values.at(i));
    remove.step();
    // More or fewer than one row, such as a key shared by several rows or a row already gone,
    // throws before the commit.
    if (m_database->changes() != 1)
        throw DatabaseError(rowNotAddressableText());
    transaction.commit();
    // Every remembered list describes the table before the delete, so all are dropped.
    m_remembered.clear();
    // Only this row leaves the view; the other rows keep their cached values.
    beginRemoveRows({}, row, row);
    m_rows.takeRow(row);
    m_cache.remove(id);
    m_cacheOrder.removeOne(id);
    m_kept.remove(id);
    endRemoveRows();
}

QString LazyResultModel::rowNotAddressableText() {
    return QStringLiteral("这条记录在聊天表中无法单独定位（表的行标识被同名列遮盖或重复），没有删除");
}

// Holds a copy of the row apart from the cache, so eviction cannot drop it; an id not in the
// result, or one kept already, is ignored.
void LazyResultModel::keepRow(qint64 id) {
    const int row = rowOfIdentity(id);
    if (row < 0 || m_kept.contains(id))
        return;
    if (!isRowCached(row))
        fetchIds({id});
    if (const QList<QVariant>* values = cachedRow(id))
        m_kept.insert(id, *values);
}
