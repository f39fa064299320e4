// The scale's lookup table: for every raw value first … last of the image's calibrated
// range a colour-table index (u16) and an isotherm flag (u8, 0 = none, k = the k-th
// isotherm). Rendering reads one entry per pixel, so both arrays are committed pages from
// VirtualAlloc, reused while the needed count stays between half the held count and the
// held count.
//
// Both arrays always cover the same entries: whenever the index array is (re)sized, the
// flag array follows it (or is released until the next ClearFlags), so a flag written for
// an entry can never land beyond its array.
#pragma once

#include <cstddef>

#include "win/types.h"

class CLutBuffer {
public:
    CLutBuffer() = default;
    ~CLutBuffer() { Release(); }
    // Copies both arrays (the copy's capacity is its count).
    CLutBuffer(const CLutBuffer& other);
    CLutBuffer& operator=(const CLutBuffer& other);

    // Covers raw values first … last. 9 when first ≥ last (the table keeps what it held);
    // arrays are kept and zeroed while count ≤ held ≤ 2 × count, else replaced; 5 when an
    // allocation fails, and then the table is empty.
    LONG Alloc(LONG first, LONG last);
    // Zeroes the isotherm flags, allocating them on first use. 9 for an empty table, 5 when
    // the allocation fails (the index array stays).
    LONG ClearFlags();
    // Zeroes the colour indices.
    void ClearIndices();
    void Release();

    bool IsEmpty() const { return m_pIndex == nullptr; }
    LONG First() const { return m_first; }
    LONG Last() const { return m_last; }
    // Entries covered (0 when empty).
    LONG Count() const { return IsEmpty() ? 0 : m_last - m_first + 1; }
    // Strictly inside the table: first < raw < last.
    bool Contains(LONG raw) const { return !IsEmpty() && m_first < raw && raw < m_last; }
    std::size_t Capacity() const { return m_capacity; }

    WORD* Indices() { return m_pIndex; }
    const WORD* Indices() const { return m_pIndex; }
    // Null until ClearFlags allocated them.
    BYTE* Flags() { return m_pFlags; }
    const BYTE* Flags() const { return m_pFlags; }

private:
    // Frees the flag array (it is allocated again, at the index array's count, on demand).
    void ReleaseFlags();

    LONG m_first = 0;
    LONG m_last = -1;
    std::size_t m_capacity = 0;      // entries the index array holds
    std::size_t m_flagCapacity = 0;  // entries the flag array holds (0 or m_capacity)
    WORD* m_pIndex = nullptr;
    BYTE* m_pFlags = nullptr;
};
