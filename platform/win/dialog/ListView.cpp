// The list view in report mode: columns, rows of item and sub-item texts with item data
// and states, and the platform's notifications. Every change of an item's state, made by
// a user or by code, is announced with LVN_ITEMCHANGING and LVN_ITEMCHANGED.
#include <algorithm>

#include "DialogLayer.h"
#include "win/text.h"

namespace win::dlg {

namespace {

// One report column. subItem is stored and returned by LVM_GETCOLUMN, but row texts are indexed by
// column position, not by it.
struct Column {
    std::u16string text;
    // Pixels; every path that sets it keeps it at zero or more.
    int width = 0;
    int fmt = LVCFMT_LEFT;
    int subItem = 0;
};

// One item. texts[0] is the item's own text; the vector may be shorter than the column list, and
// cell() grows it on demand.
struct Row {
    std::vector<std::u16string> texts;  // by column index
    LPARAM param = 0;
    // LVIS_* bits, including the state image index that check boxes use.
    UINT state = 0;
    int image = 0;
};

struct ListViewData {
    HFONT font = nullptr;
    HIMAGELIST images[3] = {nullptr, nullptr, nullptr};
    int measuredHeight = 0;  // an owner-drawn list's rows, as its parent measured them
    // Whether the parent asked for ANSI notifications; set at WM_CREATE and again on NF_REQUERY.
    bool ansi = false;
    // editRow and edit are set together by begin_edit and cleared together by end_edit; -1 and
    // null mean no rename is open.
    int editRow = -1;
    HWND edit = nullptr;
    // Set when a left press lands on column 0 of a row already focused and selected in an
    // LVS_EDITLABELS list; the button-up then posts the deferred rename.
    bool pressedWasFocused = false;
    int trackColumn = -1;  // a header divider being dragged
    int trackStartX = 0;
    int trackStartWidth = 0;
    // The header column pressed away from any divider; a click is reported only if the button is
    // released over the same column.
    int headerPressed = -1;
    std::vector<Column> columns;
    std::vector<Row> rows;
    DWORD exStyle = 0;
    // The last row to gain the selection, -1 for none; insertions and deletions shift it with its
    // row.
    int selectionMark = -1;
    // Index of the first visible row (in icon view, the first visible row of cells).
    int top = 0;
    int scrollX = 0;  // a report list scrolled horizontally: the pixels hidden at its left
    bool focused = false;
    // -2 marks a press in the header, or one already answered by button-up, so no NM_CLICK
    // follows; -1 is a press on no item.
    int pressedRow = -1;
    int pressedColumn = -1;
    SIZE iconSpacing{0, 0};  // set by LVM_SETICONSPACING; 0 the default
};

DWORD style_of(HWND hwnd) { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)); }

bool icon_mode(HWND hwnd) { return (style_of(hwnd) & LVS_TYPEMASK) == LVS_ICON; }

bool owner_drawn(HWND hwnd)
{
    // Owner draw applies only in report view; other views ignore LVS_OWNERDRAWFIXED.
    return (style_of(hwnd) & LVS_OWNERDRAWFIXED) && (style_of(hwnd) & LVS_TYPEMASK) == LVS_REPORT;
}

// Owner-drawn lists use the parent's measured height; otherwise font height plus 4, raised to the
// small icon height plus 1. A 15-pixel font with 16-pixel icons gives max(19, 17) = 19.
int row_height(HWND hwnd)
{
    if (owner_drawn(hwnd))
        if (auto* d = control_data<ListViewData>(hwnd); d && d->measuredHeight > 0) return d->measuredHeight;
    int h = font_height(hwnd) + 4;
    if (auto* d = control_data<ListViewData>(hwnd); d && d->images[LVSIL_SMALL]) {
        int cx = 0, cy = 0;
        if (ImageList_GetIconSize(d->images[LVSIL_SMALL], &cx, &cy)) h = std::max(h, cy + 1);
    }
    return h;
}

int header_height(HWND hwnd)
{
    if ((style_of(hwnd) & LVS_TYPEMASK) != LVS_REPORT) return 0;
    // The header is 8 pixels taller than the font, and exists only in report view without
    // LVS_NOCOLUMNHEADER.
    return (style_of(hwnd) & LVS_NOCOLUMNHEADER) ? 0 : font_height(hwnd) + 8;
}

// Icon view: a grid of cells, each an image with its label below, filled row by row.
SIZE icon_cell(HWND hwnd, const ListViewData& data)
{
    // 32 by 32 is assumed when no normal image list is set.
    int cx = 32, cy = 32;
    if (data.images[LVSIL_NORMAL]) ImageList_GetIconSize(data.images[LVSIL_NORMAL], &cx, &cy);
    // Cells are at least 75 wide and leave room for two label lines; a 32-pixel icon with a
    // 15-pixel font gives {75, 72}.
    const SIZE standard{std::max(cx + 16, 75), cy + 2 * font_height(hwnd) + 10};
    // Spacing set by LVM_SETICONSPACING overrides each dimension on its own; a zero keeps the
    // computed one.
    return SIZE{data.iconSpacing.cx > 0 ? data.iconSpacing.cx : standard.cx,
                data.iconSpacing.cy > 0 ? data.iconSpacing.cy : standard.cy};
}

int icon_columns(HWND hwnd, const ListViewData& data)
{
    RECT rc;
    GetClientRect(hwnd, &rc);
    // At least one cell per row even when the client is narrower than a cell, so icon_rect and hit
    // never divide by zero.
    return std::max(1, static_cast<int>(rc.right) / static_cast<int>(icon_cell(hwnd, data).cx));
}

RECT icon_rect(HWND hwnd, const ListViewData& data, int index, bool labelOnly)
{
    const SIZE cell = icon_cell(hwnd, data);
    const int perRow = icon_columns(hwnd, data);
    // With 4 cells per row, index 9 sits in column 1 of grid row 2; with top 1 its y is one cell
    // height.
    const int x = (index % perRow) * cell.cx;
    const int y = (index / perRow - data.top) * cell.cy;
    if (!labelOnly) return RECT{x, y, x + cell.cx, y + cell.cy};
    int cy = 32, cx = 32;
    if (data.images[LVSIL_NORMAL]) ImageList_GetIconSize(data.images[LVSIL_NORMAL], &cx, &cy);
    // The label area starts 6 pixels below the image and is inset 2 pixels from the cell.
    return RECT{x + 2, y + cy + 6, x + cell.cx - 2, y + cell.cy - 2};
}

std::u16string& cell(Row& row, size_t column)
{
    // Reading grows the row too, so any column index is valid and short rows gain empty strings.
    if (row.texts.size() <= column) row.texts.resize(column + 1);
    return row.texts[column];
}

RECT row_rect(HWND hwnd, const ListViewData& data, int index)
{
    // In icon view a row's rectangle is its whole grid cell.
    if (icon_mode(hwnd)) return icon_rect(hwnd, data, index, false);
    RECT rc;
    GetClientRect(hwnd, &rc);
    const int h = row_height(hwnd);
    const int y = header_height(hwnd) + (index - data.top) * h;
    int width = 0;
    for (const Column& c : data.columns) width += c.width;
    // A row runs from the scrolled left edge to at least the client's right, even when the columns
    // are narrower; y counts from the first visible row under the header.
    return RECT{-data.scrollX, y, std::max<int>(width - data.scrollX, rc.right), y + h};
}

