// Summary tables in the report document: made at the selection, re-tagged when their
// columns change, and filled from the IR viewers of the document, one row per page.
#include "SumTable.h"

#include <algorithm>
#include <climits>
#include <string>

#include "ColumnsDlg.h"
#include "DialogText.h"
#include "ProgressDlg.h"
#include "ReportPageCtrls.h"
#include "embedded/EmbeddedCtrl.h"
#include "word/wrappers.h"

using namespace Word;

namespace {

constexpr UINT kSumProgressText = 5372;
constexpr UINT kRowsText = 5093;
constexpr UINT kDoneText = 5251;
constexpr UINT kPageNumbersText = 5396;
constexpr UINT kControlWalkText = 5257;
constexpr long kTagTries = 36;

long LongOf(const CComVariant& v)
{
    CComVariant n;
    if (FAILED(VariantChangeType(&n, &v, 0, VT_I4))) _com_issue_error(DISP_E_TYPEMISMATCH);
    return n.lVal;
}

std::u16string CellText(const CellPtr& cell)
{
    std::u16string text = cell.GetRange().GetText();
    // A cell's text ends with its two end-of-cell marks.
    text.resize(text.size() >= 2 ? text.size() - 2 : 0);
    return text;
}

// The Columns dialog over these columns, owned by the active window; true with the
// dialog's columns on OK.
bool AskColumns(HMODULE resModule, SumColumnList& columns)
{
    CColumnsDlg dialog(resModule, columns);
    if (dialog.DoModal() != IDOK) return false;
    columns = dialog.Columns();
    return true;
}

// Whether the document has a bookmark of that name, hidden ones included; the showing of
// hidden bookmarks is left as it was.
bool HasBookmark(const _DocumentPtr& doc, std::u16string_view name)
{
    const BookmarksPtr marks = doc.GetBookmarks();
    const VARIANT_BOOL shown = marks.GetShowHidden();
    marks.PutShowHidden(VARIANT_TRUE);
    CComPtr<Bookmark> found;
    CComVariant index = TextArg(name);
    const HRESULT hr = marks->Item(&index, &found);
    marks.PutShowHidden(shown);
    return SUCCEEDED(hr) && found;
}

void DeleteBookmark(const _DocumentPtr& doc, std::u16string_view name)
{
    const BookmarksPtr marks = doc.GetBookmarks();
    const VARIANT_BOOL shown = marks.GetShowHidden();
    marks.PutShowHidden(VARIANT_TRUE);
    CComPtr<Bookmark> found;
    CComVariant index = TextArg(name);
    if (SUCCEEDED(marks->Item(&index, &found)) && found) found->Delete();
    marks.PutShowHidden(shown);
}

// The tag of a table with these columns under the first id, from first on, that no
// bookmark of the document has with the same columns; empty when every id is taken or
// the columns do not fit a tag.
std::u16string FreeSumTag(const _DocumentPtr& doc, std::uint32_t first, const SumColumnList& columns)
{
    for (long tries = 0; tries < kTagTries; ++tries) {
        std::u16string candidate = BuildSumTag((first + static_cast<std::uint32_t>(tries)) % 36u, columns);
        if (candidate.empty()) return {};
        if (!HasBookmark(doc, candidate)) return candidate;
    }
    return {};
}

std::string Decimal(long n) { return std::to_string(n); }

std::u16string Decimal16(long n)
{
    const std::string text = std::to_string(n);
    return std::u16string(text.begin(), text.end());
}

}  // namespace

