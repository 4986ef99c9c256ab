/*
 * Wraps the SQLite C API. Database owns one connection, and prepare() hands out Statement objects
 * that bind parameters, step through rows and convert columns through storedValue(). addFunction()
 * registers C++ scalar functions; their arguments arrive as SqlArguments, and setResult() stores
 * their QVariant results. Read-only opens use a URI chosen from the file's header and the -wal,
 * -shm and -journal files beside it, so that reading changes those files as little as SQLite
 * allows. Failures become DatabaseError with SQLite's message, prefixed when a hot journal stopped
 * a read-only connection.
 */
#include "store/Database.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

#include <atomic>

namespace {
// Only a failure that comes from a read-only connection refusing a hot journal rollback gets the
// prefix; the extended code is available here even though open() turns extended codes off for
// return values.
QString withHotJournal(sqlite3* db, const QString& message) {
    if (db && sqlite3_extended_errcode(db) == SQLITE_READONLY_ROLLBACK)
        return Database::hotJournalText() + QStringLiteral("（") + message + QStringLiteral("）");
    return message;
}

QString lastError(sqlite3* db) {
    // A null handle means SQLite could not even allocate the connection, the one case with no
    // message to ask for.
    return db ? withHotJournal(db, QString::fromUtf8(sqlite3_errmsg(db))) : QStringLiteral("out of memory");
}

// Bytes 18 and 19 of the header: 2 when the file is in WAL mode.
bool isWalFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = file.read(20);
    return header.size() == 20 && header.startsWith("SQLite format 3") && header.at(18) == 2 &&
           header.at(19) == 2;
}

bool presentAndNotEmpty(const QString& path) {
    const QFileInfo info(path);
    // An empty -wal holds no frames, so readOnlyUri() treats it like a missing one.
    return info.exists() && info.size() > 0;
}

// The casts from SQLite's type codes to SqlType in this file rely on these values being equal.
static_assert(int(SqlType::Integer) == SQLITE_INTEGER && int(SqlType::Real) == SQLITE_FLOAT &&
              int(SqlType::Text) == SQLITE_TEXT && int(SqlType::Blob) == SQLITE_BLOB &&
              int(SqlType::Null) == SQLITE_NULL);

// Bind-like: what Statement::bind(QVariant) would store, as a function's result.
void setResult(sqlite3_context* context, const QVariant& result) {
    if (result.isNull()) {
        sqlite3_result_null(context);
        return;
    }
    switch (result.typeId()) {
        // Integers and booleans become 64-bit integers, so true is stored as 1 and an unsigned
        // 4000000000 keeps its value through toLongLong().
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::Bool:
            sqlite3_result_int64(context, result.toLongLong());
            return;
        case QMetaType::Double:
            sqlite3_result_double(context, result.toDouble());
            return;
        case QMetaType::QByteArray: {
            const QByteArray bytes = result.toByteArray();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because bytes and utf8
            // are locals freed on return.
            sqlite3_result_blob64(context, bytes.constData(), static_cast<sqlite3_uint64>(bytes.size()),
                                  SQLITE_TRANSIENT);
            return;
        }
        // Every other type, QString included, is stored as the UTF-8 of toString().
        default: {
            const QByteArray utf8 = result.toString().toUtf8();
            sqlite3_result_text64(context, utf8.constData(), static_cast<sqlite3_uint64>(utf8.size()),
                                  SQLITE_TRANSIENT, SQLITE_UTF8);
            return;
        }
    }
}

void callFunction(sqlite3_context* context, int argc, sqlite3_value** argv) {
    // The user data is the ScalarFunction that addFunction() allocated and registered.
    const auto* function = static_cast<const Database::ScalarFunction*>(sqlite3_user_data(context));
    try {
        setResult(context, (*function)(SqlArguments(argc, argv)));
    } catch (const std::exception& error) {
        // No exception may cross SQLite's frames: the statement fails with its text instead.
        sqlite3_result_error(context, error.what(), -1);
    } catch (...) {
        sqlite3_result_error(context, "SQL function failed", -1);
    }
}

void deleteFunction(void* function) {
    delete static_cast<Database::ScalarFunction*>(function);
}
}  // namespace

