#pragma once

// The converter library's contract, shared by the library and every caller: the export's name and
// signature and the access string both sides agree on.

#ifdef __cplusplus
extern "C" {
#endif

// Reads the AMR file at amrPath (RFC 4867 single-channel storage format) and writes a 16-bit mono
// 8000 Hz PCM WAV file at wavPath. Paths are in the file system's encoding. Returns 0 when the WAV
// file was written; callers judge success by the file's existence alone.
typedef int (*Aud2WavFunction)(const char* amrPath, const char* wavPath, const char* accessString);

#ifdef __cplusplus
}
#endif

#define AUD_EXPORT_NAME "Aud2Wav"
#define AUD_LIBRARY_BASE_NAME "Aud"
// A caller without this string is refused; 16 decimal digits.
#define AUD_ACCESS_STRING "4719038265170493"

// Return values of the export, for diagnostics.
enum AudResult {
    AudOk = 0,
    AudBadArguments = 1,
    AudAccessRefused = 2,
    AudCannotRead = 3,
    AudNotAmr = 4,
    AudNoFrames = 5,
    AudCannotWrite = 6,
    AudDecoderUnavailable = 7,
    AudTooLong = 8,  // longer than any voice message; nothing written
};