void CollectViewerPages(_Application* app, ViewerPageList& list, long kindMask, CProgressDlg* progress)
{
    if (!app) return;
    CScreenUpdateGuard screen(app);
    try {
        const _ApplicationPtr application(app);
        _DocumentPtr doc;
        if (FAILED(app->get_ActiveDocument(&doc)) || !doc) return;
        const SelectionPtr selection = application.GetSelection();
        const long page = LongOf(selection.Information(wdActiveEndPageNumber));
        const RangePtr where = selection.GetRange();
        const long start = where.GetStart();
        const long end = where.GetEnd();

        CEmbeddedCtrlEnum controls;
        CEmbeddedCtrl* c = controls.First(doc.GetInterfacePtr(), nullptr, kindMask);
        // A document whose shapes cannot be read gives no list, rather than part of one.
        if (!controls.Whole()) return;
        if (progress) {
            progress->AddLine(LoadResText(progress->ResModule(), kControlWalkText).c_str());
            // The shapes the walk visits, as it counted them: a second count could differ.
            progress->SetRange(controls.ShapeCount());
            if (progress->hwnd()) SetFocus(progress->hwnd());
        }
        for (; c; c = controls.Next()) {
            long onPage = 0;
            if (c->inlineShape) {
                const InlineShapePtr shape(c->inlineShape.p);
                shape.Activate();
                onPage = LongOf(shape.GetRange().Information(wdActiveEndPageNumber));
            } else {
                const ShapePtr shape(c->shape.p);
                shape.Activate();
                onPage = LongOf(shape.GetAnchor().Information(wdActiveEndPageNumber));
            }
            list.push_back({onPage, c->control});
            if (progress) progress->StepIt();
        }

        // Back to the page, then to the very place: a range taken from the selection is a
        // copy, so the selection itself is set.
        selection.GoTo(wdGoToPage, wdGoToAbsolute, page);
        CheckHr(selection->SetRange(start, end));
        CheckHr(selection->Select());
    } catch (const _com_error&) {
    }
}

std::vector<long> DistinctPages(const ViewerPageList& list)
{
    std::vector<long> pages;
    pages.reserve(list.size());
    for (const ViewerPageEntry& e : list) pages.push_back(e.page);
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    return pages;
}

CComPtr<IQelIRViewer3> FindNthViewerOnPage(long page, long& index, const ViewerPageList& list)
{
    CComPtr<IQelIRViewer3> found;
    long n = 0;
    for (const ViewerPageEntry& e : list) {
        if (e.page != page) continue;
        if (n == index && e.control)
            e.control->QueryInterface(IID_IQelIRViewer3, reinterpret_cast<void**>(&found));
        ++n;
    }
    index = n > 0 ? n : -1;
    return found;
}

CSumTable::~CSumTable() = default;

HRESULT CSumTable::ParseTag(const std::u16string& tag)
{
    SumColumnList read;
    const HRESULT tagResult = ParseSumTagColumns(tag, read);
    if (read.empty()) return tagResult;
    if (!m_table) return E_POINTER;
    try {
        const CellsPtr headers = TablePtr(m_table.p).GetRows().Item(1).GetCells();
        long c = 1;
        for (SumColumn& column : read) {
            column.header = CellText(headers.Item(c++));
            AddColumn(column);
        }
    } catch (const _com_error& e) {
        // A tag that does not read is reported as such, whatever else failed.
        return tagResult == E_INVALIDARG ? E_INVALIDARG : e.Error();
    }
    return tagResult;
}

HRESULT CSumTable::Attach(_Application* app, Table* table, const std::u16string& tag, HMODULE resModule, bool update)
{
    m_app = app;
    m_table = table;
    m_resModule = resModule;
    m_tag = tag;
    const HRESULT hr = ParseTag(tag);
    if (hr == E_INVALIDARG) return E_INVALIDARG;
    // A failure of the word processor ends it quietly, with the columns read so far.
    if (FAILED(hr)) return S_OK;
    if (update) Update();
    return S_OK;
}

