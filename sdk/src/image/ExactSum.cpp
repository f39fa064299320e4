/*
 * Keeps an exact sum as signed 32-bit digits held in 64-bit words. Each addend is split into an
 * integer mantissa and a power of two, shifted into the digits it covers, and added or subtracted
 * there. The digits are normalised only now and then, so most additions stay cheap. Infinities and
 * NaN bypass the digits and are kept as flags. Value normalises a copy, takes its magnitude and
 * rounds the top bits once, so the order of additions never changes the result.
 */
#include "image/ExactSum.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace {

constexpr std::uint64_t kDigitMask = 0xFFFFFFFFu;

// A finite double as integer mantissa and exponent: |v| = m · 2^e, m < 2^53.
void Split(double v, bool& negative, std::uint64_t& m, int& e)
{
    const auto bits = std::bit_cast<std::uint64_t>(v);
    negative = (bits >> 63) != 0;
    const int field = static_cast<int>((bits >> 52) & 0x7FF);
    m = bits & ((std::uint64_t{1} << 52) - 1);
    if (field != 0) m |= std::uint64_t{1} << 52;
    // Normal numbers carry the hidden bit and a biased exponent, while subnormals use exponent
    // field 1 without it. Example: 1.0 has field 1023, m = 2^52 and e = 1023 - 1075 = -52.
    e = (field != 0 ? field : 1) - 1075;
}

}  // namespace

void CExactSum::NoteNonFinite(double v)
{
    if (std::isnan(v)) m_nan = true;
    else if (v > 0) m_posInf = true;
    else m_negInf = true;
}

void CExactSum::AddMagnitude(bool negative, unsigned __int128 m, int exp)
{
    if (m == 0) return;
    // p is the bit position above 2^-2240, k is the digit it falls in, and s is the offset inside
    // that digit. Example: 1.0 gives m = 2^52, exp = -52, p = 2188, k = 68 and s = 12, so m << 12
    // = 2^64 lands as 1 in digit 70, which stands for 2^(32·70 - 2240) = 1.
    const int p = exp - kBias;
    const int k = p >> 5;
    const int s = p & 31;
    const auto lo = static_cast<std::uint64_t>(m);
    const auto hi = static_cast<std::uint64_t>(m >> 64);
    const unsigned __int128 t0 = static_cast<unsigned __int128>(lo) << s;
    const unsigned __int128 t1 = static_cast<unsigned __int128>(hi) << s;
    // Each 64-bit half, shifted by s < 32, spans at most 96 bits. The third digit joins the top of
    // the low half with the bottom of the high half, so it can reach 2^33.
    const std::int64_t d[5] = {
        static_cast<std::int64_t>(static_cast<std::uint64_t>(t0) & kDigitMask),
        static_cast<std::int64_t>(static_cast<std::uint64_t>(t0 >> 32) & kDigitMask),
        static_cast<std::int64_t>(static_cast<std::uint64_t>(t0 >> 64) + (static_cast<std::uint64_t>(t1) & kDigitMask)),
        static_cast<std::int64_t>(static_cast<std::uint64_t>(t1 >> 32) & kDigitMask),
        static_cast<std::int64_t>(static_cast<std::uint64_t>(t1 >> 64)),
    };
    // Digits past the last one are dropped. The sign is applied digit by digit, and normalisation
    // later settles the borrows.
    for (int i = 0; i < 5 && k + i < kLimbs; ++i) m_limbs[k + i] += negative ? -d[i] : d[i];
    if (k < m_lo) m_lo = k;
    if (k + 4 > m_hi) m_hi = k + 4 < kLimbs ? k + 4 : kLimbs - 1;
    // Each digit takes less than 2^34 per addition; normalising long before 2^62 keeps the
    // 64-bit digits from overflowing.
    if (++m_pending >= (1u << 26)) {
        Normalize(m_limbs, m_lo, Top());
        m_pending = 0;
    }
}

void CExactSum::AddTimes(double v, std::uint64_t c)
{
    if (c == 0) return;
    if (!std::isfinite(v)) {
        NoteNonFinite(v);
        return;
    }
    bool negative = false;
    std::uint64_t m = 0;
    int e = 0;
    Split(v, negative, m, e);
    AddMagnitude(negative, static_cast<unsigned __int128>(m) * c, e);
}

