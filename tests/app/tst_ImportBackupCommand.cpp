// talvik-export import-backup end to end: the password comes on standard input (asked for without
// echo at a terminal) and is never printed; the account folders made are printed; a wrong or
// missing password writes nothing; a signal cancels the import and leaves no decrypted file, and
// what a killed import left is removed by the next.

#include "BackupBuilder.h"
#include "RecordFixture.h"
#include "backup/BackupEntries.h"

#include <QDirIterator>
#include <QProcess>
#include <QtTest>

#include <csignal>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

// Each test runs the built program as a child process. All share m_work, the encrypted backup
// m_backup and the slow backup, which initTestCase builds once.
class tst_ImportBackupCommand : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void encryptedBackup_data();
    void encryptedBackup();
    void usage();
    void noPasswordIsNamed_data();
    void noPasswordIsNamed();
    void passwordAtATerminalIsNotEchoed();
    void signalCancelsTheImport_data();
    void signalCancelsTheImport();
    void killedImportIsRemovedByTheNext();

  private:
    // One finished run: exit code, with standard output and standard error decoded as UTF-8.
    struct Run {
        int code;
        QString out;
        QString err;
    };
    Run run(const QStringList& arguments, const QByteArray& input = {});
    // Starts an import of the slow backup into parent/name, slowed down per file.
    void startSlowImport(QProcess& process, const QString& parent, const QString& name);
    // Waits until an import into parent has decrypted files in its hidden folder; that folder.
    QString waitForDecryptedFiles(const QString& parent);

    // Holds every target folder the tests make; it is removed with the test object.
    QTemporaryDir m_work;
    QString m_backup;
    QString m_slowBackup;  // encrypted, many files: an import of it can be stopped halfway
    // Account codes of the fixture; a right import prints one folder per code under the target.
    QStringList m_accounts;
};

namespace {
// If TALVIK_BIN_DIR is unset this yields "/talvik-export".
QString program() {
    return qEnvironmentVariable("TALVIK_BIN_DIR") + "/talvik-export";
}

// Hidden entries are included so the dot-named ".importing-" work folders are listed too; "." and
// ".." are left out.
QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}
}  // namespace

// The input is written and the write channel closed, so the child reads end of file after it. An
// empty input thus reaches the program as end of file at once. It waits up to 60 s.
tst_ImportBackupCommand::Run tst_ImportBackupCommand::run(const QStringList& arguments,
                                                          const QByteArray& input) {
    QProcess process;
    process.start(program(), arguments);
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(60000);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

void tst_ImportBackupCommand::initTestCase() {
    const QString records = m_work.filePath("records");
    fixture::Options options;
    // Two accounts without media keep the backup small while still giving more than one folder to
    // print.
    options.accounts = 2;
    options.withMedia = false;
    m_accounts = fixture::buildRecordFolder(records, options).accountCodes;
    m_backup = m_work.filePath("backup");
    fixture::BackupBuilder::Options backup;
    backup.encrypted = true;
    // Every test feeds this same password, with or without a line end.
    backup.password = "s3cret pass";
    fixture::BackupBuilder builder(m_backup, backup);
    builder.addTree(BackupEntries::appDomain(), "Documents", records);
    builder.finish();

    m_slowBackup = m_work.filePath("slow-backup");
    fixture::BackupBuilder slow(m_slowBackup, backup);
    // 60 files of 20000 bytes, with the fill byte cycling 'a' to 'z' by i % 26. At the 100 ms
    // pause set in startSlowImport that is about six seconds, time enough to act halfway.
    for (int i = 0; i < 60; ++i)
        slow.addFile(BackupEntries::appDomain(), "Documents/bulk/f" + QByteArray::number(i),
                     QByteArray(20000, static_cast<char>('a' + i % 26)));
    slow.finish();
}

void tst_ImportBackupCommand::startSlowImport(QProcess& process, const QString& parent, const QString& name) {
    // The tmp folder must exist before the child starts, because TMPDIR points into it.
    QDir().mkpath(parent + "/tmp");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TALVIK_TEST_IMPORT_PAUSE_MS", "100");
    // A private temporary folder, to see that nothing is left in it either.
    environment.insert("TMPDIR", parent + "/tmp");
    process.setProcessEnvironment(environment);
    process.start(program(), {"import-backup", m_slowBackup, parent + "/" + name, "--password-stdin"});
    process.write("s3cret pass\n");
    process.closeWriteChannel();
    QVERIFY(process.waitForStarted());
}

QString tst_ImportBackupCommand::waitForDecryptedFiles(const QString& parent) {
    QString found;
    // qWaitFor keeps calling the lambda while processing events, for up to 30 s, and stops at the
    // first true.
    const bool seen = QTest::qWaitFor(
        [&] {
            for (const QString& name : entriesOf(parent)) {
                // Only the import's work folder is searched, recognised by ".importing-" in its
                // name.
                if (!name.contains(".importing-"))
                    continue;
                // A file under bulk means decryption has begun writing, so a signal sent now lands
                // mid-import.
                QDirIterator it(parent + "/" + name + "/bulk", QDir::Files);
                if (it.hasNext()) {
                    found = parent + "/" + name;
                    return true;
                }
            }
            return false;
        },
        30000);
    // On timeout the result is empty, which callers treat as a failure.
    return seen ? found : QString();
}

void tst_ImportBackupCommand::encryptedBackup_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("right");
    QTest::newRow("right password") << QByteArray("s3cret pass\n") << true;
    // The trailing carriage return must be dropped as well, or this row would count as a wrong
    // password.
    QTest::newRow("right password, CRLF") << QByteArray("s3cret pass\r\n") << true;
    QTest::newRow("wrong password") << QByteArray("s3cret pas\n") << false;
}

