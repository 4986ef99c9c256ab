// Double-click on the message kinds of current records, over the fixture's chat of every kind: the
// video window, a file opened or copied from the record folder, a link offered to the browser (web
// addresses only), a forwarded record's items, a location's web map, and readable text for the rest.
#include "ChatDb.h"
#include "KindsChat.h"
#include "RecordFixture.h"
#include "ScriptedDialogs.h"

#include "base/IniSettings.h"
#include "browse/ChatBrowser.h"
#include "browse/MessageActions.h"
#include "browse/MessageOpen.h"
#include "store/StoreLayout.h"

#include <QDir>
#include <QTest>
#include <QUrl>

using namespace fixture;

namespace {

// Each of these local ids names a hostile row that initTestCase appends to the fixture's chat;
// they must differ from the fixture's own ids, because rowOf returns the first row that carries a
// given id.
constexpr qint64 kHostileFileExt = 101;     // <fileext>../../x</fileext>
constexpr qint64 kFileBehindLink = 102;     // OpenData/<hash>/102.pdf is a link to a file outside
constexpr qint64 kScriptLink = 103;         // <url>javascript:alert(1)</url>
constexpr qint64 kTraversingFileExt = 104;  // <fileext>pdf/../../..</fileext>, and 104.pdf exists

// Builds the body of a file message with a fixed total length of 10. arg(title, ext) fills %1 and
// %2 in one pass, so a % inside the title is not filled again, and both values go into the XML as
// they stand, unescaped: fileBody("t.pdf", "pdf/../../..") gives <title>t.pdf</title> and
// <fileext>pdf/../../..</fileext>.
QString fileBody(const QString& title, const QString& ext) {
    return QStringLiteral(
               "<msg><appmsg appid=\"\" sdkver=\"0\"><title>%1</title><type>6</type><appattach>"
               "<totallen>10</totallen><fileext>%2</fileext></appattach></appmsg></msg>")
        .arg(title, ext);
}

}  // namespace

// initTestCase builds a single chat, and every slot then opens rows of it through m_actions while
// the hooks record what would have opened. All slots share m_dialogs and the recorded lists, so
// each slot clears what it checks before it opens anything.
class TestOpenMessageKinds : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void opensEachKind_data();
    void opensEachKind();
    void fileOpensWithTheDesktopProgram();
    void fileCopyComesFromTheRecordFolder();
    void fileCopyCancelled();
    void linkOfferedOnlyWhenAsked();
    void forwardedRecordListsItsItems();
    void copyNames_data();
    void copyNames();

  private:
    // Scans the loaded model from the top for the first row whose LocalId column equals localId,
    // and gives -1 when no row has it.
    int rowOf(qint64 localId);
    // A -1 row from an unknown id is passed to openMessage unchanged, which is why opensEachKind
    // checks rowOf first.
    void open(qint64 localId) { m_actions->openMessage(rowOf(localId)); }

    // Lies outside the record folder and holds the link target secret.pdf and the copy targets;
    // fileCopyComesFromTheRecordFolder expects copy.pdf and secret.pdf to be its only files.
    QTemporaryDir m_outside;
    ChatDb m_chat;
    // Created in initTestCase rather than here, because its path depends on m_chat.folder().
    std::unique_ptr<IniSettings> m_settings;
    // Tests queue its answers to questions and save dialogs, then read back the boxes, save-dialog
    // starts and addresses it recorded.
    ScriptedDialogs m_dialogs;
    ChatBrowser m_browser;
    QString m_hash;
    QString m_account;
    // Declared after m_browser, m_dialogs and m_settings, so it is destroyed before the objects
    // that were handed to its constructor.
    std::unique_ptr<MessageActions> m_actions;
    QStringList m_texts;
    QStringList m_videos;
    QList<MessageKinds::Parsed> m_records;
};

