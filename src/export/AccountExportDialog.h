#pragma once

#include "export/AccountExportJob.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QString>

struct AppContext;
class OptionalDateEdit;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;

// "导出全部聊天…": the whole account into one folder. Target folder, format, which chats (all,
// one-to-one, groups, or ticked in a list with their message counts), an optional date range and
// "只导出新消息"; the export runs on an AccountExportJob with a progress bar and a cancel button.
class AccountExportDialog : public QDialog {
    Q_OBJECT
  public:
    struct ChatItem {
        QString userName;
        QString displayName;
        qint64 messages = 0;
    };
    // chats: the account's chats as the friend list shows them.
    AccountExportDialog(AppContext& context, QString recordFolder, QString accountCode, QList<ChatItem> chats,
                        QWidget* parent = nullptr);
    ~AccountExportDialog() override;

    // Starts the export with the chosen settings; false (and a box says why) when they are not
    // complete.
    bool startExport();
    void cancelExport();
    AccountExportJob& job() { return m_job; }
    // The user names the settings choose.
    QStringList chosenChats() const;

    QLineEdit* folderEdit;
    QPushButton* browseButton;
    QComboBox* formatBox;
    QComboBox* chatsBox;
    QListWidget* chatList;
    OptionalDateEdit* fromDate;
    OptionalDateEdit* toDate;
    QCheckBox* updateBox;
    QProgressBar* progressBar;
    QLabel* statusLabel;
    QPushButton* startButton;
    QPushButton* cancelButton;

  signals:
    void exportFinished();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void browse();
    void showProgress(int chatsDone, int chatsTotal, qint64 messagesDone, qint64 messagesTotal,
                      const QString& currentChat);
    void done();
    void setRunning(bool running);

    AppContext& m_context;
    QString m_recordFolder;
    QString m_accountCode;
    QList<ChatItem> m_chats;
    AccountExportJob m_job;
    QElapsedTimer m_elapsed;
};

// Opens the dialog once (or brings the open one to the front) for the account, listing its chats.
AccountExportDialog* openAccountExport(AppContext& context, QWidget* parent,
                                       QPointer<AccountExportDialog>& slot, const QString& recordFolder,
                                       const QString& accountCode);
