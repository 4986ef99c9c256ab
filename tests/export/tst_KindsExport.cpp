// The paged export of the message kinds of current records: the fixture's chat of every kind through
// the command line's exporter (what "chat … --format pages" runs), and a table of hostile rows
// through the page writer itself.
#include "ArchiveReader.h"
#include "FolderSnapshot.h"
#include "KindsChat.h"
#include "ListExportRows.h"
#include "RecordFixture.h"

#include "export/ChatExport.h"
#include "export/KindBlocks.h"
#include "export/MediaExport.h"
#include "export/PagedExport.h"
#include "store/Md5Hex.h"
#include "store/StoreLayout.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace fixture;

namespace {

// Its Md5Hex, not the id itself, names the account folder under the records path.
const QString kOwner = QStringLiteral("wxid_demo_owner_1");

}  // namespace

// initTestCase exports the kinds chat once into m_out. The first four checks read that shared page
// and folder. The other checks build their own temporary folders and do not depend on that output.
class TestKindsExport : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void pagesCarryFilmAndFileUnderSafeNames();
    void pagesShowEveryKindWithoutXml();
    void onlyWebAddressesBecomeLinks();
    void noticesBelongToNobody();
    void mediaCanBeLeftOut();
    void archivesCarryFilmAndFile_data();
    void archivesCarryFilmAndFile();
    void archivesRefuseLinkedFiles();
    void hostileRowsWriteNothingOutside_data();
    void hostileRowsWriteNothingOutside();

  private:
    // Holds both the fixture records folder and the shared export folder out/.
    QTemporaryDir m_dir;
    QString m_records;
    QString m_code;
    // The account folder inside the records folder, where the database and media are written.
    QString m_account;
    // Md5Hex of the chat's user name; names the per-chat folders of media, both in the account and
    // in the export.
    QString m_hash;
    QString m_out;
    // The exported page's text, read once so that each check searches the same string.
    QString m_page;
    // The first message's CreateTime as text; copied media are named with the local id, an
    // underscore and this stamp.
    QString m_stamp;
};

void TestKindsExport::initTestCase() {
    m_records = m_dir.filePath("records");
    m_code = Md5Hex(kOwner);
    m_account = StoreLayout::accountPath(m_records, m_code);
    ModernContact bob;
    bob.userName = "bob_smith";
    bob.nickName = "Bob";
    bob.type = 4;
    const ModernContact chat = KindsChat::contact();
    createModernAccount(m_account, QList<ModernContact>{chat, bob} + KindsChat::members(), 1);
    KindsChat::writeMedia(m_account);
    m_hash = Md5Hex(KindsChat::userName());
    // The stamp comes from messages.first(), so reordering the fixture's messages changes every
    // expected media name.
    m_stamp = QString::number(chat.messages.first().createTime);

    m_out = m_dir.filePath("out/");
    ChatExport exporter(m_records, m_code);
    const QStringList written =
        exporter.exportChat(KindsChat::userName(), ChatExport::Format::Pages, m_out + "kinds.html", {});
    // The paged export of this chat fits one page, so exportChat reports just the chosen file.
    QCOMPARE(written, QStringList{m_out + "kinds.html"});
    m_page = QString::fromUtf8(readBytes(m_out + "kinds.html"));
    QVERIFY(!m_page.isEmpty());
}

