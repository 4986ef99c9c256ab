#include "base/Dialogs.h"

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
