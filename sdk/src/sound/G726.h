// The 16 kbit/s ADPCM decoder of ITU-T G.726: 2-bit codes in, linear samples out. Voice
// comments of the older image formats are stored this way, four codes to a byte.
#pragma once

#include <cstdint>
#include <span>

namespace qelsdk {

// One channel's decoder state, reset on construction. The state variables keep the
// widths and the fixed-point scales the algorithm gives them, so that every sample is
// the one the algorithm defines, bit for bit.
class CG726Decoder16 {
public:
    CG726Decoder16() { Reset(); }
    void Reset();

    // Decodes one 2-bit code (its low 2 bits; bit 1 is the sign) and returns the
    // reconstructed signal SR as the algorithm leaves it: a 16-bit word on the 14-bit
    // linear scale (full scale is +-8191), which an overloaded predictor can pass.
    int DecodeLinear14(unsigned code);
    // The same sample on the 16-bit scale (four times SR), held to the 16-bit range.
    std::int16_t Decode(unsigned code);
    // Decodes a stream of 2-bit codes, four to a byte, taken from the most significant
    // bits down, going on from the decoder's state: out must hold 4 samples per byte.
    void DecodeBytes(std::span<const std::uint8_t> codes, std::span<std::int16_t> out);

private:
    // Quantizer scale factor: fast (13 bits) and slow (19 bits) parts.
    int m_yu;
    int m_yl;
    // Speed control: short- and long-term averages of the code magnitude, and the
    // limited speed control parameter.
    int m_dms;
    int m_dml;
    int m_ap;
    // Predictor coefficients, 2 poles and 6 zeros, in units of 2^-14.
    int m_a[2];
    int m_b[6];
    // The last 6 quantized differences and the last 2 reconstructed samples, in the
    // algorithm's 11-bit floating format (sign, 4-bit exponent, 6-bit mantissa).
    int m_dq[6];
    int m_sr[2];
    // Signs of the last two partially reconstructed signals.
    int m_pk[2];
    // Tone detected.
    int m_td;
};

}  // namespace qelsdk
