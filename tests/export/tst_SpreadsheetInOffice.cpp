// A second, independent reader for the .xls writer: LibreOffice converts the file to CSV headless,
// every sheet into its own file, and the cells must come back as written. It reads the format with
// its own import filter, which is stricter about record layout than xlrd in places (string table
// continuations, sheet offsets, the container's allocation tables).

#include "ListGridTable.h"

#include "export/XlsWriter.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

namespace {

// RFC 4180 fields: quoted fields may hold the separator, doubled quotes and line breaks.
QList<QStringList> parseCsv(const QString& text) {
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text.at(i + 1) == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row.append(field);
            field.clear();
        } else if (c == '\n') {
            row.append(field);
            rows.append(row);
            row.clear();
            field.clear();
        } else if (c != '\r') {
            field += c;
        }
    }
    if (!field.isEmpty() || !row.isEmpty()) {
        row.append(field);
        rows.append(row);
    }
    return rows;
}

ListGridTable chatTable(int rows) {
    ListGridTable table;
    table.captions = QStringList{"类型", "", "内容", "发送时间"};
    for (int i = 0; i < rows; ++i) {
        QString content = QString("第%1条 消息 😀 <b>&\"', 逗号").arg(i);
        if (i % 11 == 0)
            content = QString("长消息%1 ").arg(i).repeated(40);
        table.rows.append(QStringList{
            i % 7 == 0 ? "图片" : "文字", i % 3 == 0 ? "我" : "对方", content,
            QString("2013-06-%1 12:%2").arg(1 + i % 28, 2, 10, QChar('0')).arg(i % 60, 2, 10, QChar('0'))});
    }
    return table;
}

}  // namespace

class tst_SpreadsheetInOffice : public QObject {
    Q_OBJECT

    QString m_office;
    QTemporaryDir m_profile;

    // Converts every sheet of the workbook to UTF-8 CSV; the files in sheet order.
    QStringList convert(const QString& workbook, const QString& outDir) {
        QProcess office;
        office.setProcessChannelMode(QProcess::MergedChannels);
        // Filter options: comma, double quote, UTF-8 (76), start at line 1, default column
        // formats, language, quote all text, detect special numbers, "save as shown", formulas,
        // remove spaces, and -1: every sheet into its own file.
        const QString filter = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,true,false,true,false,false,-1";
        office.start(m_office,
                     {"-env:UserInstallation=" + QUrl::fromLocalFile(m_profile.path()).toString(),
                      "--headless", "--norestore", "--convert-to", filter, "--outdir", outDir, workbook});
        if (!office.waitForFinished(240000)) {
            office.kill();
            office.waitForFinished();
            qWarning("LibreOffice did not finish");
            return {};
        }
        const QByteArray output = office.readAll();
        if (office.exitCode() != 0)
            qWarning("LibreOffice: %s", output.constData());
        QDir dir(outDir);
        QStringList files = dir.entryList({"*.csv"}, QDir::Files, QDir::Name);
        for (QString& file : files)
            file = dir.filePath(file);
        return files;
    }

  private slots:
    void initTestCase() {
        m_office = QStandardPaths::findExecutable("soffice");
        if (m_office.isEmpty())
            QSKIP("LibreOffice (soffice) is not installed");
    }

    void sheetsComeBackCellByCell_data() {
        QTest::addColumn<int>("rows");
        QTest::newRow("one sheet") << 400;
        QTest::newRow("continues on a second sheet") << 66000;
    }
    void sheetsComeBackCellByCell() {
        QFETCH(int, rows);
        QTemporaryDir dir;
        ListGridTable table = chatTable(rows);
        const QString workbook = dir.filePath("chat.xls");
        XlsWriter::writeFile(table, workbook);
        const QString outDir = dir.filePath("csv");
        QDir().mkpath(outDir);
        const QStringList files = convert(workbook, outDir);
        QCOMPARE(files.size(), XlsWriter::sheetCount(rows));

        int source = 0;
        for (const QString& path : files) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QList<QStringList> cells = parseCsv(QString::fromUtf8(file.readAll()));
            QVERIFY(!cells.isEmpty());
            QCOMPARE(cells.at(0), table.captions);
            for (qsizetype r = 1; r < cells.size(); ++r, ++source)
                QCOMPARE(cells.at(r), table.rows.at(source));
        }
        QCOMPARE(source, rows);
    }
};

QTEST_GUILESS_MAIN(tst_SpreadsheetInOffice)
#include "tst_SpreadsheetInOffice.moc"
