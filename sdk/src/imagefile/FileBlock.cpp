#include "imagefile/FileBlock.h"

#include <algorithm>
#include <cstring>

#include "win/memory.h"

BYTE* CFileBlock::Alloc(DWORD nSize, LONG nId, DWORD nKeep)
{
    if (m_pData && nSize <= m_nCapacity) {
        m_nSize = nSize;
        m_nId = nId;
        return m_pData;
    }
    auto* area = static_cast<BYTE*>(VirtualAlloc(nullptr, nSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (!area) return nullptr;
    // The old area holds only its capacity: a keep beyond it must not read past its end.
    const DWORD kept = std::min({nKeep, nSize, m_nCapacity});
    if (m_pData && kept > 0) std::memcpy(area, m_pData, kept);
    if (m_pData) VirtualFree(m_pData, 0, MEM_RELEASE);
    m_pData = area;
    m_nCapacity = nSize;
    m_nSize = nSize;
    m_nId = nId;
    return m_pData;
}

void CFileBlock::Release()
{
    if (m_pData) VirtualFree(m_pData, 0, MEM_RELEASE);
    m_pData = nullptr;
    m_nCapacity = 0;
    m_nSize = 0;
}