void tst_ImportBackupCommand::encryptedBackup() {
    QFETCH(QByteArray, input);
    QFETCH(bool, right);
    // The data tag names the target, so the rows never share a folder.
    const QString target = m_work.filePath(QString("out-%1").arg(QTest::currentDataTag()));
    const Run result = run({"import-backup", m_backup, target, "--password-stdin"}, input);
    // The password must appear in neither stream for any row, right or wrong.
    QVERIFY(!result.out.contains("s3cret") && !result.err.contains("s3cret"));
    if (right) {
        QCOMPARE(result.code, 0);
        QStringList expected;
        for (const QString& account : m_accounts)
            expected.append(target + "/" + account);
        // Both lists are sorted because the order in which accounts are printed is not fixed.
        QStringList printed = result.out.split('\n', Qt::SkipEmptyParts);
        printed.sort();
        expected.sort();
        QCOMPARE(printed, expected);
    } else {
        QCOMPARE(result.code, 1);
        QVERIFY(result.err.contains("备份密码不正确"));
        // A wrong password leaves no target folder at all.
        QVERIFY(!QFileInfo::exists(target));
    }
}

void tst_ImportBackupCommand::usage() {
    // A missing target folder is a usage error with code 2. Without --password-stdin the code is
    // 1, the message names the option and nothing is made.
    QCOMPARE(run({"import-backup", m_backup}).code, 2);
    const Run noPassword = run({"import-backup", m_backup, m_work.filePath("x")});
    QCOMPARE(noPassword.code, 1);
    QVERIFY(noPassword.err.contains("--password-stdin"));
    QVERIFY(!QFileInfo::exists(m_work.filePath("x")));
}

void tst_ImportBackupCommand::noPasswordIsNamed_data() {
    QTest::addColumn<QByteArray>("input");
    // End of file, an empty line and an empty CRLF line all mean no password, which has a message
    // of its own distinct from the wrong-password one.
    QTest::newRow("nothing") << QByteArray();
    QTest::newRow("an empty line") << QByteArray("\n");
    QTest::newRow("an empty line, CRLF") << QByteArray("\r\n");
}

void tst_ImportBackupCommand::noPasswordIsNamed() {
    QFETCH(QByteArray, input);
    const QString target = m_work.filePath("none");
    const Run result = run({"import-backup", m_backup, target, "--password-stdin"}, input);
    QCOMPARE(result.code, 1);
    QVERIFY2(result.err.contains("没有给出备份密码"), qPrintable(result.err));
    QVERIFY(!result.err.contains("备份密码不正确"));
    QVERIFY(!QFileInfo::exists(target));
}