void TestOpenMessageKinds::initTestCase() {
    // The settings file lives in the chat's own folder, so nothing is written outside the fixture.
    m_settings = std::make_unique<IniSettings>(m_chat.folder() + "/VeskWX.Dat");
    QList<ChatRow> rows;
    // Copies each fixture message into a ChatRow, with fields in the order createTime, des, type,
    // message, local id, server id.
    for (const Message& message : KindsChat::contact().messages)
        rows.append({message.createTime, message.des, message.type, message.message, message.mesLocalId,
                     message.mesSvrId});
    // The four hostile rows are type 49, sixty seconds apart, with server ids 1 to 4, and carry
    // the group's member prefix ahead of their XML just as the fixture's group rows do.
    rows.append({1'372'600'000, 1, 49, "wxid_member_a:\n" + fileBody("x", "../../x"), kHostileFileExt, 1});
    rows.append(
        {1'372'600'060, 1, 49, "wxid_member_a:\n" + fileBody("linked.pdf", "pdf"), kFileBehindLink, 2});
    rows.append(
        {1'372'600'120, 1, 49,
         "wxid_member_a:\n<msg><appmsg><title>点我</title><type>5</type><url>javascript:alert(1)</url>"
         "</appmsg></msg>",
         kScriptLink, 3});
    rows.append({1'372'600'180, 1, 49, "wxid_member_a:\n" + fileBody("t.pdf", "pdf/../../.."),
                 kTraversingFileExt, 4});
    // The returned hash names the chat's table; attachmentPath and the chatHash hook both key on
    // it.
    m_hash = m_chat.addChat(KindsChat::userName(), rows);
    // The trailing slash is part of the account path that the accountPath hook hands out.
    m_account = m_chat.folder() + "/account/";
    KindsChat::writeMedia(m_account);
    const QString outsideFile = m_outside.filePath("secret.pdf");
    writeBytes(outsideFile, "outside the record folder");
    // QFile::link returns false when the link cannot be made, and that fails the whole test case's
    // setup.
    QVERIFY(QFile::link(outsideFile, StoreLayout::attachmentPath(m_account, m_hash, "102", "pdf")));
    // A real file inside the record folder, so the cleaned name of row 104 has something to open.
    writeBytes(StoreLayout::attachmentPath(m_account, m_hash, "104", "pdf"), "%PDF-1.4 cleaned name");

    // The group's rows lose their "<member>:\n" as the window's chat shows them.
    m_browser.setRowTexts(
        [](const QString&) { return MessageRowText(KindsChat::userName(), GroupMemberNames()); });
    m_browser.setDatabase(&m_chat.db);
    // The hooks capture each window or record that would open, instead of showing it.
    MessageActions::Hooks hooks;
    hooks.openTextWindow = [this](const QString& text) { m_texts << text; };
    hooks.openVideoPlayer = [this](const QString& localId) { m_videos << localId; };
    hooks.openForwardedRecord = [this](const MessageKinds::Parsed& record) { m_records << record; };
    // accountPath and chatHash are lambdas, so they read the members at the moment they are
    // called, not when the hooks are built.
    hooks.accountPath = [this] { return m_account; };
    hooks.chatHash = [this] { return m_hash; };
    // Built only after every hook is filled, since the hooks are passed in here.
    m_actions = std::make_unique<MessageActions>(m_browser, m_dialogs, *m_settings, nullptr, hooks);
    // Loaded last, after the row texts and the database are set; a false result fails setup.
    QVERIFY(m_browser.loadChat(m_hash));
}

int TestOpenMessageKinds::rowOf(qint64 localId) {
    MessageModel& messages = m_browser.messages();
    for (int row = 0; row < messages.rowCount(); ++row) {
        if (messages.value(row, MessageModel::LocalId).toLongLong() == localId)
            return row;
    }
    return -1;
}

// An empty cell means "none expected". A text of "*" means any readable text, which opensEachKind
// then checks against MessageKinds::displayText.
void TestOpenMessageKinds::opensEachKind_data() {
    QTest::addColumn<qint64>("localId");
    QTest::addColumn<QString>("video");     // the local id handed to the video window
    QTest::addColumn<QString>("caption");   // the box shown, if any
    QTest::addColumn<QString>("boxHolds");  // a part of its text
    QTest::addColumn<QString>("text");      // the text window's text, if it opens
    // The expected text keeps its angle brackets literally: the text window gets the text the grid
    // shows, without escaping.
    QTest::newRow("text keeps the grid's text") << qint64(KindsChat::Id::Text) << ""
                                                << ""
                                                << ""
                                                << "周六早上八点在山脚集合 <别迟到>";
    // The video window is handed the row's local id as a string, even when only the still or
    // nothing at all is stored.
    QTest::newRow("video") << qint64(KindsChat::Id::Video) << "21"
                           << ""
                           << ""
                           << "";
    QTest::newRow("video with only its still") << qint64(KindsChat::Id::VideoThumbOnly) << "22"
                                               << ""
                                               << ""
                                               << "";
    QTest::newRow("short video with nothing") << qint64(KindsChat::Id::VideoNothing) << "23"
                                              << ""
                                              << ""
                                              << "";
    // A missing file shows a box naming the file's title, and no text window opens.
    QTest::newRow("missing file") << qint64(KindsChat::Id::MissingFile) << ""
                                  << "警告"
                                  << "该文件不在记录文件夹中：会议纪要.docx"
                                  << "";
    // A climbing extension, and on the next row a file reached through a link out, both get the
    // same box as a missing file.
    QTest::newRow("file extension that climbs") << kHostileFileExt << ""
                                                << "警告"
                                                << "该文件不在记录文件夹中"
                                                << "";
    QTest::newRow("file behind a link out") << kFileBehindLink << ""
                                            << "警告"
                                            << "该文件不在记录文件夹中"
                                            << "";
    // Links, music and mini programs ask in a box that holds the address or title; opensEachKind
    // declines the question, so nothing opens.
    QTest::newRow("link") << qint64(KindsChat::Id::Link) << ""
                          << "链接"
                          << "https://mp.weixin.example/s?__biz=MzA3&mid=2650&idx=1&sn=8c1f"
                          << "";
    QTest::newRow("music") << qint64(KindsChat::Id::Music) << ""
                           << "链接"
                           << "https://y.music.example/v8/playsong.html?songmid=003ycF"
                           << "";
    QTest::newRow("mini program") << qint64(KindsChat::Id::MiniProgram) << ""
                                  << "链接"
                                  << "周六山区天气"
                                  << "";
    // A script address gets no box at all; its readable text goes to the text window instead.
    QTest::newRow("script address stays text") << kScriptLink << ""
                                               << ""
                                               << ""
                                               << "[链接] 点我";
    // The location box lists the name, the address, and the latitude and longitude to six
    // decimals.
    QTest::newRow("location")
        << qint64(KindsChat::Id::Location) << ""
        << "位置"
        << "八达岭长城 北门停车场\n北京市延庆区八达岭镇G6京藏高速\n纬度 40.358510，经度 116.016440"
        << "";
    QTest::newRow("transfer shows its text") << qint64(KindsChat::Id::TransferSent) << ""
                                             << ""
                                             << ""
                                             << "*";
    QTest::newRow("card shows its text") << qint64(KindsChat::Id::Card) << ""
                                         << ""
                                         << ""
                                         << "*";
    QTest::newRow("quote shows its text") << qint64(KindsChat::Id::QuoteOfFile) << ""
                                          << ""
                                          << ""
                                          << "*";
    QTest::newRow("recall shows its text") << qint64(KindsChat::Id::Recall) << ""
                                           << ""
                                           << ""
                                           << "*";
    QTest::newRow("invitation shows its text") << qint64(KindsChat::Id::InviteTemplate) << ""
                                               << ""
                                               << ""
                                               << "*";
}

void TestOpenMessageKinds::opensEachKind() {
    QFETCH(qint64, localId);
    QFETCH(QString, video);
    QFETCH(QString, caption);
    QFETCH(QString, boxHolds);
    QFETCH(QString, text);
    m_texts.clear();
    m_videos.clear();
    m_dialogs.boxes.clear();
    m_dialogs.openedUrls.clear();
    m_dialogs.answers = {Dialogs::Answer::No};  // a question is declined: nothing leaves the program
    QVERIFY(rowOf(localId) >= 0);
    open(localId);
    QCOMPARE(m_videos, video.isEmpty() ? QStringList() : QStringList{video});
    // Rows that expect no box expect an empty last caption.
    QCOMPARE(m_dialogs.lastCaption(), caption);
    if (!boxHolds.isEmpty())
        QVERIFY2(m_dialogs.lastText().contains(boxHolds), qPrintable(m_dialogs.lastText()));
    QVERIFY(m_dialogs.openedUrls.isEmpty());
    if (text == "*") {
        // Readable text: what the reader shows, never the stored XML.
        QCOMPARE(m_texts.size(), 1);
        QVERIFY(!m_texts.first().isEmpty());
        QVERIFY2(!m_texts.first().contains('<'), qPrintable(m_texts.first()));
        // The body comes from the model's message field, so the comparison follows the reader's
        // own path: displayText of the row's type and body.
        const QString body = m_browser.messages().field(rowOf(localId), "message").toString();
        QCOMPARE(m_texts.first(),
                 MessageKinds::displayText(
                     m_browser.messages().value(rowOf(localId), MessageModel::Type).toInt(), body));
    } else {
        QCOMPARE(m_texts, text.isEmpty() ? QStringList() : QStringList{text});
    }
}

void TestOpenMessageKinds::fileOpensWithTheDesktopProgram() {
    m_dialogs.openedUrls.clear();
    // Yes to the file's question opens the attachment with the desktop program.
    m_dialogs.answers = {Dialogs::Answer::Yes};
    open(KindsChat::Id::File);
    QCOMPARE(m_dialogs.lastCaption(), "文件");
    QVERIFY(m_dialogs.lastText().startsWith("登山路线.pdf ("));
    const QString attachment = StoreLayout::attachmentPath(m_account, m_hash, "13", "pdf");
    // The opened address is the file URL of attachment 13.pdf in the record folder.
    QCOMPARE(m_dialogs.openedUrls, QStringList{QUrl::fromLocalFile(attachment).toString()});

    // An extension that tries to climb is cleaned to letters: the record folder's 104.pdf opens.
    m_dialogs.openedUrls.clear();
    m_dialogs.answers = {Dialogs::Answer::Yes};
    // Row 104's extension pdf/../../.. is cleaned to pdf, so 104.pdf opens instead of a path
    // outside the folder.
    open(kTraversingFileExt);
    QCOMPARE(
        m_dialogs.openedUrls,
        QStringList{
            QUrl::fromLocalFile(StoreLayout::attachmentPath(m_account, m_hash, "104", "pdf")).toString()});
}

void TestOpenMessageKinds::fileCopyComesFromTheRecordFolder() {
    const QString target = m_outside.filePath("copy.pdf");
    // A file of the same name already exists; the copy must overwrite it.
    writeBytes(target, "an older file of that name");
    m_dialogs.saveStarts.clear();
    // No to the question leads to the save dialog, and the queued save answer picks the target.
    m_dialogs.answers = {Dialogs::Answer::No};
    m_dialogs.saveAnswers = {target};
    open(KindsChat::Id::File);
    // The save dialog starts from the attachment's title.
    QCOMPARE(m_dialogs.saveStarts, QStringList{KindsChat::attachmentTitle()});
    QCOMPARE(readBytes(target), KindsChat::attachmentBytes());
    // No other file appears next to the copy, and secret.pdf is left as it was.
    QCOMPARE(QDir(m_outside.path()).entryList(QDir::Files), QStringList({"copy.pdf", "secret.pdf"}));

    // A target that cannot be written says so and leaves nothing behind.
    const QString unwritable = m_outside.filePath("no/such/folder/copy.pdf");
    m_dialogs.answers = {Dialogs::Answer::No};
    m_dialogs.saveAnswers = {unwritable};
    open(KindsChat::Id::File);
    // The box text is the failure text, then "\r", then the target path.
    QCOMPARE(m_dialogs.lastText(), MessageOpen::copyFailedText() + "\r" + unwritable);
    QVERIFY(!QFile::exists(unwritable));
}

void TestOpenMessageKinds::fileCopyCancelled() {
    m_dialogs.saveStarts.clear();
    m_dialogs.openedUrls.clear();
    // Cancel ends the matter: no save dialog starts and nothing opens.
    m_dialogs.answers = {Dialogs::Answer::Cancel};
    open(KindsChat::Id::File);
    QVERIFY(m_dialogs.saveStarts.isEmpty());
    QVERIFY(m_dialogs.openedUrls.isEmpty());
    // No chosen name: nothing is written.
    m_dialogs.answers = {Dialogs::Answer::No};
    m_dialogs.saveAnswers.clear();
    open(KindsChat::Id::File);
    QCOMPARE(m_dialogs.saveStarts.size(), 1);
    QCOMPARE(QDir(m_outside.path()).entryList(QDir::Files).contains("登山路线.pdf"), false);
}

void TestOpenMessageKinds::linkOfferedOnlyWhenAsked() {
    // openedUrls is not cleared between the three opens, so its size counts what has opened so
    // far.
    m_dialogs.openedUrls.clear();
    m_dialogs.answers = {Dialogs::Answer::Yes};
    open(KindsChat::Id::Link);
    // The link's address is opened exactly as stored.
    QCOMPARE(m_dialogs.openedUrls,
             QStringList{"https://mp.weixin.example/s?__biz=MzA3&mid=2650&idx=1&sn=8c1f"});
    m_dialogs.answers = {Dialogs::Answer::Yes};
    open(KindsChat::Id::Location);
    QCOMPARE(m_dialogs.openedUrls.size(), 2);
    // The location opens a web map address built from the latitude and longitude at six decimals.
    QVERIFY(m_dialogs.openedUrls.last().startsWith(
        "https://www.openstreetmap.org/?mlat=40.358510&mlon=116.016440"));
    m_dialogs.answers = {Dialogs::Answer::Yes};
    open(kScriptLink);
    // The size stays 2: the script address asks no question, so the queued Yes is never used and
    // nothing opens.
    QCOMPARE(m_dialogs.openedUrls.size(), 2);
}

// The hook receives the parsed record; text items keep angle brackets as plain text.
void TestOpenMessageKinds::forwardedRecordListsItsItems() {
    m_records.clear();
    open(KindsChat::Id::Forwarded);
    QCOMPARE(m_records.size(), 1);
    const MessageKinds::Parsed& record = m_records.first();
    QCOMPARE(record.items.size(), 5);
    QCOMPARE(record.items.at(0).sender, "阿A");
    QCOMPARE(record.items.at(0).text, "明天几点出发？");
    QCOMPARE(record.items.at(1).text, "七点半 <早点到>");
    // Item 4 holds its nested record as raw XML, which readForwardedRecord parses only when asked;
    // here that gives 2 items.
    QVERIFY(record.items.at(4).nestedRecord.contains("<recordinfo>"));
    const MessageKinds::Parsed nested = MessageKinds::readForwardedRecord(record.items.at(4).nestedRecord);
    QCOMPARE(nested.items.size(), 2);
    QCOMPARE(nested.items.at(1).text, "收到");
}

// The title is kept when it already ends in the extension, and otherwise the extension is
// appended. Separators and dots are dropped, so "../../etc/passwd" becomes "etcpasswd". A title of
// only dots falls back to the local id, giving 13.pdf. Reserved and control characters are
// removed, an empty extension adds no dot, and a hostile extension is cleaned to pdf.
void TestOpenMessageKinds::copyNames_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("ext");
    QTest::addColumn<QString>("name");
    QTest::newRow("title with its extension") << "登山路线.pdf"
                                              << "pdf"
                                              << "登山路线.pdf";
    QTest::newRow("title without it") << "报告"
                                      << "docx"
                                      << "报告.docx";
    QTest::newRow("separators and climbs") << "../../etc/passwd"
                                           << "txt"
                                           << "etcpasswd.txt";
    QTest::newRow("only dots") << "..."
                               << "pdf"
                               << "13.pdf";
    QTest::newRow("reserved characters") << "a:b*c?\"d<e>f|g\\h"
                                         << ""
                                         << "abcdefgh";
    QTest::newRow("control characters") << "a\nb\tc"
                                        << "zip"
                                        << "abc.zip";
    QTest::newRow("hostile extension") << "x"
                                       << "pdf/../../.."
                                       << "x.pdf";
}

void TestOpenMessageKinds::copyNames() {
    QFETCH(QString, title);
    QFETCH(QString, ext);
    QFETCH(QString, name);
    MessageKinds::Parsed file;
    file.title = title;
    file.fileExt = ext;
    // "13" is the local id that copyName falls back to when nothing is left of the title.
    QCOMPARE(MessageOpen::copyName(file, "13"), name);
}

QTEST_MAIN(TestOpenMessageKinds)
#include "tst_OpenMessageKinds.moc"
