/*
 * Holds an image file's blocks (pixels, analysis, text, palette, camera record, sound) in memory,
 * reads them from a Win32 handle by file position, and writes through a temporary file beside the
 * target. OpenFile opens the read handle, then calls ReadHeader. The slots' sizes, positions and
 * per-image flags, together with the first-image offset and the stride, are what ReadImage uses
 * when it reads through SeekImage and ReadBlock. The ReadHeader here sets none of them. A write
 * runs OpenForWrite, then bytes go to the write handle, then CloseWrite renames the temporary file
 * over the target, or DiscardWrite deletes it. CloseAll and ReleaseBlocks empty every slot and the
 * layout.
 */
#include "imagefile/RadIRImage.h"

#include <algorithm>
#include <cstring>

#include "QelRecords.h"
#include "image/IRImage.h"
#include "imagefile/ImageTypeDetector.h"
#include "util/SdkUtil.h"
#include "win/file.h"
#include "win/sync.h"
#include "win/text.h"

namespace {

// A handle counts as open only when it is neither null nor INVALID_HANDLE_VALUE, since either can
// stand for "no handle".
bool valid_handle(HANDLE h) { return h && h != INVALID_HANDLE_VALUE; }

// OpenForWrite tries this many temporary names, with suffixes .00 through .3f, before giving up.
constexpr int kWriteTempAttempts = 64;

}  // namespace

CRadIRImage::CRadIRImage(LONG nType, CQelImage* pImgComp) : CImgFile(nType, pImgComp) {}

CRadIRImage::~CRadIRImage()
{
    // An unfinished write is discarded here, so its temporary file is deleted and the target keeps
    // its bytes.
    CloseRead();
    DiscardWrite();
}

void CRadIRImage::Serialize(CQelArchive& ar)
{
    // The base object goes first and this level's record second, and loading reads them in the
    // same order.
    CImgFile::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteBeginObject();
        QelRecordWriter rec(kRadRecordTag, kRadRecordVersion);
        // The record's single field is always written as 0.
        rec.out().u32(0);
        ar.WriteRecord(rec.bytes());
        ar.WriteEndObject();
        return;
    }
    ar.ReadObject([](const QelRecord& rec) {
        // Only the record's size is checked, and its field is not used. A 1019 record shorter than
        // kRadRecordSize makes the load fail.
        if (rec.tag == kRadRecordTag) qelsdk::RequireRecordSize(rec, kRadRecordSize);
    });
}

// ---- raw data, palette, sound -------------------------------------------------------------

LONG CRadIRImage::SetRawData(const BYTE* pData, DWORD& nSize, BOOL bReload)
{
    // With bReload on a file that has a path, CloseAll drops the handles, any pending write and
    // all the blocks before the new pixels are taken.
    if (bReload && !m_strPath.empty()) CloseAll();
    if (!m_pImage) return QERR_NO_MEMORY;
    // Size 0 frees the pixel area, and pData is not looked at.
    if (nSize == 0) {
        m_pixels.block.Release();
        m_pixels.size = 0;
    } else {
        if (!pData) return QERR_FAILED;
        BYTE* p = m_pixels.block.Alloc(nSize, BLOCK_PIXELS, 0);
        if (!p) return QERR_NO_MEMORY;
        std::memcpy(p, pData, nSize);
        m_pixels.size = nSize;
    }
    // Without bReload only the bytes change and the image is not decoded. With it, a frame too
    // short for its head fails here, as with the 6-byte 2 × 1 data in the tests.
    if (!bReload) return QERR_OK;
    if (const LONG r = m_pImage->AttachFileData(this, FALSE)) return r;
    return m_pImage->LoadImage(FALSE);
}

// The size comes from the block, not from m_pixels.size, and it is 0 while no area is held.
DWORD CRadIRImage::GetRawDataSize() { return m_pixels.block.Data() ? m_pixels.block.Size() : 0; }

LONG CRadIRImage::CopyBlock(const CFileBlock& block, BYTE* pOut, DWORD nSize)
{
    // An empty block succeeds without touching pOut. Otherwise the buffer must hold the whole
    // block: 7 bytes for an 8-byte block fails with the buffer unchanged.
    const DWORD size = block.Data() ? block.Size() : 0;
    if (size == 0) return QERR_OK;
    if (!pOut || nSize < size) return QERR_FAILED;
    std::memcpy(pOut, block.Data(), size);
    return QERR_OK;
}

