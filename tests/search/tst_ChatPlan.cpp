/*
 * Checks how ChatPlan::make picks a step for one chat table. It compares the table's current
 * MesLocalID rows with the row count, highest id and file identity that the index remembers. It
 * also checks that ChatPlan::missingIds finds the indexed rows that a comparison must drop. Each
 * data row rebuilds the table Chat_x in one scratch SQLite file and then checks the plan's step,
 * its counts and the id after which reading resumes.
 */
#include "search/ChatPlan.h"
#include "store/Database.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(ChatPlan::Step)

// What an update does with one chat table, from the table's rows and what the index holds of it.
class TestChatPlan : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Shared by every case; each case drops and recreates its own table before planning.
    Database m_db;

  private slots:
    void initTestCase() {
        // The file is created empty on disk before Database::open is called on it.
        const QString path = m_dir.filePath("chat.sqlite");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        m_db.open(path);
    }

    void choose_data() {
        QTest::addColumn<QList<qint64>>("stored");   // the table's MesLocalIDs now
        QTest::addColumn<QList<qint64>>("indexed");  // those the index read, in the same file
        QTest::addColumn<QString>("knownFile");      // the file identity the index holds
        QTest::addColumn<ChatPlan::Step>("step");
        QTest::addColumn<qint64>("after");
        const QList<qint64> five{1, 2, 3, 4, 5};
        // after is the highest id already indexed, from which new rows are read; it is 0 when
        // nothing is read or the chat is read from its first row.
        QTest::newRow("unchanged") << five << five << "1:2" << ChatPlan::Step::Nothing << qint64(0);
        QTest::newRow("rows appended")
            << QList<qint64>{1, 2, 3, 4, 5, 6, 7} << five << "1:2" << ChatPlan::Step::Append << qint64(5);
        // The count is still 5 but the highest id moved from 5 to 6, so counts alone cannot tell
        // what changed and the ids must be compared.
        QTest::newRow("one deleted, one appended: same count")
            << QList<qint64>{1, 3, 4, 5, 6} << five << "1:2" << ChatPlan::Step::Compare << qint64(5);
        QTest::newRow("the newest deleted")
            << QList<qint64>{1, 2, 3, 4} << five << "1:2" << ChatPlan::Step::Compare << qint64(5);
        QTest::newRow("an old one deleted")
            << QList<qint64>{1, 2, 4, 5} << five << "1:2" << ChatPlan::Step::Compare << qint64(5);
        QTest::newRow("emptied") << QList<qint64>{} << five << "1:2" << ChatPlan::Step::Compare << qint64(5);
        // The current identity passed to make is always "1:2", so a known identity of "1:3" marks
        // another file and forces a whole read.
        QTest::newRow("another file") << five << five << "1:3" << ChatPlan::Step::Whole << qint64(0);
        // An empty known identity forces a whole read, just as a different file does.
        QTest::newRow("stopped before its end") << five << five << "" << ChatPlan::Step::Whole << qint64(0);
    }

    void choose() {
        QFETCH(QList<qint64>, stored);
        QFETCH(QList<qint64>, indexed);
        QFETCH(QString, knownFile);
        QFETCH(ChatPlan::Step, step);
        QFETCH(qint64, after);
        m_db.exec("drop table if exists Chat_x; create table Chat_x (MesLocalID integer primary key)");
        for (const qint64 id : stored)
            m_db.exec("insert into Chat_x values (" + QString::number(id) + ")");
        IndexedChat known;
        known.id = 1;
        known.fileIdentity = knownFile;
        // The known side keeps only a count and the highest id, taken as the last element, so
        // every indexed list here is in ascending order.
        known.rowCount = indexed.size();
        known.maxLocalId = indexed.isEmpty() ? 0 : indexed.last();
        const ChatPlan plan = ChatPlan::make(m_db, "Chat_x", &known, "1:2");
        QCOMPARE(plan.step, step);
        // rowCount and maxLocalId describe the table as it is now, whatever step is chosen.
        QCOMPARE(plan.rowCount, stored.size());
        QCOMPARE(plan.maxLocalId, stored.isEmpty() ? 0 : stored.last());
        QCOMPARE(plan.after, after);
        // Expected missing ids are those indexed but no longer stored, in indexed order: indexed
        // 1..5 against stored 1,3,4,5,6 gives {2}, and against an emptied table gives all five.
        if (step == ChatPlan::Step::Compare) {
            QList<qint64> gone;
            for (const qint64 id : indexed)
                if (!stored.contains(id))
                    gone.append(id);
            QCOMPARE(ChatPlan::missingIds(m_db, "Chat_x", indexed), gone);
        }
    }

    // A chat the index has never held is read whole, from its first row.
    void newChat() {
        m_db.exec("drop table if exists Chat_y; create table Chat_y (MesLocalID integer primary key)");
        m_db.exec("insert into Chat_y values (3)");
        // A null known chat means the index holds no record of this table.
        const ChatPlan plan = ChatPlan::make(m_db, "Chat_y", nullptr, "1:2");
        QCOMPARE(plan.step, ChatPlan::Step::Whole);
        QCOMPARE(plan.after, 0);
        QCOMPARE(plan.rowCount, 1);
        QCOMPARE(plan.maxLocalId, 3);
    }
};

QTEST_GUILESS_MAIN(TestChatPlan)
#include "tst_ChatPlan.moc"
