// What the pages of the settings sheets share: a page made from a template table, whose
// messages reach the object that shows it; the texts of the resource library; the sheet
// centred on its owner the first time one of its pages becomes active; and the way a page
// refuses (the error box, the page made current, the edit focused with its text selected).
#pragma once

#include <string>

#include "win/commctrl.h"
#include "win/dialog.h"

// What the pages of one sheet share with it.
struct SheetFrame {
    HMODULE resources = nullptr;
    bool centreOnce = true;  // cleared when the first page becomes active
};

class CSheetPage {
public:
    CSheetPage(SheetFrame& frame, const DLGTABLE& table, UINT titleId);
    virtual ~CSheetPage() = default;
    CSheetPage(const CSheetPage&) = delete;
    CSheetPage& operator=(const CSheetPage&) = delete;

    // The page as the sheet takes it.
    PROPSHEETPAGEW Page();
    HWND hwnd() const { return hwnd_; }

protected:
    virtual void OnInitDialog() = 0;
    // True when the command was handled.
    virtual bool OnCommand(WORD id, WORD code, HWND control);
    // Other notifications than the sheet's own; true when handled, with its answer.
    virtual bool OnNotify(const NMHDR& header, LRESULT& result);
    virtual void OnSetActive() {}
    // False keeps the page.
    virtual bool OnKillActive() { return true; }
    // PSNRET_NOERROR, or PSNRET_INVALID_NOCHANGEPAGE to keep the sheet open on this page.
    virtual LRESULT OnApply() { return PSNRET_NOERROR; }
    virtual bool OnQueryCancel() { return false; }
    // Messages the page handles itself; true when handled, with its answer.
    virtual bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

    std::string LoadText(UINT id) const;
    // The string's text replaces the template's; a string the library lacks leaves it.
    void SetText(int control, UINT stringId) const;
    std::string ItemText(int control) const;
    HWND Item(int control) const { return GetDlgItem(hwnd_, control); }
    HWND Sheet() const { return GetParent(hwnd_); }
    void Changed() const;
    void Unchanged() const;
    // Shows the message of a QelError code with the caption of the error box.
    void ShowError(long code) const;
    // Makes this page current and focuses the edit with all its text selected.
    void ShowPageAndFocus(int control) const;
    void Enable(int control, bool enable) const { EnableWindow(Item(control), enable ? TRUE : FALSE); }
    void Show(int control, bool show) const { ShowWindow(Item(control), show ? SW_SHOW : SW_HIDE); }
    bool IsChecked(int control) const { return IsDlgButtonChecked(hwnd_, control) == BST_CHECKED; }
    void Check(int control, bool check) const { CheckDlgButton(hwnd_, control, check ? BST_CHECKED : BST_UNCHECKED); }
    // A number with the decimals given and no unit; exponent form beyond a million.
    static std::string FormatNumber(double value, int decimals);

    SheetFrame& frame_;
    HWND hwnd_ = nullptr;

private:
    static INT_PTR CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR OnSheetNotify(const NMHDR& header);
    void CentreSheet() const;

    const DLGTABLE& table_;
    UINT titleId_;
};

// A QelError code for a failed SDK call: the SDK's own code when it gave one, else a code
// the error box shows as its general message.
long SdkFailure(HRESULT hr, long error);
inline constexpr long kGeneralError = -1;

// A file name in a folder ('/' added unless the folder ends with a separator).
std::string JoinPath(const std::string& folder, const std::string& name);
// The palette files' filter for the open dialog, separators turned into zero bytes; empty
// when it does not fit the dialog's buffer.
std::string PaletteFilter(HMODULE resources);
