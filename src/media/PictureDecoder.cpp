#include "media/PictureDecoder.h"

#include "media/WxgfPicture.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QtEndian>

#include <algorithm>

namespace PictureDecoder {

namespace {

bool startsWith(const QByteArray& bytes, const char* magic, int length) {
    return bytes.size() >= length && memcmp(bytes.constData(), magic, length) == 0;
}

bool jpegComplete(const QByteArray& bytes) {
    // Entropy-coded data never holds a bare FF D9, so an end marker after the last scan start means
    // the last scan arrived whole (an embedded thumbnail's end marker comes before it).
    const qsizetype lastScan = bytes.lastIndexOf(QByteArrayLiteral("\xFF\xDA"));
    if (lastScan < 0)
        return false;
    return bytes.indexOf(QByteArrayLiteral("\xFF\xD9"), lastScan + 2) >= 0;
}

bool pngComplete(const QByteArray& bytes) {
    return bytes.lastIndexOf(QByteArrayLiteral("IEND")) >= 8;
}

bool gifComplete(const QByteArray& bytes) {
    // The trailer byte ends every GIF stream.
    return bytes.endsWith('\x3B');
}

bool bmpComplete(const QByteArray& bytes) {
    if (bytes.size() < 34)
        return false;
    const uchar* data = reinterpret_cast<const uchar*>(bytes.constData());
    const quint32 pixelOffset = qFromLittleEndian<quint32>(data + 10);
    const quint32 headerSize = qFromLittleEndian<quint32>(data + 14);
    if (headerSize < 40)
        return bytes.size() > static_cast<qsizetype>(pixelOffset);
    const qint64 width = qFromLittleEndian<qint32>(data + 18);
    const qint64 height = qAbs(static_cast<qint64>(qFromLittleEndian<qint32>(data + 22)));
    const qint64 bitsPerPixel = qFromLittleEndian<quint16>(data + 28);
    const quint32 compression = qFromLittleEndian<quint32>(data + 30);
    if (compression != 0 && compression != 3) {
        const quint32 imageSize = bytes.size() >= 38 ? qFromLittleEndian<quint32>(data + 34) : 0;
        return bytes.size() >= static_cast<qint64>(pixelOffset) + imageSize;
    }
    // Up to 2^31 pixels of up to 65535 bits: the stride fits 64 bits, a stride times the height
    // need not, so the pixel bytes are compared row by row count instead.
    const qint64 stride = ((qAbs(width) * bitsPerPixel + 31) / 32) * 4;
    const qint64 pixelBytes = static_cast<qint64>(bytes.size()) - pixelOffset;
    if (pixelBytes < 0)
        return false;
    return stride == 0 || height <= pixelBytes / stride;
}

bool acceptedFormat(const QByteArray& format) {
    return format == "jpeg" || format == "png" || format == "gif" || format == "bmp";
}

// The pixels a decoder holds while reading a picture of this size: JPEG decodes straight at down
// to an eighth of each side, the other formats at full size before any scaling.
qint64 decodingPixels(QSize size, const QByteArray& format) {
    if (format == "jpeg")
        return ((qint64(size.width()) + 7) / 8) * ((qint64(size.height()) + 7) / 8);
    return qint64(size.width()) * size.height();
}

}  // namespace

bool looksComplete(const QByteArray& bytes) {
    if (startsWith(bytes, "\xFF\xD8\xFF", 3))
        return jpegComplete(bytes);
    if (startsWith(bytes, "\x89PNG\r\n\x1A\n", 8))
        return pngComplete(bytes);
    if (startsWith(bytes, "GIF87a", 6) || startsWith(bytes, "GIF89a", 6))
        return gifComplete(bytes);
    if (startsWith(bytes, "BM", 2))
        return bmpComplete(bytes);
    return true;
}

QImage decode(const QString& path, Data data) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes)
        return {};
    return decode(file.readAll(), data);
}

QImage decode(const QByteArray& bytes, Data data) {
    if (WxgfPicture::isWxgf(bytes.left(4)))
        return withinBounds(WxgfPicture::decode(bytes));
    if (data == Data::Complete && !looksComplete(bytes))
        return {};
    QBuffer file;
    file.setData(bytes);
    file.open(QIODevice::ReadOnly);
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    reader.setAllocationLimit(kAllocationLimitMb);
    const QByteArray format = reader.format();
    if (!acceptedFormat(format))
        return {};
    const QSize declared = reader.size();
    const QSize target = boundedSize(declared);
    if (target.isEmpty() || decodingPixels(declared, format) > kMaxDecodingPixels)
        return {};
    if (target != declared)
        reader.setScaledSize(target);
    return withinBounds(reader.read());
}

QSize boundedSize(QSize declared) {
    if (declared.isEmpty())
        return {};
    if (declared.width() <= kMaxSide && declared.height() <= kMaxSide)
        return declared;
    return declared.scaled(kMaxSide, kMaxSide, Qt::KeepAspectRatio).expandedTo({1, 1});
}

QImage withinBounds(const QImage& image) {
    if (image.isNull() || (image.width() <= kMaxSide && image.height() <= kMaxSide))
        return image;
    // The decoder made more than the header declared (a GIF frame larger than its screen).
    return image.scaled(boundedSize(image.size()), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QSize fitSize(QSize picture, QSize area) {
    if (picture.isEmpty() || area.isEmpty())
        return {};
    const double scale = std::min({2.0, static_cast<double>(area.width()) / picture.width(),
                                   static_cast<double>(area.height()) / picture.height()});
    return QSize(std::max(1, qRound(picture.width() * scale)), std::max(1, qRound(picture.height() * scale)));
}

}  // namespace PictureDecoder
