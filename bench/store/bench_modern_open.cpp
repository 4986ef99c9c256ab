// The newer layout: an account of 1,000 WCDB contacts and 1,000,000 messages over four message
// shards, one chat of 500,000. Times the first opening (contacts decoded, newest-message times
// computed over every file and cached) against a plain loop of the same newest-message statements
// over the shards from the SQLite C API, the second opening, and the full load and a search of the
// big chat through the attached shard against the sqlite3 shell on that shard.
//
//   bench_modern_open FOLDER    (the account is built in FOLDER when missing, and reused after)

#include "BenchTiming.h"
#include "RecordFixture.h"
#include "browse/ChatBrowser.h"
#include "browse/MessageQuery.h"
#include "store/AccountStore.h"
#include "store/FriendListModel.h"
#include "store/Md5Hex.h"
#include "store/StoreLayout.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int kContacts = 1000;
// Only contacts with an index below this get a chat. `build` gives the other 200 the shard -1, so
// the timed loops find no table for them.
constexpr int kChats = 800;
// Shard files are numbered 1 to kShards. `main` treats the existence of the last one as the sign
// that the account is already built.
constexpr int kShards = 4;
constexpr qint64 kMessages = 1'000'000;
// Contact 0 gets this many messages. The other 799 chats share the rest: (1,000,000 − 500,000) /
// 799 = 625 by integer division, so the account holds 500,000 + 799 × 625 = 999,375 messages.
constexpr qint64 kBigChat = 500'000;
// Each timing is repeated this many times and the minimum is reported. The first/bare ratio is the
// exception: it takes the median of the per-run pairs.
constexpr int kRuns = 3;
const QString kAccount = QStringLiteral("d0d0d0d0d0d0d0d0d0d0d0d0d0d0d0d0");

// The index is zero-padded to four digits (7 gives wxid_modern0007). `build` and the timed loops
// derive the same names from the same index, so they always agree.
QString userName(int i) {
    return QStringLiteral("wxid_modern%1").arg(i, 4, 10, QLatin1Char('0'));
}

// Chats are spread round-robin: chat 0 goes to shard 1, chat 3 to shard 4, chat 5 to shard 2.
// Shard 1 therefore holds the big chat plus every fourth other chat.
int shardOf(int chat) {
    return 1 + chat % kShards;
}

QString shardPath(const QString& accountPath, int shard) {
    return QDir(accountPath).filePath(QStringLiteral("DB/message_%1.sqlite").arg(shard));
}

