// The converter library's one export.
#include "AmrToWav.h"
#include "aud/AudInterface.h"

#include <cstring>
#include <exception>

// Returns an AudResult code; whatever amrFileToWav returns is passed through unchanged.
extern "C" __attribute__((visibility("default"))) int Aud2Wav(const char* amrPath, const char* wavPath,
                                                              const char* accessString) {
    // The null checks come first, so strcmp never sees a null pointer.
    if (!amrPath || !wavPath || !accessString)
        return AudBadArguments;
    if (std::strcmp(accessString, AUD_ACCESS_STRING) != 0)
        return AudAccessRefused;
    // Nothing may escape a C export.
    try {
        return amrFileToWav(amrPath, wavPath);
    } catch (const std::exception&) {
        // A standard exception thrown during conversion is reported as a write failure and does
        // not cross the C boundary.
        return AudCannotWrite;
    }
}
