/*
 * Keeps a VirtualAlloc'd value array, state array and count array sized to a raw range, reusing
 * them when their size is close enough. Alloc sets the range and then always calls AllocCounts, so
 * the count array follows the same rule; any allocation failure empties the whole table.
 */
#include "image/ValueTable.h"

#include <cstring>

#include "QelError.h"
#include "win/memory.h"

namespace {

template <class T>
T* AllocArray(std::size_t n)
{
    return static_cast<T*>(VirtualAlloc(nullptr, n * sizeof(T), MEM_COMMIT, PAGE_READWRITE));
}

template <class T>
void FreeArray(T*& p)
{
    if (p) VirtualFree(p, 0, MEM_RELEASE);
    p = nullptr;
}

// Arrays are kept while they hold at least what is needed and at most twice that.
bool Reusable(std::size_t held, std::size_t needed) { return held >= needed && held <= 2 * needed; }

}  // namespace

LONG CValueTable::Alloc(LONG lo, LONG hi)
{
    if (lo >= hi) return QERR_OUT_OF_RANGE;
    // Widened to 64 bits so hi - lo + 1 cannot overflow LONG for a range spanning most of it.
    const std::size_t len = static_cast<std::size_t>(static_cast<std::int64_t>(hi) - lo + 1);
    // Example: range 100..1000 needs 901 entries; a held 1000 is kept, a held 2000 or 900 is
    // replaced.
    if (m_pValues && m_pStates && Reusable(m_capacity, len)) {
        // The whole held capacity is zeroed, not just len, so every state reads 0 ("not yet
        // computed") after a reuse.
        std::memset(m_pValues, 0, m_capacity * sizeof(float));
        std::memset(m_pStates, 0, m_capacity);
    } else {
        FreeArray(m_pValues);
        FreeArray(m_pStates);
        m_capacity = 0;
        m_pValues = AllocArray<float>(len);
        m_pStates = AllocArray<BYTE>(len);
        if (!m_pValues || !m_pStates) {
            Release();
            return QERR_NO_MEMORY;
        }
        m_capacity = len;
    }
    m_lo = lo;
    m_hi = hi;
    return AllocCounts();
}

LONG CValueTable::AllocCounts()
{
    if (IsEmpty()) return QERR_OUT_OF_RANGE;
    const std::size_t len = static_cast<std::size_t>(Len());
    if (m_pCounts && Reusable(m_countCapacity, len)) {
        ClearCounts();
        return QERR_OK;
    }
    FreeArray(m_pCounts);
    m_countCapacity = 0;
    m_pCounts = AllocArray<DWORD>(len);
    if (!m_pCounts) {
        // A failed count array releases the value and state arrays too, leaving the table empty
        // rather than half built.
        Release();
        return QERR_NO_MEMORY;
    }
    m_countCapacity = len;
    return QERR_OK;
}

void CValueTable::ClearCounts()
{
    if (m_pCounts) std::memset(m_pCounts, 0, m_countCapacity * sizeof(DWORD));
}

void CValueTable::Release()
{
    FreeArray(m_pValues);
    FreeArray(m_pStates);
    FreeArray(m_pCounts);
    m_capacity = 0;
    m_countCapacity = 0;
    m_lo = 0;
    m_hi = -1;
}
