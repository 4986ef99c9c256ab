/*
 * Builds a RIFF WAV image of 16-bit PCM in memory and writes it through a temporary file. bytes()
 * puts the 44-byte header, little-endian, in front of every sample. write() calls bytes() and
 * writes the image to path plus ".part". It renames that file over path only when both the write
 * and the close succeeded, so the final name never holds a partial file.
 */
#include "WavWriter.h"

#include <cstdint>
#include <cstdio>

namespace {

// Little-endian, low byte first: 8000 (0x1F40) becomes 40 1F 00 00.
void putU32(std::vector<unsigned char>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

void putU16(std::vector<unsigned char>& out, std::uint16_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

void putTag(std::vector<unsigned char>& out, const char* tag) {
    out.insert(out.end(), tag, tag + 4);
}

}  // namespace

std::vector<unsigned char> WavWriter::bytes(const std::vector<std::int16_t>& samples, int sampleRate,
                                            int channels) {
    // Sizes past 32 bits would wrap in the header and describe less than the file holds.
    const std::uint64_t totalData = std::uint64_t{samples.size()} * 2;
    // 36 is the header size apart from the 8-byte RIFF preamble. The limit keeps 36 + dataBytes,
    // the RIFF size field, within 32 bits.
    if (totalData > std::uint64_t{UINT32_MAX} - 36)
        return {};
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(totalData);
    // Bytes per frame: mono gives 2, so at 8000 Hz the byte rate written below is 16000.
    const std::uint16_t blockAlign = static_cast<std::uint16_t>(channels * 2);
    std::vector<unsigned char> bytes;
    bytes.reserve(44 + dataBytes);
    putTag(bytes, "RIFF");
    putU32(bytes, 36 + dataBytes);
    putTag(bytes, "WAVE");
    putTag(bytes, "fmt ");
    putU32(bytes, 16);
    putU16(bytes, 1);  // PCM
    putU16(bytes, static_cast<std::uint16_t>(channels));
    putU32(bytes, static_cast<std::uint32_t>(sampleRate));
    putU32(bytes, static_cast<std::uint32_t>(sampleRate) * blockAlign);
    putU16(bytes, blockAlign);
    putU16(bytes, 16);
    putTag(bytes, "data");
    putU32(bytes, dataBytes);
    // The unsigned cast keeps the two's-complement bits, so -1 is written as FF FF.
    for (std::int16_t s : samples)
        putU16(bytes, static_cast<std::uint16_t>(s));
    return bytes;
}

bool WavWriter::write(const std::string& path, const std::vector<std::int16_t>& samples, int sampleRate,
                      int channels) {
    const std::vector<unsigned char> bytes = WavWriter::bytes(samples, sampleRate, channels);
    if (bytes.empty())
        return false;

    const std::string partial = path + ".part";
    // Made afresh: a stale file or a planted link of that name is removed, never written through.
    std::remove(partial.c_str());
    // "x" (C11 exclusive mode) makes fopen fail if the name exists again by now, so such a file is
    // not reused.
    std::FILE* file = std::fopen(partial.c_str(), "wbx");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool closed = std::fclose(file) == 0;
    // On any failure the partial file is removed and the target is left as it was.
    if (!written || !closed || std::rename(partial.c_str(), path.c_str()) != 0) {
        std::remove(partial.c_str());
        return false;
    }
    return true;
}