LONG CRadIRImage::GetRawData(BYTE* pOut, DWORD nSize) { return CopyBlock(m_pixels.block, pOut, nSize); }

LONG CRadIRImage::GetPaletteType(LONG& nType)
{
    // nType is zeroed first, so a caller sees 0 when there is no palette.
    nType = 0;
    if (m_palette.block.Empty()) return QERR_NO_VISUAL;
    nType = m_nPaletteType;
    return QERR_OK;
}

LONG CRadIRImage::GetPaletteSize(DWORD& nSize)
{
    nSize = 0;
    if (m_palette.block.Empty()) return QERR_NO_VISUAL;
    nSize = m_palette.block.Size();
    return QERR_OK;
}

LONG CRadIRImage::GetPalette(BYTE* pOut, DWORD nSize)
{
    if (m_palette.block.Empty()) return QERR_NO_VISUAL;
    return CopyBlock(m_palette.block, pOut, nSize);
}

BOOL CRadIRImage::HasSoundBlock() { return m_bHasSound; }

LONG CRadIRImage::GetSoundSize()
{
    return m_bHasSound && !m_sound.block.Empty() ? static_cast<LONG>(m_sound.block.Size()) : 0;
}

LONG CRadIRImage::GetSound(BYTE* pOut, DWORD nSize)
{
    // With no sound held, the base class's GetSound gives the answer.
    if (!m_bHasSound || m_sound.block.Empty()) return CImgFile::GetSound(pOut, nSize);
    return CopyBlock(m_sound.block, pOut, nSize);
}

LONG CRadIRImage::GetSoundFormat()
{
    // The format depends on the file type alone, not on whether any sound is held.
    switch (m_nType) {
    case QIMG_AFF:
    case QIMG_AFF_SEQ: return 2;
    case QIMG_FFF:
    case QIMG_RJPEG: return 1;
    default: return 0;
    }
}

LONG CRadIRImage::SetSound(const BYTE* pData, DWORD nSize)
{
    // The bytes and the flag are dropped together, so HasSoundBlock and GetSoundSize agree.
    if (nSize == 0) {
        m_sound.block.Release();
        m_sound.size = 0;
        m_bHasSound = FALSE;
        return QERR_OK;
    }
    if (!pData) return QERR_FAILED;
    BYTE* p = m_sound.block.Alloc(nSize, BLOCK_SOUND, 0);
    if (!p) return QERR_NO_MEMORY;
    std::memcpy(p, pData, nSize);
    m_sound.size = nSize;
    m_bHasSound = TRUE;
    return QERR_OK;
}

// ---- the file ------------------------------------------------------------------------------

LONG CRadIRImage::OpenFile(LPCWSTR pszPath)
{
    if (const LONG r = OpenForRead(pszPath)) return r;
    // OpenFile does not close the handle when ReadHeader fails.
    return ReadHeader();
}

void CRadIRImage::CloseFile() { CloseRead(); }

void CRadIRImage::CloseAll()
{
    CImgFile::CloseAll();
    DiscardWrite();
    ReleaseBlocks();
}

void CRadIRImage::ReleaseBlocks()
{
    for (RadBlockSlot* slot : {&m_pixels, &m_analysis, &m_text, &m_palette, &m_camera, &m_sound}) {
        // The pixel area, the one large block, is kept for the next image.
        if (slot == &m_pixels) slot->block.Clear();
        else slot->block.Release();
        slot->size = 0;
        slot->position = 0;
        slot->perImage = FALSE;
    }
    // With offset and stride both at 0, SeekImage(n, off) lands on off for every n until a header
    // sets them again.
    m_nFirstImageOffset = 0;
    m_nImageStride = 0;
    m_nPaletteType = 0;
    m_bHasSound = FALSE;
}

