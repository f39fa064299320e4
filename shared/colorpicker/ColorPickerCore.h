// What the two colour-picker buttons (the dialog manager's 8-bit one and the display
// controls' wide one) share: the 40 colours, the popup's geometry, where it opens, the keys'
// moves between its entries, the entry of a colour and the shade of the chosen entry.
// Each button keeps its own window code and its own notification record.
#pragma once

#include <span>

#include "win/gdi.h"
#include "win/window.h"

// The codes of the buttons' WM_NOTIFY (each button has its own record).
#define CPN_SELCHANGE 0x8000
#define CPN_DROPDOWN 0x8001
#define CPN_CLOSEUP 0x8002
#define CPN_SELENDOK 0x8003
#define CPN_SELENDCANCEL 0x8004

// The current colour that stands for the default colour.
inline constexpr COLORREF CLR_DEFAULT_COLOR = 0xFF000000u;

struct ColorTableEntry {
    COLORREF color;
    const char* name;  // the cell's tooltip
};

// The 40 colours, row by row, 8 a row.
std::span<const ColorTableEntry> DefaultColorTable();

namespace colorpicker {

// Entries of the popup: 0 to count - 1 the colour cells, and these.
enum Entry : int { kNone = -1, kCustom = -2, kDefault = -3 };

// Cells are 14 x 14 with a 2-unit highlight border; text entries are padded by 3 + 2 units.
inline constexpr int kCellSize = 18;
inline constexpr int kTextPadding = 5;
inline constexpr int kEdge = 2;  // the system's edge metrics, across and down

struct Layout {
    int columns = 0;
    int rows = 0;
    SIZE size{};          // the popup's client size, margins included
    RECT defaultEntry{};  // empty without a default text
    RECT cells{};         // the grid
    RECT customEntry{};   // empty without a custom text
    RECT Cell(int index) const;
    // The entry at a point of the client area; kNone outside every entry.
    int HitTest(POINT pt, int count) const;
};

// Columns: the count when below 8, else 8; rows: count / columns rounded up. The entries sit
// inside `margin` on every side.
Layout ComputeLayout(int count, bool hasDefault, bool hasCustom, SIZE widestText, SIZE margin = {0, 0});

// The popup's top-left corner: `gap` right of and below the button's lower-left corner,
// moved to stay inside `area`, or above the button when it would pass the area's bottom.
POINT PlacePopup(const RECT& button, SIZE popup, const RECT& area, int gap = kEdge);

// What a key does at an entry without a text: the dialog manager's picker goes on to the
// first or last colour cell; the controls' passes over it to the next entry in the same
// direction (default, cells, custom, default...).
enum class Skip { ToGrid, ToNextEntry };

// The entry a key moves to from `entry`: back (Left by 1, Up by a row) or forward.
int Navigate(int entry, int step, int count, bool hasDefault, bool hasCustom, Skip skip = Skip::ToGrid);

// The entry of the current colour: the default entry for the default colour when it has a
// text, else the first cell of that colour, else the custom entry when it has a text.
int EntryOfColor(COLORREF current, std::span<const ColorTableEntry> table, bool hasDefault, bool hasCustom);

// The shade behind the chosen entry, (207 menu + 48 highlight) / 256 a channel.
COLORREF ShadeColor(COLORREF menu, COLORREF highlight);

// A rectangle filled with one colour, and its one-pixel frame; an empty rectangle draws
// nothing.
void Fill(HDC dc, const RECT& rc, COLORREF color);
void Frame(HDC dc, const RECT& rc, COLORREF color);

}  // namespace colorpicker
