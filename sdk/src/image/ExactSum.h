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
    void AddUInt128(unsigned __int128 m, int exp);

    // The sum rounded to the nearest double (ties to even). A NaN addend, or infinities of
    // both signs, give NaN; infinities of one sign give that infinity.
    double Value() const;

private:
    static constexpr int kBias = -2240;
    static constexpr int kLimbs = 144;

    void AddMagnitude(bool negative, unsigned __int128 m, int exp);
    void NoteNonFinite(double v);
    static void Normalize(std::array<std::int64_t, kLimbs>& limbs);

    std::array<std::int64_t, kLimbs> m_limbs{};
    std::uint32_t m_pending = 0;  // additions since the digits were last normalised
    bool m_nan = false;
    bool m_posInf = false;
    bool m_negInf = false;
};
