// The 16 kbit/s G.726 decoder against a reference written here in the algorithm's own
// terms: every variable held as an unsigned bit pattern of its stated width, every block
// (FMULT, ACCUM, MIX, ANTILOG, FILTA to FILTE, UPA1, UPA2, UPB, LIMA to LIMD, TONE,
// TRANS, TRIGA, TRIGB) computed with the modular arithmetic and sign extensions the
// algorithm gives, from its tables for 2-bit codes. The decoder under test computes with
// signed integers instead, so the two agree only if both follow the algorithm.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "sound/G726.h"

namespace {

using qelsdk::CG726Decoder16;

// ---- the reference ----------------------------------------------------------------------------

// Tables for the 2-bit codes I = 0, 1, 2, 3 (bit 1 the sign; 0 and 3 the small steps).
// DQLN: log2 of the reconstruction level minus the scale, 12-bit TC, units of 2^-7.
constexpr std::uint32_t kRefDqln[4] = {116, 365, 365, 116};
// W: scale factor multipliers, 12-bit TC, units of 2^-4 (-1.375 and 27.4375).
constexpr std::uint32_t kRefW[4] = {4096 - 22, 439, 439, 4096 - 22};
// F: transition weights.
constexpr std::uint32_t kRefF[4] = {0, 7, 7, 0};

std::uint32_t BitLen(std::uint32_t v)
{
    std::uint32_t n = 0;
    for (; v; v >>= 1) ++n;
    return n;
}

std::int32_t Signed16(std::uint32_t v)
{
    return v >= 32768 ? static_cast<std::int32_t>(v) - 65536 : static_cast<std::int32_t>(v);
}

// The negative of a 16-bit pattern shifted right by n with its sign extended: the leak
// terms of the coefficient updates.
std::uint32_t NegShift16(std::uint32_t v, int n)
{
    const std::uint32_t extended = (v >> 15) == 0 ? v >> n : (v >> n) + (65536 - (65536u >> n));
    return (65536 - extended) & 65535;
}

struct Reference {
    std::uint32_t yu = 544, yl = 34816, dms = 0, dml = 0, ap = 0;
    std::uint32_t a1 = 0, a2 = 0, b[6] = {0, 0, 0, 0, 0, 0};
    std::uint32_t dq[6] = {32, 32, 32, 32, 32, 32}, sr1 = 32, sr2 = 32;
    std::uint32_t pk1 = 0, pk2 = 0, td = 0;

    static std::uint32_t Fmult(std::uint32_t an, std::uint32_t srn)
    {
        const std::uint32_t ans = an >> 15;
        const std::uint32_t anmag = ans == 0 ? an >> 2 : (16384 - (an >> 2)) & 8191;
        const std::uint32_t anexp = BitLen(anmag);
        const std::uint32_t anmant = anmag == 0 ? 32 : (anmag << 6) >> anexp;
        const std::uint32_t srns = srn >> 10, srnexp = (srn >> 6) & 15, srnmant = srn & 63;
        const std::uint32_t wans = srns ^ ans;
        const std::uint32_t wanexp = srnexp + anexp;
        const std::uint32_t wanmant = ((srnmant * anmant) + 48) >> 4;
        const std::uint32_t wanmag =
            wanexp <= 26 ? (wanmant << 7) >> (26 - wanexp) : ((wanmant << 7) << (wanexp - 26)) & 32767;
        return wans == 0 ? wanmag : (65536 - wanmag) & 65535;
    }

    static std::uint32_t Float(std::uint32_t sign, std::uint32_t mag)
    {
        const std::uint32_t exp = BitLen(mag);
        const std::uint32_t mant = mag == 0 ? 32 : (mag << 6) >> exp;
        return (sign << 10) + (exp << 6) + mant;
    }

