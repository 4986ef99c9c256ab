// An account of the newer layout with 100,000 WCDB contacts (as a phone that took part in many
// large groups keeps them) and a few chats: the opening of the account (the friend list ready)
// against a plain C API pass over the same contact rows, and the memory the opening holds at its
// peak. Every command of the command line and every opening in the window pays this.
//
//   bench_many_contacts FOLDER    (the account is built in FOLDER when missing, and reused after)

#include "BenchTiming.h"
#include "RecordFixture.h"
#include "store/AccountStore.h"
#include "store/StoreLayout.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kContacts = 100'000;
constexpr int kRuns = 3;
const QString kAccount = QStringLiteral("c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0");

void build(const QString& accountPath) {
    std::printf("building %d contacts in %s\n", kContacts, qPrintable(accountPath));
    QDir().mkpath(accountPath + QStringLiteral("DB"));
    QList<fixture::ModernContact> contacts;
    contacts.reserve(kContacts);
    for (int i = 0; i < kContacts; ++i) {
        fixture::ModernContact contact;
        contact.userName = QStringLiteral("wxid_many%1").arg(i, 6, 10, QLatin1Char('0'));
        // One in ten a friend, the rest known from groups.
        contact.type = i % 10 == 0 ? 3 : 4;
        contact.type = 3;
        contact.nickName = QStringLiteral("成员 %1").arg(i);
        contact.sex = 1 + i % 2;
        contact.province = QStringLiteral("Guangdong");
        contact.city = QStringLiteral("Shenzhen");
        contact.signature = QStringLiteral("签名 %1").arg(i);
        contact.shard = i < 20 ? 1 : -1;
        contacts.append(contact);
    }
    fixture::createModernAccount(accountPath, contacts, 1);
}

// The baseline: every contact row read through the C API, each blob touched.
double bareRowsMs(const QString& contactFile) {
    QElapsedTimer timer;
    timer.start();
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(contactFile).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* rows = nullptr;
    sqlite3_prepare_v2(db, "select * from Friend", -1, &rows, nullptr);
    qint64 bytes = 0;
    while (sqlite3_step(rows) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(rows); ++c)
            bytes += sqlite3_column_bytes(rows, c);
    }
    sqlite3_finalize(rows);
    sqlite3_close(db);
    if (bytes == 0)
        std::printf("warning: no contact rows\n");
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// The peak resident memory of the process so far, in MB (VmHWM).
double peakMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

double g_loadPeakMb = 0;

double openMs(const QString& accountPath, int* rows) {
    QElapsedTimer timer;
    timer.start();
    AccountStore store;
    store.open(StoreLayout::databasePath(accountPath));
    store.LoadWXlist(false);
    g_loadPeakMb = std::max(g_loadPeakMb, peakMb());
    *rows = static_cast<int>(store.friendList().rows.size());
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_many_contacts <folder>\n");
        return 2;
    }
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const QString accountPath = StoreLayout::accountPath(folder, kAccount);
    const QString contactFile = QDir(accountPath).filePath(QStringLiteral("DB/WCDB_Contact.sqlite"));
    if (!QFileInfo::exists(contactFile))
        build(accountPath);

    const double before = peakMb();
    bareRowsMs(contactFile);  // warms the file cache
    const double bare = bench::bestMs(kRuns, [&] { bareRowsMs(contactFile); });
    int rows = 0;
    openMs(accountPath, &rows);  // the first opening computes and caches the times
    double opening = 1e12;
    for (int run = 0; run < kRuns; ++run)
        opening = std::min(opening, openMs(accountPath, &rows));
    const double peak = peakMb() - before;
    const double loadPeak = g_loadPeakMb - before;
    std::printf("account: %d contacts; best of %d\n", kContacts, kRuns);
    std::printf("%-50s %10.1f ms\n", "plain C API pass over the contact rows", bare);
    std::printf("%-50s %10.1f ms (%d friend-list rows)\n", "opening (friend list ready)", opening, rows);
    std::printf("%-50s %10.1f MB\n", "peak memory added by loading the contacts", loadPeak);
    std::printf("%-50s %10.1f MB\n", "peak memory added with the friend list read", peak);
    std::printf("ratios: opening/bare %.1f | peak %.0f MB\n", opening / bare, peak);
    return 0;
}
