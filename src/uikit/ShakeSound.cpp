#include "uikit/ShakeSound.h"

#include <QtEndian>

#include <cmath>

namespace ShakeSound {

namespace {
void appendLe32(QByteArray& out, quint32 value) {
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}
void appendLe16(QByteArray& out, quint16 value) {
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}
}  // namespace

QByteArray wavBytes() {
    constexpr int kRate = 22050;
    constexpr int kSamples = kRate * 45 / 100;  // as long as the window's shaking, roughly
    QByteArray pcm;
    pcm.reserve(kSamples * 2);
    quint32 noise = 0x2545F491;
    for (int i = 0; i < kSamples; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // Seven knocks, one per round of the shake, each a decaying buzz with a little noise.
        const double phase = std::fmod(t * 7.0 / 0.45, 1.0);
        const double envelope = std::exp(-phase * 9.0);
        noise = noise * 1664525u + 1013904223u;
        const double grain = (static_cast<double>(noise >> 16) / 32768.0 - 1.0) * 0.25;
        const double value = envelope * (0.6 * std::sin(2 * M_PI * 180.0 * t) + grain);
        appendLe16(pcm, static_cast<quint16>(static_cast<qint16>(value * 12000)));
    }
    QByteArray wav("RIFF");
    appendLe32(wav, static_cast<quint32>(36 + pcm.size()));
    wav.append("WAVEfmt ");
    appendLe32(wav, 16);
    appendLe16(wav, 1);  // PCM
    appendLe16(wav, 1);  // mono
    appendLe32(wav, kRate);
    appendLe32(wav, kRate * 2);
    appendLe16(wav, 2);
    appendLe16(wav, 16);
    wav.append("data");
    appendLe32(wav, static_cast<quint32>(pcm.size()));
    wav.append(pcm);
    return wav;
}

}  // namespace ShakeSound
