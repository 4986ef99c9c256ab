#pragma once

#include <cstdint>
#include <string>
#include <vector>

// WavWriter: 16-bit PCM as a RIFF WAV, either as the file's bytes or written without ever leaving a
// half-written file under the final name (callers judge success by the file's existence).
class WavWriter {
  public:
    // The whole file, header and samples; empty when the samples do not fit the header's 32-bit sizes.
    static std::vector<unsigned char> bytes(const std::vector<std::int16_t>& samples, int sampleRate,
                                            int channels);
    static bool write(const std::string& path, const std::vector<std::int16_t>& samples, int sampleRate,
                      int channels);
};
