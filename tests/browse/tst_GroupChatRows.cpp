/*
 * Checks how rows of a group chat are shown: the sender prefix ("user:\n") is taken off the
 * content, and senders are named from the group's member list, then the contact nickname, then the
 * user name, with own rows and unnamed rows getting fixed labels. Each test builds a ChatDb with
 * contacts and a group member list, writes a Chat_ table in the old or modern layout, and wires a
 * ChatRowTexts built from an AccountStore on the same file into a ChatBrowser through setRowTexts.
 * The grid, its tool tips, search, the one-pass ResultRowReader and MessageOpen are then compared
 * against the same expected texts. Separate tests cover the group with no member list, both table
 * layouts, and a damaged member list, which must warn once.
 */
#include "ChatDb.h"
#include "ZstdFrames.h"

#include "browse/ChatBrowser.h"
#include "browse/ChatRowTexts.h"
#include "browse/MessageOpen.h"
#include "browse/ResultRowReader.h"
#include "store/AccountStore.h"

#include <QTest>
#include <QTextDocument>

namespace {
// Base CreateTime for the rows; rows are spaced 60 seconds apart so their order is fixed.
constexpr qint64 kT0 = 1370700309;
// The chat table is named "Chat_" plus the Md5Hex of this group name.
const QString kGroup = QStringLiteral("5201314@chatroom");
// Content shown for the dictionary-framed compressed row that the grid cannot read.
const QString kUnreadable = QStringLiteral("[压缩消息，暂无法读取]");
// A name that breaks SQL, markup and line layout if any of them is pasted rather than bound.
const QString kOddName = QStringLiteral("O'Neil \"<b>&\"\nSecond line");

// One row of test data; des 0 is an own message and 1 the other side's, message holds text or a
// blob, and compression may be null.
struct Stored {
    qint64 time;
    int des;
    int type;
    QVariant message;
    QVariant compression;
};

// The rows in turn: a member's text, an own text, a text from a user with no contact, a notice, a
// picture, a zstd blob (compression 4), a blob with a dictionary id (compression 2) and a text
// whose compression is null.
QList<Stored> groupRows() {
    // The packed text carries its own sender prefix, which must come out after decompression.
    const QByteArray packed = ZstdFrames::compress("wxid_b:\n压缩的话");
    return {
        {kT0 + 0, 1, 1, QString("wxid_a:\nhello from Al"), 0},
        {kT0 + 60, 0, 1, QString("my own hello"), 0},
        {kT0 + 120, 1, 1, QString("wxid_c:\nhello from C"), 0},
        {kT0 + 180, 1, 10000, QString("\"Al\" joined"), 0},
        {kT0 + 240, 1, 3, QString("wxid_a:\n<msg><img/></msg>"), 0},
        {kT0 + 300, 1, 1, QVariant(packed), 4},
        {kT0 + 360, 1, 1, QVariant(ZstdFrames::withDictionaryId(ZstdFrames::compress("wxid_a:\nx"))), 2},
        {kT0 + 420, 1, 1, QString("wxid_odd:\nodd hello"), QVariant()},
    };
}

// The old layout's table in MM.sqlite, or the newer one: columns in another order, the compression
// column, blobs in Message.
void addTable(Database& db, const QString& table, bool modern, const QList<Stored>& rows) {
    // Copies each row into a fixture::ChatTableRow field by field before the table writer lays
    // them out.
    QList<fixture::ChatTableRow> stored;
    for (const Stored& row : rows) {
        fixture::ChatTableRow one;
        one.createTime = row.time;
        one.des = row.des;
        one.type = row.type;
        one.message = row.message;
        one.compression = row.compression;
        stored << one;
    }
    fixture::writeChatTable(
        db, table, stored,
        modern ? fixture::ChatTableWriter::Layout::Modern : fixture::ChatTableWriter::Layout::Old);
}

// Takes every column plus the raw message field, so comparing two results checks both what is
// shown and what is stored.
QList<QStringList> shownRows(MessageModel& model) {
    QList<QStringList> rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model.columnCount(); ++column)
            cells << model.value(row, column).toString();
        cells << model.field(row, "message").toString();
        rows << cells;
    }
    return rows;
}
}  // namespace

class TestGroupChatRows : public QObject {
    Q_OBJECT

