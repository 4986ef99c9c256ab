/*
 * Runs the backup tool as a child process and splits its merged output into lines, each of which
 * becomes either a progress percentage or a translated log line. When the tool exits it decides
 * whether the run succeeded and finds the backup it wrote. start resets all state and makes a new
 * process, and the process's signals then drive readOutput, processFinished and failedToStart.
 * finish emits finished once per start, whichever path ends the run; after that, succeeded,
 * failureMessage and backupFolder hold the outcome.
 */
#include "backup/BackupMaker.h"

#include "backup/BackupInfo.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QRegularExpression>

BackupMaker::BackupMaker(QObject* parent) : QObject(parent) {}

BackupMaker::~BackupMaker() {
    // Kills a tool that is still running and waits up to three seconds for it to end.
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(3000);
    }
}

QStringList BackupMaker::arguments(const QString& backupRoot) {
    return {QStringLiteral("backup"), QStringLiteral("--full"), backupRoot};
}

bool BackupMaker::isRunning() const {
    return m_process && m_process->state() != QProcess::NotRunning;
}

void BackupMaker::start(const QString& backupRoot) {
    m_root = backupRoot;
    m_pending.clear();
    m_output.clear();
    m_backupFolder.clear();
    m_failure.clear();
    m_succeeded = false;
    m_cancelled = false;
    m_done = false;
    QDir().mkpath(backupRoot);
    delete m_process;
    m_process = new QProcess(this);
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    connect(m_process, &QProcess::readyRead, this, &BackupMaker::readOutput);
    connect(m_process, &QProcess::finished, this, &BackupMaker::processFinished);
    // Only FailedToStart ends the run here; a crash still reaches processFinished, with a crash
    // exit status.
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            failedToStart();
    });
    // No shell: the folder goes to the tool as one argument, whatever characters it holds.
    m_process->start(m_program, arguments(backupRoot));
}

void BackupMaker::cancel() {
    m_cancelled = true;
    // The kill makes the process finish, and processFinished reports the run as cancelled because
    // it checks m_cancelled before the exit status.
    if (isRunning())
        m_process->kill();
}

int BackupMaker::percentOf(const QString& line) {
    // Matches a closing bracket, optional spaces, then the number before %: "[=====   ] 42.5%"
    // gives 42, while 250% gives -1.
    static const QRegularExpression progress(QStringLiteral("\\]\\s*(\\d{1,3})(?:\\.\\d+)?%"));
    const QRegularExpressionMatch match = progress.match(line);
    if (!match.hasMatch())
        return -1;
    const int percent = match.captured(1).toInt();
    return percent <= 100 ? percent : -1;
}

QString BackupMaker::logText(const QString& toolLine) {
    // The window's log is Chinese: the tool's own status lines are said in Chinese, its details
    // (error codes, file names) stay as the tool wrote them.
    static const QList<QPair<QString, QString>> known{
        {QStringLiteral("No device found"), QStringLiteral("没有找到手机")},
        {QStringLiteral("Backup Successful"), QStringLiteral("备份成功")},
        {QStringLiteral("Starting backup"), QStringLiteral("开始备份...")},
        {QStringLiteral("Requesting backup from device"), QStringLiteral("正在请求手机备份...")},
        {QStringLiteral("Full backup mode"), QStringLiteral("完整备份")},
        {QStringLiteral("Receiving files"), QStringLiteral("正在接收文件...")},
    };
    // Matching is by prefix and ignores case; the first entry in list order wins.
    for (const auto& [english, chinese] : known)
        if (toolLine.startsWith(english, Qt::CaseInsensitive))
            return chinese;
    static const QRegularExpression received(QStringLiteral("^Received (\\d+) files? from device"));
    const QRegularExpressionMatch match = received.match(toolLine);
    if (match.hasMatch())
        return QStringLiteral("已从手机接收 %1 个文件").arg(match.captured(1));
    return toolLine;
}

