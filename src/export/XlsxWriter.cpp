/*
 * Writes the grid as .xlsx through libxlsxwriter into a temporary file next to the target, then
 * renames it to the target. Each sheet starts with a bold caption row. Each library error becomes
 * a UserError and removes the temporary file.
 */
#include "export/XlsxWriter.h"

#include "base/UserError.h"
#include "export/GridTable.h"
#include "export/SaveTarget.h"
#include "export/XlsxText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <xlsxwriter.h>

namespace {

void check(lxw_error error, const QString& path) {
    if (error != LXW_NO_ERROR)
        throw UserError(SaveTarget::failureText(path, QString::fromUtf8(lxw_strerror(error))));
}

}  // namespace

void XlsxWriter::writeFile(GridTable& table, const QString& path) {
    writeFile(table, path, kSheetRows);
}

void XlsxWriter::writeFile(GridTable& table, const QString& path, int sheetRows) {
    const QFileInfo target(path);
    QString temporary;
    {
        // A free name in the target folder; the library writes the file itself.
        QTemporaryFile reserve(target.absoluteDir().filePath(QStringLiteral(".talvik-XXXXXX.xlsx")));
        if (!reserve.open())
            throw UserError(SaveTarget::failureText(path, reserve.errorString()));
        temporary = reserve.fileName();
    }
    // The reserving QTemporaryFile deleted its own file when the block ended, so only the name is
    // left for the library to create.
    const QByteArray temporaryName = QFile::encodeName(temporary);

    lxw_workbook_options options{};
    // In constant_memory mode the library flushes each row to temporary files in tmpdir, so rows
    // must be written in increasing order, as the loops below do.
    options.constant_memory = LXW_TRUE;
    const QByteArray tmpdir = QFile::encodeName(QDir::tempPath());
    options.tmpdir = const_cast<char*>(tmpdir.constData());
    lxw_workbook* workbook = workbook_new_opt(temporaryName.constData(), &options);
    if (!workbook)
        throw UserError(SaveTarget::failureText(path, QStringLiteral("workbook")));
    lxw_format* bold = workbook_add_format(workbook);
    format_set_bold(bold);

    const int columns = table.columnCount();
    const int rows = table.rowCount();
    // Row 0 of each sheet holds the captions, so the default 1,048,576 rows leave 1,048,575 data
    // rows per sheet.
    const int dataPerSheet = sheetRows - 1;
    int row = 0;
    int sheet = 0;
    try {
        // Being a do-while loop, an empty table still gets one sheet with its caption row.
        do {
            const QByteArray name = QStringLiteral("Sheet%1").arg(++sheet).toUtf8();
            lxw_worksheet* worksheet = workbook_add_worksheet(workbook, name.constData());
            for (int c = 0; c < columns; ++c) {
                const QString caption = table.caption(c);
                worksheet_set_column(worksheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                     caption == QStringLiteral("内容") ? 60 : 12, nullptr);
                if (!caption.isEmpty())
                    check(worksheet_write_string(worksheet, 0, static_cast<lxw_col_t>(c),
                                                 caption.toUtf8().constData(), bold),
                          path);
            }
            const int sheetEnd = qMin(rows, row + dataPerSheet);
            for (lxw_row_t r = 1; row < sheetEnd; ++row, ++r) {
                for (int c = 0; c < columns; ++c) {
                    // Cut to 32,767 UTF-16 units of the escaped form; the library is then given it
                    // as UTF-8.
                    const QString text = XlsxText::escaped(table.text(row, c), 32767);
                    if (!text.isEmpty())
                        check(worksheet_write_string(worksheet, r, static_cast<lxw_col_t>(c),
                                                     text.toUtf8().constData(), nullptr),
                              path);
                }
            }
        } while (row < rows);
    } catch (...) {
        // The workbook is closed to release the library's resources, even though its file is
        // removed right after.
        workbook_close(workbook);
        QFile::remove(temporary);
        throw;
    }
    const lxw_error closed = workbook_close(workbook);
    if (closed != LXW_NO_ERROR) {
        QFile::remove(temporary);
        check(closed, path);
    }
    // QFile::rename refuses an existing destination, so the old target is removed first; this only
    // happens after the new workbook has closed without error.
    QFile::remove(path);
    if (!QFile::rename(temporary, path)) {
        QFile::remove(temporary);
        throw UserError(SaveTarget::failureText(path, QStringLiteral("rename")));
    }
}