    void addContacts(ChatDb& chat) {
        // These nicknames are the fallback when the member list has no display name for a sender.
        chat.addFriend("wxid_a", "Al nick");
        chat.addFriend("wxid_b", "Bo nick");
        // A group is a contact too: its Friend row, and its member list in Friend_Ext.
        Statement groupRow =
            chat.db.prepare("insert into Friend (UsrName, NickName, Sex) values (?,'Hikers',0)");
        groupRow.bind(1, kGroup);
        groupRow.step();
        // The insert below needs this column, so it is added to Friend_Ext first.
        chat.db.exec("alter table Friend_Ext add column ConChatRoomMem text");
        Statement group =
            chat.db.prepare("insert into Friend_Ext (UsrName, ConRemark, ConChatRoomMem) values (?,'',?)");
        // The name is HTML-escaped into the XML so the parser reads back the raw quotes, angle
        // bracket, ampersand and newline; only wxid_a is a member.
        group.bind(1, kGroup).bind(2, QString("<RoomData><Member UserName=\"wxid_a\"><DisplayName>") +
                                          kOddName.toHtmlEscaped() + "</DisplayName></Member></RoomData>");
        group.step();
    }

    // Names the senders as the program does: from the directory of a store opened on the file, read
    // when the rows are first named.
    void useContacts(ChatBrowser& browser, ChatDb& chat, QStringList* warnings) {
        auto store = std::make_shared<AccountStore>();
        // The store reads the same file the browser does, opened read-only.
        store->open(chat.path(), Database::Mode::ReadOnly);
        // Warnings go into the caller's list so tests can count them.
        auto texts =
            std::make_shared<ChatRowTexts>(ChatRowTexts::storeContacts(*store), QStringList{"wxid_a", kGroup},
                                           [warnings](const QString& text) { *warnings << text; });
        // The callback holds both shared pointers, keeping store and texts alive as long as the
        // browser keeps it.
        browser.setRowTexts([store, texts](const QString& hash) { return texts->forChat(hash); });
    }

  private slots:
    // UTC keeps any time shown independent of the machine's zone.
    void initTestCase() { qputenv("TZ", "UTC"); }

    void groupRowsInTheGrid() {
        ChatDb chat;
        addContacts(chat);
        addTable(chat.db, "Chat_" + Md5Hex(kGroup), true, groupRows());
        ChatBrowser browser;
        browser.setDatabase(&chat.db);
        QStringList warnings;
        useContacts(browser, chat, &warnings);
        QVERIFY(browser.loadChat(Md5Hex(kGroup)));
        MessageModel& m = browser.messages();
        QCOMPARE(m.rowCount(), 8);
        QStringList senders;
        QStringList contents;
        QStringList messages;
        for (int row = 0; row < m.rowCount(); ++row) {
            senders << m.value(row, MessageModel::Sender).toString();
            contents << m.value(row, MessageModel::Content).toString();
            messages << m.field(row, "message").toString();
        }
        // Trace: wxid_a is named by the member list rather than "Al nick"; des 0 gets the own
        // label; wxid_c has no contact so its user name shows; the notice has no prefix so it gets
        // the other-side label; the decompressed prefix names wxid_b, not a member, by nickname;
        // the unreadable row has no sender; wxid_odd shows as is.
        QCOMPARE(senders,
                 QStringList({kOddName, "我", "wxid_c", "对方", kOddName, "Bo nick", "对方", "wxid_odd"}));
        // The notice and the picture gain "@", and the picture shows a label instead of its XML.
        QCOMPARE(contents, QStringList({"hello from Al", "my own hello", "hello from C", "@\"Al\" joined",
                                        "@双击打开图片", "压缩的话", kUnreadable, "odd hello"}));
        // The stored field loses the sender prefix but keeps the picture XML.
        QCOMPARE(messages.at(4), "<msg><img/></msg>");
        // A member list that parses produces no warning.
        QVERIFY(warnings.isEmpty());
        // The narrow sender column cuts names; the tool tip has them whole.
        // The tool tip shows the name literally, though it looks like markup.
        QTextDocument tip;
        // Rendering the tip as HTML and reading it back as plain text proves the name was escaped,
        // not taken as markup.
        tip.setHtml(m.data(m.index(0, MessageModel::Sender), Qt::ToolTipRole).toString());
        QCOMPARE(tip.toPlainText(), kOddName);
        QVERIFY(!m.data(m.index(0, MessageModel::Content), Qt::ToolTipRole).isValid());

        // The text window gets the content without the prefix.
        const MessageOpen open =
            MessageOpen::decide({m.value(0, MessageModel::Type), m.value(0, MessageModel::Content),
                                 m.field(0, "message"), m.value(0, MessageModel::LocalId)},
                                QString(), Md5Hex(kGroup));
        QCOMPARE(open.text, "hello from Al");

        // Searching still matches the stored text; the hits show as the grid shows them.
        QVERIFY(browser.search(" 1=1", " type=1", Md5Hex(kGroup), " order by CreateTime asc", "hello", "全部",
                               "全部"));
        QCOMPARE(m.rowCount(), 4);
        QCOMPARE(m.value(0, MessageModel::Sender).toString(), kOddName);
        QCOMPARE(m.value(0, MessageModel::Content).toString(), "hello from Al");
        // The grid has stripped "wxid_c", yet it still matches, since search runs on the stored
        // text that keeps the prefix.
        QVERIFY(browser.search(" 1=1", " type=1", Md5Hex(kGroup), " order by CreateTime asc", "wxid_c",
                               "全部", "全部"));
        QCOMPARE(m.rowCount(), 1);
        QCOMPARE(m.value(0, MessageModel::Content).toString(), "hello from C");
    }

