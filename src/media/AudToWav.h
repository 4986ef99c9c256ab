#pragma once

#include <QString>

#include <functional>

// How one voice conversion runs: where the converter library and the temporary files are, and how
// it talks to the window that started it.
struct AudConversion {
    QString libraryFolder;  // searched first for the converter library (the program's own folder)
    QString tempFolder;     // where the ".amr" and ".wav" files are made
    std::function<void(const QString&)> warn;  // shows a refusal to the user
    std::function<void()> processEvents;       // lets pending window events run

    // The program's own folder and the system's temporary folder, no window hooks.
    static AudConversion forProgram();
};

// Converts a voice message file (".aud": AMR frames without the file header) to a temporary WAV
// file through the converter library. Returns the WAV path, or a result code of one character:
// "0" missing or oversized file, "1" no WAV written, "2" AMR file not written, "6" converter
// library not loaded, "7" converter export missing.
QString AudToWav(const QString& audPath, const AudConversion& how);

// A result of two characters or fewer is a code; anything longer is the WAV path.
bool isAudCode(const QString& result);
// The error text the voice player shows for a code; empty for anything else.
QString audCodeMessage(const QString& code);
// The converter library's file name on this platform.
QString audLibraryFileName();
// Larger voice files are refused.
inline constexpr qint64 kAudMaxBytes = 99000;
