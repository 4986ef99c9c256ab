// Times the .xls export and the paged HTML export of the grid of a chat of 1,000,000 messages
// (mixed types, as the fixture builder makes them), against the sqlite3 shell running the grid's
// message statement into /dev/null, in the same run. Also the longest stretch the window's thread
// goes without handling events while the .xls export runs off it and the grid keeps painting.
// Usage: bench_export <folder> [messages]; the record folder is built there when missing.

#include "BenchTiming.h"
#include "RecordFixture.h"
#include "browse/MessageModel.h"
#include "browse/MessageQuery.h"
#include "export/MediaExport.h"
#include "export/ModelExportRows.h"
#include "export/ModelGridTable.h"
#include "export/PageTemplates.h"
#include "export/PagedExport.h"
#include "export/XlsWriter.h"
#include "store/Database.h"
#include "store/Md5Hex.h"
#include "store/StoreLayout.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

const QString kUser = QStringLiteral("wxid_bench_export");
const QString kAccount = QStringLiteral("e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0");
constexpr int kRuns = 2;

QString ensureFolder(const QString& folder, qint64 messages) {
    const QString account = StoreLayout::accountPath(folder, kAccount);
    const QString database = StoreLayout::databasePath(account);
    if (!QFileInfo::exists(database)) {
        QDir().mkpath(account);
        fixture::Contact contact;
        contact.userName = kUser;
        contact.nickName = QStringLiteral("压测");
        contact.hasChatTable = true;
        fixture::createAccountDatabase(account, {contact});
        fixture::appendGeneratedMessages(database, kUser, messages, 1'300'000'000);
    }
    return account;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_export <record folder> [messages]\n");
        return 2;
    }
    const qint64 messages = argc > 2 ? QByteArray(argv[2]).toLongLong() : 1'000'000;
    const QString account = ensureFolder(QString::fromLocal8Bit(argv[1]), messages);
    const QString databasePath = StoreLayout::databasePath(account);
    const MessageQuery::ResultStatement statement = MessageQuery::fullMessageStatement(Md5Hex(kUser));
    Database db;
    db.open(databasePath);
    QTemporaryDir out;

    const double shellMs = bench::bestMs(kRuns, [&] { bench::shellMs(databasePath, statement.text()); });

    // The grid is open when the user exports; opening it is timed apart.
    MessageModel model;
    model.setDatabase(&db);
    QElapsedTimer openTimer;
    openTimer.start();
    model.open(statement);
    const double openMs = static_cast<double>(openTimer.nsecsElapsed()) / 1e6;

    const QString xlsPath = out.filePath(QStringLiteral("chat.xls"));
    const double xlsMs = bench::bestMs(kRuns, [&] {
        ModelGridTable table(model, {0, 1, 2, 3});
        XlsWriter::writeFile(table, xlsPath);
    });
    const double xlsMb = static_cast<double>(QFileInfo(xlsPath).size()) / 1048576.0;

    int pages = 0;
    const double pagedMs = bench::bestMs(kRuns, [&] {
        MediaExport::Settings settings;
        settings.accountPath = account;
        settings.chatHash = Md5Hex(kUser);
        settings.stamp = QStringLiteral("1300000000");
        settings.outputFolder = out.path() + QLatin1Char('/');
        MediaExport media(settings);
        PagedExport::Options options;
        options.chosenFile = out.filePath(QStringLiteral("chat.html"));
        options.displayName = QStringLiteral("压测");
        options.pageTemplate = PageTemplates::builtin(1);
        ModelExportRows rows(model);
        PagedExport run(options, media);
        pages = static_cast<int>(run.run(rows).size());
    });

    // The window's thread during a background .xls export: a timer every 10 ms and a grid that
    // repaints every 16 ms from a cache too small to hold what it shows, so every paint reads.
    MessageModel painted;
    painted.setDatabase(&db);
    painted.open(statement);
    painted.setCacheCapacity(256);
    double longestGapMs = 0;
    {
        ModelGridTable table(model, {0, 1, 2, 3});
        QThread* worker = QThread::create([&] { XlsWriter::writeFile(table, xlsPath); });
        QEventLoop loop;
        QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
        QElapsedTimer since;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longestGapMs = std::max(longestGapMs, static_cast<double>(since.nsecsElapsed()) / 1e6);
            since.restart();
        });
        QTimer paint;
        int top = 0;
        QObject::connect(&paint, &QTimer::timeout, [&] {
            top = (top + 9973) % std::max(1, painted.rowCount() - 40);
            painted.fetchRows(top, top + 39, false);
        });
        since.start();
        tick.start(10);
        paint.start(16);
        worker->start();
        loop.exec();
        worker->wait();
        delete worker;
    }

    std::printf("messages: %lld\n", static_cast<long long>(model.rowCount()));
    std::printf("sqlite3 shell, the grid's statement into /dev/null: %.0f ms\n", shellMs);
    std::printf("opening the grid's result (not part of the exports): %.0f ms\n", openMs);
    std::printf(".xls export: %.0f ms (%.1f MB file)\n", xlsMs, xlsMb);
    std::printf("paged HTML export, 700 per page, pictures and voice on (%d pages): %.0f ms\n", pages,
                pagedMs);
    std::printf("longest pause of the window's thread during a background .xls export: %.0f ms\n",
                longestGapMs);
    std::printf("ratios: xls/shell %.2f (<=1.3) | paged/shell %.2f (<=1.3) | longest pause %.0f ms (<=100)\n",
                xlsMs / shellMs, pagedMs / shellMs, longestGapMs);
    return 0;
}