void CSumTable::Create(std::u16string& key, _Application* app, HMODULE resModule, long tableNumber)
{
    key.clear();
    m_app = app;
    m_resModule = resModule;
    SumColumnList columns;
    if (!AskColumns(resModule, columns)) return;
    try {
        const _ApplicationPtr application(app);
        const _DocumentPtr doc = application.GetActiveDocument();
        // One character of id: another table of the document with the same columns keeps
        // its name, and after every id is taken there is no name left to give.
        const std::u16string tag =
            FreeSumTag(doc, static_cast<std::uint32_t>(tableNumber) % 36u, columns);
        if (tag.empty()) return;
        m_columns.clear();
        for (const SumColumn& column : columns) AddColumn(column);

        const TablePtr table =
            doc.GetTables().Add(application.GetSelection().GetRange(), 1, static_cast<long>(columns.size()));
        m_table = table.GetInterfacePtr();
        table.GetRange().GetBookmarks().Add(tag);
        m_tag = tag;
        const std::u16string newKey = SumTableKey(tag, doc.GetPath(), doc.GetName());
        Update();
        key = newKey;
    } catch (const _com_error&) {
        key.clear();
    }
}

std::u16string CSumTable::EditColumns(const std::u16string& bookmarkName)
{
    if (!m_table || !m_app) return {};
    const std::size_t held = m_columns.size();
    m_columns.clear();
    if (FAILED(ParseTag(bookmarkName))) return {};
    SumColumnList columns = m_columns;
    if (!AskColumns(m_resModule, columns)) return {};
    // The prefix and id stay; the columns are the dialog's.
    std::u16string tag = BuildSumTag(0, columns);
    if (tag.empty()) return {};
    const std::size_t head = kSumTagPrefix.size() + 1;
    try {
        const _ApplicationPtr application(m_app.p);
        const _DocumentPtr doc = application.GetActiveDocument();
        if (bookmarkName.size() >= head) {
            tag.replace(0, head, bookmarkName.substr(0, head));
        } else {
            // A tag of the prefix alone has no id to keep: the first column's first
            // character would be read as one, and the columns after it in the wrong
            // places. The table gets an id as a new one does.
            tag = FreeSumTag(doc, 0, columns);
            if (tag.empty()) return {};
        }
        m_columns = columns;
        if (columns.size() != held) {
            CheckHr(m_table->Delete());
            const TablePtr table =
                doc.GetTables().Add(application.GetSelection().GetRange(), 1, static_cast<long>(columns.size()));
            m_table = table.GetInterfacePtr();
            table.GetRange().GetBookmarks().Add(tag);
        }
        // The old name goes by its name: other bookmarks may start at the table too.
        DeleteBookmark(doc, bookmarkName);
        TablePtr(m_table.p).GetRange().GetBookmarks().Add(tag);
        m_tag = tag;
        Update();
    } catch (const _com_error&) {
        return {};
    }
    return tag;
}

