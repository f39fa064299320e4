// The colour-picker button of the pages and dialogs: an owner-drawn push button showing its
// colour, which opens a popup of colour cells (with an optional default entry above them
// and an optional custom entry below them that opens the colour dialog).
//
// The button tells its parent what happens through WM_NOTIFY with an NMCOLORPICKER:
// CPN_DROPDOWN when the popup opens, CPN_SELCHANGE when the colour changes (also while the
// pointer moves over the cells with live tracking), CPN_CLOSEUP when the popup closes, then
// CPN_SELENDOK for a chosen colour or CPN_SELENDCANCEL for a cancelled popup.
//
// While the popup is open it holds the mouse capture and reads the mouse and the keys from
// the thread's message queue itself, whatever window they were posted to (mouse positions
// are taken in the client area of the window they were posted to).
#pragma once

#include <string>
#include <vector>

#include "ColorPickerCore.h"
#include "win/commctrl.h"
#include "win/dialog.h"

struct NMCOLORPICKER {
    NMHDR hdr;
    COLORREF clr;
    BOOL fColorValid;
};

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
    void SetDefaultColor(COLORREF color) { defaultColor_ = color; }
    // The texts of the default and custom entries; an empty text leaves the entry out.
    void SetDefaultText(const std::string& text) { defaultText_ = text; }
    void SetCustomText(const std::string& text) { customText_ = text; }
    void SetTrackSelection(bool track) { trackSelection_ = track; }
    // The colours offered (the default table unless given); at least one.
    void SetColorTable(std::vector<ColorTableEntry> table);

    // Opens the popup as a click does. True when a colour was chosen.
    bool Pick();

private:
    static LRESULT CALLBACK ButtonProc(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK PopupProc(HWND, UINT, WPARAM, LPARAM);
    LRESULT OnButtonMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void Paint();
    void Notify(UINT code, COLORREF color);
    bool RunPopup(COLORREF& picked);
    void PopupLoop(HWND popup, HWND tips, const colorpicker::Layout& layout, bool& ok);
    void Select(HWND popup, int entry);
    void PaintPopup(HWND popup);
    bool ChooseCustom(COLORREF& picked);
    int EntryCount() const { return static_cast<int>(table_.size()); }

    HWND hwnd_ = nullptr;
    WNDPROC previous_ = nullptr;
    COLORREF color_ = CLR_DEFAULT_COLOR;
    COLORREF defaultColor_;
    std::string defaultText_;
    std::string customText_;
    bool trackSelection_ = false;
    std::vector<ColorTableEntry> table_;
    bool hot_ = false;
    bool pushed_ = false;

    // While the popup is open.
    colorpicker::Layout layout_;
    int selected_ = colorpicker::kNone;
    int currentEntry_ = colorpicker::kNone;
    COLORREF shownColor_ = CLR_DEFAULT_COLOR;
    HFONT font_ = nullptr;
};
