// The search across chats on two accounts that together hold 300 chats and 1,000,000 messages:
// one of the old layout (chats in MM.sqlite), one of the newer (chats over four message shards).
// Figures, each with its baseline measured in the same run:
// - building the index from nothing against the sqlite3 shell reading every message text
//   ("select Message from" each chat table), target at most 3x; beside it the floor of any FTS5
//   trigram index, the shell putting the same stored texts into a bare FTS5 table;
// - a search of three or more characters (the best of a few runs of each), target under 50 ms;
// - a search of one or two characters against the shell's LIKE scan over every chat table,
//   target at most 1.2x;
// - the update after 1,000 new messages in one chat, target under 1 s;
// - the index file's size against the bytes of the message texts, target at most 2x;
// - the peak memory of a process that builds the index, target under 200 MB.
//
//   bench_search FOLDER [MESSAGES]   (accounts built in FOLDER when missing; MESSAGES defaults to
//                                     1000000, a smaller figure for a busy machine)

#include "BenchTiming.h"
#include "RecordFixture.h"
#include "search/SearchIndex.h"
#include "search/SearchText.h"
#include "store/AccountStore.h"
#include "store/Database.h"
#include "store/StoreLayout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <sys/resource.h>

#include <cstdio>

namespace {

constexpr int kChatsPerAccount = 150;
constexpr int kShards = 4;
constexpr int kRuns = 5;
const QString kOldAccount = QStringLiteral("5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e");
const QString kModernAccount = QStringLiteral("6f6f6f6f6f6f6f6f6f6f6f6f6f6f6f6f");

QString userName(int account, int chat) {
    return QStringLiteral("wxid_s%1_%2").arg(account).arg(chat, 3, 10, QLatin1Char('0'));
}

QString shardPath(const QString& accountPath, int shard) {
    return QDir(accountPath).filePath(QStringLiteral("DB/message_%1.sqlite").arg(shard));
}

void build(const QString& folder, qint64 messages) {
    const qint64 perChat = messages / 2 / kChatsPerAccount;
    std::printf("building 2 x %d chats of %lld messages in %s\n", kChatsPerAccount,
                static_cast<long long>(perChat), qPrintable(folder));
    const QString oldPath = StoreLayout::accountPath(folder, kOldAccount);
    QDir().mkpath(oldPath + QStringLiteral("DB"));
    QList<fixture::Contact> contacts;
    for (int i = 0; i < kChatsPerAccount; ++i) {
        fixture::Contact contact;
        contact.userName = i % 10 == 9 ? QStringLiteral("%1@chatroom").arg(i) : userName(0, i);
        contact.nickName = QStringLiteral("Friend %1").arg(i);
        contacts.append(contact);
    }
    fixture::createAccountDatabase(oldPath, contacts);
    for (int i = 0; i < kChatsPerAccount; ++i)
        fixture::appendGeneratedMessages(StoreLayout::databasePath(oldPath), contacts.at(i).userName, perChat,
                                         1'400'000'000 + i * 3600, quint32(i + 1));

    const QString modernPath = StoreLayout::accountPath(folder, kModernAccount);
    QDir().mkpath(modernPath + QStringLiteral("DB"));
    QList<fixture::ModernContact> modern;
    for (int i = 0; i < kChatsPerAccount; ++i) {
        fixture::ModernContact contact;
        contact.userName = i % 10 == 9 ? QStringLiteral("%1@chatroom").arg(1000 + i) : userName(1, i);
        contact.nickName = QStringLiteral("Modern %1").arg(i);
        contact.shard = 1 + i % kShards;
        modern.append(contact);
    }
    fixture::createModernAccount(modernPath, modern, kShards);
    for (int i = 0; i < kChatsPerAccount; ++i)
        fixture::appendGeneratedModernMessages(shardPath(modernPath, 1 + i % kShards), modern.at(i).userName,
                                               perChat, 1'500'000'000 + i * 3600, quint32(i + 1000));
}

// Every store file of both accounts with its chat tables.
struct StoreFile {
    QString path;
    QStringList tables;
};

QList<StoreFile> storeFiles(const QString& folder) {
    QStringList paths{StoreLayout::databasePath(StoreLayout::accountPath(folder, kOldAccount))};
    for (int shard = 1; shard <= kShards; ++shard)
        paths.append(shardPath(StoreLayout::accountPath(folder, kModernAccount), shard));
    QList<StoreFile> files;
    for (const QString& path : paths) {
        Database db;
        db.open(path, Database::Mode::ReadOnly);
        Statement names = db.prepare(QStringLiteral(
            "select name from sqlite_master where type='table' and name like 'Chat\\_%' escape '\\'"));
        StoreFile file{path, {}};
        while (names.step())
            file.tables.append(names.text(0));
        files.append(file);
    }
    return files;
}

// CPU seconds (user and system) of the finished child processes so far, in ms: on a machine
// shared with other work the wall clock says more about the neighbours than about the work.
double childCpuMs() {
    struct rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// CPU time of this process so far, in ms.
double selfCpuMs() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// The shell running one statement per chat table of each file, files one after the other.
double shellOverAll(const QList<StoreFile>& files, const QString& perTable) {
    double ms = 0;
    for (const StoreFile& file : files) {
        QString sql;
        for (const QString& table : file.tables)
            sql += perTable.arg(table);
        ms += bench::shellMs(file.path, sql);
    }
    return ms;
}

// The floor of any FTS5 trigram index of these texts: the sqlite3 shell putting the stored text of
// every searched kind, as stored, into an FTS5 table made as the index makes its own (trigram,
// detail=none, no column sizes, 16 MB of pending terms, a WAL file), one statement and one
// transaction per store file. No row of ours, no decoding, no kinds read.
double shellFtsFloor(const QList<StoreFile>& files, const QString& folder) {
    const QString path = QDir(folder).filePath(QStringLiteral("fts-floor.sqlite"));
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
    QString sql = QStringLiteral(
        "pragma journal_mode=wal; pragma synchronous=off;"
        "create virtual table fts using fts5(body, tokenize='trigram', detail=none, content='none', "
        "content_rowid='id', columnsize=0);"
        "insert into fts(fts, rank) values('hashsize', 16777216);");
    qint64 table = 0;
    for (const StoreFile& file : files) {
        if (file.tables.isEmpty())
            continue;
        QStringList selects;
        for (const QString& name : file.tables)
            selects.append(QStringLiteral("select MesLocalID + %1, Message from s.%2 where 1")
                               .arg(++table * 100'000'000)
                               .arg(name) +
                           SearchText::storedTypeCondition());
        sql += QStringLiteral("attach '%1' as s; begin; insert into fts(rowid, body) %2; commit; detach s;")
                   .arg(file.path, selects.join(QStringLiteral(" union all ")));
    }
    const double ms = bench::shellMs(path, sql);
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
    return ms;
}

qint64 textBytes(const QList<StoreFile>& files) {
    qint64 bytes = 0;
    for (const StoreFile& file : files) {
        Database db;
        db.open(file.path, Database::Mode::ReadOnly);
        for (const QString& table : file.tables) {
            Statement sum = db.prepare(
                QStringLiteral("select coalesce(sum(length(cast(Message as blob))), 0) from ") + table);
            sum.step();
            bytes += sum.int64(0);
        }
    }
    return bytes;
}

qint64 fileBytes(const QString& path) {
    return QFileInfo(path).size() + QFileInfo(path + QStringLiteral("-wal")).size();
}

// The child process: builds both indexes from nothing and prints its peak memory in KiB.
int buildOnly(const QString& folder, const QString& indexFolder) {
    for (const QString& account : {kOldAccount, kModernAccount}) {
        SearchIndex index(StoreLayout::accountPath(folder, account), indexFolder);
        if (!index.update())
            return 1;
    }
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%ld\n", usage.ru_maxrss);
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args.at(1) == QLatin1String("--build-only"))
        return buildOnly(args.at(2), args.at(3));
    if (args.size() < 2 || args.size() > 3) {
        std::fprintf(stderr, "usage: bench_search FOLDER [MESSAGES]\n");
        return 2;
    }
    const QString folder = QDir(args.at(1)).absolutePath();
    const qint64 messages = args.size() == 3 ? args.at(2).toLongLong() : 1'000'000;
    if (!QFileInfo::exists(StoreLayout::databasePath(StoreLayout::accountPath(folder, kModernAccount))))
        build(folder, messages);
    // Opened once as the window opens them, so the last-chat times are stored as in real use.
    for (const QString& account : {kOldAccount, kModernAccount}) {
        AccountStore store;
        store.open(StoreLayout::databasePath(StoreLayout::accountPath(folder, account)));
        store.LoadWXlist(false);
    }
    const QList<StoreFile> files = storeFiles(folder);
    int tables = 0;
    for (const StoreFile& file : files)
        tables += int(file.tables.size());
    bench::say(QStringLiteral("accounts: 2 (old layout, newer layout over %1 shards), chats: %2")
                   .arg(kShards)
                   .arg(tables));

    // Build: a child process per run so its peak memory is its own.
    const QString indexFolder = QDir(folder).filePath(QStringLiteral("index"));
    double buildMs = 1e12;
    double buildCpuMs = 1e12;
    long peakKiB = 0;
    for (int run = 0; run < 2; ++run) {
        QDir(indexFolder).removeRecursively();
        QProcess child;
        QElapsedTimer timer;
        timer.start();
        const double cpuBefore = childCpuMs();
        child.start(app.applicationFilePath(), {QStringLiteral("--build-only"), folder, indexFolder});
        child.waitForFinished(-1);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        buildCpuMs = std::min(buildCpuMs, childCpuMs() - cpuBefore);
        if (child.exitCode() != 0) {
            std::fprintf(stderr, "index build failed: %s\n", child.readAllStandardError().constData());
            return 2;
        }
        buildMs = std::min(buildMs, ms);
        peakKiB = std::max(peakKiB, QString::fromUtf8(child.readAllStandardOutput()).trimmed().toLong());
    }
    double readMs = 1e12;
    double readCpuMs = 1e12;
    for (int run = 0; run < 2; ++run) {
        const double cpuBefore = childCpuMs();
        readMs = std::min(readMs, shellOverAll(files, QStringLiteral("select Message from %1;")));
        readCpuMs = std::min(readCpuMs, childCpuMs() - cpuBefore);
    }
    double floorMs = 1e12;
    double floorCpuMs = 1e12;
    for (int run = 0; run < 2; ++run) {
        const double cpuBefore = childCpuMs();
        floorMs = std::min(floorMs, shellFtsFloor(files, folder));
        floorCpuMs = std::min(floorCpuMs, childCpuMs() - cpuBefore);
    }
    bench::say(QStringLiteral("index build: %1 ms, sqlite3 reading every text: %2 ms, ratio %3 (target <= 3)")
                   .arg(buildMs, 0, 'f', 0)
                   .arg(readMs, 0, 'f', 0)
                   .arg(buildMs / readMs, 0, 'f', 2));
    bench::say(
        QStringLiteral("floor: sqlite3 putting the same stored texts into a bare FTS5 trigram table: %1 ms "
                       "(CPU %2), %3 x the read (CPU %4 x); the build is %5 x that floor (CPU %6 x)")
            .arg(floorMs, 0, 'f', 0)
            .arg(floorCpuMs, 0, 'f', 0)
            .arg(floorMs / readMs, 0, 'f', 2)
            .arg(floorCpuMs / readCpuMs, 0, 'f', 2)
            .arg(buildMs / floorMs, 0, 'f', 2)
            .arg(buildCpuMs / floorCpuMs, 0, 'f', 2));
    bench::say(QStringLiteral("index build CPU: %1 ms, sqlite3 CPU: %2 ms, ratio %3")
                   .arg(buildCpuMs, 0, 'f', 0)
                   .arg(readCpuMs, 0, 'f', 0)
                   .arg(buildCpuMs / readCpuMs, 0, 'f', 2));
    bench::say(QStringLiteral("peak memory of the build: %1 MB (target < 200)")
                   .arg(double(peakKiB) / 1024, 0, 'f', 1));

    SearchIndex oldIndex(StoreLayout::accountPath(folder, kOldAccount), indexFolder);
    SearchIndex modernIndex(StoreLayout::accountPath(folder, kModernAccount), indexFolder);
    oldIndex.update();
    modernIndex.update();

    const qint64 indexBytes = fileBytes(oldIndex.indexPath()) + fileBytes(modernIndex.indexPath());
    const qint64 texts = textBytes(files);
    bench::say(QStringLiteral("index files: %1 MB, message texts: %2 MB, ratio %3 (target <= 2)")
                   .arg(double(indexBytes) / 1e6, 0, 'f', 1)
                   .arg(double(texts) / 1e6, 0, 'f', 1)
                   .arg(double(indexBytes) / double(texts), 0, 'f', 2));

    // As the search window asks: the newest hits it lists, and the count of all.
    auto searchBoth = [&](const QString& text, qint64* hits) {
        SearchIndex::Query query;
        query.text = text;
        query.limit = SearchIndex::kListedHits;
        qint64 oldTotal = 0;
        qint64 modernTotal = 0;
        oldIndex.search(query, &oldTotal);
        modernIndex.search(query, &modernTotal);
        *hits = oldTotal + modernTotal;
    };
    double worstLong = 0;
    double worstLongCpu = 0;
    for (const QString& text :
         {QStringLiteral("明天上午"), QStringLiteral("meet at"), QStringLiteral("爬山吧"),
          QStringLiteral("report_final"), QStringLiteral("没有这句话")}) {
        qint64 hits = 0;
        const double cpuBefore = selfCpuMs();
        const double ms = bench::bestMs(kRuns, [&] { searchBoth(text, &hits); });
        const double cpu = (selfCpuMs() - cpuBefore) / kRuns;
        worstLong = std::max(worstLong, ms);
        worstLongCpu = std::max(worstLongCpu, cpu);
        bench::say(QStringLiteral("search \"%1\": %2 hits, best %3 ms, CPU %4 ms a run")
                       .arg(text)
                       .arg(hits)
                       .arg(ms, 0, 'f', 1)
                       .arg(cpu, 0, 'f', 1));
    }
    bench::say(QStringLiteral("slowest search of 3+ characters: %1 ms, CPU %2 ms (target < 50)")
                   .arg(worstLong, 0, 'f', 1)
                   .arg(worstLongCpu, 0, 'f', 1));

    double worstShortRatio = 0;
    double worstShortCpuRatio = 0;
    for (const QString& text : {QStringLiteral("晚"), QStringLiteral("你好"), QStringLiteral("ok")}) {
        qint64 hits = 0;
        const double cpuBefore = selfCpuMs();
        const double ms = bench::bestMs(3, [&] { searchBoth(text, &hits); });
        const double cpu = (selfCpuMs() - cpuBefore) / 3;
        double shell = 1e12;
        double shellCpu = 1e12;
        for (int run = 0; run < 3; ++run) {
            const double shellBefore = childCpuMs();
            shell = std::min(
                shell, shellOverAll(files, QStringLiteral("select Message from %1 where Message like '%") +
                                               text + QStringLiteral("%';")));
            shellCpu = std::min(shellCpu, childCpuMs() - shellBefore);
        }
        worstShortRatio = std::max(worstShortRatio, ms / shell);
        worstShortCpuRatio = std::max(worstShortCpuRatio, cpu / shellCpu);
        bench::say(QStringLiteral("search \"%1\": %2 hits, %3 ms (CPU %4), sqlite3 LIKE scan %5 ms (CPU %6), "
                                  "ratio %7 (CPU %8)")
                       .arg(text)
                       .arg(hits)
                       .arg(ms, 0, 'f', 1)
                       .arg(cpu, 0, 'f', 1)
                       .arg(shell, 0, 'f', 1)
                       .arg(shellCpu, 0, 'f', 1)
                       .arg(ms / shell, 0, 'f', 2)
                       .arg(cpu / shellCpu, 0, 'f', 2));
    }

    // 1,000 new messages in one chat of the newer layout, then the update.
    const QString modernPath = StoreLayout::accountPath(folder, kModernAccount);
    fixture::appendGeneratedModernMessages(shardPath(modernPath, 1), userName(1, 0), 1000, 1'700'000'000, 77);
    QElapsedTimer timer;
    timer.start();
    modernIndex.update();
    const double updateMs = double(timer.nsecsElapsed()) / 1e6;
    bench::say(QStringLiteral("update after 1,000 new messages: %1 ms, %2 rows indexed (target < 1000 ms)")
                   .arg(updateMs, 0, 'f', 1)
                   .arg(modernIndex.lastUpdate().rowsAdded));

    bench::say(
        QStringLiteral("ratios: build %1 (CPU %2) (<=3), short search %3 (CPU %4) (<=1.2), size %5 (<=2); "
                       "long search %6 ms, CPU %7 ms (<50), update %8 ms (<1000), memory %9 MB (<200)")
            .arg(QString::number(buildMs / readMs, 'f', 2), QString::number(buildCpuMs / readCpuMs, 'f', 2),
                 QString::number(worstShortRatio, 'f', 2), QString::number(worstShortCpuRatio, 'f', 2),
                 QString::number(double(indexBytes) / double(texts), 'f', 2),
                 QString::number(worstLong, 'f', 1), QString::number(worstLongCpu, 'f', 1),
                 QString::number(updateMs, 'f', 0), QString::number(double(peakKiB) / 1024, 'f', 1)) +
        QStringLiteral("; FTS5 floor %1 x the read (CPU %2), build %3 x the floor (CPU %4)")
            .arg(QString::number(floorMs / readMs, 'f', 2), QString::number(floorCpuMs / readCpuMs, 'f', 2),
                 QString::number(buildMs / floorMs, 'f', 2),
                 QString::number(buildCpuMs / floorCpuMs, 'f', 2)));
    return 0;
}
