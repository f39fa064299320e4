/*
 * Lets the add-in borrow the clipboard and then give the user's contents back, by keeping private
 * copies of every format the clipboard lists. Bitmaps are rebuilt from their pixels, metafile
 * pictures get a duplicate metafile inside a copied header block, and any other format is copied
 * byte for byte into a new movable block. ClipboardKeeper holds these copies from SaveOpen until
 * RestoreOpen hands them to the clipboard and frees the rest. Save and Restore open and close the
 * clipboard around those two. PasteThroughClipboard runs a paste call between such a save and
 * restore.
 */
#include "FaceClipboard.h"

#include <cstring>
#include <vector>

#include "win/gdi.h"
#include "win/memory.h"

namespace tavaddin {

namespace {

// Rebuilds the bitmap from its pixels, so the copy shares no handle with the source; null for a
// missing, empty or unreadable bitmap.
HBITMAP CopyBitmap(HBITMAP source)
{
    BITMAP info{};
    if (!source || !GetObjectW(source, sizeof info, &info) || info.bmWidth <= 0 || info.bmHeight <= 0) return nullptr;
    BITMAPINFO header{};
    header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    header.bmiHeader.biWidth = info.bmWidth;
    // A negative height asks GetDIBits for top-down rows, the order in which CreateBitmap reads
    // its bits.
    header.bmiHeader.biHeight = -info.bmHeight;
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = 32;
    header.bmiHeader.biCompression = BI_RGB;
    // One 32-bit value per pixel: a 10 by 4 bitmap needs 40.
    std::vector<std::uint32_t> pixels(static_cast<size_t>(info.bmWidth) * static_cast<size_t>(info.bmHeight));
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return nullptr;
    const int rows =
        GetDIBits(dc, source, 0, static_cast<UINT>(info.bmHeight), pixels.data(), &header, DIB_RGB_COLORS);
    DeleteDC(dc);
    // Fewer rows than the height means the read stopped part way, and no partial copy is made.
    if (rows != info.bmHeight) return nullptr;
    return CreateBitmap(info.bmWidth, info.bmHeight, 1, 32, pixels.data());
}

// Copies the whole block, as large as GlobalSize reports, into a new movable block; null when
// either block cannot be locked or allocated.
HGLOBAL CopyBlock(HGLOBAL source)
{
    const SIZE_T size = GlobalSize(source);
    const void* from = GlobalLock(source);
    if (!from) return nullptr;
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
    if (copy) {
        if (void* to = GlobalLock(copy)) {
            if (size) std::memcpy(to, from, size);
            GlobalUnlock(copy);
        } else {
            GlobalFree(copy);
            copy = nullptr;
        }
    }
    GlobalUnlock(source);
    return copy;
}

// A metafile picture's header with a copy of the metafile of its own.
HGLOBAL CopyMetafilePicture(HGLOBAL source)
{
    // A block too small to hold the header is copied as plain bytes.
    if (GlobalSize(source) < sizeof(METAFILEPICT)) return CopyBlock(source);
    const auto* pict = static_cast<const METAFILEPICT*>(GlobalLock(source));
    if (!pict) return nullptr;
    METAFILEPICT copy = *pict;
    GlobalUnlock(source);
    if (copy.hMF) {
        copy.hMF = CopyMetaFileW(copy.hMF, nullptr);
        if (!copy.hMF) return nullptr;
    }
    // The copied block gets the duplicate metafile in place of the source's handle, so freeing one
    // of them leaves the other whole.
    HGLOBAL block = CopyBlock(source);
    if (!block) {
        if (copy.hMF) DeleteMetaFile(copy.hMF);
        return nullptr;
    }
    auto* to = static_cast<METAFILEPICT*>(GlobalLock(block));
    *to = copy;
    GlobalUnlock(block);
    return block;
}

HANDLE CopyFormat(UINT format, HANDLE data)
{
    if (!data) return nullptr;
    if (format == CF_BITMAP) return CopyBitmap(static_cast<HBITMAP>(data));
    if (format == CF_METAFILEPICT) return CopyMetafilePicture(static_cast<HGLOBAL>(data));
    return CopyBlock(static_cast<HGLOBAL>(data));
}

// Frees a copy according to its kind, matching CopyFormat; a metafile picture's metafile is
// deleted before its block.
void FreeFormat(UINT format, HANDLE data)
{
    if (!data) return;
    if (format == CF_BITMAP) {
        DeleteObject(data);
        return;
    }
    if (format == CF_METAFILEPICT && GlobalSize(data) >= sizeof(METAFILEPICT)) {
        if (const auto* pict = static_cast<const METAFILEPICT*>(GlobalLock(data))) {
            HMETAFILE mf = pict->hMF;
            GlobalUnlock(data);
            if (mf) DeleteMetaFile(mf);
        }
    }
    GlobalFree(data);
}

}  // namespace

ClipboardKeeper::~ClipboardKeeper() { Free(); }

void ClipboardKeeper::Free()
{
    for (const Format& f : m_formats) FreeFormat(f.format, f.data);
    m_formats.clear();
    m_saved = false;
}

bool ClipboardKeeper::Save()
{
    if (!OpenClipboard(nullptr)) return false;
    SaveOpen();
    CloseClipboard();
    return true;
}

void ClipboardKeeper::SaveOpen()
{
    // An earlier copy is released first, so its handles are not lost.
    Free();
    // Only the formats the clipboard lists are read, in its order, so nothing is made on
    // the way (text in the other character form).
    for (UINT format = EnumClipboardFormats(0); format != 0; format = EnumClipboardFormats(format)) {
        // Formats with no data, or whose copy fails, are left out.
        if (HANDLE copy = CopyFormat(format, GetClipboardData(format))) m_formats.push_back({format, copy});
    }
    m_saved = true;
}

void ClipboardKeeper::Restore()
{
    if (!m_saved || !OpenClipboard(nullptr)) return;
    RestoreOpen();
    CloseClipboard();
}

void ClipboardKeeper::RestoreOpen()
{
    if (!m_saved) return;
    EmptyClipboard();
    // The clipboard takes each copy it accepts; the rest are freed here.
    for (Format& f : m_formats) {
        if (SetClipboardData(f.format, f.data)) f.data = nullptr;
    }
    // Free also clears m_saved, so a second restore does nothing.
    Free();
}

HRESULT PasteThroughClipboard(HBITMAP bitmap, const std::function<HRESULT()>& paste)
{
    if (!OpenClipboard(nullptr)) {
        if (bitmap) DeleteObject(bitmap);
        return E_ACCESSDENIED;
    }
    ClipboardKeeper saved;
    saved.SaveOpen();
    EmptyClipboard();
    // Once SetClipboardData accepts the bitmap, the clipboard owns it; only a refused bitmap is
    // deleted here.
    if (bitmap && !SetClipboardData(CF_BITMAP, bitmap)) DeleteObject(bitmap);
    // The clipboard is closed before paste runs, so paste can open it itself.
    CloseClipboard();

    HRESULT hr = E_FAIL;
    // An exception from paste becomes E_FAIL, so the user's clipboard is still put back.
    try {
        hr = paste ? paste() : E_POINTER;
    } catch (...) {
        hr = E_FAIL;
    }

    // Put back what the user had; the face's bitmap goes with the emptying.
    saved.Restore();
    return hr;
}

void ClearClipboard()
{
    if (!OpenClipboard(nullptr)) return;
    EmptyClipboard();
    CloseClipboard();
}

}  // namespace tavaddin
