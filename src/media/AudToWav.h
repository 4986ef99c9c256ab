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

// How a voice conversion ended. The voice player and the exported pages each put it in their own
// words (voiceOutcomeMessage, the pages' result codes).
enum class VoiceOutcome {
    Converted,       // the WAV file was written
    Missing,         // no voice file, or one refused for its size
    TooLarge,        // refused for its size before any conversion (the export's own check)
    NoWav,           // the converter wrote no WAV
    NoAmrFile,       // the AMR file for the converter could not be written
    NoLibrary,       // the converter library did not load
    NoLibraryEntry,  // the library lacks the converter's function
    NoSilkDecoder,   // SILK, but Node or silk-wasm is missing
    SilkDamaged,     // SILK data that does not decode
};

// A conversion's outcome and the temporary WAV file it wrote.
struct WavFile {
    VoiceOutcome outcome = VoiceOutcome::Missing;
    QString path;  // set when converted
    bool converted() const { return outcome == VoiceOutcome::Converted; }
};

// Converts a voice message file (".aud": AMR frames without the file header) to a temporary WAV
// file through the converter library.
WavFile AudToWav(const QString& audPath, const AudConversion& how);

// The converter library's file name on this platform.
QString audLibraryFileName();
// Larger voice files are refused.
inline constexpr qint64 kAudMaxBytes = 99000;
