// The window side of the report-page list: the control it takes over from a page, its
// columns, the owner-drawn rows, the current column under the mouse and the keys, and
// files dropped on a cell.
#include <algorithm>
#include <map>
#include <string>

#include "ReportItems.h"
#include "ReportPageList.h"
#include "WizardResources.h"
#include "WizardText.h"
#include "picture/PictureHolder.h"
#include "win/file.h"
#include "win/gdi.h"

namespace {

// The column titles: the header column's, and the prefixes of the numbered IR and photo
// columns.
constexpr UINT kHeaderColumnTitle = 5140;
// Numbered titles get the column's place within its kind plus one, so the first IR column's title
// ends in 1.
constexpr UINT kIRColumnTitle = 5131;
constexpr UINT kPhotoColumnTitle = 5132;

// The cells' image area, inside the cell's top left corner.
constexpr int kAreaInset = 5;

// The fill of a highlighted row, drawn by DrawRow in place of the system highlight.
constexpr COLORREF kHighlight = RGB(255, 255, 204);
// The one-pixel frame around the current column's cell on a highlighted row.
constexpr COLORREF kCurrentFrame = RGB(255, 0, 0);

// The lists showing in a control, by the control; the control's procedure finds its list here.
std::map<HWND, CReportPageList*>& Attached()
{
    // One map for the process, keyed by control; Attach refuses a control already in it, so each
    // control has at most one list.
    static std::map<HWND, CReportPageList*> lists;
    return lists;
}

std::u16string ColumnTitle(HMODULE resources, UINT id, int number)
{
    std::u16string title = WizardText(resources, id);
    // A number of 0 leaves the title unnumbered, which is how the header column's title is made.
    if (number > 0) title += std::u16string(std::u16string(u"") + win::AnsiToWide(std::to_string(number)));
    return title;
}

void FrameOnePixel(HDC dc, const RECT& rc, COLORREF colour)
{
    // An empty or inverted rectangle draws nothing.
    if (rc.right <= rc.left || rc.bottom <= rc.top) return;
    const HBRUSH brush = CreateSolidBrush(colour);
    // Four one-pixel strips, top, bottom, left and right, all inside rc, so the frame never paints
    // outside the rectangle.
    const RECT sides[] = {{rc.left, rc.top, rc.right, rc.top + 1},
                          {rc.left, rc.bottom - 1, rc.right, rc.bottom},
                          {rc.left, rc.top, rc.left + 1, rc.bottom},
                          {rc.right - 1, rc.top, rc.right, rc.bottom}};
    for (const RECT& side : sides) FillRect(dc, &side, brush);
    // The brush is made for each call and deleted here.
    DeleteObject(brush);
}

}  // namespace

// ---- taking over the control ----------------------------------------------------------------

bool CReportPageList::Attach(HWND list)
{
    // A null or dead handle, a second window for this list, or a control another list already
    // holds is refused, and nothing changes.
    if (!list || !IsWindow(list) || m_hWnd || Attached().count(list)) return false;
    m_hWnd = list;
    // The map entry goes in before the procedure is swapped, so the first message through ListProc
    // already finds this list.
    Attached()[list] = this;
    // The former procedure is kept for CallOriginal and is put back by Detach or on WM_NCDESTROY.
    m_previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CReportPageList::ListProc)));
    return true;
}

void CReportPageList::Detach()
{
    if (!m_hWnd) return;
    // The selection is read back only once the columns are set up.
    if (columnsReady) rememberedRow = SelectedRow();
    // Someone who subclassed the control after us keeps it; our procedure is not put back
    // over theirs.
    if (IsWindow(m_hWnd) &&
        GetWindowLongPtrW(m_hWnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&CReportPageList::ListProc))
        SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_previous));
    // The map entry and handles are dropped even when the procedure stays in place, so later
    // messages reaching ListProc for this control go to DefWindowProcW.
    Attached().erase(m_hWnd);
    m_hWnd = nullptr;
    m_previous = nullptr;
}

void CReportPageList::ClearColumns()
{
    if (m_hWnd) {
        SendMessageW(m_hWnd, LVM_DELETEALLITEMS, 0, 0);
        // Column 0 is deleted until the control reports failure, which happens once no column is
        // left.
        while (SendMessageW(m_hWnd, LVM_DELETECOLUMN, 0, 0)) {
        }
    }
    columns.clear();
    // Clearing columnsReady lets the next SetupColumns build the columns again; without it
    // SetupColumns returns at once.
    columnsReady = false;
}

