// Drop handles and clipboard text as a receiver reads them: a block taken as it comes (from
// WM_DROPFILES, or from the clipboard as CF_HDROP) is counted and read name by name in both
// character sets with buffers of several sizes; the same bytes put on the clipboard as text
// are read back in the other character set. Seeds are drop blocks the layer makes itself.
#include <cstring>

#include "FuzzSupport.h"
#include "win/clipboard.h"
#include "win/shell.h"

namespace qelfuzz {

namespace {

Bytes block_bytes(HGLOBAL block)
{
    const auto* p = static_cast<const std::uint8_t*>(GlobalLock(block));
    Bytes out(p, p + GlobalSize(block));
    GlobalUnlock(block);
    return out;
}

HGLOBAL to_block(std::span<const std::uint8_t> data)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, data.size());
    if (!block) return nullptr;
    if (!data.empty()) std::memcpy(GlobalLock(block), data.data(), data.size());
    GlobalUnlock(block);
    return block;
}

}  // namespace

void WriteSeeds(Seeds& seeds)
{
    HDROP two = win::MakeDropHandle({u"/data/IR_0001.img", u"/data/caf\u00e9 \u20ac.img"}, POINT{12, 34});
    seeds.Add("two-wide.drop", block_bytes(two));
    GlobalFree(two);
    // The 8-bit layout: the header with fWide 0, then the names.
    Bytes ansi(20, 0);
    ansi[0] = 20;
    const char names[] = "C:\\a.img\0d\xE9j\xE0.img\0";
    ansi.insert(ansi.end(), names, names + sizeof names);
    seeds.Add("two-ansi.drop", ansi);
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    const HGLOBAL block = to_block(data);
    if (!block) return;
    const UINT count = DragQueryFileW(block, 0xFFFFFFFFu, nullptr, 0);
    for (UINT i = 0; i <= count && i < 64; ++i) {
        const UINT length = DragQueryFileW(block, i, nullptr, 0);
        std::u16string wide(static_cast<size_t>(length) + 1, u'\0');
        DragQueryFileW(block, i, wide.data(), length + 1);
        char16_t small[4];
        DragQueryFileW(block, i, small, 4);
        char ansi[MAX_PATH];
        DragQueryFileA(block, i, ansi, MAX_PATH);
        DragQueryFileA(block, i, ansi, 1);
    }
    POINT at{};
    DragQueryPoint(block, &at);

    // The same bytes as clipboard text, read in the other character set.
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        SetClipboardData(CF_UNICODETEXT, block);  // the clipboard owns it now
        if (const HANDLE text = GetClipboardData(CF_TEXT)) {
            const auto* p = static_cast<const char*>(GlobalLock(text));
            volatile size_t n = strnlen(p, GlobalSize(text));
            (void)n;
            GlobalUnlock(text);
        }
        SetClipboardData(CF_TEXT, to_block(data));
        SetClipboardData(CF_UNICODETEXT, nullptr);
        GetClipboardData(CF_UNICODETEXT);
        EmptyClipboard();
        CloseClipboard();
    } else {
        GlobalFree(block);
    }
}

}  // namespace qelfuzz
