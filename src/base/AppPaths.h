#pragma once

#include <QString>

// Where the program finds its own folders on this platform.
namespace AppPaths {
QString executableFolder();
QString settingsFilePath();  // "VeskWX.Dat" beside the executable
QString documentsFolder();   // the user's documents folder, no trailing separator
// A private folder of this run (mode 0700) inside the system's temporary folder, removed when the
// program ends; no trailing separator.
QString tempFolder();
}  // namespace AppPaths
