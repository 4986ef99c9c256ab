#include "AmrToWav.h"

#include "AmrFrameReader.h"
#include "VoiceLimit.h"
#include "WavWriter.h"
#include "aud/AudInterface.h"

#include <opencore-amrnb/interf_dec.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

namespace {
constexpr int kSampleRate = 8000;
constexpr int kFrameSamples = 160;  // 20 ms
}  // namespace

int amrFileToWav(const std::string& amrPath, const std::string& wavPath) {
    std::ifstream in(amrPath, std::ios::binary);
    if (!in)
        return AudCannotRead;
    const std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());

    AmrFrameReader reader(data.data(), data.size());
    if (reader.stop() == AmrFrameReader::Stop::NotAmr)
        return AudNotAmr;

    // Frames are counted before anything is decoded, so an oversized message costs no memory.
    std::uint64_t frames = 0;
    {
        AmrFrameReader counter(data.data(), data.size());
        const unsigned char* frame = nullptr;
        std::size_t frameSize = 0;
        while (counter.next(frame, frameSize)) {
            if (!VoiceLimit::allows(++frames * kFrameSamples, kSampleRate))
                return AudTooLong;
        }
    }

    void* decoder = Decoder_Interface_init();
    if (!decoder)
        return AudDecoderUnavailable;
    std::vector<std::int16_t> samples;
    samples.reserve(frames * kFrameSamples);
    const unsigned char* frame = nullptr;
    std::size_t frameSize = 0;
    short block[kFrameSamples];
    // A damaged tail (a copy cut short, a stray byte) keeps the speech before it: the user hears
    // what survived rather than nothing.
    while (reader.next(frame, frameSize)) {
        Decoder_Interface_Decode(decoder, frame, block, 0);
        samples.insert(samples.end(), block, block + kFrameSamples);
    }
    Decoder_Interface_exit(decoder);

    if (samples.empty())
        return AudNoFrames;
    return WavWriter::write(wavPath, samples, kSampleRate, 1) ? AudOk : AudCannotWrite;
}
