// The pixel record's PNG stream: 16-bit greyscale, not interlaced. Sample bytes go to and
// from the codec as the buffer holds them (no byte swapping), so the stream carries the
// sample bytes of the buffer it was made from. Nothing else of the SDK calls the codec.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "win/types.h"

namespace qelfff {

// Whether a stream of that many bytes could hold width × height samples at all: deflate
// cannot expand its input beyond a fixed ratio, so a record that claims more is refused
// before any memory is taken for its samples.
bool PngCouldHold(std::size_t streamBytes, std::uint32_t width, std::uint32_t height);

// Decodes a stream of exactly width × height samples into out (width × height × 2 bytes).
// 0; 4 when the stream is damaged, is not 16-bit greyscale without interlace, has other
// dimensions, or could not hold that many samples; 5 without memory.
LONG DecodePng16(std::span<const std::uint8_t> png, std::uint32_t width, std::uint32_t height,
                 std::span<std::uint8_t> out);

// Encodes width × height samples (width × height × 2 bytes) at the given compression level.
// 0; 4 when the codec fails or the sizes do not match; 5 without memory.
LONG EncodePng16(std::span<const std::uint8_t> samples, std::uint32_t width, std::uint32_t height, int level,
                 std::vector<std::uint8_t>& out);

}  // namespace qelfff
