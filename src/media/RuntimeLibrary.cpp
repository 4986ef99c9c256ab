/*
 * Wraps one QLibrary. load tries the file in firstFolder and then hands the bare platform file
 * name to the system search. resolve gives null while nothing is loaded, and the destructor
 * unloads.
 */
#include "media/RuntimeLibrary.h"

#include <QDir>
#include <QFileInfo>

RuntimeLibrary::~RuntimeLibrary() {
    unload();
}

QString RuntimeLibrary::fileName(const QString& baseName) {
#if defined(Q_OS_WIN)
    return baseName + QStringLiteral(".dll");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("lib") + baseName + QStringLiteral(".dylib");
#else
    return QStringLiteral("lib") + baseName + QStringLiteral(".so");
#endif
}

bool RuntimeLibrary::load(const QString& baseName, const QString& firstFolder) {
    // Any earlier library is unloaded first, so an instance holds at most one.
    unload();
    const QString name = fileName(baseName);
    const QString besideProgram = QDir(firstFolder).filePath(name);
    // An empty folder skips this step, and a failed load here still falls through to the system
    // search.
    if (!firstFolder.isEmpty() && QFileInfo::exists(besideProgram)) {
        m_library.setFileName(besideProgram);
        if (m_library.load())
            return true;
    }
    m_library.setFileName(name);
    return m_library.load();
}

QFunctionPointer RuntimeLibrary::resolve(const char* symbol) {
    return m_library.isLoaded() ? m_library.resolve(symbol) : nullptr;
}

void RuntimeLibrary::unload() {
    if (m_library.isLoaded())
        m_library.unload();
}
