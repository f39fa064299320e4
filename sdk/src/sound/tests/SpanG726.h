// An independent G.726 codec (spandsp's) for the tests of voice comments, and the packing
// of its codes as voice comments store them.
#pragma once

#include <cstdint>
#include <vector>

#include <spandsp.h>

namespace g726test {

// spandsp's codec at 16 kbit/s on 16-bit linear samples, one code per byte.
class SpanCodec {
public:
    SpanCodec() : state_(g726_init(nullptr, 16000, G726_ENCODING_LINEAR, G726_PACKING_NONE)) {}
    ~SpanCodec() { g726_free(state_); }
    SpanCodec(const SpanCodec&) = delete;
    SpanCodec& operator=(const SpanCodec&) = delete;

    std::vector<std::uint8_t> Encode(const std::vector<std::int16_t>& samples)
    {
        std::vector<std::uint8_t> codes(samples.size());
        const int n = g726_encode(state_, codes.data(), samples.data(), static_cast<int>(samples.size()));
        codes.resize(static_cast<std::size_t>(n));
        return codes;
    }
    std::vector<std::int16_t> Decode(const std::vector<std::uint8_t>& codes)
    {
        std::vector<std::int16_t> samples(codes.size());
        const int n = g726_decode(state_, samples.data(), codes.data(), static_cast<int>(codes.size()));
        samples.resize(static_cast<std::size_t>(n));
        return samples;
    }

private:
    g726_state_t* state_;
};

// Four codes to a byte, the first in the two most significant bits.
inline std::vector<std::uint8_t> Pack(const std::vector<std::uint8_t>& codes)
{
    std::vector<std::uint8_t> bytes((codes.size() + 3) / 4, 0);
    for (std::size_t i = 0; i < codes.size(); ++i)
        bytes[i / 4] = static_cast<std::uint8_t>(bytes[i / 4] | (codes[i] & 3u) << (6 - 2 * (i % 4)));
    return bytes;
}

}  // namespace g726test
