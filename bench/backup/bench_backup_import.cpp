// Imports a plain and an encrypted computer backup of the same record tree and compares the
// speed with the tools that do the bare work in the same run: `cp -r` of the same files for the
// plain backup, `openssl enc -d -aes-256-cbc` over the same encrypted bytes for the encrypted one.
// The targets: at least half of each tool's speed.
//
//   bench_backup_import [MEGABYTES [FOLDER]]    default 1024 MB in a temporary folder; the tree and
//                                                both backups are built in FOLDER when missing

#include "BackupBuilder.h"
#include "BenchTiming.h"
#include "backup/BackupEntries.h"
#include "backup/BackupImport.h"
#include "backup/BackupInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <random>

namespace {

// Every timing below keeps the best of kRuns rounds: three rounds per tool and three per import.
constexpr int kRuns = 3;
// Both build() and import() use this password, so the encrypted import can only open the backup if
// the two stay equal.
const QByteArray kPassword = "bench password";

// Gives the wall-clock seconds of one call of work. QElapsedTimer is monotonic, and its
// nanoseconds are divided by 1e9.
double secondsOf(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e9;
}

// Blocks until the program ends. A nonzero result ends the benchmark, and QProcess::execute
// returns a negative value for a program that cannot start or crashes, so a baseline that did not
// run never produces a figure.
void run(const QString& program, const QStringList& arguments) {
    if (QProcess::execute(program, arguments) != 0)
        qFatal("%s failed", qPrintable(program));
}

// Many small files (pictures, voice) and a few large ones (databases, videos), adding up to the
// size asked for, written as a tree and into a plain and an encrypted backup at once.
void build(const QString& folder, qint64 bytes) {
    // The fixed seed 7 makes the random block, and so every file's content, the same on every
    // build.
    std::mt19937 random(7);
    // A 64 MiB block (64 << 20 = 67,108,864 bytes) is filled once. Each file's content is a prefix
    // of it.
    QByteArray block(64 << 20, '\0');
    for (char& c : block)
        c = static_cast<char>(random());
    fixture::BackupBuilder::Options plainOptions;
    fixture::BackupBuilder plain(folder + QStringLiteral("/plain"), plainOptions);
    fixture::BackupBuilder::Options encryptedOptions;
    encryptedOptions.encrypted = true;
    encryptedOptions.password = kPassword;
    fixture::BackupBuilder encrypted(folder + QStringLiteral("/encrypted"), encryptedOptions);
    const QString tree = folder + QStringLiteral("/tree");
    const QString domain = BackupEntries::appDomain();
    // add writes one file into the tree and hands the same bytes, under Documents/<relative> in
    // the app domain, to both builders. The tree and the two backups therefore hold identical
    // content.
    auto add = [&](const QString& relative, qint64 size) {
        const QByteArray content = block.left(size);
        const QString path = tree + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // A short write also counts as a failure, because the MB/s figures are computed from the
        // tree's bytes on disk.
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != size)
            qFatal("cannot write %s", qPrintable(path));
        const QByteArray inBackup = (QStringLiteral("Documents/") + relative).toUtf8();
        plain.addFile(domain, inBackup, content);
        encrypted.addFile(domain, inBackup, content);
    };
    const QString account = QStringLiteral("0123456789abcdef0123456789abcdef");
    // Large files are cut from the random block, so none may be larger than it.
    const qint64 largeFile = std::min<qint64>(bytes * 3 / 4 / 6, block.size());
    // Example with 1024 MB: 3/4 is 768 MiB, and 768/6 is 128 MiB, which is capped to the 64 MiB
    // block, so there are 12 large files. With 100 MB, each large file is 12.5 MiB and there are 6
    // of them.
    const int largeCount = static_cast<int>(bytes * 3 / 4 / largeFile);
    for (int i = 0; i < largeCount; ++i)
        add(account + QStringLiteral("/DB/message_%1.sqlite").arg(i + 1), largeFile);
    // What remains goes to small files, for example 256 MiB of the default 1024.
    qint64 left = bytes - largeFile * largeCount;
    for (int i = 0; left > 0; ++i) {
        // Sizes step by 7919 modulo 30000 and lie between 2000 and 31999 bytes, for example i=0
        // gives 2000, i=1 gives 9919 and i=4 gives 3676. The last file is cut to what is left, so
        // the tree adds up exactly to the size asked for.
        const qint64 size = std::min<qint64>(left, 2000 + (i * 7919) % 30000);
        // Odd i go under Img and even i under Audio, spread over 53 subfolders by i % 53. The tree
        // therefore has many folders as well as many files.
        add(account + (i % 2 ? QStringLiteral("/Img/") : QStringLiteral("/Audio/")) +
                QString::number(i % 53) + QLatin1Char('/') + QString::number(i) + QStringLiteral(".pic"),
            size);
        left -= size;
    }
    // The backups are finished only after the last add.
    plain.finish();
    encrypted.finish();
}