void CReportPageList::MakeImageLists()
{
    const auto make = [](UINT id, int cx, int cy) -> HIMAGELIST {
        // A list is kept even when its bitmap fails to load.
        const HIMAGELIST list = ImageList_Create(cx, cy, ILC_COLOR24, 1, 0);
        if (!list) return nullptr;
        if (const HBITMAP bitmap = LoadBitmapW(wizres::WizardModule(), MAKEINTRESOURCEW(id))) {
            ImageList_Add(list, bitmap, nullptr);
            // The image list keeps its own copy of the bitmap, so the loaded one is deleted.
            DeleteObject(bitmap);
        }
        return list;
    };
    // Each list is made at most once; the destructor destroys them.
    if (!photoPlaceholder)
        photoPlaceholder = make(wizres::kPhotoPlaceholderBitmap, wizres::kPhotoPlaceholderSize, wizres::kPhotoPlaceholderSize);
    if (!headerIcon) headerIcon = make(wizres::kHeaderRowBitmap, wizres::kHeaderRowWidth, wizres::kHeaderRowHeight);
}

void CReportPageList::SetupColumns(LONG numIR, LONG numPhotos, LONG withHeaderColumn)
{
    // A second call changes nothing until ClearColumns clears the flag.
    if (columnsReady) return;
    // Negative counts become 0. For example, with numIR 2, numPhotos 1 and a header, the columns
    // are header (-1), IR 0, IR 1 and photo 0, so photo 0 is column 3.
    numIRColumns = std::max<LONG>(numIR, 0);
    numPhotoColumns = std::max<LONG>(numPhotos, 0);
    headerColumn = withHeaderColumn ? 1 : 0;
    columnsReady = true;

    columns.clear();
    if (headerColumn) columns.push_back({COL_HEADER, -1});
    for (LONG i = 0; i < numIRColumns; ++i) columns.push_back({COL_IR, i});
    for (LONG i = 0; i < numPhotoColumns; ++i) columns.push_back({COL_PHOTO, i});
    // Without a window, only the column plan and the counts are kept.
    if (!m_hWnd) return;

    // The column titles use the default GUI font.
    SendMessageW(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
    for (size_t c = 0; c < columns.size(); ++c) {
        std::u16string title;
        switch (columns[c].kind) {
        case COL_HEADER: title = ColumnTitle(resources, kHeaderColumnTitle, 0); break;
        case COL_IR: title = ColumnTitle(resources, kIRColumnTitle, columns[c].index + 1); break;
        case COL_PHOTO: title = ColumnTitle(resources, kPhotoColumnTitle, columns[c].index + 1); break;
        }
        LVCOLUMNW column{};
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        column.fmt = LVCFMT_CENTER;
        column.cx = kColumnWidth;
        column.pszText = title.data();
        // Subitem c matches the place in columns, which DrawRow, ColumnAt and the current column
        // all use as their index.
        column.iSubItem = static_cast<int>(c);
        SendMessageW(m_hWnd, LVM_INSERTCOLUMNW, c, reinterpret_cast<LPARAM>(&column));
    }
    // items counts the inserted items, and null rows get none, so the selection below is checked
    // against the items, not the rows.
    int items = 0;
    for (const auto& row : rows) {
        if (!row) continue;
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = items;
        char16_t empty[1] = {0};
        item.pszText = empty;
        if (SendMessageW(m_hWnd, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)) >= 0) ++items;
    }
    // The image lists are made here, once the rows can be drawn.
    MakeImageLists();
    if (items == 0) return;
    // The remembered row is selected and scrolled into view only when it names an inserted item;
    // otherwise the first row is selected.
    if (rememberedRow >= 0 && rememberedRow < items) {
        Select(rememberedRow);
        SendMessageW(m_hWnd, LVM_ENSUREVISIBLE, static_cast<WPARAM>(rememberedRow), FALSE);
    } else {
        Select(0);
    }
}

// ---- rows -------------------------------------------------------------------------------------

