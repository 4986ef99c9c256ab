#include "export/GridExportAction.h"

#include "app/AppContext.h"
#include "app/Dialogs.h"
#include "browse/LazyResultModel.h"
#include "export/CellLimitTable.h"
#include "export/ExportState.h"
#include "export/GridExportFile.h"
#include "export/ModelGridTable.h"

QString nothingToExportText() {
    return QStringLiteral("没有东西可以导出！");
}

QString exportGrid(AppContext& context, QWidget* parent, LazyResultModel& model,
                   const QList<bool>& columnVisible) {
    if (model.rowCount() == 0) {
        context.dialogs.warning(parent, nothingToExportText());
        return {};
    }
    int filter = ExportState::lastGridExportFilter();
    const QString chosen = context.dialogs.saveFile(parent, QString(), ExportState::lastGridExportName(),
                                                    GridExportFile::saveFilters(), &filter);
    if (chosen.isEmpty())
        return {};
    ExportState::setLastGridExportName(chosen);
    const GridExportFile::Format format = GridExportFile::formatForFilter(filter);
    ExportState::setLastGridExportFilter(filter == 1 || filter == 2 ? filter : 0);
    const QString path = GridExportFile::targetPath(chosen, format);
    ModelGridTable table(model, ModelGridTable::visiblePositions(columnVisible));
    if (const int cut = GridExportFile::write(table, path, format))
        context.dialogs.information(parent, CellLimitTable::cutReport(cut));
    return path;
}
