// What the formula dialogs share: a modal dialog shown from a template table, whose
// messages reach the object that shows it, and the texts of the resource library.
#pragma once

#include <string>

#include "win/commctrl.h"
#include "win/dialog.h"

class CFormulaDlgBase {
public:
    explicit CFormulaDlgBase(HMODULE resources) : resources_(resources) {}
    virtual ~CFormulaDlgBase() = default;
    CFormulaDlgBase(const CFormulaDlgBase&) = delete;
    CFormulaDlgBase& operator=(const CFormulaDlgBase&) = delete;

    // IDOK, IDCANCEL, or -1 when the dialog cannot be made.
    INT_PTR DoModal(HWND owner);
    HWND hwnd() const { return hwnd_; }
    HMODULE resources() const { return resources_; }

protected:
    virtual const DLGTABLE& Table() const = 0;
    virtual void OnInitDialog() = 0;
    // True when the command was handled.
    virtual bool OnCommand(WORD id, WORD code, HWND control) = 0;
    virtual bool OnNotify(const NMHDR& header, LRESULT& result);
    virtual bool OnDrawItem(const DRAWITEMSTRUCT& item);

    std::string LoadText(UINT id) const;
    void SetText(int control, UINT stringId) const;
    std::string ItemText(int control) const;
    // Over the owner, or over the screen without one.
    void CenterWindow() const;
    // Shows the message of a QelError code with the caption of the error box.
    void ShowError(long code) const;
    // The focus into the edit with all its text selected.
    void FocusAll(int control) const;
    void End(INT_PTR result) const { EndDialog(hwnd_, result); }

    HWND hwnd_ = nullptr;

private:
    static INT_PTR CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    HMODULE resources_;
};

// A modal dialog's template table over an array of controls (dialog units).
#define QEL_DLG_TABLE(name, id, cx, cy, controls) \
    const DLGTABLE name = {id, cx, cy, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, u"", 0, nullptr, 0, controls, \
                           static_cast<UINT>(sizeof(controls) / sizeof((controls)[0]))}
