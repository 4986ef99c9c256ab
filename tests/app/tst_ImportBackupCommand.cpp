// talvik-export import-backup end to end: the password comes on standard input and is never
// printed; the account folders made are printed; a wrong password writes nothing.

#include "BackupBuilder.h"
#include "RecordFixture.h"
#include "backup/BackupEntries.h"

#include <QProcess>
#include <QtTest>

class tst_ImportBackupCommand : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void encryptedBackup_data();
    void encryptedBackup();
    void usage();

  private:
    struct Run {
        int code;
        QString out;
        QString err;
    };
    Run run(const QStringList& arguments, const QByteArray& input = {});

    QTemporaryDir m_work;
    QString m_backup;
    QStringList m_accounts;
};

tst_ImportBackupCommand::Run tst_ImportBackupCommand::run(const QStringList& arguments,
                                                          const QByteArray& input) {
    QProcess process;
    process.start(qEnvironmentVariable("TALVIK_BIN_DIR") + "/talvik-export", arguments);
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(60000);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

void tst_ImportBackupCommand::initTestCase() {
    const QString records = m_work.filePath("records");
    fixture::Options options;
    options.accounts = 2;
    options.withMedia = false;
    m_accounts = fixture::buildRecordFolder(records, options).accountCodes;
    m_backup = m_work.filePath("backup");
    fixture::BackupBuilder::Options backup;
    backup.encrypted = true;
    backup.password = "s3cret pass";
    fixture::BackupBuilder builder(m_backup, backup);
    builder.addTree(BackupEntries::appDomain(), "Documents", records);
    builder.finish();
}

void tst_ImportBackupCommand::encryptedBackup_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("right");
    QTest::newRow("right password") << QByteArray("s3cret pass\n") << true;
    QTest::newRow("right password, CRLF") << QByteArray("s3cret pass\r\n") << true;
    QTest::newRow("wrong password") << QByteArray("s3cret pas\n") << false;
}

void tst_ImportBackupCommand::encryptedBackup() {
    QFETCH(QByteArray, input);
    QFETCH(bool, right);
    const QString target = m_work.filePath(QString("out-%1").arg(QTest::currentDataTag()));
    const Run result = run({"import-backup", m_backup, target, "--password-stdin"}, input);
    QVERIFY(!result.out.contains("s3cret") && !result.err.contains("s3cret"));
    if (right) {
        QCOMPARE(result.code, 0);
        QStringList expected;
        for (const QString& account : m_accounts)
            expected.append(target + "/" + account);
        QStringList printed = result.out.split('\n', Qt::SkipEmptyParts);
        printed.sort();
        expected.sort();
        QCOMPARE(printed, expected);
    } else {
        QCOMPARE(result.code, 1);
        QVERIFY(result.err.contains("备份密码不正确"));
        QVERIFY(!QFileInfo::exists(target));
    }
}

void tst_ImportBackupCommand::usage() {
    QCOMPARE(run({"import-backup", m_backup}).code, 2);
    const Run noPassword = run({"import-backup", m_backup, m_work.filePath("x")});
    QCOMPARE(noPassword.code, 1);
    QVERIFY(noPassword.err.contains("--password-stdin"));
    QVERIFY(!QFileInfo::exists(m_work.filePath("x")));
}

QTEST_GUILESS_MAIN(tst_ImportBackupCommand)
#include "tst_ImportBackupCommand.moc"