void CSumTable::Update(CTavWordAddinObject*)
{
    if (!m_table || !m_app) return;
    CProgressDlg progress;
    progress.Init(m_resModule, false);
    progress.Create();
    const std::string heading = LoadResText(m_resModule, kSumProgressText) + LoadResText(m_resModule, kRowsText);
    const std::string pageHeading = LoadResText(m_resModule, kPageNumbersText);
    try {
        const _ApplicationPtr application(m_app.p);
        const SelectionPtr selection = application.GetSelection();
        const long pagesBefore = LongOf(selection.Information(wdNumberOfPagesInDocument));

        ViewerPageList viewers;
        CollectViewerPages(m_app, viewers, CTL_VIEWER, &progress);
        std::vector<long> pages = DistinctPages(viewers);
        const long P = static_cast<long>(pages.size());
        progress.SetRange(static_cast<int>(P));
        progress.AddLine(heading.c_str());
        if (progress.hwnd()) SetFocus(progress.hwnd());

        const RowsPtr rows = TablePtr(m_table.p).GetRows();
        const long R = rows.GetCount();
        const long columns = static_cast<long>(m_columns.size());
        bool pageNumbersWritten = false;
        for (long j = 1; j <= P + 1; ++j) {
            const RowPtr row = j <= R ? rows.Item(j) : rows.Add();
            const CellsPtr cells = row.GetCells();
            if (j == 1) row.GetRange().PutBold(-1);
            // The first data row plain, its end-of-row mark too: rows appended below take
            // their formatting from it, and would otherwise come out bold like the header.
            if (j == 2) row.GetRange().PutBold(0);
            for (long c = 1; c <= columns; ++c) {
                const SumColumn& column = m_columns[static_cast<std::size_t>(c - 1)];
                // A free column without a header is the user's own.
                if (column.valueType == kSumFreeColumn && column.header.empty()) continue;
                std::u16string text;
                if (j == 1) {
                    text = column.useLabel ? LabelHeader(column, viewers, pages) : column.header;
                } else if (column.valueType == kSumPageNumber) {
                    text = Decimal16(pages[static_cast<std::size_t>(j - 2)]);
                    pageNumbersWritten = true;
                } else {
                    long index = column.imageNumber - 1;
                    const CComPtr<IQelIRViewer3> viewer =
                        FindNthViewerOnPage(pages[static_cast<std::size_t>(j - 2)], index, viewers);
                    if (viewer) text = SumCellText(column, viewer, false);
                }
                cells.Item(c).GetRange().PutText(text);
            }
            progress.AddLine((heading + " " + Decimal(j - 1) + "/" + Decimal(P)).c_str(), 0);
            progress.StepIt();
        }
        for (long r = R; r >= P + 2; --r) CheckHr(rows.Item(r)->Delete());
        progress.AddLine((LoadResText(m_resModule, kSumProgressText) + LoadResText(m_resModule, kDoneText)).c_str(), 0);

        const long pagesAfter = LongOf(selection.Information(wdNumberOfPagesInDocument));
        if (pageNumbersWritten && pagesAfter != pagesBefore) {
            // The rows written moved the viewers: their pages are read again.
            viewers.clear();
            CollectViewerPages(m_app, viewers, CTL_VIEWER, &progress);
            progress.AddLine(pageHeading.c_str());
            const std::vector<long> moved = DistinctPages(viewers);
            for (long r = 2; r <= P + 1; ++r) {
                const std::size_t at = static_cast<std::size_t>(r - 2);
                // Fewer pages than rows now: the rows without a page get no number.
                const std::u16string number = at < moved.size() ? Decimal16(moved[at]) : std::u16string();
                const CellsPtr cells = rows.Item(r).GetCells();
                for (long c = 1; c <= columns; ++c)
                    if (m_columns[static_cast<std::size_t>(c - 1)].valueType == kSumPageNumber)
                        cells.Item(c).GetRange().PutText(number);
                progress.AddLine((pageHeading + " " + Decimal(r - 1) + "/" + Decimal(P)).c_str(), 0);
                progress.StepIt();
            }
            progress.AddLine((pageHeading + LoadResText(m_resModule, kDoneText)).c_str(), 0);
        }
        // Text written at the start of the first cell lies outside the bookmark, which then
        // no longer starts with the table and stops growing with it: it is laid over the
        // whole table again, so that a click anywhere in the table finds it.
        if (!m_tag.empty()) TablePtr(m_table.p).GetRange().GetBookmarks().Add(m_tag);
    } catch (const _com_error&) {
    }
    if (progress.hwnd()) DestroyWindow(progress.hwnd());
}

std::u16string CSumTable::LabelHeader(const SumColumn& column, const ViewerPageList& viewers,
                                      const std::vector<long>& pages) const
{
    // The first page whose viewer has the object names the column. A page without the
    // column's viewer ends the search: its header is the empty text its data cell gets,
    // not the label of a viewer in another place on a later page.
    for (long page : pages) {
        long index = column.imageNumber - 1;
        const CComPtr<IQelIRViewer3> viewer = FindNthViewerOnPage(page, index, viewers);
        std::u16string text = SumCellText(column, viewer, true);
        if (text != u"-") return text;
    }
    return u"-";
}
