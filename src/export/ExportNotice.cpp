/*
 * A label that stays hidden until showWritten, then shows how many messages an export wrote and to
 * which file, with a link; activating the link opens that file's folder through the Dialogs given
 * at construction.
 */
#include "export/ExportNotice.h"

#include "base/Dialogs.h"

#include <QDir>
#include <QFileInfo>

ExportNotice::ExportNotice(Dialogs& dialogs, QWidget* parent) : QLabel(parent), m_dialogs(dialogs) {
    setObjectName(QStringLiteral("exportNotice"));
    setTextFormat(Qt::RichText);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // Every link in the label opens the folder; its href is not looked at.
    connect(this, &QLabel::linkActivated, this, [this] { openFolder(); });
    hide();
}

QString ExportNotice::writtenText(int messages, const QString& file) {
    return QStringLiteral("已导出 %1 条记录到 %2").arg(messages).arg(QFileInfo(file).fileName());
}

void ExportNotice::showWritten(int messages, const QString& file) {
    m_folder = QFileInfo(file).absolutePath();
    // File names come from the user and may hold markup characters: escaped, never markup.
    setText(writtenText(messages, file).toHtmlEscaped() +
            QStringLiteral(" <a href=\"folder\">打开文件夹</a>"));
    setToolTip(QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath()));
    show();
}

void ExportNotice::openFolder() {
    // Does nothing before the first showWritten, while the folder is still empty.
    if (!m_folder.isEmpty())
        m_dialogs.openFolder(m_folder);
}
