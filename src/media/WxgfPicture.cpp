/*
 * Recognises wxgf pictures by their first four bytes, pulls the largest length-prefixed HEVC
 * partition out of the file and hands it to the HEVC decoder, then scales the result down to the
 * shared side limit. decode chains the size check, hevcStream and the decoder, and writeJpeg reads
 * a file, decodes it and writes the JPEG through a save file, so a failed write leaves no output.
 */
#include "media/WxgfPicture.h"

#include "media/HevcPicture.h"
#include "media/PictureDecoder.h"

#include <QFile>
#include <QSaveFile>
#include <QtEndian>

namespace WxgfPicture {

namespace {

constexpr qsizetype kFixedHeader = 5;  // the magic and the header length byte

// Either Annex-B start code, three or four bytes long, is accepted; a partition that begins any
// other way makes hevcStream refuse the whole file.
bool isStartCode(QByteArrayView bytes) {
    return bytes.startsWith(QByteArrayView("\0\0\1", 3)) || bytes.startsWith(QByteArrayView("\0\0\0\1", 4));
}

}  // namespace

bool isWxgf(const QByteArray& head) {
    return head.startsWith("wxgf");
}

bool isWxgfFile(const QString& path) {
    QFile file(path);
    // A file that cannot be opened or holds fewer than four bytes counts as not wxgf.
    return file.open(QIODevice::ReadOnly) && isWxgf(file.read(4));
}

QByteArray hevcStream(const QByteArray& file) {
    if (!isWxgf(file) || file.size() < kFixedHeader)
        return {};
    // Byte 4 is the header length counted from the start of the file, so it must cover at least
    // the fixed 5 bytes and leave room for a partition after it.
    const qsizetype headerLength = static_cast<uchar>(file.at(4));
    if (headerLength < kFixedHeader || headerLength >= file.size())
        return {};
    const QByteArrayView bytes(file);
    QByteArrayView largest;
    qsizetype offset = headerLength;
    while (offset < bytes.size()) {
        if (bytes.size() - offset < 4)
            return {};
        const quint32 length = qFromBigEndian<quint32>(bytes.data() + offset);
        offset += 4;
        // The comparison is done in 64 bits so it cannot wrap; for example, with 10 bytes left
        // after the length field, a length of 12 refuses the file.
        if (length == 0 || length > quint64(bytes.size() - offset))
            return {};
        const QByteArrayView partition = bytes.sliced(offset, qsizetype(length));
        if (!isStartCode(partition))
            return {};
        // On equal sizes the earlier partition stays the chosen one.
        if (partition.size() > largest.size())
            largest = partition;
        offset += qsizetype(length);
    }
    return largest.toByteArray();
}

QImage decode(const QByteArray& file) {
    // Checked before parsing, so an oversized buffer is never scanned.
    if (file.size() > PictureDecoder::kMaxFileBytes)
        return {};
    const QByteArray stream = hevcStream(file);
    if (stream.isEmpty())
        return {};
    // The same memory ceiling as Qt's readers get for other pictures, at 4 bytes a pixel.
    constexpr qint64 kMaxPixels = qint64(PictureDecoder::kAllocationLimitMb) * 1024 * 1024 / 4;
    QImage image = decodeHevcPicture(stream, kMaxPixels);
    // Only pictures with a side over the limit are scaled, and their aspect ratio is kept.
    if (image.width() > PictureDecoder::kMaxSide || image.height() > PictureDecoder::kMaxSide)
        image = image.scaled(PictureDecoder::kMaxSide, PictureDecoder::kMaxSide, Qt::KeepAspectRatio,
                             Qt::SmoothTransformation);
    return image;
}

bool writeJpeg(const QString& source, const QString& target) {
    QFile file(source);
    // The size is checked before readAll, so an oversized file is never read into memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > PictureDecoder::kMaxFileBytes)
        return false;
    const QImage image = decode(file.readAll());
    if (image.isNull())
        return false;
    QSaveFile out(target);
    return out.open(QIODevice::WriteOnly) && image.save(&out, "JPEG", 90) && out.commit();
}

}  // namespace WxgfPicture
