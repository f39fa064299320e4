/*
 * Implements the profile lines' editor: a report list whose first column holds each line's label
 * and check box, and whose other columns are painted here through custom draw, plus three popup
 * menus that each edit one kind of cell. Clicks come from the page through ProcessMessage to
 * OnClick, which remembers a selected row in lastRow_ and, on a second click on a cell of that
 * row, opens the matching popup modally and writes the choice into entries_. A popup's value
 * change is posted to the parent as kCellPopupChanged, which ProcessMessage turns into
 * kLineEditorChanged, and check box changes post kLineEditorChanged directly from OnItemChanged.
 * states_ holds one PopupState per popup and drives both how the drop-down box looks and whether
 * the click after a dismissed menu is swallowed.
 */
#include "LineListEditor.h"

#include <algorithm>

#include "win/commdlg.h"
#include "win/module.h"
#include "win/text.h"
#include "win/window.h"

namespace {

constexpr int kTextUnits = 260;
constexpr int kPopupTextUnits = 1024;
constexpr int kCellBoxHeight = 16;

// Copies the string into a buffer of units UTF-16 units and trims it to the length LoadStringW
// reports; a null module or a missing string gives an empty string, and a longer string is cut to
// units - 1 units.
std::u16string LoadText(HMODULE resources, UINT id, int units = kTextUnits)
{
    std::u16string text(static_cast<size_t>(units), u'\0');
    const int length = resources ? LoadStringW(resources, id, text.data(), units) : 0;
    text.resize(static_cast<size_t>(std::max(length, 0)));
    return text;
}

// Each call makes and frees its own solid brush, so no GDI object outlives the fill.
void FillColour(HDC dc, const RECT& rc, COLORREF color)
{
    const HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &rc, brush);
    DeleteObject(brush);
}

// Two adjacent 1-pixel lines of a pen style across the middle of rc.
void DrawStyleLine(HDC dc, const RECT& rc, int style)
{
    // Width 1 keeps the dashed and dotted styles visible, since GDI draws those only for pens one
    // pixel wide; the previous pen goes back before this one is deleted.
    const HPEN pen = CreatePen(style, 1, 0);
    const HGDIOBJ old = SelectObject(dc, pen);
    const int y = (rc.top + rc.bottom) / 2;
    for (int dy = 0; dy < 2; ++dy) {
        MoveToEx(dc, rc.left, y + dy, nullptr);
        LineTo(dc, rc.right, y + dy);
    }
    SelectObject(dc, old);
    DeleteObject(pen);
}

// The editor's font for one cell: the list's font at 7 points, Arial (or the Japanese face).
HFONT CreateCellFont(HWND list, HDC dc)
{
    LOGFONTW lf{};
    if (const auto font = reinterpret_cast<HFONT>(SendMessageW(list, WM_GETFONT, 0, 0)))
        GetObjectW(font, sizeof lf, &lf);
    // A negative height asks for the character height in device units: at 96 pixels per inch this
    // is -(96 * 7 / 72) = -9.
    lf.lfHeight = -(GetDeviceCaps(dc, LOGPIXELSY) * 7 / 72);
    lf.lfWidth = 0;
    // Code page 932 picks the Japanese face and, below, its character set; any other keeps the
    // character set read from the list's font.
    const std::u16string_view face = GetOEMCP() == 932 ? u"MS UI Gothic" : u"Arial";
    // The face array is cleared first so that the copied name ends with a null.
    std::fill(std::begin(lf.lfFaceName), std::end(lf.lfFaceName), u'\0');
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    if (GetOEMCP() == 932) lf.lfCharSet = SHIFTJIS_CHARSET;
    return CreateFontIndirectW(&lf);
}

}  // namespace

// ---- popups ---------------------------------------------------------------------------

int CCellPopup::Show(const RECT& cellOnScreen)
{
    // A disabled popup returns 0 at once, which OnClick handles like a dismissed menu.
    if (!enabled_) return 0;
    cell_ = cellOnScreen;
    menu_ = CreatePopupMenu();
    if (!menu_) return 0;
    Fill(menu_);
    // With TPM_RETURNCMD the modal menu returns the chosen item's id instead of posting
    // WM_COMMAND, and 0 when dismissed; the menu is destroyed before Choose sees the id.
    const UINT command = static_cast<UINT>(
        TrackPopupMenu(menu_, TPM_RETURNCMD | TPM_LEFTALIGN, cell_.left, cell_.bottom, 0, owner_, nullptr));
    DestroyMenu(menu_);
    menu_ = nullptr;
    if (!command) return 0;
    return Choose(command) ? 1 : 0;
}

