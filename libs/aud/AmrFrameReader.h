#pragma once

#include <cstddef>

// AmrFrameReader: walks the frames of an AMR narrow-band storage file (RFC 4867, section 5) and
// says why it stopped, so a damaged or foreign file is never decoded past its first bad byte.
class AmrFrameReader {
  public:
    enum class Stop { None, End, NotAmr, Truncated, UnknownFrameType, BadHeaderBits };

    // The whole file, magic included.
    AmrFrameReader(const unsigned char* data, std::size_t size);

    // The next frame, its header byte included; false once the reader has stopped.
    bool next(const unsigned char*& frame, std::size_t& frameSize);
    Stop stop() const { return m_stop; }

    // Storage size of a frame of this type, header byte included; 0 for types without one.
    static std::size_t frameSize(unsigned frameType);

  private:
    const unsigned char* m_data;
    std::size_t m_size;
    std::size_t m_offset = 0;
    Stop m_stop = Stop::None;
};
