#include "AmrFrameReader.h"

#include <cstring>

namespace {
constexpr char kMagic[] = "#!AMR\n";
constexpr std::size_t kMagicSize = sizeof(kMagic) - 1;
constexpr unsigned kNoData = 15;
}  // namespace

AmrFrameReader::AmrFrameReader(const unsigned char* data, std::size_t size) : m_data(data), m_size(size) {
    // "#!AMR-WB\n" and "#!AMR_MC1.0\n" differ from the single-channel narrow-band magic in its sixth byte.
    if (size < kMagicSize || std::memcmp(data, kMagic, kMagicSize) != 0)
        m_stop = Stop::NotAmr;
    else
        m_offset = kMagicSize;
}

std::size_t AmrFrameReader::frameSize(unsigned frameType) {
    // Speech bits of modes 4.75k to 12.2k and SID, rounded up to bytes, plus the header byte.
    static constexpr std::size_t kSizes[9] = {13, 14, 16, 18, 20, 21, 27, 32, 6};
    if (frameType < 9)
        return kSizes[frameType];
    if (frameType == kNoData)
        return 1;
    return 0;
}

bool AmrFrameReader::next(const unsigned char*& frame, std::size_t& size) {
    if (m_stop != Stop::None)
        return false;
    if (m_offset == m_size) {
        m_stop = Stop::End;
        return false;
    }
    const unsigned header = m_data[m_offset];
    // The storage format keeps the F bit and both padding bits zero; anything else is not AMR.
    if ((header & 0x83u) != 0) {
        m_stop = Stop::BadHeaderBits;
        return false;
    }
    const std::size_t bytes = frameSize((header >> 3) & 0x0Fu);
    if (bytes == 0) {
        m_stop = Stop::UnknownFrameType;
        return false;
    }
    if (m_size - m_offset < bytes) {
        m_stop = Stop::Truncated;
        return false;
    }
    frame = m_data + m_offset;
    size = bytes;
    m_offset += bytes;
    return true;
}
