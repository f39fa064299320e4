#include "sound/G726.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>

namespace qelsdk {

namespace {

// ---- the 2-bit quantizer's tables, indexed by the code's magnitude bit --------------------
// Reconstruction levels, log2|DQ| - y, in units of 2^-7.
constexpr int kDqln[2] = {116, 365};
// Scale factor multipliers W(I), in units of 2^-4.
constexpr int kW[2] = {-22, 439};
// Transition detector weights F(I).
constexpr int kF[2] = {0, 7};

// A value taken to a 16-bit two's complement word.
int Wrap16(int v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v & 0xFFFF)); }

// Number of significant bits of a non-negative value (0 for 0).
int BitLength(int v)
{
    int n = 0;
    while (v > 0) {
        ++n;
        v >>= 1;
    }
    return n;
}

// The algorithm's 11-bit floating format: sign (bit 10), exponent (bits 6-9) and a 6-bit
// mantissa whose top bit is set except for 0, which has mantissa 32 and exponent 0.
int ToFloat(int sign, int mag)
{
    const int exp = BitLength(mag);
    const int mant = mag == 0 ? 1 << 5 : (mag << 6) >> exp;
    return (sign << 10) | (exp << 6) | mant;
}

// FLOATA: a sign-magnitude difference (15-bit magnitude).
int FloatA(int dqs, int dqmag) { return ToFloat(dqs, dqmag); }

// FLOATB: a 16-bit two's complement reconstructed signal.
int FloatB(int sr)
{
    const int srs = sr < 0 ? 1 : 0;
    const int mag = srs ? (-sr) & 0x7FFF : sr;
    return ToFloat(srs, mag);
}

// FMULT: a predictor coefficient (16-bit, units of 2^-14) times a floating-format signal,
// giving a 16-bit partial product.
int FMult(int coef, int f)
{
    // The coefficient is taken to 14 bits first, then to its magnitude.
    const int a14 = coef >> 2;
    const int as = a14 < 0 ? 1 : 0;
    const int amag = as ? (-a14) & 0x1FFF : a14;
    const int aexp = BitLength(amag);
    const int amant = amag == 0 ? 1 << 5 : (amag << 6) >> aexp;

    const int fs = (f >> 10) & 1;
    const int fexp = (f >> 6) & 0xF;
    const int fmant = f & 0x3F;

    const int ws = as ^ fs;
    const int wexp = aexp + fexp;
    const int wmant = ((amant * fmant) + 48) >> 4;
    const int wmag = wexp > 26 ? ((wmant << 7) << (wexp - 26)) & 0x7FFF : (wmant << 7) >> (26 - wexp);
    return ws ? -wmag : wmag;
}

}  // namespace

void CG726Decoder16::Reset()
{
    m_yu = 544;
    m_yl = 34816;
    m_dms = 0;
    m_dml = 0;
    m_ap = 0;
    std::fill(std::begin(m_a), std::end(m_a), 0);
    std::fill(std::begin(m_b), std::end(m_b), 0);
    std::fill(std::begin(m_dq), std::end(m_dq), 32);  // +0 in floating format
    std::fill(std::begin(m_sr), std::end(m_sr), 32);
    std::fill(std::begin(m_pk), std::end(m_pk), 0);
    m_td = 0;
}

