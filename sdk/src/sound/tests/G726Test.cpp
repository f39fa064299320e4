// The 16 kbit/s G.726 decoder against an independent codec: spandsp encodes a signal into
// 2-bit codes and decodes them into its own samples; the codes, packed four to a byte from
// the most significant bits down as voice comments store them, must decode here to the
// same samples, bit for bit.
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "SpanG726.h"
#include "sound/G726.h"

namespace {

using g726test::Pack;
using g726test::SpanCodec;
using qelsdk::CG726Decoder16;

// Signals at 8000 samples a second: a voice-like mix of tones with a rising and falling
// envelope, a sweep, silence, loud square waves and noise. None drives the decoder's
// reconstructed signal past its 16-bit word: there the algorithm wraps, and the
// independent codec computes on without.
std::vector<std::int16_t> Signal(int kind, std::size_t n)
{
    std::vector<std::int16_t> s(n);
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / 8000.0;
        double v = 0.0;
        switch (kind) {
        case 0:
            v = (std::sin(2 * M_PI * 220 * t) * 0.6 + std::sin(2 * M_PI * 1330 * t) * 0.3) * std::sin(M_PI * t / 0.75) *
                12000.0;
            break;
        case 1: v = std::sin(2 * M_PI * (100 + 1800 * t) * t) * 9000.0; break;
        case 2: v = 0.0; break;
        case 3: v = (i / 20) % 2 ? 16000.0 : -16000.0; break;
        default:
            seed = seed * 1103515245u + 12345u;
            v = static_cast<double>(static_cast<std::int16_t>(seed >> 16)) * 0.5;
            break;
        }
        s[i] = static_cast<std::int16_t>(std::lround(std::fmax(-32768.0, std::fmin(32767.0, v))));
    }
    return s;
}

TEST(G726Test, DecodesWhatAnIndependentEncoderMadeToItsOwnSamples)
{
    for (int kind = 0; kind <= 4; ++kind) {
        SCOPED_TRACE(kind);
        SpanCodec encoder;
        const std::vector<std::uint8_t> codes = encoder.Encode(Signal(kind, 12000));
        ASSERT_EQ(12000u, codes.size());
        SpanCodec decoder;
        const std::vector<std::int16_t> expected = decoder.Decode(codes);

        std::vector<std::int16_t> actual(codes.size());
        CG726Decoder16 ours;
        ours.DecodeBytes(Pack(codes), actual);
        for (std::size_t n = 0; n < codes.size(); ++n) ASSERT_EQ(expected[n], actual[n]) << "sample " << n;
    }
}

TEST(G726Test, FirstSamplesFromTheResetState)
{
    // y = 544: the levels are 2^((116 + 136) / 128) and 2^((365 + 136) / 128), as the
    // antilog truncates them: 3 and 15, four times that in 16 bits.
    const struct {
        unsigned code;
        int linear;
    } cases[] = {{0, 3}, {1, 15}, {2, -15}, {3, -3}};
    for (const auto& c : cases) {
        CG726Decoder16 decoder;
        EXPECT_EQ(c.linear, decoder.DecodeLinear14(c.code)) << "code " << c.code;
        decoder.Reset();
        EXPECT_EQ(c.linear * 4, decoder.Decode(c.code)) << "code " << c.code;
        SpanCodec span;
        EXPECT_EQ(c.linear * 4, span.Decode({static_cast<std::uint8_t>(c.code)}).at(0)) << "code " << c.code;
    }
}

TEST(G726Test, BytesAreDecodedFromTheirMostSignificantCodeDown)
{
    // 0x1B holds the codes 0, 1, 2, 3 in that order.
    const std::vector<std::uint8_t> bytes = {0x1B, 0xE4};
    std::vector<std::int16_t> samples(8);
    CG726Decoder16 decoder;
    decoder.DecodeBytes(bytes, samples);

    SpanCodec span;
    EXPECT_EQ(span.Decode({0, 1, 2, 3, 3, 2, 1, 0}), samples);
}

TEST(G726Test, ResetStartsOver)
{
    SpanCodec encoder;
    const std::vector<std::uint8_t> bytes = Pack(encoder.Encode(Signal(0, 256)));
    std::vector<std::int16_t> first(256), second(256);
    CG726Decoder16 decoder;
    decoder.DecodeBytes(bytes, first);
    decoder.Reset();
    decoder.DecodeBytes(bytes, second);
    EXPECT_EQ(first, second);
}

}  // namespace
