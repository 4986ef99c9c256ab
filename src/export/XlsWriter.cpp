#include "export/XlsWriter.h"

#include "app/UserError.h"
#include "export/CompoundFile.h"
#include "export/GridTable.h"
#include "export/SaveTarget.h"

#include <QHash>
#include <QList>

namespace {

constexpr int kMaxRecordData = 8224;
constexpr quint16 kBof = 0x0809;
constexpr quint16 kEof = 0x000A;
constexpr quint16 kCodePage = 0x0042;
constexpr quint16 kWindow1 = 0x003D;
constexpr quint16 kFont = 0x0031;
constexpr quint16 kXf = 0x00E0;
constexpr quint16 kStyle = 0x0293;
constexpr quint16 kBoundSheet = 0x0085;
constexpr quint16 kSst = 0x00FC;
constexpr quint16 kContinue = 0x003C;
constexpr quint16 kDimensions = 0x0200;
constexpr quint16 kColInfo = 0x007D;
constexpr quint16 kWindow2 = 0x023E;
constexpr quint16 kLabelSst = 0x00FD;
constexpr quint16 kDefaultCellXf = 15;
constexpr quint16 kHeaderCellXf = 16;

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
    void utf16(QStringView text) {
        static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the format stores UTF-16 little-endian");
        m_out.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    }

  private:
    QByteArray& m_out;
};

void record(QByteArray& out, quint16 id, const QByteArray& data) {
    Bytes b(out);
    b.u16(id);
    b.u16(static_cast<int>(data.size()));
    out.append(data);
}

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

QByteArray globalsHead() {
    QByteArray out;
    record(out, kBof, bof(0x0005));
    {
        QByteArray d;
        Bytes(d).u16(1200);  // UTF-16
        record(out, kCodePage, d);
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
        record(out, kWindow1, d);
    }
    // Font index 4 does not exist in this format, so the bold font is the fifth record, index 5.
    for (int i = 0; i < 4; ++i)
        record(out, kFont, font(false));
    record(out, kFont, font(true));
    for (int i = 0; i < kDefaultCellXf; ++i)
        record(out, kXf, xf(0, true));
    record(out, kXf, xf(0, false));
    record(out, kXf, xf(5, false));
    {
        QByteArray d;
        Bytes b(d);
        b.u16(0x8000);
        b.u8(0);
        b.u8(0xFF);
        record(out, kStyle, d);
    }
    return out;
}

// The shared string table, cut into a record and its continuations; a string's characters may
// cross a cut, and the continuation then starts with the string's option byte again.
class SharedStrings {
  public:
    int indexOf(const QString& text) {
        ++m_total;
        const auto found = m_index.constFind(text);
        if (found != m_index.constEnd())
            return found.value();
        const int index = static_cast<int>(m_strings.size());
        m_index.insert(text, index);
        m_strings.append(text);
        return index;
    }

    QByteArray records() const {
        QList<QByteArray> parts;
        QByteArray current;
        Bytes head(current);
        head.u32(m_total);
        head.u32(static_cast<quint32>(m_strings.size()));
        auto room = [&] { return kMaxRecordData - current.size(); };
        auto cut = [&] {
            parts.append(current);
            current.clear();
        };
        for (const QString& text : m_strings) {
            if (room() < 5)
                cut();
            Bytes b(current);
            b.u16(static_cast<int>(text.size()));
            b.u8(1);
            qsizetype at = 0;
            while (at < text.size()) {
                if (room() < 2) {
                    cut();
                    Bytes(current).u8(1);
                }
                qsizetype take = qMin<qsizetype>(text.size() - at, room() / 2);
                // Readers decode each piece alone, so a surrogate pair stays in one piece.
                if (at + take < text.size() && text.at(at + take - 1).isHighSurrogate()) {
                    if (--take == 0) {
                        cut();
                        Bytes(current).u8(1);
                        continue;
                    }
                }
                Bytes(current).utf16(QStringView(text).mid(at, take));
                at += take;
            }
        }
        parts.append(current);
        QByteArray out;
        for (int i = 0; i < parts.size(); ++i)
            record(out, i == 0 ? kSst : kContinue, parts.at(i));
        return out;
    }

  private:
    QHash<QString, int> m_index;
    QStringList m_strings;
    quint32 m_total = 0;
};

QByteArray boundSheet(quint32 offset, const QString& name) {
    QByteArray d;
    Bytes b(d);
    b.u32(offset);
    b.u8(0);
    b.u8(0);
    b.u8(static_cast<int>(name.size()));
    b.u8(1);
    b.utf16(name);
    return d;
}

