// The colour button of the graphs' settings pages: an owner-drawn push button showing the
// current colour as a swatch; a click drops down a popup of 40 named colours with an
// optional default entry above them and an optional custom entry below them, which opens the
// colour dialog.
//
// The owner reflects its WM_DRAWITEM and its WM_COMMAND for the button back to it (as
// OCM_DRAWITEM and OCM_COMMAND; ReflectToColorPicker does it). The button tells the owner
// every step through WM_NOTIFY with an NMCOLORBUTTON: CPN_DROPDOWN, CPN_SELCHANGE (also
// while the highlight moves with track-selection on), CPN_CLOSEUP, then CPN_SELENDOK or
// CPN_SELENDCANCEL.
//
// While the popup is open it holds the mouse capture and reads the thread's messages itself:
// mouse positions are taken in the client area of the window they were posted to.
#pragma once

#include <string>

#include "ColorPickerCore.h"
#include "win/commctrl.h"
#include "win/dialog.h"

// Messages an owner sends back to the control they concern.
#ifndef OCM_BASE
#define OCM_BASE (WM_USER + 0x1C00)
#endif
#define OCM_COMMAND (OCM_BASE + WM_COMMAND)
#define OCM_DRAWITEM (OCM_BASE + WM_DRAWITEM)

// The record of the button's WM_NOTIFY (the validity comes before the colour).
struct NMCOLORBUTTON {
    NMHDR hdr;
    BOOL fColorValid;
    COLORREF clr;
};

// For an owner's window procedure: sends WM_DRAWITEM and WM_COMMAND from a control back to
// that control. True (with its answer) when the message was one of them.
bool ReflectToColorPicker(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

class CColorPickerPopup;

class CColorPickerBtn {
public:
    CColorPickerBtn();
    ~CColorPickerBtn();
    CColorPickerBtn(const CColorPickerBtn&) = delete;
    CColorPickerBtn& operator=(const CColorPickerBtn&) = delete;

    // Takes over the button (it becomes owner-drawn); false for no window or one already
    // taken over.
    bool SubclassWindow(HWND button);
    void UnsubclassWindow();
    HWND GetHwnd() const { return hwnd_; }

    COLORREF GetColor() const { return color_; }
    void SetColor(COLORREF color);
    COLORREF GetDefaultColor() const { return defaultColor_; }
    void SetDefaultColor(COLORREF color);
    // An empty text leaves its entry out of the popup.
    void SetDefaultText(std::u16string text);
    void SetCustomText(std::u16string text);
    const std::u16string& GetCustomText() const { return customText_; }
    bool GetTrackSelection() const { return trackSelection_; }
    void SetTrackSelection(bool track) { trackSelection_ = track; }
    bool IsPopupActive() const { return popupActive_; }

    // What a click does: runs the popup and tells the owner. True when a colour was chosen.
    bool Pick();

private:
    friend class CColorPickerPopup;
    static LRESULT CALLBACK ButtonProc(HWND, UINT, WPARAM, LPARAM);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void DrawItem(const DRAWITEMSTRUCT& dis);
    void Notify(UINT code);
    void Redraw();

    HWND hwnd_ = nullptr;
    WNDPROC previous_ = nullptr;
    COLORREF color_ = CLR_DEFAULT_COLOR;
    COLORREF defaultColor_;
    std::u16string defaultText_;
    std::u16string customText_;
    bool trackSelection_ = false;
    bool popupActive_ = false;
    bool hot_ = false;
};

// The popup of one selection: created by Run and gone when it returns.
class CColorPickerPopup {
public:
    explicit CColorPickerPopup(CColorPickerBtn& button);
    ~CColorPickerPopup();
    CColorPickerPopup(const CColorPickerPopup&) = delete;
    CColorPickerPopup& operator=(const CColorPickerPopup&) = delete;

    // True when a colour was chosen; the button then holds it.
    bool Run();

private:
    static LRESULT CALLBACK PopupProc(HWND, UINT, WPARAM, LPARAM);
    void Loop();
    void OnKey(WPARAM key);
    void Highlight(int entry);
    // The colour an entry stands for, and whether it can be picked.
    void SetHighlighted(int entry);
    void End(bool choice);
    void Paint();
    void DrawCell(HDC dc, int entry, RECT rc) const;
    RECT EntryRect(int entry) const;
    int Count() const { return static_cast<int>(DefaultColorTable().size()); }
    bool HasDefault() const { return !button_.defaultText_.empty(); }
    bool HasCustom() const { return !button_.customText_.empty(); }

    CColorPickerBtn& button_;
    HWND hwnd_ = nullptr;
    HWND tips_ = nullptr;
    HFONT font_ = nullptr;
    colorpicker::Layout layout_;
    int hot_ = colorpicker::kNone;
    int chosen_ = colorpicker::kNone;
    COLORREF highlighted_ = CLR_DEFAULT_COLOR;
    bool highlightedValid_ = false;
    bool choice_ = false;
    bool done_ = false;
    // The popup's colours.
    COLORREF menu_ = 0, border_ = 0, hotFill_ = 0, hotText_ = 0, text_ = 0, chosenFill_ = 0;
};
