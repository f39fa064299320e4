/*
 * Manages the two lookup-table arrays. Alloc sizes the colour-index array to a raw range, reusing
 * it while the new count lies between half the held count and the held count. ClearFlags creates
 * or zeroes a flag array of the same size, and copying duplicates both arrays. Every array is a
 * committed VirtualAlloc region, so a fresh array starts zeroed. A failed Alloc or copy leaves the
 * table empty rather than half built.
 */
#include "scale/LutBuffer.h"

#include <cstdint>
#include <cstring>

#include "QelError.h"
#include "win/memory.h"

namespace {

template <class T>
T* CommitArray(std::size_t count)
{
    return static_cast<T*>(VirtualAlloc(nullptr, count * sizeof(T), MEM_COMMIT, PAGE_READWRITE));
}

template <class T>
void FreeArray(T*& p)
{
    if (p) VirtualFree(p, 0, MEM_RELEASE);
    p = nullptr;
}

}  // namespace

// The members start at their default values, so the Release inside the assignment runs on an empty
// table.
CLutBuffer::CLutBuffer(const CLutBuffer& other) { *this = other; }

CLutBuffer& CLutBuffer::operator=(const CLutBuffer& other)
{
    if (this == &other) return *this;
    Release();
    if (other.IsEmpty()) return *this;
    const auto count = static_cast<std::size_t>(other.Count());
    m_pIndex = CommitArray<WORD>(count);
    if (!m_pIndex) return *this;
    std::memcpy(m_pIndex, other.m_pIndex, count * sizeof(WORD));
    // The flags are copied only when the source has them; otherwise the copy stays without flags
    // until its first ClearFlags.
    if (other.m_pFlags) {
        m_pFlags = CommitArray<BYTE>(count);
        if (!m_pFlags) {
            FreeArray(m_pIndex);
            return *this;
        }
        std::memcpy(m_pFlags, other.m_pFlags, count);
        m_flagCapacity = count;
    }
    m_capacity = count;
    m_first = other.m_first;
    m_last = other.m_last;
    return *this;
}

LONG CLutBuffer::Alloc(LONG first, LONG last)
{
    if (first >= last) return QERR_OUT_OF_RANGE;
    // The count is widened to 64 bits so that the full LONG range, first −2147483648 and last
    // 2147483647, gives 4294967296 entries instead of overflowing.
    const auto count = static_cast<std::size_t>(static_cast<std::int64_t>(last) - first + 1);
    // Example: with 1000 entries held, a need for 600 reuses both arrays (all 1000 entries are
    // zeroed and Capacity stays 1000). A need for 400 replaces them, which drops the flags until
    // the next ClearFlags.
    if (m_pIndex && count <= m_capacity && m_capacity / 2 <= count) {
        std::memset(m_pIndex, 0, m_capacity * sizeof(WORD));
        if (m_pFlags) std::memset(m_pFlags, 0, m_flagCapacity);
    } else {
        Release();
        m_pIndex = CommitArray<WORD>(count);
        if (!m_pIndex) return QERR_NO_MEMORY;
        m_capacity = count;
    }
    m_first = first;
    m_last = last;
    return QERR_OK;
}

LONG CLutBuffer::ClearFlags()
{
    if (IsEmpty()) return QERR_OUT_OF_RANGE;
    // The flags always cover exactly what the index array holds.
    if (m_pFlags && m_flagCapacity != m_capacity) ReleaseFlags();
    if (!m_pFlags) {
        m_pFlags = CommitArray<BYTE>(m_capacity);
        if (!m_pFlags) return QERR_NO_MEMORY;
        m_flagCapacity = m_capacity;
        return QERR_OK;
    }
    std::memset(m_pFlags, 0, m_flagCapacity);
    return QERR_OK;
}

void CLutBuffer::ClearIndices()
{
    if (m_pIndex) std::memset(m_pIndex, 0, m_capacity * sizeof(WORD));
}

void CLutBuffer::ReleaseFlags()
{
    FreeArray(m_pFlags);
    m_flagCapacity = 0;
}

void CLutBuffer::Release()
{
    FreeArray(m_pIndex);
    ReleaseFlags();
    m_capacity = 0;
    m_first = 0;
    m_last = -1;
}
