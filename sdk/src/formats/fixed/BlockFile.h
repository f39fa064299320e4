// What the older formats' file classes share when they read their headers: the file's
// size and first bytes, and the run of image blocks the header describes. Their files are
// read block by block by the file class itself.
#pragma once

#include <cstdint>
#include <span>

#include "imagefile/RadIRImage.h"

namespace qelsdk {

// The handle refers to an open file.
bool IsOpenHandle(HANDLE h);
// The size of the open file; false for a handle that is not open or a size the system
// cannot tell.
bool FileSizeOf(HANDLE h, std::uint64_t& size);
// Reads from the start of the file until out is full or the file ends; got is how many
// bytes came. False when the file could not be read.
bool ReadFileStart(HANDLE h, std::span<BYTE> out, std::size_t& got);
// Fills out from the file's bytes at the offset; false when the file holds fewer or could
// not be read.
bool ReadFileAt(HANDLE h, std::uint64_t offset, std::span<BYTE> out);

}  // namespace qelsdk

class CBlockFile : public CRadIRImage {
public:
    using CRadIRImage::CRadIRImage;

protected:
    // The file holds count images of blockSize bytes each, the first at position and each
    // next one stride bytes further on (firstOffset is what the reader takes as the first
    // image's offset). False, and nothing taken, for a block larger than one block may be
    // (4 GiB - 1 bytes).
    bool SetImageRun(std::uint64_t blockSize, LONGLONG position, LONGLONG firstOffset, LONGLONG stride,
                     std::uint64_t count);
    // Writes the bytes made for a save to the path; the analysis block made for that save
    // is let go whatever the outcome. The writer's result.
    LONG WriteSavedBytes(LPCWSTR pszPath, std::span<const BYTE> bytes);
};
