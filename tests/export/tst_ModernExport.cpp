// The same chat kept the old way (MM.sqlite) and the newer way (a message shard, contacts in
// WCDB_Contact.sqlite) gives the same grid rows and the same exported files.
#include "FolderSnapshot.h"
#include "RecordFixture.h"
#include "browse/MessageModel.h"
#include "browse/MessageQuery.h"
#include "export/ChatExport.h"
#include "store/AccountStore.h"
#include "store/Md5Hex.h"
#include "store/StoreLayout.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The user name mixes a quote, angle brackets and an ampersand, so both storage paths and every
// export format have to carry it through escaping alike.
const QString kUser = QStringLiteral("wxid_same'<&>");
const QString kAccount = QStringLiteral("a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1");

// Builds 60 messages that cycle through the 8 kinds below. Since 60 = 7 × 8 + 4, the first four
// kinds occur eight times and the rest seven. The first value grows by 97 per message, so no two
// messages tie on it, and every third message gets 0 in the second field while the rest get 1.
QList<fixture::Message> messages() {
    QList<fixture::Message> list;
    const QList<std::pair<int, QString>> kinds = {
        {1, "plain text"},           {1, "quotes ' \" and <b>&amp;</b>\nsecond line"},
        {3, "<msg><img/></msg>"},    {34, "<msg><voicemsg voicelength=\"1200\"/></msg>"},
        {47, "<msg><emoji/></msg>"}, {10000, "撤回了一条消息"},
        {50, "<voipinvitemsg/>"},    {1, "[微笑] 表情"}};
    for (int i = 0; i < 60; ++i) {
        const auto& kind = kinds.at(i % kinds.size());
        list.append(
            {1'600'000'000 + i * 97, i % 3 == 0 ? 0 : 1, kind.first, kind.second, i + 1, 7000 + i, 0});
    }
    return list;
}

// Writes one account under root/old or root/modern and returns that folder. Both variants give the
// chat the same user, nickname and messages. The modern account adds a second contact with its own
// message in another shard, listed before the chat, so the chat has to be found by its user and
// shard rather than by its position.
QString build(const QString& root, bool modern) {
    const QString folder = QDir(root).filePath(modern ? "modern" : "old");
    const QString accountPath = StoreLayout::accountPath(folder, kAccount);
    QDir().mkpath(accountPath + "DB");
    if (modern) {
        fixture::ModernContact contact;
        contact.userName = kUser;
        contact.nickName = "同一个人";
        contact.shard = 2;
        contact.messages = messages();
        fixture::ModernContact other;
        other.userName = "wxid_other";
        other.nickName = "Other";
        other.shard = 1;
        other.messages = {{1'500'000'000, 1, 1, "elsewhere", 1, 1, 0}};
        fixture::createModernAccount(accountPath, {other, contact}, 3);
    } else {
        fixture::Contact contact;
        contact.userName = kUser;
        contact.nickName = "同一个人";
        contact.hasChatTable = true;
        contact.messages = messages();
        fixture::createAccountDatabase(accountPath, {contact});
    }
    return folder;
}

}  // namespace

class TestModernExport : public QObject {
    Q_OBJECT
  private slots:
    void sameGridRows();
    void sameExports_data();
    void sameExports();

  private:
    QTemporaryDir m_dir;
};

void TestModernExport::sameGridRows() {
    // Indexed by the loop's bool, so index 0 holds the old store's rows and index 1 the modern
    // one's.
    QList<QList<QVariant>> grids[2];
    for (const bool modern : {false, true}) {
        AccountStore store;
        store.open(
            StoreLayout::databasePath(StoreLayout::accountPath(build(m_dir.path(), modern), kAccount)));
        store.LoadWXlist(false);
        MessageModel model;
        model.setDatabase(&store.database());
        // The chat's messages are selected through the MD5 hex of the user name, which is the same
        // key for both stores.
        model.open(MessageQuery::fullMessageStatement(Md5Hex(kUser)));
        QCOMPARE(model.rowCount(), 60);
        for (int row = 0; row < model.rowCount(); ++row) {
            QList<QVariant> values;
            for (int column = 0; column < model.columnCount(); ++column)
                values.append(model.value(row, column));
            // Named fields are appended after the visible columns, so values the grid does not
            // show must match as well.
            for (const char* name : {"CreateTime", "des", "message", "MesLocalID", "MesSvrID", "type"})
                values.append(model.field(row, QLatin1String(name)));
            grids[modern].append(values);
        }
    }
    QCOMPARE(grids[1], grids[0]);
}

void TestModernExport::sameExports_data() {
    QTest::addColumn<ChatExport::Format>("format");
    QTest::newRow("xls") << ChatExport::Format::Xls;
    QTest::newRow("html") << ChatExport::Format::Html;
    QTest::newRow("pages") << ChatExport::Format::Pages;
}

void TestModernExport::sameExports() {
    QFETCH(ChatExport::Format, format);
    // Maps each file name to its contents, one map per variant, indexed like grids in
    // sameGridRows.
    QMap<QString, QByteArray> outputs[2];
    for (const bool modern : {false, true}) {
        const QString folder = build(m_dir.path(), modern);
        // Each data row and variant writes into its own out-<tag>-<variant> folder, so a snapshot
        // holds only the files of that one run.
        const QString target = QDir(m_dir.path())
                                   .filePath(QStringLiteral("out-%1-%2/chat.%3")
                                                 .arg(QTest::currentDataTag())
                                                 .arg(modern)
                                                 .arg(ExportFormats::extension(format)));
        QDir().mkpath(QFileInfo(target).absolutePath());
        ChatExport exporter(folder, kAccount);
        QVERIFY(exporter.skipped().isEmpty());
        ChatExport::PageOptions pages;
        // 25 per page is below the 60 messages, so the chat cannot fit on one page.
        pages.perPage = 25;
        exporter.exportChat(kUser, format, target, pages);
        outputs[modern] = FolderSnapshot::take(QFileInfo(target).absolutePath());
    }
    // Without this, two empty snapshots would make every comparison below pass.
    QVERIFY(!outputs[0].isEmpty());
    QCOMPARE(outputs[1].keys(), outputs[0].keys());
    // Each differing file is named in the failure message.
    for (auto it = outputs[0].cbegin(); it != outputs[0].cend(); ++it)
        QVERIFY2(outputs[1].value(it.key()) == it.value(), qPrintable(it.key()));
}

QTEST_MAIN(TestModernExport)
#include "tst_ModernExport.moc"
