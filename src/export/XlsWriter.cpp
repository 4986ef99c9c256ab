#include "export/XlsWriter.h"

#include "base/UserError.h"
#include "export/BiffRecords.h"
#include "export/ByteSink.h"
#include "export/CellLimitTable.h"
#include "export/CompoundFile.h"
#include "export/GridTable.h"
#include "export/SaveTarget.h"
#include "export/SharedStringTable.h"
#include "export/SpillBuffer.h"

#include <QList>
#include <QStringList>

namespace {

// Half of a surrogate pair is no character: readers of the format refuse the whole workbook over
// one, so it is stored as the replacement character.
void replaceLoneSurrogates(QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            text[i] = QChar(QChar::ReplacementCharacter);
    }
}

using namespace BiffRecords;

// Character widths by how long the caption's column usually is: the content column gets room.
QList<int> columnWidths(const QStringList& captions) {
    QList<int> widths;
    for (qsizetype c = 0; c < captions.size(); ++c)
        widths.append(captions.at(c) == QStringLiteral("内容") ? 60 : (c == captions.size() - 1 ? 18 : 10));
    return widths;
}

QByteArray le32(qint64 value) {
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

// The workbook stream is the globals (ending with the shared string table), then the sheets. The
// globals go straight into the container as rows are read, since the table's place is known from
// the start; the sheets' records are kept aside until the table is complete and then follow it.
// The sheets' places and the table's counts are patched in at the end. Returns the reason of a
// failure, empty on success.
QString writeWorkbook(GridTable& table, QIODevice& device, const XlsWriter::Progress& progress) {
    const int columns = table.columnCount();
    const int rows = table.rowCount();
    const int sheets = XlsWriter::sheetCount(rows);
    QStringList captions;
    for (int c = 0; c < columns; ++c)
        captions.append(table.caption(c));
    const QList<int> widths = columnWidths(captions);

    CompoundFile::StreamWriter container(device, QStringLiteral("Workbook"));
    BufferedBytes globals(container);
    globals.append(globalsHead());
    QList<qint64> boundSheetAt;
    for (int s = 0; s < sheets; ++s) {
        boundSheetAt.append(globals.written() + kBoundSheetOffsetAt);
        globals.append(boundSheet(0, QStringLiteral("Sheet%1").arg(s + 1)));
    }
    const qint64 stringsAt = globals.written();
    SharedStringTable strings(globals);

    SpillBuffer sheetStore;
    BufferedBytes cells(sheetStore);
    QList<qint64> sheetAt;
    auto failure = [&] {
        return sheetStore.errorString().isEmpty() ? device.errorString() : sheetStore.errorString();
    };
    int row = 0;
    for (int s = 0; s < sheets; ++s) {
        const int sheetRows = qMin(XlsWriter::dataRowsPerSheet(), rows - row);
        sheetAt.append(cells.written());
        cells.append(sheetHead(sheetRows + 1, columns, widths));
        for (int c = 0; c < columns; ++c) {
            if (!captions.at(c).isEmpty())
                labelCell(cells, 0, c, kHeaderCellXf, strings.indexOf(captions.at(c)));
        }
        for (int r = 0; r < sheetRows; ++r, ++row) {
            for (int c = 0; c < columns; ++c) {
                QString text = table.text(row, c);
                if (text.isEmpty())
                    continue;
                CellLimitTable::cut(text);
                replaceLoneSurrogates(text);
                labelCell(cells, r + 1, c, kDefaultCellXf, strings.indexOf(text));
            }
            if ((row & 1023) == 0) {
                if (!globals.ok() || !cells.ok())
                    return failure();
                if (progress)
                    progress(row);
            }
        }
        cells.append(sheetTail());
    }
    strings.finish();
    globals.append(endOfFile());
    const qint64 sheetsStart = globals.written();
    if (!cells.flush() || !globals.flush() || !sheetStore.copyTo(container))
        return failure();
    for (int s = 0; s < sheets; ++s)
        container.patch(boundSheetAt.at(s), le32(sheetsStart + sheetAt.at(s)));
    container.patch(stringsAt + SharedStringTable::kCountsAt, strings.counts());
    if (progress)
        progress(rows);
    return container.finish() ? QString() : failure();
}

}  // namespace

int XlsWriter::sheetCount(int rows) {
    return rows <= 0 ? 1 : (rows + dataRowsPerSheet() - 1) / dataRowsPerSheet();
}

bool XlsWriter::write(GridTable& table, QIODevice& device, const Progress& progress) {
    return writeWorkbook(table, device, progress).isEmpty();
}

void XlsWriter::writeFile(GridTable& table, const QString& path, const Progress& progress) {
    SaveTarget target(path);
    const QString failure = writeWorkbook(table, target.file(), progress);
    if (!failure.isEmpty())
        throw UserError(SaveTarget::failureText(path, failure));
    target.commit();
}