// The password is passed only for the encrypted backup and is nullptr for the plain one. Nothing
// here asks the StopToken to stop, so the import runs to its end. A failed import ends the
// benchmark rather than yielding a time.
BackupImport::Result import(const QString& backup, const QString& target, bool encrypted) {
    BackupImport importer({});
    const StopToken running;
    // A local copy whose address is handed to run.
    QByteArray password = kPassword;
    const BackupImport::Result result =
        importer.run(BackupInfo::read(backup), target, encrypted ? &password : nullptr, running);
    if (result.failed)
        qFatal("the import failed");
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // A first argument that is not a number gives 0 megabytes through toLongLong.
    const qint64 megabytes = args.size() > 1 ? args[1].toLongLong() : 1024;
    // The scratch folder is created even when FOLDER is given. It is removed when main returns, so
    // a tree built inside it lasts only for this run.
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/bench_backup-XXXXXX"));
    const QString folder = args.size() > 2 ? args[2] : scratch.path();
    // If encrypted/Manifest.db is missing, everything in the folder is removed before the build. A
    // half-built folder never mixes with a new build.
    if (!QFileInfo::exists(folder + QStringLiteral("/encrypted/Manifest.db"))) {
        bench::say(
            QStringLiteral("building a %1 MB tree and two backups in %2 ...").arg(megabytes).arg(folder));
        QDir(folder).removeRecursively();
        // Shifting by 20 turns MB into bytes, for example 1024 becomes 1,073,741,824.
        build(folder, megabytes << 20);
    }
    const QString tree = folder + QStringLiteral("/tree");
    qint64 total = 0;
    int files = 0;
    // total is measured on disk rather than taken from the size asked for, and every MB/s figure
    // for cp and the imports uses it.
    for (QDirIterator it(tree, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        it.next();
        total += it.fileInfo().size();
        ++files;
    }
    bench::say(QStringLiteral("tree: %1 files, %2 MB").arg(files).arg(total / 1048576.0, 0, 'f', 1));

    // The encrypted content files end to end: the bytes the import decrypts, for openssl in one go.
    const QString joined = folder + QStringLiteral("/encrypted-bytes.bin");
    {
        QFile out(joined);
        // The joined file is rebuilt on every run, even when the backups are reused.
        out.open(QIODevice::WriteOnly);
        for (QDirIterator it(folder + QStringLiteral("/encrypted"), QDir::Files,
                             QDirIterator::Subdirectories);
             it.hasNext();) {
            const QString path = it.next();
            // Only files whose names have exactly 40 characters are joined. Manifest.db, for
            // example, has 11 and is left out.
            if (it.fileName().size() != 40)
                continue;
            QFile in(path);
            in.open(QIODevice::ReadOnly);
            // Reading 16 MiB pieces keeps memory bounded while the large database files are
            // copied.
            while (!in.atEnd())
                out.write(in.read(16 << 20));
        }
    }
    const qint64 encryptedBytes = QFileInfo(joined).size();

    const QString output = folder + QStringLiteral("/out");
    // The 1e30 start values make the first round's time the minimum.
    double cp = 1e30, plain = 1e30, openssl = 1e30, decrypt = 1e30;
    for (int round = 0; round < kRuns; ++round) {
        // output is emptied each round, so every copy, decryption and import writes into folders
        // that do not exist yet.
        QDir(output).removeRecursively();
        QDir().mkpath(output);
        // sync before each timed step writes out the previous step's dirty pages, so the next step
        // is not billed for them.
        run(QStringLiteral("sync"), {});
        cp = std::min(
            cp, secondsOf([&] {
                run(QStringLiteral("cp"), {QStringLiteral("-r"), tree, output + QStringLiteral("/cp")});
            }));
        run(QStringLiteral("sync"), {});
        plain =
            std::min(plain, secondsOf([&] {
                         import(folder + QStringLiteral("/plain"), output + QStringLiteral("/plain"), false);
                     }));
        run(QStringLiteral("sync"), {});
        openssl =
            std::min(openssl, secondsOf([&] {
                         // Only the time counts, because the output file is never read. -nopad
                         // stops openssl from checking padding at the end, so the 64-hex-digit key
                         // and 32-digit IV need not match the backup's own.
                         run(QStringLiteral("openssl"),
                             {QStringLiteral("enc"), QStringLiteral("-d"), QStringLiteral("-aes-256-cbc"),
                              QStringLiteral("-nopad"), QStringLiteral("-K"), QString(64, QLatin1Char('1')),
                              QStringLiteral("-iv"), QString(32, QLatin1Char('0')), QStringLiteral("-in"),
                              joined, QStringLiteral("-out"), output + QStringLiteral("/openssl.bin")});
                     }));
        run(QStringLiteral("sync"), {});
        decrypt = std::min(decrypt, secondsOf([&] {
                               import(folder + QStringLiteral("/encrypted"),
                                      output + QStringLiteral("/encrypted"), true);
                           }));
    }
    // Only the outputs are removed. The tree, the backups and the joined file stay for a later run
    // in the same FOLDER.
    QDir(output).removeRecursively();

    // mb is the tree's size and is used for cp and both imports. openssl's rate uses
    // encryptedBytes, since that is what it reads.
    const double mb = total / 1048576.0;
    bench::say(QStringLiteral("cp -r:            %1 s, %2 MB/s").arg(cp, 0, 'f', 3).arg(mb / cp, 0, 'f', 1));
    bench::say(
        QStringLiteral("plain import:     %1 s, %2 MB/s").arg(plain, 0, 'f', 3).arg(mb / plain, 0, 'f', 1));
    bench::say(QStringLiteral("openssl enc -d:   %1 s, %2 MB/s over %3 MB")
                   .arg(openssl, 0, 'f', 3)
                   .arg(encryptedBytes / 1048576.0 / openssl, 0, 'f', 1)
                   .arg(encryptedBytes / 1048576.0, 0, 'f', 1));
    bench::say(QStringLiteral("encrypted import: %1 s, %2 MB/s")
                   .arg(decrypt, 0, 'f', 3)
                   .arg(mb / decrypt, 0, 'f', 1));
    // Each ratio is the tool's time over the import's time, which is the import's speed relative
    // to the tool. For example, cp at 2 s and the plain import at 3 s give 0.67, which meets the
    // 0.50 target.
    bench::say(
        QStringLiteral(
            "speed ratios: plain import/cp %1 (target >= 0.50), encrypted import/openssl %2 (target >= 0.50)")
            .arg(cp / plain, 0, 'f', 2)
            .arg(openssl / decrypt, 0, 'f', 2));
    // The targets are only printed, and the program exits 0 whether or not they are met.
    return 0;
}