QVariant storedValue(SqlType type, qint64 integer, double real, QByteArrayView bytes) {
    switch (type) {
        case SqlType::Integer:
            return QVariant::fromValue(integer);
        case SqlType::Real:
            return real;
        case SqlType::Null:
            return {};
        case SqlType::Blob:
            // A null data pointer with size 0 builds a null QByteArray, which is how an empty blob
            // comes out null.
            return QByteArray(bytes.data(), bytes.size());
        case SqlType::Text:
            break;
    }
    return QString::fromUtf8(bytes);
}

SqlType SqlArguments::type(int index) const {
    // The cast holds because SQLite's type codes equal SqlType's values, as the static_assert in
    // this file checks.
    return static_cast<SqlType>(sqlite3_value_type(m_values[index]));
}

qint64 SqlArguments::int64(int index) const {
    return sqlite3_value_int64(m_values[index]);
}

QString SqlArguments::text(int index) const {
    const auto* data = reinterpret_cast<const char*>(sqlite3_value_text(m_values[index]));
    // A NULL argument gives a null pointer and so a null QString; the length comes from
    // sqlite3_value_bytes because the text may contain zero bytes.
    return data ? QString::fromUtf8(data, sqlite3_value_bytes(m_values[index])) : QString();
}

QVariant SqlArguments::value(int index) const {
    sqlite3_value* value = m_values[index];
    const SqlType kind = type(index);
    switch (kind) {
        case SqlType::Integer:
            // Each case reads only the field of its own type and passes zeros for the others.
            return storedValue(kind, sqlite3_value_int64(value), 0, {});
        case SqlType::Real:
            return storedValue(kind, 0, sqlite3_value_double(value), {});
        case SqlType::Text: {
            const auto* data = reinterpret_cast<const char*>(sqlite3_value_text(value));
            return storedValue(kind, 0, 0, QByteArrayView(data, sqlite3_value_bytes(value)));
        }
        case SqlType::Blob: {
            const auto* data = static_cast<const char*>(sqlite3_value_blob(value));
            return storedValue(kind, 0, 0, QByteArrayView(data, sqlite3_value_bytes(value)));
        }
        case SqlType::Null:
            break;
    }
    return {};
}

QString Database::hotJournalText() {
    return QStringLiteral("有一次未完成的写入留下的日志（-journal），恢复它会改动文件，因此未读取");
}

bool Database::readingMayChange(const QString& path) {
    // Decided without opening SQLite, from the header and the files beside the database.
    return isWalFile(path) || QFileInfo::exists(path + QStringLiteral("-journal"));
}

QString Database::readOnlyUri(const QString& path) {
    QString options = QStringLiteral("mode=ro");
    if (isWalFile(path)) {
        if (!presentAndNotEmpty(path + QStringLiteral("-wal")))
            options = QStringLiteral("immutable=1");
        else if (QFileInfo::exists(path + QStringLiteral("-shm")))
            options += QStringLiteral("&readonly_shm=1");
    }
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // FullyEncoded percent-encodes characters such as '?' and '#' in the path, so they are not
    // read as the start of the query.
    return QUrl::fromLocalFile(absolute).toString(QUrl::FullyEncoded) + QLatin1Char('?') + options;
}

Statement::Statement(Statement&& other) noexcept : m_db(other.m_db), m_stmt(other.m_stmt) {
    // The moved-from statement keeps m_db but holds no handle, so its destructor finalises
    // nothing.
    other.m_stmt = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        // The statement held so far is finalised first; finalising a null handle does nothing, so
        // an empty target needs no check.
        sqlite3_finalize(m_stmt);
        m_db = other.m_db;
        m_stmt = other.m_stmt;
        other.m_stmt = nullptr;
    }
    return *this;
}

Statement::~Statement() {
    sqlite3_finalize(m_stmt);
}

void Statement::check(int rc) const {
    // Every bind goes through here; any code other than SQLITE_OK is thrown with the connection's
    // message.
    if (rc != SQLITE_OK)
        throw DatabaseError(lastError(m_db));
}

Statement& Statement::bind(int index, const QString& value) {
    const QByteArray utf8 = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the text, because utf8 is freed when bind returns.
    check(
        sqlite3_bind_text(m_stmt, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT));
    return *this;
}

