#include "base/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace AppPaths {

QString executableFolder() {
    return QCoreApplication::applicationDirPath();
}

QString settingsFilePath() {
    return QDir(executableFolder()).filePath(QStringLiteral("VeskWX.Dat"));
}

QString documentsFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    return QDir::toNativeSeparators(folder);
}

QString tempFolder() {
    // One private folder (mode 0700) per run inside the system's: the files made there have
    // predictable names, so nobody else may plant a link in their place or read them. Removed
    // with everything in it when the program ends.
    static const QTemporaryDir folder(QDir(QDir::tempPath()).filePath(QStringLiteral("talvik-XXXXXX")));
    if (folder.isValid())
        return QDir::toNativeSeparators(folder.path());
    // Files in the shared folder are still made afresh, never written through a planted link.
    qWarning("no private temporary folder could be made; using %s", qUtf8Printable(QDir::tempPath()));
    return QDir::toNativeSeparators(QDir::tempPath());
}

}  // namespace AppPaths