bool CCellPopup::OnMessage(UINT message, WPARAM, LPARAM lParam, LRESULT& result)
{
    // Only owner-drawn menu items this popup owns are answered; anything else returns false so the
    // next popup or the page can take it.
    if (message == WM_MEASUREITEM && lParam) {
        auto& mis = *reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        if (mis.CtlType != ODT_MENU || !OwnsItem(mis.itemID)) return false;
        const SIZE size = ItemSize(mis.itemID);
        mis.itemWidth = static_cast<UINT>(size.cx);
        mis.itemHeight = static_cast<UINT>(size.cy);
        result = TRUE;
        return true;
    }
    if (message == WM_DRAWITEM && lParam) {
        const auto& dis = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (dis.CtlType != ODT_MENU || !OwnsItem(dis.itemID)) return false;
        RECT rc = dis.rcItem;
        // Every item gets a button-face background and a raised edge when highlighted, then the
        // subclass draws its content over the item rectangle.
        FillColour(dis.hDC, rc, GetSysColor(COLOR_BTNFACE));
        if (dis.itemState & ODS_SELECTED) DrawEdge(dis.hDC, &rc, EDGE_RAISED, BF_RECT);
        DrawContent(dis.hDC, dis.itemID, dis.rcItem);
        result = TRUE;
        return true;
    }
    return false;
}

void CCellPopup::NotifyChanged()
{
    // Posted rather than sent, so it is handled after the caller of Show has stored the new value;
    // in the editor the owner is the parent page, whose ProcessMessage forwards it as
    // kLineEditorChanged.
    if (owner_) PostMessageW(owner_, kCellPopupChanged, reinterpret_cast<WPARAM>(this), 0);
}

std::u16string CColorPopup::Text(UINT textId) const { return LoadText(resources_, textId, kPopupTextUnits); }

void CColorPopup::Fill(HMENU menu)
{
    // Items are numbered from kFirstId: the optional default item, the eight fixed colours, then
    // the item opening the colour dialog, so MoreId() is 57008 without the default item and 57009
    // with it.
    UINT id = kFirstId;
    defaultShown_ = withDefault_;
    if (withDefault_) AppendMenuW(menu, MF_OWNERDRAW, id++, nullptr);
    for (size_t i = 0; i < kColors.size(); ++i) AppendMenuW(menu, MF_OWNERDRAW, id++, nullptr);
    AppendMenuW(menu, MF_OWNERDRAW, id, nullptr);
}

bool CColorPopup::Choose(UINT command)
{
    if (!OwnsItem(command)) return false;
    const COLORREF previous = color_;
    // Example without the default item: command 57003 gives kColors[57003 - 57000] = 0xFF0000;
    // with it, the same command gives kColors[2].
    const UINT firstColour = kFirstId + (withDefault_ ? 1 : 0);
    if (withDefault_ && command == kFirstId) {
        color_ = CLR_DEFAULT;
    } else if (command == MoreId()) {
        // A scratch set of custom colours: the dialog does not keep them between openings.
        COLORREF custom[16] = {};
        std::fill(std::begin(custom), std::end(custom), 0xFFFFFF);
        CHOOSECOLORW cc{};
        cc.lStructSize = sizeof cc;
        cc.hwndOwner = owner_;
        cc.rgbResult = kDialogStart;
        cc.lpCustColors = custom;
        cc.Flags = CC_RGBINIT | CC_ANYCOLOR;
        // A cancelled dialog leaves color_ as it was, yet the command still returns true, so Show
        // reports a choice carrying the old value.
        if (ChooseColorW(&cc)) color_ = cc.rgbResult;
    } else {
        color_ = kColors[command - firstColour];
    }
    // Only a real change is announced; picking the current colour returns true without a
    // notification.
    if (color_ != previous) NotifyChanged();
    return true;
}