    // The reconstructed signal SR as a 16-bit pattern.
    std::uint32_t Step(std::uint32_t i)
    {
        // ACCUM
        std::uint32_t sezi = 0;
        for (int k = 0; k < 6; ++k) sezi = (sezi + Fmult(b[k], dq[k])) & 65535;
        const std::uint32_t sei = (sezi + Fmult(a2, sr2) + Fmult(a1, sr1)) & 65535;
        const std::uint32_t sez = sezi >> 1, se = sei >> 1;
        // LIMA, MIX
        const std::uint32_t al = ap >= 256 ? 64 : ap >> 2;
        const std::uint32_t dif = (yu + 16384 - (yl >> 6)) & 16383;
        const std::uint32_t difs = dif >> 13;
        const std::uint32_t difm = difs ? (16384 - dif) & 8191 : dif;
        const std::uint32_t prodm = (difm * al) >> 6;
        const std::uint32_t prod = difs ? (16384 - prodm) & 16383 : prodm;
        const std::uint32_t y = ((yl >> 6) + prod) & 8191;
        // RECONST, ADDA, ANTILOG
        const std::uint32_t dqs = i >> 1;
        const std::uint32_t dql = (kRefDqln[i] + (y >> 2)) & 4095;
        const std::uint32_t ds = dql >> 11, dex = (dql >> 7) & 15, dqt = 128 + (dql & 127);
        const std::uint32_t dqmag = ds ? 0 : (dqt << 7) >> (14 - dex);
        const std::uint32_t dqsm = (dqs << 15) + dqmag;
        // ADDB, ADDC
        const std::uint32_t dqi = dqs == 0 ? dqsm : (65536 - dqmag) & 65535;
        const std::uint32_t sei16 = (se >> 14) == 0 ? se : 32768 + se;
        const std::uint32_t sez16 = (sez >> 14) == 0 ? sez : 32768 + sez;
        const std::uint32_t sr = (dqi + sei16) & 65535;
        const std::uint32_t dqsez = (dqi + sez16) & 65535;
        const std::uint32_t pk0 = dqsez >> 15;
        const bool sigpk = dqsez == 0;
        // TRANS
        const std::uint32_t ylint = yl >> 15, ylfrac = (yl >> 10) & 31;
        const std::uint32_t thr1 = (32 + ylfrac) << ylint;
        const std::uint32_t thr2 = ylint > 9 ? 31u << 10 : thr1;
        const std::uint32_t dqthr = (thr2 + (thr2 >> 1)) >> 1;
        const std::uint32_t tr = (dqmag > dqthr && td == 1) ? 1 : 0;
        // FUNCTW, FILTD, LIMB, FILTE
        const std::uint32_t difd = ((kRefW[i] << 5) + 131072 - y) & 131071;
        const std::uint32_t difsxd = (difd >> 16) == 0 ? difd >> 5 : (difd >> 5) + 4096;
        const std::uint32_t yut = (y + difsxd) & 8191;
        const std::uint32_t yup = yut < 544 ? 544 : yut > 5120 ? 5120 : yut;
        const std::uint32_t dife = (yup + ((1048576 - yl) >> 6)) & 16383;
        const std::uint32_t difsxe = (dife >> 13) == 0 ? dife : dife + 507904;
        const std::uint32_t ylp = (yl + difsxe) & 524287;
        // UPA2, LIMC
        const std::uint32_t pks1 = pk0 ^ pk1, pks2 = pk0 ^ pk2;
        const std::uint32_t uga2a = pks2 == 0 ? 16384 : 114688;
        const std::uint32_t fa1 = (a1 >> 15) == 0 ? (a1 <= 8191 ? a1 << 2 : 8191u << 2)
                                                  : (a1 >= 57345 ? (a1 << 2) & 131071 : 24577u << 2);
        const std::uint32_t fa = pks1 == 1 ? fa1 : (131072 - fa1) & 131071;
        const std::uint32_t uga2b = (uga2a + fa) & 131071;
        const std::uint32_t uga2 = sigpk ? 0 : ((uga2b >> 16) == 0 ? uga2b >> 7 : (uga2b >> 7) + 64512);
        const std::uint32_t ula2 = NegShift16(a2, 7);
        const std::uint32_t a2t = (a2 + ((uga2 + ula2) & 65535)) & 65535;
        const std::uint32_t a2p = (a2t >= 32768 && a2t <= 53248) ? 53248 : (a2t >= 12288 && a2t <= 32767) ? 12288 : a2t;
        // UPA1, LIMD
        const std::uint32_t uga1 = sigpk ? 0 : (pks1 == 0 ? 192 : 65344);
        const std::uint32_t ula1 = NegShift16(a1, 8);
        const std::uint32_t a1t = (a1 + ((uga1 + ula1) & 65535)) & 65535;
        const std::int32_t a1ul = 15360 - Signed16(a2p);
        const std::int32_t a1ts = Signed16(a1t);
        const std::uint32_t a1p = a1ts > a1ul ? static_cast<std::uint32_t>(a1ul)
                                  : a1ts < -a1ul ? static_cast<std::uint32_t>(65536 - a1ul)
                                                 : a1t;
        // UPB
        std::uint32_t bp[6];
        for (int k = 0; k < 6; ++k) {
            const std::uint32_t ugb = dqmag == 0 ? 0 : ((dqs ^ (dq[k] >> 10)) == 0 ? 128 : 65408);
            const std::uint32_t ulb = NegShift16(b[k], 8);
            bp[k] = (b[k] + ((ugb + ulb) & 65535)) & 65535;
        }
        // TONE, TRIGB
        const std::uint32_t tdp = (a2p >= 32768 && a2p < 53760) ? 1 : 0;
        // FUNCTF, FILTA, FILTB, SUBTC, FILTC, TRIGA
        const std::uint32_t difa = ((kRefF[i] << 9) + 8192 - dms) & 8191;
        const std::uint32_t dmsp = (((difa >> 12) == 0 ? difa >> 5 : (difa >> 5) + 3840) + dms) & 4095;
        const std::uint32_t difb = ((kRefF[i] << 11) + 32768 - dml) & 32767;
        const std::uint32_t dmlp = (((difb >> 14) == 0 ? difb >> 7 : (difb >> 7) + 16128) + dml) & 16383;
        const std::uint32_t difc = ((dmsp << 2) + 32768 - dmlp) & 32767;
        const std::uint32_t difmc = (difc >> 14) == 0 ? difc : (32768 - difc) & 16383;
        const std::uint32_t ax = (y >= 1536 && difmc < (dmlp >> 3) && tdp == 0) ? 0 : 1;
        const std::uint32_t diff = ((ax << 9) + 2048 - ap) & 2047;
        const std::uint32_t app = (((diff >> 10) == 0 ? diff >> 4 : (diff >> 4) + 896) + ap) & 1023;

        // The delayed state.
        yu = yup;
        yl = ylp;
        dms = dmsp;
        dml = dmlp;
        ap = tr ? 256 : app;
        a1 = tr ? 0 : a1p;
        a2 = tr ? 0 : a2p;
        for (int k = 0; k < 6; ++k) b[k] = tr ? 0 : bp[k];
        td = tr ? 0 : tdp;
        for (int k = 5; k > 0; --k) dq[k] = dq[k - 1];
        dq[0] = Float(dqs, dqmag);
        sr2 = sr1;
        sr1 = Float(sr >> 15, (sr >> 15) == 0 ? sr : (65536 - sr) & 32767);
        pk2 = pk1;
        pk1 = pk0;
        return sr;
    }
};

std::vector<unsigned> CodesOf(const std::vector<std::uint8_t>& bytes)
{
    std::vector<unsigned> codes;
    for (std::uint8_t byte : bytes)
        for (int shift = 6; shift >= 0; shift -= 2) codes.push_back((byte >> shift) & 3u);
    return codes;
}

// Code streams: a counter's bytes, a pseudo-random stream, a slow oscillation that makes
// the predictor work, and the runs of one code.
std::vector<std::uint8_t> Stream(int kind, std::size_t n)
{
    std::vector<std::uint8_t> bytes(n);
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < n; ++i) {
        switch (kind) {
        case 0: bytes[i] = static_cast<std::uint8_t>(i); break;
        case 1:
            seed = seed * 1103515245u + 12345u;
            bytes[i] = static_cast<std::uint8_t>(seed >> 16);
            break;
        case 2: bytes[i] = (i / 8) % 2 ? 0x55 : 0xAA; break;  // eight bytes up, eight down
        case 3: bytes[i] = 0x55; break;                       // the large positive step only
        case 4: bytes[i] = 0xAA; break;                       // the large negative step only
        default: bytes[i] = 0x33; break;                      // small steps of alternating sign
        }
    }
    return bytes;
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
    }
}

