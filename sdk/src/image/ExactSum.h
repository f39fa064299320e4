// A sum of doubles kept without rounding: every addend lands in a wide fixed-point number
// (32-bit digits from 2^-2240 upward, enough for squares of any double and billions of
// addends), and only the final value is rounded, to nearest. The result is therefore the
// same whatever the order of the addends, which lets statistics count a region by raw value
// instead of pixel by pixel and still deliver the very numbers a pixel walk would.
#pragma once

#include <array>
#include <cstdint>

class CExactSum {
public:
    void Add(double v) { AddTimes(v, 1); }
    // c · v, exactly.
    void AddTimes(double v, std::uint64_t c);
    // c · v², exactly.
    void AddSquareTimes(double v, std::uint64_t c);
    // m · 2^exp (exp >= -2240 + 0; the caller keeps to the range of float and double
    // values and their squares).
    void AddInt(std::int64_t m, int exp);
    void AddInt128(__int128 m, int exp);
    void AddUInt128(unsigned __int128 m, int exp);

    // The sum rounded to the nearest double (ties to even). A NaN addend, or infinities of
    // both signs, give NaN; infinities of one sign give that infinity.
    double Value() const;

private:
    static constexpr int kBias = -2240;
    static constexpr int kLimbs = 144;

    void AddMagnitude(bool negative, unsigned __int128 m, int exp);
    void NoteNonFinite(double v);
    // The digit that holds the sign once the digits from m_lo up to it are normalised: a
    // few above the highest digit added to, so that carries always end inside it.
    int Top() const { return m_hi + 3 < kLimbs ? m_hi + 3 : kLimbs - 1; }
    static void Normalize(std::array<std::int64_t, kLimbs>& limbs, int lo, int top);

    // Only the digits m_lo .. Top() can be other than 0; normalising and rounding look at
    // them alone, which keeps a sum of a few values cheap.
    std::array<std::int64_t, kLimbs> m_limbs{};
    int m_lo = kLimbs;
    int m_hi = -1;
    std::uint32_t m_pending = 0;  // additions since the digits were last normalised
    bool m_nan = false;
    bool m_posInf = false;
    bool m_negInf = false;
};
