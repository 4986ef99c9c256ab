#pragma once

#include <QByteArray>

#include <zstd.h>

// zstd frames for compressed-row fixtures, made with the real library.
namespace ZstdFrames {

inline QByteArray compress(const QByteArray& data) {
    QByteArray out(static_cast<qsizetype>(ZSTD_compressBound(static_cast<size_t>(data.size()))),
                   Qt::Uninitialized);
    const size_t size = ZSTD_compress(out.data(), static_cast<size_t>(out.size()), data.constData(),
                                      static_cast<size_t>(data.size()), 3);
    out.resize(static_cast<qsizetype>(size));
    return out;
}

// The same frame claiming it needs dictionary 5, as the app's dictionary rows do: a one-byte
// dictionary id goes after the descriptor (and the window byte when there is one).
inline QByteArray withDictionaryId(const QByteArray& frame) {
    QByteArray out = frame;
    const auto descriptor = static_cast<unsigned char>(out.at(4));
    const bool singleSegment = (descriptor & 0x20) != 0;
    out[4] = static_cast<char>(descriptor | 0x01);
    out.insert(singleSegment ? 5 : 6, char(5));
    return out;
}

}  // namespace ZstdFrames