RECT cell_rect(HWND hwnd, const ListViewData& data, int index, int column)
{
    // In icon view every column maps to the label area under the image.
    if (icon_mode(hwnd)) return icon_rect(hwnd, data, index, true);
    RECT row = row_rect(hwnd, data, index);
    int x = -data.scrollX;
    // Columns past the end add nothing, so an index beyond the column count gives a zero-width
    // rectangle at the columns' end.
    for (int c = 0; c < column && c < static_cast<int>(data.columns.size()); ++c) x += data.columns[static_cast<size_t>(c)].width;
    const int w = column < static_cast<int>(data.columns.size()) ? data.columns[static_cast<size_t>(column)].width : 0;
    return RECT{x, row.top, x + w, row.bottom};
}

// The row and column under a client point; -1 for none.
std::pair<int, int> hit(HWND hwnd, const ListViewData& data, POINT at)
{
    if (icon_mode(hwnd)) {
        if (at.x < 0 || at.y < 0) return {-1, -1};
        const SIZE cell = icon_cell(hwnd, data);
        const int perRow = icon_columns(hwnd, data);
        if (at.x >= perRow * cell.cx) return {-1, -1};
        // With 75-by-72 cells, 4 per row and top 0, the point (160, 80) is in grid row 1, column
        // 2, so index 6.
        const int index = (at.y / cell.cy + data.top) * perRow + at.x / cell.cx;
        return index < static_cast<int>(data.rows.size()) ? std::pair<int, int>{index, 0} : std::pair<int, int>{-1, -1};
    }
    const int h = row_height(hwnd);
    const int y = at.y - header_height(hwnd);
    // A point in the header hits no row.
    if (y < 0) return {-1, -1};
    const int index = data.top + y / h;
    if (index < 0 || index >= static_cast<int>(data.rows.size())) return {-1, -1};
    int x = -data.scrollX;
    for (size_t c = 0; c < data.columns.size(); ++c) {
        if (at.x >= x && at.x < x + data.columns[c].width) return {index, static_cast<int>(c)};
        x += data.columns[c].width;
    }
    // A row was hit but x lies past the last column, or left of the first.
    return {index, -1};
}

// Changes an item's state and tells the parent; false when the parent refused.
bool set_state(HWND hwnd, ListViewData& data, int index, UINT state, UINT mask)
{
    Row& row = data.rows[static_cast<size_t>(index)];
    // The mask picks which bits change: state SELECTED|FOCUSED with mask FOCUSED and new state 0
    // gives SELECTED.
    const UINT next = (row.state & ~mask) | (state & mask);
    // No change sends no notification and counts as success.
    if (next == row.state) return true;
    NMLISTVIEW nm{};
    nm.iItem = index;
    nm.uNewState = next;
    nm.uOldState = row.state;
    nm.uChanged = LVIF_STATE;
    nm.lParam = row.param;
    // A nonzero answer to LVN_ITEMCHANGING vetoes the change and leaves the state as it was.
    if (notify(hwnd, nm.hdr, LVN_ITEMCHANGING)) return false;
    row.state = next;
    // The mark follows only a gain of the selection, never a loss.
    if ((state & mask & LVIS_SELECTED)) data.selectionMark = index;
    InvalidateRect(hwnd, nullptr, TRUE);
    NMLISTVIEW done = nm;
    notify(hwnd, done.hdr, LVN_ITEMCHANGED);
    return true;
}