    // App messages, videos and notices in a group: the grid, the one-pass reader behind the exports
    // and the text window show the same label, sender and text.
    void kindsInTheGroupGrid() {
        // A link with an XML declaration, whitespace and CDATA; without a prefix its fromusername
        // names the sender.
        const QString link =
            "<?xml version=\"1.0\"?>\n<msg>\n\t<appmsg appid=\"\" sdkver=\"0\">\n"
            "\t\t<title><![CDATA[周末去爬山]]></title>\n\t\t<type>5</type>\n"
            "\t\t<url>https://example.com/hike</url>\n\t</appmsg>\n"
            "\t<fromusername>wxid_b</fromusername>\n</msg>";
        // The 2048-byte total length is shown as "2.0 KB".
        const QString file =
            "<msg><appmsg appid=\"wx1\" sdkver=\"0\"><title>路线.pdf</title><type>6</type>"
            "<appattach><totallen>2048</totallen><fileext>pdf</fileext></appattach></appmsg>"
            "<fromusername>wxid_a</fromusername></msg>";
        // The template's placeholders are filled from the nicknames inside the notice, not from
        // the contacts.
        const QString invite =
            "<sysmsg type=\"sysmsgtemplate\"><sysmsgtemplate><content_template type=\"tmpl_type_profile\">"
            "<template><![CDATA[\"$username$\"邀请\"$names$\"加入了群聊]]></template><link_list>"
            "<link name=\"username\" type=\"link_profile\"><memberlist><member><username>wxid_a</username>"
            "<nickname>Al</nickname></member></memberlist></link><link name=\"names\" type=\"link_profile\">"
            "<memberlist><member><username>wxid_b</username><nickname>Bo</nickname></member></memberlist>"
            "</link></link_list></content_template></sysmsgtemplate></sysmsg>";
        // The file row has des 0, so the own label wins over its fromusername; the video's
        // playlength 9 shows as "0:09".
        const QList<Stored> rows = {
            {kT0, 1, 49, QString("wxid_a:\n" + link), 0},
            {kT0 + 60, 1, 49, link, 0},
            {kT0 + 120, 0, 49, file, 0},
            {kT0 + 180, 1, 10002, QString(kGroup + ":\n" + invite), 0},
            {kT0 + 240, 1, 43, QString("wxid_b:\n<msg><videomsg playlength=\"9\" length=\"1\"/></msg>"), 0},
            {kT0 + 300, 1, 1, QString("wxid_b:\nplain"), 0},
        };
        ChatDb chat;
        addContacts(chat);
        addTable(chat.db, "Chat_" + Md5Hex(kGroup), true, rows);
        ChatBrowser browser;
        browser.setDatabase(&chat.db);
        QStringList warnings;
        useContacts(browser, chat, &warnings);
        QVERIFY(browser.loadChat(Md5Hex(kGroup)));
        MessageModel& m = browser.messages();
        const QList<QStringList> expected = {
            {"[链接]", kOddName, "[链接] 周末去爬山"},
            {"[链接]", "Bo nick", "[链接] 周末去爬山"},
            {"[文件]", "我", "[文件] 路线.pdf (2.0 KB)"},
            {"[系统消息]", "对方", "\"Al\"邀请\"Bo\"加入了群聊"},
            {"[视频]", "Bo nick", "[视频] 0:09"},
            {"文字", "Bo nick", "plain"},
        };
        QCOMPARE(m.rowCount(), expected.size());
        // The reader walks the model once, row by row; next() must be called before each row is
        // read.
        ResultRowReader pass(m);
        for (int row = 0; row < m.rowCount(); ++row) {
            const QStringList grid = {m.value(row, MessageModel::TypeLabel).toString(),
                                      m.value(row, MessageModel::Sender).toString(),
                                      m.value(row, MessageModel::Content).toString()};
            QCOMPARE(grid, expected.at(row));
            QVERIFY(pass.next());
            const QStringList passed = {pass.position(MessageModel::TypeLabel).toString(),
                                        pass.position(MessageModel::Sender).toString(),
                                        pass.position(MessageModel::Content).toString()};
            QCOMPARE(passed, expected.at(row));
            const MessageOpen open =
                MessageOpen::decide({m.value(row, MessageModel::Type), m.value(row, MessageModel::Content),
                                     m.field(row, "message"), m.value(row, MessageModel::LocalId)},
                                    QString(), Md5Hex(kGroup));
            QCOMPARE(open.text, expected.at(row).at(2));
        }
        // Once every row has been read, next() reports no more.
        QVERIFY(!pass.next());
        // The stored XML stays at hand for the windows that read more of it.
        QCOMPARE(m.field(0, "message").toString(), link);
    }

