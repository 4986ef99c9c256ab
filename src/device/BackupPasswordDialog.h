#pragma once

#include <QByteArray>
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// Asks for the password of an encrypted computer backup. The text is taken out once and the
// field cleared, so the password lives only in the byte array the caller wipes.
class BackupPasswordDialog : public QDialog {
    Q_OBJECT
  public:
    BackupPasswordDialog(const QString& deviceName, QWidget* owner);

    QLineEdit* passwordEdit() const { return m_edit; }
    QPushButton* okButton() const { return m_ok; }

    // Shows the dialog; false when the user cancelled. password receives the UTF-8 text.
    bool ask(QByteArray* password);

  private:
    QLabel* m_label;
    QLineEdit* m_edit;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};
