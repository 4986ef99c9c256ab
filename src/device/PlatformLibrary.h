#pragma once

#include <QString>

// The one place that loads the device libraries at run time (dlopen/dlsym on this platform) and
// knows where the platform keeps them.
namespace PlatformLibrary {
using Handle = void*;

// Loads a library by its full path; null when it does not load.
Handle load(const QString& path);
// An exported entry by name; null when the library lacks it.
void* resolve(Handle library, const char* name);
void release(Handle library);

// The folder under which "Apple/..." holds the device libraries: the variable
// "CommonProgramFiles" when set, else the folder the program installs its device libraries in
// (the executable's folder).
QString commonProgramFiles();
// A library's file name by this platform's convention ("libX.so" for "X").
QString fileName(const QString& baseName);
}  // namespace PlatformLibrary
