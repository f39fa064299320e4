// The edit a list view or tree view puts over a label while the user renames it. It keeps
// every key for itself (the dialog around must not take Enter or Escape), ends with the
// text on Enter or when it loses the focus, and without it on Escape.
#include <map>

#include "DialogLayer.h"

namespace win::dlg {

namespace {

struct LabelEdit {
    WNDPROC base = nullptr;
    std::function<void(bool commit)> done;
    bool ending = false;
};

std::map<HWND, LabelEdit>& edits()
{
    thread_local std::map<HWND, LabelEdit> all;
    return all;
}

void finish(HWND edit, bool commit)
{
    auto it = edits().find(edit);
    if (it == edits().end() || it->second.ending) return;
    it->second.ending = true;
    // The owner's handler destroys the edit; keep the callback alive past the erase.
    std::function<void(bool)> done = it->second.done;
    done(commit);
}

LRESULT CALLBACK label_edit_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto it = edits().find(hwnd);
    if (it == edits().end()) return DefWindowProcW(hwnd, message, wParam, lParam);
    const WNDPROC base = it->second.base;
    switch (message) {
    case WM_GETDLGCODE:
        return DLGC_WANTALLKEYS | DLGC_HASSETSEL | DLGC_WANTCHARS;
    case WM_KEYDOWN:
        if (wParam == VK_RETURN || wParam == VK_ESCAPE) {
            finish(hwnd, wParam == VK_RETURN);
            return 0;
        }
        break;
    case WM_CHAR:
        if (wParam == VK_RETURN || wParam == VK_ESCAPE || wParam == VK_TAB) return 0;
        break;
    case WM_KILLFOCUS: {
        const LRESULT r = CallWindowProcW(base, hwnd, message, wParam, lParam);
        finish(hwnd, true);
        return r;
    }
    case WM_NCDESTROY: {
        const LRESULT r = CallWindowProcW(base, hwnd, message, wParam, lParam);
        edits().erase(hwnd);
        return r;
    }
    default:
        break;
    }
    return CallWindowProcW(base, hwnd, message, wParam, lParam);
}

}  // namespace

HWND begin_label_edit(HWND owner, const RECT& rc, std::u16string_view text, std::function<void(bool)> done)
{
    const std::u16string initial(text);
    const HWND edit = CreateWindowExW(0, WC_EDITW, initial.c_str(), WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL,
                                      rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, owner, nullptr,
                                      nullptr, nullptr);
    if (!edit) return nullptr;
    SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(control_font(owner)), FALSE);
    LabelEdit state;
    state.base = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(edit, GWLP_WNDPROC));
    state.done = std::move(done);
    edits()[edit] = std::move(state);
    SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&label_edit_proc));
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    return edit;
}

void end_label_edit(HWND edit, bool commit)
{
    if (edit && IsWindow(edit)) finish(edit, commit);
}

void close_label_edit(HWND owner, HWND edit, bool hadFocus, const std::function<void()>& apply)
{
    if (IsWindow(edit)) DestroyWindow(edit);
    if (!IsWindow(owner)) return;
    apply();
    InvalidateRect(owner, nullptr, TRUE);
    if (hadFocus) SetFocus(owner);
}

bool ansi_parent(HWND control)
{
    const HWND parent = GetParent(control);
    return parent && SendMessageW(parent, WM_NOTIFYFORMAT, reinterpret_cast<WPARAM>(control), NF_QUERY) == NFR_ANSI;
}

}  // namespace win::dlg
