// Message kinds read from XML on a chat of 1,000,000 messages of which 30 % are app messages of
// mixed subtypes (links, files, quoted replies, forwarded records, transfers, red packets, music,
// mini programs, pats): the full load until the grid's first paint against the same load of an
// all-text chat of the same size, and the .xls export of the grid against the sqlite3 shell
// running the grid's statement into /dev/null, in the same run.
// Usage: bench_message_kinds <folder> [messages]; the record folder is built there when missing.

#include "BenchTiming.h"
#include "RecordFixture.h"
#include "browse/ChatBrowser.h"
#include "browse/MessageGridView.h"
#include "browse/MessageKinds.h"
#include "browse/MessageQuery.h"
#include "export/ModelGridTable.h"
#include "export/XlsWriter.h"
#include "store/Database.h"
#include "store/Md5Hex.h"
#include "store/StoreLayout.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// kKindsUser also appears as fromusername in every app message body that app() builds.
const QString kTextUser = QStringLiteral("wxid_bench_plain_text");
const QString kKindsUser = QStringLiteral("wxid_bench_app_kinds");
const QString kAccount = QStringLiteral("c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0");
constexpr int kRuns = 3;

// Wraps one subtype's inner elements in the outer msg and appmsg envelope, with type as the value
// of <type>. arg(type) fills %1 first, then arg(inner) fills the remaining %2.
QString app(int type, const QString& inner) {
    return QStringLiteral(
               "<?xml version=\"1.0\"?>\n<msg>\n\t<appmsg appid=\"\" sdkver=\"0\">\n\t\t<type>%1</type>\n"
               "%2\n\t\t<action>view</action>\n\t\t<extinfo />\n\t\t<statextstr />\n\t</appmsg>\n"
               "\t<fromusername>wxid_bench_app_kinds</fromusername>\n\t<scene>0</scene>\n\t<appinfo>\n"
               "\t\t<version>1</version>\n\t\t<appname></appname>\n\t</appinfo>\n"
               "\t<commenturl></commenturl>\n</msg>\n")
        .arg(type)
        .arg(inner);
}

// App messages shaped as the phone stores them, one of each subtype the reader knows, varied by n.
QString appMessage(qint64 n) {
    // k varies titles, ids and URLs, so no two bodies of the same subtype are equal.
    const QString k = QString::number(n);
    // n % 9 picks one of nine subtypes, so consecutive n cycle through all of them.
    switch (n % 9) {
        case 0:
            return app(5, "\t\t<title><![CDATA[第" + k +
                              "篇文章的标题]]></title>\n\t\t<des>一段摘要，说明文章的内容。</des>\n"
                              "\t\t<url>https://mp.example.com/s?__biz=MzA&amp;mid=" +
                              k +
                              "</url>\n"
                              "\t\t<thumburl>https://mmbiz.example.com/thumb/" +
                              k +
                              "</thumburl>\n"
                              "\t\t<sourcedisplayname>某公众号</sourcedisplayname>");
        case 1:
            return app(
                6, "\t\t<title>报告" + k +
                       ".pdf</title>\n\t\t<des></des>\n\t\t<appattach>\n\t\t\t<totallen>" +
                       QString::number(1000 + n * 37 % 9000000) + "</totallen>\n\t\t\t<attachid>@cdn_" + k +
                       "</attachid>\n\t\t\t<fileext>pdf</fileext>\n"
                       "\t\t\t<cdnattachurl>3057020100044b304902010002</cdnattachurl>\n\t\t</appattach>\n"
                       "\t\t<md5>0123456789abcdef0123456789abcdef</md5>");
        case 2:
            return app(57,
                       "\t\t<title>好的，第" + k +
                           "条回复</title>\n\t\t<refermsg>\n\t\t\t<type>1</type>\n"
                           "\t\t\t<svrid>" +
                           k +
                           "</svrid>\n\t\t\t<fromusr>wxid_other</fromusr>\n"
                           "\t\t\t<displayname>对方</displayname>\n\t\t\t<content>明天几点见面？</content>\n"
                           "\t\t\t<createtime>1370700309</createtime>\n\t\t</refermsg>");
        case 3: {
            // Five dataitem entries match the fixed count="5" of the datalist. This gives the
            // longest body of the nine.
            QString items;
            for (int i = 0; i < 5; ++i)
                items +=
                    "<dataitem datatype=\"1\" dataid=\"" + QString::number(i) + "\"><datadesc>记录里的第" +
                    QString::number(i) +
                    "句话</datadesc><sourcename>成员</sourcename><sourcetime>2023-11-14 12:00</sourcetime>"
                    "</dataitem>";
            return app(
                19,
                "\t\t<title>群聊的聊天记录</title>\n\t\t<des>成员: 记录里的第0句话</des>\n"
                "\t\t<recorditem><![CDATA[<recordinfo><title>群聊的聊天记录</title><datalist count=\"5\">" +
                    items + "</datalist></recordinfo>]]></recorditem>");
        }
        case 4:
            return app(2000,
                       "\t\t<title><![CDATA[微信转账]]></title>\n\t\t<des><![CDATA[收到转账]]></des>\n"
                       "\t\t<wcpayinfo>\n\t\t\t<paysubtype>3</paysubtype>\n\t\t\t<feedesc><![CDATA[￥" +
                           k + ".00]]></feedesc>\n\t\t\t<transcationid>t" + k +
                           "</transcationid>\n\t\t\t<pay_memo><![CDATA[饭钱]]></pay_memo>\n\t\t</wcpayinfo>");
        case 5:
            return app(
                2001,
                "\t\t<title><![CDATA[微信红包]]></title>\n\t\t<des><![CDATA[我给你发了一个红包]]></des>\n"
                "\t\t<wcpayinfo>\n\t\t\t<sendertitle><![CDATA[恭喜发财，大吉大利]]></sendertitle>\n"
                "\t\t\t<receivertitle><![CDATA[恭喜发财，大吉大利]]></receivertitle>\n\t\t</wcpayinfo>");
        case 6:
            return app(3, "\t\t<title>歌曲" + k +
                              "</title>\n\t\t<des>歌手</des>\n\t\t<url>http://music.example.com/" + k +
                              "</url>\n\t\t<dataurl>http://music.example.com/d/" + k + "</dataurl>");
        case 7:
            return app(33,
                       "\t\t<title>小程序页面" + k +
                           "</title>\n\t\t<sourcedisplayname>某小程序</sourcedisplayname>\n"
                           "\t\t<weappinfo>\n\t\t\t<pagepath><![CDATA[pages/index/index.html]]></pagepath>\n"
                           "\t\t\t<appid>wx0123456789</appid>\n\t\t</weappinfo>");
        default:
            return app(62,
                       "\t\t<title><![CDATA[\"对方\" "
                       "拍了拍我]]></title>\n\t\t<patMsg>\n\t\t\t<chatUser>wxid_x</chatUser>\n"
                       "\t\t</patMsg>");
    }
}

