/*
 * Computes the colour popup's geometry and key behaviour apart from any window. ComputeLayout
 * stacks an optional default text row, the colour grid and an optional custom text row inside a
 * margin, and the resulting Layout maps cell indexes to rectangles and points back to entries.
 * PlacePopup places a popup of that size next to its button, Navigate moves the selection around
 * the ring of default, cells and custom, and EntryOfColor finds the entry that matches a colour.
 * ShadeColor, Fill and Frame do the drawing arithmetic, with a fresh solid brush for each fill.
 */
#include "ColorPickerCore.h"

#include <algorithm>
#include <array>

namespace cp = colorpicker;

namespace {

// The position in this table is the cell index in the grid, so the order sets where each colour
// appears.
constexpr std::array<ColorTableEntry, 40> kDefaultTable = {{
    {RGB(0, 0, 0), "Black"},
    {RGB(165, 42, 0), "Brown"},
    {RGB(0, 64, 64), "Dark Olive Green"},
    {RGB(0, 85, 0), "Dark Green"},
    {RGB(0, 0, 94), "Dark Teal"},
    {RGB(0, 0, 139), "Dark blue"},
    {RGB(75, 0, 130), "Indigo"},
    {RGB(40, 40, 40), "Dark grey"},
    {RGB(139, 0, 0), "Dark red"},
    {RGB(255, 104, 32), "Orange"},
    {RGB(139, 139, 0), "Dark yellow"},
    {RGB(0, 147, 0), "Green"},
    {RGB(56, 142, 142), "Teal"},
    {RGB(0, 0, 255), "Blue"},
    {RGB(123, 123, 192), "Blue-grey"},
    {RGB(102, 102, 102), "Grey - 40"},
    {RGB(255, 0, 0), "Red"},
    {RGB(255, 173, 91), "Light orange"},
    {RGB(50, 205, 50), "Lime"},
    {RGB(60, 179, 113), "Sea green"},
    {RGB(127, 255, 212), "Aqua"},
    {RGB(125, 158, 192), "Light blue"},
    {RGB(128, 0, 128), "Violet"},
    {RGB(127, 127, 127), "Grey - 50"},
    {RGB(255, 192, 203), "Pink"},
    {RGB(255, 215, 0), "Gold"},
    {RGB(255, 255, 0), "Yellow"},
    {RGB(0, 255, 0), "Bright green"},
    {RGB(64, 224, 208), "Turquoise"},
    {RGB(192, 255, 255), "Skyblue"},
    {RGB(72, 0, 72), "Plum"},
    {RGB(192, 192, 192), "Light grey"},
    {RGB(255, 228, 225), "Rose"},
    {RGB(210, 180, 140), "Tan"},
    {RGB(255, 255, 224), "Light yellow"},
    {RGB(152, 251, 152), "Pale green "},
    {RGB(175, 238, 238), "Pale turquoise"},
    {RGB(104, 131, 139), "Pale blue"},
    {RGB(230, 230, 250), "Lavender"},
    {RGB(255, 255, 255), "White"},
}};

}  // namespace

// The span views a namespace-scope constant array, so it stays valid for the life of the program.
std::span<const ColorTableEntry> DefaultColorTable() { return kDefaultTable; }

RECT cp::Layout::Cell(int index) const
{
    // Index 9 with 8 columns lands in column 1, row 1, so its cell starts 18 right of and 18 below
    // the grid's corner.
    const int col = index % columns;
    const int row = index / columns;
    const int left = cells.left + col * kCellSize;
    const int top = cells.top + row * kCellSize;
    return {left, top, left + kCellSize, top + kCellSize};
}

int cp::Layout::HitTest(POINT pt, int count) const
{
    // Text entries are tested before the grid; an empty RECT contains no point, so an entry
    // without a text is never hit.
    if (PtInRect(&defaultEntry, pt)) return kDefault;
    if (PtInRect(&customEntry, pt)) return kCustom;
    if (!PtInRect(&cells, pt)) return kNone;
    // Cells are numbered row by row. For a grid at (2, 26), the point (145, 115) gives row 89 / 18
    // = 4 and column 143 / 18 = 7, so index 39. A point in an unused cell of the last row gives an
    // index of count or more, and kNone is returned.
    const int index = (pt.y - cells.top) / kCellSize * columns + (pt.x - cells.left) / kCellSize;
    return index < count ? index : kNone;
}

