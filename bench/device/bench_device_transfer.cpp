// Copies a simulated phone's "Documents" tree through the one-key transfer (device library, file
// streams, copy routine, local files) and compares the speed with `cp -r` of the same folder in the
// same run. The copy loop must not be the bottleneck: at least half of cp's speed.
//
//   bench_device_transfer [MEGABYTES [FOLDER]]    default 200 MB in a temporary folder; the phone's
//                                                 tree is built in FOLDER when missing, reused after

#include "BenchTiming.h"
#include "device/AMobileDeviceModule.h"
#include "device/AMoblieDevice.h"
#include "device/DeviceGlobals.h"
#include "device/DeviceTransfer.h"
#include "simdevice/SimControl.h"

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
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kRuns = 5;
const QString kContainer = QStringLiteral("/User/Applications/BENCH-0001");

// A tree shaped like a record folder: a large database, many small pictures and voice files, and
// a few mid-sized ones, adding up to the size asked for.
void buildTree(const QString& documents, qint64 bytes) {
    std::mt19937 random(42);
    QByteArray block(1 << 20, '\0');
    for (char& c : block)
        c = static_cast<char>(random());
    auto write = [&](const QString& path, qint64 size) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        for (qint64 left = size; left > 0;) {
            const qint64 n = std::min<qint64>(left, block.size());
            file.write(block.constData(), n);
            left -= n;
        }
    };
    const QString account = documents + QStringLiteral("/0123456789abcdef0123456789abcdef");
    qint64 left = bytes;
    const qint64 database = bytes / 4;
    write(account + QStringLiteral("/DB/MM.sqlite"), database);
    left -= database;
    for (int i = 0; left > 0; ++i) {
        const qint64 size = std::min<qint64>(left, i % 10 == 0 ? 3 << 20 : 20000 + (i * 7919) % 180000);
        const QString folder = i % 2 ? QStringLiteral("/Img/") : QStringLiteral("/Audio/");
        write(account + folder + QString::number(i % 37) + QLatin1Char('/') + QString::number(i) +
                  QStringLiteral(".dat"),
              size);
        left -= size;
    }
}

// The floor for any copy that passes the bytes through the program: a plain read/write loop with
// the transfer's piece size, file by file, in the same tree order.
void plainCopy(const QString& from, const QString& to) {
    std::vector<char> piece(61440);
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(source);
        QDir().mkpath(QFileInfo(target).absolutePath());
        const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
        const int out =
            ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ssize_t n;
        while ((n = ::read(in, piece.data(), piece.size())) > 0)
            if (::write(out, piece.data(), static_cast<size_t>(n)) != n)
                qFatal("plain copy: write failed");
        ::close(in);
        ::close(out);
    }
}

double secondsOf(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qint64 megabytes = args.size() > 1 ? args[1].toLongLong() : 200;
    QTemporaryDir scratch;
    const QString folder = args.size() > 2 ? args[2] : scratch.path();
    const QString phone = folder + QStringLiteral("/phone");
    const QString documents = phone + kContainer + QStringLiteral("/Documents");
    if (!QFileInfo::exists(documents)) {
        bench::say(QStringLiteral("building a %1 MB phone tree in %2 ...").arg(megabytes).arg(phone));
        QDir().mkpath(phone + kContainer + QStringLiteral("/MicroMessenger.app"));
        buildTree(documents, megabytes << 20);
    }
    qint64 total = 0;
    int files = 0;
    QDirIterator it(documents, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
        ++files;
    }
    bench::say(QStringLiteral("tree: %1 files, %2 MB").arg(files).arg(total / 1048576.0, 0, 'f', 1));

    QTemporaryDir control;
    qputenv(simdevice::SimControl::environmentVariable(), control.path().toUtf8());
    qputenv("CommonProgramFiles", QByteArrayLiteral(TALVIK_SIMDEVICE_ROOT "/full"));
    TAMobileDeviceModule module;
    SetActiveDeviceModule(&module);
    if (!module.InitialModule() || !module.Subscribe())
        qFatal("the simulated phone library does not bind");
    simdevice::SimControl sim(control.path().toStdString());
    if (!sim.arrive("bench", phone.toStdString()))
        qFatal("the simulated phone does not arrive");
    TAMoblieDevice* device = module.GetDevice(0);
    if (!device || !device->Connect())
        qFatal("the simulated phone does not connect");
    PhoneConnected = true;

    const QString output = folder + QStringLiteral("/out");
    double best = 1e30, bestCp = 1e30, bestPlain = 1e30;
    for (int run = 0; run < kRuns; ++run) {
        QDir(output).removeRecursively();
        QDir().mkpath(output);
        auto copyWithCp = [&] {
            bestCp = std::min(bestCp, secondsOf([&] {
                                  QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), documents,
                                                                           output + QStringLiteral("/cp")});
                              }));
        };
        // The two take turns at going first, so neither always pays for the other's dirty pages.
        if (run % 2 == 0)
            copyWithCp();
        DeviceTransfer::Hooks hooks;
        qint64 progress = 0;
        hooks.AddLog = [](const QString& text, int icon) {
            if (icon != DeviceTransfer::IconFileCopied && icon != DeviceTransfer::IconInfo &&
                icon != DeviceTransfer::IconDone)
                bench::say(QStringLiteral("transfer: ") + text);
        };
        hooks.processEvents = [] { QCoreApplication::processEvents(); };
        hooks.progressStep = [&progress](qint64 step) { progress += step; };
        DeviceTransfer transfer(*device, hooks);
        best = std::min(best, secondsOf([&] { transfer.Run(output, QStringLiteral("transfer")); }));
        if (run % 2 == 1)
            copyWithCp();
        bestPlain =
            std::min(bestPlain, secondsOf([&] { plainCopy(documents, output + QStringLiteral("/plain")); }));
        if (!TransferComplete || progress != total)
            qFatal("the transfer did not copy everything");
    }
    QDir(output).removeRecursively();

    const double mb = total / 1048576.0;
    bench::say(QStringLiteral("cp -r:    %1 s, %2 MB/s").arg(bestCp, 0, 'f', 3).arg(mb / bestCp, 0, 'f', 1));
    bench::say(QStringLiteral("read/write loop: %1 s, %2 MB/s")
                   .arg(bestPlain, 0, 'f', 3)
                   .arg(mb / bestPlain, 0, 'f', 1));
    bench::say(QStringLiteral("transfer: %1 s, %2 MB/s").arg(best, 0, 'f', 3).arg(mb / best, 0, 'f', 1));
    bench::say(QStringLiteral("speed ratios: transfer/cp %1 (target >= 0.50), transfer/read-write loop %2")
                   .arg(bestCp / best, 0, 'f', 2)
                   .arg(bestPlain / best, 0, 'f', 2));
    return 0;
}
