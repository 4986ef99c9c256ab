// Times AudToWav on a 60-second voice message (writing the AMR file, loading the converter,
// decoding, writing the WAV) against ffmpeg decoding the same AMR file to WAV.
//   bench_voice_convert [folder]   the folder that holds (or gets) the voice file; default: a
//                                  temporary folder
#include "BenchTiming.h"
#include "RecordFixture.h"
#include "media/AudToWav.h"
#include "media/VoiceConverter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <vector>

namespace {

// Each side is timed seven times, and the summary reports the median of each side's runs.
constexpr int kRuns = 7;
// This sets both the length of the generated voice message and the printed duration: 60000 / 1000
// gives 60 s.
constexpr int kVoiceMs = 60000;

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir scratch;
    // Without an argument the voice file lives in the scratch folder, which is deleted when main
    // returns, so it is generated again on every invocation.
    const QString folder = argc > 1 ? QDir(QString::fromLocal8Bit(argv[1])).absolutePath() : scratch.path();
    QDir().mkpath(folder);
    const QString aud = QDir(folder).filePath(QStringLiteral("60000.aud"));
    // The file is written only when missing, so a folder given on the command line keeps the same
    // bytes across invocations.
    if (!QFile::exists(aud)) {
        QFile out(aud);
        if (!out.open(QIODevice::WriteOnly) || out.write(fixture::encodeAmrFrames(kVoiceMs, 60)) < 0) {
            bench::say(QStringLiteral("cannot write %1").arg(aud));
            return 1;
        }
    }
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) {
        bench::say(QStringLiteral("ffmpeg is missing: run scripts/deps.sh"));
        return 1;
    }

    AudConversion how = AudConversion::forProgram();
    // The converter's temporary files also go under the scratch folder, so they disappear with it.
    how.tempFolder = scratch.path();
    // ffmpeg reads the same bytes AudToWav hands to the converter.
    const QString amr = QDir(scratch.path()).filePath(QStringLiteral("ffmpeg-input.amr"));
    {
        QFile in(aud), out(amr);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
            return 1;
        // ffmpeg recognises an AMR file by the "#!AMR\n" magic ahead of the frames, so the header
        // is written before the copied bytes.
        out.write("#!AMR\n");
        out.write(in.readAll());
    }
    const QString ffmpegWav = QDir(scratch.path()).filePath(QStringLiteral("ffmpeg-output.wav"));

    bench::say(QStringLiteral("voice file: %1 (%2 bytes, %3 s)")
                   .arg(aud)
                   .arg(QFileInfo(aud).size())
                   .arg(kVoiceMs / 1000));
    std::vector<double> ours, theirs;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer clock;
        clock.start();
        // The timed span is the whole AudToWav call: writing the AMR file, loading the converter,
        // decoding and writing the WAV.
        const WavFile wav = AudToWav(aud, how);
        ours.push_back(clock.nsecsElapsed() / 1e6);
        if (!wav.converted()) {
            bench::say(QStringLiteral("conversion failed: %1").arg(voiceOutcomeMessage(wav.outcome)));
            return 1;
        }
        // The WAV is removed so the next run writes it afresh, just as ffmpeg's -y overwrites its
        // own output.
        QFile::remove(wav.path);

        // ffmpeg's time includes starting the process, not only its decoding.
        clock.restart();
        QProcess process;
        process.start(ffmpeg, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                               QStringLiteral("-i"), amr, ffmpegWav});
        // A timeout after 120 s or a nonzero exit code ends the benchmark with status 1.
        if (!process.waitForFinished(120000) || process.exitCode() != 0) {
            bench::say(QStringLiteral("ffmpeg failed"));
            return 1;
        }
        theirs.push_back(clock.nsecsElapsed() / 1e6);
        bench::say(QStringLiteral("run %1: AudToWav %2 ms, ffmpeg %3 ms")
                       .arg(run + 1)
                       .arg(ours.back(), 0, 'f', 1)
                       .arg(theirs.back(), 0, 'f', 1));
    }
    const double oursMs = bench::median(ours), theirsMs = bench::median(theirs);
    bench::say(QStringLiteral("median: AudToWav %1 ms, ffmpeg %2 ms")
                   .arg(oursMs, 0, 'f', 1)
                   .arg(theirsMs, 0, 'f', 1));
    // A ratio above 1 means AudToWav is slower; for example, medians of 30 ms and 20 ms print
    // 1.50.
    bench::say(QStringLiteral("ratios: AudToWav/ffmpeg %1").arg(oursMs / theirsMs, 0, 'f', 2));
    return 0;
}
