/*
 * Tests searching a chat by message-kind filter items, with and without a search text. kindsChat()
 * holds rows of every item, and items() adds a compressed file row; each case then lists the local
 * ids that must be hit, in order. A result is checked in three ways: the model's rows, the
 * browser's count text, and a ResultRowReader pass that must walk the same rows. Further cases
 * check that an all-items search uses no MessageKindFilter function, that each new database
 * connection gets the function before such a search, and MessageKindFilter::rowMatches on single
 * stored values.
 */
#include "ChatDb.h"
#include "ZstdFrames.h"

#include "browse/ChatBrowser.h"
#include "browse/MessageKindFilter.h"
#include "browse/ResultRowReader.h"

#include <QTest>

using namespace MessageQuery;

namespace {
constexpr qint64 kT0 = 1370700309;

// An app message body whose type element is appType, with inner placed inside appmsg and a
// fromusername after it.
QString app(int appType, const QString& inner) {
    return QStringLiteral(
               "<?xml version=\"1.0\"?>\n<msg>\n\t<appmsg appid=\"\" sdkver=\"0\">\n\t\t<type>%1</type>\n"
               "%2\n\t</appmsg>\n\t<fromusername>wxid_a</fromusername>\n</msg>")
        .arg(appType)
        .arg(inner);
}

// An app message of subtype 6 naming a file; the extension element says pdf whatever the name ends
// with, and the size is always 2048.
QString file(const QString& name) {
    return app(6, "<title><![CDATA[" + name +
                      "]]></title><appattach><totallen>2048</totallen><fileext>pdf"
                      "</fileext></appattach>");
}

// One chat of every filter item's kinds; local ids say which row a hit is.
QList<ChatRow> kindsChat() {
    // Local id n is the nth row of this list (ids 1 to 14); id 15 is the compressed row that
    // items() inserts.
    return {
        {kT0, 1, 1, "报告 in plain text", 1, 1},
        {kT0 + 1, 1, 49, file("季度报告.pdf"), 2, 2},
        {kT0 + 2, 0, 49, file("R&D plan.pdf"), 3, 3},
        {kT0 + 3, 1, 49, app(5, "<title>报告解读</title><des>appattach title</des><url>https://a</url>"), 4,
         4},
        // The subtype's markup inside a title: the first cut lets it through, the reader does not.
        {kT0 + 4, 1, 49, app(5, "<title><![CDATA[<type>6</type>]]></title>"), 5, 5},
        {kT0 + 5, 1, 49,
         app(57, "<title>好的</title><refermsg><type>49</type><displayname>Bob</displayname><content>" +
                     file("合同.docx").toHtmlEscaped() + "</content></refermsg>"),
         6, 6},
        {kT0 + 6, 1, 49,
         app(19,
             "<title>群聊的聊天记录</title><recorditem><![CDATA[<recordinfo><datalist count=\"1\">"
             "<dataitem datatype=\"1\"><datadesc>会议纪要在这里</datadesc><sourcename>Cy</sourcename>"
             "</dataitem></datalist></recordinfo>]]></recorditem>"),
         7, 7},
        {kT0 + 7, 1, 49,
         app(2000,
             "<wcpayinfo><paysubtype>3</paysubtype><feedesc>￥9.00</feedesc><pay_memo>房租</pay_memo>"
             "</wcpayinfo>"),
         8, 8},
        {kT0 + 8, 0, 49, app(2001, "<wcpayinfo><sendertitle>恭喜发财</sendertitle></wcpayinfo>"), 9, 9},
        {kT0 + 9, 1, 43, "<msg><videomsg playlength=\"5\"/></msg>", 10, 10},
        {kT0 + 10, 1, 48, "<msg><location x=\"1\" y=\"2\" poiname=\"中山公园\" label=\"路\"/></msg>", 11, 11},
        {kT0 + 11, 1, 42, "<msg username=\"wxid_z\" nickname=\"Zed\"/>", 12, 12},
        // A received row of a group, with its member's prefix.
        {kT0 + 12, 1, 49, "wxid_b:\n" + file("group 报告.xlsx"), 13, 13},
        {kT0 + 13, 1, 62, "<msg><videomsg playlength=\"7\"/></msg>", 14, 14},
    };
}

// Reads every row's local id in model order; the search cases expect hits in that order.
QStringList localIds(MessageModel& model) {
    QStringList ids;
    for (int row = 0; row < model.rowCount(); ++row)
        ids << model.value(row, MessageModel::LocalId).toString();
    return ids;
}
}  // namespace

