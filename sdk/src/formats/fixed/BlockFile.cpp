/*
 * Reads a handle's size and its bytes, either from the start or at an offset, and records the run
 * of image blocks that a header describes. Both read helpers seek before reading and loop, because
 * a single ReadFile call moves at most a DWORD of bytes. CBlockFile stores the run in its pixel
 * block and sequence fields, and drops the analysis block after writing a save.
 */
#include "formats/fixed/BlockFile.h"

#include <algorithm>
#include <limits>

#include "formats/fixed/FixedFile.h"
#include "win/file.h"

namespace qelsdk {

bool IsOpenHandle(HANDLE h) { return h && h != INVALID_HANDLE_VALUE; }

bool FileSizeOf(HANDLE h, std::uint64_t& size)
{
    LARGE_INTEGER got{};
    // A negative size would become a huge unsigned value, so it is refused.
    if (!IsOpenHandle(h) || !GetFileSizeEx(h, &got) || got.QuadPart < 0) return false;
    size = static_cast<std::uint64_t>(got.QuadPart);
    return true;
}

bool ReadFileStart(HANDLE h, std::span<BYTE> out, std::size_t& got)
{
    got = 0;
    if (!SetFilePointerEx(h, LARGE_INTEGER{}, nullptr, FILE_BEGIN)) return false;
    while (got < out.size()) {
        DWORD n = 0;
        const auto want = static_cast<DWORD>(std::min<std::size_t>(out.size() - got, std::numeric_limits<DWORD>::max()));
        if (!ReadFile(h, out.data() + got, want, &n, nullptr)) return false;
        // A zero-byte read means end of file, and the call still succeeds, so got below out.size()
        // tells the caller the file was short.
        if (n == 0) break;
        got += n;
    }
    return true;
}

bool ReadFileAt(HANDLE h, std::uint64_t offset, std::span<BYTE> out)
{
    // SetFilePointerEx cannot take offsets beyond the signed 64-bit range.
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<LONGLONG>::max())) return false;
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(offset);
    LARGE_INTEGER reached{};
    if (!SetFilePointerEx(h, to, &reached, FILE_BEGIN) || reached.QuadPart != to.QuadPart) return false;
    std::size_t got = 0;
    while (got < out.size()) {
        DWORD n = 0;
        const auto want = static_cast<DWORD>(std::min<std::size_t>(out.size() - got, std::numeric_limits<DWORD>::max()));
        // Unlike ReadFileStart, reaching end of file before out is full counts as failure.
        if (!ReadFile(h, out.data() + got, want, &n, nullptr) || n == 0) return false;
        got += n;
    }
    return true;
}

}  // namespace qelsdk

bool CBlockFile::SetImageRun(std::uint64_t blockSize, LONGLONG position, LONGLONG firstOffset, LONGLONG stride,
                             std::uint64_t count)
{
    // This check runs before any field changes, so a refused run leaves the previous one in place.
    if (blockSize > std::numeric_limits<DWORD>::max()) return false;
    m_pixels.size = static_cast<DWORD>(blockSize);
    m_pixels.position = position;
    m_pixels.perImage = TRUE;
    m_nFirstImageOffset = firstOffset;
    m_nImageStride = stride;
    // Counts above LONG's range are held as LONG max, and a count of 0 or 1 is not a sequence.
    m_nNumImages = static_cast<LONG>(std::min<std::uint64_t>(count, std::numeric_limits<LONG>::max()));
    m_bIsSequence = count > 1 ? TRUE : FALSE;
    return true;
}

LONG CBlockFile::WriteSavedBytes(LPCWSTR pszPath, std::span<const BYTE> bytes)
{
    const LONG r = qelsdk::WriteFileBytes(*this, pszPath, bytes);
    m_analysis.block.Release();
    m_analysis.size = 0;
    return r;
}
