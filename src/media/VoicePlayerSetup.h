#pragma once

#include "media/AudToWav.h"
#include "media/SilkProcess.h"

#include <functional>
#include <memory>

class AudioEngine;

// What the voice player is built on: the audio engine it creates with each window and how it runs
// the conversion. The defaults are the program's own.
struct VoicePlayerSetup {
    std::function<std::unique_ptr<AudioEngine>()> makeEngine;
    AudConversion conversion = AudConversion::forProgram();
    SilkProcess::Setup silk = SilkProcess::Setup::forProgram();
};