void build(const QString& accountPath) {
    std::printf("building %lld messages over %d shards in %s\n", static_cast<long long>(kMessages), kShards,
                qPrintable(accountPath));
    // There is no separator in the concatenation, so this names the DB folder only when
    // accountPath ends in one.
    QDir().mkpath(accountPath + QStringLiteral("DB"));
    QList<fixture::ModernContact> contacts;
    for (int i = 0; i < kContacts; ++i) {
        fixture::ModernContact contact;
        contact.userName = userName(i);
        contact.nickName = QStringLiteral("Friend %1").arg(i);
        contact.sex = 1 + i % 2;
        contact.province = QStringLiteral("Guangdong");
        // The shard given here must match the shard that messages are appended to below. Both come
        // from `shardOf(i)`.
        contact.shard = i < kChats ? shardOf(i) : -1;
        contacts.append(contact);
    }
    fixture::createModernAccount(accountPath, contacts, kShards);
    // The big chat is written on its own before the loop, which starts at 1 so contact 0 gets no
    // second batch.
    fixture::appendGeneratedModernMessages(shardPath(accountPath, shardOf(0)), userName(0), kBigChat,
                                           1'300'000'000);
    const qint64 perChat = (kMessages - kBigChat) / (kChats - 1);
    for (int i = 1; i < kChats; ++i) {
        fixture::appendGeneratedModernMessages(shardPath(accountPath, shardOf(i)), userName(i), perChat,
                                               1'500'000'000 + i * 3600, quint32(i + 1));
    }
}

// The plain loop: each shard opened with the C API, its table names read once, then the
// newest-message statement for every contact's chat table in the shard that holds it.
double bareStatementsMs(const QString& accountPath) {
    // The clock starts before the shards are opened, so opening and listing their tables count in
    // this time.
    QElapsedTimer timer;
    timer.start();
    // The newest CreateTime values are summed so the results are consumed. Zero means no statement
    // returned a row.
    qint64 checksum = 0;
    QList<sqlite3*> shards;
    QList<QSet<QByteArray>> names;
    // `shards` and `names` are filled in step: index s holds shard s + 1.
    for (int s = 1; s <= kShards; ++s) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(QFile::encodeName(shardPath(accountPath, s)).constData(), &db, SQLITE_OPEN_READONLY,
                        nullptr);
        sqlite3_stmt* list = nullptr;
        // One table listing per shard stands in for a per-contact existence query, so the lookups
        // below are set checks in memory.
        sqlite3_prepare_v2(db, "select name from sqlite_master where type='table'", -1, &list, nullptr);
        QSet<QByteArray> tables;
        while (sqlite3_step(list) == SQLITE_ROW)
            tables.insert(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)));
        sqlite3_finalize(list);
        shards.append(db);
        names.append(tables);
    }
    // Every contact is tried, including the 200 without a chat. Their table name is in no set, so
    // no statement runs for them.
    for (int i = 0; i < kContacts; ++i) {
        const QByteArray table = StoreLayout::chatTableName(userName(i)).toUtf8();
        // Every shard is checked, but each chat was built in a single shard, so at most one
        // statement runs per contact.
        for (int s = 0; s < kShards; ++s) {
            if (!names.at(s).contains(table))
                continue;
            // The table name is spliced into the SQL text because SQLite cannot bind an identifier
            // as a parameter.
            const QByteArray sql = "select CreateTime from " + table + " order by CreateTime desc limit 1";
            sqlite3_stmt* newest = nullptr;
            sqlite3_prepare_v2(shards.at(s), sql.constData(), -1, &newest, nullptr);
            // An empty table gives SQLITE_DONE and adds nothing to the checksum.
            if (sqlite3_step(newest) == SQLITE_ROW)
                checksum += sqlite3_column_int64(newest, 0);
            sqlite3_finalize(newest);
        }
    }
    for (sqlite3* db : shards)
        sqlite3_close(db);
    // The time is read after the shards are closed, so closing is included. The warning below is
    // printed outside the timed span.
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    if (checksum == 0)
        std::printf("warning: no chat table answered\n");
    return ms;
}

struct Opening {
    double ms = 0;
    bool recomputed = false;
    int rows = 0;
};

// The clock covers constructing the store, opening it, loading the list and filling the model. The
// fields are copied only after the time is read.
Opening openStore(const QString& accountPath) {
    QElapsedTimer timer;
    timer.start();
    AccountStore store;
    store.open(StoreLayout::databasePath(accountPath));
    const AccountStore::LoadResult result =
        store.LoadWXlist(false, {{}, [] { QCoreApplication::processEvents(); }, {}});
    FriendListModel model;
    model.setRows(store.friendList());
    Opening opening;
    opening.ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    opening.recomputed = result.recomputed;
    opening.rows = model.rowCount();
    return opening;
}

// The loop runs this before every first opening. If that opening's LoadResult does not report
// `recomputed`, the output adds "NOT RECOMPUTED". IF EXISTS lets the drop run even when the table
// is absent.
void dropCache(const QString& accountPath) {
    Database db;
    db.open(StoreLayout::databasePath(accountPath));
    db.exec(QStringLiteral("DROP TABLE IF EXISTS ") + AccountStore::contactStateTable());
}

}  // namespace

