// The report list's window side as far as the comments page needs it: the columns, the
// selection and the current column on a plain report-view control. The owner-drawn rows,
// mouse and keys join with the insert-images page, whose list replaces this file.
#include <string>

#include "ReportItems.h"
#include "ReportPageList.h"
#include "win/commctrl.h"
#include "win/text.h"

#ifndef WM_REPORT_CELL_CHANGED
// Defined only when no included header defines it already; MoveCurrentColumn sends it to the
// list's parent.
#define WM_REPORT_CELL_CHANGED 15024
#endif

bool CReportPageList::Attach(HWND list)
{
    // A null or destroyed window keeps any previous handle and returns false.
    if (!list || !IsWindow(list)) return false;
    m_hWnd = list;
    return true;
}

void CReportPageList::Detach()
{
    if (!m_hWnd) return;
    // The selection is kept only when columns were set up; otherwise the previously remembered row
    // stays.
    if (columnsReady) rememberedRow = SelectedRow();
    m_hWnd = nullptr;
}

void CReportPageList::ClearColumns()
{
    if (m_hWnd) {
        SendMessageW(m_hWnd, LVM_DELETEALLITEMS, 0, 0);
        // Column 0 is deleted repeatedly until LVM_DELETECOLUMN reports that none remain.
        while (SendMessageW(m_hWnd, LVM_DELETECOLUMN, 0, 0)) {
        }
    }
    columns.clear();
    // Clearing resets columnsReady so that the next SetupColumns builds afresh.
    columnsReady = false;
}

void CReportPageList::SetupColumns(LONG numIR, LONG numPhotos, LONG withHeaderColumn)
{
    // A second call without ClearColumns keeps the old layout and counts.
    if (columnsReady) return;
    numIRColumns = numIR;
    numPhotoColumns = numPhotos;
    headerColumn = withHeaderColumn;
    columnsReady = true;
    columns.clear();
    // The order is header, then each IR place, then each photo place. With a header, 2 IR and 1
    // photo: HEADER, IR 0, IR 1, PHOTO 0.
    if (withHeaderColumn) columns.push_back({COL_HEADER, -1});
    for (LONG i = 0; i < numIR; ++i) columns.push_back({COL_IR, i});
    for (LONG i = 0; i < numPhotos; ++i) columns.push_back({COL_PHOTO, i});
    // Without a window only the column model is built.
    if (!m_hWnd) return;

    for (size_t c = 0; c < columns.size(); ++c) {
        LVCOLUMNW column{};
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
        column.fmt = LVCFMT_CENTER;
        column.cx = 74;
        std::u16string title =
            columns[c].kind == COL_HEADER ? std::u16string() : win::Utf8ToWide(std::to_string(columns[c].index + 1));
        column.pszText = title.data();
        SendMessageW(m_hWnd, LVM_INSERTCOLUMNW, c, reinterpret_cast<LPARAM>(&column));
    }
    int items = 0;
    // One empty item is inserted per non-null page; null entries in rows get no item.
    for (const auto& row : rows) {
        if (!row) continue;
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = items++;
        std::u16string empty;
        item.pszText = empty.data();
        SendMessageW(m_hWnd, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    if (items == 0) return;
    // The remembered row is restored when it still fits, else the first row is selected; a
    // remembered row 7 with 5 rows selects 0.
    const int selected = rememberedRow >= 0 && rememberedRow < items ? rememberedRow : 0;
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(m_hWnd, LVM_SETITEMSTATE, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(&state));
    SendMessageW(m_hWnd, LVM_ENSUREVISIBLE, static_cast<WPARAM>(selected), FALSE);
}

int CReportPageList::SelectedRow() const
{
    // Without a window the remembered row stands in for the selection; with one, -1 means nothing
    // is selected.
    if (!m_hWnd) return rememberedRow;
    return static_cast<int>(SendMessageW(m_hWnd, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

ReportColumnKind CReportPageList::CurrentColumnKind() const
{
    // An out-of-range current column counts as the header, so CurrentIRImage gives null.
    if (currentColumn < 0 || static_cast<size_t>(currentColumn) >= columns.size()) return COL_HEADER;
    return columns[static_cast<size_t>(currentColumn)].kind;
}

CIRImageItem* CReportPageList::CurrentIRImage() const
{
    if (CurrentColumnKind() != COL_IR) return nullptr;
    const CReportPage* page = Row(SelectedRow());
    if (!page) return nullptr;
    const LONG index = columns[static_cast<size_t>(currentColumn)].index;
    if (index < 0 || index >= page->numIR || static_cast<size_t>(index) >= page->irImages.size()) return nullptr;
    return page->irImages[static_cast<size_t>(index)].get();
}

void CReportPageList::SetCurrentColumn(int c)
{
    const int last = static_cast<int>(columns.size()) - 1;
    // Clamps into the column range: with 4 columns, 9 becomes 3 and -2 becomes 0; with no columns
    // it is 0.
    currentColumn = c < 0 || last < 0 ? 0 : (c > last ? last : c);
}

bool CReportPageList::MoveCurrentColumn(int c)
{
    // Unlike SetCurrentColumn, this refuses an out-of-range column, and only an accepted move
    // notifies the parent.
    if (c < 0 || c >= static_cast<int>(columns.size())) return false;
    currentColumn = c;
    if (m_hWnd) SendMessageW(GetParent(m_hWnd), WM_REPORT_CELL_CHANGED, 0, 0);
    return true;
}

bool CReportPageList::OnParentMessage(UINT msg, WPARAM, LPARAM lParam, LRESULT*)
{
    // A click on a cell makes its column the current one before the page hears of it.
    if (msg != WM_NOTIFY || !lParam || !m_hWnd) return false;
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (hdr->hwndFrom != m_hWnd || hdr->code != NM_CLICK) return false;
    const auto* click = reinterpret_cast<const NMITEMACTIVATE*>(lParam);
    // A click on no item (iItem -1) leaves the column as it is.
    if (click->iItem >= 0) SetCurrentColumn(click->iSubItem);
    return false;
}
