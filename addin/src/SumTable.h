// Summary tables: one row per page of a report with the values of its viewers.
#pragma once

#include <string>
#include <vector>

#include "QelGraphics.h"
#include "SumTableModel.h"
#include "com/ptr.h"
#include "win/types.h"
#include "word/word.h"

class CTavWordAddinObject;
class CProgressDlg;

// One IR viewer found in the active document and the page it stands on.
struct ViewerPageEntry {
    long page = 0;
    CComPtr<IUnknown> control;
};
using ViewerPageList = std::vector<ViewerPageEntry>;

// Appends every embedded control of the kinds in mask (inline shapes first, then floating
// shapes) with its page; leaves the selection where it was. A failing call ends the walk
// with the entries found so far.
void CollectViewerPages(Word::_Application* app, ViewerPageList& list, long kindMask, CProgressDlg* progress);
// The distinct pages of the list, ascending.
std::vector<long> DistinctPages(const ViewerPageList& list);
// The viewer of the index-th entry (from 0) on that page, in list order, or null; index
// becomes the number of entries on the page, or -1 when there is none.
CComPtr<IQelIRViewer3> FindNthViewerOnPage(long page, long& index, const ViewerPageList& list);

// One summary table of the active document. The add-in files these under their key text
// and deletes them when it empties its list; deleting one leaves the document as it is.
class CSumTable {
public:
    CSumTable() = default;
    virtual ~CSumTable();
    CSumTable(const CSumTable&) = delete;
    CSumTable& operator=(const CSumTable&) = delete;

    const SumColumnList& Columns() const { return m_columns; }
    void AddColumn(const SumColumn& column) { m_columns.push_back(column); }
    // Appends the tag's columns with their headers from the table's first row. E_INVALIDARG
    // for a group of one or two characters (the columns before it stay), else the word
    // processor's failure while a header is read.
    HRESULT ParseTag(const std::u16string& tag);

    // The Columns dialog, then on OK a new table at the selection; key is the table's
    // bookmark name, ";", the active document's Path, "\" and Name; empty on Cancel, on a
    // failure, or when no free table id is left for the document.
    void Create(std::u16string& key, Word::_Application* app, HMODULE resModule, long tableNumber);
    // Takes a table of the document with its "_stb" tag; fills it when update is set.
    // E_INVALIDARG when the tag does not read as columns: the caller drops the object and
    // leaves the table alone (no popup of its own, no filling). A failure of the word
    // processor while the headers are read ends it quietly (S_OK, nothing filled).
    HRESULT Attach(Word::_Application* app, Word::Table* table, const std::u16string& tag, HMODULE resModule,
                   bool update);
    // The Columns dialog over the tagged table's columns; returns the new tag, empty on
    // Cancel or a failure.
    std::u16string EditColumns(const std::u16string& bookmarkName);
    // Refills the rows from the viewers of the document.
    void Update(CTavWordAddinObject* addin = nullptr);

    // The text of one cell: the column's value for the viewer's image, or in header mode the
    // header made from the label of the object it names.
    std::u16string SumCellText(const SumColumn& column, IQelIRViewer3* viewer, bool headerMode) const;

private:
    // A header from the label of the column's object, from the first page whose viewer has
    // it; "-" when none does, empty when a page before one that has it lacks the viewer.
    std::u16string LabelHeader(const SumColumn& column, const ViewerPageList& viewers,
                               const std::vector<long>& pages) const;

    SumColumnList m_columns;
    // The name of the table's bookmark, renewed over the whole table after each update.
    std::u16string m_tag;
    CComPtr<Word::_Application> m_app;
    CComPtr<Word::Table> m_table;
    HMODULE m_resModule = nullptr;
};
