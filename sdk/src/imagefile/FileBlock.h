// A block of a file's bytes held in memory: the pixels, the camera record, the palette, the
// measurements, the text comments or the sound of an image file.
#pragma once

#include <string>

#include "win/types.h"

// The block ids of the blocks an image file reads by position.
enum QelFileBlockId : LONG {
    BLOCK_PIXELS = 100001,
    BLOCK_CAMERA = 100002,
    BLOCK_PALETTE = 100004,
    BLOCK_ANALYSIS = 100005,
    BLOCK_TEXT = 100006,
    BLOCK_SOUND = 100007,
};

// The area is taken with VirtualAlloc (committed, read-write) so that a large block comes
// straight from whole pages and goes back whole.
class CFileBlock {
public:
    CFileBlock() = default;
    ~CFileBlock() { Release(); }
    CFileBlock(const CFileBlock&) = delete;
    CFileBlock& operator=(const CFileBlock&) = delete;

    // Makes the block hold nSize bytes. When the area is large enough only the size in use
    // changes; otherwise a new area of exactly nSize bytes replaces it, taking the first
    // nKeep bytes of the old one (never more than the old area or the new size holds).
    // Returns the data, or null (the block unchanged) when no area can be had.
    BYTE* Alloc(DWORD nSize, LONG nId, DWORD nKeep);
    // Frees the area; every size becomes 0.
    void Release();
    // Holds nothing any more but keeps the area for the next Alloc (the pixels of the next
    // image of a file, which would otherwise start from fresh pages).
    void Clear()
    {
        m_nSize = 0;
        m_nId = 0;
    }

    BYTE* Data() const { return m_pData; }
    DWORD Size() const { return m_nSize; }
    DWORD Capacity() const { return m_nCapacity; }
    LONG Id() const { return m_nId; }
    bool Empty() const { return !m_pData || m_nSize == 0; }

    DWORD m_nValue = 0;
    // A block kept by name is found by it.
    std::u16string m_strName;

private:
    DWORD m_nCapacity = 0;
    BYTE* m_pData = nullptr;
    DWORD m_nSize = 0;
    LONG m_nId = 0;
};