void tst_ImportBackupCommand::passwordAtATerminalIsNotEchoed() {
    const QString target = m_work.filePath("typed");
    const QByteArray programPath = QFile::encodeName(program());
    const QByteArray backup = QFile::encodeName(m_backup);
    const QByteArray targetPath = QFile::encodeName(target);
    int terminal = -1;
    // forkpty gives the child a pseudo terminal as its standard streams, so the program takes its
    // terminal path; the parent reads everything it shows through terminal.
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    QVERIFY(child >= 0);
    // In the child: exec the program, or exit with 127 if exec fails.
    if (child == 0) {
        ::execl(programPath.constData(), programPath.constData(), "import-backup", backup.constData(),
                targetPath.constData(), "--password-stdin", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    QByteArray shown;
    // Waits up to timeoutMs for output and appends it to shown. It returns false on timeout, and
    // also once the child has gone and the read fails or ends.
    const auto readSome = [&](int timeoutMs) {
        pollfd wait{terminal, POLLIN, 0};
        if (::poll(&wait, 1, timeoutMs) <= 0)
            return false;
        char buffer[4096];
        const ssize_t n = ::read(terminal, buffer, sizeof buffer);
        if (n <= 0)
            return false;  // the child is gone
        shown.append(buffer, n);
        return true;
    };
    QDeadlineTimer deadline(30000);
    // Reads in 100 ms slices until the prompt appears or the 30 s deadline passes.
    while (!shown.contains("备份密码：") && !deadline.hasExpired())
        readSome(100);
    const bool asked = shown.contains("备份密码：");
    if (asked)
        QCOMPARE(::write(terminal, "s3cret pass\n", 12), ssize_t(12));
    // Drains all output until the child closes its side, so shown holds any echo plus the printed
    // folders.
    while (!deadline.hasExpired() && readSome(30000)) {
    }
    ::close(terminal);
    int status = 0;
    // A child that never asked would wait forever for input, so it is killed before waitpid. The
    // checks come only after this cleanup, so a failure leaves no process behind.
    if (!asked)
        ::kill(child, SIGKILL);
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY2(asked, shown.constData());
    QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, shown.constData());
    // A terminal echoes typed input by default, so the password missing from shown means the
    // program turned echo off.
    QVERIFY2(!shown.contains("s3cret"), shown.constData());
    for (const QString& account : m_accounts)
        QVERIFY2(shown.contains(QFile::encodeName(target + "/" + account)), shown.constData());
}

void tst_ImportBackupCommand::signalCancelsTheImport_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("code");
    // The expected codes are 128 plus the signal number: SIGINT 2 gives 130, SIGTERM 15 gives 143,
    // SIGHUP 1 gives 129.
    QTest::newRow("Ctrl-C") << SIGINT << 130;
    QTest::newRow("kill") << SIGTERM << 143;
    QTest::newRow("terminal closed") << SIGHUP << 129;
}

void tst_ImportBackupCommand::signalCancelsTheImport() {
    QFETCH(int, signal);
    QFETCH(int, code);
    const QString parent = m_work.filePath(QString("signal-%1").arg(signal));
    QProcess process;
    startSlowImport(process, parent, "out");
    // On failure the message lists what the parent folder did hold.
    QVERIFY2(!waitForDecryptedFiles(parent).isEmpty(), qPrintable(entriesOf(parent).join(",")));
    QCOMPARE(::kill(static_cast<pid_t>(process.processId()), signal), 0);
    QVERIFY(process.waitForFinished(30000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    // A normal exit with these codes shows that the program caught the signal and exited by
    // itself, unlike the SIGKILL case below.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), code);
    QVERIFY2(err.contains("导入已取消，未完成的目录已删除"), qPrintable(err));
    // No half-made folder, no record folder, nothing in the temporary folder.
    QCOMPARE(entriesOf(parent), QStringList{"tmp"});
    QCOMPARE(entriesOf(parent + "/tmp"), QStringList());
}

void tst_ImportBackupCommand::killedImportIsRemovedByTheNext() {
    const QString parent = m_work.filePath("killed");
    QProcess process;
    startSlowImport(process, parent, "first");
    const QString left = waitForDecryptedFiles(parent);
    QVERIFY(!left.isEmpty());
    // SIGKILL cannot be caught: the half-made folder stays, until the next import into the same place.
    QCOMPARE(::kill(static_cast<pid_t>(process.processId()), SIGKILL), 0);
    QVERIFY(process.waitForFinished(30000));
    // Death by SIGKILL is reported as a crash, not as an exit code.
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    QVERIFY(QFileInfo::exists(left));

    const Run next =
        run({"import-backup", m_backup, parent + "/second", "--password-stdin"}, "s3cret pass\n");
    QCOMPARE(next.code, 0);
    // The message names the leftover folder by its file name only.
    QVERIFY2(next.err.contains("已删除之前中断的导入留下的目录：" + QFileInfo(left).fileName()),
             qPrintable(next.err));
    // Only the new folder and tmp remain, so the leftover work folder was removed.
    QCOMPARE(entriesOf(parent), QStringList({"second", "tmp"}));
}

QTEST_GUILESS_MAIN(tst_ImportBackupCommand)
#include "tst_ImportBackupCommand.moc"