int main(int argc, char** argv) {
    // The offscreen platform is set only when the variable is empty, so a value the user chose is
    // kept. It lets QApplication start without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_modern_open <folder>\n");
        return 2;
    }
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const QString accountPath = StoreLayout::accountPath(folder, kAccount);
    // Only the last shard is checked. Any earlier build in FOLDER is reused as it stands.
    if (!QFileInfo::exists(shardPath(accountPath, kShards)))
        build(accountPath);

    // The result of this untimed warm-up is discarded.
    bareStatementsMs(accountPath);  // warms the file cache
    QList<double> bare;
    QList<double> first;
    QList<double> second;
    QList<double> firstRatios;
    int rows = 0;
    // The two flags start opposite. One first opening without recomputation clears
    // `firstRecomputed`, and one second opening with it sets `secondRecomputed`.
    bool firstRecomputed = true;
    bool secondRecomputed = false;
    for (int run = 0; run < kRuns; ++run) {
        // The order within each run is: drop the cache, run the bare loop, do the first opening,
        // then reopen. The second opening therefore finds the state the first one left.
        dropCache(accountPath);
        bare.append(bareStatementsMs(accountPath));
        const Opening opened = openStore(accountPath);
        first.append(opened.ms);
        firstRecomputed = firstRecomputed && opened.recomputed;
        // Each ratio pairs an opening with the bare time of the same run. For example, ratios 1.2,
        // 1.4 and 1.3 give a median of 1.3.
        firstRatios.append(opened.ms / bare.constLast());
        const Opening reopened = openStore(accountPath);
        second.append(reopened.ms);
        // The row count reported is the one from the last run.
        rows = reopened.rows;
        secondRecomputed = secondRecomputed || reopened.recomputed;
    }

    // The big chat through the account's connection (its shard attached) against the shell on the
    // shard file itself.
    AccountStore store;
    store.open(StoreLayout::databasePath(accountPath));
    store.LoadWXlist(false);
    // The table name is built by hand from the MD5 hex of contact 0's name. The same hash is what
    // `loadChat` and `search` receive.
    const QString hash = Md5Hex(userName(0));
    const QString shard = shardPath(accountPath, shardOf(0));
    const QString table = QStringLiteral("Chat_") + hash;
    // This untimed count warms the shard for the shell timings.
    bench::shellMs(shard, QStringLiteral("select count(*) from ") + table);
    const double shellLoad = bench::bestMs(kRuns, [&] {
        bench::shellMs(shard,
                       QStringLiteral("select rowid from ") + table + QStringLiteral(" order by CreateTime"));
    });
    int count = 0;
    const double load = bench::bestMs(kRuns, [&] {
        ChatBrowser browser;
        browser.setDatabase(&store.database());
        // Exit code 3 separates a failed load from the usage error (2) and a failed search (4).
        if (!browser.loadChat(hash))
            std::exit(3);
        count = browser.messages().rowCount();
    });
    const QString noHit = QStringLiteral("没有这句话-zq");
    const MessageQuery::SearchConditions c =
        MessageQuery::searchConditions(MessageQuery::allItem(), MessageQuery::allItem(), noHit, false);
    QString searched;
    const double search = bench::bestMs(kRuns, [&] {
        ChatBrowser fresh;
        fresh.setDatabase(&store.database());
        if (!fresh.search(c.sender, c.type, hash, c.order, noHit, MessageQuery::allItem(),
                          MessageQuery::allItem()))
            std::exit(4);
        // The search's statement text is captured so the shell can run exactly the same SQL.
        searched = fresh.messages().statementText();
    });
    const double shellSearch = bench::bestMs(kRuns, [&] {
        // Wrapping the statement in count(*) keeps the shell from printing the rows it reads.
        bench::shellMs(shard, QStringLiteral("select count(*) from (") + searched + QLatin1Char(')'));
    });

    std::printf(
        "account: %d contacts, %d chats, %lld messages over %d shards (one chat of %lld); best of %d\n",
        kContacts, kChats, static_cast<long long>(kMessages), kShards, static_cast<long long>(kBigChat),
        kRuns);
    std::printf("%-60s %10.1f ms\n", "plain C API loop of the newest-message statements",
                *std::min_element(bare.cbegin(), bare.cend()));
    std::printf("%-60s %10.1f ms%s\n", "first opening (decode, compute over the shards, cache)",
                *std::min_element(first.cbegin(), first.cend()), firstRecomputed ? "" : " NOT RECOMPUTED");
    std::printf("%-60s %10.1f ms (%d rows, %s)\n", "second opening",
                *std::min_element(second.cbegin(), second.cend()), rows,
                secondRecomputed ? "RECOMPUTED" : "no recomputation");
    std::printf("%-60s %10.1f ms\n", "sqlite3 shell on the shard: select rowid ... order by CreateTime",
                shellLoad);
    std::printf("%-60s %10.1f ms (%d rows)\n", "full load of the big chat through the attached shard", load,
                count);
    std::printf("%-60s %10.1f ms\n", "search without hits", search);
    std::printf("%-60s %10.1f ms\n", "sqlite3 shell on the shard: count of the same statement", shellSearch);
    const double secondMs = *std::min_element(second.cbegin(), second.cend());
    // The limits are only printed. The program returns 0 whatever the ratios are.
    std::printf(
        "ratios: first/bare %.2f (median of the runs' pairs, limit 1.5) | second %.1f ms (limit 200) | "
        "load/shell %.2f (<=2) | search/shell %.2f (<=1.5)\n",
        bench::median(firstRatios), secondMs, load / shellLoad, search / shellSearch);
    return 0;
}
