// The 8-bit forms of the calls that carry text to and from windows: the texts convert
// through Windows-1252, one byte per character, so lengths and limits are the same in
// both forms.
#include <algorithm>
#include <cstring>

#include "DialogLayer.h"
#include "win/text.h"

namespace {

// True for messages whose lParam points at text the receiver reads. SendMessageA converts that
// text to UTF-16 before forwarding, and every other message goes on unchanged or through the cases
// below.
bool carries_text_in(UINT message)
{
    switch (message) {
    case WM_SETTEXT:
    case CB_ADDSTRING:
    case CB_INSERTSTRING:
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
    case CB_SELECTSTRING:
    case CB_DIR:
    case LB_ADDSTRING:
    case LB_INSERTSTRING:
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
    case LB_SELECTSTRING:
    case LB_DIR:
    case EM_REPLACESEL:
        return true;
    default:
        return false;
    }
}

// Copies wide text out as 8-bit text with a terminator, at most room bytes in all.
LRESULT copy_out(std::u16string_view text, LPSTR buffer, size_t room)
{
    if (!buffer || room == 0) return 0;
    const std::string bytes = win::WideToAnsi(text);
    const size_t n = std::min(bytes.size(), room - 1);
    std::memcpy(buffer, bytes.data(), n);
    buffer[n] = 0;
    return static_cast<LRESULT>(n);
}

}  // namespace

LRESULT SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    if (carries_text_in(Msg) && lParam) {
        // The wide copy lives until SendMessageW returns, so the pointer passed on stays valid for
        // the whole call.
        const std::u16string wide = win::AnsiToWide(reinterpret_cast<LPCSTR>(lParam));
        return SendMessageW(hWnd, Msg, wParam, reinterpret_cast<LPARAM>(wide.c_str()));
    }
    switch (Msg) {
    case WM_GETTEXT: {
        // The wide buffer holds wParam characters plus a terminator. A negative result counts as
        // no text. Since one character is one byte, copy_out then keeps at most wParam-1 bytes and
        // a terminator.
        std::u16string wide(wParam + 1, u'\0');
        const LRESULT n = SendMessageW(hWnd, WM_GETTEXT, wParam, reinterpret_cast<LPARAM>(wide.data()));
        wide.resize(static_cast<size_t>(std::max<LRESULT>(n, 0)));
        return copy_out(wide, reinterpret_cast<LPSTR>(lParam), wParam);
    }
    case CB_GETLBTEXT:
    case LB_GETTEXT: {
        // The item's length is asked first so the wide buffer fits the whole item. A negative
        // answer, such as an error from the control, goes back to the caller as it is.
        const LRESULT length = SendMessageW(hWnd, Msg == CB_GETLBTEXT ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, wParam, 0);
        if (length < 0) return length;
        std::u16string wide(static_cast<size_t>(length) + 1, u'\0');
        const LRESULT n = SendMessageW(hWnd, Msg, wParam, reinterpret_cast<LPARAM>(wide.data()));
        if (n < 0) return n;
        wide.resize(static_cast<size_t>(n));
        // The caller's buffer is as long as the item's text length said.
        return copy_out(wide, reinterpret_cast<LPSTR>(lParam), static_cast<size_t>(n) + 1);
    }
    // The first WORD of the caller's buffer holds its room in bytes. It is copied into the wide
    // buffer's first character, where the wide message reads it. The result is cut to that room
    // and gets no terminator.
    case EM_GETLINE: {
        auto* buffer = reinterpret_cast<LPSTR>(lParam);
        if (!buffer) return 0;
        WORD room = 0;
        std::memcpy(&room, buffer, sizeof room);
        std::u16string wide(static_cast<size_t>(room) + 1, u'\0');
        std::memcpy(wide.data(), &room, sizeof room);
        const LRESULT n = SendMessageW(hWnd, EM_GETLINE, wParam, reinterpret_cast<LPARAM>(wide.data()));
        const std::string bytes = win::WideToAnsi(std::u16string_view(wide).substr(0, static_cast<size_t>(n)));
        const size_t count = std::min<size_t>(bytes.size(), room);
        std::memcpy(buffer, bytes.data(), count);
        return static_cast<LRESULT>(count);
    }
    default:
        return SendMessageW(hWnd, Msg, wParam, lParam);
    }
}

BOOL SetWindowTextA(HWND hWnd, LPCSTR lpString)
{
    const std::u16string wide = lpString ? win::AnsiToWide(lpString) : std::u16string();
    return SetWindowTextW(hWnd, wide.c_str());
}

// Goes through the WM_GETTEXT path above, so truncation and the terminator follow copy_out.
int GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount)
{
    if (!lpString || nMaxCount <= 0) return 0;
    return static_cast<int>(SendMessageA(hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount), reinterpret_cast<LPARAM>(lpString)));
}
