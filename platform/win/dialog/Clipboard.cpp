// The clipboard: one per process, its formats, and the blocks it owns.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "DialogLayer.h"
#include "win/clipboard.h"
#include "win/file.h"
#include "win/sync.h"
#include "win/text.h"

namespace {

// One instance per process. Every field is read and written under lock. openThread and openWindow
// record who opened the clipboard, and owner is set by EmptyClipboard.
struct ClipboardState {
    std::mutex lock;
    DWORD openThread = 0;  // 0 while closed
    HWND openWindow = nullptr;
    HWND owner = nullptr;
    std::vector<std::pair<UINT, HANDLE>> entries;  // in the order they were set
    std::vector<std::u16string> names;             // registered formats, from 0xC000
};

// A function-local static, built on first use.
ClipboardState& clip()
{
    static ClipboardState s;
    return s;
}

bool held_by_caller(const ClipboardState& s) { return s.openThread != 0 && s.openThread == GetCurrentThreadId(); }

// Frees a block the way its format requires. A bitmap is deleted as a GDI object. A metafile
// picture first deletes the metafile it names, if the block is large enough to hold the struct,
// and is then freed like any other global block.
void release(UINT format, HANDLE data)
{
    if (!data) return;
    if (format == CF_BITMAP) {
        DeleteObject(data);
        return;
    }
    // A picture's metafile goes with the block that describes it.
    if (format == CF_METAFILEPICT) {
        if (auto* pict = static_cast<METAFILEPICT*>(GlobalLock(data))) {
            if (GlobalSize(data) >= sizeof(METAFILEPICT) && pict->hMF) DeleteMetaFile(pict->hMF);
            GlobalUnlock(data);
        }
    }
    GlobalFree(data);
}

HANDLE find(const ClipboardState& s, UINT format)
{
    for (const auto& [f, h] : s.entries)
        if (f == format) return h;
    return nullptr;
}

// A text block in the other character set, made from the one the clipboard holds.
HANDLE convert_text(HANDLE from, bool toWide)
{
    // The result stops at the first zero or at the block's size, whichever comes first. The new
    // block comes from GHND, which zero-fills it, so the terminator counted in bytesOut comes from
    // that fill rather than from the copy.
    const SIZE_T size = GlobalSize(from);
    const auto* bytes = static_cast<const unsigned char*>(GlobalLock(from));
    if (!bytes) return nullptr;
    std::u16string wide;
    if (toWide) {
        const size_t n = strnlen(reinterpret_cast<const char*>(bytes), size);
        wide = win::AnsiToWide(std::string_view(reinterpret_cast<const char*>(bytes), n));
    } else {
        size_t n = 0;
        // Only whole UTF-16 units are read. With a size of 7, at most 3 units are taken and the
        // odd byte is ignored.
        while ((n + 1) * 2 <= size) {
            char16_t ch;
            std::memcpy(&ch, bytes + n * 2, 2);
            if (!ch) break;
            wide.push_back(ch);
            ++n;
        }
    }
    GlobalUnlock(from);
    const std::string ansi = toWide ? std::string() : win::WideToAnsi(wide);
    const SIZE_T bytesOut = toWide ? (wide.size() + 1) * 2 : ansi.size() + 1;
    const HGLOBAL out = GlobalAlloc(GHND, bytesOut);
    if (!out) return nullptr;
    void* dst = GlobalLock(out);
    if (toWide) std::memcpy(dst, wide.data(), wide.size() * 2);
    else std::memcpy(dst, ansi.data(), ansi.size());
    GlobalUnlock(out);
    return out;
}

}  // namespace

