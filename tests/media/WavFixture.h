#pragma once

#include <QByteArray>
#include <QFile>
#include <QVector>
#include <QtEndian>

#include <cmath>

// Small WAV files written sample by sample, for the audio engine and level tests.
namespace wavfixture {

inline QByteArray wavBytes(const QVector<qint16>& samples, int rate, int channels, int bits = 16,
                           int format = 1) {
    auto u32 = [](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        return QByteArray(b, 4);
    };
    auto u16 = [](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        return QByteArray(b, 2);
    };
    QByteArray data;
    for (qint16 s : samples)
        data += u16(quint16(s));
    QByteArray out = "RIFF" + u32(36 + data.size()) + "WAVE";
    out += "fmt " + u32(16) + u16(format) + u16(channels) + u32(rate) + u32(rate * channels * bits / 8) +
           u16(channels * bits / 8) + u16(bits);
    out += "data" + u32(data.size()) + data;
    return out;
}

// A mono 8000 Hz tone whose amplitude grows with each 20 ms block: block i peaks near
// amplitude * (i + 1) / blocks.
inline QVector<qint16> rampTone(int milliseconds, int amplitude = 30000) {
    const int samples = milliseconds * 8;
    const int blocks = (samples + 159) / 160;
    QVector<qint16> out(samples);
    for (int n = 0; n < samples; ++n) {
        const double gain = double(amplitude) * (n / 160 + 1) / blocks;
        out[n] = qint16(gain * std::sin(2 * 3.14159265358979 * 440 * n / 8000.0));
    }
    return out;
}

inline bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

}  // namespace wavfixture
