// The user's clipboard around a face set-up: the input is a list of clipboard formats
// with data of any size (text in both forms, a bitmap, a metafile picture, a dropped-file
// block, registered formats), put on the clipboard as another program leaves it. A face
// then passes through the clipboard; the paste must see the face alone, and afterwards
// every format must be back in its order with the same bytes, the same pixels or the same
// metafile records.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "FaceClipboard.h"
#include "FuzzSupport.h"
#include "win/clipboard.h"
#include "win/gdi.h"
#include "win/memory.h"

namespace qelfuzz {

namespace {

// An entry's first byte picks the kind by its remainder modulo kKinds, and its quotient picks the
// registered name, so kKinds must equal the number of enumerators.
enum Kind : std::uint8_t { kText, kUnicode, kBitmap, kMetafile, kDib, kDrop, kRegistered };
constexpr std::uint8_t kKinds = 7;

// One entry: kind, two bytes of size (little-endian), then that many bytes of data.
void Entry(Bytes& input, Kind kind, const void* data, std::uint16_t size)
{
    // The size is capped at 65535 by its type; the seed below writes 32 for "the user's text",
    // which is 15 UTF-16 units plus the terminator, at 2 bytes each.
    input.push_back(kind);
    input.push_back(static_cast<std::uint8_t>(size));
    input.push_back(static_cast<std::uint8_t>(size >> 8));
    const auto* p = static_cast<const std::uint8_t*>(data);
    input.insert(input.end(), p, p + size);
}

// Aborts the run so the fuzzer keeps the input as a failing case.
void Trap(bool failed)
{
    if (failed) __builtin_trap();
}

// What one format held, in a form to compare.
struct Held {
    UINT format = 0;
    Bytes bytes;
};

// Reads the bitmap back as top-down 32-bit pixels (negative biHeight), prefixed by width and
// height, so bitmaps of different sizes never compare equal; a 2 x 1 bitmap gives 8 + 2*1*4 = 16
// bytes, and an unreadable one gives none.
Bytes BitmapPixels(HBITMAP bitmap)
{
    BITMAP info{};
    if (!GetObjectW(bitmap, sizeof info, &info) || info.bmWidth <= 0 || info.bmHeight <= 0) return {};
    BITMAPINFO header{};
    header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    header.bmiHeader.biWidth = info.bmWidth;
    header.bmiHeader.biHeight = -info.bmHeight;
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = 32;
    Bytes pixels(static_cast<size_t>(info.bmWidth) * static_cast<size_t>(info.bmHeight) * 4 + 8);
    std::memcpy(pixels.data(), &info.bmWidth, 4);
    std::memcpy(pixels.data() + 4, &info.bmHeight, 4);
    HDC dc = CreateCompatibleDC(nullptr);
    GetDIBits(dc, bitmap, 0, static_cast<UINT>(info.bmHeight), pixels.data() + 8, &header, DIB_RGB_COLORS);
    DeleteDC(dc);
    // Starting at 8 + 3 skips the size prefix, so only each pixel's fourth byte is cleared and
    // only colour bytes are compared.
    for (size_t i = 8 + 3; i < pixels.size(); i += 4) pixels[i] = 0;  // the unused byte
    return pixels;
}

// A block that will not lock gives an empty copy rather than a read through null.
Bytes BlockBytes(HGLOBAL block)
{
    const SIZE_T size = GlobalSize(block);
    const auto* p = static_cast<const std::uint8_t*>(GlobalLock(block));
    Bytes bytes(p, p + (p ? size : 0));
    GlobalUnlock(block);
    return bytes;
}

// Yields the METAFILEPICT bytes followed by, for each record, the low byte of its function, its
// parameters and its data.
Bytes MetafileBytes(HGLOBAL block)
{
    Bytes bytes = BlockBytes(block);
    // Too short to hold a METAFILEPICT, so the block is compared as raw bytes.
    if (bytes.size() < sizeof(METAFILEPICT)) return bytes;
    METAFILEPICT pict{};
    std::memcpy(&pict, bytes.data(), sizeof pict);
    // The metafile's handle differs in a copy; its records must not.
    std::memset(bytes.data() + offsetof(METAFILEPICT, hMF), 0, sizeof pict.hMF);
    std::vector<win::MetaRecord> records;
    if (pict.hMF && win::GetMetaFileRecords(pict.hMF, records)) {
        for (const win::MetaRecord& r : records) {
            bytes.push_back(static_cast<std::uint8_t>(r.function));
            for (LONG v : r.params) bytes.insert(bytes.end(), reinterpret_cast<const std::uint8_t*>(&v),
                                                 reinterpret_cast<const std::uint8_t*>(&v) + sizeof v);
            bytes.insert(bytes.end(), r.data.begin(), r.data.end());
        }
    }
    return bytes;
}

// Everything the open clipboard lists, in its order.
std::vector<Held> Contents()
{
    std::vector<Held> held;
    // The clipboard must already be open; enumeration starts from 0 and ends when 0 comes back.
    for (UINT format = EnumClipboardFormats(0); format != 0; format = EnumClipboardFormats(format)) {
        HANDLE data = GetClipboardData(format);
        if (format == CF_BITMAP) held.push_back({format, BitmapPixels(static_cast<HBITMAP>(data))});
        else if (format == CF_METAFILEPICT) held.push_back({format, MetafileBytes(static_cast<HGLOBAL>(data))});
        else held.push_back({format, BlockBytes(static_cast<HGLOBAL>(data))});
    }
    return held;
}

// Builds a handle of the kind SetClipboardData takes for the format, or null; the caller frees it
// if the clipboard refuses it.
HANDLE Make(Kind kind, std::span<const std::uint8_t> data)
{
    if (kind == kBitmap) {
        if (data.size() < 2) return nullptr;
        // Width and height come from the first two bytes, each 1 to 32; for the seed {2, 1, ...}
        // that is 3 x 2, so 24 pixel bytes, of which the 8 remaining data bytes fill the first two
        // pixels and the rest stay zero.
        const int width = 1 + data[0] % 32, height = 1 + data[1] % 32;
        std::vector<std::uint32_t> pixels(static_cast<size_t>(width) * height);
        // The copy is bounded by both the pixel buffer and the input left, whichever is shorter.
        std::memcpy(pixels.data(), data.data() + 2, std::min(pixels.size() * 4, data.size() - 2));
        return CreateBitmap(width, height, 1, 32, pixels.data());
    }
    if (kind == kMetafile) {
        HDC dc = CreateMetaFileW(nullptr);
        if (!dc) return nullptr;
        // Each pair of bytes a rectangle.
        for (size_t i = 0; i + 1 < data.size() && i < 64; i += 2) Rectangle(dc, data[i], data[i + 1], 200, 100);
        HMETAFILE mf = CloseMetaFile(dc);
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof(METAFILEPICT));
        auto* pict = static_cast<METAFILEPICT*>(GlobalLock(block));
        // The mapping mode is taken unchecked from the first byte, and is 8 when there is no data.
        pict->mm = data.empty() ? 8 : data[0];
        pict->xExt = 2000;
        pict->yExt = 1000;
        pict->hMF = mf;
        GlobalUnlock(block);
        return block;
    }
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, data.size());
    if (!block) return nullptr;
    // A zero-size block is allocated but never written.
    if (!data.empty()) {
        std::memcpy(GlobalLock(block), data.data(), data.size());
        GlobalUnlock(block);
    }
    return block;
}

