/*
 * Exports one group chat, stored in a chat table of the newer layout with plain, compressed and
 * dictionary-marked compressed messages, to both spreadsheet formats, an HTML table and paged
 * HTML, and checks each output against the same expected rows. initTestCase builds the account
 * folder and database once in a shared temporary folder. It also gives one member a display name
 * full of markup characters and a line break. Each test slot then runs a fresh ChatExport over
 * that folder. The expected senders cover the member's display name, 我 for the owner's own row,
 * the bare id of an unknown member, a contact's nickname, and 对方 where no sender can be read.
 */
#include "SheetReader.h"

#include "ChatTableWriter.h"
#include "RecordFixture.h"
#include "ZstdFrames.h"
#include "export/ChatExport.h"
#include "store/Database.h"
#include "store/Md5Hex.h"
#include "store/StoreLayout.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Stored rows take kT0 + 60 * i as their time, so they are one minute apart and sort in insertion
// order.
constexpr qint64 kT0 = 1370700309;
const QString kAccount = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kGroup = QStringLiteral("5201314@chatroom");
const QString kUnreadable = QStringLiteral("[压缩消息，暂无法读取]");
// The escaped form below covers only the part before the line break, so the HTML checks match it
// as a prefix of the sender cell.
const QString kOddName = QStringLiteral("O'Neil \"<b>&\"\nSecond");
// The name as every HTML writer must put it: markup characters as entities.
const QString kOddNameHtml = QStringLiteral("O&#39;Neil &quot;&lt;b&gt;&amp;&quot;");

// What each export must show for the group chat, row by row: sender cell, content cell.
const QList<QStringList>& expectedRows() {
    // The first cell is the kind column; a kind of 提示 comes from the type 10000 row. The row
    // marked by ZstdFrames::withDictionaryId shows the kUnreadable text rather than its sender and
    // content.
    static const QList<QStringList> rows{
        {"文字", kOddName, "hello from Al"}, {"文字", "我", "my own text"}, {"文字", "wxid_c", "hi from C"},
        {"文字", "Bo nick", "压缩的话"},     {"文字", "对方", kUnreadable}, {"提示", "对方", "@解压的提示"},
    };
    return rows;
}
}  // namespace

