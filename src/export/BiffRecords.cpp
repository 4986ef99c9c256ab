/*
 * Builds the fixed records of a little-endian workbook stream as byte arrays: the globals head
 * with its fonts and cell formats, a sheet's bound entry, and a sheet's head and tail. Each
 * builder fills a record body through Bytes and wraps it with record(), which adds the 4-byte
 * header. Callers add the records in stream order; boundSheet places the sheet's offset where it
 * can be patched once the sheet's position is known.
 */
#include "export/BiffRecords.h"

namespace BiffRecords {

namespace {

constexpr quint16 kBof = 0x0809;
constexpr quint16 kEof = 0x000A;
constexpr quint16 kCodePage = 0x0042;
constexpr quint16 kWindow1 = 0x003D;
constexpr quint16 kFont = 0x0031;
constexpr quint16 kXf = 0x00E0;
constexpr quint16 kStyle = 0x0293;
constexpr quint16 kBoundSheet = 0x0085;
constexpr quint16 kDimensions = 0x0200;
constexpr quint16 kColInfo = 0x007D;
constexpr quint16 kWindow2 = 0x023E;

// Appends integers low byte first, so u16(0x1234) adds 0x34 then 0x12; u8 keeps only the low 8
// bits of its argument.
class Bytes {
  public:
    explicit Bytes(QByteArray& out) : m_out(out) {}
    void u8(int v) { m_out.append(static_cast<char>(v & 0xFF)); }
    void u16(int v) {
        u8(v);
        u8(v >> 8);
    }
    void u32(quint32 v) {
        u16(static_cast<int>(v & 0xFFFF));
        u16(static_cast<int>(v >> 16));
    }
    // Copies the string's UTF-16 code units as they are in memory, two bytes each; the
    // static_assert guarantees that memory order is the little-endian order the stream needs.
    void utf16(QStringView text) {
        static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the format stores UTF-16 little-endian");
        m_out.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    }

  private:
    QByteArray& m_out;
};

QByteArray bof(int kind) {
    QByteArray d;
    Bytes b(d);
    b.u16(0x0600);
    b.u16(kind);
    b.u16(0x0DBB);
    b.u16(0x07CC);
    b.u32(0);
    b.u32(6);
    return d;
}

QByteArray font(bool bold) {
    QByteArray d;
    Bytes b(d);
    b.u16(200);  // 10 points
    b.u16(0);
    b.u16(0x7FFF);
    b.u16(bold ? 700 : 400);
    b.u16(0);
    b.u8(0);
    b.u8(0);
    b.u8(0);
    b.u8(0);
    // The name is written as its length in characters (5), a byte 1, then its 10 bytes of UTF-16.
    const QString name = QStringLiteral("Arial");
    b.u8(static_cast<int>(name.size()));
    b.u8(1);
    b.utf16(name);
    return d;
}

QByteArray xf(int fontIndex, bool styleRecord) {
    QByteArray d;
    Bytes b(d);
    b.u16(fontIndex);
    b.u16(0);
    b.u16(styleRecord ? 0xFFF5 : 0x0001);
    b.u8(0x20);  // bottom aligned, wrap off
    b.u8(0);
    b.u8(0);
    b.u8(styleRecord ? 0xF4 : (fontIndex ? 0x08 : 0x00));
    b.u32(0);
    b.u32(0);
    b.u16(0x20C0);
    return d;
}

}  // namespace

// The length is stored in 16 bits, so data must stay under 65536 bytes or the header will not
// match the bytes that follow.
QByteArray record(quint16 id, const QByteArray& data) {
    QByteArray out;
    out.reserve(4 + data.size());
    Bytes b(out);
    b.u16(id);
    b.u16(static_cast<int>(data.size()));
    out.append(data);
    return out;
}

QByteArray globalsHead() {
    QByteArray out = record(kBof, bof(0x0005));
    {
        QByteArray d;
        Bytes(d).u16(1200);  // UTF-16
        out += record(kCodePage, d);
    }
    {
        QByteArray d;
        Bytes b(d);
        b.u16(0);
        b.u16(0);
        b.u16(0x3A5C);
        b.u16(0x23BE);
        b.u16(0x0038);
        b.u16(0);
        b.u16(0);
        b.u16(1);
        b.u16(0x0258);
        out += record(kWindow1, d);
    }
    // Font index 4 does not exist in this format, so the bold font is the fifth record, index 5.
    for (int i = 0; i < 4; ++i)
        out += record(kFont, font(false));
    out += record(kFont, font(true));
    // The loop writes 15 style formats (indices 0 to 14), so the plain cell format lands at index
    // 15 (kDefaultCellXf) and the bold one, on font 5, at 16 (kHeaderCellXf).
    for (int i = 0; i < kDefaultCellXf; ++i)
        out += record(kXf, xf(0, true));
    out += record(kXf, xf(0, false));
    out += record(kXf, xf(5, false));
    {
        QByteArray d;
        Bytes b(d);
        b.u16(0x8000);
        b.u8(0);
        b.u8(0xFF);
        out += record(kStyle, d);
    }
    return out;
}

// The offset is the first field after the 4-byte header, which is why kBoundSheetOffsetAt is 4.
// The name's length goes in one byte, so only names of up to 255 code units are stored whole.
QByteArray boundSheet(quint32 offset, const QString& name) {
    QByteArray d;
    Bytes b(d);
    b.u32(offset);
    b.u8(0);
    b.u8(0);
    b.u8(static_cast<int>(name.size()));
    b.u8(1);
    b.utf16(name);
    return record(kBoundSheet, d);
}

QByteArray sheetHead(int rows, int columns, const QList<int>& widths) {
    QByteArray out = record(kBof, bof(0x0010));
    // One column record per width, each covering only column c. The width is stored as widths[c] *
    // 256 in 16 bits (20 becomes 5120), so widths above 255 do not fit.
    for (int c = 0; c < widths.size(); ++c) {
        QByteArray d;
        Bytes b(d);
        b.u16(c);
        b.u16(c);
        b.u16(widths.at(c) * 256);
        b.u16(kDefaultCellXf);
        b.u16(0);
        b.u16(0);
        out += record(kColInfo, d);
    }
    QByteArray d;
    Bytes b(d);
    // The used range starts at row 0 and column 0; the row count goes in 32 bits and the column
    // count in 16.
    b.u32(0);
    b.u32(static_cast<quint32>(rows));
    b.u16(0);
    b.u16(columns);
    b.u16(0);
    out += record(kDimensions, d);
    return out;
}

QByteArray sheetTail() {
    QByteArray d;
    Bytes b(d);
    b.u16(0x06B6);
    b.u16(0);
    b.u16(0);
    b.u16(0x40);
    b.u16(0);
    b.u16(0);
    b.u16(0);
    b.u16(0);
    b.u16(0);
    // The window record comes before the sheet's EOF; a sheet's bytes end with these two records.
    return record(kWindow2, d) + endOfFile();
}

// A record with empty data: only the 4-byte header.
QByteArray endOfFile() {
    return record(kEof, {});
}

}  // namespace BiffRecords
