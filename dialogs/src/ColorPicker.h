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

#include <span>
#include <string>
#include <vector>

#include "win/commctrl.h"
#include "win/dialog.h"

#define CPN_SELCHANGE 0x8000
#define CPN_DROPDOWN 0x8001
#define CPN_CLOSEUP 0x8002
#define CPN_SELENDOK 0x8003
#define CPN_SELENDCANCEL 0x8004

// The current colour that stands for the default colour.
inline constexpr COLORREF CLR_DEFAULT_COLOR = 0xFF000000u;

struct NMCOLORPICKER {
    NMHDR hdr;
    COLORREF clr;
    BOOL fColorValid;
};

struct ColorTableEntry {
    COLORREF color;
    const char* name;
};

// The 40 colours offered unless the owner gives its own table.
std::span<const ColorTableEntry> DefaultColorTable();

namespace colorpicker {

// Entries of the popup: 0 to count - 1 the colour cells, and these.
enum Entry : int { kNone = -1, kCustom = -2, kDefault = -3 };

// Cells are 14 x 14 with a 2-unit margin; text entries are padded by 3 + 2 units.
inline constexpr int kCellSize = 18;
inline constexpr int kTextPadding = 5;
inline constexpr int kEdge = 2;  // the edge metrics, across and down

struct Layout {
    int columns = 0;
    int rows = 0;
    SIZE size{};         // the popup's client size
    RECT defaultEntry{};  // empty without a default text
    RECT cells{};         // the grid
    RECT customEntry{};   // empty without a custom text
    RECT Cell(int index) const;
    // The entry at a point of the client area; kNone outside every entry.
    int HitTest(POINT pt, int count) const;
};

// Columns: the count when below 8, else 8; rows: count / columns rounded up.
Layout ComputeLayout(int count, bool hasDefault, bool hasCustom, SIZE widestText);
// The popup's top-left corner: below the button's lower-left corner plus the edge metrics,
// moved to stay on the screen, or above the button when it would pass the bottom edge.
POINT PlacePopup(const RECT& button, SIZE popup, const RECT& screen);
// The entry a key moves to from `entry`: back (Left by 1, Up by a row) or forward.
int Navigate(int entry, int step, int count, bool hasDefault, bool hasCustom);
// The entry of the current colour: the default entry for the default colour when it has a
// text, else the first cell of that colour, else the custom entry when it has a text.
int EntryOfColor(COLORREF current, std::span<const ColorTableEntry> table, bool hasDefault, bool hasCustom);
// The shade behind the entry of the current colour, (207 menu + 48 highlight) / 256 a channel.
COLORREF ShadeColor(COLORREF menu, COLORREF highlight);

}  // namespace colorpicker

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
