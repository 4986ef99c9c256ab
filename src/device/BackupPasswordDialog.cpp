/*
 * Shows the device name, takes the backup password in a masked field, and returns it once as UTF-8
 * bytes from ask. ask runs the dialog modally and clears the field afterwards, so the dialog can
 * be asked again.
 */
#include "device/BackupPasswordDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

BackupPasswordDialog::BackupPasswordDialog(const QString& deviceName, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint),
      m_label(new QLabel(
          QStringLiteral("“%1”的备份已加密，请输入备份密码（在 iTunes 或“访达”里设置的加密密码）：")
              .arg(deviceName),
          this)),
      m_edit(new QLineEdit(this)),
      m_ok(new QPushButton(QStringLiteral("确定"), this)),
      m_cancel(new QPushButton(QStringLiteral("取消"), this)) {
    setObjectName(QStringLiteral("BackupPasswordDialog"));
    setWindowTitle(QStringLiteral("备份密码"));
    setFixedSize(434, 120);
    setModal(true);
    m_label->setWordWrap(true);
    m_label->setGeometry(12, 8, 410, 40);
    m_edit->setEchoMode(QLineEdit::Password);
    m_edit->setGeometry(12, 54, 410, 26);
    m_ok->setGeometry(232, 86, 90, 28);
    m_cancel->setGeometry(332, 86, 90, 28);
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The text is read even after a cancel so the field is cleared either way, and a later ask starts
// empty.
bool BackupPasswordDialog::ask(QByteArray* password) {
    const bool accepted = exec() == QDialog::Accepted;
    QString text = m_edit->text();
    if (accepted)
        *password = text.toUtf8();
    // Overwrites this local copy's characters with spaces before it is destroyed.
    text.fill(QLatin1Char(' '));
    m_edit->clear();
    return accepted;
}