LONG CRadIRImage::OpenForRead(LPCWSTR pszPath)
{
    CloseRead();
    // The path is stored before the open, so GetPath still reports it when the open fails.
    m_strPath = pszPath ? pszPath : u"";
    if (m_strPath.empty()) return QERR_OPEN_FAILED;
    m_hRead = CreateFileW(m_strPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (!valid_handle(m_hRead)) {
        // A failed open is normalised to INVALID_HANDLE_VALUE so that every later check sees one
        // value for "closed".
        m_hRead = INVALID_HANDLE_VALUE;
        return qelsdk::OpenErrorCode();
    }
    return QERR_OK;
}

void CRadIRImage::CloseRead()
{
    if (valid_handle(m_hRead)) CloseHandle(m_hRead);
    m_hRead = INVALID_HANDLE_VALUE;
}

LONG CRadIRImage::OpenForWrite(LPCWSTR pszPath)
{
    // The path is checked before DiscardWrite, so an empty path leaves a write in progress
    // untouched.
    if (!pszPath || !*pszPath) return QERR_EMPTY_PATH;
    DiscardWrite();
    const std::u16string target = pszPath;
    // The new bytes go to a file of their own beside the target (so the final rename stays
    // on one file system); a name left by an earlier run is passed over.
    HANDLE h = INVALID_HANDLE_VALUE;
    std::u16string temp;
    for (int attempt = 0; attempt < kWriteTempAttempts && !valid_handle(h); ++attempt) {
        temp = target + win::FormatW(".%02x.qeltmp", attempt);
        h = CreateFileW(temp.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
        // CREATE_NEW fails on a name that already exists, which moves the loop on to the next
        // suffix. Any other error, such as a missing folder, returns at once with its code.
        if (!valid_handle(h) && GetLastError() != ERROR_FILE_EXISTS) return qelsdk::OpenErrorCode();
    }
    if (!valid_handle(h)) return qelsdk::OpenErrorCode();
    m_hWrite = h;
    m_strWriteTarget = target;
    m_strWriteTemp = temp;
    // The image keeps naming the file it came from until the new one is there: a write
    // that fails must not leave it bound to a file that was never made.
    return QERR_OK;
}

LONG CRadIRImage::CloseWrite()
{
    if (!valid_handle(m_hWrite)) return QERR_OK;
    LONG r = QERR_OK;
    // Flush and close both run, and the first error they give is the one kept.
    if (!FlushFileBuffers(m_hWrite)) r = qelsdk::MapLastError();
    if (!CloseHandle(m_hWrite) && r == QERR_OK) r = qelsdk::MapLastError();
    m_hWrite = INVALID_HANDLE_VALUE;
    // The rename happens only after the handle is closed. MOVEFILE_REPLACE_EXISTING lets the new
    // file take an existing target's place, but a folder at the target makes the rename fail.
    if (r == QERR_OK && !MoveFileExW(m_strWriteTemp.c_str(), m_strWriteTarget.c_str(), MOVEFILE_REPLACE_EXISTING))
        r = qelsdk::MapLastError();
    // On any failure the temporary file is deleted and m_strPath keeps the old file. Only success
    // moves the image to the target and posts UEV_SAVED.
    if (r != QERR_OK) {
        DeleteFileW(m_strWriteTemp.c_str());
    } else {
        m_strPath = m_strWriteTarget;
        if (m_pImage) m_pImage->AddEvents(UEV_SAVED);
    }
    m_strWriteTemp.clear();
    m_strWriteTarget.clear();
    return r;
}

void CRadIRImage::DiscardWrite()
{
    if (valid_handle(m_hWrite)) CloseHandle(m_hWrite);
    m_hWrite = INVALID_HANDLE_VALUE;
    // With no write open the name is empty and nothing is deleted. The target is never touched
    // here.
    if (!m_strWriteTemp.empty()) DeleteFileW(m_strWriteTemp.c_str());
    m_strWriteTemp.clear();
    m_strWriteTarget.clear();
}

LONG CRadIRImage::ReadHeader() { return QERR_OK; }

LONG CRadIRImage::SeekImage(LONG nIndex, LONGLONG nOffset)
{
    if (!valid_handle(m_hRead)) return QERR_NO_FILE;
    LONGLONG position = nOffset;
    // Image 0 takes nOffset as a file position. Image n ≥ 1 lies at m_nFirstImageOffset + (n − 1)
    // × m_nImageStride + nOffset. With first 0x80000000, stride 0x40000000, image 3 and offset 8,
    // that is 0x100000008, past 4 GiB.
    if (nIndex != 0) {
        LONGLONG step = 0;
        // Each step is checked for 64-bit overflow. A stride of 0x7FFFFFFFFFFFFFFF with image 3
        // overflows in the multiply and is refused.
        if (__builtin_mul_overflow(static_cast<LONGLONG>(nIndex) - 1, m_nImageStride, &step) ||
            __builtin_add_overflow(position, step, &position) ||
            __builtin_add_overflow(position, m_nFirstImageOffset, &position))
            return QERR_BAD_FORMAT;
    }
    // A negative result, such as image 0 at offset −1, is refused before the file pointer moves.
    if (position < 0) return QERR_BAD_FORMAT;
    LARGE_INTEGER to{};
    to.QuadPart = position;
    LARGE_INTEGER reached{};
    if (!SetFilePointerEx(m_hRead, to, &reached, FILE_BEGIN) || reached.QuadPart != position) return QERR_BAD_FORMAT;
    return QERR_OK;
}

LONG CRadIRImage::ReadBlock(RadBlockSlot& slot, LONG nIndex, LONG nId)
{
    // On failure the slot keeps neither bytes nor a size.
    auto fail = [&slot] {
        slot.block.Release();
        slot.size = 0;
        return LONG{QERR_BAD_FORMAT};
    };
    // A block must lie inside the file before any memory is taken for it.
    if (slot.size == 0) return fail();
    if (SeekImage(nIndex, slot.position) != QERR_OK) return fail();
    LARGE_INTEGER here{};
    LARGE_INTEGER fileSize{};
    // The block must fit between the current position and the end of the file. For a 20-byte file
    // and a block at 16 of size 12, only 4 bytes remain, so the read fails before any allocation.
    if (!SetFilePointerEx(m_hRead, LARGE_INTEGER{}, &here, FILE_CURRENT) || !GetFileSizeEx(m_hRead, &fileSize) ||
        here.QuadPart > fileSize.QuadPart || fileSize.QuadPart - here.QuadPart < static_cast<LONGLONG>(slot.size))
        return fail();
    BYTE* p = slot.block.Alloc(slot.size, nId, 0);
    if (!p) {
        // Out of memory zeroes the size but reports QERR_NO_MEMORY rather than the format error.
        slot.size = 0;
        return QERR_NO_MEMORY;
    }
    DWORD done = 0;
    // ReadFile may return fewer bytes than asked for, so the loop continues until the block is
    // full. A read of 0 bytes means the end of the file and fails.
    while (done < slot.size) {
        DWORD got = 0;
        if (!ReadFile(m_hRead, p + done, slot.size - done, &got, nullptr) || got == 0) return fail();
        done += got;
    }
    return QERR_OK;
}

LONG CRadIRImage::ReadImage(LONG nIndex)
{
    if (!valid_handle(m_hRead)) return QERR_FAILED;
    if (!m_pImage) return QERR_NO_MEMORY;
    // The pixels come first and are required, because an empty pixel slot fails.
    if (const LONG r = ReadBlock(m_pixels, nIndex, BLOCK_PIXELS)) return r;
    const struct {
        RadBlockSlot* slot;
        LONG id;
    } shared[] = {{&m_analysis, BLOCK_ANALYSIS}, {&m_text, BLOCK_TEXT}, {&m_palette, BLOCK_PALETTE}};
    for (const auto& kind : shared) {
        // Empty slots are skipped. Blocks stored once for the whole file are read only with image
        // 0 and stay in memory for the later images.
        if (kind.slot->size == 0 || (nIndex != 0 && !kind.slot->perImage)) continue;
        if (const LONG r = ReadBlock(*kind.slot, nIndex, kind.id)) return r;
    }
    // The camera block is read with every image whenever it has a size.
    if (m_camera.size != 0)
        if (const LONG r = ReadBlock(m_camera, nIndex, BLOCK_CAMERA)) return r;
    // Sound is read only with image 0. If that read fails, the flag is cleared so that
    // HasSoundBlock reports no sound.
    if (m_bHasSound && m_sound.size > 0 && nIndex == 0) {
        if (const LONG r = ReadBlock(m_sound, nIndex, BLOCK_SOUND)) {
            m_bHasSound = FALSE;
            return r;
        }
    }
    return QERR_OK;
}
