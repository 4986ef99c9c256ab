#pragma once

#include <QIODevice>
#include <QString>

class GridTable;

// The plain web-page grid export: a UTF-8 page with one table, the captions as its header row and
// one row per grid row, every cell's text escaped. Rows are streamed to the device.
class HtmlTableWriter {
  public:
    static bool write(GridTable& table, QIODevice& device, const QString& title = {});
    // Through a temporary name and a rename; throws UserError.
    static void writeFile(GridTable& table, const QString& path, const QString& title = {});
};