int CG726Decoder16::DecodeLinear14(unsigned code)
{
    code &= 3u;
    const int dqs = static_cast<int>(code >> 1);
    // The magnitude bit counts outward from zero on either side: 0 and 3 are the small
    // steps, 1 and 2 the large ones.
    const int im = dqs ? static_cast<int>(code ^ 3u) : static_cast<int>(code);

    // Signal estimate (FMULT, ACCUM): the zero section, then the poles added. The sums
    // are 16-bit words: a predictor driven into overload wraps, as the algorithm defines.
    int sezi = 0;
    for (int i = 0; i < 6; ++i) sezi = Wrap16(sezi + FMult(m_b[i], m_dq[i]));
    const int sei = Wrap16(sezi + FMult(m_a[1], m_sr[1]) + FMult(m_a[0], m_sr[0]));
    const int sez = sezi >> 1;
    const int se = sei >> 1;

    // Scale factor (LIMA, MIX): the fast and slow parts mixed by the speed control.
    const int al = m_ap >= 256 ? 64 : m_ap >> 2;
    const int ylShort = m_yl >> 6;
    const int dif = m_yu - ylShort;
    const int prodm = (std::abs(dif) * al) >> 6;
    const int y = (ylShort + (dif < 0 ? -prodm : prodm)) & 0x1FFF;

    // Inverse quantizer (RECONST, ADDA, ANTILOG).
    const int dql = kDqln[im] + (y >> 2);
    int dqmag = 0;
    if (dql >= 0) {
        const int dex = (dql >> 7) & 0xF;
        const int dqt = (1 << 7) + (dql & 0x7F);
        dqmag = (dqt << 7) >> (14 - dex);
    }
    const int dq = dqs ? -dqmag : dqmag;

    // Reconstructed signal (ADDB) and the partial one (ADDC), 16-bit words.
    const int sr = Wrap16(se + dq);
    const int dqsez = Wrap16(dq + sez);
    const int pk0 = dqsez < 0 ? 1 : 0;
    const bool sigpk = dqsez == 0;

    // Transition detector (TRANS), on the state before this sample.
    const int ylint = m_yl >> 15;
    const int ylfrac = (m_yl >> 10) & 0x1F;
    const int thr1 = (32 + ylfrac) << ylint;
    const int thr2 = ylint > 9 ? 31 << 10 : thr1;
    const int dqthr = (thr2 + (thr2 >> 1)) >> 1;
    const bool tr = m_td == 1 && dqmag > dqthr;

    // Scale factor adaptation (FUNCTW, FILTD, LIMB, FILTE).
    const int yut = y + (((kW[im] << 5) - y) >> 5);
    const int yup = std::clamp(yut, 544, 5120);
    m_yl = (m_yl + yup + ((-m_yl) >> 6)) & 0x7FFFF;
    m_yu = yup;

    // Pole coefficients (UPA2, LIMC, UPA1, LIMD).
    const int pks1 = pk0 ^ m_pk[0];
    const int pks2 = pk0 ^ m_pk[1];
    int a2t = m_a[1] - (m_a[1] >> 7);
    if (!sigpk) {
        const int fa1 = std::clamp(m_a[0], -8191, 8191) << 2;
        const int fa = pks1 ? fa1 : -fa1;
        const int uga2a = pks2 ? -16384 : 16384;
        a2t += (uga2a + fa) >> 7;
    }
    const int a2p = std::clamp(a2t, -12288, 12288);
    int a1t = m_a[0] - (m_a[0] >> 8);
    if (!sigpk) a1t += pks1 ? -192 : 192;
    const int a1ul = 15360 - a2p;
    const int a1p = std::clamp(a1t, -a1ul, a1ul);

    // Zero coefficients (UPB): the sign agreement of this difference with each stored one.
    // Nothing limits them: they are 16-bit words and wrap.
    int bp[6];
    for (int i = 0; i < 6; ++i) {
        bp[i] = m_b[i] - (m_b[i] >> 8);
        if (dqmag != 0) bp[i] += (dqs ^ ((m_dq[i] >> 10) & 1)) ? -128 : 128;
        bp[i] = Wrap16(bp[i]);
    }

    // Tone detector (TONE) and the reset on a transition (TRIGB).
    const int tdp = a2p < -11776 ? 1 : 0;
    if (tr) {
        m_a[0] = m_a[1] = 0;
        std::fill(std::begin(m_b), std::end(m_b), 0);
        m_td = 0;
    } else {
        m_a[0] = a1p;
        m_a[1] = a2p;
        std::copy(std::begin(bp), std::end(bp), std::begin(m_b));
        m_td = tdp;
    }

    // Adaptation speed control (FUNCTF, FILTA, FILTB, SUBTC, FILTC, TRIGA).
    const int fi = kF[im];
    m_dms += ((fi << 9) - m_dms) >> 5;
    m_dml += ((fi << 11) - m_dml) >> 7;
    const int ax = (y < 1536 || tdp == 1 || std::abs((m_dms << 2) - m_dml) >= (m_dml >> 3)) ? 1 : 0;
    const int app = m_ap + (((ax << 9) - m_ap) >> 4);
    m_ap = tr ? 256 : app;

    // Delay lines.
    for (int i = 5; i > 0; --i) m_dq[i] = m_dq[i - 1];
    m_dq[0] = FloatA(dqs, dqmag);
    m_sr[1] = m_sr[0];
    m_sr[0] = FloatB(sr);
    m_pk[1] = m_pk[0];
    m_pk[0] = pk0;

    return sr;
}

std::int16_t CG726Decoder16::Decode(unsigned code)
{
    // The reconstructed signal has the 14-bit linear scale; 16-bit samples are four times
    // it. A sum near the limits could pass the 16-bit range, so it is held there rather
    // than wrapped into a sample of the other sign.
    const int s = DecodeLinear14(code) * 4;
    return static_cast<std::int16_t>(std::clamp(s, -32768, 32767));
}

void CG726Decoder16::DecodeBytes(std::span<const std::uint8_t> codes, std::span<std::int16_t> out)
{
    assert(out.size() >= codes.size() * 4);
    std::size_t n = 0;
    for (const std::uint8_t byte : codes) {
        for (int shift = 6; shift >= 0; shift -= 2) out[n++] = Decode((byte >> shift) & 3u);
    }
}

}  // namespace qelsdk
