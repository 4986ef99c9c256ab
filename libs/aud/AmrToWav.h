#pragma once

#include <string>

// AmrToWav: the converter's work without the export's access check: reads an AMR narrow-band
// storage file, decodes every frame up to the first damaged one and writes 16-bit mono 8000 Hz PCM.
// A file with no decodable frame, or longer than VoiceLimit allows, gives no WAV file. Returns an AudResult
// value.
int amrFileToWav(const std::string& amrPath, const std::string& wavPath);
