/*
 * Builds the Connect dialog in memory from a control table and runs it modally over the active
 * window. The dialog procedure keeps the CConnectDlg passed at creation in the window's user slot.
 * On init it loads the button captions from the resource module and fills the drop-down list from
 * the caller's cell names. OK copies the combo's text into m_chosen, and Cancel clears it.
 */
#include "ConnectDlg.h"

#include "DialogText.h"
#include "win/window.h"

namespace {

constexpr UINT kOkText = 576;
constexpr UINT kCancelText = 577;


const DLGCONTROL kControls[] = {
    {IDC_CONNECT_LABEL, WC_STATICW, 7, 7, 93, 14, u"Connect object to IR in:", 0, kVisible, 0},
    {IDC_CONNECT_CELLS, WC_COMBOBOXW, 7, 17, 103, 58, nullptr, 0, kVisible | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST,
     0},
    {IDOK, WC_BUTTONW, 7, 36, 50, 14, u"OK", 0, kVisible | WS_TABSTOP | BS_DEFPUSHBUTTON, 0},
    {IDCANCEL, WC_BUTTONW, 60, 36, 50, 14, u"Cancel", 0, kVisible | WS_TABSTOP | BS_PUSHBUTTON, 0},
};
const DLGTABLE kTemplate = {IDD_CONNECT, 119, 57, kDialogStyle, u"Connect", 0, u"MS UI Gothic", 9, kControls,
                            static_cast<UINT>(sizeof kControls / sizeof kControls[0])};

}  // namespace

const DLGTABLE& ConnectDlgTemplate() { return kTemplate; }

void CentreOverOwner(HWND hwnd)
{
    RECT self{}, area{};
    GetWindowRect(hwnd, &self);
    const HWND owner = GetWindow(hwnd, GW_OWNER);
    // With no owner, or an owner whose rectangle cannot be read, the window stays where it is.
    if (!owner || !GetWindowRect(owner, &area)) return;
    const int w = self.right - self.left, h = self.bottom - self.top;
    // For example, an owner spanning 100 to 500 and a window 200 wide put the left edge at 100 +
    // (400 - 200) / 2 = 200.
    SetWindowPos(hwnd, nullptr, area.left + (area.right - area.left - w) / 2, area.top + (area.bottom - area.top - h) / 2,
                 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CConnectDlg::DoModal()
{
    // The object itself is passed as the init parameter so DialogProc can find it.
    return DialogBoxIndirectParamW(nullptr, &kTemplate, GetActiveWindow(), &CConnectDlg::DialogProc,
                                   reinterpret_cast<LPARAM>(this));
}

void CConnectDlg::OnInitDialog(HWND hwnd)
{
    CentreOverOwner(hwnd);
    SetResText(GetDlgItem(hwnd, IDOK), m_resModule, kOkText);
    SetResText(GetDlgItem(hwnd, IDCANCEL), m_resModule, kCancelText);
    const HWND combo = GetDlgItem(hwnd, IDC_CONNECT_CELLS);
    if (m_cells) {
        for (const std::u16string& cell : *m_cells)
            if (!cell.empty()) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(cell.c_str()));
    }
    // The first cell is preselected. With an empty list nothing is selected, and OK returns empty
    // text.
    if (SendMessageW(combo, CB_GETCOUNT, 0, 0) > 0) SendMessageW(combo, CB_SETCURSEL, 0, 0);
}

INT_PTR CALLBACK CConnectDlg::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    auto* self = reinterpret_cast<CConnectDlg*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    // Messages arriving before WM_INITDIALOG find no stored object and get default handling.
    if (!self) return FALSE;
    switch (message) {
    case WM_INITDIALOG:
        self->OnInitDialog(hwnd);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            const HWND combo = GetDlgItem(hwnd, IDC_CONNECT_CELLS);
            const int length = GetWindowTextLengthW(combo);
            // The extra character is room for the terminating null; the resize trims the text to
            // the count actually copied.
            std::u16string text(static_cast<size_t>(length > 0 ? length : 0) + 1, u'\0');
            const int n = GetWindowTextW(combo, text.data(), static_cast<int>(text.size()));
            text.resize(static_cast<size_t>(n > 0 ? n : 0));
            self->m_chosen = text;
            EndDialog(hwnd, IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            // Clearing here means a cancelled run keeps no earlier choice.
            self->m_chosen.clear();
            EndDialog(hwnd, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    default: return FALSE;
    }
}
