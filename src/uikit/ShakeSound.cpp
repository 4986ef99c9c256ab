#include "uikit/ShakeSound.h"

#include "WavWriter.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace ShakeSound {

QByteArray wavBytes() {
    constexpr int kRate = 22050;
    constexpr int kSamples = kRate * 45 / 100;  // as long as the window's shaking, roughly
    std::vector<std::int16_t> samples;
    samples.reserve(kSamples);
    quint32 noise = 0x2545F491;
    for (int i = 0; i < kSamples; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // Seven knocks, one per round of the shake, each a decaying buzz with a little noise.
        const double phase = std::fmod(t * 7.0 / 0.45, 1.0);
        const double envelope = std::exp(-phase * 9.0);
        noise = noise * 1664525u + 1013904223u;
        const double grain = (static_cast<double>(noise >> 16) / 32768.0 - 1.0) * 0.25;
        const double value = envelope * (0.6 * std::sin(2 * M_PI * 180.0 * t) + grain);
        samples.push_back(static_cast<std::int16_t>(value * 12000));
    }
    const std::vector<unsigned char> wav = WavWriter::bytes(samples, kRate, 1);
    return QByteArray(reinterpret_cast<const char*>(wav.data()), static_cast<qsizetype>(wav.size()));
}

}  // namespace ShakeSound
