#pragma once

#include <QObject>
#include <QProcess>
#include <QString>

// Makes a full computer backup of a plugged-in phone by running the backup tool
// (`idevicebackup2 backup --full <folder>`) as a child process with its arguments passed directly,
// reading its progress from what it prints. The tool writes the backup into a sub-folder named by
// the phone's identifier; backupFolder() names it when the run succeeded.
class BackupMaker : public QObject {
    Q_OBJECT
  public:
    explicit BackupMaker(QObject* parent = nullptr);
    ~BackupMaker() override;

    // The tool to run; by default idevicebackup2 from the search path.
    void setProgram(const QString& program) { m_program = program; }
    const QString& program() const { return m_program; }
    static QStringList arguments(const QString& backupRoot);

    void start(const QString& backupRoot);
    void cancel();
    bool isRunning() const;

    bool succeeded() const { return m_succeeded; }
    // What to tell the user when the run failed.
    const QString& failureMessage() const { return m_failure; }
    const QString& backupFolder() const { return m_backupFolder; }

    // The percentage a progress line of the tool shows, or -1.
    static int percentOf(const QString& line);
    // A line of the tool's output as the log shows it: its known status lines in Chinese.
    static QString logText(const QString& toolLine);
    // The user's message for a failed run, from the tool's output.
    static QString explainFailure(const QString& output, int exitCode);

  signals:
    void lineRead(const QString& line);
    void progressChanged(int percent);
    void finished(bool ok);

  private:
    void readOutput();
    void processFinished(int exitCode, QProcess::ExitStatus status);
    void failedToStart();
    void finish(bool ok, const QString& failure);

    QString m_program = QStringLiteral("idevicebackup2");
    QProcess* m_process = nullptr;
    QString m_root;
    QByteArray m_pending;
    QString m_output;
    QString m_backupFolder;
    QString m_failure;
    bool m_succeeded = false;
    bool m_cancelled = false;
    bool m_done = false;
};
