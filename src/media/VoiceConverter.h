#pragma once

#include "media/AudToWav.h"
#include "media/SilkProcess.h"

#include <QString>

#include <memory>

// The one way from a voice message file to a temporary WAV file, shared by the voice player and
// the paged export. The file's first bytes decide: SILK goes to a Node process running silk-wasm
// (kept for the converter's lifetime, so an export starts it once), everything else to the AMR
// converter library exactly as before. Outcomes are AudToWav's, SILK adding NoSilkDecoder and
// SilkDamaged.
class VoiceConverter {
  public:
    VoiceConverter(AudConversion conversion, SilkProcess::Setup silk);
    ~VoiceConverter();

    // silkTimeoutMs: the limit of a SILK decode; negative for the setup's.
    WavFile toWav(const QString& voicePath, int silkTimeoutMs = -1);

    // The reason of the last NoSilkDecoder or SilkDamaged outcome, for a detail line.
    const QString& lastError() const { return m_lastError; }

  private:
    WavFile silkToWav(const QString& voicePath, const QString& wavPath, int timeoutMs);

    AudConversion m_conversion;
    SilkProcess m_silk;
    QString m_lastError;
};

// The error text the voice player shows for an outcome; empty for a converted one.
QString voiceOutcomeMessage(VoiceOutcome outcome);
