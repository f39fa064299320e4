// The value of every raw value of the calibrated range, computed once per raw value that
// occurs (state 0 marks "not yet computed"), and how often each raw value occurs in the
// image. The three arrays come from VirtualAlloc so a large range is committed pages that
// are released whole.
#pragma once

#include <cstddef>

#include "win/types.h"

class CValueTable {
public:
    CValueTable() = default;
    ~CValueTable() { Release(); }
    CValueTable(const CValueTable&) = delete;
    CValueTable& operator=(const CValueTable&) = delete;

    // Covers raw values lo..hi. 9 when lo >= hi; arrays that are at least as long as
    // needed and at most twice as long are kept and cleared, others are replaced; 5 when an
    // allocation fails, and then the table is left empty.
    LONG Alloc(LONG lo, LONG hi);
    // Only the count array, by the same rule (the range must be set by Alloc first).
    LONG AllocCounts();
    void Release();
    void ClearCounts();

    bool IsEmpty() const { return m_pValues == nullptr; }
    LONG Lo() const { return m_lo; }
    LONG Hi() const { return m_hi; }
    // Number of raw values covered (0 when empty).
    LONG Len() const { return IsEmpty() ? 0 : m_hi - m_lo + 1; }
    bool Contains(LONG raw) const { return !IsEmpty() && raw >= m_lo && raw <= m_hi; }
    // Index of a raw value clamped to the table (the table must not be empty).
    LONG ClampedIndex(LONG raw) const
    {
        const LONG i = raw - m_lo;
        return i < 0 ? 0 : (i > m_hi - m_lo ? m_hi - m_lo : i);
    }

    float* Values() { return m_pValues; }
    BYTE* States() { return m_pStates; }
    DWORD* Counts() { return m_pCounts; }
    const float* Values() const { return m_pValues; }
    const BYTE* States() const { return m_pStates; }
    const DWORD* Counts() const { return m_pCounts; }

private:
    LONG m_lo = 0;
    LONG m_hi = -1;
    std::size_t m_capacity = 0;       // entries the value and state arrays hold
    std::size_t m_countCapacity = 0;  // entries the count array holds
    float* m_pValues = nullptr;
    BYTE* m_pStates = nullptr;
    DWORD* m_pCounts = nullptr;
};