// Rows are appended in chunks of 50,000, so at most one chunk is held in memory. A million
// messages take 20 calls to appendMessages.
void buildChat(const QString& databasePath, const QString& user, qint64 count, bool withApps) {
    const qint64 chunk = 50'000;
    for (qint64 start = 0; start < count; start += chunk) {
        QList<fixture::Message> rows;
        for (qint64 n = start; n < std::min(count, start + chunk); ++n) {
            fixture::Message m;
            // Messages are 7 seconds apart from a fixed start, so CreateTime order is the same as
            // n order.
            m.createTime = 1370700309 + n * 7;
            // des alternates between 0 and 1 from one message to the next.
            m.des = n % 2;
            // Three in ten are app messages: a fixed pattern keeps both chats comparable.
            const bool isApp = withApps && n % 10 < 3;
            m.type = isApp ? 49 : 1;
            // The index counts app messages only. n=20, 21 and 22 give 6, 7 and 8, and n=30 gives
            // 9, so app messages receive consecutive indexes and the nine subtypes come up equally
            // often.
            m.message = isApp ? appMessage(n / 10 * 3 + n % 10)
                              : QStringLiteral("第%1条消息，说一点日常的话。").arg(n);
            // The local id starts at 1 and the server id at 1,000,000,000 + n, so both are unique
            // within a chat.
            m.mesLocalId = n + 1;
            m.mesSvrId = 1'000'000'000 + n;
            rows.append(m);
        }
        fixture::appendMessages(databasePath, user, rows);
    }
}

// Returns the account path either way. A database that already exists is reused as it is, whatever
// its message count, and both chats are built only when the file is missing.
QString ensureFolder(const QString& folder, qint64 messages) {
    const QString account = StoreLayout::accountPath(folder, kAccount);
    const QString database = StoreLayout::databasePath(account);
    if (!QFileInfo::exists(database)) {
        std::printf("building two chats of %lld messages in %s\n", static_cast<long long>(messages),
                    qPrintable(database));
        QDir().mkpath(account);
        fixture::Contact text;
        text.userName = kTextUser;
        text.nickName = QStringLiteral("文字");
        fixture::Contact kinds;
        kinds.userName = kKindsUser;
        kinds.nickName = QStringLiteral("应用消息");
        fixture::createAccountDatabase(account, {text, kinds});
        buildChat(database, kTextUser, messages, false);
        buildChat(database, kKindsUser, messages, true);
    }
    return account;
}

