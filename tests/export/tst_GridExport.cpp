/*
 * Tests the grid exports by writing tables through each writer and reading the results back
 * independently. The target-path rules, save filters and sheet count are checked as plain values.
 * The compound container and the legacy spreadsheet are read back by SheetReader, an external
 * Python reader, and each such test skips when no interpreter is found. Web pages are parsed as
 * XML by htmlCells, which rejects any markup inside a cell, so escaping is checked as well. The
 * helpers build chat-like tables, reproducible byte streams and read-back rows padded to a fixed
 * width, and each `_data` slot feeds the slot of the same name.
 */
#include "ListGridTable.h"
#include "SheetReader.h"

#include "RecordFixture.h"
#include "base/UserError.h"
#include "browse/MessageModel.h"
#include "browse/MessageQuery.h"
#include "export/CellLimitTable.h"
#include "export/CompoundFile.h"
#include "export/GridExportFile.h"
#include "export/HtmlTableWriter.h"
#include "export/ModelGridTable.h"
#include "export/PagedExport.h"
#include "export/XlsWriter.h"
#include "export/XlsxWriter.h"
#include "store/Database.h"
#include "store/Md5Hex.h"
#include "store/StoreLayout.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <utility>

namespace {

// Makes a read-back row comparable to a source row of `columns` cells. It pads with empty strings,
// then drops trailing empty cells past the count. For example, {"a","b"} with 4 becomes
// {"a","b","",""}, and {"a","","","","",""} shrinks to four cells. A non-empty extra cell is kept,
// so the comparison that follows still fails on it.
QStringList padded(QStringList row, int columns) {
    // The reader can return a row without its trailing empty cells, such as the empty sender
    // caption once the later cells are blank.
    while (row.size() < columns)
        row.append(QString());
    // Only empty cells are removed, so a row that really has too many cells is not hidden.
    while (row.size() > columns && row.last().isEmpty())
        row.removeLast();
    return row;
}

// A chat-like table: the grid's four shown columns with Chinese text and characters that mean
// something in markup.
ListGridTable chatTable(int rows) {
    ListGridTable table;
    // The second caption is empty, as the sender column's header is in the grid; xlsReadBack
    // checks that it stays empty in the file.
    table.captions = QStringList{"类型", "", "内容", "发送时间"};
    for (int i = 0; i < rows; ++i) {
        // Every third row, starting with row 0, has the first sender; the others have the second.
        const bool mine = i % 3 == 0;
        QString content = QString("第%1条 消息 😀 <b>&\"'").arg(i);
        // Every seventh row, row 0 included, becomes an image row with the fixed content and the
        // image type label.
        if (i % 7 == 0)
            content = "@双击打开图片";
        // The time cell takes day 1 + i % 28 and minute i % 60, both zero-padded to two digits.
        // For example, i = 30 gives day 03 and minute 30, which is "2013-06-03 12:30".
        table.rows.append(QStringList{
            i % 7 == 0 ? "图片" : "文字", mine ? "我" : "对方", content,
            QString("2013-06-%1 12:%2").arg(1 + i % 28, 2, 10, QChar('0')).arg(i % 60, 2, 10, QChar('0'))});
    }
    return table;
}

// Bytes that differ from sector to sector, so a misplaced sector shows.
QByteArray noise(int size) {
    // The bytes start as zeros and are each overwritten below.
    QByteArray bytes(size, '\0');
    // A fixed seed makes every run produce the same bytes, so a failing size can be rerun exactly.
    quint32 state = 7;
    for (char& c : bytes) {
        // The quint32 arithmetic wraps modulo 2^32, which makes this a linear congruential step.
        state = state * 1103515245u + 12345u;
        // The top 8 bits of the state become the byte, because they vary more than the low bits
        // do.
        c = char(state >> 24);
    }
    return bytes;
}

// The MD5 of the named stream as the independent reader's container code finds it.
QByteArray streamMd5(const QString& path, QString* error) {
    // The reader script runs with `--stream Workbook` and prints the MD5 of that stream's bytes as
    // they come back from the container.
    QProcess process;
    process.start(SheetReader::python(), {SheetReader::script(), "--stream", "Workbook", path});
    // On a timeout after 120 seconds the error is set. Anything on stderr is appended after that,
    // so callers that check error.isEmpty() also fail on reader warnings.
    if (!process.waitForFinished(120000))
        *error = "the reader did not finish";
    *error += QString::fromUtf8(process.readAllStandardError());
    // The output is trimmed so it can be compared with a hex digest from
    // QCryptographicHash::toHex.
    return process.readAllStandardOutput().trimmed();
}

// The parsed cells of the plain web-page export: header cells, then data rows.
QList<QStringList> htmlCells(const QByteArray& page, QString* error) {
    // The page must be well-formed XML; any parse error ends up in `error` once the loop has
    // stopped.
    QXmlStreamReader xml(page);
    QList<QStringList> rows;
    QString cell;
    bool inCell = false;
    while (!xml.atEnd()) {
        xml.readNext();
        // Each table row opens a new list, and header and data cells are both collected into it.
        if (xml.isStartElement() && xml.name() == u"tr")
            rows.append(QStringList());
        else if (xml.isStartElement() && (xml.name() == u"td" || xml.name() == u"th")) {
            // Starting a cell clears the text left over from the previous cell.
            inCell = true;
            cell.clear();
        } else if (xml.isCharacters() && inCell)
            cell += xml.text();
        else if (xml.isStartElement() && inCell) {
            *error = "markup inside a cell: " + xml.name().toString();
            return {};
        } else if (xml.isEndElement() && (xml.name() == u"td" || xml.name() == u"th")) {
            inCell = false;
            // The finished cell goes to the most recent row.
            rows.last().append(cell);
        }
    }
    // The XML error is reported even when cells were collected.
    if (xml.hasError())
        *error = xml.errorString();
    return rows;
}

}  // namespace

