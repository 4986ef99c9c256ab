#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Pictures the phone app stores as "wxgf": the magic "wxgf", a header whose length is byte 4, then
// HEVC Annex-B partitions, each after a 4-byte big-endian length. A still picture is the first
// frame of the largest partition. The layout is known from one outside description only, so every
// length is checked against the file and a file that does not fit is refused, not guessed at.
namespace WxgfPicture {

bool isWxgf(const QByteArray& head);
bool isWxgfFile(const QString& path);

// The Annex-B stream of the largest partition; empty when the header or a partition length runs
// past the end, or a partition does not start with an Annex-B start code.
QByteArray hevcStream(const QByteArray& file);

// The picture, under the same limits as other pictures (file size, decoded memory, longest side);
// a null image when the file is refused or does not decode.
QImage decode(const QByteArray& file);

// Decodes source and writes it as a JPEG that browsers show; false, with nothing written, when it
// does not decode.
bool writeJpeg(const QString& source, const QString& target);

}  // namespace WxgfPicture
