// The report-page list: the report pages of the report in the making, one row each, in
// report order. It owns the pages. While a page of the wizard shows it, it drives that
// page's report-view list control: owner-drawn rows with a thumbnail per image place, a
// current column besides the selected row, files dropped on a cell. The sheet and the
// quick report fill the rows before any window shows them.
#pragma once

#include <memory>
#include <vector>

#include "objbase.h"
#include "win/commctrl.h"
#include "win/shell.h"

// Sent to the page showing the list when the user moved the selected row or the current
// column with the mouse or the keys (wParam and lParam 0).
inline constexpr UINT WM_REPORT_CELL_CHANGED = 15024;

class CIRImageItem;
class CQelArchive;
class CReportPage;
class CTemplatePage;

// What a column of the list shows.
enum ReportColumnKind : LONG {
    COL_HEADER = 0,  // the page's kind (a header page's icon)
    COL_IR = 1,      // an IR-image place
    COL_PHOTO = 2,   // a photo place
};

struct ReportColumn {
    ReportColumnKind kind = COL_IR;
    LONG index = 0;  // -1 for the header column, else from 0 within its kind
};

class CReportPageList {
public:
    CReportPageList();
    virtual ~CReportPageList();
    CReportPageList(const CReportPageList&) = delete;
    CReportPageList& operator=(const CReportPageList&) = delete;

    // Makes a report page from the template page (its thumbnails and pictures prepared
    // when makeThumbnails is set) and puts it at the end (append, or while the list is
    // empty) or in front. withItem also shows it as a new selected row of the list window
    // when there is one. The new row's index, or -1 when the page could not be made.
    int AddPage(const CTemplatePage& templatePage, bool append, bool withItem, bool makeThumbnails);

    // Deletes every row and its page.
    void RemoveAll();

    // Frees the pictures and thumbnails of every page; the pages, their paths and
    // comments stay.
    void ReleaseImages();

    // The page of row i, or null outside the rows.
    CReportPage* Row(int i) const;
    int RowCount() const { return static_cast<int>(rows.size()); }

    // The stored form in a wizard file; loading empties the list first. Throws
    // CQelArchiveError(59) for a list the rows cannot hold.
    virtual void Serialize(CQelArchive& ar);

    // ---- the list window ------------------------------------------------------------------
    // Rows are this high and columns this wide; a column can be resized only from this width on.
    static constexpr int kRowHeight = 58;
    static constexpr int kColumnWidth = 74;
    static constexpr int kMinResizeWidth = 15;

    // Takes over a page's report-view list control (its window procedure); false when it
    // is no window or already another list's.
    bool Attach(HWND list);
    // Gives the control back, keeping its selection in rememberedRow while the columns
    // are set up.
    void Detach();
    // Empties the control of items and columns; the rows stay.
    void ClearColumns();
    // The columns (header column when asked, then the IR places, then the photo places),
    // one empty item per row and the selection; nothing once set up.
    void SetupColumns(LONG numIR, LONG numPhotos, LONG withHeaderColumn);
    // Row order and removal, as the page's buttons and the Delete key ask.
    void MoveUp(int row);
    void MoveDown(int row);
    void Remove(int row);
    // The selected row of the control, or -1.
    int SelectedRow() const;

    ReportColumnKind CurrentColumnKind() const;
    // The IR image of the selected row under the current column, or null.
    CIRImageItem* CurrentIRImage() const;
    // The photo place of the selected row under the current column, or -1.
    int CurrentPhotoIndex() const;
    void SetCurrentColumn(int c);
    // Moves the current column there (0 .. columns - 1 only) and tells the page; false
    // outside.
    bool MoveCurrentColumn(int c);

    // What the page showing the list hands over from its own messages: measuring and
    // drawing of the list's rows. True when the message was the list's.
    bool OnParentMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // Draws one row into the item's DC.
    void DrawRow(const DRAWITEMSTRUCT& dis);

    // The rows, in list order; owned.
    std::vector<std::unique_ptr<CReportPage>> rows;
    // The columns as set up for the window: the header column first when shown, then the
    // IR places, then the photo places.
    std::vector<ReportColumn> columns;
    LONG numIRColumns = 0;
    LONG numPhotoColumns = 0;
    LONG headerColumn = 0;
    bool columnsReady = false;
    LONG currentColumn = 0;
    // The selected row while no window shows the list; -1 for none.
    LONG rememberedRow = -1;
    // The list window while a page shows the list, else null.
    HWND m_hWnd = nullptr;
    // The empty photo place and the header page's sign; made on first use.
    HIMAGELIST photoPlaceholder = nullptr;
    HIMAGELIST headerIcon = nullptr;
    // The resource library of the column titles; null when it is missing.
    HMODULE resources = nullptr;

private:
    static LRESULT CALLBACK ListProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT OnListMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT CallOriginal(UINT msg, WPARAM wParam, LPARAM lParam);
    // A click or double click at a client point: true when it went no further.
    bool OnButton(POINT at, bool doubleClick, bool* handled);
    // The column under x on a row whose left edge is rowLeft; -1 for none.
    int ColumnAt(int rowLeft, int x) const;
    int ColumnLeft(int rowLeft, int column) const;
    void Select(int row);
    void RedrawRow(int row);
    void OnDropFiles(HDROP drop);
    void MakeImageLists();
    WNDPROC m_previous = nullptr;
};