UINT FormatOf(Kind kind, std::uint8_t which)
{
    switch (kind) {
    case kText: return CF_TEXT;
    case kUnicode: return CF_UNICODETEXT;
    case kBitmap: return CF_BITMAP;
    case kMetafile: return CF_METAFILEPICT;
    case kDib: return CF_DIB;
    case kDrop: return CF_HDROP;
    default: {
        // Only eight names exist (the quotient modulo 8 picks 'A' to 'H'), so registering the same
        // name again returns the same format; a first byte of 13 gives kind 6 and the name "Fuzz
        // format B".
        const std::u16string name = u"Fuzz format " + std::u16string(1, static_cast<char16_t>(u'A' + which % 8));
        return RegisterClipboardFormatW(name.c_str());
    }
    }
}

}  // namespace

void WriteSeeds(Seeds& seeds)
{
    Bytes textAndBitmap;
    Entry(textAndBitmap, kUnicode, u"the user's text", 32);
    const std::uint8_t bitmap[] = {2, 1, 0x10, 0x20, 0x30, 0, 0x40, 0x50, 0x60, 0};
    Entry(textAndBitmap, kBitmap, bitmap, sizeof bitmap);
    seeds.Add("text-bitmap.bin", textAndBitmap);

    Bytes several;
    Entry(several, kText, "ansi", 5);
    Entry(several, kMetafile, "\x01\x02\x03\x04", 4);
    Entry(several, kRegistered, "", 0);
    Entry(several, kDrop, "\x14\0\0\0", 4);
    seeds.Add("several.bin", several);
    seeds.Add("empty.bin", Bytes{});
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    if (!OpenClipboard(nullptr)) return;
    EmptyClipboard();
    size_t at = 0;
    // An entry needs its 3 header bytes; a size beyond the remaining input is clipped, so a
    // truncated last entry still takes what is left.
    while (at + 3 <= data.size()) {
        const auto kind = static_cast<Kind>(data[at] % kKinds);
        const std::uint8_t which = data[at] / kKinds;
        size_t size = data[at + 1] | (static_cast<size_t>(data[at + 2]) << 8);
        at += 3;
        size = std::min(size, data.size() - at);
        HANDLE handle = Make(kind, data.subspan(at, size));
        at += size;
        if (!handle) continue;
        const UINT format = FormatOf(kind, which);
        // A refused handle was not taken over by the clipboard, so it is freed here by its own
        // kind.
        if (!format || !SetClipboardData(format, handle)) {
            if (kind == kBitmap) DeleteObject(handle);
            else GlobalFree(handle);
        }
    }
    // Read while the clipboard is still open, because Contents enumerates the open clipboard.
    const std::vector<Held> before = Contents();
    CloseClipboard();

    HBITMAP face = CreateBitmap(16, 16, 1, 32, nullptr);
    const HRESULT hr = tavaddin::PasteThroughClipboard(face, [&]() -> HRESULT {
        Trap(!OpenClipboard(nullptr));
        // During the paste, the face must be the only format, and it must be that very bitmap
        // handle.
        Trap(CountClipboardFormats() != 1 || GetClipboardData(CF_BITMAP) != face);
        CloseClipboard();
        return S_OK;
    });
    Trap(hr != S_OK);

    Trap(!OpenClipboard(nullptr));
    const std::vector<Held> after = Contents();
    // Formats are compared position by position, so a change of order fails as well as a change of
    // content.
    Trap(after.size() != before.size());
    for (size_t i = 0; i < before.size() && i < after.size(); ++i)
        Trap(after[i].format != before[i].format || after[i].bytes != before[i].bytes);
    // Empties the clipboard so that no format from this input remains for the next run.
    EmptyClipboard();
    CloseClipboard();
}

}  // namespace qelfuzz