QString BackupMaker::explainFailure(const QString& output, int exitCode) {
    const auto has = [&](const char* text) {
        return output.contains(QLatin1String(text), Qt::CaseInsensitive);
    };
    // The checks run in order, a missing device first and then a refusing phone; a word such as
    // locked anywhere in the output selects the second message.
    if (has("No device found") || has("not found"))
        return QStringLiteral("没有找到手机：请用数据线连接手机并解锁");
    if (has("trust") || has("pair") || has("lockdownd") || has("passcode") || has("locked"))
        return QStringLiteral("手机拒绝了备份：请解锁手机，并在手机上点“信任此电脑”后再试");
    QString detail;
    // The last line that holds ERROR in any case, or Failed exactly, wins: for "ERROR: x" followed
    // by "Backup Failed", the detail is "Backup Failed".
    for (const QString& line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (line.contains(QLatin1String("ERROR"), Qt::CaseInsensitive) ||
            line.contains(QLatin1String("Failed")))
            detail = line.trimmed();
    if (detail.isEmpty())
        detail = QStringLiteral("退出码 %1").arg(exitCode);
    return QStringLiteral("备份失败：") + detail;
}

void BackupMaker::readOutput() {
    m_pending += m_process->readAll();
    // The tool redraws its progress bar with carriage returns.
    for (;;) {
        qsizetype end = -1;
        // A line ends at either \n or \r. CR LF therefore leaves an empty line, which is skipped,
        // and an unfinished tail waits in m_pending for the next read.
        for (qsizetype i = 0; i < m_pending.size(); ++i)
            if (m_pending.at(i) == '\n' || m_pending.at(i) == '\r') {
                end = i;
                break;
            }
        if (end < 0)
            break;
        const QString line = QString::fromUtf8(m_pending.left(end)).trimmed();
        m_pending.remove(0, end + 1);
        if (line.isEmpty())
            continue;
        // Progress lines are kept in m_output as well, so explainFailure and the Backup Failed
        // check see the whole output.
        m_output += line + QLatin1Char('\n');
        const int percent = percentOf(line);
        if (percent >= 0)
            emit progressChanged(percent);
        else
            emit lineRead(logText(line));
    }
}

void BackupMaker::failedToStart() {
    finish(false, QStringLiteral("找不到备份程序 %1：请安装 libimobiledevice-utils").arg(m_program));
}

void BackupMaker::processFinished(int exitCode, QProcess::ExitStatus status) {
    // The added newline flushes a last line that the tool printed without one.
    m_pending += '\n';
    readOutput();
    if (m_cancelled) {
        finish(false, QStringLiteral("备份已取消"));
        return;
    }
    if (status != QProcess::NormalExit || exitCode != 0 ||
        m_output.contains(QLatin1String("Backup Failed"), Qt::CaseInsensitive)) {
        finish(false, explainFailure(m_output, exitCode));
        return;
    }
    // The tool names the sub-folder after the phone; the one it just wrote is the newest.
    const QList<BackupInfo> backups = BackupInfo::find(m_root);
    QString newest;
    QDateTime newestTime;
    for (const BackupInfo& info : backups) {
        const QDateTime written = QFileInfo(info.folder + QStringLiteral("/Manifest.plist")).lastModified();
        if (newest.isEmpty() || written > newestTime) {
            newest = info.folder;
            newestTime = written;
        }
    }
    if (newest.isEmpty()) {
        finish(false, QStringLiteral("备份程序结束了，但没有找到它写的备份"));
        return;
    }
    m_backupFolder = newest;
    finish(true, {});
}

void BackupMaker::finish(bool ok, const QString& failure) {
    // A later call, such as an error after the run has already ended, is ignored, so finished is
    // emitted at most once per start.
    if (m_done)
        return;
    m_done = true;
    m_succeeded = ok;
    m_failure = failure;
    emit finished(ok);
}
