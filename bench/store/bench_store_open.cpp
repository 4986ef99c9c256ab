// Times the opening of an account's store through the window-free core and compares it with the
// same existence and newest-message statements issued from a plain loop over the SQLite C API.
//
//   bench_store_open FOLDER    (the store is built in FOLDER when missing, and reused after)

#include "BenchTiming.h"
#include "RecordFixture.h"
#include "store/AccountStore.h"
#include "store/FriendListModel.h"
#include "store/StoreLayout.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kContacts = 1000;
constexpr int kChats = 800;
constexpr qint64 kMessages = 1000000;
constexpr int kRuns = 5;
// This limit is used only as a divisor in the printed ratio.
constexpr double kSecondOpeningLimitMs = 200.0;

QString accountPathIn(const QString& folder) {
    // A fixed account name means `pristinePath` and `freshCopy` always address the same folder.
    return StoreLayout::accountPath(folder, QStringLiteral("bench0123456789abcdef0123456789ab"));
}

// The pristine database: 1,000 contacts, 800 of them with a chat, 1,000,000 messages in all.
QString pristinePath(const QString& folder) {
    const QString accountPath = accountPathIn(folder);
    const QString database = StoreLayout::databasePath(accountPath);
    const QString pristine = folder + QStringLiteral("/pristine.sqlite");
    // Only the pristine file is checked. When it exists, the build is skipped entirely.
    if (QFile::exists(pristine))
        return pristine;
    bench::say(QStringLiteral("building the store in %1 ...").arg(folder));
    // There is no separator in the concatenation, so this names the DB folder only when
    // accountPath ends in one.
    QDir().mkpath(accountPath + QStringLiteral("DB"));
    QList<fixture::Contact> contacts;
    for (int i = 0; i < kContacts; ++i) {
        fixture::Contact contact;
        contact.userName = QStringLiteral("wxid_bench%1").arg(i, 4, 10, QLatin1Char('0'));
        contact.nickName = QStringLiteral("Friend %1").arg(i);
        // When i % 3 is zero the sex is a null QVariant, otherwise 1 or 2. For example, i = 3
        // gives null and i = 4 gives 1.
        contact.sex = (i % 3) ? QVariant(i % 3) : QVariant();
        contact.hasChatTable = i < kChats;
        contacts.append(contact);
    }
    fixture::createAccountDatabase(accountPath, contacts);
    // 1,000,000 / 800 = 1,250 with no remainder, so all 1,000,000 messages are written.
    const qint64 perChat = kMessages / kChats;
    for (int i = 0; i < kChats; ++i) {
        fixture::appendGeneratedMessages(database, contacts.at(i).userName, perChat, 1500000000 + i * 3600,
                                         quint32(i + 1));
    }
    // The copy is taken before anything opens the store, so every run starts from the same state.
    QFile::copy(database, pristine);
    return pristine;
}

QString freshCopy(const QString& pristine, const QString& folder) {
    const QString work = StoreLayout::databasePath(accountPathIn(folder));
    // QFile::copy does not overwrite an existing file, so the previous run's database is removed
    // first.
    QFile::remove(work);
    QFile::copy(pristine, work);
    return work;
}

QStringList userNames(const QString& database) {
    Database db;
    // Names are read from the pristine file in read-only mode, leaving it as built.
    db.open(database, Database::Mode::ReadOnly);
    Statement select = db.prepare(QStringLiteral("select UsrName from Friend"));
    QStringList names;
    while (select.step())
        names.append(select.text(0));
    return names;
}