void CColorPopup::DrawContent(HDC dc, UINT id, const RECT& rc) const
{
    if (id == MoreId()) {
        // Both captions are resource strings, loaded again on every paint of the item.
        const std::u16string text = Text(618);
        RECT textRc = rc;
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, 0);
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &textRc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        return;
    }
    if (withDefault_ && id == kFirstId) {
        const std::u16string text = Text(619);
        RECT textRc = rc;
        SetBkMode(dc, TRANSPARENT);
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &textRc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        return;
    }
    // Swatches: a black frame 4 pixels inside the item, then the colour one pixel further in; the
    // index undoes Fill's numbering.
    const COLORREF colour = kColors[id - kFirstId - (withDefault_ ? 1 : 0)];
    RECT inner{rc.left + 4, rc.top + 4, rc.right - 4, rc.bottom - 4};
    FillColour(dc, inner, 0);
    InflateRect(&inner, -1, -1);
    FillColour(dc, inner, colour);
}

void CLineStylePopup::Fill(HMENU menu)
{
    // Ids 57020 to 57024, whose offsets 0 to 4 serve directly as the pen style, both when drawn
    // and when chosen.
    for (int i = 0; i < kStyles; ++i) AppendMenuW(menu, MF_OWNERDRAW, kFirstId + static_cast<UINT>(i), nullptr);
}

bool CLineStylePopup::Choose(UINT command)
{
    if (!OwnsItem(command)) return false;
    const int chosen = static_cast<int>(command - kFirstId);
    if (chosen != style_) {
        style_ = chosen;
        NotifyChanged();
    }
    return true;
}

void CLineStylePopup::DrawContent(HDC dc, UINT id, const RECT& rc) const
{
    const RECT line{rc.left + 6, rc.top, rc.right - 6, rc.bottom};
    DrawStyleLine(dc, line, static_cast<int>(id - kFirstId));
}

void CTextPopup::Fill(HMENU menu)
{
    // At most twelve strings fit between kFirstId and kLastId; the items are plain strings, so the
    // menu draws them itself.
    for (size_t i = 0; i < strings_.size() && kFirstId + i <= kLastId; ++i)
        AppendMenuW(menu, MF_STRING, kFirstId + static_cast<UINT>(i), strings_[i].c_str());
}

bool CTextPopup::Choose(UINT command)
{
    if (command < kFirstId || command > kLastId) return false;
    // index_ is the item's position in strings_: in the editor 0 is the reversed text and 1 the
    // normal one.
    const int chosen = static_cast<int>(command - kFirstId);
    if (chosen != index_) {
        index_ = chosen;
        NotifyChanged();
    }
    return true;
}

// ---- the editor -----------------------------------------------------------------------

CLineListEditor::CLineListEditor() = default;

CLineListEditor::~CLineListEditor()
{
    // The list is a child of the parent page and may already be gone with it, hence the IsWindow
    // check.
    if (list_ && IsWindow(list_)) DestroyWindow(list_);
}

std::u16string CLineListEditor::Text(UINT id) const { return LoadText(resources_, id); }

