/*
 * Exercises the paged HTML export, from its pure helpers up to whole runs on disk. The helper
 * tests cover page counts, file names, titles and navigation rows from PageLayout, face code
 * replacement and escaping, the HTML of one message block, and the built-in page styles and
 * template servers. File-based tests build a Run: a temporary folder with an account folder and an
 * export folder beside it. They fill the account folder with media through StoreLayout paths and
 * hand ListExportRows to PagedExport through Run::exportRows, which builds a fresh MediaExport on
 * each call. MediaExport's ExportPicture and ExportVoice are also called directly, and the written
 * folders are read back to see what was copied, converted or refused.
 */
#include "ListExportRows.h"

#include "FolderSnapshot.h"
#include "RecordFixture.h"
#include "base/UserError.h"
#include "export/FaceCodes.h"
#include "export/FacePictures.h"
#include "export/MediaExport.h"
#include "export/PageLayout.h"
#include "export/PageTemplates.h"
#include "export/PagedExport.h"
#include "store/StoreLayout.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Counts message blocks: each block opens with a row of class t1tr1, as ownerAndOtherSide shows.
int blocks(const QByteArray& page) {
    return int(page.count("class=\"t1tr1\""));
}

// Holds the title marker twice, in upper case inside <title> and in lower case after the table.
// Only the first is replaced, so the second survives into every page.
const QString kTemplate = "<html><head><title>{@TITLE}</title></head><body><div><table>{@title}";

// One export run into a folder with an account folder beside it.
struct Run {
    QTemporaryDir dir;
    QString account;
    QString out;
    QString hash = "0123456789abcdef0123456789abcdef";
    QStringList warnings;
    QStringList errors;

    Run() {
        account = dir.filePath("acc/");
        out = dir.filePath("out/");
        QDir().mkpath(out);
    }

    // Without a library folder, conversion looks in a nolib folder that is never created, so voice
    // files cannot be converted. Warnings go into their list, and errors go in as text and detail
    // joined by a carriage return.
    MediaExport::Settings settings(const QString& libraryFolder = QString()) {
        MediaExport::Settings s;
        s.accountPath = account;
        s.chatHash = hash;
        s.stamp = "1370671509";
        s.outputFolder = out;
        s.conversion.libraryFolder = libraryFolder.isEmpty() ? dir.filePath("nolib") : libraryFolder;
        s.conversion.tempFolder = dir.filePath("tmp");
        QDir().mkpath(s.conversion.tempFolder);
        s.warn = [this](const QString& text) { warnings.append(text); };
        s.error = [this](const QString& text, const QString& detail) { errors.append(text + "\r" + detail); };
        return s;
    }

    // Builds a new MediaExport on every call, so two exports in one Run share nothing but the
    // files already written.
    QStringList exportRows(ExportRowSource& rows, PagedExport::Options options, const QString& library = {}) {
        MediaExport media(settings(library));
        PagedExport run(options, media);
        return run.run(rows);
    }

    // The defaults are 700 blocks per page with paging on.
    PagedExport::Options options(const QString& file, int perPage = 700, bool paging = true) {
        PagedExport::Options o;
        o.chosenFile = out + file;
        o.perPage = perPage;
        o.paging = paging;
        o.displayName = "小明";
        o.pageTemplate = kTemplate;
        return o;
    }
};

}  // namespace

class tst_PagedExport : public QObject {
    Q_OBJECT

