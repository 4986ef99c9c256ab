#pragma once

#include "export/ByteSink.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The fixed records of the workbook stream that XlsWriter writes: the globals before the shared
// string table, the sheet bounds, a sheet's head and tail, and the one record per text cell.
namespace BiffRecords {

constexpr int kMaxRecordData = 8224;
constexpr quint16 kSst = 0x00FC;
constexpr quint16 kContinue = 0x003C;
constexpr quint16 kLabelSst = 0x00FD;
constexpr quint16 kDefaultCellXf = 15;
constexpr quint16 kHeaderCellXf = 16;

// A record: its type and data length, then the data.
QByteArray record(quint16 id, const QByteArray& data);

// BOF, code page, window, fonts (the fifth bold), the cell formats and the default style.
QByteArray globalsHead();
// A sheet's place in the stream and its name; the place sits kBoundSheetOffsetAt into the record.
QByteArray boundSheet(quint32 offset, const QString& name);
constexpr int kBoundSheetOffsetAt = 4;
// BOF, the column widths and the used range of a sheet of rows rows.
QByteArray sheetHead(int rows, int columns, const QList<int>& widths);
// The sheet's window settings and its EOF.
QByteArray sheetTail();
QByteArray endOfFile();

// A text cell pointing at the shared string table's entry index.
inline void labelCell(BufferedBytes& out, int row, int column, int xfIndex, quint32 index) {
    const char cell[14] = {static_cast<char>(kLabelSst & 0xFF),
                           static_cast<char>(kLabelSst >> 8),
                           10,
                           0,
                           static_cast<char>(row & 0xFF),
                           static_cast<char>((row >> 8) & 0xFF),
                           static_cast<char>(column & 0xFF),
                           static_cast<char>((column >> 8) & 0xFF),
                           static_cast<char>(xfIndex & 0xFF),
                           static_cast<char>((xfIndex >> 8) & 0xFF),
                           static_cast<char>(index & 0xFF),
                           static_cast<char>((index >> 8) & 0xFF),
                           static_cast<char>((index >> 16) & 0xFF),
                           static_cast<char>(index >> 24)};
    out.append(cell, sizeof cell);
}

}  // namespace BiffRecords