int CReportPageList::SelectedRow() const
{
    // Gives -1 without a window, even when rememberedRow holds a row.
    if (!m_hWnd) return -1;
    return static_cast<int>(SendMessageW(m_hWnd, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void CReportPageList::Select(int row)
{
    if (!m_hWnd) return;
    LVITEMW state{};
    // The row is made both selected and focused, so key moves go on from this row.
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(m_hWnd, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
}

void CReportPageList::RedrawRow(int row)
{
    if (!m_hWnd || row < 0) return;
    // LVM_GETITEMRECT reads the kind of rectangle from left; LVIR_BOUNDS asks for the whole row.
    RECT rc{LVIR_BOUNDS, 0, 0, 0};
    if (SendMessageW(m_hWnd, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&rc)))
        InvalidateRect(m_hWnd, &rc, TRUE);
}

void CReportPageList::MoveUp(int row)
{
    // Row 0 cannot go up, and a row outside rows is ignored.
    if (row <= 0 || row >= RowCount()) return;
    std::swap(rows[static_cast<size_t>(row)], rows[static_cast<size_t>(row - 1)]);
    if (!m_hWnd) return;
    // The whole control is redrawn because both swapped items now draw other pages; the selection
    // follows the moved row.
    InvalidateRect(m_hWnd, nullptr, TRUE);
    Select(row - 1);
}

void CReportPageList::MoveDown(int row)
{
    // The last row cannot go down; row + 1 must also be a row.
    if (row < 0 || row + 1 >= RowCount()) return;
    std::swap(rows[static_cast<size_t>(row)], rows[static_cast<size_t>(row + 1)]);
    if (!m_hWnd) return;
    InvalidateRect(m_hWnd, nullptr, TRUE);
    const int items = static_cast<int>(SendMessageW(m_hWnd, LVM_GETITEMCOUNT, 0, 0));
    // min keeps the selection on an existing item when the control holds fewer items than rows.
    Select(std::min(row + 1, items - 1));
}

void CReportPageList::Remove(int row)
{
    if (row < 0 || row >= RowCount()) return;
    // The page is destroyed here and its item below, so the later rows move up by one in both.
    rows.erase(rows.begin() + row);
    if (!m_hWnd) return;
    SendMessageW(m_hWnd, LVM_DELETEITEM, static_cast<WPARAM>(row), 0);
    const int items = static_cast<int>(SendMessageW(m_hWnd, LVM_GETITEMCOUNT, 0, 0));
    // The row now at the same index is selected, or the new last one when the last row went, or
    // none when the control is empty. For example, removing row 4 of 5 leaves 4 items, so row 3 is
    // selected.
    if (row < items) Select(row);
    else if (items > 0) Select(items - 1);
    InvalidateRect(m_hWnd, nullptr, TRUE);
}

// ---- the current column ----------------------------------------------------------------------

ReportColumnKind CReportPageList::CurrentColumnKind() const
{
    // A current column outside the columns, as before setup, counts as the header column.
    if (currentColumn < 0 || currentColumn >= static_cast<LONG>(columns.size())) return COL_HEADER;
    return columns[static_cast<size_t>(currentColumn)].kind;
}

CIRImageItem* CReportPageList::CurrentIRImage() const
{
    if (currentColumn < 0 || currentColumn >= static_cast<LONG>(columns.size())) return nullptr;
    const ReportColumn& column = columns[static_cast<size_t>(currentColumn)];
    // Row(-1) is null, so no selection or no window gives null.
    const CReportPage* page = Row(SelectedRow());
    if (column.kind != COL_IR || !page || column.index < 0) return nullptr;
    // The column's index within the IR kind names the page's IR image; a page with fewer images
    // gives null.
    if (static_cast<size_t>(column.index) >= page->irImages.size()) return nullptr;
    return page->irImages[static_cast<size_t>(column.index)].get();
}

int CReportPageList::CurrentPhotoIndex() const
{
    if (currentColumn < 0 || currentColumn >= static_cast<LONG>(columns.size())) return -1;
    const ReportColumn& column = columns[static_cast<size_t>(currentColumn)];
    const CReportPage* page = Row(SelectedRow());
    if (column.kind != COL_PHOTO || !page || column.index < 0) return -1;
    // Both the page's photo count and its path list must reach the index.
    return column.index < page->numPhotos && static_cast<size_t>(column.index) < page->photoPaths.size() ? column.index
                                                                                                        : -1;
}

void CReportPageList::SetCurrentColumn(int c)
{
    const int last = static_cast<int>(columns.size()) - 1;
    // The value is clamped into the columns, or set to 0 when there are none; for example, 4
    // columns and c 7 give 3. Nothing is redrawn or sent.
    currentColumn = last < 0 ? 0 : std::clamp(c, 0, last);
}

bool CReportPageList::MoveCurrentColumn(int c)
{
    // Unlike SetCurrentColumn, values outside are refused rather than clamped, and the page is
    // told of the change.
    if (c < 0 || c >= static_cast<int>(columns.size())) return false;
    currentColumn = c;
    // The current column's frame is drawn only on the selected row, so only that row is redrawn.
    RedrawRow(SelectedRow());
    if (m_hWnd) SendMessageW(GetParent(m_hWnd), WM_REPORT_CELL_CHANGED, 0, 0);
    return true;
}

// ---- drawing ----------------------------------------------------------------------------------

bool CReportPageList::OnParentMessage(UINT msg, WPARAM, LPARAM lParam, LRESULT* result)
{
    // Both messages carry their structure in lParam; without a window or a structure the message
    // is not the list's.
    if (!m_hWnd || !lParam) return false;
    const int id = GetDlgCtrlID(m_hWnd);
    if (msg == WM_MEASUREITEM) {
        auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        // Measuring carries no window handle, so the control is matched by type and dialog control
        // ID; drawing below is matched by handle.
        if (mis->CtlType != ODT_LISTVIEW || static_cast<int>(mis->CtlID) != id) return false;
        mis->itemHeight = kRowHeight;
        *result = TRUE;
        return true;
    }
    if (msg == WM_DRAWITEM) {
        const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (dis->CtlType != ODT_LISTVIEW || dis->hwndItem != m_hWnd) return false;
        DrawRow(*dis);
        *result = TRUE;
        return true;
    }
    return false;
}

int CReportPageList::ColumnLeft(int rowLeft, int column) const
{
    int x = rowLeft;
    // Adds up the widths of the columns before it, read from the control on each call because the
    // user can resize them. For example, rowLeft 0 and widths 74 and 74 put column 2 at 148.
    for (int c = 0; c < column; ++c)
        x += static_cast<int>(SendMessageW(m_hWnd, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(c), 0));
    return x;
}

int CReportPageList::ColumnAt(int rowLeft, int x) const
{
    int left = rowLeft;
    for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
        const int width = static_cast<int>(SendMessageW(m_hWnd, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(c), 0));
        // Each column covers left up to, but not including, left + width. With widths of 74 from
        // rowLeft 0, x 74 is column 1, and x 222 is past three columns and gives -1.
        if (x >= left && x < left + width) return c;
        left += width;
    }
    return -1;
}

void CReportPageList::DrawRow(const DRAWITEMSTRUCT& dis)
{
    if (!m_hWnd) return;
    const HDC dc = dis.hDC;
    const int index = static_cast<int>(dis.itemID);
    // An item past the rows gets a null page: background and frame are drawn, but no cells.
    const CReportPage* page = Row(index);
    const int saved = SaveDC(dc);

    // Only the selected and drop-highlight bits are asked for.
    const UINT state = static_cast<UINT>(
        SendMessageW(m_hWnd, LVM_GETITEMSTATE, static_cast<WPARAM>(index), LVIS_SELECTED | LVIS_DROPHILITED));
    const bool focused = GetFocus() == m_hWnd;
    const bool showAlways = (GetWindowLongW(m_hWnd, GWL_STYLE) & LVS_SHOWSELALWAYS) != 0;
    // The drop highlight always shows; the selection shows while the control has focus or when its
    // style keeps the selection shown.
    const bool highlighted = (state & LVIS_DROPHILITED) || ((state & LVIS_SELECTED) && (focused || showAlways));

    RECT client{};
    GetClientRect(m_hWnd, &client);
    RECT row = dis.rcItem;
    // The fill reaches the client's right edge, past the last column; WM_PAINT invalidates that
    // strip so it is painted with the row.
    row.right = client.right;
    if (highlighted) {
        const HBRUSH brush = CreateSolidBrush(kHighlight);
        FillRect(dc, &row, brush);
        DeleteObject(brush);
        if (focused) {
            // The focus rectangle sits one pixel inside the filled row.
            RECT focus{row.left + 1, row.top + 1, row.right - 1, row.bottom - 1};
            DrawFocusRect(dc, &focus);
        }
    } else {
        FillRect(dc, &row, GetSysColorBrush(COLOR_WINDOW));
    }

    if (page) {
        size_t irShown = 0, photosShown = 0;
        // irShown and photosShown count the columns of each kind drawn so far, so the Nth IR
        // column draws the page's Nth image.
        for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
            const int left = ColumnLeft(dis.rcItem.left, c);
            // A column that starts past the client area's right edge ends the loop.
            if (left >= client.right) break;
            // Each cell's drawing area is a thumbnail-sized box kAreaInset in from the cell's top
            // left, and clipping to it keeps pictures inside.
            const RECT area{left + kAreaInset, row.top + kAreaInset, left + kAreaInset + CIRImageItem::kThumbCx,
                            row.top + kAreaInset + CIRImageItem::kThumbCy};
            const int centreX = (area.left + area.right) / 2, centreY = (area.top + area.bottom) / 2;
            // Each cell saves and restores the DC, so its clip region does not narrow the next
            // cell's.
            const int inner = SaveDC(dc);
            IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
            switch (columns[static_cast<size_t>(c)].kind) {
            case COL_HEADER:
                // The header icon shows only on pages whose isHeader is 1.
                if (page->isHeader == 1 && headerIcon) ImageList_Draw(headerIcon, 0, dc, centreX - 13, centreY - 23, ILD_NORMAL);
                break;
            case COL_IR:
                // The row's images fill the IR columns in order; a page with fewer leaves
                // the last ones blank.
                if (irShown < page->irImages.size() && static_cast<LONG>(irShown) < numIRColumns) {
                    const CIRImageItem* image = page->irImages[irShown].get();
                    if (image && image->thumbnail) ImageList_Draw(image->thumbnail, 0, dc, area.left, area.top, ILD_NORMAL);
                }
                ++irShown;
                break;
            case COL_PHOTO:
                // A photo place with no picture, or an empty one, shows the placeholder centred in
                // the area.
                if (photosShown < page->pictures.size() && static_cast<LONG>(photosShown) < numPhotoColumns) {
                    const CPictureHolder* picture = page->pictures[photosShown].get();
                    if (picture && !picture->IsEmpty())
                        picture->Render(dc, area, CPictureHolder::kFit | CPictureHolder::kCentre);
                    else if (photoPlaceholder)
                        ImageList_Draw(photoPlaceholder, 0, dc, centreX - 13, centreY - 13, ILD_NORMAL);
                }
                ++photosShown;
                break;
            }
            RestoreDC(dc, inner);
        }
    }

    // The current cell's frame is drawn only on a highlighted row, inset 3 pixels at left and top
    // and 4 at right and bottom of the column.
    if (highlighted && currentColumn >= 0 && currentColumn < static_cast<LONG>(columns.size())) {
        const int left = ColumnLeft(dis.rcItem.left, currentColumn);
        const int width = static_cast<int>(SendMessageW(m_hWnd, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(currentColumn), 0));
        FrameOnePixel(dc, RECT{left + 3, row.top + 3, left + width - 4, row.bottom - 4}, kCurrentFrame);
    }
    // Restores everything saved at the start, so the DC is left as it came.
    RestoreDC(dc, saved);
}

// ---- mouse and keys ---------------------------------------------------------------------------

LRESULT CALLBACK CReportPageList::ListProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The map leads from the control to its list; a control no list holds goes to DefWindowProcW,
    // as after Detach.
    const auto it = Attached().find(hwnd);
    if (it == Attached().end()) return DefWindowProcW(hwnd, msg, wParam, lParam);
    CReportPageList* self = it->second;
    if (msg == WM_NCDESTROY) {
        // The control goes away under the list: the list forgets it.
        const WNDPROC previous = self->m_previous;
        // The selection is read while the control still exists, so SetupColumns can restore it in
        // a later window.
        if (self->columnsReady) self->rememberedRow = self->SelectedRow();
        // The former procedure is put back and the list forgotten before the message is passed on,
        // so nothing reaches this list once the window is gone.
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        Attached().erase(hwnd);
        self->m_hWnd = nullptr;
        self->m_previous = nullptr;
        return CallWindowProcW(previous, hwnd, msg, wParam, lParam);
    }
    return self->OnListMessage(msg, wParam, lParam);
}

