#pragma once

#include <QByteArray>
#include <QString>

// PcmBuffer: a whole sound as interleaved 16-bit samples, as the audio engine plays and measures it.
struct PcmBuffer {
    QByteArray bytes;
    int sampleRate = 0;
    int channels = 0;

    int blockAlign() const { return channels * 2; }
    qint64 bytesPerSecond() const { return qint64(sampleRate) * blockAlign(); }
    bool isValid() const { return sampleRate > 0 && channels > 0; }

    // Reads a RIFF WAV file of 16-bit PCM; false for anything else or a damaged file.
    static bool readWav(const QString& path, PcmBuffer& out);
    // Peak level of [offset, offset + length): low 16 bits the left (first) channel, high 16 bits
    // the right one, each 0 to 32768; a mono sound gives both the same level.
    quint32 peakLevel(qint64 offset, qint64 length) const;
};
