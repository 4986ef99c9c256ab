#pragma once

#include <QList>
#include <QString>

struct AppContext;
class LazyResultModel;
class QWidget;

// The "导出" button of the main window: saves the grid's shown columns and rows as a spreadsheet
// or a web page, by the filter picked in the save dialog. Returns the file written, or an empty
// text when nothing was (no rows, cancelled); rowsWritten gets the number of rows written. Write
// failures are thrown as UserError.
QString exportGrid(AppContext& context, QWidget* parent, LazyResultModel& model,
                   const QList<bool>& columnVisible, int* rowsWritten = nullptr);

// From this many rows on, the export runs behind the busy window with its progress.
inline constexpr int kBusyExportRows = 5000;
QString exportProgressTip(int done, int rows);

// The box both export buttons show when the grid has no rows.
QString nothingToExportText();