Statement& Statement::bind(int index, qint64 value) {
    check(sqlite3_bind_int64(m_stmt, index, value));
    return *this;
}

Statement& Statement::bind(int index, double value) {
    check(sqlite3_bind_double(m_stmt, index, value));
    return *this;
}

Statement& Statement::bindNull(int index) {
    check(sqlite3_bind_null(m_stmt, index));
    return *this;
}

Statement& Statement::bindBlob(int index, const QByteArray& value) {
    check(sqlite3_bind_blob64(m_stmt, index, value.constData(), static_cast<sqlite3_uint64>(value.size()),
                              SQLITE_TRANSIENT));
    return *this;
}

Statement& Statement::bind(int index, const QVariant& value) {
    // Same mapping as setResult(), so one QVariant is stored alike as a bound value and as a
    // function result.
    if (value.isNull())
        return bindNull(index);
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::Bool:
            return bind(index, value.toLongLong());
        case QMetaType::Double:
            return bind(index, value.toDouble());
        case QMetaType::QByteArray:
            return bindBlob(index, value.toByteArray());
        default:
            return bind(index, value.toString());
    }
}

bool Statement::step() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Any other code, such as SQLITE_BUSY or an interrupt, throws with the connection's message.
    throw DatabaseError(lastError(m_db));
}

void Statement::reset() {
    // The result repeats the last step's error, which step() has already thrown, so it is ignored;
    // bound values stay in place for the next run.
    sqlite3_reset(m_stmt);
}

int Statement::columnCount() const {
    return sqlite3_column_count(m_stmt);
}

QString Statement::columnName(int column) const {
    return QString::fromUtf8(sqlite3_column_name(m_stmt, column));
}

