#pragma once

#include <cstdint>
#include <string>
#include <vector>

// WavWriter: writes 16-bit PCM as a RIFF WAV file without ever leaving a half-written file under
// the final name (callers judge success by the file's existence).
class WavWriter {
  public:
    static bool write(const std::string& path, const std::vector<std::int16_t>& samples, int sampleRate,
                      int channels);
};
