/*
 * The remembered choices live in file-scope variables behind plain getters and setters; only the
 * page style is checked, and one outside 1 to 8 leaves the last valid style in place.
 */
#include "export/ExportState.h"

namespace ExportState {

namespace {
int g_pageStyle = 1;
QString g_lastName;
int g_lastFilter = 0;
}  // namespace

int pageStyle() {
    return g_pageStyle;
}

void setPageStyle(int style) {
    if (style >= 1 && style <= 8)
        g_pageStyle = style;
}

QString lastGridExportName() {
    return g_lastName;
}

void setLastGridExportName(const QString& path) {
    g_lastName = path;
}

int lastGridExportFilter() {
    return g_lastFilter;
}

void setLastGridExportFilter(int index) {
    g_lastFilter = index;
}

}  // namespace ExportState