class TestMessageKindFilter : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { qputenv("TZ", "UTC"); }

    void items_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("hits");

        // All files: the two plain file rows, the group row whose body starts with a member
        // prefix, and the compressed row. Row 6 only quotes a file, and row 5 only has the file
        // subtype's markup inside a title, so neither is a hit.
        QTest::newRow("all files") << "文件"
                                   << "" << QStringList{"2", "3", "13", "15"};
        // The text is matched against file names: 季度报告.pdf and group 报告.xlsx contain 报告, while row
        // 1 holds it only as plain text of another type.
        QTest::newRow("files by name") << "文件"
                                       << "报告" << QStringList{"2", "13"};
        // Matching ignores case ("r&d" finds "R&D") and uses the name as read, not escaped markup.
        QTest::newRow("file name with an escaped character") << "文件"
                                                             << "r&d" << QStringList{"3"};
        // Element names in the stored markup give no hits, so the text is matched against read
        // values and not against the raw body.
        QTest::newRow("markup is no hit") << "文件"
                                          << "appattach" << QStringList{};
        QTest::newRow("nor is the extension element") << "文件"
                                                      << "fileext" << QStringList{};
        // 压缩 appears only in the compressed row's file name, so that row must be decompressed
        // before it is matched.
        QTest::newRow("compressed file row") << "文件"
                                             << "压缩" << QStringList{"15"};
        QTest::newRow("links") << "链接"
                               << "" << QStringList{"4", "5"};
        // For links the description counts: row 4's des holds "appattach title", while a file's
        // appattach element name does not.
        QTest::newRow("link by description words") << "链接"
                                                   << "appattach" << QStringList{"4"};
        // Quotes are matched inside the quoted message: the file name inside the escaped content,
        // and the quoted sender's display name without regard to case (bob against Bob).
        QTest::newRow("quotes by quoted file name") << "引用"
                                                    << "合同" << QStringList{"6"};
        QTest::newRow("quotes by quoted sender") << "引用"
                                                 << "bob" << QStringList{"6"};
        // Forwarded records are matched by their items, both by item text and by item source name.
        QTest::newRow("forwarded record by an item") << "聊天记录"
                                                     << "会议纪要" << QStringList{"7"};
        QTest::newRow("forwarded record by a sender") << "聊天记录"
                                                      << "Cy" << QStringList{"7"};
        QTest::newRow("transfers and red packets") << "转账/红包"
                                                   << "" << QStringList{"8", "9"};
        QTest::newRow("transfer by memo") << "转账/红包"
                                          << "房租" << QStringList{"8"};
        QTest::newRow("red packet by greeting") << "转账/红包"
                                                << "恭喜" << QStringList{"9"};
        // Types 43 and 62 both count as video.
        QTest::newRow("videos of both types") << "视频"
                                              << "" << QStringList{"10", "14"};
        QTest::newRow("places by name") << "位置"
                                        << "公园" << QStringList{"11"};
        QTest::newRow("cards") << "名片"
                               << "" << QStringList{"12"};
        // Card names are matched without regard to case: zED finds Zed.
        QTest::newRow("cards by name, case aside") << "名片"
                                                   << "zED" << QStringList{"12"};
        // A quote mark and a percent sign in the search text must reach the match as plain
        // characters: the search still succeeds and hits nothing.
        QTest::newRow("a quote in the text") << "文件"
                                             << "it's" << QStringList{};
        QTest::newRow("wildcards are plain characters") << "文件"
                                                        << "%" << QStringList{};
    }
    void items() {
        QFETCH(QString, item);
        QFETCH(QString, text);
        QFETCH(QStringList, hits);
        ChatDb chat;
        const QString hash = chat.addChat("wxid_friend", kindsChat());
        // A compressed file row, as newer stores keep some (a zstd frame in a blob, no marker column).
        Statement packed = chat.db.prepare("insert into Chat_" + hash +
                                           " (MesLocalID, MesSvrID, CreateTime, Message, Type, Des) values "
                                           "(15, 15, ?, ?, 49, 1)");
        packed.bind(1, kT0 + 20).bind(2, QVariant(ZstdFrames::compress(file("压缩的表.pdf").toUtf8())));
        packed.step();

        ChatBrowser browser;
        browser.setDatabase(&chat.db);
        // searchConditions builds the sender, type and order from all senders and the item; with a
        // search text it must not ask for the text to be cleared.
        const SearchConditions conditions = searchConditions(allItem(), item, text, false);
        QVERIFY(!conditions.clearSearchText);
        QVERIFY2(
            browser.search(conditions.sender, conditions.type, hash, conditions.order, text, allItem(), item),
            qPrintable(browser.lastError()));
        QCOMPARE(localIds(browser.messages()), hits);
        // These searches give a filtered view, and the count text must match the number of hits.
        QVERIFY(browser.filteredView());
        QCOMPARE(browser.countText(), ChatBrowser::countText(hits.size()));
        // The exports' one pass walks the same rows.
        ResultRowReader pass(browser.messages());
        QStringList passed;
        while (pass.next())
            passed << pass.position(MessageModel::LocalId).toString();
        QCOMPARE(passed, hits);
    }

    // The four first items keep their statements and their matching of the stored text.
    void firstItemsUnchanged() {
        ChatDb chat;
        const QString hash = chat.addChat("wxid_friend", kindsChat());
        ChatBrowser browser;
        browser.setDatabase(&chat.db);
        // With all items, only row 1 is hit, and the statement's SQL never names the filter
        // function.
        const SearchConditions conditions = searchConditions(allItem(), allItem(), "报告", false);
        QVERIFY(browser.search(conditions.sender, conditions.type, hash, conditions.order, "报告", allItem(),
                               allItem()));
        QCOMPARE(localIds(browser.messages()), QStringList{"1"});
        QVERIFY(!browser.messages().statement().text().contains(MessageKindFilter::functionName()));
    }

    // Another connection (another account opened) gets the function before its first such search.
    void newConnectionGetsTheFunction() {
        ChatDb first;
        ChatDb second;
        // Both databases hold the same chat, so the hash from the first one also names the chat in
        // the second.
        const QString hash = first.addChat("wxid_friend", kindsChat());
        second.addChat("wxid_friend", kindsChat());
        ChatBrowser browser;
        const SearchConditions conditions = searchConditions(allItem(), "文件", "报告", false);
        // The same browser switches connection, so the second search runs on a connection that has
        // not run such a search before.
        for (ChatDb* chat : {&first, &second}) {
            browser.setDatabase(&chat->db);
            QVERIFY2(browser.search(conditions.sender, conditions.type, hash, conditions.order, "报告",
                                    allItem(), "文件"),
                     qPrintable(browser.lastError()));
            QCOMPARE(localIds(browser.messages()), (QStringList{"2", "13"}));
        }
    }

    void rowMatches_data() {
        QTest::addColumn<qint64>("type");
        QTest::addColumn<QVariant>("message");
        QTest::addColumn<bool>("matches");
        // rowMatches takes the type, the stored message value, the item's kinds ({"file"} here)
        // and the search text.
        QTest::newRow("file") << qint64(49) << QVariant(file("a.pdf")) << true;
        // A null message never matches.
        QTest::newRow("null") << qint64(49) << QVariant() << false;
        // Plain words are no file body, even when they contain the search text.
        QTest::newRow("plain words") << qint64(49) << QVariant("a.pdf") << false;
        // A blob that does not decompress matches nothing instead of failing.
        QTest::newRow("blob that is no frame")
            << qint64(49) << QVariant(QByteArray("\x28\xb5\x2f\xfd\x00")) << false;
        // A blob holding plain UTF-8, not compressed, is read as text and matches.
        QTest::newRow("uncompressed UTF-8 blob") << qint64(49) << QVariant(file("a.pdf").toUtf8()) << true;
        QTest::newRow("group prefix") << qint64(49) << QVariant("wxid_b:\n" + file("a.pdf")) << true;
        // Type 1 is not an app message, so the same file body does not match.
        QTest::newRow("wrong type") << qint64(1) << QVariant(file("a.pdf")) << false;
    }
    void rowMatches() {
        QFETCH(qint64, type);
        QFETCH(QVariant, message);
        QFETCH(bool, matches);
        QCOMPARE(MessageKindFilter::rowMatches(type, message, {"file"}, "a.pdf"), matches);
    }
};

QTEST_APPLESS_MAIN(TestMessageKindFilter)
#include "tst_MessageKindFilter.moc"
