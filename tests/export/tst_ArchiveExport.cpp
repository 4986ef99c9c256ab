/*
 * Tests the archive export end to end. initTestCase builds one account store in a zone with summer
 * time: a one-to-one chat holding one body of each kind from kindBodies(), in that order, and a
 * group chat whose rows are partly zstd-compressed. The tests export through ChatExport or
 * ArchiveWriter into the shared out folder and read the files back. JSON is compared row for row
 * with what MessageModel shows in the grid, and hostile strings are parsed back by an external
 * python3 script. TXT output is checked line by line, and ListRows supplies hand-made rows to
 * ArchiveWriter and ArchiveReadAhead where the store cannot hold them.
 */
#include "ArchiveReader.h"
#include "ChatTableWriter.h"
#include "RecordFixture.h"
#include "ZstdFrames.h"
#include "browse/ChatRowTexts.h"
#include "browse/MessageKinds.h"
#include "browse/MessageModel.h"
#include "browse/MessageQuery.h"
#include "export/ArchiveRows.h"
#include "export/ArchiveWriter.h"
#include "export/ChatExport.h"
#include "export/JsonText.h"
#include "store/AccountStore.h"
#include "store/Database.h"
#include "store/Md5Hex.h"
#include "store/StoreLayout.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <stdexcept>

namespace {

// Rows made by hand, for what no record folder holds safely (lone surrogates, control characters).
class ListRows : public ArchiveRowSource {
  public:
    // Serves the list in order, one row per next(), and returns false once it runs out. rowCount
    // is always the full size, however many rows were read. The position is never reset.
    explicit ListRows(QList<ArchiveRow> rows) : m_rows(std::move(rows)) {}
    qint64 rowCount() const override { return m_rows.size(); }
    bool next(ArchiveRow* row) override {
        if (m_next >= m_rows.size())
            return false;
        *row = m_rows.at(m_next++);
        return true;
    }

  private:
    QList<ArchiveRow> m_rows;
    qsizetype m_next = 0;
};

// A text row whose time is 1709949600 + id * 61. Row 1 is 03:01:01 and row 2 is 03:02:02, Berlin
// winter time, as the TXT tests expect. An empty sender becomes "我" for des 0 and "对方" otherwise.
ArchiveRow textRow(qint64 id, const QString& text, int des = 0, const QString& sender = QString()) {
    ArchiveRow row;
    row.localId = id;
    row.serverId = QStringLiteral("9007199254740993");  // 2^53 + 1: lost as a double
    row.createTime = 1709949600 + id * 61;
    row.des = des;
    row.type = 1;
    row.typeLabel = QStringLiteral("文字");
    row.sender = sender.isEmpty() ? (des == 0 ? QStringLiteral("我") : QStringLiteral("对方")) : sender;
    row.content = text;
    row.body = text;
    return row;
}

// Writes each UTF-16 code unit as four hex digits, so "me" gives "006d0065". A lone surrogate
// stays its own unit, so the comparison with the script's output is exact per code unit.
QString units(const QString& text) {
    QString out;
    for (const QChar c : text)
        out += QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    return out;
}

// One body of each kind the exports tell apart, as the phone stores them.
const QList<QPair<int, QString>>& kindBodies() {
    // Order matters. Row i of wxid_b is built from entry i, and jsonEqualsTheGrid and
    // textOtherKindsInBrackets address entries by index: 2 voice, 6 link, 7 file, 8 transfer, 9
    // quote, 13 video, 14 location, 15 card.
    static const QList<QPair<int, QString>> bodies{
        {1, "第一行\n第二行"},
        {3, "<msg><img md5=\"a\" length=\"10\"/></msg>"},
        {34, "<msg><voicemsg voicelength=\"5000\" voiceformat=\"4\"/></msg>"},
        {35, "<msg><title>邮件</title></msg>"},
        {40, "<msg>x</msg>"},
        {47, "<msg><emoji md5=\"b\"/></msg>"},
        {49,
         "<msg><appmsg><type>5</type><title>链接标题</title><url>https://example.com/a?b=1</url></appmsg></"
         "msg>"},
        {49,
         "<msg><appmsg><type>6</type><title>2024年度报告.pdf</title><appattach><totallen>123456</totallen>"
         "<fileext>pdf</fileext></appattach></appmsg></msg>"},
        {49,
         "<msg><appmsg><type>2000</type><title>微信转账</title><wcpayinfo><feedesc>￥88.00</feedesc>"
         "<pay_memo>饭钱</pay_memo><paysubtype>1</paysubtype></wcpayinfo></appmsg></msg>"},
        {49,
         "<msg><appmsg><type>57</type><title>好的</title><refermsg><type>1</type><displayname>瑞奇"
         "</displayname><content>周五见？</content></refermsg></appmsg></msg>"},
        {50, "<voipmsg type=\"VoIPBubbleMsg\"/>"},
        {10000, "你撤回了一条消息"},
        {10002,
         "<sysmsg type=\"revokemsg\"><revokemsg><content>\"Bo\" "
         "撤回了一条消息</content></revokemsg></sysmsg>"},
        {43, "<msg><videomsg playlength=\"12\"/></msg>"},
        {48, "<msg><location x=\"39.9\" y=\"116.4\" label=\"北京市\" poiname=\"天安门\"/></msg>"},
        {42, "<msg username=\"wxid_card\" nickname=\"名片人\" alias=\"card1\"/>"},
        {12345, "<msg>x</msg>"},
    };
    return bodies;
}

const QString kAccount = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kGroup = QStringLiteral("5201314@chatroom");
constexpr qint64 kT0 = 1370700309;

}  // namespace

