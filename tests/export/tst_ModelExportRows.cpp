// The rows a paged export reads from the grid's model: read ahead on another thread, they must
// still arrive complete and in order, stop cleanly when the export stops early, and carry a
// failure of the reading thread to the export.
#include "RecordFixture.h"
#include "base/UserError.h"
#include "browse/MessageModel.h"
#include "browse/MessageQuery.h"
#include "browse/MessageRowText.h"
#include "export/ModelExportRows.h"
#include "export/ModelGridTable.h"
#include "store/Database.h"
#include "store/Md5Hex.h"
#include "store/StoreLayout.h"

#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

const QString kUser = "wxid_rows";

struct Chat {
    QTemporaryDir dir;
    Database db;
    MessageModel model;

    // More rows than the reading thread may hold ahead, so it has to wait for the export.
    explicit Chat(qint64 messages, const QString& userName = kUser,
                  const MessageRowText& rowText = MessageRowText(),
                  const std::function<void(Database&)>& beforeOpening = {}) {
        const QString account = dir.filePath("acc/");
        fixture::Contact contact;
        contact.userName = userName;
        contact.hasChatTable = true;
        fixture::createAccountDatabase(account, {contact});
        fixture::appendGeneratedMessages(StoreLayout::databasePath(account), userName, messages, 1370671509);
        db.open(StoreLayout::databasePath(account));
        if (beforeOpening)
            beforeOpening(db);
        model.setDatabase(&db);
        model.setRowText(rowText);
        model.open(MessageQuery::fullMessageStatement(Md5Hex(userName)));
    }
};

}  // namespace

class tst_ModelExportRows : public QObject {
    Q_OBJECT

  private slots:
    void rowsMatchTheGridInOrder() {
        Chat chat(6000);
        QCOMPARE(chat.model.rowCount(), 6000);
        ModelExportRows rows(chat.model);
        QCOMPARE(rows.rowCount(), 6000);
        int voiceRows = 0;
        for (int i = 0; i < rows.rowCount(); ++i) {
            const ExportRow row = rows.row(i);
            QCOMPARE(row.sender, chat.model.value(i, MessageModel::Sender).toString());
            QCOMPARE(row.time, chat.model.value(i, MessageModel::Time).toString());
            QCOMPARE(row.type, chat.model.value(i, MessageModel::Type).toInt());
            QCOMPARE(row.content, chat.model.value(i, MessageModel::Content).toString());
            QCOMPARE(row.localId, chat.model.value(i, MessageModel::LocalId).toString());
            // A voice row carries the length its XML states (the generator writes 2.4 s and 6 s),
            // which bounds the time its SILK decoding may take; other rows state none.
            if (row.type == 34) {
                QVERIFY2(row.voiceMs == 2400 || row.voiceMs == 6000,
                         qPrintable(QString::number(row.voiceMs)));
                ++voiceRows;
            } else {
                QCOMPARE(row.voiceMs, qint64(-1));
            }
        }
        QVERIFY(voiceRows > 0);
        // Going back reads the row by itself.
        QCOMPARE(rows.row(17).localId, chat.model.value(17, MessageModel::LocalId).toString());
    }

    void exportStoppingEarlyEndsTheReader() {
        Chat chat(6000);
        for (int stopAt : {0, 1, 300, 5999}) {
            ModelExportRows rows(chat.model);
            QCOMPARE(rows.row(stopAt).localId, chat.model.value(stopAt, MessageModel::LocalId).toString());
        }
        // Made and dropped without reading a row.
        ModelExportRows unread(chat.model);
        QCOMPARE(unread.rowCount(), 6000);
    }

    void fewerRowsThanTheGridIsAnError() {
        Chat chat(1000);
        chat.db.exec("delete from Chat_" + Md5Hex(kUser) + " where rowid > 600");
        ModelExportRows rows(chat.model);
        QCOMPARE(rows.row(599).localId, chat.model.value(599, MessageModel::LocalId).toString());
        QVERIFY_THROWS_EXCEPTION(UserError, rows.row(600));
    }

    // The spreadsheet export's table walks the same kind of pass: it stops at the same row with the
    // same message, has counted the rows it read, and still reads a row behind the pass.
    void gridTableStopsWhereThePagedRowsStop() {
        Chat chat(1000);
        chat.db.exec("delete from Chat_" + Md5Hex(kUser) + " where rowid > 600");
        ModelGridTable table(chat.model, {MessageModel::LocalId});
        ModelExportRows rows(chat.model);
        QCOMPARE(table.text(599, 0), chat.model.value(599, MessageModel::LocalId).toString());
        QCOMPARE(rows.row(599).localId, chat.model.value(599, MessageModel::LocalId).toString());
        QString tableStop;
        QString rowsStop;
        try {
            table.text(600, 0);
        } catch (const UserError& error) {
            tableStop = error.message();
        }
        try {
            rows.row(600);
        } catch (const UserError& error) {
            rowsStop = error.message();
        }
        QVERIFY(!tableStop.isEmpty());
        QCOMPARE(tableStop, rowsStop);
        QCOMPARE(table.rowsRead(), 600);
        QCOMPARE(table.text(17, 0), chat.model.value(17, MessageModel::LocalId).toString());
    }

    // Group senders are named while rows are read on both threads at once (the grid paints during
    // an export): each side gets the same names.
    void groupSendersWhileTheGridReadsToo() {
        const QString group = "grp@chatroom";
        const GroupMemberNames members({{"wxid_member_a", "Anna"}}, [](const QString& user) {
            return user == "bob_smith" ? QString("Bob") : QString();
        });
        // Members who write only at the end: the grid, scrolled there, looks them up while the
        // export's thread looks up the others at the start.
        const auto lateMembers = [&group](Database& db) {
            Statement add = db.prepare("insert into Chat_" + Md5Hex(group) +
                                       " (CreateTime, Message, Type, Des) values (?, ?, 1, 1)");
            for (int i = 0; i < 300; ++i) {
                add.reset();
                add.bind(1, qint64(2000000000) + i).bind(2, QString("wxid_late_%1:\nbye").arg(i)).step();
            }
        };
        Chat chat(6000, group, MessageRowText(group, members), lateMembers);
        ModelExportRows rows(chat.model);
        QCOMPARE(rows.row(0).localId, chat.model.value(0, MessageModel::LocalId).toString());
        for (int i = rows.rowCount() - 300; i < rows.rowCount(); ++i)
            QCOMPARE(chat.model.value(i, MessageModel::Sender).toString(),
                     QString("wxid_late_%1").arg(i - rows.rowCount() + 300));
        QSet<QString> senders;
        for (int i = 0; i < rows.rowCount(); ++i) {
            const ExportRow row = rows.row(i);
            QCOMPARE(row.sender, chat.model.value(i, MessageModel::Sender).toString());
            QVERIFY(!row.content.startsWith("wxid_member_"));
            senders.insert(row.sender);
        }
        QVERIFY(senders.contains("Anna") && senders.contains("Bob") && senders.contains("wxid_member_b"));
    }

    void readingFailureReachesTheExport() {
        Chat chat(1000);
        chat.db.exec("drop table Chat_" + Md5Hex(kUser));
        ModelExportRows rows(chat.model);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, rows.row(0));
    }
};

QTEST_APPLESS_MAIN(tst_ModelExportRows)
#include "tst_ModelExportRows.moc"