void TestKindsExport::pagesCarryFilmAndFileUnderSafeNames() {
    // In export names, the local id in the source media path comes before the chat's stamp, for
    // example 21_ followed by m_stamp.
    const QString film = "Video/" + m_hash + "/21_" + m_stamp + ".mp4";
    const QString poster = "Video/" + m_hash + "/21_" + m_stamp + ".jpg";
    const QString attachment = "Files/" + m_hash + "/13_" + m_stamp + ".pdf";
    const QStringList media = {attachment,
                               "Img/" + m_hash + "/2_" + m_stamp + ".jpg",
                               "Location/" + m_hash + "/24_" + m_stamp + ".jpg",
                               poster,
                               "Video/" + m_hash + "/22_" + m_stamp + ".jpg",
                               film};
    QStringList expected = media;
    expected << "kinds.html";
    expected.sort();
    // The listing must match exactly, so a missing film or file must not leave an empty or partial
    // copy behind.
    QCOMPARE(FolderSnapshot::paths(m_out), expected);
    // Copies, byte for byte, of the record folder's files.
    QCOMPARE(readBytes(m_out + attachment), KindsChat::attachmentBytes());
    QCOMPARE(readBytes(m_out + film), readBytes(StoreLayout::videoPath(m_account, m_hash, "21")));
    QCOMPARE(readBytes(m_out + poster), readBytes(StoreLayout::videoThumbnailPath(m_account, m_hash, "21")));

    // The film uses its still as poster and does not preload, so opening the page reads no video
    // data.
    QVERIFY(m_page.contains("<video controls preload=\"none\" poster=\"" + poster + "\" src=\"" + film +
                            "\"></video>"));
    QVERIFY(m_page.contains("<a href=\"" + attachment + "\" download=\"\">登山路线.pdf</a>"));
    // The film that only has its still shows the still; the one with nothing says so.
    QVERIFY(m_page.contains("<img src=\"Video/" + m_hash + "/22_" + m_stamp + ".jpg\" class=\"pic\""));
    QCOMPARE(m_page.count("视频文件不在记录文件夹中"), 2);
    // The missing attachment keeps its name and size but gets a notice in place of a link.
    QVERIFY(
        m_page.contains("会议纪要.docx</span><span class=\"ksize\">(47.1 KB)</span><span "
                        "class=\"noex\">文件不在记录文件夹中</span>"));
}

void TestKindsExport::pagesShowEveryKindWithoutXml() {
    // Neither raw nor escaped XML, nor member ids or template placeholders, may reach the page for
    // any kind.
    for (const char* markup : {"<?xml", "&lt;?xml", "<msg", "&lt;msg", "appmsg", "CDATA", "recordinfo",
                               "sysmsg", "wxid_member_", "$username$"})
        QVERIFY2(!m_page.contains(QLatin1String(markup)), markup);
    // Text taken from the XML must come out entity-escaped, which is why several expected strings
    // carry &lt;, &gt; and &amp;.
    for (const QString& text :
         QStringList{"春季登山装备清单：从入门到进阶",  // link card, description and source
                     "十件必备装备，一次说清楚 &lt;不要错过&gt; &amp; 收藏",
                     "山野户外",
                     "山丘",
                     "李宗盛",  // music
                     "周六山区天气：多云转晴 12~21℃",
                     "天气小助手",                // mini program
                     "清晨五点的云海，值得早起",  // channels post
                     "拍了拍我",                  // pat
                     "好的，我周六去",            // a quote: the reply, then the quoted block
                     "<blockquote class=\"kquote\"><span class=\"ksender\">成员B</span><div "
                     "class=\"ktext\">周六早上八点在山脚集合 &lt;别迟到&gt;</div></blockquote>",
                     "<div class=\"ktext\">[图片]</div></blockquote>",
                     "[链接] 春季登山装备清单：从入门到进阶</div></blockquote>",
                     "阿A和成员B的聊天记录",  // forwarded record, with its nested record as an inner list
                     "七点半 &lt;早点到&gt;",
                     "装备清单发群里了",
                     "<ul class=\"kitems\"><li><span "
                     "class=\"ksender\">成员B</span><span class=\"time\">2013-6-27 20:01</span>",
                     "<span class=\"kamount\">￥200.00</span><span class=\"kstate\">发起转账</span>",
                     "已收款",
                     "已退还",
                     "门票和车费",           // transfers
                     "周末快乐，登山顺利",   // red packet
                     "[应用消息] 徒步笔记",  // another app message
                     "八达岭长城 北门停车场",
                     "北京市延庆区八达岭镇G6京藏高速",  // location
                     "[名片] 赵磊 (zhaolei_88)",        // card
                     "撤回了一条消息",
                     "&quot;阿A&quot;邀请&quot;成员B、Robert Smith&quot;加入了群聊"})
        QVERIFY2(m_page.contains(text), qPrintable(text));
}

