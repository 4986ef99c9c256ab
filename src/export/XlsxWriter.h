#pragma once

#include <QString>

class GridTable;

// The grid export as an Office Open XML workbook (.xlsx) through libxlsxwriter: the same header and
// rows as the legacy format, continued on further sheets past the format's row limit.
class XlsxWriter {
  public:
    static constexpr int kSheetRows = 1048576;
    // Throws UserError; a failed write leaves no file under the target name.
    static void writeFile(GridTable& table, const QString& path);
    static void writeFile(GridTable& table, const QString& path, int sheetRows);
};
