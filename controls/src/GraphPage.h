// What the settings pages of the graph controls share: a page made from one of the
// module's dialog templates with its title from the resource library, the sheet told of a
// change only once the page has set itself up, and the sheet centred over its owner the
// first time any of its pages becomes active.
#pragma once

#include <string>

#include "win/commctrl.h"
#include "win/dialog.h"

// What the pages of one sheet share.
struct GraphSheetState {
    bool centred = false;
};

class CGraphPage {
public:
    CGraphPage(GraphSheetState& sheet, HMODULE resources, const DLGTABLE& table, UINT titleId);
    virtual ~CGraphPage() = default;
    CGraphPage(const CGraphPage&) = delete;
    CGraphPage& operator=(const CGraphPage&) = delete;

    // The page as the sheet takes it: title, no header band, the page callback.
    PROPSHEETPAGEW Page();
    // The title loaded at construction (empty when the library lacks it).
    const std::u16string& Title() const { return title_; }
    HWND hwnd() const { return hwnd_; }

    // Marks the page changed in its sheet; passed over while the page sets itself up, so
    // that filling the controls does not count as the user's change.
    void SetModified() const;

protected:
    virtual void OnInitDialog() {}
    // True when the command was handled.
    virtual bool OnCommand(WORD /*id*/, WORD /*code*/, HWND /*control*/) { return false; }
    virtual void OnSetActive() {}
    // PSNRET_NOERROR, or PSNRET_INVALID_NOCHANGEPAGE to keep the sheet open on this page.
    virtual LRESULT OnApply() { return PSNRET_NOERROR; }
    // Any other message first (its children's notifications, reflected drawing, private
    // messages): true when handled, with the answer in result.
    virtual bool OnMessage(UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/, LRESULT& /*result*/)
    {
        return false;
    }
    // Whether the page has set itself up.
    bool Initialised() const { return initialised_; }

    HMODULE resources_;
    HWND hwnd_ = nullptr;

private:
    static INT_PTR CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static UINT PageCallback(HWND hwnd, UINT message, PROPSHEETPAGEW* page);
    void CentreSheet() const;

    GraphSheetState& sheet_;
    const DLGTABLE& table_;
    std::u16string title_;
    bool initialised_ = false;
};