// The same statements with nothing around them: one existence query per contact and one
// newest-message query per existing chat table.
double bareStatementsMs(const QString& database, const QStringList& chatTables) {
    sqlite3* db = nullptr;
    // The file is opened before the clock starts, so this loop's time excludes the open.
    sqlite3_open_v2(QFile::encodeName(database).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    QElapsedTimer timer;
    timer.start();
    qint64 checksum = 0;
    for (const QString& table : chatTables) {
        const QByteArray name = table.toUtf8();
        sqlite3_stmt* exists = nullptr;
        // The statement is prepared once per table, matching one existence query per contact.
        sqlite3_prepare_v2(db, "select count(*) as AA from sqlite_master where type ='table' and name = ?",
                           -1, &exists, nullptr);
        // SQLITE_STATIC is enough because `name` outlives the statement, which is finalized a few
        // lines below.
        sqlite3_bind_text(exists, 1, name.constData(), int(name.size()), SQLITE_STATIC);
        // A table counts as found only when a row comes back and its count is nonzero.
        const bool found = sqlite3_step(exists) == SQLITE_ROW && sqlite3_column_int64(exists, 0) != 0;
        sqlite3_finalize(exists);
        if (!found)
            continue;
        // The table name is spliced into the SQL text because SQLite cannot bind an identifier as
        // a parameter.
        const QByteArray newestSql = "select CreateTime from " + name + " order by CreateTime desc limit 1";
        sqlite3_stmt* newest = nullptr;
        sqlite3_prepare_v2(db, newestSql.constData(), -1, &newest, nullptr);
        if (sqlite3_step(newest) == SQLITE_ROW)
            checksum += sqlite3_column_int64(newest, 0);
        sqlite3_finalize(newest);
    }
    // The time is read before closing, so closing is not included.
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    sqlite3_close(db);
    if (checksum == 0)
        bench::say(QStringLiteral("warning: no chat table answered"));
    return ms;
}

struct Opening {
    double ms = 0;
    bool recomputed = false;
    int rows = 0;
};

// The whole opening as the window runs it, without the window: connect, ensure the column and the
// times, read the friend list into the grid's model.
Opening openStore(const QString& database) {
    QElapsedTimer timer;
    timer.start();
    AccountStore store;
    store.open(database);
    // The middle member of the braced options is a lambda that runs the event loop whenever the
    // load invokes it.
    const AccountStore::LoadResult result =
        store.LoadWXlist(false, {{}, [] { QCoreApplication::processEvents(); }, {}});
    FriendListModel model;
    model.setRows(store.friendList());
    Opening opening;
    opening.ms = double(timer.nsecsElapsed()) / 1e6;
    opening.recomputed = result.recomputed;
    opening.rows = model.rowCount();
    return opening;
}

// Takes the minimum over the runs.
double best(QList<double> values) {
    return *std::min_element(values.cbegin(), values.cend());
}

}  // namespace

int main(int argc, char** argv) {
    // Nothing here builds a window, so a QCoreApplication is enough.
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        bench::say(QStringLiteral("usage: bench_store_open FOLDER"));
        return 2;
    }
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    // The folder must exist before the pristine file can be written into it.
    QDir().mkpath(folder);
    const QString pristine = pristinePath(folder);

    QStringList chatTables;
    // Table names are made for all 1,000 contacts. For the 200 without a chat, the bare loop's
    // existence query finds nothing and skips the newest-message query.
    for (const QString& name : userNames(pristine))
        chatTables.append(StoreLayout::chatTableName(name));

    QList<double> bare;
    QList<double> first;
    QList<double> second;
    QList<double> firstRatios;  // each run's opening against the bare statements just before it
    int rows = 0;
    bool secondRecomputed = false;
    // Warms the file cache; each timed run below gets its own fresh copy.
    bareStatementsMs(freshCopy(pristine, folder), chatTables);  // warms the file cache
    for (int run = 0; run < kRuns; ++run) {
        // A fresh copy for each run means every first opening meets the database exactly as built.
        const QString work = freshCopy(pristine, folder);
        bare.append(bareStatementsMs(work, chatTables));
        const Opening opened = openStore(work);
        first.append(opened.ms);
        firstRatios.append(opened.ms / bare.constLast());
        const Opening reopened = openStore(work);
        second.append(reopened.ms);
        rows = reopened.rows;
        // Any one run whose second opening recomputes flags the whole result.
        secondRecomputed = secondRecomputed || reopened.recomputed;
    }
    const double bareMs = best(bare);
    const double firstMs = best(first);
    const double secondMs = best(second);
    bench::say(
        QStringLiteral("store: %1 contacts, %2 chat tables, %3 messages; times are the best of %4 runs")
            .arg(kContacts)
            .arg(kChats)
            .arg(kMessages)
            .arg(kRuns));
    bench::say(QStringLiteral("bare existence + newest-message statements: %1 ms").arg(bareMs, 0, 'f', 1));
    bench::say(QStringLiteral("first opening (column added, times recomputed and stored): %1 ms")
                   .arg(firstMs, 0, 'f', 1));
    bench::say(QStringLiteral("second opening (friend list of %1 rows, %2): %3 ms")
                   .arg(rows)
                   .arg(secondRecomputed ? QStringLiteral("RECOMPUTED") : QStringLiteral("no recomputation"))
                   .arg(secondMs, 0, 'f', 1));
    // The limits are only printed. The program returns 0 whatever the ratios are.
    bench::say(QStringLiteral(
                   "ratios: first/bare %1 (median of the runs' pairs, limit 1.5), second/%2ms %3 (limit 1.0)")
                   .arg(bench::median(firstRatios), 0, 'f', 2)
                   .arg(kSecondOpeningLimitMs, 0, 'f', 0)
                   .arg(secondMs / kSecondOpeningLimitMs, 0, 'f', 3));
    return 0;
}
