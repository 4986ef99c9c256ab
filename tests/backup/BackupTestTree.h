#pragma once

#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QString>

// Every file below a folder with its bytes, by relative path; sub-folders listed with a trailing
// "/", so that two trees compare equal only when files, bytes and folders all match.
inline QMap<QString, QByteArray> treeOf(const QString& folder, const QString& skipPrefix = {}) {
    QMap<QString, QByteArray> tree;
    const QDir base(folder);
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QString relative = base.relativeFilePath(it.filePath());
        if (!skipPrefix.isEmpty() && (relative + "/").startsWith(skipPrefix))
            continue;
        if (it.fileInfo().isDir() && !it.fileInfo().isSymLink()) {
            tree.insert(relative + "/", {});
        } else {
            QFile file(it.filePath());
            file.open(QIODevice::ReadOnly);
            tree.insert(relative, file.readAll());
        }
    }
    return tree;
}
