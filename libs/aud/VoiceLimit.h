#pragma once

#include <cstdint>

// The longest voice message a converter decodes. A real message lasts a minute or two; a crafted
// file of empty frames (one byte for 20 ms) would otherwise inflate to gigabytes of samples and
// past the 4 GiB a WAV header can describe. Every converter checks its decoded length against
// this before it writes anything.
namespace VoiceLimit {

inline constexpr std::uint64_t kMaxSeconds = 600;

inline constexpr bool allows(std::uint64_t samples, std::uint32_t sampleRate) {
    return sampleRate > 0 && samples <= kMaxSeconds * sampleRate;
}

}  // namespace VoiceLimit
