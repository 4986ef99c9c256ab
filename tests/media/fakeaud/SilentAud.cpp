// A converter that accepts the call and writes nothing.
#include "aud/AudInterface.h"

extern "C" __attribute__((visibility("default"))) int Aud2Wav(const char*, const char*, const char*) {
    return AudOk;
}