BOOL OpenClipboard(HWND hWndNewOwner)
{
    ClipboardState& s = clip();
    std::lock_guard guard(s.lock);
    // The same thread may open again with the same window. Any other thread, or the same thread
    // with a different window, is refused while the clipboard is open.
    if (s.openThread && !(s.openThread == GetCurrentThreadId() && s.openWindow == hWndNewOwner)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    s.openThread = GetCurrentThreadId();
    s.openWindow = hWndNewOwner;
    return TRUE;
}

BOOL CloseClipboard()
{
    ClipboardState& s = clip();
    std::lock_guard guard(s.lock);
    if (!held_by_caller(s)) return FALSE;
    s.openThread = 0;
    s.openWindow = nullptr;
    return TRUE;
}

BOOL EmptyClipboard()
{
    ClipboardState& s = clip();
    std::vector<std::pair<UINT, HANDLE>> old;
    {
        std::lock_guard guard(s.lock);
        if (!held_by_caller(s)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        // The entries are taken out under the lock and freed after it is released, so the deletes
        // never run while the lock is held. The opening window becomes the owner.
        old.swap(s.entries);
        s.owner = s.openWindow;
    }
    for (const auto& [format, data] : old) release(format, data);
    return TRUE;
}

HANDLE SetClipboardData(UINT uFormat, HANDLE hMem)
{
    ClipboardState& s = clip();
    HANDLE replaced = nullptr;
    {
        std::lock_guard guard(s.lock);
        // Setting a format that is already present keeps its place in the enumeration order.
        // Setting the same handle again does not free it, and an old handle that is replaced is
        // freed outside the lock.
        if (!held_by_caller(s) || uFormat == 0) {
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
        auto it = std::find_if(s.entries.begin(), s.entries.end(), [&](const auto& e) { return e.first == uFormat; });
        if (it != s.entries.end()) {
            replaced = it->second;
            // Rendering on request is not kept: a null handle takes the format away.
            if (hMem) it->second = hMem;
            else s.entries.erase(it);
        } else if (hMem) {
            s.entries.emplace_back(uFormat, hMem);
        }
    }
    if (replaced != hMem) release(uFormat, replaced);
    return hMem;
}

HANDLE GetClipboardData(UINT uFormat)
{
    ClipboardState& s = clip();
    std::lock_guard guard(s.lock);
    if (!held_by_caller(s)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    if (HANDLE data = find(s, uFormat)) return data;
    // A text form that is missing is made from the other one and stored as a new entry. Later
    // calls then return the same handle, EmptyClipboard frees it with the rest, and
    // CountClipboardFormats grows by one.
    if (uFormat == CF_TEXT || uFormat == CF_UNICODETEXT) {
        HANDLE other = find(s, uFormat == CF_TEXT ? CF_UNICODETEXT : CF_TEXT);
        if (!other) return nullptr;
        HANDLE made = convert_text(other, uFormat == CF_UNICODETEXT);
        if (made) s.entries.emplace_back(uFormat, made);
        return made;
    }
    return nullptr;
}

// Does not require the clipboard to be open. Either text format counts as present when the other
// one is there, because GetClipboardData can make it.
BOOL IsClipboardFormatAvailable(UINT format)
{
    ClipboardState& s = clip();
    std::lock_guard guard(s.lock);
    if (find(s, format)) return TRUE;
    if (format == CF_TEXT) return find(s, CF_UNICODETEXT) ? TRUE : FALSE;
    if (format == CF_UNICODETEXT) return find(s, CF_TEXT) ? TRUE : FALSE;
    return FALSE;
}

int CountClipboardFormats()
{
    ClipboardState& s = clip();
    std::lock_guard guard(s.lock);
    return static_cast<int>(s.entries.size());
}

// Walks the formats in the order they were set. Passing 0 starts the walk, and the last format or
// an unknown one ends it with 0.
UINT EnumClipboardFormats(UINT format)
{
    ClipboardState& s = clip();
    std::lock_guard guard(s.lock);
    if (!held_by_caller(s)) return 0;
    if (format == 0) return s.entries.empty() ? 0 : s.entries.front().first;
    for (size_t i = 0; i + 1 < s.entries.size(); ++i)
        if (s.entries[i].first == format) return s.entries[i + 1].first;
    return 0;
}

HWND GetClipboardOwner()
{
    ClipboardState& s = clip();
    std::lock_guard guard(s.lock);
    return s.owner && IsWindow(s.owner) ? s.owner : nullptr;
}

UINT RegisterClipboardFormatW(LPCWSTR lpszFormat)
{
    if (!lpszFormat || !*lpszFormat) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    ClipboardState& s = clip();
    std::lock_guard guard(s.lock);
    // Names match without regard to case, so registering a name twice gives the same id. At most
    // 0x3FFF names fit, giving ids 0xC000 to 0xFFFE. Once full, the call returns 0 without setting
    // an error.
    for (size_t i = 0; i < s.names.size(); ++i)
        if (win::WideCompareNoCase(s.names[i], lpszFormat) == 0) return static_cast<UINT>(0xC000 + i);
    if (s.names.size() >= 0x3FFF) return 0;
    s.names.emplace_back(lpszFormat);
    return static_cast<UINT>(0xC000 + s.names.size() - 1);
}

UINT RegisterClipboardFormatA(LPCSTR lpszFormat)
{
    if (!lpszFormat) return RegisterClipboardFormatW(nullptr);
    const std::u16string wide = win::AnsiToWide(lpszFormat);
    return RegisterClipboardFormatW(wide.c_str());
}

int GetClipboardFormatNameW(UINT format, LPWSTR lpszFormatName, int cchMaxCount)
{
    ClipboardState& s = clip();
    std::lock_guard guard(s.lock);
    // Only registered ids have names. The name is cut to cchMaxCount-1 characters and terminated,
    // and the count returned excludes the terminator.
    if (format < 0xC000 || format - 0xC000 >= s.names.size() || !lpszFormatName || cchMaxCount <= 0) return 0;
    const std::u16string& name = s.names[format - 0xC000];
    const size_t n = std::min<size_t>(name.size(), static_cast<size_t>(cchMaxCount) - 1);
    std::copy_n(name.data(), n, lpszFormatName);
    lpszFormatName[n] = 0;
    return static_cast<int>(n);
}
