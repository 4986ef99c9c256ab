#pragma once

#include "backup/BackupImport.h"
#include "backup/BackupInfo.h"
#include "base/BackgroundJob.h"

#include <QDialog>
#include <QPointer>

#include <functional>

struct AppContext;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTreeWidget;

// The way in from a computer backup: lists the phone backups in the program's backup folder and
// in folders the user picks, makes a new backup of a plugged-in phone with the backup tool, and
// imports the chosen backup into a named record folder of the transfer store, with a log in the
// transfer window's style.
class BackupImportWindow : public QDialog {
    Q_OBJECT
  public:
    BackupImportWindow(AppContext& context, QWidget* owner);
    ~BackupImportWindow() override;

    // Where the backup tool writes: beside the transfer store, so the directory chooser does not
    // offer it as a record folder.
    static QString backupRoot(const QString& transferStore);

    // Called with a new record folder the user wants to open, after this window closed; without it
    // the folder opens in the file manager and the window stays.
    void setOpenRecordFolder(std::function<void(const QString&)> open) {
        m_openRecordFolder = std::move(open);
    }
    void setBackupProgram(const QString& program) { m_backupProgram = program; }

    QTreeWidget* backupList() const { return m_list; }
    QPushButton* pickButton() const { return m_pickButton; }
    QPushButton* makeButton() const { return m_makeButton; }
    QPushButton* importButton() const { return m_importButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    QProgressBar* progressBar() const { return m_progress; }
    QLabel* progressLabel() const { return m_progressLabel; }
    QListWidget* log() const { return m_log; }
    const QList<BackupInfo>& backups() const { return m_backups; }

    void AddLog(const QString& text, int icon);

  public slots:
    void refreshList();
    void pickFolderClick();
    void importClick();
    void makeBackupClick();
    void cancelClick();

  signals:
    // A step of the work finished (import or backup); for tests and the window's own state.
    void workFinished();

  private:
    void importBackup(const BackupInfo& backup);
    void showProgress(const BackupImport::Progress& progress);
    void setWorking(bool working);

    AppContext& m_context;
    std::function<void(const QString&)> m_openRecordFolder;
    QString m_backupProgram = QStringLiteral("idevicebackup2");
    QStringList m_pickedFolders;
    QList<BackupInfo> m_backups;
    bool m_working = false;
    BackgroundJob m_importJob;
    std::function<void()> m_cancelWork;  // stops the backup tool while it runs

    QWidget* m_body;
    QLabel* m_intro;
    QTreeWidget* m_list;
    QPushButton* m_pickButton;
    QPushButton* m_makeButton;
    QPushButton* m_importButton;
    QPushButton* m_cancelButton;
    QProgressBar* m_progress;
    QLabel* m_progressLabel;
    QListWidget* m_log;
};

// Opens the backup window by the window-opening convention.
BackupImportWindow* openBackupImportWindow(QPointer<BackupImportWindow>& slot, AppContext& context,
                                           QWidget* owner,
                                           std::function<void(const QString&)> openRecordFolder);
