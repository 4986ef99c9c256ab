#include "ChatTableWriter.h"

#include "store/Database.h"

#include <QTemporaryDir>
#include <QTest>

using namespace fixture;

namespace {

using Layout = ChatTableWriter::Layout;

const QString kTable = QStringLiteral("Chat_0123456789abcdef0123456789abcdef");

ChatTableRow row(const QVariant& localId, const QVariant& message, const QVariant& compression, qint64 time) {
    ChatTableRow one;
    one.localId = localId;
    one.message = message;
    one.compression = compression;
    one.createTime = time;
    return one;
}

// Each stored row in the table's own order (rowid): its id, the type SQLite stored its message as,
// and its compression ("-" where the layout has no such column).
QStringList storedRows(Database& db, bool modern) {
    Statement rows = db.prepare("select ifnull(MesLocalID, 'null'), typeof(Message), " +
                                QString(modern ? "ifnull(WCDB_CT_Message, 'null')" : "'-'") + " from " +
                                kTable + " order by rowid");
    QStringList found;
    while (rows.step())
        found << rows.text(0) + " " + rows.text(1) + " " + rows.text(2);
    return found;
}

}  // namespace

class TestChatTableWriter : public QObject {
    Q_OBJECT
  private slots:
    void init() {
        QVERIFY(m_dir.isValid());
        openForBulkWrite(m_db,
                         m_dir.filePath(QString(QTest::currentDataTag()).replace(' ', '_') + ".sqlite"));
    }
    void cleanup() { m_db.close(); }

    // Values are stored as given (text, bytes, NULL); a table keyed by the local id numbers a row
    // given none and walks in id order, a plain one keeps the order the rows were written in.
    void rowsStoredAsGiven_data() {
        QTest::addColumn<bool>("modern");
        QTest::addColumn<bool>("plainKey");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("old, keyed") << false << false << QStringList{"3 blob -", "5 text -", "6 null -"};
        QTest::newRow("old, plain") << false << true << QStringList{"5 text -", "3 blob -", "null null -"};
        QTest::newRow("modern, keyed") << true << false << QStringList{"3 blob 4", "5 text 0", "6 null null"};
        QTest::newRow("modern, plain")
            << true << true << QStringList{"5 text 0", "3 blob 4", "null null null"};
    }

    void rowsStoredAsGiven() {
        QFETCH(bool, modern);
        QFETCH(bool, plainKey);
        QFETCH(QStringList, expected);
        writeChatTable(
            m_db, kTable,
            {row(qint64(5), QString("text"), 0, 10), row(qint64(3), QByteArray("\x28\xb5\x2f\xfd"), 4, 5),
             row(QVariant(), QVariant(), QVariant(), 20)},
            modern ? Layout::Modern : Layout::Old, plainKey ? ChatTableKey::Plain : ChatTableKey::LocalId);
        QCOMPARE(storedRows(m_db, modern), expected);
    }

    // A repeated id: kept by a plain table (a damaged one may hold it), refused by a keyed one, which
    // then leaves nothing of the call behind while the caller's own transaction goes on.
    void repeatedIds_data() {
        QTest::addColumn<bool>("plainKey");
        QTest::newRow("plain") << true;
        QTest::newRow("keyed") << false;
    }

    void repeatedIds() {
        QFETCH(bool, plainKey);
        Transaction transaction(m_db);
        m_db.exec("create table Friend (UsrName text)");
        const QList<ChatTableRow> rows{row(qint64(7), QString("a"), 0, 1),
                                       row(qint64(7), QString("b"), 0, 2)};
        bool refused = false;
        try {
            writeChatTable(m_db, kTable, rows, Layout::Old,
                           plainKey ? ChatTableKey::Plain : ChatTableKey::LocalId);
        } catch (const DatabaseError&) {
            refused = true;
        }
        transaction.commit();
        QCOMPARE(refused, !plainKey);
        Statement tables = m_db.prepare(
            "select group_concat(name, ',') from sqlite_master where type = 'table' "
            "and name not like 'sqlite_%'");
        QVERIFY(tables.step());
        QCOMPARE(tables.text(0), plainKey ? "Friend," + kTable : QString("Friend"));
        if (plainKey)
            QCOMPARE(storedRows(m_db, false), (QStringList{"7 text -", "7 text -"}));
    }

  private:
    QTemporaryDir m_dir;
    Database m_db;
};

QTEST_GUILESS_MAIN(TestChatTableWriter)
#include "tst_ChatTableWriter.moc"
