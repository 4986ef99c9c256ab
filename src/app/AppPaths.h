#pragma once

#include <QString>

// Where the program finds its own folders on this platform.
namespace AppPaths {
QString executableFolder();
QString settingsFilePath();  // "VeskWX.Dat" beside the executable
QString documentsFolder();   // the user's documents folder, no trailing separator
QString tempFolder();        // the temporary folder, no trailing separator
}  // namespace AppPaths