class TestGroupExport : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_records;

    QString out(const QString& name) const { return m_dir.filePath("out/" + name); }

  private slots:
    void initTestCase() {
        // Fixes the zone before anything is exported, so time cells written from the stored times
        // do not depend on the machine running the test.
        qputenv("TZ", "UTC");
        m_records = m_dir.filePath("records");
        const QString accountPath = StoreLayout::accountPath(m_records, kAccount);
        QDir().mkpath(accountPath + "DB");
        QDir().mkpath(m_dir.filePath("out"));
        fixture::Contact group;
        group.userName = kGroup;
        group.nickName = "周末群";
        fixture::Contact bo;
        bo.userName = "wxid_b";
        bo.nickName = "Bo nick";
        fixture::createAccountDatabase(accountPath, {group, bo});

        Database db;
        db.open(StoreLayout::databasePath(accountPath));
        Statement roomData = db.prepare("update Friend_Ext set ConStrRes1=? where UsrName=?");
        // The name goes into the XML entity-escaped, so the exporter has to decode the entities to
        // get back kOddName.
        roomData.bind(1, "<RoomData><Member UserName=\"wxid_a\"><DisplayName>" + kOddName.toHtmlEscaped() +
                             "</DisplayName></Member></RoomData>");
        // The update has to run before the export reads Friend_Ext, or wxid_a would be shown by
        // its bare id.
        roomData.bind(2, kGroup).step();
        // A chat table of the newer kind: its own column order, the compression column, blobs.
        const QList<QVariantList> rows{
            {1, 1, QString("wxid_a:\nhello from Al"), 0},
            {0, 1, QString("my own text"), 0},
            {1, 1, QString("wxid_c:\nhi from C"), 0},
            {1, 1, ZstdFrames::compress("wxid_b:\n压缩的话"), 4},
            {1, 1, ZstdFrames::withDictionaryId(ZstdFrames::compress("wxid_a:\nsecret")), 2},
            {1, 10000, ZstdFrames::compress("解压的提示"), 5},
        };
        // Each source row is des, type, body, compression; des 0 is the owner's row, which the
        // expected rows show as 我.
        QList<fixture::ChatTableRow> stored;
        for (int i = 0; i < rows.size(); ++i) {
            fixture::ChatTableRow row;
            row.createTime = kT0 + 60 * i;
            row.des = rows.at(i).at(0).toInt();
            row.type = rows.at(i).at(1).toInt();
            row.message = rows.at(i).at(2);
            row.compression = rows.at(i).at(3);
            stored << row;
        }
        fixture::writeChatTable(db, StoreLayout::chatTableName(kGroup), stored,
                                fixture::ChatTableWriter::Layout::Modern);
    }

    void spreadsheets_data() {
        QTest::addColumn<QString>("format");
        QTest::newRow("xls") << "xls";
        QTest::newRow("xlsx") << "xlsx";
    }

    void spreadsheets() {
        QFETCH(QString, format);
        // SheetReader needs python3 with xlrd to read the files back, so without it the row is
        // skipped rather than failed.
        if (SheetReader::python().isEmpty())
            QSKIP("python3 with xlrd is not installed");
        ChatExport exporter(m_records, kAccount);
        const std::optional<ExportFormat> parsed = ExportFormats::parse(format);
        QVERIFY(parsed);
        const ExportFormat chosen = *parsed;
        const QString path = out("group." + format);
        exporter.exportChat(kGroup, chosen, path, {});
        QString error;
        const QList<ReadSheet> sheets = SheetReader::read(path, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(sheets.size(), 1);
        const QList<QStringList>& cells = sheets.at(0).rows;
        // One header row comes before the message rows, so data row r sits at index r + 1, and
        // only its first three cells are compared.
        QCOMPARE(cells.size(), expectedRows().size() + 1);
        for (int r = 0; r < expectedRows().size(); ++r)
            QCOMPARE(cells.at(r + 1).mid(0, 3), expectedRows().at(r));
    }

    void htmlTable() {
        ChatExport exporter(m_records, kAccount);
        const QString path = out("group.html");
        exporter.exportChat(kGroup, ChatExport::Format::Html, path, {});
        const QString page = QString::fromUtf8(fixture::readBytes(path));
        // A prefix match, since the cell goes on past the line break.
        QVERIFY(page.contains("<td>" + kOddNameHtml));
        // No raw bold tag anywhere shows that the name was written as entities in every place it
        // appears.
        QVERIFY(!page.contains("<b>"));
        for (const QStringList& row : expectedRows()) {
            // The odd name's row is left out because its cell holds more than kOddName's escaped
            // prefix.
            if (row.at(1) != kOddName)
                QVERIFY2(page.contains("<td>" + row.at(1) + "</td><td>" + row.at(2) + "</td>"),
                         qPrintable(row.join('|')));
        }
        // The member prefix on group messages must be cut from the content, whether the body was
        // stored plain or compressed.
        QVERIFY(!page.contains("wxid_a:"));
        QVERIFY(!page.contains(QChar::ReplacementCharacter));
        // This checks the raw bytes instead of the decoded text, so a byte sequence that is not
        // valid UTF-8 cannot slip past.
        QVERIFY(!fixture::readBytes(path).contains("\x28\xB5\x2F\xFD"));
    }

    void pages() {
        ChatExport exporter(m_records, kAccount);
        const QString path = out("pages.html");
        const QStringList written = exporter.exportChat(kGroup, ChatExport::Format::Pages, path, {});
        QCOMPARE(written, QStringList{path});
        const QString page = QString::fromUtf8(fixture::readBytes(path));
        // Who sent each block: the member's name where the group's name would stand.
        QVERIFY(page.contains("<td class=\"t2td1\">" + kOddNameHtml));
        QVERIFY(page.contains("<td class=\"t2td1\">wxid_c&nbsp;"));
        QVERIFY(page.contains("<td class=\"t2td1\">Bo nick&nbsp;"));
        QVERIFY(page.contains("<td class=\"t2td1\">我&nbsp;"));
        // The unreadable row keeps the group's name; the notice names nobody.
        QCOMPARE(page.count("<td class=\"t2td1\">周末群&nbsp;"), 1);
        QVERIFY(
            page.contains("<table class=\"t2 cn\"><tr><td class=\"t2td1\">&nbsp;&nbsp;&nbsp;&nbsp;<span "
                          "class=\"time\">"));
        for (const char* content :
             {"hello from Al", "hi from C", "压缩的话", "[压缩消息，暂无法读取]", "@解压的提示"})
            QVERIFY2(page.contains("<td class=\"t2td2\">" + QString(content) + "</td>"), qPrintable(content));
        QVERIFY(!page.contains("wxid_a:"));
        QVERIFY(!page.contains("<b>"));
        QVERIFY(!page.contains(QChar::ReplacementCharacter));
        QVERIFY(!fixture::readBytes(path).contains("\x28\xB5\x2F\xFD"));
    }
};

QTEST_GUILESS_MAIN(TestGroupExport)
#include "tst_GroupExport.moc"
