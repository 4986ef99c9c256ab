#include "media/AudToWav.h"

#include "aud/AudInterface.h"
#include "base/AppPaths.h"
#include "media/RuntimeLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kAudBaseName = QStringLiteral(AUD_LIBRARY_BASE_NAME);
constexpr char kAmrMagic[] = "#!AMR\n";

void runHook(const std::function<void()>& hook) {
    if (hook)
        hook();
}

bool writeAmrFile(const QString& audPath, const QString& amrPath) {
    QFile aud(audPath);
    if (!aud.open(QIODevice::ReadOnly))
        return false;
    QByteArray frames = aud.readAll();
    // Some voice files carry the magic already; a second one would hide every frame.
    if (frames.startsWith(kAmrMagic))
        frames.remove(0, 6);
    QFile amr(amrPath);
    // Made afresh: an existing file or link of that name is never written through.
    QFile::remove(amrPath);
    if (!amr.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    // The single-channel narrow-band magic of the AMR storage format.
    const bool written = amr.write(kAmrMagic, 6) == 6 && amr.write(frames) == frames.size();
    amr.close();
    if (!written)
        amr.remove();
    return written;
}

WavFile convert(const QString& amrPath, const QString& wavPath, const AudConversion& how) {
    runHook(how.processEvents);
    RuntimeLibrary library;
    if (!library.load(kAudBaseName, how.libraryFolder))
        return {VoiceOutcome::NoLibrary, {}};
    const auto aud2Wav = reinterpret_cast<Aud2WavFunction>(library.resolve(AUD_EXPORT_NAME));
    if (!aud2Wav)
        return {VoiceOutcome::NoLibraryEntry, {}};
    const QByteArray amrName = QFile::encodeName(amrPath);
    const QByteArray wavName = QFile::encodeName(wavPath);
    // Only the WAV file's existence decides; the converter's own verdict is not trusted.
    try {
        aud2Wav(amrName.constData(), wavName.constData(), AUD_ACCESS_STRING);
    } catch (...) {
    }
    library.unload();
    runHook(how.processEvents);
    if (!QFileInfo::exists(wavPath))
        return {VoiceOutcome::NoWav, {}};
    return {VoiceOutcome::Converted, wavPath};
}

}  // namespace

AudConversion AudConversion::forProgram() {
    AudConversion how;
    how.libraryFolder = AppPaths::executableFolder();
    how.tempFolder = AppPaths::tempFolder();
    return how;
}

WavFile AudToWav(const QString& audPath, const AudConversion& how) {
    const QFileInfo aud(audPath);
    if (!aud.isFile())
        return {VoiceOutcome::Missing, {}};
    if (aud.size() > kAudMaxBytes) {
        if (how.warn)
            how.warn(QStringLiteral("哪里找的 aud 这么大，拒绝解码！"));
        return {VoiceOutcome::Missing, {}};
    }

    // Named after the message number, the file name up to its first dot.
    const QString baseName = aud.fileName().section(QLatin1Char('.'), 0, 0);
    const QDir temp(how.tempFolder);
    const QString amrPath = temp.filePath(baseName + QStringLiteral(".amr"));
    const QString wavPath = temp.filePath(baseName + QStringLiteral(".wav"));
    // A WAV left by an earlier conversion of the same number would pass for this one's output.
    QFile::remove(wavPath);

    WavFile result;
    if (!writeAmrFile(audPath, amrPath) || !QFileInfo::exists(amrPath))
        result.outcome = VoiceOutcome::NoAmrFile;
    else
        result = convert(amrPath, wavPath, how);
    QFile::remove(amrPath);
    return result;
}

QString audLibraryFileName() {
    return RuntimeLibrary::fileName(kAudBaseName);
}