void TestKindsExport::onlyWebAddressesBecomeLinks() {
    // Group 1 is the href and group 2 holds the rest of the opening tag, where rel must appear.
    static const QRegularExpression anchor("<a href=\"([^\"]*)\"([^>]*)>");
    int web = 0;
    for (auto it = anchor.globalMatch(m_page); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString href = match.captured(1);
        // Only the http and https schemes count as web links, and each needs rel noopener
        // noreferrer. Any other anchor must point at a local copy under Img/ or Files/.
        if (href.startsWith("https://") || href.startsWith("http://")) {
            ++web;
            QVERIFY2(match.captured(2).contains("rel=\"noopener noreferrer\""),
                     qPrintable(match.captured(0)));
        } else {
            QVERIFY2(href.startsWith("Img/") || href.startsWith("Files/"), qPrintable(href));
        }
    }
    // The link, the music, both mini programs, the channels post, the forwarded record's link, the map.
    QCOMPARE(web, 7);
    // The map link is built from the coordinates with six decimals; the & between them is written
    // as &amp; inside the attribute.
    QVERIFY(
        m_page.contains("<a href=\"https://www.openstreetmap.org/?mlat=40.358510&amp;mlon=116.016440#map=16/"
                        "40.358510/116.016440\" target=\"_blank\" rel=\"noopener noreferrer\">"));

    // Anything but http and https stays text.
    for (const QString& url :
         {QStringLiteral("javascript:alert(1)"), QStringLiteral(" JavaScript:alert(1)"),
          QStringLiteral("file:///etc/passwd"), QStringLiteral("data:text/html,<b>x</b>"),
          QStringLiteral("weixin://dl/business"), QString()}) {
        QString out;
        KindBlocks::appendWebLink(out, url, "标题 <b>");
        QCOMPARE(out, QStringLiteral("标题 &lt;b&gt;"));
    }
    QString quoted;
    // Quotes and angle brackets in an allowed address are escaped inside href, so they cannot
    // close the attribute.
    KindBlocks::appendWebLink(quoted, "https://example.org/?a=\"><script>", "t");
    QCOMPARE(quoted,
             QStringLiteral("<a href=\"https://example.org/?a=&quot;&gt;&lt;script&gt;\" target=\"_blank\" "
                            "rel=\"noopener noreferrer\">t</a>"));
}

void TestKindsExport::noticesBelongToNobody() {
    // The recall and the invitation start with the group's own name, the name change with nothing;
    // none of the three names the group or a member above it.
    QCOMPARE(m_page.count("<table class=\"t2 cn\"><tr><td class=\"t2td1\">&nbsp;"), 3);
    // The chat's user name appears nowhere in the page, not even inside a link or attribute.
    QVERIFY(!m_page.contains(KindsChat::userName()));
    QVERIFY(!m_page.contains("<td class=\"t2td1\">" + KindsChat::nickName()));
}

