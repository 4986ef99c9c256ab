// Times the full chat load, a jump to the last row, a search without hits and the context command
// on a chat of a million messages, and compares them with the sqlite3 shell on the same file.
// Usage: bench_browse <folder>; the record folder is built there when missing.

#include "BenchTiming.h"
#include "RecordFixture.h"
#include "browse/ChatBrowser.h"
#include "browse/MessageGridView.h"
#include "browse/MessageQuery.h"
#include "store/Database.h"
#include "store/Md5Hex.h"
#include "store/StoreLayout.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTextStream>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

const QString kUser = QStringLiteral("wxid_bench_million");
const QString kAccount = QStringLiteral("b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0");
constexpr qint64 kMessages = 1'000'000;
constexpr int kRuns = 3;

double residentMb() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    const double pages = fields.value(1).toDouble();
    return pages * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void print(const char* what, double value, const char* unit) {
    std::printf("%-52s %10.1f %s\n", what, value, unit);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_browse <folder>\n");
        return 1;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString accountPath = StoreLayout::accountPath(folder, kAccount);
    const QString dbPath = StoreLayout::databasePath(accountPath);
    if (!QFileInfo::exists(dbPath)) {
        std::printf("building %lld messages in %s\n", static_cast<long long>(kMessages), qPrintable(dbPath));
        fixture::Contact contact;
        contact.userName = kUser;
        contact.nickName = QStringLiteral("百万");
        contact.hasChatTable = true;
        fixture::createAccountDatabase(accountPath, {contact});
        fixture::appendGeneratedMessages(dbPath, kUser, kMessages, 1370700309);
    }
    const QString hash = Md5Hex(kUser);
    const QString table = QStringLiteral("Chat_") + hash;

    Database db;
    db.open(dbPath);
    // Warm the file cache for both sides.
    bench::shellMs(dbPath, QStringLiteral("select count(*) from ") + table);

    const double shellLoad = bench::bestMs(kRuns, [&] {
        bench::shellMs(dbPath,
                       QStringLiteral("select rowid from ") + table + QStringLiteral(" order by CreateTime"));
    });

    // Every timed load starts from a fresh browser, so nothing is reused from an earlier run.
    const double before = residentMb();
    auto browser = std::make_unique<ChatBrowser>();
    const double load = bench::bestMs(kRuns, [&] {
        browser = std::make_unique<ChatBrowser>();
        browser->setDatabase(&db);
        if (!browser->loadChat(hash))
            std::exit(3);
    });
    const double after = residentMb();
    const int count = browser->messages().rowCount();

    QElapsedTimer timer;
    timer.start();
    browser->messages().fetchRows(count - 40, count - 1 + 40, false);
    const QString lastText =
        browser->messages().data(browser->messages().index(count - 1, MessageModel::Content)).toString();
    const double jump = static_cast<double>(timer.nsecsElapsed()) / 1e6;

    const QString noHit = QStringLiteral("没有这句话-zq");
    const MessageQuery::SearchConditions c =
        MessageQuery::searchConditions(MessageQuery::allItem(), MessageQuery::allItem(), noHit, false);
    int hits = -1;
    QString searched;
    const double search = bench::bestMs(kRuns, [&] {
        ChatBrowser fresh;
        fresh.setDatabase(&db);
        if (!fresh.search(c.sender, c.type, hash, c.order, noHit, MessageQuery::allItem(),
                          MessageQuery::allItem()))
            std::exit(4);
        hits = fresh.messages().rowCount();
        searched = fresh.messages().statementText();
    });
    const double shellSearch = bench::bestMs(kRuns, [&] {
        bench::shellMs(dbPath, QStringLiteral("select count(*) from (") + searched + QLatin1Char(')'));
    });

    // The context command: a hit near the end (the newest voice message from the other side), then
    // the full chat load, the first row with its server id, and the rows around it. "warm": the
    // chat was loaded before the search, as when the user clicked the friend; "cold": it was not.
    int contextRow = -1;
    const auto contextMs = [&](bool warm) {
        ChatBrowser session;
        session.setDatabase(&db);
        if (warm)
            session.loadChat(hash);
        session.search(QStringLiteral(" des=1"), QStringLiteral(" type=34"), hash,
                       MessageQuery::orderClause(true), QString(), QStringLiteral("对方"),
                       QStringLiteral("语音"));
        const QString svrId = session.messages().value(0, MessageModel::ServerId).toString();
        QElapsedTimer contextTimer;
        contextTimer.start();
        session.loadChat(hash);
        contextRow = session.messages().findFirstRow(QStringLiteral("MesSvrID"), svrId);
        session.messages().fetchRows(contextRow - 40, contextRow + 40, false);
        return static_cast<double>(contextTimer.nsecsElapsed()) / 1e6;
    };
    double contextWarm = 1e12;
    double contextCold = 1e12;
    for (int i = 0; i < kRuns; ++i) {
        contextWarm = std::min(contextWarm, contextMs(true));
        contextCold = std::min(contextCold, contextMs(false));
    }

    // The grid on screen: the load through the window's view until the first rows are painted.
    browser.reset();
    const double gridBefore = residentMb();
    double gridMs = 0;
    double gridGrowth = 0;
    {
        ChatBrowser shown;
        shown.setDatabase(&db);
        MessageGridView grid;
        grid.setResultModel(&shown.messages());
        grid.resize(800, 600);
        grid.show();
        QApplication::processEvents();
        QElapsedTimer gridTimer;
        gridTimer.start();
        shown.loadChat(hash);
        grid.viewport()->repaint();
        gridMs = static_cast<double>(gridTimer.nsecsElapsed()) / 1e6;
        grid.focusRow(count - 1);
        grid.viewport()->repaint();
        gridGrowth = residentMb() - gridBefore;
    }

    std::printf("chat of %d messages (%s)\n", count, qPrintable(dbPath));
    print("sqlite3 shell: select rowid ... order by CreateTime", shellLoad, "ms");
    print("full chat load, count and first screen", load, "ms");
    print("jump to the last row and fetch it", jump, "ms");
    print("resident growth of the loaded chat", after - before, "MB");
    print("grid view: load and first paint", gridMs, "ms");
    print("grid view: resident growth while showing the chat", gridGrowth, "MB");
    print("search without hits", search, "ms");
    print("sqlite3 shell: count of the same statement", shellSearch, "ms");
    print("context command on a hit near the end (chat loaded before)", contextWarm, "ms");
    print("context command on a hit near the end (no earlier load)", contextCold, "ms");
    std::printf("last row text: %s; search hits: %d; context row: %d of %d\n", qPrintable(lastText.left(20)),
                hits, contextRow, count);
    std::printf(
        "ratios: load/shell %.2f (<=2, <1000 ms) | jump %.1f ms (<50) | memory %.1f MB (<150) | "
        "search/shell %.2f (<=1.5) | context %.1f ms (<500), without earlier load %.1f ms\n",
        load / shellLoad, jump, after - before, search / shellSearch, contextWarm, contextCold);
    return 0;
}
