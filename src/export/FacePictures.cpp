/*
 * Draws each face as a small picture and encodes it as a GIF without an image library's writer.
 * gif() renders with draw(), builds a palette of up to 255 opaque colours behind transparent slot
 * 0, maps every pixel to an index and wraps the indices, coded by lzwData, in the GIF header,
 * colour table, transparency block and image descriptor. writeFaces writes only the faces asked
 * for that are not yet in the folder.
 */
#include "export/FacePictures.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPainterPath>

namespace FacePictures {

namespace {

QImage draw(int face) {
    QImage image(kSize, kSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    // Hard edges keep the palette small and exact for the GIF.
    p.setRenderHint(QPainter::Antialiasing, false);
    static const QColor skins[] = {QColor(255, 204, 51),  QColor(255, 170, 60),  QColor(250, 215, 110),
                                   QColor(120, 190, 255), QColor(255, 120, 120), QColor(150, 220, 120)};
    // Skin changes with each face, eyes every 6 faces and mouth every 24; as 6 × 4 × 5 is 120,
    // faces 1 to 105 each get a different combination. Face 30: skin 5, eyes 0, mouth 1.
    const QColor skin = skins[(face - 1) % 6];
    const QColor ink(60, 40, 20);
    p.setPen(QPen(ink, 1));
    p.setBrush(skin);
    p.drawEllipse(1, 1, kSize - 3, kSize - 3);
    p.setBrush(ink);
    const int eyes = (face - 1) / 6 % 4;
    switch (eyes) {
        case 0:
            p.drawRect(7, 8, 2, 3);
            p.drawRect(14, 8, 2, 3);
            break;
        case 1:
            p.drawLine(6, 9, 9, 9);
            p.drawLine(14, 9, 17, 9);
            break;
        case 2:
            p.drawLine(6, 10, 8, 7);
            p.drawLine(8, 7, 10, 10);
            p.drawLine(13, 10, 15, 7);
            p.drawLine(15, 7, 17, 10);
            break;
        default:
            p.setBrush(Qt::white);
            p.drawEllipse(6, 7, 4, 4);
            p.drawEllipse(13, 7, 4, 4);
            p.setBrush(ink);
            break;
    }
    p.setBrush(Qt::NoBrush);
    const int mouth = (face - 1) / 24 % 5;
    switch (mouth) {
        case 0:
            // Qt arc angles are in sixteenths of a degree.
            p.drawArc(7, 10, 10, 7, 200 * 16, 140 * 16);
            break;
        case 1:
            p.drawArc(7, 15, 10, 6, 20 * 16, 140 * 16);
            break;
        case 2:
            p.drawLine(8, 16, 15, 16);
            break;
        case 3:
            p.setBrush(QColor(200, 40, 40));
            p.drawEllipse(10, 14, 4, 4);
            break;
        default:
            p.drawLine(8, 16, 11, 14);
            p.drawLine(11, 14, 15, 16);
            break;
    }
    // A small mark in the corner keeps neighbouring faces apart.
    p.setPen(Qt::NoPen);
    // The hue steps 37 degrees per face and the mark's height cycles through 3 to 5 pixels.
    p.setBrush(QColor::fromHsv((face * 37) % 360, 200, 220));
    p.drawRect(kSize - 6, 0, 5, 3 + face % 3);
    p.end();
    return image;
}

// Two bytes, low byte first, as GIF stores its numbers.
void put16(QByteArray& out, int value) {
    out.append(static_cast<char>(value & 0xFF));
    out.append(static_cast<char>((value >> 8) & 0xFF));
}

// Image data as 9-bit codes with a clear code before the table would widen, which every decoder
// reads and which needs no compressor.
QByteArray lzwData(const QList<quint8>& indices) {
    // Clear and end follow the 256 colour codes of 8-bit indices.
    constexpr int kClear = 256;
    constexpr int kEnd = 257;
    QByteArray packed;
    quint32 buffer = 0;
    int bits = 0;
    auto put = [&](int code) {
        // Codes are packed from the lowest bit up; each full byte leaves the buffer.
        buffer |= static_cast<quint32>(code) << bits;
        bits += 9;
        while (bits >= 8) {
            packed.append(static_cast<char>(buffer & 0xFF));
            buffer >>= 8;
            bits -= 8;
        }
    };
    int sinceClear = 0;
    put(kClear);
    for (const quint8 index : indices) {
        // Each code after a clear adds a decoder table entry from 258 on; a clear after 250 codes
        // keeps the table under 512 entries, so every code stays 9 bits wide and is just the
        // pixel's index.
        if (sinceClear == 250) {
            put(kClear);
            sinceClear = 0;
        }
        put(index);
        ++sinceClear;
    }
    put(kEnd);
    if (bits > 0)
        packed.append(static_cast<char>(buffer & 0xFF));
    QByteArray blocks;
    // The minimum code size, 8, so codes start at 9 bits.
    blocks.append(static_cast<char>(8));
    // The data goes out in sub-blocks of at most 255 bytes, each after its length byte, and a
    // zero-length block ends it.
    for (qsizetype at = 0; at < packed.size(); at += 255) {
        const QByteArray block = packed.mid(at, 255);
        blocks.append(static_cast<char>(block.size()));
        blocks.append(block);
    }
    blocks.append('\0');
    return blocks;
}

}  // namespace

QByteArray gif(int face) {
    const QImage image = draw(face);
    QList<QRgb> palette{0};  // index 0: transparent
    QHash<QRgb, quint8> slotOf;
    QList<quint8> indices;
    indices.reserve(kSize * kSize);
    for (int y = 0; y < kSize; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < kSize; ++x) {
            const QRgb pixel = line[x];
            // Pixels under half opacity become transparent index 0; the others are made fully
            // opaque, so colours differing only in alpha share one slot.
            if (qAlpha(pixel) < 128) {
                indices.append(0);
                continue;
            }
            const QRgb opaque = pixel | 0xFF000000u;
            auto found = slotOf.constFind(opaque);
            if (found == slotOf.constEnd() && palette.size() < 256) {
                found = slotOf.insert(opaque, static_cast<quint8>(palette.size()));
                palette.append(opaque);
            }
            // Once all 256 slots are taken, a new colour falls back to index 0 and shows as
            // transparent.
            indices.append(found == slotOf.constEnd() ? 0 : found.value());
        }
    }
    QByteArray out("GIF89a");
    put16(out, kSize);
    put16(out, kSize);
    out.append(static_cast<char>(0xF7));  // global table of 256 entries
    out.append('\0');
    out.append('\0');
    // The table always has 256 entries; unused ones are written black.
    for (int i = 0; i < 256; ++i) {
        const QRgb colour = i < palette.size() ? palette.at(i) : 0;
        out.append(static_cast<char>(qRed(colour)));
        out.append(static_cast<char>(qGreen(colour)));
        out.append(static_cast<char>(qBlue(colour)));
    }
    out.append(QByteArray::fromHex("21F9040100000000"));  // index 0 transparent
    out.append(',');
    put16(out, 0);
    put16(out, 0);
    put16(out, kSize);
    put16(out, kSize);
    out.append('\0');
    out.append(lzwData(indices));
    out.append(';');
    return out;
}

bool writeFaces(const QString& folder, const QSet<int>& faces) {
    if (faces.isEmpty())
        return true;
    if (!QDir().mkpath(folder))
        return false;
    const QDir dir(folder);
    bool ok = true;
    for (const int face : faces) {
        const QString path = dir.filePath(QString::number(face) + QStringLiteral(".gif"));
        // An existing file is kept whatever it holds.
        if (QFile::exists(path))
            continue;
        QFile file(path);
        const QByteArray bytes = gif(face);
        // ok comes last so that a failed face does not keep the later faces from being written.
        ok = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && ok;
    }
    return ok;
}

}  // namespace FacePictures
