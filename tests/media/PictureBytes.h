#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QtEndian>

// Hand-made picture bytes for the decoding tests: headers that announce huge pictures, and files
// cut short.
namespace PictureBytes {

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
}

inline quint32 crc32(const QByteArray& bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        crc ^= static_cast<uchar>(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline QByteArray pngChunk(const QByteArray& type, const QByteArray& data) {
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(data.size()), out.data());
    out += type + data;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(crc32(type + data), crc.data());
    return out + crc;
}

// A valid PNG header for a width x height RGBA picture with a tiny, wrong IDAT behind it: what a
// decompression bomb looks like before its data is inflated.
inline QByteArray hugePng(int width, int height) {
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(width), ihdr.data());
    qToBigEndian<quint32>(static_cast<quint32>(height), ihdr.data() + 4);
    ihdr[8] = 8;  // bit depth
    ihdr[9] = 6;  // RGBA
    return QByteArray("\x89PNG\r\n\x1A\n", 8) + pngChunk("IHDR", ihdr) +
           pngChunk("IDAT", QByteArray::fromHex("789c636000000002000173")) + pngChunk("IEND", {});
}

// A BMP header announcing a 32-bit picture of the given size with no pixels behind it.
inline QByteArray hugeBmp(int width, int height) {
    QByteArray bytes(54, '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    qToLittleEndian<quint32>(54, bytes.data() + 10);
    qToLittleEndian<quint32>(40, bytes.data() + 14);
    qToLittleEndian<qint32>(width, bytes.data() + 18);
    qToLittleEndian<qint32>(height, bytes.data() + 22);
    qToLittleEndian<quint16>(1, bytes.data() + 26);
    qToLittleEndian<quint16>(32, bytes.data() + 28);
    return bytes;
}

// A small JPEG whose frame header is rewritten to claim width x height.
inline QByteArray jpegClaiming(int width, int height) {
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    const qsizetype frame = bytes.indexOf(QByteArray("\xFF\xC0", 2));
    if (frame < 0)
        return {};
    qToBigEndian<quint16>(static_cast<quint16>(height), bytes.data() + frame + 5);
    qToBigEndian<quint16>(static_cast<quint16>(width), bytes.data() + frame + 7);
    return bytes;
}

// A GIF whose logical screen and single frame have sizes of their own; the frame's data is just a
// clear code and the end code.
inline QByteArray gifWithFrame(QSize screen, QSize frame) {
    QByteArray bytes("GIF89a");
    auto put16 = [&bytes](int v) {
        bytes += char(v & 0xFF);
        bytes += char((v >> 8) & 0xFF);
    };
    put16(screen.width());
    put16(screen.height());
    bytes += QByteArray("\x80\0\0\0\0\0\xFF\xFF\xFF", 9);  // a two-colour table
    bytes += char(0x2C);
    put16(0);
    put16(0);
    put16(frame.width());
    put16(frame.height());
    bytes += QByteArray("\0\x02\x01\x2C\0\x3B", 6);
    return bytes;
}

// An icon file whose one entry says 16 x 16 but holds the given picture bytes.
inline QByteArray iconHolding(const QByteArray& picture) {
    QByteArray bytes("\0\0\x01\0\x01\0\x10\x10\0\0\x01\0\x20\0", 14);
    QByteArray rest(8, '\0');
    qToLittleEndian<quint32>(static_cast<quint32>(picture.size()), rest.data());
    qToLittleEndian<quint32>(22, rest.data() + 4);
    return bytes + rest + picture;
}

inline QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

}  // namespace PictureBytes