// Builds rows for the film and file messages alone and runs the page writer with both media kinds
// turned off.
void TestKindsExport::mediaCanBeLeftOut() {
    QTemporaryDir out;
    ListExportRows rows;
    for (const Message& message : KindsChat::contact().messages) {
        if (message.mesLocalId != KindsChat::Id::Video && message.mesLocalId != KindsChat::Id::File)
            continue;
        // Cuts the member prefix up to the first colon and line break, so the XML body serves as
        // both content and raw field.
        QString body = message.message.mid(message.message.indexOf(":\n") + 2);
        rows.rows.append({"对方", "t", message.type, body, QString::number(message.mesLocalId), body});
    }
    MediaExport::Settings settings;
    settings.accountPath = m_account;
    settings.chatHash = m_hash;
    settings.stamp = "1";
    settings.outputFolder = out.path() + "/";
    MediaExport media(settings);
    PagedExport::Options options;
    options.chosenFile = out.filePath("p.html");
    // A template with only the title placeholder keeps the page small, and the checks look only at
    // the message blocks.
    options.pageTemplate = "{@title}";
    options.faceFolderUrl = "face/";
    // With films and files off, nothing is copied; the page has to say that these were not chosen.
    options.videos = false;
    options.files = false;
    PagedExport(options, media).run(rows);
    // Only the page may be in the folder, so this also proves that no empty media folders are
    // made.
    QCOMPARE(FolderSnapshot::paths(out.path()), QStringList{"p.html"});
    const QString page = QString::fromUtf8(readBytes(out.filePath("p.html")));
    QVERIFY(page.contains("您没有选择导出视频！"));
    QVERIFY(page.contains("您没有选择导出文件！"));
    QVERIFY(!page.contains("<video"));
}

void TestKindsExport::hostileRowsWriteNothingOutside_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("localId");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("plant");   // a file made in the record folder first: "link:", "file:"
    QTest::addColumn<QString>("copied");  // the one copy expected, relative to the export folder
    // %1 is the title and %2 the extension; totallen 3 matches the three bytes written by a file:
    // plant.
    const QString file =
        "<msg><appmsg><title>%1</title><type>6</type><appattach><totallen>3</totallen>"
        "<fileext>%2</fileext></appattach></appmsg></msg>";
    const QString video = "<msg><videomsg playlength=\"3\"/></msg>";
    // The climbing extension must not leave the chat's folder: the source is found as 31.x and
    // copied to 31_9.x in the export.
    QTest::newRow("extension ../../x")
        << 49 << "31" << file.arg("../../x", "../../x") << "file:OpenData/H/31.x"
        << "Files/H/31_9.x";
    // An extension with path parts still gives a copy named .pdf, and nothing lands above the
    // export folder.
    QTest::newRow("extension pdf/../../..")
        << 49 << "32" << file.arg("a.pdf", "pdf/../../..") << "file:OpenData/H/32.pdf"
        << "Files/H/32_9.pdf";
    // With no extension given, the title's .sh and its ../ parts are not used; the source is
    // looked for as .dat and copied under that name.
    QTest::newRow("title that climbs, no extension")
        << 49 << "33" << file.arg("../../../../evil.sh", "") << "file:OpenData/H/33.dat"
        << "Files/H/33_9.dat";
    // A symbolic link to the file outside must not be followed, so no copy is made.
    QTest::newRow("attachment is a link out")
        << 49 << "34" << file.arg("s.pdf", "pdf") << "link:OpenData/H/34.pdf"
        << "";
    // Nothing planted: the page is written, but no copy is expected.
    QTest::newRow("attachment missing") << 49 << "35" << file.arg("m.pdf", "pdf") << ""
                                        << "";
    QTest::newRow("film is a link out") << 43 << "36" << video << "link:Video/H/36.mp4"
                                        << "";
    // A link is refused even when its target is inside the account.
    QTest::newRow("film is a link inside") << 43 << "37" << video << "innerlink:Video/H/37.mp4"
                                           << "";
    // A local id with ../ parts must not reach the outside file at the root of the temporary
    // folder.
    QTest::newRow("local id climbs") << 43 << "../../../outside" << video << ""
                                     << "";
    // As above, but for a file row: with the txt extension the climbing id would name outside.txt.
    QTest::newRow("local id climbs to a file") << 49 << "../../../outside" << file.arg("x", "txt") << ""
                                               << "";
    // The chat's whole attachment folder is replaced by a link to a folder outside that holds a
    // matching 38.pdf.
    QTest::newRow("folder of attachments is a link out")
        << 49 << "38" << file.arg("f.pdf", "pdf") << "folderlink:OpenData/H"
        << "";
    // A 200000-character title must not break the copy, which is named only by the local id and
    // the stamp.
    QTest::newRow("huge title") << 49 << "39" << file.arg(QString(200000, 'a'), "pdf")
                                << "file:OpenData/H/39.pdf"
                                << "Files/H/39_9.pdf";
    // A link card whose address uses a script scheme must not become an anchor.
    QTest::newRow("script address")
        << 49 << "40"
        << "<msg><appmsg><title>t</title><type>5</type><url>javascript:alert(1)</url>"
           "</appmsg></msg>"
        << ""
        << "";
}

