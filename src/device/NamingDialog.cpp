/*
 * Builds the fixed-size modal dialog that asks for a transfer's folder name, then judges the
 * trimmed text with TransferNaming when the button is pressed. Only an accepted name is stored in
 * the shared TransferName and closes the dialog with accept. Every other outcome shows a message
 * and keeps the dialog open with TransferName empty. An empty TransferName is how the transfer
 * window recognises a dialog closed without a name.
 */
#include "device/NamingDialog.h"

#include "base/Dialogs.h"
#include "device/DeviceGlobals.h"
#include "device/TransferNaming.h"
#include "uikit/LabelLook.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TForm15::TForm15(const QString& transferStore, Dialogs& dialogs, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint),
      m_transferStore(transferStore),
      m_dialogs(dialogs),
      m_cxLabel3(new QLabel(QStringLiteral("给传输的记录文件夹起个名字吧！"), this)),
      m_cxLabel1(new QLabel(
          QStringLiteral("建议给每一次的传输目录都起个有意义的名称，例如：8月18号的聊天记录"), this)),
      m_Edit1(new QLineEdit(this)),
      m_cxButton1(new QPushButton(QStringLiteral("就叫这个名"), this)) {
    setObjectName(QStringLiteral("Form15"));
    setWindowTitle(QStringLiteral("起个名吧"));
    setFixedSize(434, 110);
    setModal(true);
    QFont bold = m_cxLabel3->font();
    bold.setBold(true);
    m_cxLabel3->setFont(bold);
    setTextColor(m_cxLabel3, QColor(0x80, 0x00, 0x00));
    setTextColor(m_cxLabel1, Qt::gray);
    m_cxLabel3->setGeometry(12, 8, 410, 20);
    m_cxLabel1->setGeometry(12, 32, 410, 18);
    m_Edit1->setGeometry(12, 62, 300, 26);
    m_cxButton1->setGeometry(322, 61, 100, 28);
    // As the default button, it is pressed by Enter in the edit.
    m_cxButton1->setDefault(true);
    connect(m_cxButton1, &QPushButton::clicked, this, &TForm15::cxButton1Click);
}

void TForm15::cxButton1Click() {
    // Cleared first so that every early return below leaves no name behind.
    TransferName.clear();
    const QString t = m_Edit1->text().trimmed();
    switch (TransferNaming::check(m_transferStore, t)) {
        case TransferNaming::Verdict::Empty:
            m_dialogs.messageBox(this, QStringLiteral("警告"), QStringLiteral("起个名字吧！"),
                                 Dialogs::Icon::Warning, Dialogs::Buttons::Ok);
            m_Edit1->setFocus();
            return;
        case TransferNaming::Verdict::ForbiddenCharacter:
            m_dialogs.messageBox(this, QStringLiteral("错误"), TransferNaming::forbiddenMessage(),
                                 Dialogs::Icon::Error, Dialogs::Buttons::Ok);
            return;
        case TransferNaming::Verdict::Exists:
            // When existing names are refused, the user is told and focus goes back to the edit
            // for another name.
            if (m_refuseExisting) {
                m_dialogs.messageBox(this, QStringLiteral("警告"),
                                     QStringLiteral("已存在同名目录，请换一个名字！"), Dialogs::Icon::Warning,
                                     Dialogs::Buttons::Ok);
                m_Edit1->setFocus();
                return;
            }
            // Otherwise overwriting needs an explicit OK; any other answer keeps the dialog open
            // with no name stored.
            if (m_dialogs.messageBox(this, QStringLiteral("警告"),
                                     QStringLiteral("已存在同名目录，需要覆盖吗？"), Dialogs::Icon::Warning,
                                     Dialogs::Buttons::OkCancel) != Dialogs::Answer::Ok)
                return;
            break;
        case TransferNaming::Verdict::Accepted:
            break;
    }
    TransferName = t;
    accept();
}