    void sameChatInBothLayouts() {
        ChatDb chat;
        addContacts(chat);
        QList<Stored> rows = groupRows();
        // Keeps the first five rows.
        rows.erase(rows.begin() + 5, rows.end());  // the old layout has no compressed rows
        addTable(chat.db, "Chat_" + Md5Hex(kGroup), false, rows);
        const QString modernGroup = "7@chatroom";
        // Moving the member list to another group leaves this group with none.
        chat.db.exec("update Friend_Ext set UsrName='" + modernGroup + "' where UsrName='" + kGroup + "'");
        QStringList warnings;

        ChatBrowser browser;
        browser.setDatabase(&chat.db);
        useContacts(browser, chat, &warnings);
        QVERIFY(browser.loadChat(Md5Hex(kGroup)));
        const QList<QStringList> unnamed = shownRows(browser.messages());
        // Without a member list the senders are named by contact name, then by user name.
        QCOMPARE(unnamed.at(0).at(MessageModel::Sender), "Al nick");

        // The list is put back, and a new browser and store are used because names are read when
        // rows are first named.
        chat.db.exec("update Friend_Ext set UsrName='" + kGroup + "' where UsrName='" + modernGroup + "'");
        ChatBrowser again;
        again.setDatabase(&chat.db);
        useContacts(again, chat, &warnings);
        QVERIFY(again.loadChat(Md5Hex(kGroup)));
        const QList<QStringList> old = shownRows(again.messages());
        QCOMPARE(old.at(0).at(MessageModel::Sender), kOddName);

        // A second database holds the same five rows in the modern layout; every shown cell must
        // match the old layout's.
        ChatDb modern;
        addContacts(modern);
        addTable(modern.db, "Chat_" + Md5Hex(kGroup), true, rows);
        ChatBrowser shard;
        shard.setDatabase(&modern.db);
        useContacts(shard, modern, &warnings);
        QVERIFY(shard.loadChat(Md5Hex(kGroup)));
        QCOMPARE(shownRows(shard.messages()), old);
    }

    void damagedMemberListWarnsOnce() {
        ChatDb chat;
        addContacts(chat);
        // The member list is cut off in the middle of a tag, so it cannot be parsed.
        chat.db.exec(
            "update Friend_Ext set ConChatRoomMem='<RoomData><Member UserName=\"wxid_a\"><Disp' where "
            "UsrName='" +
            kGroup + "'");
        addTable(chat.db, "Chat_" + Md5Hex(kGroup), true, groupRows());
        ChatBrowser browser;
        browser.setDatabase(&chat.db);
        QStringList warnings;
        useContacts(browser, chat, &warnings);
        QVERIFY(browser.loadChat(Md5Hex(kGroup)));
        // A second load of the same chat must not add a second warning.
        QVERIFY(browser.loadChat(Md5Hex(kGroup)));
        // With the member list unreadable, the sender falls back to the contact nickname.
        QCOMPARE(browser.messages().value(0, MessageModel::Sender).toString(), "Al nick");
        QCOMPARE(warnings.size(), 1);
        QVERIFY(warnings.at(0).contains(kGroup));
    }
};

QTEST_GUILESS_MAIN(TestGroupChatRows)
#include "tst_GroupChatRows.moc"
