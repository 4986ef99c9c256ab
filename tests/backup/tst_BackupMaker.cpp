// Making a backup with the backup tool, against a stand-in that prints what the tool prints:
// arguments passed directly, progress read from the redrawn bar, failures explained, and the
// written backup found and importable.

#include "backup/BackupImport.h"
#include "backup/BackupMaker.h"
#include "base/UserError.h"

#include <QSignalSpy>
#include <QtTest>

// Each test starts BackupMaker on the fake_idevicebackup2 program, whose behaviour is chosen by
// FAKE_BACKUP_MODE; percentOf and logText are static, so their tests call them directly without
// starting a process.
class tst_BackupMaker : public QObject {
    Q_OBJECT
  private slots:
    void successThenImport();
    void failures_data();
    void failures();
    void missingTool();
    void progressLines_data();
    void progressLines();
    void logLines_data();
    void logLines();

  private:
    QString standIn() const { return qEnvironmentVariable("TALVIK_TEST_DIR") + "/fake_idevicebackup2"; }
};

void tst_BackupMaker::successThenImport() {
    QTemporaryDir work;
    // Shell-special characters in the folder: harmless when no shell is involved.
    const QString root = work.filePath("备份 $(touch pwned); 'x'");
    qputenv("FAKE_BACKUP_MODE", "success");
    // The fake tool writes the arguments it receives to this file, which the argument comparison
    // below reads back.
    qputenv("FAKE_BACKUP_ARGS", work.filePath("args.txt").toUtf8());
    BackupMaker maker;
    maker.setProgram(standIn());
    QList<int> percents;
    QStringList lines;
    // Every emitted value is collected in order, so the whole progress sequence is compared, not
    // just its last value.
    connect(&maker, &BackupMaker::progressChanged, this, [&](int percent) { percents.append(percent); });
    connect(&maker, &BackupMaker::lineRead, this, [&](const QString& line) { lines.append(line); });
    QSignalSpy finished(&maker, &BackupMaker::finished);
    maker.start(root);
    // wait runs an event loop until finished is emitted or 60 s pass, and returns false on
    // timeout.
    QVERIFY(finished.wait(60000));
    QVERIFY2(maker.succeeded(), qPrintable(maker.failureMessage()));
    // Exactly five values, from 0 to 100, with no repeats or extra emissions.
    QCOMPARE(percents, (QList<int>{0, 25, 50, 75, 100}));
    QVERIFY(lines.contains("备份成功"));
    QVERIFY(lines.contains("已从手机接收 7 个文件"));
    // lineRead carries the text after logText has translated it, so the tool's English success
    // line must not appear as it was written.
    QVERIFY(!lines.contains("Backup Successful."));
    QFile args(work.filePath("args.txt"));
    QVERIFY(args.open(QIODevice::ReadOnly));
    // The content has no quoting and no trailing newline, so the tool got exactly three arguments:
    // "backup", "--full" and the root unchanged.
    QCOMPARE(QString::fromUtf8(args.readAll()), "backup\n--full\n" + root);
    QVERIFY(!QFile::exists(QDir::current().filePath("pwned")));
    QCOMPARE(maker.backupFolder(), root + "/00008030-001A2B3C4D5E802E");

    // Importing from the new folder into work/records shows the written backup can be used: no
    // failed items and exactly one account.
    BackupImport importer({});
    const StopToken running;
    const BackupImport::Result result =
        importer.run(BackupInfo::read(maker.backupFolder()), work.filePath("records"), nullptr, running);
    QCOMPARE(result.failed, 0);
    QCOMPARE(result.accounts.size(), 1);
}