TEST(G726Test, MatchesTheReferenceOnKnownStreams)
{
    for (int kind = 0; kind <= 5; ++kind) {
        const std::vector<unsigned> codes = CodesOf(Stream(kind, 3000));
        CG726Decoder16 decoder;
        Reference ref;
        for (std::size_t n = 0; n < codes.size(); ++n) {
            const int expected = Signed16(ref.Step(codes[n]));
            const int actual = decoder.DecodeLinear14(codes[n]);
            ASSERT_EQ(expected, actual) << "stream " << kind << ", sample " << n;
        }
    }
}

TEST(G726Test, SixteenBitSamplesAreTheLinearOnesTimesFourHeldToTheRange)
{
    bool clipped = false;
    for (int kind = 0; kind <= 5; ++kind) {
        const std::vector<unsigned> codes = CodesOf(Stream(kind, 3000));
        CG726Decoder16 decoder;
        Reference ref;
        for (unsigned code : codes) {
            const int scaled = Signed16(ref.Step(code)) * 4;
            const int expected = scaled > 32767 ? 32767 : scaled < -32768 ? -32768 : scaled;
            clipped = clipped || expected != scaled;
            ASSERT_EQ(expected, decoder.Decode(code));
        }
    }
    // The runs of one large step drive the signal past the 16-bit range.
    EXPECT_TRUE(clipped);
}