// Runs without an application object (QTEST_APPLESS_MAIN). The external reader is started through
// QProcess.
class tst_GridExport : public QObject {
    Q_OBJECT

  private slots:
    // Filter index 0 is the legacy spreadsheet, 1 the web page and 2 the modern spreadsheet, and
    // any other index falls back to the legacy spreadsheet. Only a dot in the last path component
    // starts an extension, which is then replaced. A backslash also separates folders.
    void targetPath_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("written");
        QTest::newRow("html plain name") << "/out/abc" << 1 << "/out/abc.html";
        QTest::newRow("html htm") << "/out/abc.htm" << 1 << "/out/abc.html";
        QTest::newRow("html two dots") << "/out/a.b.htm" << 1 << "/out/a.b.html";
        QTest::newRow("excel txt") << "/out/abc.txt" << 0 << "/out/abc.xls";
        QTest::newRow("excel already xls") << "/out/abc.xls" << 0 << "/out/abc.xls";
        QTest::newRow("unknown filter is excel") << "/out/abc" << 7 << "/out/abc.xls";
        QTest::newRow("dot in folder only") << "/out/v1.2/chat" << 0 << "/out/v1.2/chat.xls";
        QTest::newRow("backslash folder") << "C:\\a.b\\chat" << 1 << "C:\\a.b\\chat.html";
        QTest::newRow("xlsx") << "/out/abc.xls" << 2 << "/out/abc.xlsx";
        // A trailing dot counts as an empty extension, so the result has one dot, not two.
        QTest::newRow("trailing dot") << "/out/abc." << 0 << "/out/abc.xls";
    }
    void targetPath() {
        QFETCH(QString, chosen);
        QFETCH(int, filter);
        QFETCH(QString, written);
        // formatForFilter maps the index first; targetPath then swaps or adds the extension.
        QCOMPARE(GridExportFile::targetPath(chosen, GridExportFile::formatForFilter(filter)), written);
    }

    // The filter list's order has to match the indexes formatForFilter maps, because the dialog
    // reports the chosen filter by its position.
    void filtersKeepTheirOrder() {
        const QStringList filters = GridExportFile::saveFilters();
        // The first two filter strings are compared exactly.
        QCOMPARE(filters.mid(0, 2), (QStringList{"Excel文件 (*.xls)", "Html文件 (*.htm)"}));
        QCOMPARE(filters.size(), 3);
        // The third filter is only checked for its pattern.
        QVERIFY(filters.at(2).contains("*.xlsx"));
    }

    // A sheet holds 65,535 data rows under its header, and an empty table still gets one sheet.
    void sheetCount_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("sheets");
        QTest::newRow("empty") << 0 << 1;
        QTest::newRow("one") << 1 << 1;
        QTest::newRow("full sheet") << 65535 << 1;
        QTest::newRow("one more") << 65536 << 2;
        // 70,000 rows fill one sheet of 65,535 data rows and leave 4,465 rows for a second sheet.
        QTest::newRow("seventy thousand") << 70000 << 2;
    }
    void sheetCount() {
        QFETCH(int, rows);
        QFETCH(int, sheets);
        // Only the count is checked here; xlsLongChatContinuesOnSecondSheet checks how rows are
        // split between sheets.
        QCOMPARE(XlsWriter::sheetCount(rows), sheets);
    }

    // Writes a 100-byte stream and checks the container's layout byte by byte, without the
    // external reader.
    void compoundFileHeader() {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        // write returns false when the device fails, so the call itself is verified.
        QVERIFY(CompoundFile::write(buffer, "Workbook", QByteArray(100, 'x')));
        const QByteArray bytes = buffer.data();
        // The file must open with the container's fixed signature.
        QVERIFY(bytes.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1")));
        // Header, one allocation sector, the directory, and the stream padded to 4096 bytes.
        QCOMPARE(bytes.size(), 512 + 512 + 512 + 4096);
        // The stream begins at the fourth 512-byte block, after the header, the allocation sector
        // and the directory.
        QCOMPARE(bytes.mid(512 * 3, 100), QByteArray(100, 'x'));
    }

    // Streams past 109 allocation sectors (about 7 MB) need the allocation table's extension.
    void compoundFileReadBack_data() {
        // Sizes in bytes of the single stream placed in the container.
        QTest::addColumn<int>("size");
        QTest::newRow("one sector") << 512;
        QTest::newRow("just under the extension") << 7 * 1024 * 1024;
        QTest::newRow("with the extension") << 9 * 1024 * 1024 + 77;
        QTest::newRow("two extension sectors") << 17 * 1024 * 1024;
    }
    // Checks the container against an independent reader by hashing the stream the reader
    // extracts.
    void compoundFileReadBack() {
        QFETCH(int, size);
        // This test and the other SheetReader tests skip rather than fail when no interpreter is
        // found.
        if (SheetReader::python().isEmpty())
            QSKIP("python3 with xlrd is not installed");
        // Pseudo-random bytes make a sector written to the wrong place change the hash.
        const QByteArray stream = noise(size);
        QTemporaryDir dir;
        QFile file(dir.filePath("box.bin"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The whole stream is handed over in one call here; the streamed variant below builds the
        // same container piece by piece.
        QVERIFY(CompoundFile::write(file, "Workbook", stream));
        file.close();
        QString error;
        const QByteArray md5 = streamMd5(file.fileName(), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // A short stream comes back padded with zeros to the container's 4096-byte threshold.
        QByteArray expected = stream;
        if (expected.size() < 4096)
            expected.append(QByteArray(4096 - expected.size(), '\0'));
        // The reader prints a lowercase hex digest, and toHex also gives lowercase.
        QCOMPARE(md5, QCryptographicHash::hash(expected, QCryptographicHash::Md5).toHex());
    }

    // The same container written piece by piece as the stream is produced, its tables after the
    // stream, with bytes rewritten once written (as the workbook's sheet places are).
    void compoundFileStreamedReadBack_data() { compoundFileReadBack_data(); }
    // Exercises StreamWriter: appends of uneven sizes, then patches over bytes already written,
    // then finish.
    void compoundFileStreamedReadBack() {
        QFETCH(int, size);
        if (SheetReader::python().isEmpty())
            QSKIP("python3 with xlrd is not installed");
        QByteArray stream = noise(size);
        QTemporaryDir dir;
        QFile file(dir.filePath("box.bin"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The writer takes the device and the stream name, and the stream's bytes arrive through
        // append.
        CompoundFile::StreamWriter writer(file, "Workbook");
        qsizetype at = 0;
        // Piece sizes follow piece * 7 % 100003 + 1: 1, 8, 57, 400, 2801, 19608, 37254 and so on.
        // Appends therefore range from one byte to tens of kilobytes and end at uneven places
        // within sectors.
        for (int piece = 1; at < stream.size(); piece = piece * 7 % 100003 + 1) {
            // The last piece is clamped to the bytes that remain.
            const qsizetype take = qMin<qsizetype>(piece, stream.size() - at);
            QVERIFY(writer.append(stream.constData() + at, take));
            at += take;
        }
        // size() reports the bytes appended so far.
        QCOMPARE(writer.size(), qint64(size));
        const QByteArray patch("rewritten");
        // The patch offsets are the start, the middle and the last nine bytes, so rewrites land in
        // the first, a middle and the final sector.
        for (const qsizetype offset : {qsizetype(0), stream.size() / 2, stream.size() - patch.size()}) {
            QVERIFY(writer.patch(offset, patch));
            // The same bytes are replaced in the local copy, so the expected hash includes the
            // patches.
            stream.replace(offset, patch.size(), patch);
        }
        // finish writes the allocation tables and the directory after the stream.
        QVERIFY(writer.finish());
        file.close();
        QString error;
        const QByteArray md5 = streamMd5(file.fileName(), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The same 4096-byte zero padding applies to short streams here.
        if (stream.size() < 4096)
            stream.append(QByteArray(4096 - stream.size(), '\0'));
        QCOMPARE(md5, QCryptographicHash::hash(stream, QCryptographicHash::Md5).toHex());
    }

    void xlsReadBack_data() {
        QTest::addColumn<int>("rows");
        QTest::newRow("empty chat") << 0;
        QTest::newRow("small") << 25;
        // Long enough for the string table to cross many continuation records.
        QTest::newRow("three thousand") << 3000;
    }
    // Writes a chat table as a legacy spreadsheet and compares every cell the reader returns.
    void xlsReadBack() {
        QFETCH(int, rows);
        if (SheetReader::python().isEmpty())
            QSKIP("python3 with xlrd is not installed");
        QTemporaryDir dir;
        ListGridTable table = chatTable(rows);
        // Row 3's content is 40,000 copies of one character, which tests the cut on a table of
        // more than ten rows.
        if (rows > 10)
            table.rows[3][2] = QString(40000, QChar(0x4E2D));  // longer than a cell holds
        const QString path = dir.filePath("chat.xls");
        XlsWriter::writeFile(table, path);
        QString error;
        const QList<ReadSheet> sheets = SheetReader::read(path, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(sheets.size(), 1);
        // One sheet with the header row plus every data row.
        QCOMPARE(sheets.at(0).rows.size(), rows + 1);
        QCOMPARE(padded(sheets.at(0).rows.at(0), 4), table.captions);
        // The empty sender caption must read back empty, not as a placeholder.
        QVERIFY(sheets.at(0).rows.at(0).at(1).isEmpty());
        for (int r = 0; r < rows; ++r) {
            QStringList expected = table.rows.at(r);
            // Only the content cell is expected to be cut, to kMaxCellChars characters.
            expected[2] = expected[2].left(XlsWriter::kMaxCellChars);
            QCOMPARE(padded(sheets.at(0).rows.at(r + 1), 4), expected);
        }
    }

    // Texts the shared string table stores in pieces: one byte a character where all are Latin-1,
    // UTF-16 otherwise, cut into continuation records between any two characters but never inside
    // a surrogate pair. Cells of growing length before each copy move where the cuts fall.
    void xlsCellTexts_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("latin-1 longer than a cell") << QString(40000, QChar('a'));
        QTest::newRow("latin-1 accents") << QString("café ÿ naïve ").repeated(1500);
        QTest::newRow("emoji pairs") << QString("😀").repeated(9000);
        QTest::newRow("mixed scripts") << QString("abc中文😀é").repeated(2000);
        QTest::newRow("short repeated") << QString("文字");
    }
    // Every data row carries the same text next to a first cell of a different length, and every
    // copy must read back intact.
    void xlsCellTexts() {
        QFETCH(QString, text);
        if (SheetReader::python().isEmpty())
            QSKIP("python3 with xlrd is not installed");
        ListGridTable table;
        table.captions = QStringList{"前", "text"};
        // The first cells are 1, 4, 7 and so on up to 22 characters long.
        for (int i = 0; i < 8; ++i)
            table.rows.append(QStringList{QString(1 + 3 * i, QChar('x')), text});
        QTemporaryDir dir;
        const QString path = dir.filePath("texts.xls");
        XlsWriter::writeFile(table, path);
        QString error;
        const QList<ReadSheet> sheets = SheetReader::read(path, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(sheets.size(), 1);
        QCOMPARE(sheets.at(0).rows.size(), table.rows.size() + 1);
        // Both captions are non-empty, so no padding is needed for the comparison.
        QCOMPARE(sheets.at(0).rows.at(0), table.captions);
        for (int r = 0; r < table.rows.size(); ++r)
            QCOMPARE(sheets.at(0).rows.at(r + 1),
                     (QStringList{table.rows.at(r).at(0), text.left(XlsWriter::kMaxCellChars)}));
    }

    // Cells over the formats' limit are cut between two characters, never inside a surrogate pair
    // (a lone half made the legacy file unreadable), and the export counts them.
    void spreadsheetCellsCutOnCharacterBoundary_data() {
        // The format is stored as an int so it can be a test column; it is cast back to
        // GridExportFile::Format in the test.
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kept");
        // 32,766 letters followed by an emoji, whose surrogate pair sits at positions 32,766 and
        // 32,767. A cut at 32,767 code units would split the pair, so the kept text ends before
        // the emoji, at 32,766 characters.
        const QString emojiAtEdge = QString(32766, QChar('a')) + QString("😀tail");
        // Every character is a single code unit, so the cut keeps exactly the first 32,767.
        const QString chinese = QString("中").repeated(40000);
        for (const auto& [name, format] : {std::pair{"xls", GridExportFile::Format::Xls},
                                           std::pair{"xlsx", GridExportFile::Format::Xlsx}}) {
            QTest::addRow("%s: 40,000 letters", name)
                << int(format) << QString(40000, QChar('b')) << QString(32767, QChar('b'));
            QTest::addRow("%s: emoji across the limit", name)
                << int(format) << emojiAtEdge << QString(32766, QChar('a'));
            QTest::addRow("%s: 40,000 Chinese characters", name)
                << int(format) << chinese << chinese.left(32767);
            // Exactly the limit, so nothing is cut and the reported count is zero.
            QTest::addRow("%s: exactly the limit", name)
                << int(format) << QString(32767, QChar('c')) << QString(32767, QChar('c'));
        }
    }
    void spreadsheetCellsCutOnCharacterBoundary() {
        QFETCH(int, format);
        QFETCH(QString, text);
        QFETCH(QString, kept);
        if (SheetReader::python().isEmpty())
            QSKIP("python3 with xlrd is not installed");
        ListGridTable table;
        table.captions = QStringList{"类型", "内容"};
        // Two long rows around a short one, so the count covers both long cells and the short cell
        // shows that the others are left alone.
        table.rows = {{"文字", text}, {"文字", "short"}, {"文字", text}};
        QTemporaryDir dir;
        const QString path =
            dir.filePath(format == int(GridExportFile::Format::Xls) ? "cut.xls" : "cut.xlsx");
        // write returns the number of cells it cut.
        const int cut = GridExportFile::write(table, path, GridExportFile::Format(format));
        // When `kept` equals `text` nothing was cut; otherwise both long cells were.
        QCOMPARE(cut, text == kept ? 0 : 2);

        QString error;
        const QList<ReadSheet> sheets = SheetReader::read(path, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(sheets.size(), 1);
        QCOMPARE(sheets.at(0).rows.size(), 4);
        // Rows 1 and 3 are the long data rows, since row 0 is the header.
        for (int r : {1, 3}) {
            const QString cell = sheets.at(0).rows.at(r).value(1);
            // Comparing sizes first reports a length mismatch as two numbers instead of two long
            // strings.
            QCOMPARE(cell.size(), kept.size());
            QVERIFY(cell == kept);
        }
        // value(1) returns an empty string instead of asserting if the reader dropped the cell.
        QCOMPARE(sheets.at(0).rows.at(2).value(1), "short");
    }

    // A table longer than one sheet continues on a second sheet, and every row is written exactly
    // once, in order.
    void xlsLongChatContinuesOnSecondSheet() {
        if (SheetReader::python().isEmpty())
            QSKIP("python3 with xlrd is not installed");
        QTemporaryDir dir;
        ListGridTable table = chatTable(70000);
        const QString path = dir.filePath("long.xls");
        XlsWriter::writeFile(table, path);
        QString error;
        const QList<ReadSheet> sheets = SheetReader::read(path, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(sheets.size(), 2);
        // The first sheet holds its header plus 65,535 rows.
        QCOMPARE(sheets.at(0).rows.size(), 65536);
        // The second sheet holds its header plus the remaining 4,465 rows.
        QCOMPARE(sheets.at(1).rows.size(), 70000 - 65535 + 1);
        // `source` runs across both sheets, so a row dropped or repeated at the break shifts every
        // comparison after it.
        int source = 0;
        for (const ReadSheet& sheet : sheets) {
            // Each sheet repeats the captions.
            QCOMPARE(padded(sheet.rows.at(0), 4), table.captions);
            for (int r = 1; r < sheet.rows.size(); ++r, ++source)
                QCOMPARE(padded(sheet.rows.at(r), 4), table.rows.at(source));
        }
        // All 70,000 source rows were read back.
        QCOMPARE(source, 70000);
    }

    // Checks the modern spreadsheet's row split with a small row limit and reads it back in order.
    void xlsxReadBack() {
        if (SheetReader::python().isEmpty())
            QSKIP("python3 is not installed");
        QTemporaryDir dir;
        ListGridTable table = chatTable(12);
        const QString path = dir.filePath("chat.xlsx");
        // Five rows a sheet: a header and four rows, so twelve rows take three sheets.
        XlsxWriter::writeFile(table, path, 5);
        QString error;
        const QList<ReadSheet> sheets = SheetReader::read(path, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Twelve rows at four data rows a sheet need three sheets.
        QCOMPARE(sheets.size(), 3);
        int source = 0;
        for (const ReadSheet& sheet : sheets) {
            QCOMPARE(padded(sheet.rows.at(0), 4), table.captions);
            for (int r = 1; r < sheet.rows.size(); ++r, ++source)
                QCOMPARE(padded(sheet.rows.at(r), 4), table.rows.at(source));
        }
        QCOMPARE(source, 12);
        // No file with the writer's temporary-name marker is left beside the output; hidden files
        // are listed too.
        QVERIFY(!QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).join(' ').contains(".talvik-"));
    }

    // The web page must escape cell text and the title, so the page parses and every cell reads
    // back as it was given.
    void htmlTableIsEscapedAndWellFormed() {
        ListGridTable table = chatTable(5);
        // A script tag, a closing table tag and a brace token in one cell. None may act as markup
        // or be replaced with other text.
        table.rows[1][2] = "<script>alert(1)</script></table>{@title}";
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        // The title contains markup too.
        QVERIFY(HtmlTableWriter::write(table, buffer, "a <title>"));
        const QByteArray page = buffer.data();
        // The script tag must not appear unescaped anywhere in the page.
        QVERIFY(!page.contains("<script>"));
        QString error;
        const QList<QStringList> cells = htmlCells(page, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The header row plus five data rows: the injected closing tag did not end the table
        // early.
        QCOMPARE(cells.size(), 6);
        QCOMPARE(cells.at(0), table.captions);
        for (int r = 0; r < 5; ++r)
            QCOMPARE(cells.at(r + 1), table.rows.at(r));
    }

    // Characters that XML cannot hold must not cut a text short in any format. The spreadsheets
    // give back the exact text (the modern format through its "_xHHHH_" escapes); the pages show
    // a visible mark in their place and everything after it.
    void controlCharactersKeepTheText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");  // as a page shows it
        QTest::addColumn<QString>("inXls");  // as the .xls gives it back
        // The explicit length of 14 keeps the NUL inside the string: "keep", NUL, "lost", U+0001,
        // "more".
        const QString nul = QString::fromUtf8("keep\0lost\x01more", 14);
        // Pages show control character C as U+2400 + C, so NUL becomes U+2400 and U+0001 becomes
        // U+2401.
        QTest::newRow("NUL then text") << nul << QStringLiteral("keep\u2400lost\u2401more") << nul;
        const QString controls = QStringLiteral(
            "a\x1f"
            "b\x7f"
            "c\x0b"
            "d\x0c"
            "e");
        QTest::newRow("controls and DEL")
            << controls << QStringLiteral("a\u241fb\u2421c\u240bd\u240ce") << controls;
        const QString escapes = QStringLiteral("_x0041_ and _X00e9_ and _x005F_");
        // Text that already looks like the modern format's escapes must read back literally in
        // every format.
        QTest::newRow("literal escapes") << escapes << escapes << escapes;
        const QString breaks = QStringLiteral("one\r\ntwo\rthree\nfour\tfive");
        // Pages turn "\r\n" and a lone "\r" into "\n" and keep the tab; the legacy file keeps
        // every character.
        QTest::newRow("line breaks") << breaks << QStringLiteral("one\ntwo\nthree\nfour\tfive") << breaks;
        // Half a surrogate pair is no character; the .xls keeps the replacement character instead.
        QTest::newRow("noncharacters and a lone surrogate")
            << QStringLiteral("x\uFFFEy\uFFFF") + QChar(0xD800) + QStringLiteral("z😀")
            << QStringLiteral("x\uFFFDy\uFFFD\uFFFDz😀") << QStringLiteral("x\uFFFEy\uFFFF\uFFFDz😀");
    }
    // Writes one troublesome cell to both spreadsheet formats, the web table and a paged-export
    // paragraph.
    void controlCharactersKeepTheText() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QFETCH(QString, inXls);
        if (SheetReader::python().isEmpty())
            QSKIP("python3 with xlrd is not installed");
        ListGridTable table;
        table.captions = QStringList{"类型", "", "内容", "发送时间"};
        // The troublesome text sits in the content column between ordinary cells.
        table.rows.append(QStringList{"文字", "我", text, "2013-06-08 12:00"});
        // A second row follows, so text lost after a bad character also loses this row.
        table.rows.append(QStringList{"文字", "对方", "after", "2013-06-08 12:01"});
        QTemporaryDir dir;

        // The modern format is written with XlsxWriter and the legacy one with XlsWriter.
        for (const char* extension : {"xlsx", "xls"}) {
            const QString path = dir.filePath(QStringLiteral("chat.") + extension);
            if (QByteArray(extension) == "xlsx")
                XlsxWriter::writeFile(table, path);
            else
                XlsWriter::writeFile(table, path);
            QString error;
            const QList<ReadSheet> sheets = SheetReader::read(path, &error);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QCOMPARE(sheets.size(), 1);
            QCOMPARE(sheets.at(0).rows.size(), 3);
            // The legacy file's expected text differs only for the noncharacter row.
            QCOMPARE(sheets.at(0).rows.at(1).value(2), QByteArray(extension) == "xls" ? inXls : text);
            // The next row arrives intact, so nothing after the bad character was swallowed.
            QCOMPARE(sheets.at(0).rows.at(2).value(2), QStringLiteral("after"));
        }

        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(HtmlTableWriter::write(table, buffer, "chat"));
        QString error;
        const QList<QStringList> cells = htmlCells(buffer.data(), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The header row plus both data rows.
        QCOMPARE(cells.size(), 3);
        QCOMPARE(cells.at(1).value(2), shown);

        QString page = QStringLiteral("<p>");
        // appendText is given a "face/" prefix and a null final argument, and it must escape the
        // same way as the grid page.
        PagedExport::appendText(page, text, QStringLiteral("face/"), nullptr);
        page += QStringLiteral("</p>");
        QXmlStreamReader xml(page);
        QString pageText;
        while (!xml.atEnd()) {
            xml.readNext();
            // All character data in the paragraph is collected, so the text around any escape
            // counts.
            if (xml.isCharacters())
                pageText += xml.text();
        }
        // The paragraph must parse before its text is compared.
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(pageText, shown);
    }

    void unwritableTargetLeavesNothing_data() {
        QTest::addColumn<int>("format");
        QTest::newRow("xls") << int(GridExportFile::Format::Xls);
        QTest::newRow("html") << int(GridExportFile::Format::Html);
        QTest::newRow("xlsx") << int(GridExportFile::Format::Xlsx);
    }
    // Writing into a folder that does not exist must throw a UserError naming the file and leave
    // no file behind, in each format.
    void unwritableTargetLeavesNothing() {
        QFETCH(int, format);
        QTemporaryDir dir;
        ListGridTable table = chatTable(3);
        // The parent folder is never created, so opening the target fails.
        const QString path = dir.filePath("missing-folder/chat.out");
        bool thrown = false;
        try {
            GridExportFile::write(table, path, GridExportFile::Format(format));
        } catch (const UserError& error) {
            thrown = true;
            // The message contains the chosen file's name.
            QVERIFY(error.message().contains("chat.out"));
        }
        // Returning without throwing fails the test.
        QVERIFY(thrown);
        QVERIFY(!QFile::exists(path));
    }

    // An export over an existing, larger file replaces it completely.
    void replacesExistingFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath("chat.html");
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // 100,000 bytes is more than the two-row page takes, so output that did not truncate would
        // leave a run of 'z' at its end.
        old.write(QByteArray(100000, 'z'));
        old.close();
        ListGridTable table = chatTable(2);
        GridExportFile::write(table, path, GridExportFile::Format::Html);
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray page = written.readAll();
        QVERIFY(!page.contains("zzzz"));
        // Row 1's content is in the new page.
        QVERIFY(page.contains("第1条"));
    }

    // The message grid's model: hidden positions are never written, the sender header stays empty,
    // and the rows come in the model's order.
    void modelTableWritesShownColumns() {
        // The account folder is built by the fixture and then opened through the store's own
        // database path.
        QTemporaryDir dir;
        const QString account = dir.filePath("acc/");
        fixture::Contact friendOne;
        friendOne.userName = "wxid_one";
        friendOne.nickName = "一号";
        friendOne.hasChatTable = true;
        friendOne.messages = {{1370671509, 0, 1, "你好 <b>", 1, 901},
                              {1370671609, 1, 3, "<img/>", 2, 902},
                              {1370671709, 1, 34, "", 3, 903},
                              {1370671809, 2, 10000, "撤回了一条消息", 4, 904}};
        fixture::createAccountDatabase(account, {friendOne});
        Database db;
        db.open(StoreLayout::databasePath(account));
        MessageModel model;
        model.setDatabase(&db);
        // The model is filled from the one contact's message query, keyed by the MD5 of its user
        // name.
        model.open(MessageQuery::fullMessageStatement(Md5Hex("wxid_one")));

        // Seven flags with the first four true give four columns.
        ModelGridTable table(model,
                             ModelGridTable::visiblePositions({true, true, true, true, false, false, false}));
        QCOMPARE(table.columnCount(), 4);
        QCOMPARE(table.caption(0), "类型");
        QCOMPARE(table.caption(1), "");
        QCOMPARE(table.caption(2), "内容");
        QCOMPARE(table.caption(3), "发送时间");
        // One row per stored message, in the model's order.
        QCOMPARE(table.rowCount(), 4);

        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        // The model-backed table goes through the same writer as a plain list table.
        QVERIFY(HtmlTableWriter::write(table, buffer));
        QString error;
        const QList<QStringList> cells = htmlCells(buffer.data(), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(cells.size(), 5);
        // The content is written as text: "<b>" reads back literally.
        QCOMPARE(cells.at(1).mid(0, 3), (QStringList{"文字", "我", "你好 <b>"}));
        QCOMPARE(cells.at(2).mid(0, 3), (QStringList{"图片", "对方", "@双击打开图片"}));
        // Image and voice rows show their fixed texts, not the stored content.
        QCOMPARE(cells.at(3).mid(0, 3), (QStringList{"语音", "对方", "@双击播放语音"}));
        // The last message has an empty sender cell.
        QCOMPARE(cells.at(4).mid(0, 3), (QStringList{"提示", "", "@撤回了一条消息"}));
        // The time column is formatted as year-month-day hours:minutes.
        QVERIFY(
            QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d$").match(cells.at(1).at(3)).hasMatch());
        // The fixture's last value for each message is not shown in any cell.
        for (const QStringList& row : cells)
            QVERIFY(!row.join('|').contains("901"));

        // Hiding the content column leaves it out.
        ModelGridTable narrow(model, ModelGridTable::visiblePositions({true, true, false, true}));
        QCOMPARE(narrow.columnCount(), 3);
        // text(row, column) matches the time the page showed for the first row.
        QCOMPARE(narrow.text(0, 2), cells.at(1).at(3));
    }

    // Kinds stored as XML reach every grid format as the grid shows them: the label in the type
    // cell, one readable text in the content cell, no markup.
    void messageKindsInEveryFormat_data() {
        QTest::addColumn<int>("format");
        QTest::newRow("xls") << int(GridExportFile::Format::Xls);
        QTest::newRow("xlsx") << int(GridExportFile::Format::Xlsx);
        QTest::newRow("html") << int(GridExportFile::Format::Html);
    }
    // Messages stored as XML reach each format as the readable label and text the grid shows.
    void messageKindsInEveryFormat() {
        QFETCH(int, format);
        // The web page is parsed in-process, so only the spreadsheet formats need the external
        // reader.
        if (format != int(GridExportFile::Format::Html) && SheetReader::python().isEmpty())
            QSKIP("python3 with xlrd is not installed");
        // Builds a stored app message whose inner type is `type`, with `inner` placed inside the
        // app element.
        const auto app = [](int type, const QString& inner) {
            return QString(
                       "<?xml version=\"1.0\"?>\n<msg>\n\t<appmsg appid=\"\" "
                       "sdkver=\"0\">\n\t\t<type>%1</type>\n"
                       "%2\n\t</appmsg>\n\t<fromusername>wxid_one</fromusername>\n</msg>")
                .arg(type)
                .arg(inner);
        };
        QTemporaryDir dir;
        const QString account = dir.filePath("acc/");
        fixture::Contact friendOne;
        friendOne.userName = "wxid_one";
        friendOne.nickName = "一号";
        friendOne.hasChatTable = true;
        friendOne.messages = {
            {1370671509, 0, 1, "你好", 1, 901},
            {1370671609, 1, 49,
             app(5, "<title><![CDATA[标题 <b> & more]]></title><des>描述</des><url>javascript:x()</url>"), 2,
             902},
            {1370671709, 1, 49,
             app(6,
                 "<title>报告.pdf</title><appattach><totallen>1048576</totallen><fileext>pdf</fileext>"
                 "</appattach>"),
             3, 903},
            {1370671809, 0, 49,
             app(57,
                 "<title>好的</title><refermsg><type>1</type><displayname>Al</displayname><content>几点"
                 "</content></refermsg>"),
             4, 904},
            {1370671909, 1, 49,
             app(19,
                 "<title>聊天记录</title><recorditem><![CDATA[<recordinfo><datalist count=\"2\"><dataitem "
                 "datatype=\"1\"><datadesc>一</datadesc><sourcename>A</sourcename></dataitem><dataitem "
                 "datatype=\"2\"><sourcename>B</sourcename></dataitem></datalist></recordinfo>]]>"
                 "</recorditem>"),
             5, 905},
            {1370672009, 1, 43, "<msg><videomsg playlength=\"61\" length=\"1\"/></msg>", 6, 906},
            {1370672109, 1, 10002,
             "<sysmsg type=\"revokemsg\"><revokemsg><replacemsg><![CDATA[\"一号\" "
             "撤回了一条消息]]></replacemsg>"
             "</revokemsg></sysmsg>",
             7, 907},
        };
        fixture::createAccountDatabase(account, {friendOne});
        Database db;
        db.open(StoreLayout::databasePath(account));
        MessageModel model;
        model.setDatabase(&db);
        model.open(MessageQuery::fullMessageStatement(Md5Hex("wxid_one")));
        ModelGridTable table(model,
                             ModelGridTable::visiblePositions({true, true, true, true, false, false, false}));
        // Expected type, sender and content cells. The 1,048,576-byte attachment shows as "(1.0
        // MB)", a 61-second video as "1:01", and a quoted reply as a second line.
        const QList<QStringList> expected = {
            {"文字", "我", "你好"},
            {"[链接]", "对方", "[链接] 标题 <b> & more\n描述"},
            {"[文件]", "对方", "[文件] 报告.pdf (1.0 MB)"},
            {"[引用]", "我", "好的\n「Al：几点」"},
            {"[聊天记录]", "对方", "[聊天记录] 聊天记录\nA：一\nB：[图片]"},
            {"[视频]", "对方", "[视频] 1:01"},
            {"[系统消息]", "对方", "\"一号\" 撤回了一条消息"},
        };

        // The file extension follows the format under test.
        const QString path = dir.filePath(format == int(GridExportFile::Format::Xls)    ? "kinds.xls"
                                          : format == int(GridExportFile::Format::Xlsx) ? "kinds.xlsx"
                                                                                        : "kinds.htm");
        GridExportFile::write(table, path, GridExportFile::Format(format));
        QList<QStringList> rows;
        QString error;
        // The page is read from disk, since GridExportFile::write writes the file itself.
        if (format == int(GridExportFile::Format::Html)) {
            QFile page(path);
            QVERIFY(page.open(QIODevice::ReadOnly));
            rows = htmlCells(page.readAll(), &error);
        } else {
            const QList<ReadSheet> sheets = SheetReader::read(path, &error);
            // Any sheet at all must come back before row 0's cells are read.
            QVERIFY(!sheets.isEmpty());
            rows = sheets.at(0).rows;
        }
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The header row plus one row for each message.
        QCOMPARE(rows.size(), expected.size() + 1);
        for (int row = 0; row < expected.size(); ++row) {
            QCOMPARE(rows.at(row + 1).mid(0, 3), expected.at(row));
            // No raw stored XML appears in a row.
            QVERIFY(!rows.at(row + 1).join('|').contains("<msg"));
            // The link's URL is not shown in any cell.
            QVERIFY(!rows.at(row + 1).join('|').contains("javascript"));
        }
    }
};

// Builds the test's main function without an application object.
QTEST_APPLESS_MAIN(tst_GridExport)
#include "tst_GridExport.moc"
