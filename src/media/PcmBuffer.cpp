/*
 * Reads a WAV file by walking its RIFF chunks after the 12-byte header, taking the format from the
 * fmt chunk and the samples from the first data chunk after it; peakLevel scans whole frames of
 * those samples. The little-endian readers check no bounds, so their callers check sizes first.
 */
#include "media/PcmBuffer.h"

#include <QFile>
#include <QtEndian>

#include <cstdlib>

namespace {

quint32 u32At(const QByteArray& data, qsizetype at) {
    return qFromLittleEndian<quint32>(data.constData() + at);
}

quint16 u16At(const QByteArray& data, qsizetype at) {
    return qFromLittleEndian<quint16>(data.constData() + at);
}

}  // namespace

bool PcmBuffer::readWav(const QString& path, PcmBuffer& out) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.readAll();
    if (data.size() < 12 || !data.startsWith("RIFF") || data.mid(8, 4) != "WAVE")
        return false;

    PcmBuffer pcm;
    bool haveFormat = false;
    qsizetype at = 12;
    while (at + 8 <= data.size()) {
        const QByteArray tag = data.mid(at, 4);
        // size is widened to 64 bits, so body + size cannot overflow.
        const qint64 size = u32At(data, at + 4);
        const qsizetype body = at + 8;
        if (tag == "fmt ") {
            if (size < 16 || body + 16 > data.size())
                return false;
            const quint16 format = u16At(data, body);
            const quint16 bits = u16At(data, body + 14);
            // 1: PCM; 0xFFFE: the extensible header, which plain 16-bit PCM may also carry.
            if ((format != 1 && format != 0xFFFE) || bits != 16)
                return false;
            pcm.channels = u16At(data, body + 2);
            pcm.sampleRate = static_cast<int>(u32At(data, body + 4));
            haveFormat = pcm.isValid();
        } else if (tag == "data") {
            // A data chunk before a usable fmt chunk fails the whole file; out is assigned only on
            // success.
            if (!haveFormat)
                return false;
            // A writer that stopped early leaves a size larger than what follows; keep whole frames.
            qint64 length = qMin<qint64>(size, data.size() - body);
            // With stereo, blockAlign is 4, so 998 bytes present keep 996.
            length -= length % pcm.blockAlign();
            pcm.bytes = data.mid(body, length);
            out = pcm;
            return true;
        }
        // Chunks are padded to even length: a 25-byte chunk at 12 puts the next one at 12 + 8 + 25
        // + 1 = 46.
        at = body + size + (size & 1);
    }
    return false;
}

quint32 PcmBuffer::peakLevel(qint64 offset, qint64 length) const {
    if (!isValid())
        return 0;
    // The offset is rounded down to a frame start, so a stereo offset of 10 becomes 8.
    offset = qBound<qint64>(0, offset - offset % blockAlign(), bytes.size());
    const qint64 end = qMin<qint64>(bytes.size(), offset + length);
    int peak[2] = {0, 0};
    const char* base = bytes.constData();
    for (qint64 at = offset; at + blockAlign() <= end; at += blockAlign()) {
        for (int c = 0; c < channels; ++c) {
            const int level = std::abs(int(qFromLittleEndian<qint16>(base + at + 2 * c)));
            // Channels past the second fold into the high half; abs of -32768 gives 32768, which
            // is why that is the maximum.
            int& slot = peak[qMin(c, 1)];
            slot = qMax(slot, level);
        }
    }
    if (channels == 1)
        peak[1] = peak[0];
    return quint32(peak[0]) | (quint32(peak[1]) << 16);
}
