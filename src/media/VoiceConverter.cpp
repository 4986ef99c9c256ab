/*
 * Turns a voice message file into a temporary WAV. A file whose first bytes are not SILK goes
 * unchanged to AudToWav. A SILK file is size-checked, read whole and handed to the SilkProcess
 * held for the converter's lifetime, so repeated toWav calls reuse one Node process. The returned
 * 24000 Hz mono PCM is length-checked and written by WavWriter. m_lastError keeps the process's
 * reason after a failed SILK decode and is cleared after a good one.
 */
#include "media/VoiceConverter.h"

#include "VoiceLimit.h"
#include "WavWriter.h"
#include "media/VoiceFormat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <vector>

VoiceConverter::VoiceConverter(AudConversion conversion, SilkProcess::Setup silk)
    : m_conversion(std::move(conversion)), m_silk(std::move(silk)) {}

VoiceConverter::~VoiceConverter() = default;

WavFile VoiceConverter::toWav(const QString& voicePath, int silkTimeoutMs) {
    const QFileInfo voice(voicePath);
    // A missing path or a directory is reported as Missing before any bytes are sniffed.
    if (!voice.isFile())
        return {VoiceOutcome::Missing, {}};
    if (VoiceFormat::sniffFile(voicePath) != VoiceFormat::Kind::Silk)
        return AudToWav(voicePath, m_conversion);
    // The SILK limit is 2 MiB; a larger file is refused with a warning and never sent to Node.
    if (voice.size() > VoiceFormat::maxBytes(VoiceFormat::Kind::Silk)) {
        if (m_conversion.warn)
            m_conversion.warn(QStringLiteral("哪里找的 aud 这么大，拒绝解码！"));
        return {VoiceOutcome::Missing, {}};
    }
    // The same temporary name as the AMR path: the message number, the file name up to its first dot.
    const QString baseName = voice.fileName().section(QLatin1Char('.'), 0, 0);
    const QString wavPath = QDir(m_conversion.tempFolder).filePath(baseName + QStringLiteral(".wav"));
    QFile::remove(wavPath);
    // Events are processed around the decode, which blocks on the Node process for up to the
    // timeout.
    if (m_conversion.processEvents)
        m_conversion.processEvents();
    const WavFile result = silkToWav(voicePath, wavPath, silkTimeoutMs);
    if (m_conversion.processEvents)
        m_conversion.processEvents();
    return result;
}

WavFile VoiceConverter::silkToWav(const QString& voicePath, const QString& wavPath, int timeoutMs) {
    QFile file(voicePath);
    if (!file.open(QIODevice::ReadOnly))
        return {VoiceOutcome::Missing, {}};
    const SilkProcess::Answer answer = m_silk.decode(file.readAll(), timeoutMs);
    if (answer.status != SilkProcess::Status::Ok) {
        m_lastError = answer.error;
        // Missing means Node, the script or silk-wasm could not run; Failed, meaning undecodable
        // data or a timeout, is reported as damaged.
        return {answer.status == SilkProcess::Status::Missing ? VoiceOutcome::NoSilkDecoder
                                                              : VoiceOutcome::SilkDamaged,
                {}};
    }
    m_lastError.clear();
    // Longer than any voice message: refused like the AMR converter refuses it.
    if (!VoiceLimit::allows(std::uint64_t(answer.data.size() / 2), SilkProcess::kOutputRate))
        return {VoiceOutcome::NoWav, {}};
    // The halving drops an odd trailing byte, so the copy never reads past the decoded data.
    std::vector<std::int16_t> samples(static_cast<size_t>(answer.data.size() / 2));
    std::memcpy(samples.data(), answer.data.constData(), samples.size() * 2);
    if (!WavWriter::write(QFile::encodeName(wavPath).toStdString(), samples, SilkProcess::kOutputRate, 1))
        return {VoiceOutcome::NoWav, {}};
    return {VoiceOutcome::Converted, wavPath};
}

QString voiceOutcomeMessage(VoiceOutcome outcome) {
    switch (outcome) {
        case VoiceOutcome::Converted:
            return {};
        case VoiceOutcome::Missing:
        // A too-large file gets the same text as a missing output.
        case VoiceOutcome::TooLarge:
            return QStringLiteral("解码失败!未检测到生成文件！ Code:0001");
        case VoiceOutcome::NoWav:
            return QStringLiteral("解码失败! Code:0093");
        case VoiceOutcome::NoAmrFile:
            return QStringLiteral("解码失败! Code:0086");
        case VoiceOutcome::NoLibrary:
            return QStringLiteral("装载%1失败! Code:00066").arg(audLibraryFileName());
        case VoiceOutcome::NoLibraryEntry:
            return QStringLiteral("获取%1位址失败! Code:0077").arg(audLibraryFileName());
        case VoiceOutcome::NoSilkDecoder:
            return SilkProcess::installHint();
        case VoiceOutcome::SilkDamaged:
            return QStringLiteral("SILK 语音已损坏，无法解码! Code:0095");
    }
    return {};
}