QByteArray sheetHead(int rows, int columns, const QList<int>& widths) {
    QByteArray out;
    record(out, kBof, bof(0x0010));
    for (int c = 0; c < widths.size(); ++c) {
        QByteArray d;
        Bytes b(d);
        b.u16(c);
        b.u16(c);
        b.u16(widths.at(c) * 256);
        b.u16(kDefaultCellXf);
        b.u16(0);
        b.u16(0);
        record(out, kColInfo, d);
    }
    QByteArray d;
    Bytes b(d);
    b.u32(0);
    b.u32(static_cast<quint32>(rows));
    b.u16(0);
    b.u16(columns);
    b.u16(0);
    record(out, kDimensions, d);
    return out;
}

QByteArray sheetTail() {
    QByteArray out;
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
    record(out, kWindow2, d);
    record(out, kEof, {});
    return out;
}

void labelCell(QByteArray& out, int row, int column, int xfIndex, int stringIndex) {
    const auto index = static_cast<quint32>(stringIndex);
    const char cell[14] = {static_cast<char>(kLabelSst & 0xFF),
                           static_cast<char>(kLabelSst >> 8),
                           10,
                           0,
                           static_cast<char>(row & 0xFF),
                           static_cast<char>((row >> 8) & 0xFF),
                           static_cast<char>(column & 0xFF),
                           static_cast<char>(column >> 8),
                           static_cast<char>(xfIndex & 0xFF),
                           static_cast<char>(xfIndex >> 8),
                           static_cast<char>(index & 0xFF),
                           static_cast<char>((index >> 8) & 0xFF),
                           static_cast<char>((index >> 16) & 0xFF),
                           static_cast<char>(index >> 24)};
    out.append(cell, 14);
}

// Character widths by how long the caption's column usually is: the content column gets room.
QList<int> columnWidths(GridTable& table) {
    QList<int> widths;
    for (int c = 0; c < table.columnCount(); ++c)
        widths.append(table.caption(c) == QStringLiteral("内容") ? 60
                                                                 : (c == table.columnCount() - 1 ? 18 : 10));
    return widths;
}

}  // namespace

int XlsWriter::sheetCount(int rows) {
    return rows <= 0 ? 1 : (rows + dataRowsPerSheet() - 1) / dataRowsPerSheet();
}

bool XlsWriter::write(GridTable& table, QIODevice& device, const Progress& progress) {
    const int columns = table.columnCount();
    const int rows = table.rowCount();
    const int sheets = sheetCount(rows);
    const QList<int> widths = columnWidths(table);
    SharedStrings strings;

    QList<QByteArray> sheetStreams;
    int row = 0;
    for (int s = 0; s < sheets; ++s) {
        const int sheetRows = qMin(dataRowsPerSheet(), rows - row);
        QByteArray cells;
        cells.reserve(static_cast<qsizetype>(sheetRows + 1) * columns * 14);
        for (int c = 0; c < columns; ++c) {
            const QString caption = table.caption(c);
            if (!caption.isEmpty())
                labelCell(cells, 0, c, kHeaderCellXf, strings.indexOf(caption));
        }
        for (int r = 0; r < sheetRows; ++r, ++row) {
            for (int c = 0; c < columns; ++c) {
                const QString text = table.text(row, c);
                if (!text.isEmpty())
                    labelCell(cells, r + 1, c, kDefaultCellXf, strings.indexOf(text.left(kMaxCellChars)));
            }
            if (progress && (row & 1023) == 0)
                progress(row);
        }
        sheetStreams.append(sheetHead(sheetRows + 1, columns, widths) + cells + sheetTail());
    }

    QByteArray head = globalsHead();
    const QByteArray sst = strings.records();
    QList<QString> names;
    qsizetype boundSize = 0;
    for (int s = 0; s < sheets; ++s) {
        names.append(QStringLiteral("Sheet%1").arg(s + 1));
        boundSize += 4 + boundSheet(0, names.last()).size();
    }
    QByteArray eof;
    record(eof, kEof, {});
    quint32 offset = static_cast<quint32>(head.size() + boundSize + sst.size() + eof.size());
    QByteArray workbook = head;
    for (int s = 0; s < sheets; ++s) {
        record(workbook, kBoundSheet, boundSheet(offset, names.at(s)));
        offset += static_cast<quint32>(sheetStreams.at(s).size());
    }
    workbook += sst;
    workbook += eof;
    for (const QByteArray& sheet : sheetStreams)
        workbook += sheet;
    sheetStreams.clear();
    if (progress)
        progress(rows);
    return CompoundFile::write(device, QStringLiteral("Workbook"), workbook);
}

void XlsWriter::writeFile(GridTable& table, const QString& path, const Progress& progress) {
    SaveTarget target(path);
    if (!write(table, target.file(), progress))
        throw UserError(SaveTarget::failureText(path, target.file().errorString()));
    target.commit();
}
