// Little-endian writers for the WAVE files the media tests and the media fuzz target make
// by hand.
#pragma once

#include <cstdint>
#include <vector>

namespace mcitest {

using Bytes = std::vector<std::uint8_t>;

inline void Put16(Bytes& b, std::uint32_t v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void Put32(Bytes& b, std::uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
inline void PutTag(Bytes& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }

// The "fmt " chunk of PCM samples: `channels` interleaved samples of `bits` each, `rate`
// frames a second.
inline void PutPcmFormat(Bytes& b, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits)
{
    const std::uint32_t align = channels * (bits / 8u);
    PutTag(b, "fmt ");
    Put32(b, 16);
    Put16(b, 1);             // PCM
    Put16(b, channels);
    Put32(b, rate);
    Put32(b, rate * align);  // bytes per second
    Put16(b, align);         // block alignment
    Put16(b, bits);
}

// The 44 bytes before the samples of a PCM WAVE file with nothing between its format and
// its `dataBytes` of samples.
inline Bytes PcmWaveHead(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits, std::uint32_t dataBytes)
{
    Bytes b;
    PutTag(b, "RIFF");
    Put32(b, 36 + dataBytes);
    PutTag(b, "WAVE");
    PutPcmFormat(b, channels, rate, bits);
    PutTag(b, "data");
    Put32(b, dataBytes);
    return b;
}

}  // namespace mcitest