LRESULT CReportPageList::CallOriginal(UINT msg, WPARAM wParam, LPARAM lParam)
{
    return CallWindowProcW(m_previous, m_hWnd, msg, wParam, lParam);
}

bool CReportPageList::OnButton(POINT at, bool doubleClick, bool* handled)
{
    LVHITTESTINFO hit{};
    hit.pt = at;
    // The hit test gives the item under the point, or -1; the cell is then found by x within that
    // item's row.
    const int item = static_cast<int>(SendMessageW(m_hWnd, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    int cell = -1;
    if (item >= 0) {
        RECT rc{LVIR_BOUNDS, 0, 0, 0};
        SendMessageW(m_hWnd, LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&rc));
        cell = ColumnAt(rc.left, at.x);
    }
    *handled = false;
    if (item >= 0 && cell < 0) {
        // Beside the cells: the row is taken as a whole, from its first column.
        SetFocus(m_hWnd);
        if (item != SelectedRow()) {
            currentColumn = 0;
            Select(item);
            RedrawRow(item);
            SendMessageW(GetParent(m_hWnd), WM_REPORT_CELL_CHANGED, 0, 0);
            *handled = true;
        }
        // True whenever the click lands beside the cells, even when the row was already selected
        // and the click goes on to the control.
        return true;
    }
    // A single click on a cell makes it current before the control handles the click; a double
    // click leaves the current column as it is.
    if (item >= 0 && cell >= 0 && !doubleClick) {
        SetCurrentColumn(cell);
        RedrawRow(item);
    }
    return false;
}

void CReportPageList::OnDropFiles(HDROP drop)
{
    POINT at{};
    // The drop point is in the control's client coordinates, which LVM_HITTEST expects.
    DragQueryPoint(drop, &at);
    LVHITTESTINFO hit{};
    hit.pt = at;
    const int item = static_cast<int>(SendMessageW(m_hWnd, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    int cell = -1;
    if (item >= 0) {
        RECT rc{LVIR_BOUNDS, 0, 0, 0};
        SendMessageW(m_hWnd, LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&rc));
        cell = ColumnAt(rc.left, at.x);
    }
    CReportPage* page = Row(item);
    char16_t path[MAX_PATH + 1] = {};
    // Only the first file counts; a longer path than the platform allows is none.
    const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
    if (!page || cell < 0 || length == 0 || length > MAX_PATH ||
        !DragQueryFileW(drop, 0, reinterpret_cast<LPWSTR>(path), MAX_PATH + 1) ||
        !PathFileExistsW(reinterpret_cast<LPCWSTR>(path)))
        return;
    // cell is a valid index here, since ColumnAt returns only indices below the column count.
    const ReportColumn& column = columns[static_cast<size_t>(cell)];
    // An IR cell opens the file into the page's image of that place at thumbnail size; a photo
    // cell hands the path and its place to the page.
    if (column.kind == COL_IR && column.index >= 0 && static_cast<size_t>(column.index) < page->irImages.size())
        page->irImages[static_cast<size_t>(column.index)]->Open(path, true, CIRImageItem::kThumbCx, CIRImageItem::kThumbCy,
                                                                 true);
    else if (column.kind == COL_PHOTO)
        page->SetPhoto(path, column.index, true);
    // The whole control is redrawn so the cell shows its new picture.
    InvalidateRect(m_hWnd, nullptr, TRUE);
}

LRESULT CReportPageList::OnListMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK: {
        const bool doubleClick = msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDBLCLK;
        bool handled = false;
        // These are client coordinates, signed, so points left of or above the client area give
        // negative values.
        const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        (void)OnButton(at, doubleClick, &handled);
        // A double click beside the cells of the selected row goes on to the control, whose
        // notice lets the page replace the current cell's image as a double click on a cell
        // does.
        if (handled) return 0;
        const LRESULT result = CallOriginal(msg, wParam, lParam);
        // After a single click, focus goes back to the control once its own handling is done; a
        // double click leaves focus where that handling put it.
        if (m_hWnd && !doubleClick) SetFocus(m_hWnd);
        return result;
    }
    case WM_KEYDOWN: {
        const HWND parent = GetParent(m_hWnd);
        if (wParam == VK_LEFT || wParam == VK_RIGHT) {
            const int last = static_cast<int>(columns.size()) - 1;
            // Left and right move the current column by one, held within the columns; from column
            // 0, left stays at 0.
            const int next = std::clamp<int>(currentColumn + (wParam == VK_LEFT ? -1 : 1), 0, std::max(last, 0));
            currentColumn = next;
            RedrawRow(SelectedRow());
            SendMessageW(parent, WM_REPORT_CELL_CHANGED, 0, 0);
        } else if (wParam == VK_ADD && ((static_cast<ULONG_PTR>(lParam) >> 16) & 0xFF) == 0x4E) {
            // The keypad's plus brings every column back to its width.
            for (size_t c = 0; c < columns.size(); ++c)
                SendMessageW(m_hWnd, LVM_SETCOLUMNWIDTH, c, MAKELPARAM(kColumnWidth, 0));
        } else {
            // After the control's own handling has moved the selection.
            PostMessageW(parent, WM_REPORT_CELL_CHANGED, 0, 0);
        }
        // Every key, arrows included, still goes to the control's own procedure.
        return CallOriginal(msg, wParam, lParam);
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_HSCROLL: {
        // The control handles focus and scrolling first. Then the focused row is redrawn, and so
        // is the selected row when the style hides the selection without focus, so that highlight
        // and frame follow.
        const LRESULT result = CallOriginal(msg, wParam, lParam);
        if (!m_hWnd) return result;
        const int focus = static_cast<int>(SendMessageW(m_hWnd, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
        RedrawRow(focus);
        if (!(GetWindowLongW(m_hWnd, GWL_STYLE) & LVS_SHOWSELALWAYS)) RedrawRow(SelectedRow());
        return result;
    }
    case WM_NOTIFY: {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        // Both character-set forms of each notice are checked.
        if (hdr && (hdr->code == HDN_BEGINTRACKW || hdr->code == HDN_BEGINTRACKA || hdr->code == HDN_DIVIDERDBLCLICKW ||
                    hdr->code == HDN_DIVIDERDBLCLICKA)) {
            // A column narrowed below this cannot be found again to be widened by the
            // user; it comes back with the keypad's plus.
            const auto* nm = reinterpret_cast<const NMHEADERW*>(lParam);
            // For a begin-track notice, a TRUE result keeps the drag from starting; the control
            // never sees the notice.
            if (nm->pitem && (nm->pitem->mask & HDI_WIDTH) && nm->pitem->cxy < kMinResizeWidth) return TRUE;
        }
        return CallOriginal(msg, wParam, lParam);
    }
    case WM_PAINT: {
        RECT first{LVIR_BOUNDS, 0, 0, 0};
        RECT client{};
        GetClientRect(m_hWnd, &client);
        // The first item's rectangle shows where the columns end; only when it ends short of the
        // client's right edge is there a strip beyond.
        if (SendMessageW(m_hWnd, LVM_GETITEMCOUNT, 0, 0) > 0 &&
            SendMessageW(m_hWnd, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first)) && first.right < client.right) {
            // The highlight reaches beyond the last column: that part is painted with the row.
            RECT beyond{std::min<LONG>(first.right - 1, client.right), client.top, client.right, client.bottom};
            // FALSE leaves the strip unerased, since the row's own drawing fills it up to the
            // client's edge.
            InvalidateRect(m_hWnd, &beyond, FALSE);
        }
        return CallOriginal(msg, wParam, lParam);
    }
    case WM_DROPFILES: {
        // The drop handle is released after handling, whether or not a file was taken.
        OnDropFiles(reinterpret_cast<HDROP>(wParam));
        DragFinish(reinterpret_cast<HDROP>(wParam));
        return 0;
    }
    default:
        // Every other message goes to the control's own procedure unchanged.
        return CallOriginal(msg, wParam, lParam);
    }
}