bool CLineListEditor::Create(HMODULE resources, HWND parent)
{
    // A re-created list starts with no remembered row and no popup open or cancelled.
    states_ = {kIdle, kIdle, kIdle};
    lastRow_ = -1;
    resources_ = resources;
    parent_ = parent;
    colorPopup_.SetOwner(parent, resources);
    stylePopup_.SetOwner(parent, resources);
    textPopup_.SetOwner(parent, resources);

    INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    RECT client{};
    GetClientRect(parent, &client);
    // The list is inset 15 pixels left and right, 10 at the top and 20 at the bottom: a 300 by 200
    // client area gives a 270 by 170 list at (15, 10).
    list_ = CreateWindowExW(0 /* WS_EX_LEFT */, WC_LISTVIEWW, u"",
                            WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_NOSORTHEADER | LVS_SINGLESEL | LVS_REPORT,
                            client.left + 15, client.top + 10, client.right - 30, client.bottom - 30, parent,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(kListId)), nullptr, nullptr);
    if (!list_) return false;
    SendMessageW(list_, LVM_SETICONSPACING, 0, MAKELPARAM(40, 40));

    // Column 0 holds the label and check box; columns 1 to 3 are the colour, style and direction
    // cells DrawCell paints. title stays alive until the insert message returns.
    const int columns = hasFourthColumn_ ? 4 : 3;
    for (int c = 0; c < columns; ++c) {
        std::u16string title = Text(headerIds_[static_cast<size_t>(c)]);
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
        column.fmt = c == 0 ? LVCFMT_LEFT : LVCFMT_CENTER;
        column.cx = c == 0 ? 100 : 85;
        column.pszText = title.data();
        column.iSubItem = c;
        // A failed insert returns true with the list made but without its remaining columns,
        // texts, rows or created_ flag.
        if (SendMessageW(list_, LVM_INSERTCOLUMNW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&column)) < 0)
            return true;
    }
    reversedText_ = Text(1464);
    normalText_ = Text(1465);
    textPopup_.SetStrings({reversedText_, normalText_});
    // Check boxes are switched on before the rows go in so that each row's state image can be set:
    // image 2 is checked, image 1 unchecked.
    SendMessageW(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES);
    for (size_t i = 0; i < entries_.size(); ++i) {
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(i);
        item.pszText = entries_[i].label.data();
        const auto row = static_cast<int>(SendMessageW(list_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
        if (row < 0) continue;
        LVITEMW state{};
        state.stateMask = LVIS_STATEIMAGEMASK;
        state.state = INDEXTOSTATEIMAGEMASK(entries_[i].active ? 2 : 1);
        SendMessageW(list_, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
    }
    // Set only after the rows' check states are in place, so the LVN_ITEMCHANGED notifications
    // those settings raise return early in OnItemChanged instead of marking entries changed.
    created_ = true;
    return true;
}

bool CLineListEditor::ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    // The popups see every message first, so their owner-drawn items are measured and drawn before
    // the list's notifications are looked at.
    if (colorPopup_.OnMessage(message, wParam, lParam, result) ||
        stylePopup_.OnMessage(message, wParam, lParam, result) || textPopup_.OnMessage(message, wParam, lParam, result))
        return true;
    switch (message) {
    case WM_NOTIFY: {
        if (!lParam || !list_) return false;
        const auto& header = *reinterpret_cast<const NMHDR*>(lParam);
        if (header.hwndFrom != list_) return false;
        if (header.code == NM_CUSTOMDRAW) {
            result = OnCustomDraw(*reinterpret_cast<NMLVCUSTOMDRAW*>(lParam));
            return true;
        }
        if (header.code == NM_CLICK) {
            OnClick(*reinterpret_cast<const NMITEMACTIVATE*>(lParam));
            result = 0;
            return true;
        }
        if (header.code == LVN_ITEMCHANGED) {
            OnItemChanged();
            result = 0;
            return true;
        }
        return false;
    }
    case WM_DESTROY:
        if (list_ && IsWindow(list_)) DestroyWindow(list_);
        list_ = nullptr;
        created_ = false;
        return false;  // the page has its own handling too
    // A popup's change becomes an editor change for the page.
    case kCellPopupChanged:
        Changed();
        result = 0;
        return true;
    default:
        return false;
    }
}

void CLineListEditor::Changed()
{
    if (parent_) PostMessageW(parent_, kLineEditorChanged, reinterpret_cast<WPARAM>(this), 0);
}

void CLineListEditor::OnItemChanged()
{
    if (!created_) return;
    // Only rows that have an entry are compared; each row whose check box differs from its entry
    // posts its own kLineEditorChanged.
    const int count = std::min(static_cast<int>(SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0)),
                               static_cast<int>(entries_.size()));
    for (int i = 0; i < count; ++i) {
        const auto state = static_cast<UINT>(SendMessageW(list_, LVM_GETITEMSTATE, static_cast<WPARAM>(i), LVIS_STATEIMAGEMASK));
        // Any state image other than 2 counts as unchecked.
        const BYTE checked = state == INDEXTOSTATEIMAGEMASK(2) ? 1 : 0;
        LineListEntry& entry = entries_[static_cast<size_t>(i)];
        if (checked != entry.active) {
            entry.active = checked;
            Changed();
        }
    }
}

