/*
 * Runs the grid export: warns on an empty grid, asks for a file with the remembered name and
 * filter, forces the format's extension and confirms replacing, then writes the shown columns,
 * behind the busy window from kBusyExportRows rows on, and reports cut cells.
 */
#include "export/GridExportAction.h"

#include "base/Dialogs.h"
#include "browse/LazyResultModel.h"
#include "export/CellLimitTable.h"
#include "export/ExportState.h"
#include "export/GridExportFile.h"
#include "export/ModelGridTable.h"
#include "uikit/AppContext.h"
#include "uikit/BusyTask.h"

QString nothingToExportText() {
    return QStringLiteral("没有东西可以导出！");
}

QString exportProgressTip(int done, int rows) {
    return QStringLiteral("正在导出，请稍候... %1 / %2 条").arg(done).arg(rows);
}

QString exportGrid(AppContext& context, QWidget* parent, LazyResultModel& model,
                   const QList<bool>& columnVisible, int* rowsWritten) {
    if (model.rowCount() == 0) {
        context.dialogs.warning(parent, nothingToExportText());
        return {};
    }
    int filter = ExportState::lastGridExportFilter();
    // The dialog starts on the remembered filter and writes the picked one back into filter; an
    // empty name means cancelled.
    const QString chosen = context.dialogs.saveFile(parent, QString(), ExportState::lastGridExportName(),
                                                    GridExportFile::saveFilters(), &filter);
    if (chosen.isEmpty())
        return {};
    ExportState::setLastGridExportName(chosen);
    const GridExportFile::Format format = GridExportFile::formatForFilter(filter);
    // Only indexes 1 and 2 are kept; any other is stored as 0, which formatForFilter also maps to
    // the legacy spreadsheet.
    ExportState::setLastGridExportFilter(filter == 1 || filter == 2 ? filter : 0);
    const QString path = GridExportFile::targetPath(chosen, format);
    // Both names are passed because the path written can differ from the chosen one: "chat.htm"
    // becomes "chat.html".
    if (!context.dialogs.confirmReplace(parent, chosen, path))
        return {};
    ModelGridTable table(model, ModelGridTable::visiblePositions(columnVisible));
    const int rows = table.rowCount();
    // Small grids are written at once; bigger ones off the window's thread behind the busy window.
    TForm7* busy = rows >= kBusyExportRows ? context.busy : nullptr;
    int cut = 0;
    runBusyTask(
        busy, parent, exportProgressTip(0, rows), [&] { cut = GridExportFile::write(table, path, format); },
        [&] { return exportProgressTip(table.rowsRead(), rows); });
    if (cut)
        context.dialogs.information(parent, CellLimitTable::cutReport(cut));
    if (rowsWritten)
        *rowsWritten = rows;
    return path;
}