int Statement::columnIndex(const QString& name) const {
    const int count = columnCount();
    // A linear scan on each call: callers that read many rows look the index up once, before
    // stepping.
    for (int i = 0; i < count; ++i) {
        if (columnName(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

SqlType Statement::columnType(int column) const {
    return static_cast<SqlType>(sqlite3_column_type(m_stmt, column));
}

bool Statement::isNull(int column) const {
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

QString Statement::text(int column) const {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    return data ? QString::fromUtf8(data, sqlite3_column_bytes(m_stmt, column)) : QString();
}

QByteArrayView Statement::rawText(int column) const {
    // The pointer first: asking for the size first could convert the value twice.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    return QByteArrayView(data, sqlite3_column_bytes(m_stmt, column));
}

QByteArrayView Statement::rawBlob(int column) const {
    const auto* data = static_cast<const char*>(sqlite3_column_blob(m_stmt, column));
    return QByteArrayView(data, sqlite3_column_bytes(m_stmt, column));
}

qint64 Statement::int64(int column) const {
    return sqlite3_column_int64(m_stmt, column);
}

double Statement::real(int column) const {
    return sqlite3_column_double(m_stmt, column);
}

QVariant Statement::value(int column) const {
    const SqlType type = columnType(column);
    switch (type) {
        case SqlType::Integer:
            return storedValue(type, int64(column), 0, {});
        case SqlType::Real:
            return storedValue(type, 0, real(column), {});
        case SqlType::Text:
            return storedValue(type, 0, 0, rawText(column));
        case SqlType::Blob:
            return storedValue(type, 0, 0, rawBlob(column));
        case SqlType::Null:
            break;
    }
    return {};
}

QVariant Statement::value(const QString& name) const {
    const int column = columnIndex(name);
    // A -1 from columnIndex becomes an invalid QVariant, the same result a NULL value gives.
    return column < 0 ? QVariant() : value(column);
}

Database::~Database() {
    close();
}

void Database::open(const QString& path, Mode mode) {
    // Reopening closes the previous connection first, so one Database holds at most one handle.
    close();
    // URIs are read by this connection, and by ATTACH on it, whatever SQLite was built with.
    const int flags =
        (mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_URI;
    const QString name = mode == Mode::ReadOnly ? readOnlyUri(path) : path;
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(name.toUtf8().constData(), &db, flags, nullptr);
    // sqlite3_open_v2 may hand back a handle even when it fails; its message is taken before that
    // handle is closed.
    if (rc != SQLITE_OK) {
        const QString message = lastError(db);
        sqlite3_close(db);
        throw DatabaseError(message);
    }
    // The counter is shared by every Database in the process and incremented atomically, so
    // serials stay distinct across threads; close() leaves m_serial unchanged.
    static std::atomic<quint64> serials{0};
    m_db = db;
    m_path = path;
    m_serial = ++serials;
    // Calls then return primary codes only; withHotJournal still reads the extended one through
    // sqlite3_extended_errcode.
    sqlite3_extended_result_codes(m_db, 0);
    // SQLite opens lazily: read the catalogue now so that a file that is no database fails here.
    try {
        exec(QStringLiteral("select count(*) from sqlite_master"));
    } catch (...) {
        // close() clears the handle and path before rethrowing, leaving isOpen() false.
        close();
        throw;
    }
}

void Database::close() {
    if (m_db) {
        // sqlite3_close_v2 defers the real close while statements are still unfinalised, instead
        // of failing.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        m_path.clear();
    }
}

Statement Database::prepare(const QString& sql) {
    if (!m_db)
        throw DatabaseError(QStringLiteral("no database is open"));
    sqlite3_stmt* stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(m_db, utf8.constData(), static_cast<int>(utf8.size()), &stmt, nullptr) !=
        SQLITE_OK) {
        // A failed prepare may leave stmt null; finalising null does nothing.
        sqlite3_finalize(stmt);
        throw DatabaseError(lastError(m_db));
    }
    return Statement(m_db, stmt);
}

void Database::exec(const QString& sql) {
    if (!m_db)
        throw DatabaseError(QStringLiteral("no database is open"));
    char* error = nullptr;
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        // sqlite3_exec's own message is used when it gives one; SQLite allocated it, so it is
        // freed with sqlite3_free.
        const QString message = error ? withHotJournal(m_db, QString::fromUtf8(error)) : lastError(m_db);
        sqlite3_free(error);
        throw DatabaseError(message);
    }
}

void Database::interrupt() {
    // sqlite3_interrupt may be called from another thread; the running statement then fails and
    // step() or exec() throws.
    if (m_db)
        sqlite3_interrupt(m_db);
}

qint64 Database::changes() const {
    return m_db ? sqlite3_changes64(m_db) : 0;
}

qint64 Database::totalChanges() const {
    return m_db ? sqlite3_total_changes64(m_db) : 0;
}

qint64 Database::lastInsertRowId() const {
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

void Database::addFunction(const QString& name, int argumentCount, ScalarFunction function) {
    if (!m_db)
        throw DatabaseError(QStringLiteral("no database is open"));
    auto* held = new ScalarFunction(std::move(function));
    // SQLite owns held from here, also when the call fails (it runs deleteFunction then).
    const int rc = sqlite3_create_function_v2(m_db, name.toUtf8().constData(), argumentCount,
                                              SQLITE_UTF8 | SQLITE_DETERMINISTIC, held, &callFunction,
                                              nullptr, nullptr, &deleteFunction);
    if (rc != SQLITE_OK)
        throw DatabaseError(lastError(m_db));
}

Transaction::Transaction(Database& db) : m_db(db) {
    // A plain BEGIN is deferred: no lock is taken until the first read or write inside the
    // transaction.
    m_db.exec(QStringLiteral("BEGIN"));
}

Transaction::~Transaction() {
    if (!m_done) {
        try {
            // A failing rollback is swallowed, since this destructor may run while another
            // exception is unwinding.
            m_db.exec(QStringLiteral("ROLLBACK"));
        } catch (...) {
        }
    }
}

void Transaction::commit() {
    // m_done is set only after COMMIT succeeds; if COMMIT throws, the destructor still tries
    // ROLLBACK.
    m_db.exec(QStringLiteral("COMMIT"));
    m_done = true;
}

ConnectionLock::ConnectionLock(const Database& database) : m_mutex(sqlite3_db_mutex(database.handle())) {
    sqlite3_mutex_enter(m_mutex);  // a null mutex (no threading) is a no-op
}

ConnectionLock::~ConnectionLock() {
    sqlite3_mutex_leave(m_mutex);
}
