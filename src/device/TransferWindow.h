#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>

struct AppContext;
class ClickableLabel;
class QAction;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class TAMobileDeviceModule;
class TAMoblieDevice;

// TForm14: the one-key transfer window. Owns the device module while open, connects every phone
// that arrives, and copies the chat app's "Documents" tree into a named folder of the transfer
// store, keeping a time-stamped log. Device events reach it through queued calls.
class TForm14 : public QDialog {
    Q_OBJECT
  public:
    // openHelp opens the help window (the main window's own convention).
    TForm14(AppContext& context, std::function<void()> openHelp, QWidget* owner);
    ~TForm14() override;

    QProgressBar* pbFileTrans() const { return m_pbFileTrans; }
    QWidget* Panel1() const { return m_Panel1; }
    QPushButton* cxButton1() const { return m_cxButton1; }
    QLabel* cxLabel1() const { return m_cxLabel1; }
    ClickableLabel* cxLabel2() const { return m_cxLabel2; }
    ClickableLabel* cxLabel3() const { return m_cxLabel3; }
    QLabel* cxLabel4() const { return m_cxLabel4; }
    QLabel* Image1() const { return m_Image1; }
    QListWidget* cxListView1() const { return m_cxListView1; }
    QAction* N1() const { return m_N1; }
    ClickableLabel* backupLink() const { return m_backupLink; }

    // Where a record folder imported from a backup is opened (the main window's folder choice).
    void setOpenRecordFolder(std::function<void(const QString&)> open) {
        m_openRecordFolder = std::move(open);
    }
    // The same for a record folder imported from a computer backup (the link "从电脑备份导入");
    // without it, setOpenRecordFolder's.
    void setOpenImportedFolder(std::function<void(const QString&)> open) {
        m_openImportedFolder = std::move(open);
    }

    TAMobileDeviceModule* module() const { return m_module.get(); }
    TAMoblieDevice* FDevice() const { return m_FDevice; }
    // The progress as bytes, whatever the bar's scale.
    qint64 progressMaximum() const { return m_progressMax; }
    qint64 progressPosition() const { return m_progressPos; }

    void AddLog(const QString& text, int icon);
    // The icon index a log line carries.
    static int logIcon(const QListWidget* log, int row);

  public slots:
    void cxButton1Click();
    void cxLabel2Click();
    void cxLabel3Click();
    void cxListView1DblClick();
    void N1Click();
    // "从电脑备份导入": the way in for phones that are not jailbroken.
    void backupLinkClick();

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void FormShow();
    void FormClose();
    void HandleDeviceConnect(TAMobileDeviceModule* sender, TAMoblieDevice* device);
    void HandleDeviceDisconnect(TAMobileDeviceModule* sender, TAMoblieDevice* device);
    void setProgress(qint64 maximum, qint64 position);

    AppContext& m_context;
    std::function<void()> m_openHelp;
    std::unique_ptr<TAMobileDeviceModule> m_module;
    TAMoblieDevice* m_FDevice = nullptr;
    bool m_shown = false;
    qint64 m_progressMax = 0;
    qint64 m_progressPos = 0;

    QProgressBar* m_pbFileTrans;
    QWidget* m_Panel1;
    QPushButton* m_cxButton1;
    QLabel* m_cxLabel1;
    ClickableLabel* m_cxLabel2;
    ClickableLabel* m_cxLabel3;
    QLabel* m_cxLabel4;
    QLabel* m_Image1;
    QListWidget* m_cxListView1;
    QAction* m_N1;
    ClickableLabel* m_backupLink;
    std::function<void(const QString&)> m_openRecordFolder;
    std::function<void(const QString&)> m_openImportedFolder;
};

// Opens the transfer window by the window-opening convention: at most one, application-modal,
// deleted on close. slot is the opener's reference to it.
TForm14* openTransferWindow(QPointer<TForm14>& slot, AppContext& context, QWidget* owner,
                            std::function<void()> openHelp);
