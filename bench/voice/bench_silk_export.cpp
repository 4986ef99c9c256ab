// SILK voice: the paged export of a chat with 1,000 SILK messages of 5 to 20 s, against silk-wasm
// decoding the same files inside one Node process; and one 60-second message converted for the
// player with Node's start included, against the 1 s target.
//   bench_silk_export [folder]   the folder that holds (or gets) the voice files; default: temporary
#include "BenchTiming.h"
#include "RecordFixture.h"
#include "export/MediaExport.h"
#include "export/PagedExport.h"
#include "media/SilkProcess.h"
#include "media/VoiceConverter.h"
#include "store/StoreLayout.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <vector>

namespace {

constexpr int kMessages = 1000;
// File i gets encoding i % 16. For example, message 17 (i = 16) reuses encoding 0, the 5,000 ms
// one.
constexpr int kDistinct = 16;  // encodings of different lengths, repeated to make the 1,000 files
// The player time reported is the median of these runs.
constexpr int kPlayerRuns = 5;
// The chat hash places the voice files through `StoreLayout::voicePath` and names the Audio
// subfolder that the export's WAV files are counted in.
const QString kHash = QStringLiteral("0123456789abcdef0123456789abcdef");

class VoiceRows : public ExportRowSource {
  public:
    int rowCount() const override { return kMessages; }
    // Speakers alternate by index parity. The last field is index + 1 as text, the same message id
    // used for the voice file names.
    ExportRow row(int index) override {
        return {index % 2 ? QStringLiteral("对方") : QStringLiteral("我"), QStringLiteral("2024-05-01 10:00"),
                34, QString(), QString::number(index + 1)};
    }
};

// Creates the parent folder first. Returns true only when the file opened and every byte was
// written.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// silk-wasm alone: one Node process reads and decodes every file; it reports its own time.
const char* kBaselineScript = R"JS(
const silk = require(process.argv[2]);
const fs = require('fs');
(async () => {
    const files = process.argv.slice(3);
    const start = process.hrtime.bigint();
    let samples = 0;
    for (const file of files)
        samples += (await silk.decode(fs.readFileSync(file), 24000)).data.length / 2;
    const ms = Number(process.hrtime.bigint() - start) / 1e6;
    process.stdout.write(JSON.stringify({ms, samples}) + '\n');
})();
)JS";

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The scratch folder is made even when a folder is given, because it holds the script, the
    // export output and the temp folder.
    QTemporaryDir scratch;
    const QString folder = argc > 1 ? QDir(QString::fromLocal8Bit(argv[1])).absolutePath() : scratch.path();
    const QString account = QDir(folder).filePath(QStringLiteral("acc")) + QLatin1Char('/');
    const SilkProcess::Setup setup = SilkProcess::Setup::forProgram();

    QStringList files;
    {
        // The encoder lives only in this block, so it is gone before any timing starts.
        SilkProcess encoder(setup);
        std::vector<QByteArray> distinct;
        for (int i = 0; i < kMessages; ++i) {
            const QString path = StoreLayout::voicePath(account, kHash, QString::number(i + 1));
            files << path;
            // Files that already exist are kept, so a folder given on a later run skips encoding.
            if (QFile::exists(path))
                continue;
            // The 16 encodings are made lazily, at the first missing file. A complete folder needs
            // no encoding at all.
            if (distinct.empty()) {
                bench::say(QStringLiteral("encoding %1 SILK messages of 5 to 20 s…").arg(kDistinct));
                for (int d = 0; d < kDistinct; ++d)
                    distinct.push_back(fixture::encodeSilk(encoder, 5000 + d * 1000, quint32(d + 1), true));
            }
            if (!writeFile(path, distinct[size_t(i % kDistinct)])) {
                bench::say(QStringLiteral("cannot write %1").arg(path));
                return 1;
            }
        }
        qint64 bytes = 0;
        for (const QString& f : files)
            bytes += QFileInfo(f).size();
        bench::say(QStringLiteral("voice files: %1 in %2 (%3 MB)")
                       .arg(kMessages)
                       .arg(account)
                       .arg(bytes / 1e6, 0, 'f', 1));
    }

    // Baseline first, so both runs find the files in the page cache.
    const QString baselineScript = QDir(scratch.path()).filePath(QStringLiteral("baseline.js"));
    writeFile(baselineScript, kBaselineScript);
    QProcess node;
    // Order matters: the script reads the module path as argv[2] and the voice files from argv[3]
    // on.
    QStringList arguments{baselineScript,
                          QFileInfo(setup.script).absolutePath() + QStringLiteral("/node_modules/silk-wasm")};
    arguments += files;
    QElapsedTimer clock;
    clock.start();
    node.start(setup.node, arguments);
    // The run fails on timeout (600,000 ms, ten minutes) or on a nonzero exit code.
    if (!node.waitForFinished(600000) || node.exitCode() != 0) {
        bench::say(QStringLiteral("silk-wasm baseline failed: %1")
                       .arg(QString::fromLocal8Bit(node.readAllStandardError())));
        return 1;
    }
    // This wall time includes Node's start-up. The script's own "ms" field covers decoding only.
    const double baselineProcessMs = clock.nsecsElapsed() / 1e6;
    const QJsonObject baseline = QJsonDocument::fromJson(node.readAllStandardOutput()).object();
    const double baselineMs = baseline.value(QStringLiteral("ms")).toDouble();
    bench::say(
        QStringLiteral("silk-wasm in one Node process: %1 ms decoding (%2 ms with start-up), %3 s of audio")
            .arg(baselineMs, 0, 'f', 0)
            .arg(baselineProcessMs, 0, 'f', 0)
            .arg(baseline.value(QStringLiteral("samples")).toDouble() / 24000, 0, 'f', 0));

    // The trailing slash is needed because file names are appended to `out` by plain
    // concatenation.
    const QString out = QDir(scratch.path()).filePath(QStringLiteral("out")) + QLatin1Char('/');
    const QString temp = QDir(scratch.path()).filePath(QStringLiteral("tmp"));
    QDir().mkpath(out);
    QDir().mkpath(temp);
    MediaExport::Settings media;
    media.accountPath = account;
    media.chatHash = kHash;
    media.stamp = QStringLiteral("1714557600");
    media.outputFolder = out;
    media.conversion = AudConversion::forProgram();
    media.conversion.tempFolder = temp;
    media.silk = setup;
    PagedExport::Options options;
    options.chosenFile = out + QStringLiteral("chat.html");
    options.perPage = 700;
    options.displayName = QStringLiteral("bench");
    options.pageTemplate = QStringLiteral("<html><body><table>{@title}");
    VoiceRows rows;
    // The block below keeps the exporters' destruction inside the timed span.
    clock.restart();
    {
        MediaExport mediaExport(media);
        PagedExport run(options, mediaExport);
        run.run(rows);
    }
    const double exportMs = clock.nsecsElapsed() / 1e6;
    const int wavs = int(QDir(out + QStringLiteral("Audio/") + kHash).entryList(QDir::Files).size());
    bench::say(QStringLiteral("paged export of %1 SILK messages: %2 ms, %3 WAV files")
                   .arg(kMessages)
                   .arg(exportMs, 0, 'f', 0)
                   .arg(wavs));
    // Any missing WAV file fails the benchmark with exit code 1.
    if (wavs != kMessages)
        return 1;
    // The export output is removed and temp is recreated empty, so the player runs start from a
    // clean temp folder.
    QDir(out).removeRecursively();
    QDir(temp).removeRecursively();
    QDir().mkpath(temp);

    // The player: a fresh converter, so Node starts each time.
    const QString longVoice = QDir(folder).filePath(QStringLiteral("60000.aud"));
    // The 60-second message is kept in the folder and reused on later runs.
    if (!QFile::exists(longVoice)) {
        SilkProcess encoder(setup);
        writeFile(longVoice, fixture::encodeSilk(encoder, 60000, 60, true));
    }
    AudConversion how = AudConversion::forProgram();
    how.tempFolder = temp;
    std::vector<double> player;
    for (int i = 0; i < kPlayerRuns; ++i) {
        clock.restart();
        // A new VoiceConverter each time, so Node's start is part of every measured conversion.
        const WavFile wav = VoiceConverter(how, setup).toWav(longVoice);
        player.push_back(clock.nsecsElapsed() / 1e6);
        // The outcome is checked after the time is taken, so a failure does not alter that run's
        // timing.
        if (!wav.converted()) {
            bench::say(QStringLiteral("60 s message failed: %1").arg(voiceOutcomeMessage(wav.outcome)));
            return 1;
        }
        // The WAV file is removed so the next run cannot find it already present.
        QFile::remove(wav.path);
    }
    const double playerMs = bench::median(player);
    bench::say(
        QStringLiteral("60 s SILK message for the player, Node start included: median %1 ms of %2 runs")
            .arg(playerMs, 0, 'f', 0)
            .arg(kPlayerRuns));
    // The targets are only printed. Apart from the failure exits above, the program returns 0.
    bench::say(
        QStringLiteral("ratios: export/silk-wasm %1 (target <= 1.5), player 60 s/1000 ms %2 (target < 1)")
            .arg(exportMs / baselineMs, 0, 'f', 2)
            .arg(playerMs / 1000, 0, 'f', 2));
    return 0;
}