void TestKindsExport::hostileRowsWriteNothingOutside() {
    QFETCH(int, type);
    QFETCH(QString, localId);
    QFETCH(QString, body);
    QFETCH(QString, plant);
    QFETCH(QString, copied);
    QTemporaryDir root;
    const QString hash = "0123456789abcdef0123456789abcdef";
    const QString account = root.filePath("acc/");
    const QString outside = root.filePath("outside");
    QDir().mkpath(account);
    writeBytes(outside, "secret");
    writeBytes(root.filePath("outside.txt"), "secret");
    // H stands for the chat hash in the table; section(':', 1) keeps the path after the kind of
    // plant.
    const QString planted = QString(plant).replace("H", hash);
    const QString path = account + planted.section(':', 1);
    QDir().mkpath(QFileInfo(path).path());
    if (planted.startsWith("file:"))
        writeBytes(path, "abc");
    else if (planted.startsWith("link:"))
        QVERIFY(QFile::link(outside, path));
    else if (planted.startsWith("innerlink:")) {
        writeBytes(account + "elsewhere.mp4", "film");
        QVERIFY(QFile::link(account + "elsewhere.mp4", path));
    } else if (planted.startsWith("folderlink:")) {
        // mkpath made the folder itself above, so it is removed first to let the link take its
        // name.
        QDir().rmdir(path);
        QDir().mkpath(root.filePath("other"));
        writeBytes(root.filePath("other/38.pdf"), "outside");
        QVERIFY(QFile::link(root.filePath("other"), path));
    }
    // Snapshot of the whole temporary folder, so a file written anywhere outside the export folder
    // makes the later listing differ.
    const QStringList before = FolderSnapshot::paths(root.path());

    // The export folder sits two levels below the root, so a ../.. escape from it would land
    // beside the planted outside files.
    const QString out = root.filePath("export/deep/");
    QDir().mkpath(out);
    MediaExport::Settings settings;
    settings.accountPath = account;
    settings.chatHash = hash;
    settings.stamp = "9";
    settings.outputFolder = out;
    MediaExport media(settings);
    ListExportRows rows;
    // Fields are sender, time, type, shown content, local id and the raw XML body.
    rows.rows.append({"对方", "t", type, "shown", localId, body});
    PagedExport::Options options;
    options.chosenFile = out + "p.html";
    options.pageTemplate = "{@title}";
    options.faceFolderUrl = "face/";
    PagedExport(options, media).run(rows);

    // Beside the record folder's files only the export folder's own: the page and at most one copy.
    QStringList after = FolderSnapshot::paths(root.path());
    QStringList expected = before;
    expected << "export/deep/p.html";
    if (!copied.isEmpty())
        expected << "export/deep/" + QString(copied).replace("H", hash);
    expected.sort();
    QCOMPARE(after, expected);
    // The outside file must keep its bytes, so a copy over a link could not have written through
    // it.
    QCOMPARE(readBytes(outside), QByteArray("secret"));
    const QString page = QString::fromUtf8(readBytes(out + "p.html"));
    QVERIFY(!page.contains("javascript:"));
    QVERIFY(!page.contains("<appmsg") && !page.contains("&lt;appmsg"));
    // Film rows with nothing copied still need the missing-film notice. File rows are left out of
    // this check.
    if (copied.isEmpty() && type != 49)
        QVERIFY(page.contains("视频文件不在记录文件夹中"));
}

