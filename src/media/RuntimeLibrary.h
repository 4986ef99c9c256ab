#pragma once

#include <QLibrary>
#include <QString>

// RuntimeLibrary: the one place that loads a shared library at run time: by its base name, from a
// given folder first and then through the system's usual search, with C exports looked up by name.
class RuntimeLibrary {
  public:
    RuntimeLibrary() = default;
    RuntimeLibrary(const RuntimeLibrary&) = delete;
    RuntimeLibrary& operator=(const RuntimeLibrary&) = delete;
    ~RuntimeLibrary();

    // The file name this platform gives a library of that base name ("libAud.so" for "Aud").
    static QString fileName(const QString& baseName);

    bool load(const QString& baseName, const QString& firstFolder);
    QFunctionPointer resolve(const char* symbol);
    void unload();
    bool isLoaded() const { return m_library.isLoaded(); }

  private:
    QLibrary m_library;
};
