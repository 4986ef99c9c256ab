#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// Decoding a picture file by its content (JPEG, PNG, GIF, BMP whatever its name says) without
// letting a damaged or oversized file take the program down.
namespace PictureDecoder {

// Decoded pictures may not need more memory than this.
inline constexpr int kAllocationLimitMb = 128;
// Pictures wider or taller than this are read scaled down to fit, keeping their shape.
inline constexpr int kMaxSide = 4096;
// Pictures whose decoder would hold more pixels than this while reading them are refused.
inline constexpr qint64 kMaxDecodingPixels = qint64(kAllocationLimitMb) * 1024 * 1024 / 4;
// Files larger than this are not pictures the phone app keeps.
inline constexpr qint64 kMaxFileBytes = qint64(100) * 1024 * 1024;

enum class Data {
    Complete,  // a file that stops early shows nothing
    MayBeCut   // a partly transferred file shows what arrived
};

// A null image when the file is missing, not a JPEG, PNG, GIF or BMP picture, too big, or cut
// short (unless allowed). Never wider or taller than kMaxSide.
QImage decode(const QString& path, Data data = Data::Complete);
QImage decode(const QByteArray& bytes, Data data = Data::Complete);

// The limits every picture decoder applies, checked on the size a header declares before any
// pixel is decoded: the size to decode at (the size itself, or shrunk to fit kMaxSide keeping its
// shape), or an empty size when the picture is refused (no usable size).
QSize boundedSize(QSize declared);
// A decoded image within kMaxSide: itself, or scaled down to fit when a decoder made it larger
// than its header declared.
QImage withinBounds(const QImage& image);

// Whether bytes of a JPEG, PNG, GIF or BMP picture reach the format's end; other data is taken
// as it is.
bool looksComplete(const QByteArray& bytes);

// The size to show a picture at in an area: large pictures shrink to fit, keeping their shape;
// small ones grow at most to twice their size.
QSize fitSize(QSize picture, QSize area);

}  // namespace PictureDecoder
