/*
 * Serialises a Compound File that holds one stream. plan turns the stream size into a Layout of
 * sector positions, and header, allocationTable, tableExtension and directory turn that layout
 * into bytes. write puts the tables first and the stream after them. StreamWriter reserves the
 * header sector, streams the data, and in finish writes the tables after the stream, then seeks
 * back to fill in the header. Each path passes one size both to plan and to directory, so the
 * chain length and the recorded size agree.
 */
#include "export/CompoundFile.h"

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

// The stream's size as the directory records it: short streams padded to the threshold.
qint64 storedSize(qint64 size) {
    // Example: a 100-byte stream is recorded as 4096 bytes, given 8 sectors and read back with
    // trailing zeros; streams at or above 4096 bytes are recorded as they are.
    return qMax<qint64>(size, kMiniStreamCutoff);
}

// Where each part of the container sits, in sectors counted from the one after the header. The
// stream occupies consecutive sectors; so do the allocation table and its extension.
struct Layout {
    quint32 streamSectors = 0;
    // Starts at one, so the first pass of plan's loop already counts a table sector.
    quint32 fatSectors = 1;
    quint32 difatSectors = 0;
    quint32 firstFat = 0;
    quint32 firstDifat = 0;
    quint32 directory = 0;
    quint32 firstStream = 0;
};

Layout plan(qint64 streamSize, bool tablesFirst) {
    Layout l;
    l.streamSectors = static_cast<quint32>((storedSize(streamSize) + kSector - 1) / kSector);
    // The allocation table must also map its own sectors and those of its extension.
    for (;;) {
        // The 1 is the directory sector: four 128-byte entries fill exactly one 512-byte sector.
        const quint32 total = l.fatSectors + l.difatSectors + 1 + l.streamSectors;
        // Each table sector maps 128 sectors, and adding table sectors can raise the total, so the
        // loop repeats until stable. Example: 100000 bytes need 196 sectors; with 1 table sector
        // the total is 198, which needs 2; the total is then 199, still 2, so the loop stops.
        const quint32 neededFat = (total + kIdsPerSector - 1) / kIdsPerSector;
        // The header lists 109 table sectors, and each extension sector lists 127 more because its
        // last slot chains to the next; adding 126 rounds up.
        const quint32 neededDifat = neededFat > kHeaderDifat
                                        ? (neededFat - kHeaderDifat + kIdsPerSector - 2) / (kIdsPerSector - 1)
                                        : 0;
        if (neededFat == l.fatSectors && neededDifat == l.difatSectors)
            break;
        l.fatSectors = neededFat;
        l.difatSectors = neededDifat;
    }
    // With tablesFirst the order is tables, extension, directory, stream. Otherwise the stream
    // starts at sector 0 and the tables follow it, the order that finish writes them in.
    const quint32 tablesStart = tablesFirst ? 0 : l.streamSectors;
    l.firstFat = tablesStart;
    l.firstDifat = tablesStart + l.fatSectors;
    l.directory = l.firstDifat + l.difatSectors;
    l.firstStream = tablesFirst ? l.directory + 1 : 0;
    return l;
}

QByteArray header(const Layout& l) {
    QByteArray header(kSector, '\0');
    const char signature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    for (int i = 0; i < 8; ++i)
        header[i] = signature[i];
    put16(header, 24, 0x003E);
    put16(header, 26, 0x0003);
    put16(header, 28, 0xFFFE);
    // A sector shift of 9 means 2^9 = 512-byte sectors.
    put16(header, 30, 9);
    put16(header, 32, 6);
    put32(header, 44, l.fatSectors);
    put32(header, 48, l.directory);
    put32(header, 56, kMiniStreamCutoff);
    // No mini allocation table: its start is end-of-chain and its count is 0, since storedSize
    // keeps every stream at or above the cutoff.
    put32(header, 60, kEndOfChain);
    put32(header, 64, 0);
    put32(header, 68, l.difatSectors ? l.firstDifat : kEndOfChain);
    put32(header, 72, l.difatSectors);
    for (quint32 i = 0; i < kHeaderDifat; ++i)
        put32(header, 76 + 4 * i, i < l.fatSectors ? l.firstFat + i : kFree);
    return header;
}

QByteArray allocationTable(const Layout& l) {
    // Filling with 0xFF marks every sector not set below as free; plan sized the table to cover
    // all sectors.
    QByteArray fat(static_cast<qsizetype>(l.fatSectors) * kSector, '\xFF');
    auto set = [&](quint32 sector, quint32 value) { put32(fat, 4 * static_cast<qsizetype>(sector), value); };
    for (quint32 i = 0; i < l.fatSectors; ++i)
        set(l.firstFat + i, kFatSector);
    for (quint32 i = 0; i < l.difatSectors; ++i)
        set(l.firstDifat + i, kDifatSector);
    set(l.directory, kEndOfChain);
    for (quint32 i = 0; i < l.streamSectors; ++i)
        set(l.firstStream + i, i + 1 < l.streamSectors ? l.firstStream + i + 1 : kEndOfChain);
    return fat;
}