// The full load through the window's view until the first rows are painted, from a fresh browser
// each run; the view is made and shown before the clock starts.
double loadAndFirstPaintMs(Database& db, const QString& hash) {
    // Keeps the best of kRuns loads.
    double best = 1e12;
    for (int run = 0; run < kRuns; ++run) {
        // A new browser and grid are made each run, so no rows fetched in an earlier run are
        // reused.
        ChatBrowser shown;
        shown.setDatabase(&db);
        MessageGridView grid;
        grid.setResultModel(&shown.messages());
        grid.resize(800, 600);
        grid.show();
        // Pending show and layout events are handled here, so the clock starts only after the
        // window is ready.
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        // A failed load ends the program with code 3.
        if (!shown.loadChat(hash))
            std::exit(3);
        // repaint draws at once, so the first rows are on the viewport before the clock is read.
        grid.viewport()->repaint();
        best = std::min(best, static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

}  // namespace

int main(int argc, char* argv[]) {
    // The offscreen platform lets the benchmark run without a display, unless the caller has set a
    // platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_message_kinds <record folder> [messages]\n");
        return 2;
    }
    // A second argument that is not a number gives 0 messages.
    const qint64 messages = argc > 2 ? QByteArray(argv[2]).toLongLong() : 1'000'000;
    const QString account = ensureFolder(QString::fromLocal8Bit(argv[1]), messages);
    const QString databasePath = StoreLayout::databasePath(account);
    Database db;
    db.open(databasePath);
    // Each chat's table is Chat_ followed by this hash of the user name, as the warming queries
    // and scans show.
    const QString textHash = Md5Hex(kTextUser);
    const QString kindsHash = Md5Hex(kKindsUser);
    // Warm the file cache for both chats.
    for (const QString& hash : {textHash, kindsHash})
        bench::shellMs(databasePath,
                       QStringLiteral("select count(*), sum(length(Message)) from Chat_") + hash);

    // Both loads run after the warming queries have read each table once.
    const double textLoad = loadAndFirstPaintMs(db, textHash);
    const double kindsLoad = loadAndFirstPaintMs(db, kindsHash);
    // What the load cannot avoid: one scan of the table for the order, over pages that hold the
    // larger app messages (timed in this process, as the load runs it).
    const auto scanMs = [&](const QString& hash) {
        // Each scan uses the same Database as the load, reading rowid and CreateTime. The sum
        // keeps the result in use, and a zero sum, as from an empty table, ends the program with
        // code 5.
        return bench::bestMs(kRuns, [&] {
            Statement scan = db.prepare(QStringLiteral("select rowid, CreateTime from Chat_") + hash);
            qint64 sum = 0;
            while (scan.step())
                sum += scan.int64(1);
            if (sum == 0)
                std::exit(5);
        });
    };
    const double textScan = scanMs(textHash);
    const double kindsScan = scanMs(kindsHash);

    // The reader alone over every app message of the chat, the bodies read beforehand.
    QStringList bodies;
    {
        // type=49 selects the rows buildChat wrote as app messages, 3 in 10. A million messages
        // therefore give 300,000 bodies.
        Statement rows = db.prepare(QStringLiteral("select message from Chat_") + kindsHash +
                                    QStringLiteral(" where type=49"));
        while (rows.step())
            bodies.append(rows.value(0).toString());
    }
    qint64 shownChars = 0;
    // The bodies were read beforehand, so only MessageKinds::read is timed. shownChars is reset
    // each run and ends up holding one run's total.
    const double reader = bench::bestMs(kRuns, [&] {
        shownChars = 0;
        for (const QString& body : bodies)
            shownChars += MessageKinds::read(49, body).displayText.size();
    });

    // The shell runs the text of the grid's full statement for the kinds chat as its baseline.
    const MessageQuery::ResultStatement statement = MessageQuery::fullMessageStatement(kindsHash);
    // bestMs times the whole shellMs call, including starting the sqlite3 process. The value
    // shellMs returns is not used.
    const double shell = bench::bestMs(kRuns, [&] { bench::shellMs(databasePath, statement.text()); });
    // This browser is loaded once, outside any timing, and the export reads its model.
    ChatBrowser browser;
    browser.setDatabase(&db);
    if (!browser.loadChat(kindsHash))
        return 3;
    QTemporaryDir out;
    const QString xlsPath = out.filePath(QStringLiteral("kinds.xls"));
    const double xls = bench::bestMs(kRuns, [&] {
        // A new table over columns 0 to 3 of the loaded model is made each run, and each run
        // writes over the same file.
        ModelGridTable table(browser.messages(), {0, 1, 2, 3});
        XlsWriter::writeFile(table, xlsPath);
    });

    std::printf("chats of %lld messages; the second has 30%% app messages of 9 subtypes\n",
                static_cast<long long>(browser.messages().rowCount()));
    std::printf("load and first paint, all-text chat: %.0f ms\n", textLoad);
    std::printf("load and first paint, chat with app messages: %.0f ms\n", kindsLoad);
    std::printf(
        "the load's table scan alone (rowid, CreateTime): all-text %.0f ms, with app messages %.0f ms\n",
        textScan, kindsScan);
    std::printf("reading the %lld app messages alone: %.0f ms (%.1f us each)\n",
                static_cast<long long>(bodies.size()), reader,
                reader * 1000.0 / std::max<qsizetype>(1, bodies.size()));
    std::printf("sqlite3 shell, the grid's statement into /dev/null: %.0f ms\n", shell);
    std::printf(".xls export of the chat with app messages: %.0f ms (%.1f MB)\n", xls,
                static_cast<double>(QFileInfo(xlsPath).size()) / 1048576.0);
    // The limits in parentheses are only printed, and the program exits 0 either way.
    std::printf("ratios: load kinds/text %.2f (<=1.1; the bare scans alone %.2f) | xls/shell %.2f (<=1.3)\n",
                kindsLoad / textLoad, kindsScan / textScan, xls / shell);
    return 0;
}
