/*
 * Streams a GridTable as one UTF-8 HTML page: a head with the escaped title and an inline style, a
 * header row of escaped captions, then one row per grid row. Text builds up in a QString that is
 * turned into UTF-8 and written out each time it passes kFlushChars after a full row, so memory
 * stays near one flush plus one row. writeFile runs write on a SaveTarget's file and commits only
 * when every byte was written; otherwise it throws UserError with the device's error text.
 */
#include "export/HtmlTableWriter.h"

#include "base/UserError.h"
#include "export/GridTable.h"
#include "export/HtmlEscape.h"
#include "export/SaveTarget.h"

namespace {

// Counted in UTF-16 units, not bytes, and checked only after a whole row, so a chunk can pass it
// by one row.
constexpr qsizetype kFlushChars = 64 * 1024;

// True only when the device took every byte; the chunk is cleared either way, and a false result
// ends write at once.
bool flush(QString& chunk, QIODevice& device) {
    const QByteArray bytes = chunk.toUtf8();
    chunk.clear();
    return device.write(bytes) == bytes.size();
}

}  // namespace

bool HtmlTableWriter::write(GridTable& table, QIODevice& device, const QString& title) {
    QString chunk;
    // The extra 4096 units hold the row that crosses the threshold, so a typical row does not make
    // the buffer grow.
    chunk.reserve(kFlushChars + 4096);
    chunk += QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"/>\n<title>");
    appendHtmlEscaped(chunk, title);
    chunk += QStringLiteral(
        "</title>\n<style>\ntable{border-collapse:collapse;font:14px sans-serif}\n"
        "th,td{border:1px solid #bbb;padding:3px 6px;vertical-align:top;white-space:pre-wrap}\n"
        "th{background:#eee}\n</style>\n</head><body>\n<table>\n<thead><tr>");
    const int columns = table.columnCount();
    for (int c = 0; c < columns; ++c) {
        chunk += QStringLiteral("<th>");
        appendHtmlEscaped(chunk, table.caption(c));
        chunk += QStringLiteral("</th>");
    }
    chunk += QStringLiteral("</tr></thead>\n<tbody>\n");
    const int rows = table.rowCount();
    for (int r = 0; r < rows; ++r) {
        chunk += QStringLiteral("<tr>");
        for (int c = 0; c < columns; ++c) {
            chunk += QStringLiteral("<td>");
            appendHtmlEscaped(chunk, table.text(r, c));
            chunk += QStringLiteral("</td>");
        }
        chunk += QStringLiteral("</tr>\n");
        // Flushing only between rows means a surrogate pair never straddles two toUtf8 calls.
        if (chunk.size() > kFlushChars && !flush(chunk, device))
            return false;
    }
    chunk += QStringLiteral("</tbody>\n</table>\n</body></html>\n");
    // An empty table still yields a whole page with an empty header row and body.
    return flush(chunk, device);
}

void HtmlTableWriter::writeFile(GridTable& table, const QString& path, const QString& title) {
    SaveTarget target(path);
    if (!write(table, target.file(), title))
        throw UserError(SaveTarget::failureText(path, target.file().errorString()));
    // Reached only after a complete write; a throw above skips the commit.
    target.commit();
}
