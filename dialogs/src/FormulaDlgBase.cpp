/*
 * Shows a modal dialog from the template table a derived class supplies and routes its messages to
 * that object's virtual handlers. DoModal passes the object pointer as the creation parameter.
 * Proc stores it in the dialog's user slot on WM_INITDIALOG and reads it back for every later
 * message. The helpers act on hwnd_, which is set from WM_INITDIALOG until WM_NCDESTROY clears it,
 * and they load strings from the resource module, read and set control texts, place the dialog
 * over its owner and show error codes.
 */
#include "FormulaDlgBase.h"

#include "ErrMsgBox.h"

INT_PTR CFormulaDlgBase::DoModal(HWND owner)
{
    return DialogBoxIndirectParamW(nullptr, &Table(), owner, &CFormulaDlgBase::Proc, reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK CFormulaDlgBase::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Messages sent before WM_INITDIALOG find the slot still zero, which is why self can be null
    // below.
    auto* self = reinterpret_cast<CFormulaDlgBase*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    if (message == WM_INITDIALOG) {
        self = reinterpret_cast<CFormulaDlgBase*>(lParam);
        SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        self->hwnd_ = hwnd;
        self->OnInitDialog();
        // A dialog that put the focus somewhere keeps it there.
        const HWND focus = GetFocus();
        // FALSE tells the dialog manager not to set the default focus; TRUE lets it focus the
        // first tab stop.
        return focus && IsChild(hwnd, focus) ? FALSE : TRUE;
    }
    if (!self) return FALSE;
    switch (message) {
    case WM_COMMAND:
        return self->OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)) ? TRUE : FALSE;
    case WM_NOTIFY: {
        LRESULT result = 0;
        if (!lParam || !self->OnNotify(*reinterpret_cast<const NMHDR*>(lParam), result)) return FALSE;
        // A dialog procedure hands its notification result back through DWLP_MSGRESULT; the TRUE
        // return only says the message was handled.
        SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, result);
        return TRUE;
    }
    case WM_DRAWITEM:
        return lParam && self->OnDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)) ? TRUE : FALSE;
    case WM_NCDESTROY:
        self->hwnd_ = nullptr;
        return FALSE;
    default:
        return FALSE;
    }
}

bool CFormulaDlgBase::OnNotify(const NMHDR&, LRESULT&) { return false; }

bool CFormulaDlgBase::OnDrawItem(const DRAWITEMSTRUCT&) { return false; }

std::string CFormulaDlgBase::LoadText(UINT id) const
{
    // Starts empty so that an id with no string yields an empty text; longer strings are cut to
    // 1023 characters plus the terminator.
    char text[1024] = "";
    LoadStringA(resources_, id, text, sizeof text);
    return text;
}

void CFormulaDlgBase::SetText(int control, UINT stringId) const
{
    SetDlgItemTextA(hwnd_, control, LoadText(stringId).c_str());
}

std::string CFormulaDlgBase::ItemText(int control) const
{
    char text[1024] = "";
    GetDlgItemTextA(hwnd_, control, text, sizeof text);
    return text;
}

void CFormulaDlgBase::CenterWindow() const
{
    RECT self{}, area{};
    GetWindowRect(hwnd_, &self);
    const HWND owner = GetWindow(hwnd_, GW_OWNER);
    // With no owner, or when the owner's rectangle cannot be read, the dialog stays where it is.
    if (!owner || !GetWindowRect(owner, &area)) return;
    const int w = self.right - self.left, h = self.bottom - self.top;
    // Example: an owner spanning 100 to 900 and a dialog 300 wide give x = 100 + (800 − 300) / 2 =
    // 350.
    const int x = area.left + (area.right - area.left - w) / 2;
    const int y = area.top + (area.bottom - area.top - h) / 2;
    SetWindowPos(hwnd_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CFormulaDlgBase::ShowError(long code) const { CErrMsgBox(resources_, 628).ShowError(hwnd_, code); }

void CFormulaDlgBase::FocusAll(int control) const
{
    const HWND edit = GetDlgItem(hwnd_, control);
    SetFocus(edit);
    // The range 0 to -1 selects the whole text.
    SendMessageW(edit, EM_SETSEL, 0, -1);
}
