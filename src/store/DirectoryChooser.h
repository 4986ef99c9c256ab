#pragma once

#include <QDialog>

#include <functional>

class ClickableLabel;
class Dialogs;
class QAction;
class QLabel;
class QListWidget;
class QPushButton;

// TForm13: the directory chooser that offers the record folders the one-key transfer made, or
// sends the user to the browse dialog or the help. It knows the main window only through the
// actions it is given.
class TForm13 : public QDialog {
    Q_OBJECT
  public:
    struct Actions {
        std::function<void(const QString&)> selDs;  // apply this record folder
        std::function<void()> selD;                 // browse for a record folder
        std::function<void()> openHelp;
        std::function<void()> openTransfer;
    };

    TForm13(const QString& transferStore, Dialogs& dialogs, Actions actions, QWidget* mainWindow);

    QLabel* cxLabel3() const { return m_cxLabel3; }
    QLabel* cxLabel6() const { return m_cxLabel6; }
    QLabel* cxLabel1() const { return m_cxLabel1; }
    ClickableLabel* cxLabel4() const { return m_cxLabel4; }
    QListWidget* cxListBox1() const { return m_cxListBox1; }
    QAction* N1() const { return m_N1; }
    QPushButton* cxButton1() const { return m_cxButton1; }
    QLabel* cxLabel5() const { return m_cxLabel5; }
    QPushButton* BitBtn5() const { return m_BitBtn5; }
    ClickableLabel* cxLabel2() const { return m_cxLabel2; }

  public slots:
    void cxButton1Click();
    void cxListBox1DblClick();
    void N1Click();
    void BitBtn5Click();
    void cxLabel2Click();
    void cxLabel4Click();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void FormShow();
    // The selected transferred folder, or an empty text after warning that none is selected.
    QString selectedFolder();

    QString m_transferStore;
    Dialogs& m_dialogs;
    Actions m_actions;

    QLabel* m_cxLabel3 = nullptr;
    QLabel* m_cxLabel6 = nullptr;
    QLabel* m_cxLabel1 = nullptr;
    ClickableLabel* m_cxLabel4 = nullptr;
    QListWidget* m_cxListBox1 = nullptr;
    QAction* m_N1 = nullptr;
    QPushButton* m_cxButton1 = nullptr;
    QLabel* m_cxLabel5 = nullptr;
    QPushButton* m_BitBtn5 = nullptr;
    ClickableLabel* m_cxLabel2 = nullptr;
};
