#pragma once

#include <QByteArray>
#include <QImage>

// Decodes the first picture of an HEVC Annex-B stream with libavcodec. Pictures with more pixels
// than maxPixels are refused by libavcodec before it allocates them; a stream that does not decode
// gives a null image.
QImage decodeHevcPicture(const QByteArray& annexB, qint64 maxPixels);
