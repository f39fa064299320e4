// The only code of the SDK that calls the JPEG codec. Input and output stay in memory; the
// codec's errors come back as codes, never as jumps or exceptions through the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "win/types.h"

namespace qeljpeg {

// Where an APP1 segment's payload (after its two length bytes) lies in the scanned bytes.
struct Segment {
    std::size_t offset = 0;
    std::size_t length = 0;
};

// Reads the JPEG header (up to the start of the scan) and lists every APP1 payload in file
// order. 0; 3 when the header is damaged or ends early (a length that points past the end,
// a segment length below 2, a missing frame).
LONG ScanApp1(std::span<const std::uint8_t> jpeg, std::vector<Segment>& app1);

// Compresses width × height RGB pixels (rows top-down, 3 bytes each) as a baseline JPEG at
// the given quality (outside 0..100: 75), with the APP1 payloads written right after the
// JFIF header. 0; 2 when the codec fails or a payload is too long for a segment; 5 without
// memory.
LONG CompressRgb(std::span<const std::uint8_t> rgb, std::uint32_t width, std::uint32_t height, int quality,
                 std::span<const std::span<const std::uint8_t>> app1, std::vector<std::uint8_t>& out);

// The longest payload one APP1 segment takes.
inline constexpr std::size_t kMaxSegmentPayload = 65533;

}  // namespace qeljpeg