void CLineListEditor::OnClick(const NMITEMACTIVATE& click)
{
    // Only the first popup found in kCancelled goes back to idle, and the click opens nothing.
    for (int& state : states_) {
        if (state == kCancelled) {
            // This click only closed the popup.
            state = kIdle;
            RedrawRows();
            return;
        }
    }
    const int mark = static_cast<int>(SendMessageW(list_, LVM_GETSELECTIONMARK, 0, 0));
    const POINT at = click.ptAction;
    RECT markRect{};
    bool inMark = false;
    if (mark >= 0) {
        // LVM_GETITEMRECT reads the part wanted from left; inMark tells whether the click fell on
        // the selection mark's row.
        markRect.left = LVIR_BOUNDS;
        if (SendMessageW(list_, LVM_GETITEMRECT, static_cast<WPARAM>(mark), reinterpret_cast<LPARAM>(&markRect)))
            inMark = at.y >= markRect.top && at.y < markRect.bottom;
    }
    // A popup opens only on a second click on the same row: a first click on the selection mark's
    // row just records it in lastRow_.
    if (mark >= 0 && mark == lastRow_ && inMark && static_cast<size_t>(mark) < entries_.size()) {
        // The column under the cursor, from the column widths.
        int column = -1;
        // Starting at the row's bounds keeps the widths in step with horizontal scrolling.
        // Example: widths 100, 85, 85, 85 from left 0 put x = 190 in column 2, the style cell.
        int left = markRect.left;
        const int columns = hasFourthColumn_ ? 4 : 3;
        for (int c = 0; c < columns; ++c) {
            const auto width = static_cast<int>(SendMessageW(list_, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(c), 0));
            if (at.x >= left && at.x < left + width) {
                column = c;
                break;
            }
            left += width;
        }
        RECT cell{};
        // For LVM_GETSUBITEMRECT top carries the subitem and left the part wanted; column 0 or a
        // miss (-1) opens nothing.
        cell.top = column;
        cell.left = LVIR_BOUNDS;
        if (column >= 1 &&
            SendMessageW(list_, LVM_GETSUBITEMRECT, static_cast<WPARAM>(mark), reinterpret_cast<LPARAM>(&cell))) {
            POINT topLeft{cell.left, cell.top}, bottomRight{cell.right, cell.bottom};
            ClientToScreen(list_, &topLeft);
            ClientToScreen(list_, &bottomRight);
            const RECT onScreen{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
            LineListEntry& entry = entries_[static_cast<size_t>(mark)];
            // Columns 1, 2 and 3 map to the colour, style and text popups in that order.
            const auto popup = static_cast<Popup>(column - 1);
            states_ = {kIdle, kIdle, kIdle};
            states_[popup] = kOpen;
            // The repaint runs before the modal menu so the cell's box is drawn sunken while the
            // menu is up.
            RedrawRows();
            int chosen = 0;
            if (popup == kColorPopup) {
                colorPopup_.SetColor(entry.color);
                chosen = colorPopup_.Show(onScreen);
                if (chosen) entry.color = colorPopup_.Color();
            } else if (popup == kStylePopup) {
                stylePopup_.SetStyle(entry.style);
                chosen = stylePopup_.Show(onScreen);
                if (chosen) entry.style = stylePopup_.Style();
            } else {
                // The text popup's item 0 is the reversed text, so reversed entries start on index
                // 0 and the chosen index maps back the same way.
                textPopup_.SetIndex(entry.reversed ? 0 : 1);
                chosen = textPopup_.Show(onScreen);
                if (chosen) entry.reversed = textPopup_.Index() == 0 ? 1 : 0;
            }
            // A dismissed or disabled menu leaves kCancelled, so OnClick swallows the next click
            // and DrawCell keeps the focus rectangle until then.
            states_[popup] = chosen ? kIdle : kCancelled;
        } else {
            states_ = {kIdle, kIdle, kIdle};
        }
    } else {
        if (inMark) lastRow_ = mark;
        states_ = {kIdle, kIdle, kIdle};
    }
    RedrawRows();
}

void CLineListEditor::RedrawRows() const
{
    if (!list_) return;
    // No erase, then an immediate paint: the cells are redrawn now instead of at the next
    // WM_PAINT.
    InvalidateRect(list_, nullptr, FALSE);
    UpdateWindow(list_);
}

LRESULT CLineListEditor::OnCustomDraw(NMLVCUSTOMDRAW& cd)
{
    const DWORD stage = cd.nmcd.dwDrawStage;
    // Asking for subitem notifications at both prepaint stages lets columns 1 to 3 be painted one
    // cell at a time.
    if (stage == CDDS_PREPAINT || stage == CDDS_ITEMPREPAINT) return CDRF_NOTIFYSUBITEMDRAW;
    if (stage != (CDDS_ITEMPREPAINT | CDDS_SUBITEM)) return CDRF_DODEFAULT;
    // Column 0, with the label and check box, is left to the list's default drawing.
    if (cd.iSubItem < 1 || cd.iSubItem > 3) return CDRF_DODEFAULT;
    DrawCell(cd.nmcd.hdc, static_cast<int>(cd.nmcd.dwItemSpec), cd.iSubItem, cd.nmcd.rc);
    return CDRF_SKIPDEFAULT;
}

void CLineListEditor::DrawCell(HDC dc, int row, int column, const RECT& cell) const
{
    if (row < 0 || static_cast<size_t>(row) >= entries_.size()) return;
    const LineListEntry& entry = entries_[static_cast<size_t>(row)];
    FillColour(dc, cell, 0xFFFFFF);
    RECT content = cell;
    const int mark = static_cast<int>(SendMessageW(list_, LVM_GETSELECTIONMARK, 0, 0));
    // Only the selection mark's row shows the drop-down boxes, each sunken while its popup is open
    // and raised otherwise.
    if (row == mark) {
        // A small drop-down box: button face at the top with an arrow at the right.
        const int state = states_[static_cast<size_t>(column - 1)];
        // The box is at most 16 pixels high and never taller than the cell.
        RECT box{cell.left, cell.top, cell.right, std::min<LONG>(cell.bottom, cell.top + kCellBoxHeight)};
        FillColour(dc, box, GetSysColor(COLOR_BTNFACE));
        DrawEdge(dc, &box, state == kOpen ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
        const int mid = (box.top + box.bottom) / 2;
        // A black triangle 3 to 9 pixels left of the box's right edge, with a white and a shadow
        // line at 13 and 12 pixels forming the separator.
        const POINT arrow[3] = {{box.right - 10, mid - 1}, {box.right - 4, mid - 1}, {box.right - 7, mid + 2}};
        const HBRUSH black = CreateSolidBrush(0);
        const HGDIOBJ oldBrush = SelectObject(dc, black);
        const HPEN blackPen = CreatePen(PS_SOLID, 1, 0);
        const HGDIOBJ oldPen = SelectObject(dc, blackPen);
        Polygon(dc, arrow, 3);
        const HPEN white = CreatePen(PS_SOLID, 1, 0xFFFFFF);
        SelectObject(dc, white);
        MoveToEx(dc, box.right - 13, box.top + 2, nullptr);
        LineTo(dc, box.right - 13, box.bottom - 2);
        const HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_3DDKSHADOW));
        SelectObject(dc, shadow);
        MoveToEx(dc, box.right - 12, box.top + 2, nullptr);
        LineTo(dc, box.right - 12, box.bottom - 2);
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
        DeleteObject(black);
        DeleteObject(blackPen);
        DeleteObject(white);
        DeleteObject(shadow);
        if (state == kOpen || state == kCancelled) {
            RECT focus = box;
            InflateRect(&focus, -2, -2);
            DrawFocusRect(dc, &focus);
        }
        // Colour and style fill the box left of the arrow: a box from 100 to 185 with top 0 gives
        // content from 105 to 170, rows 4 to 12. The direction text uses the whole cell.
        if (column != 3) content = RECT{box.left + 5, box.top + 4, box.right - 15, box.bottom - 4};
        else content = cell;
    } else {
        // Other rows inset the content 6 pixels from the sides and 2 from top and bottom.
        content = RECT{cell.left + 6, cell.top + 2, cell.right - 6, cell.bottom - 2};
    }
    if (column == 1) {
        FillColour(dc, content, entry.color);
    } else if (column == 2) {
        DrawStyleLine(dc, content, entry.style);
    } else {
        const std::u16string& text = entry.reversed ? reversedText_ : normalText_;
        // A font is made and freed for each text cell painted.
        const HFONT font = CreateCellFont(list_, dc);
        const HGDIOBJ old = SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, 0);
        RECT textRc = content;
        // DT_TOP puts the text at the cell's top, over the drop-down box in the selected row.
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &textRc, DT_CENTER | DT_TOP | DT_SINGLELINE);
        SelectObject(dc, old);
        DeleteObject(font);
    }
}
