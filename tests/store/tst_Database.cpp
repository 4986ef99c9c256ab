#include "store/Database.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The statement class is the program's only way to SQLite: a stored value reads the same through
// a result column, a raw view and an SQL function's argument, and a function's failure stays
// inside the statement.
class TestDatabase : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    Database m_db;

  private slots:
    void initTestCase() {
        const QString path = m_dir.filePath("values.sqlite");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        m_db.open(path);
        // Echoes its argument, read through SqlArguments::value().
        m_db.addFunction("echo", 1, [](const SqlArguments& args) { return args.value(0); });
        m_db.addFunction("typeof_arg", 1, [](const SqlArguments& args) { return int(args.type(0)); });
        m_db.addFunction("text_of", 1, [](const SqlArguments& args) { return args.text(0); });
        m_db.addFunction("fails", 0, [](const SqlArguments&) -> QVariant {
            throw DatabaseError(QStringLiteral("the function failed"));
        });
    }

    void storedValues_data() {
        QTest::addColumn<QString>("literal");  // the value as SQL writes it
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<QByteArray>("bytes");  // rawText() of it
        QTest::newRow("integer") << "42" << int(SqlType::Integer) << QVariant::fromValue(qint64(42))
                                 << QByteArray("42");
        QTest::newRow("beyond 32 bits")
            << "-9007199254740993" << int(SqlType::Integer)
            << QVariant::fromValue(qint64(-9007199254740993LL)) << QByteArray("-9007199254740993");
        QTest::newRow("real") << "2.5" << int(SqlType::Real) << QVariant(2.5) << QByteArray("2.5");
        QTest::newRow("text") << "'abc'" << int(SqlType::Text) << QVariant(QStringLiteral("abc"))
                              << QByteArray("abc");
        QTest::newRow("text beyond ASCII")
            << "'你好😀'" << int(SqlType::Text) << QVariant(QStringLiteral("你好😀"))
            << QStringLiteral("你好😀").toUtf8();
        // A text holding a NUL: its length, not the NUL, ends it.
        QTest::newRow("text with a NUL") << "'a' || char(0) || 'b'" << int(SqlType::Text)
                                         << QVariant(QString::fromUtf8("a\0b", 3)) << QByteArray("a\0b", 3);
        QTest::newRow("empty text") << "''" << int(SqlType::Text) << QVariant(QString("")) << QByteArray("");
        QTest::newRow("blob") << "X'00FF10'" << int(SqlType::Blob) << QVariant(QByteArray("\x00\xff\x10", 3))
                              << QByteArray("\x00\xff\x10", 3);
        QTest::newRow("empty blob") << "X''" << int(SqlType::Blob) << QVariant(QByteArray()) << QByteArray();
        QTest::newRow("null") << "NULL" << int(SqlType::Null) << QVariant() << QByteArray();
    }

    void storedValues() {
        QFETCH(QString, literal);
        QFETCH(int, type);
        QFETCH(QVariant, expected);
        QFETCH(QByteArray, bytes);
        Statement read = m_db.prepare("select " + literal + ", echo(" + literal + "), typeof_arg(" + literal +
                                      "), text_of(" + literal + ")");
        QVERIFY(read.step());
        QCOMPARE(int(read.columnType(0)), type);
        QCOMPARE(read.isNull(0), type == int(SqlType::Null));
        const QVariant value = read.value(0);
        QCOMPARE(value.typeId(), expected.typeId());
        QCOMPARE(value, expected);
        // Through a function: the same type and value, and the function's result stored as it was.
        QCOMPARE(read.int64(2), type);
        QCOMPARE(int(read.columnType(1)), type);
        QCOMPARE(read.value(1).typeId(), expected.typeId());
        QCOMPARE(read.value(1), expected);
        // SQLite's text of the value, by either way.
        QCOMPARE(read.text(3), QString::fromUtf8(bytes));
        if (type == int(SqlType::Blob)) {
            QCOMPARE(read.rawBlob(0).toByteArray(), bytes);
        } else {
            QCOMPARE(read.rawText(0).toByteArray(), bytes);
            QCOMPARE(read.text(0).toUtf8(), bytes);
        }
    }

    // An exception in a function fails its statement with the function's text; the connection
    // goes on.
    void failingFunction() {
        Statement failing = m_db.prepare("select fails()");
        try {
            failing.step();
            QFAIL("the statement went on");
        } catch (const DatabaseError& error) {
            QVERIFY2(error.message().contains("the function failed"), qPrintable(error.message()));
        }
        Statement after = m_db.prepare("select echo(7)");
        QVERIFY(after.step());
        QCOMPARE(after.int64(0), 7);
    }

    void functionOnAClosedDatabase() {
        Database closed;
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 closed.addFunction("f", 0, [](const SqlArguments&) { return QVariant(); }));
    }

    // The last row id and the changes count this connection's statements only, triggers included.
    void rowIdAndChanges() {
        m_db.exec("create table t(id integer primary key, v text)");
        m_db.exec("create table log(v text)");
        m_db.exec("create trigger logged after insert on t begin insert into log values (new.v); end");
        const qint64 before = m_db.totalChanges();
        Statement insert = m_db.prepare("insert into t(id, v) values (?1, ?2)");
        insert.bind(1, qint64(5000000000)).bind(2, QStringLiteral("a"));
        insert.step();
        // The trigger's insert into log does not count as the last row of this statement.
        QCOMPARE(m_db.lastInsertRowId(), 5000000000);
        QCOMPARE(m_db.changes(), 1);
        m_db.exec("update t set v='b'");
        QCOMPARE(m_db.totalChanges() - before, 3);  // the insert, the trigger's and the update
        Database closed;
        QCOMPARE(closed.lastInsertRowId(), 0);
        QCOMPARE(closed.totalChanges(), 0);
    }
};

QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_Database.moc"
