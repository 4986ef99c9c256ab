#include "export/CompoundFile.h"

#include <QList>

namespace CompoundFile {

namespace {

constexpr int kSector = 512;
constexpr quint32 kFree = 0xFFFFFFFF;
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFatSector = 0xFFFFFFFD;
constexpr quint32 kDifatSector = 0xFFFFFFFC;
constexpr quint32 kNoStream = 0xFFFFFFFF;
constexpr int kHeaderDifat = 109;
constexpr int kIdsPerSector = kSector / 4;
constexpr qsizetype kMiniStreamCutoff = 4096;

void put16(QByteArray& out, qsizetype at, quint16 value) {
    out[at] = static_cast<char>(value & 0xFF);
    out[at + 1] = static_cast<char>(value >> 8);
}

void put32(QByteArray& out, qsizetype at, quint32 value) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

QByteArray directoryEntry(const QString& name, quint8 type, quint32 child, quint32 start, quint32 size) {
    QByteArray entry(128, '\0');
    put32(entry, 68, kNoStream);
    put32(entry, 72, kNoStream);
    put32(entry, 76, child);
    if (type == 0)
        return entry;
    const QString shortName = name.left(31);
    for (qsizetype i = 0; i < shortName.size(); ++i)
        put16(entry, 2 * i, shortName.at(i).unicode());
    put16(entry, 64, static_cast<quint16>((shortName.size() + 1) * 2));
    entry[66] = static_cast<char>(type);
    entry[67] = 1;  // black node
    put32(entry, 116, start);
    put32(entry, 120, size);
    return entry;
}

}  // namespace

bool write(QIODevice& device, const QString& streamName, const QByteArray& data) {
    QByteArray stream = data;
    if (stream.size() < kMiniStreamCutoff)
        stream.append(QByteArray(kMiniStreamCutoff - stream.size(), '\0'));
    const quint32 streamSectors = static_cast<quint32>((stream.size() + kSector - 1) / kSector);

    // The allocation table must also map its own sectors and those of its extension.
    quint32 fatSectors = 1;
    quint32 difatSectors = 0;
    for (;;) {
        const quint32 total = fatSectors + difatSectors + 1 + streamSectors;
        const quint32 neededFat = (total + kIdsPerSector - 1) / kIdsPerSector;
        const quint32 neededDifat = neededFat > kHeaderDifat
                                        ? (neededFat - kHeaderDifat + kIdsPerSector - 2) / (kIdsPerSector - 1)
                                        : 0;
        if (neededFat == fatSectors && neededDifat == difatSectors)
            break;
        fatSectors = neededFat;
        difatSectors = neededDifat;
    }
    const quint32 firstDifat = fatSectors;
    const quint32 directorySector = fatSectors + difatSectors;
    const quint32 firstStream = directorySector + 1;

    QByteArray header(kSector, '\0');
    const char signature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    for (int i = 0; i < 8; ++i)
        header[i] = signature[i];
    put16(header, 24, 0x003E);
    put16(header, 26, 0x0003);
    put16(header, 28, 0xFFFE);
    put16(header, 30, 9);
    put16(header, 32, 6);
    put32(header, 44, fatSectors);
    put32(header, 48, directorySector);
    put32(header, 56, kMiniStreamCutoff);
    put32(header, 60, kEndOfChain);
    put32(header, 64, 0);
    put32(header, 68, difatSectors ? firstDifat : kEndOfChain);
    put32(header, 72, difatSectors);
    for (int i = 0; i < kHeaderDifat; ++i)
        put32(header, 76 + 4 * i, i < static_cast<int>(fatSectors) ? static_cast<quint32>(i) : kFree);

    QByteArray fat(static_cast<qsizetype>(fatSectors) * kSector, '\xFF');
    qsizetype slot = 0;
    for (quint32 i = 0; i < fatSectors; ++i)
        put32(fat, 4 * slot++, kFatSector);
    for (quint32 i = 0; i < difatSectors; ++i)
        put32(fat, 4 * slot++, kDifatSector);
    put32(fat, 4 * slot++, kEndOfChain);
    for (quint32 i = 0; i < streamSectors; ++i, ++slot)
        put32(fat, 4 * slot, i + 1 < streamSectors ? firstStream + i + 1 : kEndOfChain);

    QByteArray difat(static_cast<qsizetype>(difatSectors) * kSector, '\xFF');
    for (quint32 s = 0; s < difatSectors; ++s) {
        const qsizetype base = static_cast<qsizetype>(s) * kSector;
        for (int i = 0; i < kIdsPerSector - 1; ++i) {
            const quint32 fatIndex = kHeaderDifat + s * (kIdsPerSector - 1) + static_cast<quint32>(i);
            if (fatIndex < fatSectors)
                put32(difat, base + 4 * i, fatIndex);
        }
        put32(difat, base + kSector - 4, s + 1 < difatSectors ? firstDifat + s + 1 : kEndOfChain);
    }

    QByteArray directory;
    directory += directoryEntry(QStringLiteral("Root Entry"), 5, 1, kEndOfChain, 0);
    directory += directoryEntry(streamName, 2, kNoStream, firstStream, static_cast<quint32>(stream.size()));
    directory += directoryEntry({}, 0, kNoStream, 0, 0);
    directory += directoryEntry({}, 0, kNoStream, 0, 0);

    const qsizetype padding = static_cast<qsizetype>(streamSectors) * kSector - stream.size();
    return device.write(header) == header.size() && device.write(fat) == fat.size() &&
           device.write(difat) == difat.size() && device.write(directory) == directory.size() &&
           device.write(stream) == stream.size() && device.write(QByteArray(padding, '\0')) == padding;
}

}  // namespace CompoundFile