// Each row pairs a mode with the exact message expected; in the crash row, the tool's own error
// line is kept after the 备份失败 prefix.
void tst_BackupMaker::failures_data() {
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<QString>("message");
    QTest::newRow("phone not trusted")
        << QByteArray("untrusted") << "手机拒绝了备份：请解锁手机，并在手机上点“信任此电脑”后再试";
    QTest::newRow("no phone") << QByteArray("nodevice") << "没有找到手机：请用数据线连接手机并解锁";
    QTest::newRow("fails midway") << QByteArray("crash") << "备份失败：ERROR: Backup Failed (Error Code -4)";
}

void tst_BackupMaker::failures() {
    QFETCH(QByteArray, mode);
    QFETCH(QString, message);
    QTemporaryDir work;
    qputenv("FAKE_BACKUP_MODE", mode);
    // Cleared so that an argument file path set by an earlier test is not carried into this one.
    qunsetenv("FAKE_BACKUP_ARGS");
    BackupMaker maker;
    maker.setProgram(standIn());
    QSignalSpy finished(&maker, &BackupMaker::finished);
    maker.start(work.filePath("root"));
    QVERIFY(finished.wait(60000));
    // The first argument of finished is the success flag.
    QCOMPARE(finished.first().first().toBool(), false);
    QVERIFY(!maker.succeeded());
    QCOMPARE(maker.failureMessage(), message);
    QVERIFY(maker.backupFolder().isEmpty());
}

void tst_BackupMaker::missingTool() {
    QTemporaryDir work;
    BackupMaker maker;
    // This path does not exist in the fresh temporary folder, so the process cannot start.
    maker.setProgram(work.filePath("no-such-idevicebackup2"));
    QSignalSpy finished(&maker, &BackupMaker::finished);
    maker.start(work.filePath("root"));
    QVERIFY(finished.wait(10000));
    // A start failure emits finished exactly once, and the message names the package that provides
    // the tool.
    QCOMPARE(finished.size(), 1);
    QVERIFY(maker.failureMessage().contains("libimobiledevice-utils"));
}

void tst_BackupMaker::progressLines_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("percent");
    // Only lines in the bracketed bar format give a value; 4.5 becomes 4, so the fraction is
    // dropped, and any other line gives -1.
    QTest::newRow("bar") << "[=====                                             ]  10% Finished" << 10;
    QTest::newRow("full") << "[==================================================] 100% Finished" << 100;
    QTest::newRow("fraction") << "[==    ]   4.5% (1.2 MB/3 GB)" << 4;
    QTest::newRow("plain text with percent") << "Battery at 50%" << -1;
    QTest::newRow("no number") << "Receiving files" << -1;
}

void tst_BackupMaker::progressLines() {
    QFETCH(QString, line);
    QFETCH(int, percent);
    QCOMPARE(BackupMaker::percentOf(line), percent);
}

void tst_BackupMaker::logLines_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("shown");
    // Known English lines are replaced as a whole, with the file count (7 or 1) carried over; the
    // last row shows that a known phrase inside a longer line is left as it is.
    QTest::newRow("no phone") << "No device found."
                              << "没有找到手机";
    QTest::newRow("done") << "Backup Successful."
                          << "备份成功";
    QTest::newRow("count") << "Received 7 files from device."
                           << "已从手机接收 7 个文件";
    QTest::newRow("one file") << "Received 1 file from device."
                              << "已从手机接收 1 个文件";
    // Details the user may need to quote stay as the tool wrote them.
    QTest::newRow("error detail") << "ERROR: Could not connect to lockdownd (-19)"
                                  << "ERROR: Could not connect to lockdownd (-19)";
    QTest::newRow("not at the start") << "Device said: No device found"
                                      << "Device said: No device found";
}

void tst_BackupMaker::logLines() {
    QFETCH(QString, line);
    QFETCH(QString, shown);
    QCOMPARE(BackupMaker::logText(line), shown);
}

// QTEST_GUILESS_MAIN creates a QCoreApplication, which provides the event loop that
// QSignalSpy::wait and the process signals need.
QTEST_GUILESS_MAIN(tst_BackupMaker)
#include "tst_BackupMaker.moc"
