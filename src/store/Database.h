#pragma once

#include "base/UserError.h"

#include <QByteArrayView>
#include <QString>
#include <QVariant>

#include <functional>
#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_mutex;
struct sqlite3_value;

// A failure reported by SQLite; message() is SQLite's own text.
class DatabaseError : public UserError {
  public:
    using UserError::UserError;
};

class Database;

// The storage class of one stored value, as SQLite reports it.
enum class SqlType { Integer = 1, Real = 2, Text = 3, Blob = 4, Null = 5 };

// The one conversion of a stored value to a QVariant: integers as qint64, reals as double, texts
// from their UTF-8 bytes, blobs as QByteArray (an empty blob, whose bytes have no address, a null
// one), NULL as an invalid QVariant. integer, real and bytes are read only for their own type.
QVariant storedValue(SqlType type, qint64 integer, double real, QByteArrayView bytes);

// A prepared statement. Values from data or from the user are bound, never pasted into the text.
class Statement {
  public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    // Parameters count from 1, as in SQLite.
    Statement& bind(int index, const QString& value);
    Statement& bind(int index, qint64 value);
    Statement& bind(int index, int value) { return bind(index, static_cast<qint64>(value)); }
    Statement& bind(int index, double value);
    Statement& bindNull(int index);
    Statement& bindBlob(int index, const QByteArray& value);
    Statement& bind(int index, const QVariant& value);

    // Runs one step; true while a row is available. Throws DatabaseError on failure.
    bool step();
    void reset();

    int columnCount() const;
    QString columnName(int column) const;
    // The first column of that name, compared without regard to case; -1 when absent.
    int columnIndex(const QString& name) const;

    SqlType columnType(int column) const;
    bool isNull(int column) const;
    QString text(int column) const;
    // A text's UTF-8 bytes (a value of another type as SQLite writes it) without a copy; valid
    // until the next step(), reset() or read of the same column as another type.
    QByteArrayView rawText(int column) const;
    // A blob's bytes without a copy, with the same validity; an empty blob has no data pointer.
    QByteArrayView rawBlob(int column) const;
    qint64 int64(int column) const;
    double real(int column) const;
    QVariant value(int column) const;
    QVariant value(const QString& name) const;  // a null QVariant when the column is absent

    sqlite3_stmt* handle() const { return m_stmt; }

  private:
    friend class Database;
    Statement(sqlite3* db, sqlite3_stmt* stmt) : m_db(db), m_stmt(stmt) {}
    void check(int rc) const;

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
};

// The arguments of one call of an SQL function added by Database::addFunction(); valid during that
// call only.
class SqlArguments {
  public:
    SqlArguments(int count, sqlite3_value** values) : m_count(count), m_values(values) {}
    int count() const { return m_count; }
    SqlType type(int index) const;
    qint64 int64(int index) const;
    // SQLite's text of the value: a number as SQLite writes it, a blob's bytes as they are.
    QString text(int index) const;
    QVariant value(int index) const;  // through storedValue()

  private:
    int m_count;
    sqlite3_value** m_values;
};

// One connection to an SQLite file, UTF-8 text. Closing it finalises nothing for the caller:
// statements must not outlive the connection.
class Database {
  public:
    enum class Mode { ReadWrite, ReadOnly };

    Database() = default;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database();

    // Opens an existing file and checks that it is an SQLite database. Throws DatabaseError.
    // ReadOnly opens readOnlyUri(path): reading then changes no file where SQLite allows it.
    void open(const QString& path, Mode mode = Mode::ReadWrite);

    // The URI that reads a file without changing it or the files beside it: a WAL file with its
    // -wal and -shm is read with the index kept read-only; a WAL file without -wal has nothing
    // pending and is read as immutable; anything else is opened read-only, so that a hot journal
    // fails (hotJournalText()) instead of being rolled back into the file. The one change left: a
    // WAL file with -wal but without -shm gets the -shm index made by SQLite (its data untouched).
    static QString readOnlyUri(const QString& path);
    // Whether a read-write connection would change the file merely by reading and closing it: a
    // WAL file (checkpointed on close) or a -journal beside it (rolled back when hot).
    static bool readingMayChange(const QString& path);
    // The message of a failure caused by a hot journal that a read-only connection may not roll
    // back; SQLite's own message follows it.
    static QString hotJournalText();
    void close();
    bool isOpen() const { return m_db != nullptr; }
    const QString& path() const { return m_path; }
    // Different for every successful open() in the process, so a result remembered from one
    // connection is never taken for one of the next.
    quint64 connectionSerial() const { return m_serial; }

    Statement prepare(const QString& sql);
    // Runs statements that give no rows; throws DatabaseError.
    void exec(const QString& sql);
    void interrupt();
    // Rows changed by the last statement, and by every statement since the connection opened.
    qint64 changes() const;
    qint64 totalChanges() const;
    // The row id of the last insert on this connection.
    qint64 lastInsertRowId() const;

    // A scalar SQL function of argumentCount arguments that gives the same result for the same
    // arguments (SQLite may run it once for constant ones). Its result is bound like a bound value:
    // an invalid QVariant is NULL. An exception it throws fails the statement with its text.
    // Throws DatabaseError.
    using ScalarFunction = std::function<QVariant(const SqlArguments&)>;
    void addFunction(const QString& name, int argumentCount, ScalarFunction function);

    sqlite3* handle() const { return m_db; }

  private:
    sqlite3* m_db = nullptr;
    QString m_path;
    quint64 m_serial = 0;
};

// BEGIN on construction, ROLLBACK on destruction unless commit() ran.
class Transaction {
  public:
    explicit Transaction(Database& db);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();
    void commit();

  private:
    Database& m_db;
    bool m_done = false;
};

// Holds a connection's mutex for a run of calls: SQLite takes it in every call, and a
// pass reading a dozen values of each of a million rows pays more for that than for the values.
// The calls inside take it again without waiting.
class ConnectionLock {
  public:
    explicit ConnectionLock(const Database& database);
    ConnectionLock(const ConnectionLock&) = delete;
    ConnectionLock& operator=(const ConnectionLock&) = delete;
    ~ConnectionLock();

  private:
    sqlite3_mutex* m_mutex;
};
