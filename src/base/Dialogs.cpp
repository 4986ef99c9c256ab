#include "base/Dialogs.h"

#include <QDir>
#include <QFileInfo>

void Dialogs::warning(QWidget* parent, const QString& text) {
    messageBox(parent, QStringLiteral("警告"), text, Icon::Warning, Buttons::Ok);
}

void Dialogs::error(QWidget* parent, const QString& text) {
    messageBox(parent, QStringLiteral("错误"), text, Icon::Error, Buttons::Ok);
}

void Dialogs::error(QWidget* parent, const QString& text, const QString& detail) {
    error(parent, text + QLatin1Char('\r') + detail);
}

void Dialogs::information(QWidget* parent, const QString& text) {
    messageBox(parent, QStringLiteral("提示"), text, Icon::Information, Buttons::Ok);
}

bool Dialogs::confirmReplace(QWidget* parent, const QString& chosenPath, const QString& writtenPath) {
    // The save dialog asked about the name it returned; an extension added or replaced afterwards
    // names another file, which is asked about here.
    if (QFileInfo(chosenPath).absoluteFilePath() == QFileInfo(writtenPath).absoluteFilePath() ||
        !QFileInfo::exists(writtenPath))
        return true;
    return messageBox(parent, QStringLiteral("确认另存为"),
                      QStringLiteral("%1 已存在。\r要替换它吗？").arg(QDir::toNativeSeparators(writtenPath)),
                      Icon::Question, Buttons::YesNo) == Answer::Yes;
}