  private slots:
    // Counts round up. 1500 at 700 is two full pages plus 100 rows, so 3; 701 needs a second page
    // for one row; 20001 at 10000 gives 3. No rows still give one page, and with paging off
    // everything is one page.
    void pageCount_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("perPage");
        QTest::addColumn<bool>("paging");
        QTest::addColumn<int>("pages");
        QTest::newRow("1500 at 700") << 1500 << 700 << true << 3;
        QTest::newRow("700 at 700") << 700 << 700 << true << 1;
        QTest::newRow("701 at 700") << 701 << 700 << true << 2;
        QTest::newRow("paging off") << 25000 << 700 << false << 1;
        QTest::newRow("empty") << 0 << 700 << true << 1;
        QTest::newRow("10000 at 10000") << 20001 << 10000 << true << 3;
    }
    void pageCount() {
        QFETCH(int, rows);
        QFETCH(int, perPage);
        QFETCH(bool, paging);
        QFETCH(int, pages);
        QCOMPARE(PageLayout::pageCount(rows, perPage, paging), pages);
    }

    // baseName drops the folder, whose dot does not count, and everything from the first dot of
    // the file name. displayName falls back to the text after the prefix of its second argument
    // when the name is only spaces.
    void namesAndTitles() {
        QCOMPARE(PageLayout::baseName("/x/y.z/chat.2013.html"), "chat");
        QCOMPARE(PageLayout::pageFileName("chat", 2), "chat_第2页.html");
        QCOMPARE(PageLayout::pageTitle("小明", 1, 1), "小明 的记录");
        QCOMPARE(PageLayout::pageTitle("小明", 2, 3), "小明 第2页的记录");
        QCOMPARE(PageLayout::displayName("  ", "帐号：wxid_me"), "wxid_me");
        QCOMPARE(PageLayout::displayName("小明", "帐号：wxid_me"), "小明");
        // Only the first marker, in any case, and the title is page text.
        QCOMPARE(PageLayout::withTitle("a{@TiTle}b{@title}", "<x>"), "a&lt;x&gt;b{@title}");
    }

    // On page 2 of 3, the current number is a span and the others are links to B_第n页.html; the
    // bottom row differs only by the extra nob class.
    void navigationRowOfPageTwoOfThree() {
        const QString top = PageLayout::navigationRow("B", 2, 3);
        QCOMPARE(top,
                 "<tr><td class=\"page\"><a href=\"B_第1页.html\">1</a><span class=\"current\">2</span>"
                 "<a href=\"B_第3页.html\">3</a></td></tr>");
        QString bottom = PageLayout::bottomNavigationRow(top);
        QCOMPARE(bottom, QString(top).replace("class=\"page\"", "class=\"page nob\""));
    }

    void navigationOfManyPages_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QList<int>>("numbers");  // page numbers shown, in order; the current one too
        QTest::addColumn<bool>("previous");
        QTest::addColumn<bool>("next");
        QTest::addColumn<bool>("box");
        QList<int> all20;
        for (int k = 1; k <= 20; ++k)
            all20 << k;
        // Builds head, then from..to inclusive, then tail; for example, range({1}, 690, 710,
        // {1429}) is 1, then 690 to 710, then 1429.
        auto range = [](QList<int> head, int from, int to, QList<int> tail) {
            for (int k = from; k <= to; ++k)
                head << k;
            return head + tail;
        };
        // Up to 20 pages, every number is linked and there are no previous or next links and no
        // jump box. From 21 pages on, the row shows a window around the current page, the first
        // and last page, previous and next where they exist, and a box whose max is the page
        // count; at 700 of 1429 the window is 690 to 710.
        QTest::newRow("20 pages, all linked") << 11 << 20 << all20 << false << false << false;
        QTest::newRow("21 pages, first") << 1 << 21 << range({}, 1, 11, {21}) << false << true << true;
        QTest::newRow("21 pages, 11th") << 11 << 21 << range({}, 1, 21, {}) << true << true << true;
        QTest::newRow("1429 pages, 700th")
            << 700 << 1429 << range({1}, 690, 710, {1429}) << true << true << true;
        QTest::newRow("1429 pages, last")
            << 1429 << 1429 << range({1}, 1419, 1429, {}) << true << false << true;
    }
    void navigationOfManyPages() {
        QFETCH(int, page);
        QFETCH(int, pages);
        QFETCH(QList<int>, numbers);
        QFETCH(bool, previous);
        QFETCH(bool, next);
        QFETCH(bool, box);
        const QString row = PageLayout::navigationRow("B", page, pages);
        QList<int> shown;
        // Captures only the digits that close a link or span, so the previous and next labels are
        // not counted among the numbers.
        static const QRegularExpression number(">(\\d+)</(a|span)>");
        for (auto it = number.globalMatch(row); it.hasNext();)
            shown << it.next().captured(1).toInt();
        QCOMPARE(shown, numbers);
        QVERIFY(row.contains("<span class=\"current\">" + QString::number(page) + "</span>"));
        QCOMPARE(row.contains(QString("<a href=\"B_第%1页.html\">上一页</a>").arg(page - 1)), previous);
        QCOMPARE(row.contains(QString("<a href=\"B_第%1页.html\">下一页</a>").arg(page + 1)), next);
        QCOMPARE(row.contains("<form"), box);
        if (box)
            QVERIFY(row.contains(QString("max=\"%1\"").arg(pages)));
    }

    // The list holds 105 codes, and each code's picture is numbered one above its index: index 0
    // gives 1.gif and index 88 gives 89.gif. The used set collects those picture numbers, once
    // each.
    void faceCodes() {
        QCOMPARE(FaceCodes::codes().size(), 105);
        QCOMPARE(FaceCodes::codes().at(0), "[微笑]");
        QCOMPARE(FaceCodes::codes().at(88), "[NO]");
        QCOMPARE(FaceCodes::codes().at(104), "[右太极]");
        QSet<int> used;
        const QString smile = "<img src=\"f/1.gif\" alt=\"[微笑]\" title=\"[微笑]\" class=\"face\"/>";
        const QString no = "<img src=\"f/89.gif\" alt=\"[NO]\" title=\"[NO]\" class=\"face\"/>";
        QCOMPARE(FaceCodes::ReplaceFaceCodes("[微笑][微笑]ok[NO]", "f/", &used), smile + smile + "ok" + no);
        QCOMPARE(used, (QSet<int>{1, 89}));
        // Matching ignores letter case.
        QCOMPARE(FaceCodes::ReplaceFaceCodes("[no][Ok]", "f/").count("class=\"face\""), 2);
        // Only a complete known code is replaced. The inner code of [[微笑]] becomes a picture and
        // the outer brackets stay; an unknown code and an unclosed one stay as text.
        QCOMPARE(FaceCodes::ReplaceFaceCodes("[[微笑]] [不是] [微笑", "f/"), "[" + smile + "] [不是] [微笑");
    }

    void faceCodesOnTrickyTexts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("html");
        const QString smile = "<img src=\"f/1.gif\" alt=\"[微笑]\" title=\"[微笑]\" class=\"face\"/>";
        QTest::newRow("nested opening") << "[[[微笑]"
                                        << "[[" + smile;
        QTest::newRow("closing too far for a code") << "[微笑      ]"
                                                    << "[微笑      ]";
        QTest::newRow("code inside a longer piece") << "[a[微笑]b]"
                                                    << "[a" + smile + "b]";
        QTest::newRow("no closing at all") << "[微笑[撇嘴"
                                           << "[微笑[撇嘴";
        QTest::newRow("at the very end") << "x[微笑]"
                                         << "x" + smile;
        // The picture's alt and title use the code as listed, here in upper case, not as typed.
        QTest::newRow("lower case letters")
            << "[ok]"
            << "<img src=\"f/90.gif\" alt=\"[OK]\" title=\"[OK]\" class=\"face\"/>";
        // Many openings and one closing far away: each opening is settled by a short look ahead.
        QTest::newRow("many openings, one closing")
            << QString(200'000, '[') + "]" << QString(200'000, '[') + "]";
        QTest::newRow("many openings, then a code")
            << QString(200'000, '[') + "[微笑]" << QString(200'000, '[') + smile;
    }

    void faceCodesOnTrickyTexts() {
        QFETCH(QString, text);
        QFETCH(QString, html);
        QCOMPARE(FaceCodes::ReplaceFaceCodes(text, "f/"), html);
    }

    void textIsEscapedBeforeFaces_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("html");
        QTest::newRow("script") << "<script>alert(1)</script>"
                                << "&lt;script&gt;alert(1)&lt;/script&gt;";
        QTest::newRow("img onerror") << "<img src=x onerror=\"go()\">"
                                     << "&lt;img src=x onerror=&quot;go()&quot;&gt;";
        QTest::newRow("table end and marker") << "</table>{@title}"
                                              << "&lt;/table&gt;{@title}";
        // Markup in a message is escaped first and the face picture inserted after, so the face's
        // own tags survive while the <b> tags come out as text.
        QTest::newRow("face after markup")
            << "<b>[微笑]</b>"
            << "&lt;b&gt;<img src=\"face/1.gif\" alt=\"[微笑]\" title=\"[微笑]\" "
               "class=\"face\"/>&lt;/b&gt;";
    }
    void textIsEscapedBeforeFaces() {
        QFETCH(QString, text);
        QFETCH(QString, html);
        QString out;
        // A null used set is accepted when the caller has no use for the face numbers.
        PagedExport::appendText(out, text, "face/", nullptr);
        QCOMPARE(out, html);
    }

    // A sender of 我, even padded with spaces, is the owner: block class t2 cg with the label 我.
    // Any other sender, an empty one included, is the other side: class t2 cr with the given
    // display name escaped.
    void ownerAndOtherSide() {
        QString mine;
        PagedExport::appendBlock(mine, {" 我 ", "t1", 1, "x", "1"}, "小<明>", u"hello");
        QVERIFY(
            mine.contains("<table class=\"t2 cg\"><tr><td class=\"t2td1\">我&nbsp;&nbsp;&nbsp;&nbsp;"
                          "<span class=\"time\">t1</span>"));
        QVERIFY(mine.startsWith(
            "<tr onmouseover=\"$(this).addClass('a1')\" onmouseout=\"$(this).removeClass('a1')\" "
            "class=\"t1tr1\"><td class=\"t1td1\">"));
        QVERIFY(mine.endsWith("<td class=\"t2td2\">hello</td></tr></table></td></tr>"));
        QString theirs;
        PagedExport::appendBlock(theirs, {"对方", "t2", 1, "x", "1"}, "小<明>", u"hi");
        QVERIFY(theirs.contains("<table class=\"t2 cr\"><tr><td class=\"t2td1\">小&lt;明&gt;&nbsp;"));
        QString nobody;
        PagedExport::appendBlock(nobody, {"", "t3", 1, "x", "1"}, "小明", u"hi");
        QVERIFY(nobody.contains("t2 cr"));
    }

    void paging_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("paging");
        QTest::addColumn<QList<int>>("blocksPerPage");
        // 1500 rows at 700 split into 700, 700 and 100; with paging off, all 1500 stay in the
        // chosen file.
        QTest::newRow("1500 rows, three pages") << 1500 << true << QList<int>{700, 700, 100};
        QTest::newRow("700 rows, one page") << 700 << true << QList<int>{700};
        QTest::newRow("paging off") << 1500 << false << QList<int>{1500};
    }
    void paging() {
        QFETCH(int, rows);
        QFETCH(bool, paging);
        QFETCH(QList<int>, blocksPerPage);
        Run run;
        ListExportRows source = ListExportRows::texts(rows);
        const QStringList pages = run.exportRows(source, run.options("chat.2013.html", 700, paging));
        QCOMPARE(pages.size(), blocksPerPage.size());
        const bool split = blocksPerPage.size() > 1;
        // Once the rows are split, only the numbered pages are written and the chosen file name
        // itself is not.
        QCOMPARE(QFile::exists(run.out + "chat.2013.html"), !split);
        for (int n = 1; n <= pages.size(); ++n) {
            const QString expectedPath =
                split ? run.out + QString("chat_第%1页.html").arg(n) : run.out + "chat.2013.html";
            QCOMPARE(pages.at(n - 1), expectedPath);
            const QByteArray page = fixture::readBytes(expectedPath);
            // Every page starts with a UTF-8 byte order mark and ends by closing the table, div,
            // body and html that the template opened.
            QVERIFY(page.startsWith("\xEF\xBB\xBF<html><head><title>"));
            QVERIFY(page.endsWith("</table></div></body></html>"));
            QCOMPARE(blocks(page), blocksPerPage.at(n - 1));
            const QString text = QString::fromUtf8(page);
            const QString title = split ? QString("小明 第%1页的记录").arg(n) : QString("小明 的记录");
            QVERIFY(text.contains("<title>" + title + "</title>"));
            // Only the first marker is the title's place.
            QVERIFY(text.contains("<table>{@title}"));
            // A split page has one navigation row above the blocks and one with the nob class
            // below; a single page has neither.
            QCOMPARE(text.count("class=\"page\""), split ? 1 : 0);
            QCOMPARE(text.count("class=\"page nob\""), split ? 1 : 0);
            if (split)
                QVERIFY(text.contains(QString("<span class=\"current\">%1</span>").arg(n)));
        }
        // The rows keep their order across pages.
        if (split)
            QVERIFY(QString::fromUtf8(fixture::readBytes(pages.at(1))).contains(">消息 700</td>"));
    }

    void picturesAndVoiceBeside() {
        Run run;
        // 1: only a thumbnail; 2: a full picture; 3: nothing; 4: a voice file without a converter.
        fixture::writeBytes(StoreLayout::thumbnailPath(run.account, run.hash, "1"), "thumb-bytes");
        fixture::writeBytes(StoreLayout::picturePath(run.account, run.hash, "2"), "full-bytes");
        // A partial picture lies beside the full one, and the full picture is the one copied.
        fixture::writeBytes(StoreLayout::partialPicturePath(run.account, run.hash, "2"), "partial-bytes");
        // Voice 4 is small and voice 5 is 99001 bytes; no converter is reachable from the default
        // nolib folder.
        fixture::writeBytes(StoreLayout::voicePath(run.account, run.hash, "4"), QByteArray(100, 'a'));
        fixture::writeBytes(StoreLayout::voicePath(run.account, run.hash, "5"), QByteArray(99001, 'a'));
        ListExportRows rows;
        rows.rows = {{"我", "t", 3, "@双击打开图片", "1"},   {"对方", "t", 3, "@双击打开图片", "2"},
                     {"对方", "t", 3, "@双击打开图片", "3"}, {"我", "t", 34, "@双击播放语音", "4"},
                     {"我", "t", 34, "@双击播放语音", "5"},  {"我", "t", 34, "@双击播放语音", "6"}};
        const QStringList pages = run.exportRows(rows, run.options("chat.html"));
        const QString page = QString::fromUtf8(fixture::readBytes(pages.at(0)));
        const QString link1 = "Img/" + run.hash + "/1_1370671509.jpg";
        // A picture with only a thumbnail is exported from the thumbnail under the same .jpg name.
        QCOMPARE(fixture::readBytes(run.out + link1), QByteArray("thumb-bytes"));
        QCOMPARE(fixture::readBytes(run.out + "Img/" + run.hash + "/2_1370671509.jpg"),
                 QByteArray("full-bytes"));
        QVERIFY(page.contains("<a href=\"" + link1 + "\" rel=\"gallery\" class=\"pirobox_gall\"><img src=\"" +
                              link1 + "\" class=\"pic\" /></a>"));
        // The message with no picture file gets an empty link and an empty image.
        QVERIFY(page.contains(
            "<a href=\"\" rel=\"gallery\" class=\"pirobox_gall\"><img src=\"\" class=\"pic\" /></a>"));
        // Each voice outcome has its own placeholder link: the small file that could not be
        // converted, the oversized one and the missing one all differ.
        QVERIFY(page.contains("<audio src=\"Faid6.zh\" controls=\"audioplayer_4\">"));
        QVERIFY(page.contains("<audio src=\"Faid1.zh\" controls=\"audioplayer_5\">"));
        QVERIFY(page.contains("<audio src=\"Faid0.zh\" controls=\"audioplayer_6\">"));
        // Only the oversized file raises a warning, and exactly once.
        QCOMPARE(run.warnings, QStringList{"哪里找的 aud 这么大，拒绝解码！"});
        // The temporary AMR file of a failed conversion is gone.
        QVERIFY(!QFile::exists(run.dir.filePath("tmp/4.amr")));
    }

    // A local id or a chat time taken from a crafted table never names a file outside the chosen
    // folder: the export refuses the name as the picture viewer does (an empty link, "Faid0.zh").
    void hostileNamesStayInside_data() {
        QTest::addColumn<QString>("localId");
        QTest::addColumn<QString>("stamp");
        QTest::newRow("climbs out") << "../../ESCAPED"
                                    << "1370671509";
        QTest::newRow("climbs further") << "a/../../../../ESCAPED"
                                        << "1370671509";
        QTest::newRow("absolute") << "@ROOT@/ABSOLUTE"
                                  << "1370671509";
        QTest::newRow("dot dot") << ".."
                                 << "1370671509";
        QTest::newRow("backslash") << "..\\..\\ESCAPED"
                                   << "1370671509";
        QTest::newRow("time climbs out") << "7"
                                         << "/../../../ESCAPED";
    }
    void hostileNamesStayInside() {
        QFETCH(QString, localId);
        QFETCH(QString, stamp);
        Run run;
        // Points the absolute case at the temporary folder itself, so whatever it reaches stays
        // within the test's folder.
        localId.replace("@ROOT@", run.dir.path());
        // Source files where an unchecked name would find them.
        QDir().mkpath(run.account + "Img/" + run.hash + "/a");
        QDir().mkpath(run.account + "Audio/" + run.hash + "/a");
        for (const QString& source : {StoreLayout::picturePath(run.account, run.hash, localId),
                                      StoreLayout::voicePath(run.account, run.hash, localId)})
            fixture::writeBytes(source, "#!AMR\n");
        // Lists files outside the export and temporary folders, relative to the Run folder.
        // Comparing the list before and after the export shows that nothing was written elsewhere.
        auto outsideOut = [&run] {
            QStringList files;
            for (const QString& file : FolderSnapshot::paths(run.dir.path()))
                if (!file.startsWith("out/") && !file.startsWith("tmp"))
                    files.append(file);
            return files;
        };
        // Taken after the source files exist, so only files the export adds would count.
        const QStringList before = outsideOut();

        MediaExport::Settings settings = run.settings();
        settings.stamp = stamp;
        MediaExport media(settings);
        // Direct calls refuse the id too: no picture link and a missing voice.
        QCOMPARE(media.ExportPicture(localId), QString());
        QCOMPARE(media.ExportVoice(localId).outcome, VoiceOutcome::Missing);
        ListExportRows rows;
        rows.rows = {{"我", "t", 3, "", localId}, {"我", "t", 34, "", localId}};
        PagedExport exporter(run.options("chat.html"), media);
        const QString page = QString::fromUtf8(fixture::readBytes(exporter.run(rows).at(0)));
        QVERIFY(page.contains("<img src=\"\" class=\"pic\" />"));
        QVERIFY(page.contains("<audio src=\"Faid0.zh\""));
        QCOMPARE(outsideOut(), before);
    }

    // Media files that are links leading out of the account folder are taken as missing (and
    // logged); the message's next picture file is tried.
    void linksOutOfTheAccountAreMissing() {
        Run run;
        const QString secret = run.dir.filePath("secret.txt");
        fixture::writeBytes(secret, "secret");
        QDir().mkpath(run.account + "Img/" + run.hash);
        QDir().mkpath(run.account + "Audio/" + run.hash);
        // Picture 1 leads out of the account but has a thumbnail, and picture 2 leads out with
        // nothing else. Picture 3 is a link that stays within the account, and voice 4 leads out.
        QVERIFY(QFile::link(secret, StoreLayout::picturePath(run.account, run.hash, "1")));
        fixture::writeBytes(StoreLayout::thumbnailPath(run.account, run.hash, "1"), "thumb");
        QVERIFY(QFile::link(secret, StoreLayout::picturePath(run.account, run.hash, "2")));
        fixture::writeBytes(run.account + "kept.bin", "inside");
        QVERIFY(QFile::link(run.account + "kept.bin", StoreLayout::picturePath(run.account, run.hash, "3")));
        QVERIFY(QFile::link(secret, StoreLayout::voicePath(run.account, run.hash, "4")));

        MediaExport media(run.settings());
        // ignoreMessage also fails the test if the expected warning is never printed, so each
        // refusal must be logged.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("/1\\.pic leads out of the record folder"));
        QCOMPARE(media.ExportPicture("1"), "Img/" + run.hash + "/1_1370671509.jpg");
        QCOMPARE(fixture::readBytes(run.out + "Img/" + run.hash + "/1_1370671509.jpg"), QByteArray("thumb"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("/2\\.pic leads out of the record folder"));
        QCOMPARE(media.ExportPicture("2"), QString());
        // A link within the account folder is followed and its target copied.
        QCOMPARE(media.ExportPicture("3"), "Img/" + run.hash + "/3_1370671509.jpg");
        QCOMPARE(fixture::readBytes(run.out + "Img/" + run.hash + "/3_1370671509.jpg"), QByteArray("inside"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("/4\\.aud leads out of the record folder"));
        QCOMPARE(media.ExportVoice("4").outcome, VoiceOutcome::Missing);
        const FolderSnapshot::Files written = FolderSnapshot::take(run.out);
        // No exported file may carry the outside file's contents.
        for (auto it = written.cbegin(); it != written.cend(); ++it)
            QVERIFY2(it.value() != "secret", qPrintable(it.key()));
    }

    // A link at a picture's name in the export folder, leading nowhere or to a file elsewhere, is
    // never written through nor linked from the pages; the wxgf picture is decoded and written, the
    // plain one copied.
    void picturesNeverWriteThroughALinkInTheExportFolder() {
        Run run;
        QDir().mkpath(run.account + "Img/" + run.hash);
        fixture::writeBytes(StoreLayout::picturePath(run.account, run.hash, "1"),
                            fixture::encodeWxgf(QSize(16, 16)));
        fixture::writeBytes(StoreLayout::picturePath(run.account, run.hash, "2"), "plain picture");
        const QString away = run.dir.filePath("away.jpg");
        const QString kept = run.dir.filePath("kept.jpg");
        fixture::writeBytes(kept, "kept");
        QDir().mkpath(run.out + "Img/" + run.hash);
        // One link dangles and one points at an existing file, each placed at the name an exported
        // picture would get.
        QVERIFY(QFile::link(away, run.out + "Img/" + run.hash + "/1_1370671509.jpg"));
        QVERIFY(QFile::link(kept, run.out + "Img/" + run.hash + "/2_1370671509.jpg"));

        MediaExport media(run.settings());
        // Both exports give no link, whether the picture is decoded wxgf or copied plain.
        QCOMPARE(media.ExportPicture("1"), QString());
        QCOMPARE(media.ExportPicture("2"), QString());
        // Writing through the dangling link would have created away.jpg, and the linked file keeps
        // its bytes.
        QVERIFY(!QFileInfo::exists(away));
        QCOMPARE(fixture::readBytes(kept), QByteArray("kept"));
    }

    // A converted voice message leaves no WAV or AMR file in the temporary folder.
    void voiceLeavesNoTemporaryFiles() {
        const QString library = qEnvironmentVariable("TALVIK_BIN_DIR");
        // Skipped unless the converter library was built into TALVIK_BIN_DIR.
        if (library.isEmpty() || !QFile::exists(library + "/libAud.so"))
            QSKIP("the converter library is not built");
        Run run;
        fixture::writeBytes(StoreLayout::voicePath(run.account, run.hash, "2"),
                            fixture::encodeAmrFrames(400));
        MediaExport media(run.settings(library));
        QCOMPARE(media.ExportVoice("2").link, "Audio/" + run.hash + "/2_1370671509.wav");
        QVERIFY(fixture::readBytes(run.out + "Audio/" + run.hash + "/2_1370671509.wav").startsWith("RIFF"));
        // Hidden and system entries are listed too, so no leftover of any kind passes.
        QCOMPARE(QDir(run.dir.filePath("tmp")).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList());
    }

    void blockedPictureFolderIsReportedOncePerPicture() {
        Run run;
        fixture::writeBytes(StoreLayout::picturePath(run.account, run.hash, "1"), "x");
        // A plain file named Img stands where the picture folder must be created.
        fixture::writeBytes(run.out + "Img", "a file where the picture folder goes");
        ListExportRows rows;
        rows.rows = {{"我", "t", 3, "", "1"}};
        const QString page =
            QString::fromUtf8(fixture::readBytes(run.exportRows(rows, run.options("c.html")).at(0)));
        // Exactly one error for the single picture, and the picture gets an empty link.
        QCOMPARE(run.errors.size(), 1);
        QVERIFY(run.errors.at(0).startsWith("创建图片文件夹失败"));
        QVERIFY(page.contains(
            "<a href=\"\" rel=\"gallery\" class=\"pirobox_gall\"><img src=\"\" class=\"pic\" /></a>"));
    }

    void unchosenMediaAreNotes() {
        Run run;
        fixture::writeBytes(StoreLayout::picturePath(run.account, run.hash, "1"), "x");
        ListExportRows rows;
        rows.rows = {{"我", "t", 3, "", "1"}, {"我", "t", 34, "", "2"}};
        PagedExport::Options options = run.options("c.html");
        // With both media off, the blocks carry notes instead. Even an existing picture is not
        // copied, so no Img folder appears.
        options.pictures = false;
        options.voice = false;
        const QString page = QString::fromUtf8(fixture::readBytes(run.exportRows(rows, options).at(0)));
        QVERIFY(page.contains("<span class=\"noex\">您没有选择导出图片！</a></span>"));
        QVERIFY(page.contains("<span class=\"noex\">您没有选择导出语音！</a></span>"));
        QVERIFY(!QDir(run.out + "Img").exists());
    }

    void secondExportKeepsPicturesReplacesVoice() {
        const QString library = qEnvironmentVariable("TALVIK_BIN_DIR");
        if (library.isEmpty() || !QFile::exists(library + "/libAud.so"))
            QSKIP("the converter library is not built");
        Run run;
        fixture::writeBytes(StoreLayout::picturePath(run.account, run.hash, "1"), "first");
        fixture::writeBytes(StoreLayout::voicePath(run.account, run.hash, "2"),
                            fixture::encodeAmrFrames(400));
        ListExportRows rows;
        rows.rows = {{"我", "t", 3, "", "1"}, {"对方", "t", 34, "", "2"}};
        run.exportRows(rows, run.options("chat.html"), library);
        const QString picture = run.out + "Img/" + run.hash + "/1_1370671509.jpg";
        const QString wav = run.out + "Audio/" + run.hash + "/2_1370671509.wav";
        QCOMPARE(fixture::readBytes(picture), QByteArray("first"));
        const QByteArray converted = fixture::readBytes(wav);
        QVERIFY(converted.startsWith("RIFF"));
        QVERIFY(QString::fromUtf8(fixture::readBytes(run.out + "chat.html"))
                    .contains("<audio src=\"Audio/" + run.hash +
                              "/2_1370671509.wav\" controls=\"audioplayer_2\">"));

        // Changes the picture source and spoils the WAV. The second export keeps the existing
        // picture as it is but converts the voice again, giving the same bytes as the first run.
        fixture::writeBytes(StoreLayout::picturePath(run.account, run.hash, "1"), "second");
        fixture::writeBytes(wav, "stale");
        run.exportRows(rows, run.options("chat.html"), library);
        QCOMPARE(fixture::readBytes(picture), QByteArray("first"));
        QCOMPARE(fixture::readBytes(wav), converted);
    }

    void facePicturesBesideThePages() {
        Run run;
        ListExportRows rows;
        rows.rows = {{"我", "t", 1, "[微笑]好[NO]", "1"}, {"我", "t", 1, "[微笑]", "2"}};
        run.exportRows(rows, run.options("chat.html"));
        // Only the faces the messages use are written, one file per picture number however often
        // it appears: [微笑] twice still gives a single 1.gif.
        const QStringList faces = QDir(run.out + "face").entryList(QDir::Files, QDir::Name);
        QCOMPARE(faces, (QStringList{"1.gif", "89.gif"}));
        for (const QString& name : faces) {
            QImage image(run.out + "face/" + name);
            QVERIFY2(!image.isNull(), qPrintable(name));
            QCOMPARE(image.size(), QSize(FacePictures::kSize, FacePictures::kSize));
        }
        QVERIFY(QString::fromUtf8(fixture::readBytes(run.out + "chat.html"))
                    .contains("<img src=\"face/89.gif\""));
    }

    void facePicturesDiffer() {
        QSet<QByteArray> seen;
        // Each face from 1 to kFaceCount must be a GIF with a transparent corner pixel and an
        // opaque pixel at (12, 12); the final set size shows that no two faces share bytes.
        for (int face = 1; face <= FaceCodes::kFaceCount; ++face) {
            const QByteArray gif = FacePictures::gif(face);
            QVERIFY(gif.startsWith("GIF89a"));
            QImage image = QImage::fromData(gif, "GIF");
            QVERIFY(!image.isNull());
            QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
            QCOMPARE(image.pixelColor(12, 12).alpha(), 255);
            seen.insert(gif);
        }
        QCOMPARE(seen.size(), FaceCodes::kFaceCount);
    }

    void unwritablePageEndsTheRun() {
        Run run;
        // A folder squats on the second page's name.
        QVERIFY(QDir().mkpath(run.out + "chat_第2页.html"));
        // 1500 rows make three pages, so the run fails at the second page after writing the first.
        ListExportRows source = ListExportRows::texts(1500);
        bool thrown = false;
        try {
            run.exportRows(source, run.options("chat.html"));
        } catch (const UserError& error) {
            thrown = true;
            // The UserError names the page that could not be written.
            QVERIFY(error.message().contains("chat_第2页.html"));
        }
        QVERIFY(thrown);
        // The first page stays complete with its 700 blocks, and the third is never started.
        QCOMPARE(blocks(fixture::readBytes(run.out + "chat_第1页.html")), 700);
        QVERIFY(!QFile::exists(run.out + "chat_第3页.html"));
        // No temporary file is left behind.
        QCOMPARE(QDir(run.out).entryList({"*.part"}, QDir::Files), QStringList());
    }

    void builtinStyles() {
        QSet<QString> distinct;
        QSet<QString> distinctColours;
        for (int style = 1; style <= PageTemplates::kStyleCount; ++style) {
            const QString head = PageTemplates::builtin(style);
            QVERIFY(PageTemplates::isUsable(head));
            QCOMPARE(head.count("{@title}"), 1);
            QVERIFY(head.trimmed().endsWith("<table class=\"t1\">"));
            QVERIFY(head.contains("function $(e)"));
            QVERIFY(head.contains("pirobox_gall"));
            // Nothing is loaded from elsewhere: no addresses, no external scripts or sheets.
            QVERIFY(!head.contains("http:") && !head.contains("https:") && !head.contains("//cdn"));
            QVERIFY(!QRegularExpression("<(script|link)[^>]*(src|href)=").match(head).hasMatch());
            // Each style names itself in place of the shared page's marker and has every colour.
            QVERIFY(!head.contains(PageTemplates::kStyleMarker));
            QVERIFY(head.contains(QString("Talvik page style %1 (").arg(style)));
            const QHash<QString, QString> colours = PageTemplates::colours(style);
            for (const char* name : {"--bg", "--text", "--accent", "--soft", "--card", "--mine", "--theirs"})
                QVERIFY2(QColor::isValidColorName(colours.value(name)), name);
            distinct.insert(head);
            distinctColours.insert(colours.value("--bg") + colours.value("--accent"));
        }
        QCOMPARE(distinct.size(), PageTemplates::kStyleCount);
        QCOMPARE(distinctColours.size(), PageTemplates::kStyleCount);
        // Style 0 gives the same page as style 1.
        QCOMPARE(PageTemplates::builtin(0), PageTemplates::builtin(1));
        // The night style's colours replace the defaults, which are style 1's.
        QCOMPARE(PageTemplates::colours(3).value("--bg"), QString("#1f2329"));
        QCOMPARE(PageTemplates::colours(1).value("--bg"), QString("#f5f5f5"));
    }

    void composeLeavesAnUnknownStyleAlone() {
        const QString page = "<head><!--{@style}--></head>";
        // compose reads tab-separated lines of number, name and style sheet. The matching line
        // replaces the <!--{@style}--> comment with a generator meta tag and, when the sheet is
        // not empty, a style element.
        QCOMPARE(PageTemplates::compose(page, "2\tB\t:root{--bg:#000}\n", 2),
                 QString("<head><meta name=\"generator\" content=\"Talvik page style 2 (B)\"/>\n"
                         "<style>:root{--bg:#000}</style></head>"));
        QCOMPARE(PageTemplates::compose(page, "1\tA\t\n", 1),
                 QString("<head><meta name=\"generator\" content=\"Talvik page style 1 (A)\"/></head>"));
        // A style with no line in the table, here a table holding only a comment, leaves the page
        // unchanged.
        QCOMPARE(PageTemplates::compose(page, "# comment\n", 5), page);
    }

    void templateServersInOrder() {
        QStringList asked;
        QList<int> tips;
        // Every server answers with an {@Error} page, so obtain asks each one in turn.
        auto failing = [&](const QString& url, const QString& marker) {
            asked.append(url);
            return QString("{@Error}down") + marker.left(0);
        };
        const QString answer =
            PageTemplates::obtain({"http://a/", "http://b/"}, 3, failing, [&](int j) { tips.append(j); });
        // Each URL is the server base plus the header path and the style number.
        QCOMPARE(asked, (QStringList{"http://a/ExportHtml/header.php?vcode=20130608&style=3",
                                     "http://b/ExportHtml/header.php?vcode=20130608&style=3"}));
        QCOMPARE(tips, (QList<int>{1, 2}));
        // When every server fails, the answer is not usable.
        QVERIFY(!PageTemplates::isUsable(answer));
        QCOMPARE(PageTemplates::tipBeforeTry(1), "正在与服务器 1 对接，请稍候...");
        QCOMPARE(PageTemplates::tipBeforeTry(2), "服务器 1 对接失败，正在尝试与服务器 2 对接...");

        asked.clear();
        auto first = [&](const QString& url, const QString&) {
            asked.append(url);
            return QString("<title>{@title}</title>");
        };
        // The first usable answer stops the search, and an empty tip callback is accepted.
        QVERIFY(PageTemplates::isUsable(PageTemplates::obtain({"http://a/", "http://b/"}, 1, first, {})));
        QCOMPARE(asked.size(), 1);
        // With no servers, the built-in page of the style comes back.
        QCOMPARE(PageTemplates::obtain({}, 2, first, {}), PageTemplates::builtin(2));
    }
};

// No application object is created for these tests.
QTEST_APPLESS_MAIN(tst_PagedExport)
#include "tst_PagedExport.moc"
