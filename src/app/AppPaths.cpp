/*
 * Resolves the program's folders through Qt, with native separators on the ones the user sees.
 */
#include "app/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace AppPaths {

QString executableFolder() {
    return QCoreApplication::applicationDirPath();
}

QString settingsFilePath() {
    // The settings file sits beside the executable, so it moves with the program folder.
    return QDir(executableFolder()).filePath(QStringLiteral("VeskWX.Dat"));
}

QString documentsFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Empty when the platform reports no documents location; the home folder is used instead.
    if (folder.isEmpty())
        folder = QDir::homePath();
    return QDir::toNativeSeparators(folder);
}

QString tempFolder() {
    return QDir::toNativeSeparators(QDir::tempPath());
}

}  // namespace AppPaths