// A user's or code's selection of one row in a single-selection list: the others lose
// their selection (and the focus) first.
void select_only(HWND hwnd, ListViewData& data, int index)
{
    // Others are cleared before the target is set, so the parent never sees two rows selected;
    // index -1 clears every row.
    for (int i = 0; i < static_cast<int>(data.rows.size()); ++i)
        if (i != index && (data.rows[static_cast<size_t>(i)].state & (LVIS_SELECTED | LVIS_FOCUSED)))
            set_state(hwnd, data, i, 0, LVIS_SELECTED | LVIS_FOCUSED);
    if (index >= 0) set_state(hwnd, data, index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

// The first row with the focus bit; -1 when none has it.
int focused_row(const ListViewData& data)
{
    for (size_t i = 0; i < data.rows.size(); ++i)
        if (data.rows[i].state & LVIS_FOCUSED) return static_cast<int>(i);
    return -1;
}

LRESULT get_item(ListViewData& data, LVITEMW* item)
{
    if (!item || item->iItem < 0 || item->iItem >= static_cast<int>(data.rows.size())) return FALSE;
    Row& row = data.rows[static_cast<size_t>(item->iItem)];
    if (item->mask & LVIF_TEXT) {
        // The text is cut to cchTextMax - 1 characters and zero-terminated: "Hello" into a buffer
        // of 4 becomes "Hel".
        if (item->pszText && item->cchTextMax > 0) {
            // A negative sub-item reads column 0.
            const std::u16string& text = cell(row, static_cast<size_t>(std::max(item->iSubItem, 0)));
            const size_t count = std::min<size_t>(text.size(), static_cast<size_t>(item->cchTextMax) - 1);
            std::copy_n(text.data(), count, item->pszText);
            item->pszText[count] = 0;
        }
    }
    if (item->mask & LVIF_PARAM) item->lParam = row.param;
    // Only the bits named in stateMask are reported.
    if (item->mask & LVIF_STATE) item->state = row.state & item->stateMask;
    if (item->mask & LVIF_IMAGE) item->iImage = row.image;
    return TRUE;
}

LRESULT set_item(HWND hwnd, ListViewData& data, const LVITEMW* item)
{
    if (!item || item->iItem < 0 || item->iItem >= static_cast<int>(data.rows.size()) || item->iSubItem < 0) return FALSE;
    Row& row = data.rows[static_cast<size_t>(item->iItem)];
    // A null text leaves the cell unchanged here, while LVM_SETITEMTEXTW stores an empty one.
    if ((item->mask & LVIF_TEXT) && item->pszText) cell(row, static_cast<size_t>(item->iSubItem)) = item->pszText;
    if (item->mask & LVIF_PARAM) row.param = item->lParam;
    if (item->mask & LVIF_IMAGE) row.image = item->iImage;
    // The state goes through set_state so the parent is notified and may veto it; text, param and
    // image are already stored either way.
    if (item->mask & LVIF_STATE) set_state(hwnd, data, item->iItem, item->state, item->stateMask);
    InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
}

// One stage of custom draw; the parent's answer (0 when it does not take part).
LRESULT custom_draw(HWND hwnd, NMLVCUSTOMDRAW& cd, DWORD stage)
{
    // The parent may write colours into cd, which the caller reads back after the call.
    cd.nmcd.dwDrawStage = stage;
    return notify(hwnd, cd.nmcd.hdr, NM_CUSTOMDRAW);
}

void paint_header(HWND hwnd, HDC dc, const ListViewData& data)
{
    const int headerH = header_height(hwnd);
    if (!headerH) return;
    int x = -data.scrollX;
    for (const Column& c : data.columns) {
        RECT cellRc{x, 0, x + c.width, headerH};
        fill(dc, cellRc, GetSysColor(COLOR_BTNFACE));
        frame(dc, cellRc, GetSysColor(COLOR_BTNSHADOW));
        RECT text{cellRc.left + 4, 0, cellRc.right - 4, headerH};
        draw_text(dc, c.text, text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX, GetSysColor(COLOR_BTNTEXT));
        x += c.width;
    }
}

void paint(HWND hwnd, ListViewData& data)
{
    // Everything below draws into the paint DC; custom draw and owner draw receive the same DC.
    PaintDc paint(hwnd);
    const HDC dc = paint.dc();
    RECT rc = paint.client();
    const bool disabled = (style_of(hwnd) & WS_DISABLED) != 0;
    // A disabled list is painted with the button face colour.
    fill(dc, rc, disabled ? GetSysColor(COLOR_BTNFACE) : GetSysColor(COLOR_WINDOW));
    // The selection is shown only while the list has the focus, or always with LVS_SHOWSELALWAYS;
    // owner-drawn rows get ODS_SELECTED under the same rule.
    const bool showSelection = data.focused || (style_of(hwnd) & LVS_SHOWSELALWAYS);
    const bool checks = (data.exStyle & LVS_EX_CHECKBOXES) != 0;
    const bool icons = icon_mode(hwnd);
    const bool ownerDraw = owner_drawn(hwnd);

    NMLVCUSTOMDRAW cd{};
    cd.nmcd.hdc = dc;
    cd.nmcd.rc = rc;
    const LRESULT whole = custom_draw(hwnd, cd, CDDS_PREPAINT);
    // The parent may destroy the list inside any notification, which frees data in WM_NCDESTROY;
    // each such call is followed by an IsWindow check before data is touched again.
    if (!IsWindow(hwnd)) return;
    if (!(whole & CDRF_SKIPDEFAULT)) {
        // Rows are drawn from the first visible one and the loop stops at the first that starts
        // below the client area.
        for (int i = std::max(data.top, 0); i < static_cast<int>(data.rows.size()); ++i) {
            const RECT row = row_rect(hwnd, data, i);
            if (row.top >= rc.bottom) break;
            // Rows scrolled up under the header are skipped.
            if (row.bottom <= header_height(hwnd)) continue;
            const Row& r = data.rows[static_cast<size_t>(i)];
            // CDIS_FOCUS is reported only while the list itself has the focus.
            UINT itemState = ((r.state & LVIS_SELECTED) ? CDIS_SELECTED : 0u) |
                             ((r.state & LVIS_FOCUSED) && data.focused ? CDIS_FOCUS : 0u);
            if (ownerDraw) {
                // The parent draws the whole row.
                DRAWITEMSTRUCT dis{};
                dis.CtlType = ODT_LISTVIEW;
                dis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
                dis.itemID = static_cast<UINT>(i);
                dis.itemAction = ODA_DRAWENTIRE;
                dis.itemState = ((r.state & LVIS_SELECTED) && showSelection ? ODS_SELECTED : 0u) |
                                ((r.state & LVIS_FOCUSED) && data.focused ? ODS_FOCUS : 0u) |
                                (disabled ? ODS_DISABLED : 0u);
                dis.hwndItem = hwnd;
                dis.hDC = dc;
                dis.rcItem = row;
                dis.itemData = static_cast<ULONG_PTR>(r.param);
                if (const HWND parent = GetParent(hwnd))
                    SendMessageW(parent, WM_DRAWITEM, static_cast<WPARAM>(dis.CtlID), reinterpret_cast<LPARAM>(&dis));
                if (!IsWindow(hwnd)) return;
                continue;
            }
            cd.nmcd.rc = row;
            cd.nmcd.dwItemSpec = static_cast<DWORD_PTR>(i);
            cd.nmcd.uItemState = itemState;
            cd.nmcd.lItemlParam = r.param;
            cd.clrText = GetSysColor(COLOR_WINDOWTEXT);
            cd.clrTextBk = GetSysColor(COLOR_WINDOW);
            cd.iSubItem = 0;
            // Per-item notices are sent only if the parent asked for them at the prepaint stage.
            const LRESULT item = (whole & CDRF_NOTIFYITEMDRAW) ? custom_draw(hwnd, cd, CDDS_ITEMPREPAINT) : 0;
            if (!IsWindow(hwnd)) return;
            if (item & CDRF_SKIPDEFAULT) continue;
            // Kept apart because sub-item notices overwrite cd's colours for each column.
            const COLORREF itemText = cd.clrText, itemBack = cd.clrTextBk;
            // A selected item shows the highlight over any colour the parent chose, unless
            // the parent took the selected state away.
            const bool selected = showSelection && (cd.nmcd.uItemState & CDIS_SELECTED);
            if (icons) {
                const RECT label = icon_rect(hwnd, data, i, true);
                int cx = 32, cy = 32;
                if (data.images[LVSIL_NORMAL] && ImageList_GetIconSize(data.images[LVSIL_NORMAL], &cx, &cy))
                    ImageList_Draw(data.images[LVSIL_NORMAL], r.image, dc, row.left + (row.right - row.left - cx) / 2,
                                   row.top + 4, ILD_NORMAL);
                if (selected) {
                    const RECT band{row.left + (row.right - row.left - cx) / 2 - 2, row.top + 2,
                                    row.left + (row.right - row.left + cx) / 2 + 2, row.top + cy + 6};
                    frame(dc, band, GetSysColor(COLOR_HIGHLIGHT));
                    fill(dc, label, GetSysColor(COLOR_HIGHLIGHT));
                } else if (itemBack != GetSysColor(COLOR_WINDOW) && itemBack != CLR_DEFAULT) {
                    fill(dc, label, itemBack);
                }
                if (i != data.editRow && !r.texts.empty())
                    draw_text(dc, r.texts[0], label, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX,
                              selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : itemText);
            } else {
                if (selected) {
                    // The highlight covers the whole row with LVS_EX_FULLROWSELECT, otherwise only
                    // the first column.
                    RECT band = (data.exStyle & LVS_EX_FULLROWSELECT) ? row : cell_rect(hwnd, data, i, 0);
                    fill(dc, band, GetSysColor(COLOR_HIGHLIGHT));
                }
                for (size_t c = 0; c < data.columns.size(); ++c) {
                    const RECT cellRc = cell_rect(hwnd, data, i, static_cast<int>(c));
                    COLORREF text = itemText, back = itemBack;
                    // Each column starts again from the item's colours, so one column's choice
                    // does not carry into the next.
                    if (item & CDRF_NOTIFYSUBITEMDRAW) {
                        cd.nmcd.rc = cellRc;
                        cd.clrText = itemText;
                        cd.clrTextBk = itemBack;
                        cd.iSubItem = static_cast<int>(c);
                        const LRESULT sub = custom_draw(hwnd, cd, CDDS_ITEMPREPAINT | CDDS_SUBITEM);
                        if (!IsWindow(hwnd)) return;
                        if (sub & CDRF_SKIPDEFAULT) continue;
                        text = cd.clrText;
                        back = cd.clrTextBk;
                    }
                    const bool highlighted = selected && (c == 0 || (data.exStyle & LVS_EX_FULLROWSELECT));
                    // Highlighted cells keep the highlight fill; other cells are filled only for a
                    // colour that is not the default or none.
                    if (!highlighted && back != GetSysColor(COLOR_WINDOW) && back != CLR_DEFAULT && back != CLR_NONE)
                        fill(dc, cellRc, back);
                    RECT textRc = cellRc;
                    textRc.left += 4;
                    textRc.right -= 2;
                    // The check box is a 12-pixel square; state image index 2 draws it filled, and
                    // the text moves 16 pixels right.
                    if (c == 0 && checks) {
                        RECT box{textRc.left, textRc.top + 2, textRc.left + 12, textRc.top + 14};
                        fill(dc, box, GetSysColor(COLOR_WINDOW));
                        frame(dc, box, GetSysColor(COLOR_WINDOWTEXT));
                        if ((r.state & LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2)) {
                            RECT inner{box.left + 3, box.top + 3, box.right - 3, box.bottom - 3};
                            fill(dc, inner, GetSysColor(COLOR_WINDOWTEXT));
                        }
                        textRc.left += 16;
                    }
                    if (c == 0 && data.images[LVSIL_SMALL]) {
                        int cx = 0, cy = 0;
                        ImageList_GetIconSize(data.images[LVSIL_SMALL], &cx, &cy);
                        ImageList_Draw(data.images[LVSIL_SMALL], r.image, dc, textRc.left, textRc.top, ILD_NORMAL);
                        textRc.left += cx + 2;
                    }
                    // The low two bits of fmt hold the alignment.
                    const int align = data.columns[c].fmt & 3;
                    UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
                    if (align == LVCFMT_RIGHT) format |= DT_RIGHT;
                    if (align == LVCFMT_CENTER) format |= DT_CENTER;
                    // The first column's text is not drawn on the row being renamed, where the
                    // edit shows it.
                    if (c < r.texts.size() && !(c == 0 && i == data.editRow))
                        draw_text(dc, r.texts[c], textRc, format, highlighted ? GetSysColor(COLOR_HIGHLIGHTTEXT) : text);
                }
            }
            if (item & CDRF_NOTIFYPOSTPAINT) {
                cd.nmcd.rc = row;
                custom_draw(hwnd, cd, CDDS_ITEMPOSTPAINT);
                if (!IsWindow(hwnd)) return;
            }
        }
    }
    // The header is painted after the rows, so it covers any row drawn partly under it.
    paint_header(hwnd, dc, data);
    if (whole & CDRF_NOTIFYPOSTPAINT) {
        cd.nmcd.rc = rc;
        cd.nmcd.dwItemSpec = 0;
        custom_draw(hwnd, cd, CDDS_POSTPAINT);
        if (!IsWindow(hwnd)) return;
    }
    frame(dc, rc, RGB(130, 135, 144));
}

// Header notices go to the list itself first (a subclass of the list sees them, as it
// sees its header's), and the list passes them on to its parent.
LRESULT header_notify(HWND hwnd, const ListViewData& data, UINT wide, UINT ansi, int column, int width)
{
    // Only the width is carried. The notice goes to the list itself with hwndFrom set to the list,
    // which the WM_NOTIFY case recognises and forwards to the parent; the parent's answer comes
    // back as the return value.
    HDITEMW item{};
    item.mask = HDI_WIDTH;
    item.cxy = width;
    NMHEADERW nm{};
    nm.hdr.hwndFrom = hwnd;
    nm.hdr.idFrom = 0;
    // The code is the ANSI or the wide one, whichever format the parent asked for.
    nm.hdr.code = data.ansi ? ansi : wide;
    nm.iItem = column;
    nm.iButton = 0;
    nm.pitem = &item;
    return SendMessageW(hwnd, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&nm));
}

// The column whose right divider is under x in the header, -1 for none.
int divider_at(const ListViewData& data, int x)
{
    // A divider catches x within 4 pixels on either side; where narrow columns overlap, the later
    // one wins: widths 100 and 3 put x = 101 in both ranges, giving column 1.
    int right = -data.scrollX, found = -1;
    for (size_t c = 0; c < data.columns.size(); ++c) {
        right += data.columns[c].width;
        if (x >= right - 4 && x <= right + 4) found = static_cast<int>(c);
    }
    return found;
}

int column_at(const ListViewData& data, int x)
{
    int left = -data.scrollX;
    for (size_t c = 0; c < data.columns.size(); ++c) {
        if (x >= left && x < left + data.columns[c].width) return static_cast<int>(c);
        left += data.columns[c].width;
    }
    return -1;
}

// Called from the edit's callback on Enter, Escape or loss of focus, and from begin_edit when a
// new rename replaces an open one.
void end_edit(HWND hwnd, ListViewData& data, bool commit)
{
    const int row = data.editRow;
    const HWND edit = data.edit;
    // A second call, such as the edit losing the focus while it is being destroyed, finds no
    // rename and returns.
    if (row < 0 || !edit) return;
    const std::u16string text = window_text(edit);
    // Read before the edit is destroyed, which moves the focus elsewhere.
    const bool hadFocus = GetFocus() == edit;
    // Cleared before the parent is told, so re-entry during the notice sees no open rename.
    data.editRow = -1;
    data.edit = nullptr;
    const LPARAM param = row < static_cast<int>(data.rows.size()) ? data.rows[static_cast<size_t>(row)].param : 0;
    const LRESULT keep = notify_label_edit<NMLVDISPINFOA, NMLVDISPINFOW>(
        hwnd, data.ansi, LVN_ENDLABELEDITA, LVN_ENDLABELEDITW, text,
        commit ? LabelNotice::End : LabelNotice::EndCancelled, [&](auto& item) {
            item.mask = LVIF_TEXT | LVIF_PARAM;
            item.iItem = row;
            item.lParam = param;
        });
    close_label_edit(hwnd, edit, hadFocus, [&] {
        // The text is stored only when the rename was committed and the parent's answer was
        // nonzero; the row is checked again since the handler may have removed rows.
        if (commit && keep && row < static_cast<int>(data.rows.size())) cell(data.rows[static_cast<size_t>(row)], 0) = text;
    });
}

void begin_edit(HWND hwnd, ListViewData& data, int row)
{
    // An open rename is committed before another begins.
    if (data.edit) end_edit(hwnd, data, true);
    if (row < 0 || row >= static_cast<int>(data.rows.size())) return;
    const Row& r = data.rows[static_cast<size_t>(row)];
    const std::u16string text = r.texts.empty() ? std::u16string() : r.texts[0];
    const LRESULT refuse = notify_label_edit<NMLVDISPINFOA, NMLVDISPINFOW>(
        hwnd, data.ansi, LVN_BEGINLABELEDITA, LVN_BEGINLABELEDITW, text, LabelNotice::Begin, [&](auto& item) {
            item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE;
            item.iItem = row;
            item.state = r.state;
            item.lParam = r.param;
        });
    // A nonzero answer refuses the rename; the list may also have been destroyed or lost rows
    // during the notice.
    if (refuse || !IsWindow(hwnd) || row >= static_cast<int>(data.rows.size())) return;
    RECT rc = cell_rect(hwnd, data, row, 0);
    // In report view the edit is as tall as the font plus 6, not as tall as the row.
    if (!icon_mode(hwnd)) rc.bottom = rc.top + font_height(hwnd) + 6;
    data.editRow = row;
    // The callback looks the data up again by window, so once the list is gone it finds none and
    // does nothing.
    data.edit = begin_label_edit(hwnd, rc, text, [hwnd](bool commit) {
        if (ListViewData* d = control_data<ListViewData>(hwnd)) end_edit(hwnd, *d, commit);
    });
    // If the edit could not be created no rename is open.
    if (!data.edit) data.editRow = -1;
    InvalidateRect(hwnd, nullptr, TRUE);
}

}  // namespace