void TestKindsExport::archivesCarryFilmAndFile_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("media");
    // QTest columns hold the format as an int, and the test casts it back with ChatExport::Format.
    QTest::newRow("json") << int(ChatExport::Format::Json) << true;
    QTest::newRow("txt") << int(ChatExport::Format::Txt) << true;
    QTest::newRow("json without media") << int(ChatExport::Format::Json) << false;
    QTest::newRow("txt without media") << int(ChatExport::Format::Txt) << false;
}

// The JSON and text exports copy films, their stills and attached files as the pages do, under
// names made of the message number and the chat's first time, and say where the copies are.
void TestKindsExport::archivesCarryFilmAndFile() {
    QFETCH(int, format);
    QFETCH(bool, media);
    const auto chosen = ChatExport::Format(format);
    QTemporaryDir dir;
    const QString out = dir.filePath("deep/");
    // The target takes the format's own extension, so the expected listing below can use its file
    // name.
    const QString target = out + "kinds." + ExportFormats::extension(chosen);
    ChatExport exporter(m_records, m_code);
    ChatExport::PageOptions options;
    options.media = media;
    QCOMPARE(exporter.exportChat(KindsChat::userName(), chosen, target, options), QStringList{target});

    const QString film = "Video/" + m_hash + "/21_" + m_stamp + ".mp4";
    const QString poster = "Video/" + m_hash + "/21_" + m_stamp + ".jpg";
    const QString stillOnly = "Video/" + m_hash + "/22_" + m_stamp + ".jpg";
    const QString attachment = "Files/" + m_hash + "/13_" + m_stamp + ".pdf";
    const QString picture = "Img/" + m_hash + "/2_" + m_stamp + ".jpg";
    QStringList expected{QFileInfo(target).fileName()};
    // Archives copy the same films, still and attachment as the pages, plus the picture, but the
    // expected listing has no location image.
    if (media)
        expected << attachment << picture << film << poster << stillOnly;
    expected.sort();
    QCOMPARE(FolderSnapshot::paths(out), expected);
    if (media) {
        QCOMPARE(readBytes(out + attachment), KindsChat::attachmentBytes());
        QCOMPARE(readBytes(out + film), readBytes(StoreLayout::videoPath(m_account, m_hash, "21")));
        QCOMPARE(readBytes(out + poster),
                 readBytes(StoreLayout::videoThumbnailPath(m_account, m_hash, "21")));
    }

    if (chosen == ChatExport::Format::Json) {
        // byId keys the archive's message objects by message id for the per-message checks below.
        const QHash<qint64, QJsonObject> messages = JsonArchive::read(target).byId();
        QVERIFY(!messages.isEmpty());
        struct Expected {
            qint64 id;
            QString media;
            QString poster;
        };
        const QList<Expected> table{
            {KindsChat::Id::Video, film, poster},  {KindsChat::Id::VideoThumbOnly, "", stillOnly},
            {KindsChat::Id::VideoNothing, "", ""}, {KindsChat::Id::File, attachment, ""},
            {KindsChat::Id::MissingFile, "", ""},  {KindsChat::Id::Picture, picture, ""},
        };
        for (const Expected& row : table) {
            const QJsonObject m = messages.value(row.id);
            const QString where = QStringLiteral("message %1").arg(row.id);
            QVERIFY2(!m.isEmpty(), qPrintable(where));
            // A film with only its still has an empty media value and a poster value; a film with
            // nothing has neither.
            QCOMPARE(m.value("media").toString(), media ? row.media : QString());
            QCOMPARE(m.value("poster").toString(), media ? row.poster : QString());
            // Absent rather than empty when nothing was copied.
            QCOMPARE(m.contains("media"), media && !row.media.isEmpty());
            // Every path is relative to the JSON file and names a file there.
            if (m.contains("media"))
                QVERIFY2(QFileInfo(out + m.value("media").toString()).isFile(), qPrintable(where));
        }
        // file_name carries the attachment's title whether or not media were copied.
        QCOMPARE(messages.value(KindsChat::Id::File).value("file_name").toString(),
                 KindsChat::attachmentTitle());
    } else {
        const QString text = QString::fromUtf8(readBytes(target));
        if (media) {
            // The text export writes the relative path of the copy inside the bracketed marker,
            // after the kind.
            QVERIFY2(text.contains("[视频 " + film + "]"), qPrintable(text));
            QVERIFY2(text.contains("[文件 " + KindsChat::attachmentTitle() + " " + attachment + "]"),
                     qPrintable(text));
        } else {
            // Without media the marker keeps only the title, and no media folder path appears
            // anywhere in the text.
            QVERIFY2(text.contains("[文件 " + KindsChat::attachmentTitle() + "]"), qPrintable(text));
            QVERIFY(!text.contains("Video/") && !text.contains("Files/"));
        }
        // The file that is not in the record folder is named without a copy.
        QVERIFY2(text.contains("[文件 会议纪要.docx]"), qPrintable(text));
    }
}