TEST(G726Test, SilenceDecodesToTheSmallestStep)
{
    // The codes an encoder makes of a silent signal: each sample takes the code whose
    // reconstruction lies nearest to 0.
    Reference encoder;
    std::vector<unsigned> codes;
    for (int n = 0; n < 8000; ++n) {
        unsigned best = 0;
        int nearest = 1 << 30;
        for (unsigned code = 0; code < 4; ++code) {
            Reference trial = encoder;
            const int v = std::abs(Signed16(trial.Step(code)));
            if (v < nearest) nearest = v, best = code;
        }
        encoder.Step(best);
        codes.push_back(best);
    }
    CG726Decoder16 decoder;
    Reference ref;
    for (std::size_t n = 0; n < codes.size(); ++n) {
        const int sample = decoder.Decode(codes[n]);
        ASSERT_EQ(Signed16(ref.Step(codes[n])) * 4, sample) << "sample " << n;
        // The smallest reconstruction level at the smallest scale is 3, 12 in 16 bits.
        ASSERT_LE(std::abs(sample), 12) << "sample " << n;
    }
}

TEST(G726Test, BytesAreDecodedFromTheirMostSignificantCodeDown)
{
    // 0x1B holds the codes 0, 1, 2, 3 in that order.
    const std::vector<std::uint8_t> bytes = {0x1B, 0xE4};
    std::vector<std::int16_t> samples(8);
    CG726Decoder16 decoder;
    decoder.DecodeBytes(bytes, samples);

    CG726Decoder16 one;
    const unsigned order[8] = {0, 1, 2, 3, 3, 2, 1, 0};
    for (int n = 0; n < 8; ++n) EXPECT_EQ(one.Decode(order[n]), samples[n]) << "sample " << n;
}

TEST(G726Test, ResetStartsOver)
{
    const std::vector<std::uint8_t> bytes = Stream(1, 64);
    std::vector<std::int16_t> first(256), second(256);
    CG726Decoder16 decoder;
    decoder.DecodeBytes(bytes, first);
    decoder.Reset();
    decoder.DecodeBytes(bytes, second);
    EXPECT_EQ(first, second);
}

}  // namespace