class TestArchiveExport : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_records;

    // Every output of this test lands in the shared out folder under the given name.
    QString out(const QString& name) const { return m_dir.filePath("out/" + name); }

    // The grid's rows of a chat, as the window's model shows them.
    static QList<QVariantList> gridRows(const QString& records, const QString& account,
                                        const QString& userName) {
        // Builds the grid as the window does: it opens the store, builds row texts for this one
        // chat, and opens the chat's full message statement keyed by Md5Hex of the user name. Then
        // it copies every cell of every row.
        AccountStore store;
        store.open(StoreLayout::databasePath(StoreLayout::accountPath(records, account)));
        store.LoadWXlist(false);
        ChatRowTexts texts(ChatRowTexts::storeContacts(store), {userName});
        MessageModel model;
        model.setDatabase(&store.database());
        model.setRowText(texts.forChat(Md5Hex(userName)));
        model.open(MessageQuery::fullMessageStatement(Md5Hex(userName)));
        QList<QVariantList> rows;
        for (int r = 0; r < model.rowCount(); ++r) {
            QVariantList row;
            for (int c = 0; c < model.columnCount(); ++c)
                row.append(model.value(r, c));
            rows.append(row);
        }
        return rows;
    }

  private slots:
    void initTestCase() {
        // A zone with summer time, so the offsets of one file differ.
        qputenv("TZ", "Europe/Berlin");
        QDir().mkpath(m_dir.filePath("out"));
        m_records = m_dir.filePath("records");
        const QString accountPath = StoreLayout::accountPath(m_records, kAccount);
        QDir().mkpath(accountPath + "DB");
        // The group's messages are not set here. Its chat table is written by writeChatTable at
        // the end.
        fixture::Contact group;
        group.userName = kGroup;
        group.nickName = "周末群";
        fixture::Contact bo;
        bo.userName = "wxid_b";
        bo.nickName = "Bo nick";
        bo.hasChatTable = true;
        for (const auto& [type, body] : kindBodies()) {
            fixture::Message message;
            // Messages are 300 s apart, with des alternating. Server ids count up from 2^53 + 1,
            // past what a double holds exactly.
            message.createTime = kT0 + 300 * bo.messages.size();
            message.des = bo.messages.size() % 2;
            message.type = type;
            message.mesSvrId = 9007199254740993LL + bo.messages.size();
            message.message = body;
            bo.messages.append(message);
        }
        fixture::createAccountDatabase(accountPath, {group, bo});

        Database db;
        db.open(StoreLayout::databasePath(accountPath));
        // Gives wxid_a a display name with an escaped quote and a line break. JSON keeps it as Al
        // "the" plus a line break and nick. TXT shows the break as a space.
        db.prepare("update Friend_Ext set ConStrRes1=? where UsrName=?")
            .bind(1, QString("<RoomData><Member UserName=\"wxid_a\"><DisplayName>Al &quot;the&quot;\nnick"
                             "</DisplayName></Member></RoomData>"))
            .bind(2, kGroup)
            .step();
        // Columns are des, type, stored message and compression value. Received group rows carry
        // the sender's user name and a line break before the text. Rows 3 to 5 are stored
        // compressed, and row 4's frame also carries a dictionary id.
        const QList<QVariantList> rows{
            {1, 1, QString("wxid_a:\nhello from Al"), 0},
            {0, 1, QString("my own\ntext"), 0},
            {1, 1, QString("wxid_c:\nhi from C"), 0},
            {1, 1, ZstdFrames::compress("wxid_b:\n压缩的话"), 4},
            {1, 1, ZstdFrames::withDictionaryId(ZstdFrames::compress("wxid_a:\nsecret")), 2},
            {1, 10000, ZstdFrames::compress("解压的提示"), 5},
        };
        QList<fixture::ChatTableRow> stored;
        for (int i = 0; i < rows.size(); ++i) {
            fixture::ChatTableRow row;
            row.createTime = kT0 + 60 * i;
            row.des = rows.at(i).at(0).toInt();
            row.type = rows.at(i).at(1).toInt();
            row.message = rows.at(i).at(2);
            row.compression = rows.at(i).at(3);
            // Server ids 2^62 | i lie beyond exact doubles, like the one-to-one chat's.
            row.mesSvrId = qint64(1) << 62 | i;
            stored << row;
        }
        fixture::writeChatTable(db, StoreLayout::chatTableName(kGroup), stored,
                                fixture::ChatTableWriter::Layout::Modern);
    }

    // Texts that break naive writers, read back by Python's parser code unit for code unit.
    void hostileStringsParseBack_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("quotes and backslashes") << QStringLiteral("\"a\\\"b\\\\\"");
        QTest::newRow("control characters") << QString::fromUtf16(u"\u0000\u0001\b\f\n\r\t\u001f\u007f end");
        QTest::newRow("line separators") << QString::fromUtf16(u"a\u2028b\u2029c");
        QTest::newRow("lone high surrogate") << QString::fromUtf16(u"x\xD800y");
        QTest::newRow("lone low surrogate at end") << QString::fromUtf16(u"x\xDC00");
        QTest::newRow("swapped pair") << QString::fromUtf16(u"\xDC00\xD800");
        QTest::newRow("pair") << QString::fromUtf16(u"😀 \xD83D\xDE00");
        QTest::newRow("script end") << QStringLiteral("</script><!-- ]} {\"messages\":[");
        QTest::newRow("empty") << QString();
    }

    // Writes text three ways: as a sent row's content, as a named sender of a received row, and
    // doubled as content of a received row with no sender. The script prints the chat name, then
    // per row the id, the units of the text and the units of the sender.
    void hostileStringsParseBack() {
        QFETCH(QString, text);
        const QString python = QStandardPaths::findExecutable("python3");
        if (python.isEmpty())
            QSKIP("python3 is not installed");
        ArchiveWriter::Options options;
        options.path = out("hostile.json");
        options.chat = {"wxid_x", text};
        options.group = true;
        options.owner = {"wxid_me", "me"};
        ListRows rows({textRow(1, text), textRow(2, "plain", 1, text), textRow(3, text + text, 1)});
        ArchiveWriter::write(options, rows, nullptr);

        QProcess reader;
        reader.start(python, {QFINDTESTDATA("read_archive.py"), options.path});
        QVERIFY(reader.waitForFinished(60000));
        const QString output = QString::fromUtf8(reader.readAllStandardOutput());
        QVERIFY2(reader.exitCode() == 0, qPrintable(output + reader.readAllStandardError()));
        // Every expected line has a prefix, so dropping empty parts removes only the trailing
        // break, even when text is empty.
        const QStringList lines = output.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines.at(0), "chat " + units(text));
        // A sent row is named by the owner's name, "me".
        QCOMPARE(lines.at(1), "1 " + units(text) + " " + units("me"));
        // A group member is named by the grid's sender text; the other party by the chat's name.
        QCOMPARE(lines.at(2), "2 " + units("plain") + " " + units(text));
        QCOMPARE(lines.at(3), "3 " + units(text + text) + " " + units(text));
    }

    // Rows are epoch seconds, the ISO text with its offset, and the minute text. They cover both
    // Berlin switches, a time before 1970 and a leap day.
    void timesCarryTheLocalOffset_data() {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("iso");
        QTest::addColumn<QString>("minutes");
        QTest::newRow("winter") << qint64(1709949600) << "2024-03-09T03:00:00+01:00"
                                << "2024-03-09 03:00";
        QTest::newRow("last second before summer time") << qint64(1711846799) << "2024-03-31T01:59:59+01:00"
                                                        << "2024-03-31 01:59";
        QTest::newRow("first second of summer time") << qint64(1711846800) << "2024-03-31T03:00:00+02:00"
                                                     << "2024-03-31 03:00";
        QTest::newRow("last second of summer time") << qint64(1729990799) << "2024-10-27T02:59:59+02:00"
                                                    << "2024-10-27 02:59";
        QTest::newRow("first second back in winter time") << qint64(1729990800) << "2024-10-27T02:00:00+01:00"
                                                          << "2024-10-27 02:00";
        QTest::newRow("summer") << qint64(1720000000) << "2024-07-03T11:46:40+02:00"
                                << "2024-07-03 11:46";
        QTest::newRow("before 1970") << qint64(-1) << "1970-01-01T00:59:59+01:00"
                                     << "1970-01-01 00:59";
        QTest::newRow("leap day") << qint64(951825600) << "2000-02-29T13:00:00+01:00"
                                  << "2000-02-29 13:00";
    }

    void timesCarryTheLocalOffset() {
        QFETCH(qint64, seconds);
        QFETCH(QString, iso);
        QFETCH(QString, minutes);
        // Asked after an earlier time a second, an hour, days or months before (or a later one), so
        // an offset learnt there and wrongly kept would show; and asked cold.
        for (const qint64 before : {qint64(0), qint64(3600), qint64(1), qint64(3 * 86400 + 17),
                                    qint64(40 * 86400), qint64(200 * 86400), qint64(-5 * 86400)}) {
            LocalTimeText time;
            if (before != 0) {
                QByteArray warm;
                time.appendIso(warm, seconds - before);
            }
            QByteArray text;
            time.appendIso(text, seconds);
            // The message names the warm-up distance, so a failure shows which earlier query left
            // a wrong offset.
            QVERIFY2(QString::fromLatin1(text) == iso, qPrintable(QString::number(before) + ": " + text));
            QCOMPARE(time.minutes(seconds), minutes);
        }
        // The same instant as Qt reads it back.
        QCOMPARE(QDateTime::fromString(iso, Qt::ISODate).toSecsSinceEpoch(), seconds);
    }

    // Every row of every chat, parsed back by Qt's parser, equals the grid's row.
    void jsonEqualsTheGrid_data() {
        QTest::addColumn<QString>("userName");
        QTest::newRow("one to one, every kind") << "wxid_b";
        QTest::newRow("group, compressed rows") << kGroup;
    }

    // Media is off, so exportChat must return just the one JSON path.
    void jsonEqualsTheGrid() {
        QFETCH(QString, userName);
        ChatExport exporter(m_records, kAccount);
        const QString path = out(Md5Hex(userName) + ".json");
        ChatExport::PageOptions options;
        options.media = false;
        QCOMPARE(exporter.exportChat(userName, ChatExport::Format::Json, path, options), QStringList{path});
        const JsonArchive archive = JsonArchive::read(path);
        QVERIFY2(archive.parsed(), qPrintable(archive.error));
        const QJsonObject chat = archive.chat();
        QCOMPARE(chat.value("user_name").toString(), userName);
        QCOMPARE(chat.value("kind").toString(), userName == kGroup ? "group" : "one_to_one");
        const QJsonArray messages = archive.messages();
        const QList<QVariantList> grid = gridRows(m_records, kAccount, userName);
        QCOMPARE(messages.size(), grid.size());
        QCOMPARE(exporter.written().rows, grid.size());
        for (int i = 0; i < grid.size(); ++i) {
            const QJsonObject m = messages.at(i).toObject();
            const QVariantList& g = grid.at(i);
            const QString where = QStringLiteral("row %1").arg(i);
            QCOMPARE(m.value("id").toInteger(), g.at(MessageModel::LocalId).toLongLong());
            QVERIFY2(m.value("server_id").isString(), qPrintable(where));
            QCOMPARE(m.value("server_id").toString(), g.at(MessageModel::ServerId).toString());
            QCOMPARE(m.value("type").toInt(), g.at(MessageModel::Type).toInt());
            QCOMPARE(m.value("type_label").toString(), g.at(MessageModel::TypeLabel).toString());
            // The grid shows the minute; the file keeps the second and the offset.
            QCOMPARE(m.value("time").toString().left(16).replace('T', ' '),
                     g.at(MessageModel::Time).toString());
            // The ISO time and the numeric timestamp must name the same instant.
            QCOMPARE(QDateTime::fromString(m.value("time").toString(), Qt::ISODate).toSecsSinceEpoch(),
                     m.value("timestamp").toInteger());
            const QString shownSender = g.at(MessageModel::Sender).toString();
            QCOMPARE(m.value("direction").toString(), shownSender == "我" ? "sent" : "received");
            const QString senderName = m.value("sender").toObject().value("display_name").toString();
            // "我", "对方" and an empty sender are placeholders in the grid, so only a real name is
            // compared.
            if (shownSender != "我" && shownSender != "对方" && !shownSender.isEmpty())
                QCOMPARE(senderName, shownSender);
            const int type = g.at(MessageModel::Type).toInt();
            const QString kind = m.value("kind").toString();
            if (type == 1) {
                QCOMPARE(kind, "text");
                QCOMPARE(m.value("text").toString(), g.at(MessageModel::Content).toString());
            }
            if (type == 3)
                QCOMPARE(kind, "picture");
            if (type == 34)
                QCOMPARE(kind, "voice");
            if (type == 10000) {
                QCOMPARE(kind, "system");
                // The grid shows a system message with a leading "@". The file keeps the text
                // without it.
                QCOMPARE("@" + m.value("text").toString(), g.at(MessageModel::Content).toString());
            }
            // No XML and no prompt of the grid reaches a reader as text.
            QVERIFY2(!m.value("text").toString().contains("<"), qPrintable(where));
            QVERIFY2(!m.value("text").toString().startsWith("@"), qPrintable(where));
            // The kind the message-kinds reader gives the stored body.
            if (userName == "wxid_b")
                QCOMPARE(kind,
                         MessageKinds::kindName(MessageKinds::read(type, kindBodies().at(i).second).kind));
        }
        if (userName == "wxid_b") {
            // The facts of each kind, as the message-kinds reader finds them.
            const auto at = [&](int index) { return messages.at(index).toObject(); };
            QCOMPARE(at(2).value("kind").toString(), "voice");
            // voicelength="5000" in the body comes out as duration 5.
            QCOMPARE(at(2).value("duration").toInt(), 5);
            QCOMPARE(at(6).value("kind").toString(), "link");
            QCOMPARE(at(6).value("url").toString(), "https://example.com/a?b=1");
            QCOMPARE(at(6).value("title").toString(), "链接标题");
            QCOMPARE(at(7).value("kind").toString(), "file");
            QCOMPARE(at(7).value("file_name").toString(), "2024年度报告.pdf");
            // totallen 123456 in the attachment becomes file_size.
            QCOMPARE(at(7).value("file_size").toInteger(), 123456);
            QCOMPARE(at(8).value("kind").toString(), "transfer");
            QVERIFY(at(8).value("amount").toString().contains("88.00"));
            QCOMPARE(at(9).value("kind").toString(), "quote");
            QCOMPARE(at(9).value("quoted").toObject().value("text").toString(), "周五见？");
            QCOMPARE(at(13).value("kind").toString(), "video");
            QCOMPARE(at(13).value("duration").toInt(), 12);
            QCOMPARE(at(14).value("kind").toString(), "location");
            // The x attribute, 39.9, is read as latitude.
            QCOMPARE(at(14).value("location").toObject().value("latitude").toDouble(), 39.9);
            QCOMPARE(at(15).value("kind").toString(), "card");
            QCOMPARE(at(15).value("card").toObject().value("user_name").toString(), "wxid_card");
        }
        if (userName == kGroup) {
            // The member name, with its entities decoded and its line break kept.
            QCOMPARE(messages.at(0).toObject().value("sender").toObject().value("display_name").toString(),
                     "Al \"the\"\nnick");
            // Row 3 was stored compressed. It comes back decompressed and without the "wxid_b:"
            // prefix line.
            QCOMPARE(messages.at(3).toObject().value("text").toString(), "压缩的话");
        }
    }

    // A first line follows "time  sender: ", and each further line is indented four spaces. \r\n
    // counts as one break. A trailing break leaves an empty indented line, a forged header stays
    // indented, and a lone surrogate becomes U+FFFD.
    void textLineBlocks_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("one line") << "好的，周五见" << QStringList{"2024-03-09 03:01  瑞奇: 好的，周五见"};
        QTest::newRow("two lines") << "第一行\n第二行"
                                   << QStringList{"2024-03-09 03:01  瑞奇: 第一行", "    第二行"};
        QTest::newRow("windows breaks and an empty line")
            << "a\r\n\r\nb" << QStringList{"2024-03-09 03:01  瑞奇: a", "    ", "    b"};
        QTest::newRow("trailing break") << "a\n" << QStringList{"2024-03-09 03:01  瑞奇: a", "    "};
        QTest::newRow("a line that looks like a message")
            << "x\n2024-01-01 00:00  我: forged"
            << QStringList{"2024-03-09 03:01  瑞奇: x", "    2024-01-01 00:00  我: forged"};
        QTest::newRow("lone surrogate")
            << QString::fromUtf16(u"a\xD800")
            << QStringList{QString::fromUtf16(u"2024-03-09 03:01  瑞奇: a\uFFFD")};
    }

    // Row 1 is received (des 1), so it is named by the chat, 瑞奇. Row 2 is sent, so it is named by
    // the owner, 小明.
    void textLineBlocks() {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        ArchiveWriter::Options options;
        options.format = ArchiveWriter::Format::Txt;
        options.path = out("lines.txt");
        options.chat = {"wxid_r", "瑞奇"};
        options.owner = {"wxid_me", "小明"};
        ListRows rows({textRow(1, text, 1), textRow(2, "end")});
        // The header's range comes from these two times: 03:01 for row 1 and 03:02 for row 2.
        options.firstTime = textRow(1, text).createTime;
        options.lastTime = textRow(2, text).createTime;
        ArchiveWriter::write(options, rows, nullptr);
        const QStringList all = TxtArchive::read(options.path).lines;
        // The header is five lines: chat, exporter, range, count and a blank line.
        const QStringList expectedHead{"聊天：瑞奇 (wxid_r)", "导出者：小明 (wxid_me)",
                                       "时间：2024-03-09 03:01 至 2024-03-09 03:02", "消息数：2", ""};
        QCOMPARE(all.mid(0, 5), expectedHead);
        QCOMPARE(all.mid(5, lines.size()), lines);
        // The last message is followed by an empty line.
        QCOMPARE(all.mid(5 + lines.size()), (QStringList{"2024-03-09 03:02  小明: end", ""}));
    }

    // Body picks an entry of kindBodies(). Media is the copied file's relative path, or empty if
    // none was copied.
    void textOtherKindsInBrackets_data() {
        QTest::addColumn<int>("body");  // the row of kindBodies()
        QTest::addColumn<QString>("media");
        QTest::addColumn<QString>("expected");
        // A copied file's path is shown in the brackets. Voice and video show their length instead
        // when not copied: 5000 gives 0:05 and playlength 12 gives 0:12. A file shows its name and
        // then the path.
        QTest::newRow("picture copied") << 1 << "Img/abc/3_100.jpg"
                                        << "[图片 Img/abc/3_100.jpg]";
        QTest::newRow("picture not copied") << 1 << ""
                                            << "[图片]";
        QTest::newRow("voice") << 2 << ""
                               << "[语音 0:05]";
        QTest::newRow("voice copied") << 2 << "Audio/abc/2_100.wav"
                                      << "[语音 Audio/abc/2_100.wav]";
        QTest::newRow("sticker") << 5 << ""
                                 << "[表情]";
        QTest::newRow("link") << 6 << ""
                              << "[链接 链接标题]";
        QTest::newRow("file") << 7 << ""
                              << "[文件 2024年度报告.pdf]";
        QTest::newRow("call") << 10 << ""
                              << "[视频通话]";
        QTest::newRow("system text") << 11 << ""
                                     << "[你撤回了一条消息]";
        QTest::newRow("video") << 13 << ""
                               << "[视频 0:12]";
        QTest::newRow("video copied") << 13 << "Video/abc/13_100.mp4"
                                      << "[视频 Video/abc/13_100.mp4]";
        QTest::newRow("file copied") << 7 << "Files/abc/7_100.pdf"
                                     << "[文件 2024年度报告.pdf Files/abc/7_100.pdf]";
    }

    void textOtherKindsInBrackets() {
        QFETCH(int, body);
        QFETCH(QString, media);
        QFETCH(QString, expected);
        const QPair<int, QString> row = kindBodies().at(body);
        QCOMPARE(ArchiveWriter::bracketText(row.first, row.second, media), expected);
    }

    void textOfAChatFromTheStore() {
        ChatExport exporter(m_records, kAccount);
        const QString path = out("group.txt");
        ChatExport::PageOptions options;
        options.media = false;
        exporter.exportChat(kGroup, ChatExport::Format::Txt, path, options);
        const QStringList lines = TxtArchive::read(path).lines;
        QCOMPARE(lines.at(0), "聊天：周末群 (5201314@chatroom)（群聊）");
        // The five lines after the header: rows are a minute apart from kT0. Al's name shows its
        // break as a space, and the own two-line message is split and indented. wxid_c has no
        // member entry, so it shows its user name. Bo's compressed row is named by the contact's
        // nick.
        QCOMPARE(lines.at(3), "消息数：6");
        // kT0 is 2013-06-08 16:05:09 in Berlin (summer time).
        QCOMPARE(lines.mid(5, 5),
                 (QStringList{"2013-06-08 16:05  Al \"the\" nick: hello from Al",
                              "2013-06-08 16:06  我: my own", "    text",
                              "2013-06-08 16:07  wxid_c: hi from C", "2013-06-08 16:08  Bo nick: 压缩的话"}));
    }

    // The read-ahead hands on every row in order across block boundaries, and passes a failure of
    // the source on after the rows before it.
    void readAheadKeepsOrderAndPassesFailuresOn_data() {
        // Expected counts assume blocks of 256 rows. There are cases for empty, exact, one-over
        // and many blocks, and for failing at once or partway through.
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("failAt");  // -1: never
        QTest::newRow("none") << 0 << -1;
        QTest::newRow("one") << 1 << -1;
        QTest::newRow("one full block") << 256 << -1;
        QTest::newRow("a block and one") << 257 << -1;
        QTest::newRow("more blocks than are read ahead") << 256 * 20 + 3 << -1;
        QTest::newRow("fails at once") << 10 << 0;
        QTest::newRow("fails in the second block") << 600 << 300;
    }

    // Failing throws when asked for row failAt + 1, after failAt rows were served. For failAt 300
    // the first block of 256 arrives, and the block that would hold rows 257 to 300 is lost. For
    // failAt 0 nothing arrives.
    void readAheadKeepsOrderAndPassesFailuresOn() {
        QFETCH(int, rows);
        QFETCH(int, failAt);
        struct Failing : ListRows {
            using ListRows::ListRows;
            int failAt = -1;
            int given = 0;
            bool next(ArchiveRow* row) override {
                if (given == failAt)
                    throw std::runtime_error("disk gone");
                ++given;
                return ListRows::next(row);
            }
        };
        QList<ArchiveRow> list;
        for (int i = 1; i <= rows; ++i)
            list.append(textRow(i, QString::number(i)));
        Failing source(list);
        source.failAt = failAt;
        ArchiveReadAhead ahead(source);
        // The count comes from the source before any row is read.
        QCOMPARE(ahead.rowCount(), qint64(rows));
        int seen = 0;
        bool failed = false;
        try {
            ArchiveRow row;
            while (ahead.next(&row)) {
                ++seen;
                // Ids run 1, 2, 3, so an out-of-order or dropped row fails here.
                QCOMPARE(row.localId, qint64(seen));
                QCOMPARE(row.body, QString::number(seen));
            }
        } catch (const std::runtime_error& error) {
            failed = true;
            QCOMPARE(QString::fromLatin1(error.what()), "disk gone");
        }
        QCOMPARE(failed, failAt >= 0);
        // Rows of the blocks filled before the failure arrive; the failing block's do not.
        QCOMPARE(seen, failAt >= 0 ? failAt / 256 * 256 : rows);
    }

    // A writer that stops early (cancel) leaves while the reading thread waits to hand on more.
    void readAheadStopsWhenLeftEarly() {
        // Forty blocks of 256, 10240 rows, far more than the read-ahead holds.
        QList<ArchiveRow> list;
        for (int i = 1; i <= 256 * 40; ++i)
            list.append(textRow(i, "x"));
        ListRows source(list);
        {
            // Only one row is taken before the read-ahead is destroyed. Its destruction has to
            // stop the reading thread while it waits.
            ArchiveReadAhead ahead(source);
            ArchiveRow row;
            QVERIFY(ahead.next(&row));
            QCOMPARE(row.localId, qint64(1));
        }
        // The thread stopped with the source part-read: not all 40 blocks were read ahead.
        ArchiveRow rest;
        // Reading the source again after the thread stopped gives a row below 10240, so the source
        // was not drained.
        QVERIFY(source.next(&rest));
        QVERIFY(rest.localId < 256 * 40);
    }

    void cancelLeavesNoFile() {
        const QString folder = out("cancel");
        QDir().mkpath(folder);
        ArchiveWriter::Options options;
        options.path = folder + "/chat.json";
        QList<ArchiveRow> list;
        for (int i = 1; i <= 3000; ++i)
            list.append(textRow(i, "text"));
        ListRows rows(list);
        qint64 seen = 0;
        ArchiveWriter::Hooks hooks;
        hooks.rowsDone = [&seen](qint64 done) { seen = done; };
        // Cancellation is asked for once 1024 rows are reported. The writer must throw JobStopped
        // and report nothing past 1024.
        hooks.cancelled = [&seen] { return seen >= 1024; };
        QVERIFY_THROWS_EXCEPTION(JobStopped, ArchiveWriter::write(options, rows, nullptr, hooks));
        QCOMPARE(seen, 1024);
        // Hidden files are listed too, so no leftover temporary file escapes the check.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }
};

// No window is created, so the tests run without a GUI application.
QTEST_GUILESS_MAIN(TestArchiveExport)
#include "tst_ArchiveExport.moc"