LRESULT CALLBACK listview_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null before WM_NCCREATE stores the data and after WM_NCDESTROY clears it; such messages go
    // to DefWindowProcW.
    ListViewData* data = control_data<ListViewData>(hwnd);
    switch (message) {
    case WM_NCCREATE: {
        // The list owns its data from here until WM_NCDESTROY deletes it.
        SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(new ListViewData()));
        break;
    }
    case WM_NCDESTROY:
        delete data;
        SetWindowLongPtrW(hwnd, 0, 0);
        return DefWindowProcW(hwnd, message, wParam, lParam);
    default:
        break;
    }
    if (!data) return DefWindowProcW(hwnd, message, wParam, lParam);
    const bool single = (style_of(hwnd) & LVS_SINGLESEL) != 0;
    const int count = static_cast<int>(data->rows.size());
    // Asks the parent for the owner-drawn row height at creation and on each font change, offering
    // font height plus 4; an answer of 0 is raised to 1.
    auto measure = [&] {
        if (!owner_drawn(hwnd)) return;
        MEASUREITEMSTRUCT mis{};
        mis.CtlType = ODT_LISTVIEW;
        mis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
        mis.itemHeight = static_cast<UINT>(font_height(hwnd) + 4);
        if (const HWND parent = GetParent(hwnd))
            SendMessageW(parent, WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
        data->measuredHeight = static_cast<int>(std::max<UINT>(mis.itemHeight, 1));
    };
    switch (message) {
    case WM_CREATE:
        data->ansi = ansi_parent(hwnd);
        measure();
        return 0;
    case WM_NOTIFYFORMAT:
        // NF_REQUERY asks the parent again; any other query returns the stored answer.
        if (lParam == NF_REQUERY) data->ansi = ansi_parent(hwnd);
        return data->ansi ? NFR_ANSI : NFR_UNICODE;
    case WM_NOTIFY: {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        // Only notices the list sent to itself through header_notify are handled; others fall
        // through to DefWindowProcW.
        if (!hdr || hdr->hwndFrom != hwnd) break;
        // From the header: the parent hears it, then the list acts on it.
        const auto* nm = reinterpret_cast<const NMHEADERW*>(lParam);
        // The parent's answer is returned to header_notify, which is how the parent vetoes a drag
        // or width change.
        const LRESULT answer = SendMessageW(GetParent(hwnd), WM_NOTIFY, static_cast<WPARAM>(GetDlgCtrlID(hwnd)), lParam);
        if (!IsWindow(hwnd)) return answer;
        // A divider double click fits the column to its texts.
        if (hdr->code == HDN_DIVIDERDBLCLICKW || hdr->code == HDN_DIVIDERDBLCLICKA) {
            SendMessageW(hwnd, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(nm->iItem), MAKELPARAM(LVSCW_AUTOSIZE, 0));
        } else if (hdr->code == HDN_ITEMCLICKW || hdr->code == HDN_ITEMCLICKA) {
            NMLISTVIEW click{};
            click.iItem = -1;
            click.iSubItem = nm->iItem;
            notify(hwnd, click.hdr, LVN_COLUMNCLICK);
        }
        return answer;
    }
    case LVM_SETIMAGELIST: {
        // Indices run up to LVSIL_STATE, the three slots of images; the previous list is returned
        // and the new one is only stored.
        if (wParam > LVSIL_STATE) return 0;
        const HIMAGELIST old = data->images[wParam];
        data->images[wParam] = reinterpret_cast<HIMAGELIST>(lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(old);
    }
    case LVM_GETIMAGELIST:
        return wParam <= LVSIL_STATE ? reinterpret_cast<LRESULT>(data->images[wParam]) : 0;
    case LVM_GETITEMSPACING: {
        const SIZE cell = icon_cell(hwnd, *data);
        return MAKELONG(cell.cx, cell.cy);
    }
    case LVM_SETICONSPACING: {
        const SIZE before = icon_cell(hwnd, *data);
        // The halves are read as signed, so -1 or 0 in either returns that dimension to its
        // default; the previous cell size is returned.
        const auto cx = static_cast<SHORT>(LOWORD(lParam));
        const auto cy = static_cast<SHORT>(HIWORD(lParam));
        data->iconSpacing.cx = cx > 0 ? cx : 0;
        data->iconSpacing.cy = cy > 0 ? cy : 0;
        InvalidateRect(hwnd, nullptr, TRUE);
        return MAKELONG(before.cx, before.cy);
    }
    case LVM_EDITLABELW:
        // A negative index cancels an open rename.
        if (static_cast<INT_PTR>(wParam) < 0) {
            if (data->edit) end_label_edit(data->edit, false);
            return 0;
        }
        SetFocus(hwnd);
        begin_edit(hwnd, *data, static_cast<int>(wParam));
        // Returns the new edit, null when the parent refused or the index is out of range.
        return reinterpret_cast<LRESULT>(data->edit);
    case LVM_GETEDITCONTROL:
        return reinterpret_cast<LRESULT>(data->edit);
    case LVM_CANCELEDITLABEL:
        if (data->edit) end_label_edit(data->edit, false);
        return 0;
    // Posted by button-up; it starts the rename only if no double click cleared the flag
    // meanwhile.
    case kBeginEditLater:
        if (data->pressedWasFocused && static_cast<int>(wParam) < count) {
            data->pressedWasFocused = false;
            begin_edit(hwnd, *data, static_cast<int>(wParam));
        }
        return 0;
    case WM_MOUSEMOVE:
        if (data->trackColumn >= 0) {
            // The width is measured from the press: start width 100, press at x 200, pointer at
            // 180 gives 80. Only HDN_TRACK is sent; the width is applied at button-up.
            const int width = std::max(0, data->trackStartWidth + GET_X_LPARAM(lParam) - data->trackStartX);
            header_notify(hwnd, *data, HDN_TRACKW, HDN_TRACKA, data->trackColumn, width);
        }
        return 0;
    case WM_SETFONT:
        data->font = reinterpret_cast<HFONT>(wParam);
        measure();
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(data->font);
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        const DWORD old = data->exStyle;
        // A zero mask in wParam means every bit.
        const DWORD mask = wParam ? static_cast<DWORD>(wParam) : 0xFFFFFFFFu;
        data->exStyle = (old & ~mask) | (static_cast<DWORD>(lParam) & mask);
        InvalidateRect(hwnd, nullptr, TRUE);
        return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
        return data->exStyle;
    case LVM_INSERTCOLUMNW: {
        const auto* col = reinterpret_cast<const LVCOLUMNW*>(lParam);
        if (!col) return -1;
        // The index is clamped to the end; the index actually used is returned.
        const size_t at = std::min<size_t>(wParam, data->columns.size());
        Column c;
        if ((col->mask & LVCF_TEXT) && col->pszText) c.text = col->pszText;
        if (col->mask & LVCF_WIDTH) c.width = std::max(col->cx, 0);
        if (col->mask & LVCF_FMT) c.fmt = col->fmt;
        // Without LVCF_SUBITEM the sub-item is the column's position.
        c.subItem = (col->mask & LVCF_SUBITEM) ? col->iSubItem : static_cast<int>(at);
        data->columns.insert(data->columns.begin() + static_cast<std::ptrdiff_t>(at), c);
        // Sub-item texts follow their columns.
        for (Row& row : data->rows)
            if (row.texts.size() > at) row.texts.insert(row.texts.begin() + static_cast<std::ptrdiff_t>(at), u"");
        InvalidateRect(hwnd, nullptr, TRUE);
        return static_cast<LRESULT>(at);
    }
    case LVM_DELETECOLUMN:
        // Rows shorter than the deleted position are left as they are.
        if (wParam >= data->columns.size()) return FALSE;
        data->columns.erase(data->columns.begin() + static_cast<std::ptrdiff_t>(wParam));
        for (Row& row : data->rows)
            if (row.texts.size() > wParam) row.texts.erase(row.texts.begin() + static_cast<std::ptrdiff_t>(wParam));
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case LVM_GETCOLUMNWIDTH:
        return wParam < data->columns.size() ? data->columns[wParam].width : 0;
    case LVM_SETCOLUMNWIDTH: {
        if (wParam >= data->columns.size()) return FALSE;
        // LOWORD is sign-extended so -1 and -2 arrive negative.
        int width = static_cast<int>(static_cast<short>(LOWORD(lParam)));
        if (width < 0) {
            // Fit the texts (-1), or the rest of the client width for the last column (-2).
            RECT rc;
            GetClientRect(hwnd, &rc);
            int others = 0;
            for (size_t c = 0; c < data->columns.size(); ++c)
                if (c != wParam) others += data->columns[c].width;
            // -2 on the last column takes the rest of the client: client 500 with others 300 gives
            // 200. -2 on another column, or a result of 0, falls back to fitting the texts.
            width = (width == -2 && wParam + 1 == data->columns.size()) ? std::max<int>(rc.right - others, 0) : 0;
            if (width == 0) {
                // The screen DC with the list's font selected; both are restored and released
                // after measuring.
                HDC dc = GetDC(nullptr);
                HGDIOBJ old = SelectObject(dc, control_font(hwnd));
                auto measure = [&](const std::u16string& t) {
                    SIZE s{};
                    GetTextExtentPoint32W(dc, t.c_str(), static_cast<int>(t.size()), &s);
                    // The widest of the header text and every row's text wins, plus 12 pixels;
                    // measuring through cell() grows short rows.
                    width = std::max<int>(width, s.cx + 12);
                };
                measure(data->columns[wParam].text);
                for (Row& row : data->rows) measure(cell(row, wParam));
                SelectObject(dc, old);
                ReleaseDC(nullptr, dc);
            }
        }
        data->columns[wParam].width = width;
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case LVM_GETCOLUMNW: {
        auto* col = reinterpret_cast<LVCOLUMNW*>(lParam);
        if (!col || wParam >= data->columns.size()) return FALSE;
        const Column& c = data->columns[wParam];
        if (col->mask & LVCF_WIDTH) col->cx = c.width;
        if (col->mask & LVCF_FMT) col->fmt = c.fmt;
        if (col->mask & LVCF_SUBITEM) col->iSubItem = c.subItem;
        if ((col->mask & LVCF_TEXT) && col->pszText && col->cchTextMax > 0) {
            const size_t n = std::min<size_t>(c.text.size(), static_cast<size_t>(col->cchTextMax) - 1);
            std::copy_n(c.text.data(), n, col->pszText);
            col->pszText[n] = 0;
        }
        return TRUE;
    }
    case LVM_SETCOLUMNW: {
        const auto* col = reinterpret_cast<const LVCOLUMNW*>(lParam);
        if (!col || wParam >= data->columns.size()) return FALSE;
        Column& c = data->columns[wParam];
        if ((col->mask & LVCF_TEXT) && col->pszText) c.text = col->pszText;
        if (col->mask & LVCF_WIDTH) c.width = std::max(col->cx, 0);
        if (col->mask & LVCF_FMT) c.fmt = col->fmt;
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case LVM_INSERTITEMW: {
        const auto* item = reinterpret_cast<const LVITEMW*>(lParam);
        // Only sub-item 0 can be inserted; the index is clamped, so 99 in a five-row list appends
        // at 5.
        if (!item || item->iSubItem != 0) return -1;
        const int at = std::clamp(item->iItem, 0, count);
        Row row;
        if ((item->mask & LVIF_TEXT) && item->pszText) row.texts.push_back(item->pszText);
        if (item->mask & LVIF_PARAM) row.param = item->lParam;
        if (item->mask & LVIF_IMAGE) row.image = item->iImage;
        if (item->mask & LVIF_STATE) row.state = item->state & item->stateMask;
        // In a check box list a new row without a state image gets image 1, which is drawn
        // unchecked.
        if (data->exStyle & LVS_EX_CHECKBOXES && !(row.state & LVIS_STATEIMAGEMASK))
            row.state |= INDEXTOSTATEIMAGEMASK(1);
        data->rows.insert(data->rows.begin() + at, std::move(row));
        // A mark at or after the insertion moves down with its row; -1 stays -1.
        if (data->selectionMark >= at) data->selectionMark++;
        NMLISTVIEW nm{};
        nm.iItem = at;
        notify(hwnd, nm.hdr, LVN_INSERTITEM);
        InvalidateRect(hwnd, nullptr, TRUE);
        return at;
    }
    case LVM_DELETEITEM: {
        if (wParam >= data->rows.size()) return FALSE;
        // A rename on the deleted row is cancelled first; the index is checked again since that
        // notice may change the rows.
        if (data->edit && data->editRow == static_cast<int>(wParam)) end_label_edit(data->edit, false);
        if (wParam >= data->rows.size()) return FALSE;
        NMLISTVIEW nm{};
        nm.iItem = static_cast<int>(wParam);
        nm.lParam = data->rows[wParam].param;
        // The parent is told before the row goes, so it can still read its lParam.
        notify(hwnd, nm.hdr, LVN_DELETEITEM);
        data->rows.erase(data->rows.begin() + static_cast<std::ptrdiff_t>(wParam));
        // The mark is dropped with its row, or moves up when it was after it.
        if (data->selectionMark == static_cast<int>(wParam)) data->selectionMark = -1;
        else if (data->selectionMark > static_cast<int>(wParam)) data->selectionMark--;
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case LVM_DELETEALLITEMS: {
        if (data->edit) end_label_edit(data->edit, false);
        NMLISTVIEW nm{};
        nm.iItem = -1;
        // An answer TRUE to the first notice spares the one per item.
        if (!notify(hwnd, nm.hdr, LVN_DELETEALLITEMS)) {
            // A handler may change the list meanwhile: the rows are counted as they are.
            for (size_t i = 0; i < data->rows.size(); ++i) {
                // Each notice is sent before any row is removed, with the row's lParam.
                NMLISTVIEW each{};
                each.iItem = 0;
                each.lParam = data->rows[i].param;
                notify(hwnd, each.hdr, LVN_DELETEITEM);
                if (!IsWindow(hwnd)) return TRUE;
            }
        }
        // Whatever the handlers did, all rows are removed and scrolling starts again at the top.
        data->rows.clear();
        data->selectionMark = -1;
        data->top = 0;
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case LVM_GETITEMCOUNT:
        return count;
    case LVM_GETSELECTEDCOUNT:
        // Counts rows with the selected bit, whatever view the list is in.
        return std::count_if(data->rows.begin(), data->rows.end(), [](const Row& r) { return (r.state & LVIS_SELECTED) != 0; });
    case LVM_GETITEMW:
        return get_item(*data, reinterpret_cast<LVITEMW*>(lParam));
    case LVM_SETITEMW:
        return set_item(hwnd, *data, reinterpret_cast<const LVITEMW*>(lParam));
    case LVM_GETITEMTEXTW: {
        auto* item = reinterpret_cast<LVITEMW*>(lParam);
        if (!item || wParam >= data->rows.size() || !item->pszText || item->cchTextMax <= 0) return 0;
        const std::u16string& text = cell(data->rows[wParam], static_cast<size_t>(std::max(item->iSubItem, 0)));
        const size_t n = std::min<size_t>(text.size(), static_cast<size_t>(item->cchTextMax) - 1);
        std::copy_n(text.data(), n, item->pszText);
        item->pszText[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case LVM_SETITEMTEXTW: {
        const auto* item = reinterpret_cast<const LVITEMW*>(lParam);
        if (!item || wParam >= data->rows.size() || item->iSubItem < 0) return FALSE;
        // A null text stores an empty one.
        cell(data->rows[wParam], static_cast<size_t>(item->iSubItem)) = item->pszText ? item->pszText : u"";
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case LVM_SETITEMSTATE: {
        const auto* item = reinterpret_cast<const LVITEMW*>(lParam);
        if (!item) return FALSE;
        const auto index = static_cast<INT_PTR>(wParam);
        // -1 applies the state to every row, each with its own notices; no single-selection rule
        // is enforced here.
        if (index == -1) {
            for (int i = 0; i < count; ++i) set_state(hwnd, *data, i, item->state, item->stateMask);
            return TRUE;
        }
        if (index < 0 || index >= count) return FALSE;
        // One selection at a time in a single-selection list, one focus in any.
        if (item->stateMask & item->state & (LVIS_SELECTED | LVIS_FOCUSED))
            for (int i = 0; i < count; ++i) {
                // The focus is always taken from other rows, the selection only in a
                // single-selection list; both happen before the target row changes.
                const UINT drop = item->stateMask & item->state & (LVIS_FOCUSED | (single ? LVIS_SELECTED : 0));
                if (i != index && (data->rows[static_cast<size_t>(i)].state & drop)) set_state(hwnd, *data, i, 0, drop);
            }
        // FALSE when the parent vetoed the target row's change.
        return set_state(hwnd, *data, static_cast<int>(index), item->state, item->stateMask) ? TRUE : FALSE;
    }
    case LVM_GETITEMSTATE:
        return wParam < data->rows.size() ? data->rows[wParam].state & static_cast<UINT>(lParam) : 0;
    case LVM_GETNEXTITEM: {
        // Start -1 searches from row 0. Only the selected and focused flags are tested, and both
        // must hold when both are given; with neither, the next row is returned.
        const auto start = static_cast<int>(static_cast<INT_PTR>(wParam));
        const UINT flags = static_cast<UINT>(lParam) & 0xFFu;
        for (int i = start + 1; i < count; ++i) {
            const UINT state = data->rows[static_cast<size_t>(i)].state;
            if ((flags & LVNI_SELECTED) && !(state & LVIS_SELECTED)) continue;
            if ((flags & LVNI_FOCUSED) && !(state & LVIS_FOCUSED)) continue;
            return i;
        }
        return -1;
    }
    case LVM_GETSELECTIONMARK:
        return data->selectionMark;
    case LVM_SETSELECTIONMARK: {
        const int old = data->selectionMark;
        // The mark is stored as given, with no range check.
        data->selectionMark = static_cast<int>(lParam);
        return old;
    }
    case LVM_ENSUREVISIBLE: {
        const auto index = static_cast<int>(wParam);
        if (index < 0 || index >= count) return FALSE;
        RECT rc;
        GetClientRect(hwnd, &rc);
        // Scrolls only as far as needed: 10 rows per page, top 0 and index 14 give top 5.
        const int perPage = std::max(1, (rc.bottom - header_height(hwnd)) / row_height(hwnd));
        if (index < data->top) data->top = index;
        else if (index >= data->top + perPage) data->top = index - perPage + 1;
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case LVM_GETTOPINDEX:
        return data->top;
    case LVM_GETCOUNTPERPAGE: {
        RECT rc;
        GetClientRect(hwnd, &rc);
        return std::max(0, (rc.bottom - header_height(hwnd)) / row_height(hwnd));
    }
    case LVM_GETITEMRECT: {
        auto* rect = reinterpret_cast<RECT*>(lParam);
        if (!rect || wParam >= data->rows.size()) return FALSE;
        *rect = rect->left == LVIR_LABEL ? cell_rect(hwnd, *data, static_cast<int>(wParam), 0)
                                         : row_rect(hwnd, *data, static_cast<int>(wParam));
        return TRUE;
    }
    case LVM_GETSUBITEMRECT: {
        auto* rect = reinterpret_cast<RECT*>(lParam);
        if (!rect || wParam >= data->rows.size()) return FALSE;
        // On entry top holds the sub-item and left the part wanted.
        const int sub = rect->top;
        // Sub-item 0 is accepted even in a list with no columns.
        if (sub < 0 || sub >= std::max<int>(static_cast<int>(data->columns.size()), 1)) return FALSE;
        // Sub-item 0's bounds are the whole row's, as on the platform.
        *rect = (sub == 0 && rect->left == LVIR_BOUNDS) ? row_rect(hwnd, *data, static_cast<int>(wParam))
                                                        : cell_rect(hwnd, *data, static_cast<int>(wParam), sub);
        return TRUE;
    }
    case LVM_HITTEST:
    case LVM_SUBITEMHITTEST: {
        auto* info = reinterpret_cast<LVHITTESTINFO*>(lParam);
        if (!info) return -1;
        const auto [index, column] = hit(hwnd, *data, info->pt);
        info->iItem = index;
        // A miss on the columns is reported as sub-item 0; any hit counts as on the label.
        info->iSubItem = std::max(column, 0);
        info->flags = index < 0 ? LVHT_NOWHERE : LVHT_ONITEMLABEL;
        return index;
    }
    case LVM_FINDITEMW: {
        const auto* find = reinterpret_cast<const LVFINDINFOW*>(lParam);
        if (!find) return -1;
        // The search starts after wParam; a match on either lParam or the first column's text, as
        // the flags allow, ends it.
        for (int i = static_cast<int>(static_cast<INT_PTR>(wParam)) + 1; i < count; ++i) {
            Row& row = data->rows[static_cast<size_t>(i)];
            if ((find->flags & LVFI_PARAM) && row.param == find->lParam) return i;
            if ((find->flags & LVFI_STRING) && find->psz && same_text(cell(row, 0), find->psz)) return i;
        }
        return -1;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
        // A press anywhere commits an open rename first.
        if (data->edit) end_label_edit(data->edit, true);
        SetFocus(hwnd);
        const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (at.y < header_height(hwnd)) {
            // A header press sends no NM_CLICK at button-up; right presses in the header do
            // nothing more.
            data->pressedRow = -2;
            if (message != WM_LBUTTONDOWN) return 0;
            const int divider = divider_at(*data, at.x);
            if (divider >= 0) {
                const int width = data->columns[static_cast<size_t>(divider)].width;
                // A nonzero answer to HDN_BEGINTRACK stops the drag from starting.
                if (header_notify(hwnd, *data, HDN_BEGINTRACKW, HDN_BEGINTRACKA, divider, width)) return 0;
                data->trackColumn = divider;
                data->trackStartX = at.x;
                data->trackStartWidth = width;
                // Capture keeps mouse moves and the release coming to the list even outside it.
                SetCapture(hwnd);
            } else {
                data->headerPressed = column_at(*data, at.x);
            }
            return 0;
        }
        const auto [index, column] = hit(hwnd, *data, at);
        data->pressedWasFocused = index >= 0 && message == WM_LBUTTONDOWN &&
                                  (style_of(hwnd) & LVS_EDITLABELS) && column == 0 &&
                                  (data->rows[static_cast<size_t>(index)].state & LVIS_FOCUSED) &&
                                  (data->rows[static_cast<size_t>(index)].state & LVIS_SELECTED);
        // The focus moves to the clicked row alone, and its selection flips while the others keep
        // theirs.
        if (!single && index >= 0 && (wParam & MK_CONTROL)) {
            // Ctrl+click: this item's selection flips, the others keep theirs.
            data->pressedRow = index;
            data->pressedColumn = column;
            for (int i = 0; i < count; ++i)
                if (i != index && (data->rows[static_cast<size_t>(i)].state & LVIS_FOCUSED))
                    set_state(hwnd, *data, i, 0, LVIS_FOCUSED);
            const UINT was = data->rows[static_cast<size_t>(index)].state & LVIS_SELECTED;
            set_state(hwnd, *data, index, (was ? 0u : LVIS_SELECTED) | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            return 0;
        }
        data->pressedRow = index;
        data->pressedColumn = column;
        // The box is hit in the first 20 client pixels of column 0; the state image flips between
        // 1 and 2.
        if (index >= 0 && column == 0 && (data->exStyle & LVS_EX_CHECKBOXES) && at.x < 20 && message == WM_LBUTTONDOWN) {
            // The check box flips between its two state images.
            const UINT current = data->rows[static_cast<size_t>(index)].state & LVIS_STATEIMAGEMASK;
            const UINT flipped = current == INDEXTOSTATEIMAGEMASK(2) ? INDEXTOSTATEIMAGEMASK(1) : INDEXTOSTATEIMAGEMASK(2);
            set_state(hwnd, *data, index, flipped, LVIS_STATEIMAGEMASK);
        }
        // The clicked row ends up the only one selected and focused; a press on no item clears
        // every selection.
        if (single || index < 0) select_only(hwnd, *data, index);
        else select_only(hwnd, *data, index);
        // A right press selects like a left one, then sends NM_RCLICK.
        if (message == WM_RBUTTONDOWN) {
            NMITEMACTIVATE nm{};
            nm.iItem = index;
            nm.iSubItem = std::max(column, 0);
            nm.ptAction = at;
            notify(hwnd, nm.hdr, NM_RCLICK);
        }
        return 0;
    }
    case WM_LBUTTONUP: {
        const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (data->trackColumn >= 0) {
            const int columnIndex = data->trackColumn;
            // HDN_ENDTRACK is always sent; the width changes only if it differs and the parent
            // does not veto HDN_ITEMCHANGING.
            const int width = std::max(0, data->trackStartWidth + at.x - data->trackStartX);
            data->trackColumn = -1;
            ReleaseCapture();
            header_notify(hwnd, *data, HDN_ENDTRACKW, HDN_ENDTRACKA, columnIndex, width);
            if (!IsWindow(hwnd)) return 0;
            // The column may have been removed during HDN_ENDTRACK.
            if (columnIndex >= static_cast<int>(data->columns.size()) ||
                data->columns[static_cast<size_t>(columnIndex)].width == width)
                return 0;
            if (header_notify(hwnd, *data, HDN_ITEMCHANGINGW, HDN_ITEMCHANGINGA, columnIndex, width) || !IsWindow(hwnd))
                return 0;
            if (columnIndex < static_cast<int>(data->columns.size())) data->columns[static_cast<size_t>(columnIndex)].width = width;
            InvalidateRect(hwnd, nullptr, TRUE);
            header_notify(hwnd, *data, HDN_ITEMCHANGEDW, HDN_ITEMCHANGEDA, columnIndex, width);
            return 0;
        }
        if (data->headerPressed >= 0) {
            const int columnIndex = data->headerPressed;
            data->headerPressed = -1;
            // A header click counts only when released in the header over the column that was
            // pressed.
            if (at.y < header_height(hwnd) && column_at(*data, at.x) == columnIndex)
                header_notify(hwnd, *data, HDN_ITEMCLICKW, HDN_ITEMCLICKA, columnIndex, data->columns[static_cast<size_t>(columnIndex)].width);
            return 0;
        }
        if (data->pressedRow == -2) return 0;
        // The rename is posted rather than begun here, so NM_CLICK goes out first and a following
        // double click can clear the flag.
        if (data->pressedWasFocused) PostMessageW(hwnd, kBeginEditLater, static_cast<WPARAM>(data->pressedRow), 0);
        NMITEMACTIVATE nm{};
        nm.iItem = data->pressedRow;
        nm.iSubItem = std::max(data->pressedColumn, 0);
        nm.ptAction = at;
        // Marks the press as answered, so a later button-up without a press sends no NM_CLICK.
        data->pressedRow = -2;
        notify(hwnd, nm.hdr, NM_CLICK);
        return 0;
    }
    case WM_LBUTTONDBLCLK: {
        const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        data->pressedWasFocused = false;  // a double click is no rename
        if (at.y < header_height(hwnd)) {
            data->pressedRow = -2;
            const int divider = divider_at(*data, at.x);
            if (divider >= 0)
                header_notify(hwnd, *data, HDN_DIVIDERDBLCLICKW, HDN_DIVIDERDBLCLICKA, divider,
                              data->columns[static_cast<size_t>(divider)].width);
            return 0;
        }
        const auto [index, column] = hit(hwnd, *data, at);
        NMITEMACTIVATE nm{};
        nm.iItem = index;
        nm.iSubItem = std::max(column, 0);
        nm.ptAction = at;
        notify(hwnd, nm.hdr, NM_DBLCLK);
        return 0;
    }
    case WM_RBUTTONDBLCLK: {
        const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (at.y < header_height(hwnd)) return 0;
        const auto [index, column] = hit(hwnd, *data, at);
        NMITEMACTIVATE nm{};
        nm.iItem = index;
        nm.iSubItem = std::max(column, 0);
        nm.ptAction = at;
        notify(hwnd, nm.hdr, NM_RDBLCLK);
        return 0;
    }
    case WM_KEYDOWN: {
        NMLVKEYDOWN nm{};
        nm.wVKey = static_cast<WORD>(wParam);
        // The parent sees every key first, even those the list ignores.
        notify(hwnd, nm.hdr, LVN_KEYDOWN);
        if (!IsWindow(hwnd) || data->rows.empty()) return 0;
        const int current = focused_row(*data);
        int next = current;
        switch (wParam) {
        // With no focused row, current is -1: Down moves to row 0, and Up to max(-2, 0) = 0.
        case VK_DOWN: next = std::min(current + 1, count - 1); break;
        case VK_UP: next = std::max(current - 1, 0); break;
        case 0x24: next = 0; break;           // Home
        case 0x23: next = count - 1; break;   // End
        case VK_SPACE:
            if ((data->exStyle & LVS_EX_CHECKBOXES) && current >= 0) {
                const UINT state = data->rows[static_cast<size_t>(current)].state & LVIS_STATEIMAGEMASK;
                set_state(hwnd, *data, current,
                          state == INDEXTOSTATEIMAGEMASK(2) ? INDEXTOSTATEIMAGEMASK(1) : INDEXTOSTATEIMAGEMASK(2),
                          LVIS_STATEIMAGEMASK);
            }
            return 0;
        default: return 0;
        }
        // Moving selects the new row alone and scrolls it into view; a key that leaves the focus
        // where it was does neither.
        if (next != current && next >= 0) {
            select_only(hwnd, *data, next);
            SendMessageW(hwnd, LVM_ENSUREVISIBLE, static_cast<WPARAM>(next), FALSE);
        }
        return 0;
    }
    case WM_SETFOCUS: {
        // Painting reads this flag to show the selection and focus.
        data->focused = true;
        InvalidateRect(hwnd, nullptr, TRUE);
        NMHDR nm{};
        notify(hwnd, nm, NM_SETFOCUS);
        return 0;
    }
    case WM_KILLFOCUS: {
        data->focused = false;
        InvalidateRect(hwnd, nullptr, TRUE);
        NMHDR nm{};
        notify(hwnd, nm, NM_KILLFOCUS);
        return 0;
    }
    case WM_HSCROLL: {
        if (icon_mode(hwnd)) return 0;
        RECT rc;
        GetClientRect(hwnd, &rc);
        int width = 0;
        for (const Column& c : data->columns) width += c.width;
        // The furthest scroll is the columns' width beyond the client: 800 against 500 gives 300.
        const int most = std::max(0, width - static_cast<int>(rc.right));
        const int line = std::max(1, font_height(hwnd));
        int x = data->scrollX;
        switch (LOWORD(wParam)) {
        case SB_LINELEFT: x -= line; break;
        case SB_LINERIGHT: x += line; break;
        case SB_PAGELEFT: x -= std::max<int>(1, rc.right); break;
        case SB_PAGERIGHT: x += std::max<int>(1, rc.right); break;
        case SB_THUMBPOSITION:
        // The thumb position comes from the high 16 bits of wParam.
        case SB_THUMBTRACK: x = static_cast<int>(HIWORD(wParam)); break;
        case SB_LEFT: x = 0; break;
        case SB_RIGHT: x = most; break;
        default: return 0;
        }
        // Every request is kept between 0 and the furthest scroll; an unchanged position skips the
        // repaint.
        x = std::clamp(x, 0, most);
        if (x != data->scrollX) {
            data->scrollX = x;
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return 0;
    }
    case WM_ERASEBKGND:
        // Background erasing is skipped because paint fills the whole client itself.
        return 1;
    case WM_PAINT:
        paint(hwnd, *data);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace win::dlg
