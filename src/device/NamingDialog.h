#pragma once

#include <QDialog>

class Dialogs;
class QLabel;
class QLineEdit;
class QPushButton;

// TForm15: asks for the name of the record folder a transfer makes in the transfer store; an
// accepted name is left in TransferName.
class TForm15 : public QDialog {
    Q_OBJECT
  public:
    TForm15(const QString& transferStore, Dialogs& dialogs, QWidget* owner);

    QLabel* cxLabel3() const { return m_cxLabel3; }
    QLabel* cxLabel1() const { return m_cxLabel1; }
    QLineEdit* Edit1() const { return m_Edit1; }
    QPushButton* cxButton1() const { return m_cxButton1; }

    // For an import that never writes into an existing folder: an existing name is refused
    // instead of offered for overwriting.
    void setRefuseExisting(bool refuse) { m_refuseExisting = refuse; }

  public slots:
    void cxButton1Click();

  private:
    QString m_transferStore;
    Dialogs& m_dialogs;
    bool m_refuseExisting = false;
    QLabel* m_cxLabel3;
    QLabel* m_cxLabel1;
    QLineEdit* m_Edit1;
    QPushButton* m_cxButton1;
};
