/*
 * Checks that MessageKindTable and the SQL built from it agree. For each type, a one-row table is
 * read through the grid statement from messageHead(), and its mes0 and type0 columns must equal
 * gridText() and typeCell(). A second case checks that MessageKinds::read gives every entry the
 * table's kind and, where the grid shows something other than the message, the same text. A last
 * case fixes the SQL list of prompt types.
 */
#include "browse/MessageKindTable.h"
#include "browse/MessageKinds.h"
#include "browse/MessageQuery.h"
#include "store/Database.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace Type = MessageKindTable::Type;

// The table speaks twice: through the grid statement's SQL and through the code that reads rows
// without it (exports, search, the text window). Both must say the same for every type.
class TestMessageKindTable : public QObject {
    Q_OBJECT
  private slots:
    void statementAgreesWithTheTable_data() {
        // Each row gives a type, a stored message, and the mes0 and type0 texts the statement must
        // produce; prompt types replace the message with an @ text.
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("mes0");
        QTest::addColumn<QString>("type0");
        QTest::newRow("text") << Type::kText << "hi"
                              << "hi" << QStringLiteral("文字");
        QTest::newRow("picture") << Type::kPicture << "<msg/>" << QStringLiteral("@双击打开图片")
                                 << QStringLiteral("图片");
        QTest::newRow("voice") << Type::kVoice << "<msg/>" << QStringLiteral("@双击播放语音")
                               << QStringLiteral("语音");
        QTest::newRow("mail") << Type::kMail << "<m/>"
                              << "<m/>" << QStringLiteral("邮件");
        QTest::newRow("suggestion") << Type::kFriendSuggestion << "x"
                                    << "x" << QStringLiteral("系统");
        QTest::newRow("sticker") << Type::kSticker << "<e/>"
                                 << "@Emoji"
                                 << "Emoji";
        QTest::newRow("call") << Type::kCall << "<v/>" << QStringLiteral("@视频通话")
                              << QStringLiteral("视频");
        QTest::newRow("system text") << Type::kSystemText << QStringLiteral("你撤回了一条消息")
                                     << QStringLiteral("@你撤回了一条消息") << QStringLiteral("提示");
        // App messages and notices show the stored message and have no type cell of their own.
        QTest::newRow("app message, no cell") << Type::kAppMessage << "<msg/>"
                                              << "<msg/>"
                                              << "";
        QTest::newRow("notice, no cell") << Type::kNotice << "<sysmsg/>"
                                         << "<sysmsg/>"
                                         << "";
        // Unknown and negative types fall back to the raw message, with no type cell.
        QTest::newRow("unknown type") << 12345 << "x"
                                      << "x"
                                      << "";
        QTest::newRow("negative type") << -3 << "x"
                                       << "x"
                                       << "";
    }

    void statementAgreesWithTheTable() {
        QFETCH(int, type);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath("chat.sqlite");
        // Creates the database file before open().
        QFile(path).open(QIODevice::WriteOnly);
        Database db;
        db.open(path);
        // A minimal Chat_x table; the statement is messageHead() followed by the table's suffix x.
        db.exec("create table Chat_x (Type integer, Message text, Des integer, CreateTime integer)");
        db.prepare("insert into Chat_x values (?, ?, 0, 0)").bind(1, type).bind(2, message).step();
        Statement row = db.prepare(MessageQuery::messageHead() + "x");
        QVERIFY(row.step());
        QTEST(row.value("mes0").toString(), "mes0");
        QTEST(row.value("type0").toString(), "type0");
        QTEST(MessageKindTable::gridText(type, message), "mes0");
        QTEST(MessageKindTable::typeCell(type), "type0");
        // type0 must be null exactly when hasTypeCell is false; the QTEST above compared only its
        // string form, which is empty both for null and for an empty string.
        QCOMPARE(MessageKindTable::hasTypeCell(type), !row.value("type0").isNull());
    }

    // The reader gives each type the table's kind (an app message's subtype aside), a type with a
    // prompt shows the grid's prompt, and inside a quote a type whose tag stands alone shows its tag.
    void readerFollowsTheTable_data() {
        QTest::addColumn<int>("type");
        // 16 table types, each run as a row named by its number.
        for (const int type : {Type::kText, Type::kPicture, Type::kVoice, Type::kMail, Type::kFriendRequest,
                               Type::kFriendSuggestion, Type::kCard, Type::kVideo, Type::kSticker,
                               Type::kLocation, Type::kAppMessage, Type::kCall, Type::kShortVideo,
                               Type::kCardOfAccount, Type::kSystemText, Type::kNotice})
            QTest::newRow(qPrintable(QString::number(type))) << type;
    }

    void readerFollowsTheTable() {
        QFETCH(int, type);
        const MessageKindTable::Entry* entry = MessageKindTable::find(type);
        QVERIFY(entry);
        // The kinds read by kind come from XML.
        const QString body = entry->readByKind ? "<msg/>" : "plain words";
        const MessageKinds::Parsed parsed = MessageKinds::read(type, body);
        QCOMPARE(MessageKinds::kindName(parsed.kind), MessageKindTable::kindName(entry->kind));
        // Where the grid shows something other than the stored message, read() must give the same
        // display text as the table.
        if (entry->gridText != MessageKindTable::GridText::Message)
            QCOMPARE(parsed.displayText, MessageKindTable::gridText(type, body));
        // Types marked tagOnly give just their kind's tag as short text.
        if (entry->tagOnly)
            QCOMPARE(MessageKinds::shortText(type, "<msg/>"), MessageKindTable::kindTag(entry->kind));
    }

    // The prompt types are 3, 34, 47 and 50, the same types that get @ prompts in
    // statementAgreesWithTheTable_data (picture, voice, sticker, call).
    void promptTypesInSql() { QCOMPARE(MessageKindTable::promptTypesSql(), QString("(3, 34, 47, 50)")); }
};

QTEST_GUILESS_MAIN(TestMessageKindTable)
#include "tst_MessageKindTable.moc"