cp::Layout cp::ComputeLayout(int count, bool hasDefault, bool hasCustom, SIZE widestText, SIZE margin)
{
    Layout l;
    // A count of 0 or less is laid out as one cell, which keeps columns at 1 or more for the
    // division below.
    count = std::max(count, 1);
    l.columns = count < 8 ? count : 8;
    // This is ceiling division: 40 cells in 8 columns give 5 rows, and 9 cells give 2.
    l.rows = (count + l.columns - 1) / l.columns;
    const int textHeight = widestText.cy + 2 * kTextPadding;
    const int gridWidth = l.columns * kCellSize;
    // The popup is as wide as the wider of the padded text and the grid; a text 60 wide gives
    // max(70, 144) = 144.
    const int width = std::max(widestText.cx + 2 * kTextPadding, gridWidth);
    const int x = margin.cx;
    int y = margin.cy;
    if (hasDefault) {
        l.defaultEntry = {x, y, x + width, y + textHeight};
        y += textHeight;
    }
    // A wider text centres the grid: a width of 200 and a grid of 144 give an offset of 28.
    const int gridLeft = x + (width - gridWidth) / 2;
    l.cells = {gridLeft, y, gridLeft + gridWidth, y + l.rows * kCellSize};
    y += l.rows * kCellSize;
    if (hasCustom) {
        l.customEntry = {x, y, x + width, y + textHeight};
        y += textHeight;
    }
    // Margins are added on both sides across; y already holds the top margin, so only the bottom
    // one is added down.
    l.size = {width + 2 * margin.cx, y + margin.cy};
    return l;
}

POINT cp::PlacePopup(const RECT& button, SIZE popup, const RECT& area, int gap)
{
    POINT at{button.left + gap, button.bottom + gap};
    // The right edge is checked first and the left clamp after it, so the left clamp wins when the
    // popup is wider than the area.
    if (at.x + popup.cx > area.right) at.x = area.right - popup.cx;
    if (at.x < area.left) at.x = area.left;
    // When the popup would pass the area's bottom it opens above the button: a button from y 578
    // to 599 with a popup 140 high and a gap of 0 gives y 438.
    if (at.y + popup.cy > area.bottom) at.y = button.top - popup.cy - gap;
    return at;
}

int cp::Navigate(int entry, int step, int count, bool hasDefault, bool hasCustom, Skip skip)
{
    const bool back = step < 0;
    int next;
    // The ring runs default, cells 0 to count - 1, custom, then default again; with no entry yet,
    // forward starts at default and back starts at custom.
    if (entry == kNone) next = back ? kCustom : kDefault;
    else if (entry == kDefault) next = back ? kCustom : 0;
    else if (entry == kCustom) next = back ? count - 1 : kDefault;
    else if (entry + step < 0) next = kDefault;
    else if (entry + step >= count) next = kCustom;
    else next = entry + step;
    // An entry without a text is passed over.
    auto missing = [&](int e) { return (e == kDefault && !hasDefault) || (e == kCustom && !hasCustom); };
    // ToGrid replaces a missing text entry with the first cell when going forward, or the last
    // cell when going back.
    if (skip == Skip::ToGrid) return missing(next) ? (back ? count - 1 : 0) : next;
    // Default and custom lie next to each other in the ring, so two steps reach a cell.
    for (int i = 0; i < 2 && missing(next); ++i) {
        if (next == kDefault) next = back ? kCustom : 0;
        else next = back ? count - 1 : kDefault;
    }
    return next;
}

int cp::EntryOfColor(COLORREF current, std::span<const ColorTableEntry> table, bool hasDefault, bool hasCustom)
{
    // The default colour maps to the default entry only when there is a default text; otherwise it
    // goes through the table search.
    if (current == CLR_DEFAULT_COLOR && hasDefault) return kDefault;
    // If a colour appears twice, the first matching cell is taken.
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].color == current) return static_cast<int>(i);
    return hasCustom ? kCustom : kNone;
}

COLORREF cp::ShadeColor(COLORREF menu, COLORREF highlight)
{
    // The weights add up to 255 rather than 256, so white mixed with white gives (207 × 255 + 48 ×
    // 255) / 256 = 65025 / 256 = 254 per channel.
    auto mix = [](DWORD m, DWORD h) { return static_cast<BYTE>((207 * m + 48 * h) / 256); };
    return RGB(mix(GetRValue(menu), GetRValue(highlight)), mix(GetGValue(menu), GetGValue(highlight)),
               mix(GetBValue(menu), GetBValue(highlight)));
}

void cp::Fill(HDC dc, const RECT& rc, COLORREF color)
{
    // An empty or inverted rectangle returns before any brush is made.
    if (rc.right <= rc.left || rc.bottom <= rc.top) return;
    const HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &rc, brush);
    DeleteObject(brush);
}

void cp::Frame(HDC dc, const RECT& rc, COLORREF color)
{
    if (rc.right <= rc.left || rc.bottom <= rc.top) return;
    // The four one-pixel strips overlap at the corners, so a 1 × 1 rectangle is filled four times.
    Fill(dc, {rc.left, rc.top, rc.right, rc.top + 1}, color);
    Fill(dc, {rc.left, rc.bottom - 1, rc.right, rc.bottom}, color);
    Fill(dc, {rc.left, rc.top, rc.left + 1, rc.bottom}, color);
    Fill(dc, {rc.right - 1, rc.top, rc.right, rc.bottom}, color);
}
