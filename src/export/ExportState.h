#pragma once

#include <QString>

// What the exports remember for the whole run of the program (it outlives their windows): the page
// style picked last, and the save dialog's last name and filter of the grid export.
namespace ExportState {

int pageStyle();  // 1 to 8, 1 at start
void setPageStyle(int style);

QString lastGridExportName();
void setLastGridExportName(const QString& path);
int lastGridExportFilter();  // the filter the dialog proposes, from the default extension
void setLastGridExportFilter(int index);

}  // namespace ExportState
