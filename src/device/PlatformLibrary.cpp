/*
 * Wraps dlopen, dlsym and dlclose behind a handle type, and works out where the device libraries
 * live and how their files are named.
 */
#include "device/PlatformLibrary.h"

#include <QCoreApplication>
#include <QFile>

#include <dlfcn.h>

namespace PlatformLibrary {

Handle load(const QString& path) {
    // RTLD_NOW makes a library with unresolved symbols fail here rather than at a later call.
    // RTLD_LOCAL keeps its symbols from serving libraries loaded afterwards.
    return dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
}

void* resolve(Handle library, const char* name) {
    // A null handle yields null without calling dlsym.
    return library ? dlsym(library, name) : nullptr;
}

void release(Handle library) {
    if (library)
        dlclose(library);
}

QString commonProgramFiles() {
    const QString fromEnvironment = qEnvironmentVariable("CommonProgramFiles");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
}

QString fileName(const QString& baseName) {
    return QStringLiteral("lib") + baseName + QStringLiteral(".so");
}

}  // namespace PlatformLibrary