// A film or file that is a symbolic link (out of the account or not) is not copied and not listed.
void TestKindsExport::archivesRefuseLinkedFiles() {
    QTemporaryDir root;
    const QString records = root.filePath("records");
    // A fresh account under its own root, so replacing media with links leaves the shared fixture
    // unchanged.
    const QString account = StoreLayout::accountPath(records, m_code);
    ModernContact member;
    member.userName = "wxid_member_a";
    member.nickName = "阿A";
    member.type = 4;
    createModernAccount(account, {KindsChat::contact(), member}, 1);
    KindsChat::writeMedia(account);
    const QString outside = root.filePath("outside.mp4");
    writeBytes(outside, "not the film");
    const QString filmPath = StoreLayout::videoPath(account, m_hash, "21");
    QVERIFY(QFile::remove(filmPath));
    // The film now links to a file outside the account.
    QVERIFY(QFile::link(outside, filmPath));
    const QString filePath =
        StoreLayout::attachmentPath(account, m_hash, "13", KindsChat::attachmentExtension());
    const QString inside = account + "elsewhere.pdf";
    writeBytes(inside, "a file of the account");
    QVERIFY(QFile::remove(filePath));
    // The attachment now links to a file inside the account; this link must be refused as well.
    QVERIFY(QFile::link(inside, filePath));

    const QString out = root.filePath("out/");
    ChatExport exporter(records, m_code);
    exporter.exportChat(KindsChat::userName(), ChatExport::Format::Json, out + "kinds.json", {});
    const QStringList files = FolderSnapshot::paths(out);
    // A substring filter: any path containing .mp4 or Files/ would mean a linked file was copied.
    QVERIFY2(files.filter(".mp4").isEmpty(), qPrintable(files.join(' ')));
    QVERIFY2(files.filter("Files/").isEmpty(), qPrintable(files.join(' ')));
    // The still beside the linked film is a plain file and is copied.
    QVERIFY(files.contains("Video/" + m_hash + "/21_" + m_stamp + ".jpg"));
    const QHash<qint64, QJsonObject> messages = JsonArchive::read(out + "kinds.json").byId();
    // The refused film has no media key, but its still keeps the poster key.
    QVERIFY(!messages.value(KindsChat::Id::Video).contains("media"));
    QVERIFY(messages.value(KindsChat::Id::Video).contains("poster"));
    QVERIFY(!messages.value(KindsChat::Id::File).contains("media"));
    // The link's target still holds its own bytes, so nothing was written through the link.
    QCOMPARE(readBytes(outside), QByteArray("not the film"));
}

QTEST_GUILESS_MAIN(TestKindsExport)
#include "tst_KindsExport.moc"
