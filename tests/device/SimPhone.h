#pragma once

// Test set-up for the simulated phone: points the binding at one of the simulated library layouts
// and the simulated library at a control folder, and builds phone folders.

#include "simdevice/SimControl.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtTest>

namespace simphone {

inline QString layout(const char* name) {
    return QStringLiteral(TALVIK_SIMDEVICE_ROOT) + "/" + name;
}

// Uses a simulated library layout for the next binding.
inline void useLayout(const char* name) {
    qputenv("CommonProgramFiles", layout(name).toUtf8());
}

// Sets the control folder; must happen before the first subscription of the process.
inline simdevice::SimControl control(const QTemporaryDir& folder) {
    qputenv(simdevice::SimControl::environmentVariable(), folder.path().toUtf8());
    return simdevice::SimControl(folder.path().toStdString());
}

inline void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), qint64(content.size()));
}

// Bytes that differ from position to position, so a misplaced piece shows.
inline QByteArray pattern(int size, int seed = 7) {
    QByteArray bytes(size, '\0');
    quint32 state = static_cast<quint32>(seed) * 2654435761u + 1;
    for (int i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        bytes[i] = static_cast<char>(state >> 24);
    }
    return bytes;
}

}  // namespace simphone
