// The report-page list: the report pages of the report in the making, one row each, in
// report order. It owns the pages. The list window that shows them (owner-drawn rows, the
// current cell, the drop of files on a cell) is the insert-images and comments pages'
// business and joins this model there; the sheet and the quick report fill the rows
// before any window shows them.
#pragma once

#include <memory>
#include <vector>

#include "objbase.h"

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

    // ---- the list window, as the comments page uses it ----------------------------------
    // Takes over a page's report-view list control; false when it is no window.
    bool Attach(HWND list);
    // Gives the control back, keeping its selection in rememberedRow while the columns
    // are set up.
    void Detach();
    // Empties the control of items and columns; the rows stay.
    void ClearColumns();
    // The columns (header column when asked, then the IR places, then the photo places),
    // one empty item per row and the selection; nothing once set up.
    void SetupColumns(LONG numIR, LONG numPhotos, LONG withHeaderColumn);
    // The selected row of the control, or -1.
    int SelectedRow() const;
    ReportColumnKind CurrentColumnKind() const;
    // The IR image of the selected row under the current column, or null.
    CIRImageItem* CurrentIRImage() const;
    void SetCurrentColumn(int c);
    // Moves the current column there (0 .. columns - 1 only) and tells the page; false
    // outside.
    bool MoveCurrentColumn(int c);
    // What the page showing the list hands over from its own messages. True when the
    // message was the list's.
    bool OnParentMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);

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
};
