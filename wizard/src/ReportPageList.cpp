/*
 * Builds, stores and reloads the list's rows of report pages. AddPage makes a page from a template
 * page and, with a window attached, adds a matching empty list item and selects it; RemoveAll and
 * ReleaseImages act on every row. Serialize writes one list record with the column counts, header
 * flag, current column and selection, then a page marker and the page's own object per row, then
 * an end record. Loading reads those records back in the same order and keeps the selection only
 * if it names a row read. The destructor detaches the window before freeing image lists and the
 * resource library.
 */
#include "ReportPageList.h"

#include "ReportItems.h"
#include "TemplateReader.h"
#include "WizardFileRecords.h"
#include "archive/QelArchive.h"
#include "resmodule/ResourceLocator.h"
#include "win/commctrl.h"
#include "win/module.h"

// The resource library is located once here and may be null, which the destructor checks before
// freeing it.
CReportPageList::CReportPageList() : resources(LocateResourceDllDev<char16_t>(u"QelWizards.QelWordWizard")) {}

CReportPageList::~CReportPageList()
{
    // Detach comes first, so the control gets its former procedure back and the attached-list map
    // stops pointing at this object before anything is freed.
    Detach();
    if (photoPlaceholder) ImageList_Destroy(photoPlaceholder);
    if (headerIcon) ImageList_Destroy(headerIcon);
    if (resources) FreeLibrary(resources);
}

int CReportPageList::AddPage(const CTemplatePage& templatePage, bool append, bool withItem, bool makeThumbnails)
{
    auto page = std::make_unique<CReportPage>();
    // On failure the page is dropped, and neither the rows nor the window change.
    if (!page->Create(templatePage, makeThumbnails)) return -1;
    // A page goes in front only when asked and when there is something to go in front of.
    int at = 0;
    if (append || rows.empty()) {
        rows.push_back(std::move(page));
        at = static_cast<int>(rows.size()) - 1;
    } else {
        rows.insert(rows.begin(), std::move(page));
    }
    // Without a window or withItem, the result is the index in rows: the last index when appended,
    // 0 when put in front.
    if (!m_hWnd || !withItem) return at;
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    // The list item always goes at the control's end, whatever place the page took in rows.
    item.iItem = static_cast<int>(SendMessageW(m_hWnd, LVM_GETITEMCOUNT, 0, 0));
    // Items carry no text; the rows are owner-drawn from the pages.
    char16_t empty[1] = {0};
    item.pszText = empty;
    const int index = static_cast<int>(SendMessageW(m_hWnd, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    // When the control refuses the item, the index in rows is returned instead of the item's.
    if (index < 0) return at;
    Select(index);
    SendMessageW(m_hWnd, LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), FALSE);
    return index;
}

void CReportPageList::RemoveAll()
{
    // The control's items go before the pages, so no item is left to draw a page that is gone.
    if (m_hWnd) SendMessageW(m_hWnd, LVM_DELETEALLITEMS, 0, 0);
    rows.clear();
}

void CReportPageList::ReleaseImages()
{
    for (const auto& row : rows)
        if (row) row->ReleaseImages();
}

CReportPage* CReportPageList::Row(int i) const
{
    if (i < 0 || i >= RowCount()) return nullptr;
    return rows[static_cast<size_t>(i)].get();
}

void CReportPageList::Serialize(CQelArchive& ar)
{
    if (ar.IsStoring()) {
        // Without a window the remembered selection is stored; with one, the control's selected
        // item, or -1 when none is selected.
        LONG selected = rememberedRow;
        if (m_hWnd)
            selected = static_cast<LONG>(SendMessageW(m_hWnd, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
        ar.WriteBeginObject();
        QelRecordWriter list(wizfile::kTagList, 1);
        // The field order here must match the reading order in the kTagList case below.
        list.out().i16(static_cast<std::int16_t>(numIRColumns));
        list.out().i16(static_cast<std::int16_t>(numPhotoColumns));
        list.out().i32(headerColumn);
        list.out().i32(columnsReady ? 1 : 0);
        list.out().i16(static_cast<std::int16_t>(currentColumn));
        list.out().i16(static_cast<std::int16_t>(selected));
        ar.WriteRecord(list.bytes());
        for (const auto& row : rows) {
            ar.WriteRecord(wizfile::Marker(wizfile::kTagReportPage));
            row->Serialize(ar);
        }
        ar.WriteRecord(wizfile::EndRecord());
        return;
    }

    // Loading replaces the list: the control's items and all rows go first.
    RemoveAll();
    LONG selected = -1;
    ar.ReadObject([&](const QelRecord& rec) {
        switch (rec.tag) {
        case wizfile::kTagList: {
            // The list record holds the columns and the selection in 16 bytes of its own.
            qel::ByteReader f = wizfile::Fields(rec, wizfile::kListFieldBytes, "the list record is 36 bytes");
            numIRColumns = f.i16();
            numPhotoColumns = f.i16();
            headerColumn = f.i32();
            columnsReady = f.i32() != 0;
            currentColumn = f.i16();
            selected = f.i16();
            break;
        }
        case wizfile::kTagReportPage: {
            // A page marker is followed by the page's object.
            auto page = std::make_unique<CReportPage>();
            // The page reads its own object from the archive right after its marker, so the rows
            // keep the order of the markers.
            page->Serialize(ar);
            rows.push_back(std::move(page));
            break;
        }
        default:
            break;  // records the list does not know are passed over
        }
    });
    // A selection names one of the rows read, or none.
    rememberedRow = selected >= 0 && selected < RowCount() ? selected : -1;
}
