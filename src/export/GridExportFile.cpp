/*
 * Maps the save dialog's filter index to a format, its extension and its dialog suffix, fixes the
 * chosen path's extension, and hands the table to the web page, legacy or modern spreadsheet
 * writer.
 */
#include "export/GridExportFile.h"

#include "export/CellLimitTable.h"
#include "export/HtmlTableWriter.h"
#include "export/XlsWriter.h"
#include "export/XlsxWriter.h"

namespace GridExportFile {

QStringList saveFilters() {
    return {QStringLiteral("Excel文件 (*.xls)"), QStringLiteral("Html文件 (*.htm)"),
            QStringLiteral("Excel 2007+ (*.xlsx)")};
}

Format formatForFilter(int filterIndex) {
    switch (filterIndex) {
        case 1:
            return Format::Html;
        case 2:
            return Format::Xlsx;
        default:
            return Format::Xls;
    }
}

QString extension(Format format) {
    switch (format) {
        case Format::Html:
            return QStringLiteral("html");
        case Format::Xlsx:
            return QStringLiteral("xlsx");
        case Format::Xls:
            break;
    }
    return QStringLiteral("xls");
}

QString defaultSuffix(Format format) {
    switch (format) {
        case Format::Html:
            // The dialog proposes ".htm", but extension() gives the written file ".html".
            return QStringLiteral(".htm");
        case Format::Xlsx:
            return QStringLiteral(".xlsx");
        case Format::Xls:
            break;
    }
    return QStringLiteral(".xls");
}

QString withExtension(const QString& path, const QString& extension) {
    const qsizetype separator = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // Also true when there is no dot (-1): "C:\a.b\chat" becomes "C:\a.b\chat.xls", since its only
    // dot belongs to a folder.
    if (dot <= separator)
        return path + QLatin1Char('.') + extension;
    // Keeps the dot and replaces what follows it: "chat.htm" with html gives "chat.html".
    return path.left(dot + 1) + extension;
}

QString targetPath(const QString& chosenPath, Format format) {
    return withExtension(chosenPath, extension(format));
}

int write(GridTable& table, const QString& path, Format format, const QString& title) {
    if (format == Format::Html) {
        HtmlTableWriter::writeFile(table, path, title);
        return 0;
    }
    // Only the spreadsheets go through CellLimitTable; its count of cut cells is read once the
    // writer has returned.
    CellLimitTable cells(table);
    if (format == Format::Xlsx)
        XlsxWriter::writeFile(cells, path);
    else
        XlsWriter::writeFile(cells, path);
    return cells.cutCells();
}

}  // namespace GridExportFile
