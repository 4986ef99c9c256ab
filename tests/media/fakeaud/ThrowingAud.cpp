// A converter that writes its WAV file and then throws out of the call.
#include <cstdio>
#include <stdexcept>

// Writes its header bytes to the given WAV path and then throws, so the caller is left with both a
// file in place and an exception to catch.
extern "C" __attribute__((visibility("default"))) int Aud2Wav(const char*, const char* wavPath, const char*) {
    static const unsigned char header[44] = {'R', 'I', 'F',  'F',  36,  0,   0,    0,    'W', 'A', 'V',
                                             'E', 'f', 'm',  't',  ' ', 16,  0,    0,    0,   1,   0,
                                             1,   0,   0x40, 0x1F, 0,   0,   0x80, 0x3E, 0,   0,   2,
                                             0,   16,  0,    'd',  'a', 't', 'a',  0,    0,   0,   0};
    // Whether or not the file opens, the throw below is reached. The file is closed before
    // throwing, so the bytes are on disk by then.
    if (std::FILE* f = std::fopen(wavPath, "wb")) {
        std::fwrite(header, 1, sizeof header, f);
        std::fclose(f);
    }
    throw std::runtime_error("converter failure");
}
