#pragma once

#include <QString>
#include <QStringList>

class GridTable;

// What the grid export writes for a save-dialog choice: the filters offered, the format of the
// chosen filter and the name the file really gets (its extension forced to the format's).
namespace GridExportFile {

enum class Format { Xls, Html, Xlsx };

// "Excel文件 (*.xls)", "Html文件 (*.htm)" and the modern spreadsheet filter, in that order.
QStringList saveFilters();
// 0 and any unknown index give the legacy spreadsheet; 1 the web page; 2 the modern spreadsheet.
Format formatForFilter(int filterIndex);
// The extension the written file carries: "xls", "html" or "xlsx".
QString extension(Format format);
// The default extension the dialog proposes next time, with its dot.
QString defaultSuffix(Format format);

// Replaces what follows the last dot of the file's name (never a dot of a folder) by extension;
// a name without a dot gets "." + extension appended.
QString withExtension(const QString& path, const QString& extension);
QString targetPath(const QString& chosenPath, Format format);

// Writes the table in the format; throws UserError and leaves no partial file under path. Returns
// how many spreadsheet cells were cut to the format's limit (none for the web page).
int write(GridTable& table, const QString& path, Format format, const QString& title = {});

}  // namespace GridExportFile
