// Times the paged HTML export and the .xls export of a chat of 100,000 text messages, and the bare
// walk over the same rows of the message model that both exports make, in the same process.
// Usage: bench_export <folder>; the record folder is built there when missing.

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
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

const QString kUser = QStringLiteral("wxid_bench_export");
const QString kAccount = QStringLiteral("e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0");
constexpr qint64 kMessages = 100'000;
constexpr int kRuns = 3;

double peakMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

QString ensureFolder(const QString& folder) {
    const QString account = StoreLayout::accountPath(folder, kAccount);
    const QString database = StoreLayout::databasePath(account);
    if (!QFileInfo::exists(database)) {
        QDir().mkpath(account);
        fixture::Contact contact;
        contact.userName = kUser;
        contact.nickName = QStringLiteral("压测");
        contact.hasChatTable = true;
        fixture::createAccountDatabase(account, {contact});
        QList<fixture::Message> messages;
        messages.reserve(kMessages);
        for (qint64 i = 0; i < kMessages; ++i) {
            fixture::Message m;
            m.createTime = 1370000000 + i * 37;
            m.des = static_cast<int>(i % 2);
            m.type = 1;
            m.message = QStringLiteral("第%1条消息，内容长短不一 [微笑] <b>&</b> %2")
                            .arg(i)
                            .arg(QString(static_cast<int>(i % 40), QLatin1Char('x')));
            messages.append(m);
        }
        fixture::appendMessages(database, kUser, messages);
    }
    return account;
}

double best(const std::function<void()>& work) {
    double fastest = 1e18;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        fastest = std::min(fastest, static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    return fastest;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_export <record folder>\n");
        return 2;
    }
    const QString account = ensureFolder(QString::fromLocal8Bit(argv[1]));
    Database db;
    db.open(StoreLayout::databasePath(account));
    const double startMb = peakMb();
    QTemporaryDir out;

    // Each measurement opens a fresh model, so every run reads the rows from the database.
    auto openModel = [&](MessageModel& model) {
        model.setDatabase(&db);
        model.open(MessageQuery::fullMessageStatement(Md5Hex(kUser)));
    };

    const double readMs = best([&] {
        MessageModel model;
        openModel(model);
        ModelExportRows rows(model);
        qsizetype chars = 0;
        for (int i = 0; i < rows.rowCount(); ++i)
            chars += rows.row(i).content.size();
        if (chars == 0)
            std::fprintf(stderr, "no rows\n");
    });

    int pages = 0;
    auto pagedRun = [&](int perPage, bool paging) {
        MessageModel model;
        openModel(model);
        MediaExport::Settings settings;
        settings.accountPath = account;
        settings.chatHash = Md5Hex(kUser);
        settings.stamp = QStringLiteral("1370000000");
        settings.outputFolder = out.path() + QLatin1Char('/');
        MediaExport media(settings);
        PagedExport::Options options;
        options.chosenFile = out.filePath(QStringLiteral("chat.html"));
        options.perPage = perPage;
        options.paging = paging;
        options.displayName = QStringLiteral("压测");
        options.pageTemplate = PageTemplates::builtin(1);
        ModelExportRows rows(model);
        PagedExport run(options, media);
        pages = static_cast<int>(run.run(rows).size());
    };
    const double pagedMs = best([&] { pagedRun(700, true); });
    const int pagedPages = pages;
    const double singleMs = best([&] { pagedRun(700, false); });
    const double afterPagesMb = peakMb();

    const double xlsMs = best([&] {
        MessageModel model;
        openModel(model);
        ModelGridTable table(model, {0, 1, 2, 3});
        XlsWriter::writeFile(table, out.filePath(QStringLiteral("chat.xls")));
    });
    const double xlsBytes = static_cast<double>(QFileInfo(out.filePath(QStringLiteral("chat.xls"))).size());

    std::printf("messages: %lld\n", static_cast<long long>(kMessages));
    std::printf("read rows from the model: %.0f ms\n", readMs);
    std::printf("paged HTML export, 700 per page (%d pages): %.0f ms\n", pagedPages, pagedMs);
    std::printf("single-page HTML export: %.0f ms\n", singleMs);
    std::printf(".xls export: %.0f ms (%.1f MB file)\n", xlsMs, xlsBytes / 1048576.0);
    std::printf("peak memory: %.1f MB before exports, %.1f MB after the page exports, %.1f MB at the end\n",
                startMb, afterPagesMb, peakMb());
    std::printf(
        "ratios: paged/read %.2f (<=3, <1000 ms) | single/read %.2f | xls/read %.2f (<=3, <1000 ms) | "
        "peak after pages %.1f MB (<80)\n",
        pagedMs / readMs, singleMs / readMs, xlsMs / readMs, afterPagesMb);
    return 0;
}