void CExactSum::AddSquareTimes(double v, std::uint64_t c)
{
    if (c == 0) return;
    if (!std::isfinite(v)) {
        // The square of either infinity is positive infinity, while NaN stays NaN.
        NoteNonFinite(std::isnan(v) ? v : std::numeric_limits<double>::infinity());
        return;
    }
    bool negative = false;
    std::uint64_t m = 0;
    int e = 0;
    Split(v, negative, m, e);
    // m² < 2^106 and c < 2^64: the product is taken in two halves of m².
    const unsigned __int128 sq = static_cast<unsigned __int128>(m) * m;
    const auto sqLo = static_cast<std::uint64_t>(sq);
    const auto sqHi = static_cast<std::uint64_t>(sq >> 64);
    // Each half of m² times c stays below 2^128. The high half sits 64 bits up, and the square's
    // exponent is twice the value's.
    AddMagnitude(false, static_cast<unsigned __int128>(sqLo) * c, 2 * e);
    AddMagnitude(false, static_cast<unsigned __int128>(sqHi) * c, 2 * e + 64);
}

void CExactSum::AddInt(std::int64_t m, int exp)
{
    const bool negative = m < 0;
    // Negating in unsigned arithmetic also yields the magnitude of the most negative int64.
    const std::uint64_t mag = negative ? std::uint64_t{0} - static_cast<std::uint64_t>(m) : static_cast<std::uint64_t>(m);
    AddMagnitude(negative, mag, exp);
}

void CExactSum::AddInt128(__int128 m, int exp)
{
    const bool negative = m < 0;
    const auto mag = negative ? static_cast<unsigned __int128>(0) - static_cast<unsigned __int128>(m)
                              : static_cast<unsigned __int128>(m);
    AddMagnitude(negative, mag, exp);
}

void CExactSum::AddUInt128(unsigned __int128 m, int exp) { AddMagnitude(false, m, exp); }

void CExactSum::Normalize(std::array<std::int64_t, kLimbs>& limbs, int lo, int top)
{
    for (int i = lo; i < top; ++i) {
        // The arithmetic shift floors, so every digit below top ends in 0 .. 2^32-1 and a negative
        // digit borrows from the next one: -1 becomes 2^32-1 and carries -1 upward. The top digit
        // is not reduced and keeps the sign.
        const std::int64_t carry = limbs[i] >> 32;  // floor division by 2^32
        limbs[i] -= carry * (std::int64_t{1} << 32);
        limbs[i + 1] += carry;
    }
}

double CExactSum::Value() const
{
    if (m_nan || (m_posInf && m_negInf)) return std::numeric_limits<double>::quiet_NaN();
    if (m_posInf) return std::numeric_limits<double>::infinity();
    if (m_negInf) return -std::numeric_limits<double>::infinity();

    // No digit was ever added to, so the sum is zero.
    if (m_hi < 0) return 0.0;
    const int lo = m_lo;
    const int last = Top();
    std::array<std::int64_t, kLimbs> d;  // only lo .. last are used
    std::copy(m_limbs.begin() + lo, m_limbs.begin() + last + 1, d.begin() + lo);
    Normalize(d, lo, last);
    const bool negative = d[last] < 0;
    // A negative total becomes its magnitude by negating every digit and normalising again.
    if (negative) {
        for (int i = lo; i <= last; ++i) d[i] = -d[i];
        Normalize(d, lo, last);
    }
    const auto digit = [&](int i) { return i >= lo ? d[i] : std::int64_t{0}; };
    int h = last;
    while (h >= lo && d[h] == 0) --h;
    if (h < lo) return 0.0;
    // The top 64 bits, with every bit below them folded into the lowest one, round to
    // the same double as the whole number does.
    unsigned __int128 top = static_cast<std::uint64_t>(d[h]);
    int low = h;  // index of the lowest digit taken
    for (int i = 1; i <= 2 && h - i >= 0; ++i) {
        top = (top << 32) | static_cast<std::uint64_t>(digit(h - i));
        low = h - i;
    }
    bool sticky = false;
    for (int i = lo; i < low; ++i) sticky = sticky || d[i] != 0;
    int shift = 0;
    while ((top >> 64) != 0) {
        sticky = sticky || (top & 1) != 0;
        top >>= 1;
        ++shift;
    }
    auto mant = static_cast<std::uint64_t>(top);
    if (sticky) mant |= 1;
    // Digit low stands for 2^(32·low - 2240), and shift adds back the bits dropped to fit the
    // mantissa into 64 bits.
    const double r = std::ldexp(static_cast<double>(mant), 32 * low + kBias + shift);
    return negative ? -r : r;
}
