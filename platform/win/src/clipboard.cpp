/*
 * Keeps a clipboard for the whole process in memory. One Clipboard object holds three things under
 * one mutex: the open flag, a map from format number to data handle, and the registered format
 * names. OpenClipboard and CloseClipboard only toggle the flag. EmptyClipboard, SetClipboardData
 * and GetClipboardData fail while it is closed; IsClipboardFormatAvailable and
 * RegisterClipboardFormatW do not check it. A handle given to SetClipboardData belongs to the
 * board from then on, and it is released through FreeFormat once the mutex is let go.
 */
#include "win/clipboard.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "internal.h"
#include "win/gdi.h"
#include "win/memory.h"

namespace {

struct Clipboard {
    std::mutex mutex;
    bool open = false;
    std::map<UINT, HANDLE> formats;
    // Index i holds the name of format 0xC000 + i, so names are only ever appended and never
    // reordered.
    std::vector<std::u16string> names;  // format 0xC000 + i
};

Clipboard& Board()
{
    // Never deleted, so clipboard calls made while static objects are being destroyed still find
    // it.
    static Clipboard* board = new Clipboard;
    return *board;
}

// A bitmap is freed as a GDI object. A metafile picture block also owns the metafile inside it.
// Every other format is a plain global block.
void FreeFormat(UINT format, HANDLE data)
{
    if (!data) return;
    if (format == CF_BITMAP) {
        DeleteObject(data);
        return;
    }
    if (format == CF_METAFILEPICT) {
        if (auto* pict = static_cast<METAFILEPICT*>(GlobalLock(data))) {
            if (GlobalSize(data) >= sizeof(METAFILEPICT) && pict->hMF) DeleteMetaFile(pict->hMF);
            GlobalUnlock(data);
        }
    }
    GlobalFree(data);
}

char16_t Fold(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

// Compares ASCII letters without regard to case; every other character must match exactly.
bool SameName(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
}

}  // namespace

BOOL OpenClipboard(HWND)
{
    Clipboard& c = Board();
    std::lock_guard lock(c.mutex);
    if (c.open) {
        win::detail::set_last_error(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    c.open = true;
    return TRUE;
}

BOOL CloseClipboard()
{
    Clipboard& c = Board();
    std::lock_guard lock(c.mutex);
    if (!c.open) return FALSE;
    c.open = false;
    return TRUE;
}

BOOL EmptyClipboard()
{
    Clipboard& c = Board();
    std::map<UINT, HANDLE> gone;
    {
        std::lock_guard lock(c.mutex);
        if (!c.open) return FALSE;
        // The map is swapped out under the lock and freed after it, so FreeFormat never runs with
        // the mutex held.
        gone.swap(c.formats);
    }
    for (auto& [format, data] : gone) FreeFormat(format, data);
    return TRUE;
}

HANDLE SetClipboardData(UINT uFormat, HANDLE hMem)
{
    Clipboard& c = Board();
    if (!hMem || uFormat == 0) return nullptr;
    HANDLE old = nullptr;
    {
        std::lock_guard lock(c.mutex);
        if (!c.open) return nullptr;
        HANDLE& slot = c.formats[uFormat];
        old = slot;
        slot = hMem;
    }
    // Setting the same handle again frees nothing; a replaced handle is freed outside the lock.
    if (old != hMem) FreeFormat(uFormat, old);
    return hMem;
}

HANDLE GetClipboardData(UINT uFormat)
{
    Clipboard& c = Board();
    std::lock_guard lock(c.mutex);
    if (!c.open) return nullptr;
    const auto it = c.formats.find(uFormat);
    return it == c.formats.end() ? nullptr : it->second;
}

// Answers whether or not the clipboard is open.
BOOL IsClipboardFormatAvailable(UINT format)
{
    Clipboard& c = Board();
    std::lock_guard lock(c.mutex);
    return c.formats.count(format) ? TRUE : FALSE;
}

UINT RegisterClipboardFormatW(LPCWSTR lpszFormat)
{
    if (!lpszFormat || !lpszFormat[0]) return 0;
    const std::u16string name(lpszFormat);
    Clipboard& c = Board();
    std::lock_guard lock(c.mutex);
    for (size_t i = 0; i < c.names.size(); ++i)
        if (SameName(c.names[i], name)) return static_cast<UINT>(0xC000 + i);
    // The first new name gets 0xC000 and the second 0xC001. With 0x3FFF names stored, the last
    // number given is 0xFFFE, and any further new name gets 0.
    if (c.names.size() >= 0x3FFF) return 0;
    c.names.push_back(name);
    return static_cast<UINT>(0xC000 + c.names.size() - 1);
}