// The allocation table's sectors past the header's 109, 127 to a sector, each ending with the next.
QByteArray tableExtension(const Layout& l) {
    QByteArray difat(static_cast<qsizetype>(l.difatSectors) * kSector, '\xFF');
    for (quint32 s = 0; s < l.difatSectors; ++s) {
        const qsizetype base = static_cast<qsizetype>(s) * kSector;
        for (int i = 0; i < kIdsPerSector - 1; ++i) {
            // Extension sector s lists table sectors from 109 + 127*s onward; slots past
            // fatSectors stay 0xFF.
            const quint32 fatIndex = kHeaderDifat + s * (kIdsPerSector - 1) + static_cast<quint32>(i);
            if (fatIndex < l.fatSectors)
                put32(difat, base + 4 * i, l.firstFat + fatIndex);
        }
        // The last four bytes link to the next extension sector, or end the chain.
        put32(difat, base + kSector - 4, s + 1 < l.difatSectors ? l.firstDifat + s + 1 : kEndOfChain);
    }
    return difat;
}

QByteArray directoryEntry(const QString& name, quint8 type, quint32 child, quint32 start, quint32 size) {
    QByteArray entry(128, '\0');
    put32(entry, 68, kNoStream);
    put32(entry, 72, kNoStream);
    put32(entry, 76, child);
    if (type == 0)
        return entry;
    // At most 31 UTF-16 units, so the name and its terminating zero fit the 64-byte field. The
    // recorded length counts bytes with the terminator: "Book" gives 10.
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

QByteArray directory(const Layout& l, const QString& streamName, qint64 streamSize) {
    QByteArray directory;
    // Child 1 is the stream's entry. The root has no data of its own, since there is no mini
    // stream.
    directory += directoryEntry(QStringLiteral("Root Entry"), 5, 1, kEndOfChain, 0);
    directory +=
        directoryEntry(streamName, 2, kNoStream, l.firstStream, static_cast<quint32>(storedSize(streamSize)));
    // Two unused entries fill the directory out to four, a whole sector.
    directory += directoryEntry({}, 0, kNoStream, 0, 0);
    directory += directoryEntry({}, 0, kNoStream, 0, 0);
    return directory;
}

// Zeros after the stream up to the end of its last sector.
qsizetype streamPadding(const Layout& l, qint64 streamSize) {
    // Example: 8 sectors for a 100-byte stream give 8*512 - 100 = 3996 zero bytes.
    return static_cast<qsizetype>(static_cast<qint64>(l.streamSectors) * kSector - streamSize);
}

bool writeAll(QIODevice& device, const QByteArray& bytes) {
    // A short write counts as a failure.
    return device.write(bytes) == bytes.size();
}

}  // namespace

bool write(QIODevice& device, const QString& streamName, const QByteArray& stream) {
    const Layout l = plan(stream.size(), true);
    return writeAll(device, header(l)) && writeAll(device, allocationTable(l)) &&
           writeAll(device, tableExtension(l)) && writeAll(device, directory(l, streamName, stream.size())) &&
           writeAll(device, stream) && writeAll(device, QByteArray(streamPadding(l, stream.size()), '\0'));
}

StreamWriter::StreamWriter(QIODevice& device, QString streamName)
    : m_device(device), m_streamName(std::move(streamName)), m_start(device.pos()) {
    // The header's place, filled once the stream's size is known.
    m_ok = !device.isSequential() && writeAll(device, QByteArray(kSector, '\0'));
}

bool StreamWriter::append(const char* data, qsizetype size) {
    m_ok = m_ok && m_device.write(data, size) == size;
    // The size grows even after a failed write; the result is already false by then.
    m_size += size;
    return m_ok;
}

bool StreamWriter::patch(qint64 offset, const QByteArray& bytes) {
    Q_ASSERT(offset >= 0 && offset + bytes.size() <= m_size);
    // Stream offsets count from after the reserved header sector. The device returns to the end so
    // that append goes on where it left off.
    const qint64 end = m_start + kSector + m_size;
    m_ok =
        m_ok && m_device.seek(m_start + kSector + offset) && writeAll(m_device, bytes) && m_device.seek(end);
    return m_ok;
}

bool StreamWriter::finish() {
    const Layout l = plan(m_size, false);
    // The padding must come before the tables, so that the table starts at sector streamSectors,
    // as plan assumed.
    m_ok = m_ok && writeAll(m_device, QByteArray(streamPadding(l, m_size), '\0')) &&
           writeAll(m_device, allocationTable(l)) && writeAll(m_device, tableExtension(l)) &&
           writeAll(m_device, directory(l, m_streamName, m_size));
    const qint64 end = m_device.pos();
    // The header is written last into its reserved sector, and the device is left after the
    // container.
    m_ok = m_ok && m_device.seek(m_start) && writeAll(m_device, header(l)) && m_device.seek(end);
    return m_ok;
}

}  // namespace CompoundFile
