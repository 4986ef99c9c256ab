#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QString>
#include <QStringList>

// What a folder holds at one moment, for comparing a folder before and after a run, or two
// folders: every entry below it but the folders (hidden ones, links, dangling links and FIFOs
// included) with its bytes, by path relative to the folder. A link to a file is read through;
// any other entry that is no plain file reads as empty.
namespace FolderSnapshot {

using Files = QMap<QString, QByteArray>;

enum class Folders {
    LeftOut,
    // Sub-folders listed with a trailing "/" and no bytes, so that two snapshots compare equal only
    // when their folders match too (an empty folder left behind counts).
    Listed,
};

// Paths starting with skipPrefix (relative, ending in "/") are left out.
inline Files take(const QString& folder, Folders folders = Folders::LeftOut, const QString& skipPrefix = {}) {
    Files files;
    const QDir base(folder);
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString relative = base.relativeFilePath(it.filePath());
        if (!skipPrefix.isEmpty() && (relative + "/").startsWith(skipPrefix))
            continue;
        if (info.isDir() && !info.isSymLink()) {
            if (folders == Folders::Listed)
                files.insert(relative + "/", {});
            continue;
        }
        // Only plain files are read: a FIFO or a device would block or never end. Anything else
        // (a link to a folder, a FIFO) is listed with no bytes, so that it is seen when it appears.
        QByteArray bytes;
        QFile file(it.filePath());
        if (info.isFile() && file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
        files.insert(relative, bytes);
    }
    return files;
}

// The relative paths of the files below folder, sorted.
inline QStringList paths(const QString& folder) {
    return take(folder).keys();
}

// What differs between two snapshots, one line a path ("only in expected", "only in actual", or
// both sizes); empty when they are equal.
inline QString difference(const Files& expected, const Files& actual) {
    QStringList lines;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        if (!actual.contains(it.key()))
            lines << "only in expected: " + it.key();
        else if (actual.value(it.key()) != it.value())
            lines << QString("differs: %1 (%2 bytes expected, %3 found)")
                         .arg(it.key())
                         .arg(it.value().size())
                         .arg(actual.value(it.key()).size());
    }
    for (auto it = actual.cbegin(); it != actual.cend(); ++it)
        if (!expected.contains(it.key()))
            lines << "only in actual: " + it.key();
    return lines.join('\n');
}

}  // namespace FolderSnapshot
