/*
 * Runs an external Python script on a spreadsheet and turns the JSON it prints into named sheets
 * of string rows. python() picks the first candidate interpreter that can import xlrd, and read()
 * runs script() with it on the given path. The sheets come back in the order the JSON lists them.
 */
#pragma once

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

// Runs the independent spreadsheet reader (Debian's python3 with xlrd) and gives the cells back.
struct ReadSheet {
    QString name;
    QList<QStringList> rows;
};

class SheetReader {
  public:
    // The Debian interpreter first: xlrd is installed for it, not for other interpreters on PATH.
    static QString python() {
        for (const QString& candidate :
             {QStringLiteral("/usr/bin/python3"), QStandardPaths::findExecutable("python3")}) {
            // findExecutable gives an empty string when python3 is not on PATH, so that candidate
            // is skipped.
            if (candidate.isEmpty() || !QFileInfo(candidate).isExecutable())
                continue;
            QProcess probe;
            // Whether the import succeeds decides the candidate; the 20-second wait keeps a
            // hanging interpreter from stalling the tests.
            probe.start(candidate, {"-c", "import xlrd"});
            if (probe.waitForFinished(20000) && probe.exitStatus() == QProcess::NormalExit &&
                probe.exitCode() == 0)
                return candidate;
        }
        // With no interpreter found, read() cannot start the script and fails.
        return {};
    }

    static QString script() { return QStringLiteral(TALVIK_TEST_SUPPORT_DIR "/read_sheets.py"); }

    // Empty list and error set when the reader failed.
    static QList<ReadSheet> read(const QString& path, QString* error) {
        QProcess process;
        process.start(python(), {script(), path});
        // A timeout or a nonzero exit gives an empty list, with stderr as the error, so error must
        // point to a string.
        if (!process.waitForFinished(240000) || process.exitCode() != 0) {
            *error = QString::fromUtf8(process.readAllStandardError());
            return {};
        }
        const QJsonObject root = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
        QList<ReadSheet> sheets;
        for (const QJsonValue& sheetValue : root.value("sheets").toArray()) {
            ReadSheet sheet;
            sheet.name = sheetValue.toObject().value("name").toString();
            for (const QJsonValue& rowValue : sheetValue.toObject().value("rows").toArray()) {
                QStringList row;
                // Each cell goes through toString, so a cell that is not a JSON string reads as
                // empty.
                for (const QJsonValue& cell : rowValue.toArray())
                    row.append(cell.toString());
                sheet.rows.append(row);
            }
            sheets.append(sheet);
        }
        return sheets;
    }
};
