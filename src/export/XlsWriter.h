#pragma once

#include <QIODevice>
#include <QString>

#include <functional>

class GridTable;

// The legacy spreadsheet format (.xls, BIFF8 in a compound file): a bold header row with the
// captions, then one row per grid row. Texts go through the shared string table, in UTF-16 unless
// all their characters are Latin-1, so any script survives. A sheet holds 65,536 rows; longer
// tables continue on further sheets, each starting with the header row again.
class XlsWriter {
  public:
    static constexpr int kSheetRows = 65536;
    static constexpr int kMaxCellChars = 32767;  // what spreadsheet programs accept in one cell

    // progress(rowsDone) is called now and then while rows are read.
    using Progress = std::function<void(int)>;

    // Writes the workbook while the rows are read, holding a bounded amount of it in memory (the
    // rest waits in a temporary file); false when the device refuses. The device must allow seeking:
    // a few places are filled in at the end.
    static bool write(GridTable& table, QIODevice& device, const Progress& progress = {});
    // The same into a file: written under a temporary name and renamed, so a failure leaves no
    // half-written file. Throws UserError with the file system's reason.
    static void writeFile(GridTable& table, const QString& path, const Progress& progress = {});

    static int dataRowsPerSheet() { return kSheetRows - 1; }
    static int sheetCount(int rows);
};
