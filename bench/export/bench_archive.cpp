// Times the exports of a whole account and the JSON and text exports of one chat:
//  - 300 chats / 1,000,000 messages as paged HTML through the window's code path (AccountExportJob
//    on its thread, the window's event loop waiting) against `talvik-export all` on the same data;
//  - JSON and TXT of a 1,000,000-message chat (`talvik-export chat`) against the sqlite3 shell
//    running the grid's statement into /dev/null;
//  - an update after 1% new messages against the full export it updates;
//  - the peak memory (maximum resident set) of the command-line exports.
// Usage: bench_archive <folder> [messages]; the record folders are built there when missing. A
// smaller message count gives a reduced run (say so when reporting its figures).

#include "BenchTiming.h"
#include "RecordFixture.h"
#include "browse/MessageQuery.h"
#include "export/AccountExportJob.h"
#include "store/Md5Hex.h"
#include "store/StoreLayout.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>

namespace {

const QString kOneChat = QStringLiteral("e1e1e1e1e1e1e1e1e1e1e1e1e1e1e1e1");
const QString kAccount300 = QStringLiteral("e2e2e2e2e2e2e2e2e2e2e2e2e2e2e2e2");
const QString kUser = QStringLiteral("wxid_bench_archive");
constexpr int kChats = 300;
constexpr int kRuns = 2;

QString program() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/talvik-export");
}

void ensureOneChat(const QString& folder, qint64 messages) {
    const QString account = StoreLayout::accountPath(folder, kOneChat);
    const QString database = StoreLayout::databasePath(account);
    if (QFileInfo::exists(database))
        return;
    QDir().mkpath(account);
    fixture::Contact contact;
    contact.userName = kUser;
    contact.nickName = QStringLiteral("压测");
    contact.hasChatTable = true;
    fixture::createAccountDatabase(account, {contact});
    fixture::appendGeneratedMessages(database, kUser, messages, 1'300'000'000);
}

void ensureAccount(const QString& folder, qint64 messages) {
    const QString account = StoreLayout::accountPath(folder, kAccount300);
    const QString database = StoreLayout::databasePath(account);
    if (QFileInfo::exists(database))
        return;
    QDir().mkpath(account);
    QList<fixture::Contact> contacts;
    for (int i = 0; i < kChats; ++i) {
        fixture::Contact contact;
        contact.userName = QStringLiteral("wxid_friend_%1").arg(i);
        contact.nickName = QStringLiteral("朋友 %1").arg(i);
        contact.hasChatTable = true;
        contacts.append(contact);
    }
    fixture::createAccountDatabase(account, contacts);
    for (int i = 0; i < kChats; ++i)
        fixture::appendGeneratedMessages(database, contacts.at(i).userName, messages / kChats,
                                         1'300'000'000 + i * 1000, quint32(i + 1));
}

// Runs talvik-export; returns its time in ms. A failure ends the benchmark.
double cli(const QStringList& arguments) {
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program(), arguments);
    process.waitForFinished(-1);
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "talvik-export %s failed\n", qPrintable(arguments.join(QLatin1Char(' '))));
        std::exit(2);
    }
    return ms;
}

// The largest resident set of any child waited for so far, in MB.
double childrenPeakMb() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_archive <record folder> [messages]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const qint64 messages = argc > 2 ? QByteArray(argv[2]).toLongLong() : 1'000'000;
    ensureOneChat(folder, messages);
    ensureAccount(folder, messages);
    QTemporaryDir out;
    const QString oneDatabase = StoreLayout::databasePath(StoreLayout::accountPath(folder, kOneChat));

    // One chat: JSON and TXT against the shell running the grid's statement.
    const QString statement = MessageQuery::fullMessageStatement(Md5Hex(kUser)).text();
    const double shellMs = bench::bestMs(kRuns, [&] { bench::shellMs(oneDatabase, statement); });
    const double jsonMs = bench::bestMs(kRuns, [&] {
        cli({QStringLiteral("chat"), folder, kOneChat, kUser, QStringLiteral("--format"), QStringLiteral("json"),
             QStringLiteral("-o"), out.filePath(QStringLiteral("chat.json"))});
    });
    const double txtMs = bench::bestMs(kRuns, [&] {
        cli({QStringLiteral("chat"), folder, kOneChat, kUser, QStringLiteral("--format"), QStringLiteral("txt"),
             QStringLiteral("-o"), out.filePath(QStringLiteral("chat.txt"))});
    });

    // The update after 1% new messages against the full export of the same folder.
    const QString updated = out.filePath(QStringLiteral("updated"));
    const QStringList all{QStringLiteral("all"), folder, kOneChat, QStringLiteral("--format"), QStringLiteral("json"),
                          QStringLiteral("-o"), updated};
    const double fullMs = cli(all);
    fixture::appendGeneratedMessages(oneDatabase, kUser, messages / 100, 1'900'000'000, 7);
    const double updateMs = cli(all + QStringList{QStringLiteral("--update")});

    // The whole account: the window's code path against the command line's all.
    const double accountCliMs = bench::bestMs(kRuns, [&] {
        QDir(out.filePath(QStringLiteral("cli"))).removeRecursively();
        cli({QStringLiteral("all"), folder, kAccount300, QStringLiteral("--format"), QStringLiteral("pages"),
             QStringLiteral("-o"), out.filePath(QStringLiteral("cli"))});
    });
    int chatsDone = 0;
    const double accountWindowMs = bench::bestMs(kRuns, [&] {
        QDir(out.filePath(QStringLiteral("window"))).removeRecursively();
        AccountExportJob job;
        AccountExportJob::Setup setup;
        setup.recordFolder = folder;
        setup.accountCode = kAccount300;
        setup.folder = out.filePath(QStringLiteral("window"));
        setup.options.format = ChatExport::Format::Pages;
        QEventLoop loop;
        QObject::connect(&job, &AccountExportJob::progressed, &loop,
                         [&chatsDone](int done, int, qint64, qint64, const QString&) { chatsDone = done; });
        QObject::connect(&job, &AccountExportJob::finished, &loop, &QEventLoop::quit);
        job.start(setup);
        loop.exec();
        job.wait();
        if (!job.outcome().error.isEmpty() || job.outcome().chats != kChats) {
            std::fprintf(stderr, "the window's export failed: %s\n", qPrintable(job.outcome().error));
            std::exit(2);
        }
    });
    const double peakMb = childrenPeakMb();

    std::printf("messages in the chat: %lld; account: %d chats, %lld messages\n", static_cast<long long>(messages),
                kChats, static_cast<long long>(messages / kChats * kChats));
    std::printf("sqlite3 shell, the grid's statement into /dev/null: %.0f ms\n", shellMs);
    std::printf("talvik-export chat --format json: %.0f ms; --format txt: %.0f ms\n", jsonMs, txtMs);
    std::printf("talvik-export all --format json: %.0f ms; --update after 1%% new: %.0f ms\n", fullMs, updateMs);
    std::printf("whole account as pages: window's code path %.0f ms, talvik-export all %.0f ms\n", accountWindowMs,
                accountCliMs);
    std::printf("peak memory of the command-line exports: %.0f MB\n", peakMb);
    std::printf("ratios: json/shell %.2f (<=1.3) | txt/shell %.2f (<=1.3) | update/full %.3f (<=0.10) | "
                "window/cli %.2f (<=1.3) | peak %.0f MB (<150)\n",
                jsonMs / shellMs, txtMs / shellMs, updateMs / fullMs, accountWindowMs / accountCliMs, peakMb);
    return 0;
}
