// The row writers: they bring one block, or the rows of one measurement, in step with the
// viewer, inserting, rewriting and deleting rows one at a time and keeping the row map
// exact, so that the next change finds its rows again.
//
// The results header has three states: no mark (no results rows), a mark with `present` 1
// (its row is in the table) and a mark with `present` 0 (its row was deleted when the last
// result row went, the mark kept). In the last state every row below the header is one row
// higher in the table than its mark says, until a new result row puts the header back as
// the last row.
//
// A word-processor or SDK failure raises _com_error out of the writer: what was changed
// stays, and since every row is marked right after it is made and unmarked right after it
// is deleted, the map and the document agree up to that point.
#include <string>
#include <vector>

#include "ResultTable.h"

namespace {

// The results block's measurement kinds, in the order of their rows.
enum Kind { K_SPOT, K_LINE, K_AREA, K_ISOTHERM, K_DELTA, K_FORMULA, K_COUNT };

struct KindInfo {
    ItemCategory category;
    LONG analysisItem;  // the kind's switch in the Analysis list
};

constexpr KindInfo kKinds[K_COUNT] = {
    {IC_SPOT, ITEM_ANA_SPOT},         {IC_LINE, ITEM_ANA_LINE},   {IC_AREA, ITEM_ANA_AREA},
    {IC_ISOTHERM, ITEM_ANA_ISOTHERM}, {IC_DELTA, ITEM_ANA_DELTA}, {IC_FORMULA, ITEM_ANA_FORMULA},
};

constexpr LONG kTextCmtItem = 85;

AnaRecordList& Records(CResultTable& t, Kind kind)
{
    switch (kind) {
    case K_SPOT: return t.spots;
    case K_LINE: return t.lines;
    case K_AREA: return t.areas;
    case K_ISOTHERM: return t.isotherms;
    case K_DELTA: return t.deltas;
    default: return t.formulas;
    }
}

CItemList& Items(CResultTable& t, Kind kind)
{
    switch (kind) {
    case K_SPOT: return t.GetSpotItems();
    case K_LINE: return t.GetLineItems();
    case K_AREA: return t.GetAreaItems();
    case K_ISOTHERM: return t.GetIsothermItems();
    case K_DELTA: return t.GetDeltaItems();
    default: return t.GetFormulaItems();
    }
}

bool Restable(CResultTable& t, LONG item)
{
    return t.GetRestableItems().IsSelected(item);
}

// Whether the table shows rows of the kind at all.
bool KindShown(CResultTable& t, Kind kind)
{
    return Restable(t, ITEM_RES_ANALYSIS) && t.GetAnalysisItems().IsSelected(kKinds[kind].analysisItem);
}

// The rows of the image values under the results header.
LONG ImageRows(CResultTable& t)
{
    return Restable(t, ITEM_RES_IMAGE) ? t.GetImageItems().CountSelected() : 0;
}

// The rows of the kinds shown before `kind`.
LONG RowsBefore(CResultTable& t, Kind kind)
{
    LONG rows = 0;
    for (int k = 0; k < kind; ++k) {
        const Kind before = static_cast<Kind>(k);
        if (KindShown(t, before))
            rows += static_cast<LONG>(Records(t, before).size()) * Items(t, before).CountSelected();
    }
    return rows;
}

Word::RowPtr RowAt(const Word::TablePtr& table, LONG row)
{
    return table.GetRows().Item(row);
}

// The table row of a measurement row's mark: one above what the mark says while the
// results header's row is deleted.
LONG RealRow(const CResultTable& t, const RowMark& mark)
{
    return t.resultsHeader != nullptr && t.resultsHeader->present == 0 ? mark.row - 1 : mark.row;
}

// Deletes the row a mark names and then the mark.
void DeleteMarkedRow(CResultTable& t, const RowKey& key, LONG tableRow)
{
    const LONG markRow = t.FindMark(key)->row;
    RowAt(t.wordTable, tableRow).Delete();
    t.RemoveRowMark(markRow, key);
}

// A new row at position g, marked under the key at once.
Word::RowPtr InsertMarkedRow(CResultTable& t, LONG g, const RowKey& key)
{
    Word::RowPtr row = t.InsertRowAt(t.wordTable, g);
    t.InsertRowMark(row.GetIndex(), key);
    return row;
}

// The cells of a new row. A new row takes the formatting of the row it was made from (a
// bold header, often): the bold flag goes onto each whole cell, its end mark included,
// before the text, so that no trace of the neighbour's bold is left.
void WriteNewCells(const Word::RowPtr& row, std::u16string_view label, std::u16string_view value, LONG bold)
{
    Word::CellsPtr cells = row.GetCells();
    cells.Item(1).GetRange().PutBold(bold);
    cells.Item(2).GetRange().PutBold(bold);
    CResultTable::WriteCells(row, label, value, bold);
}

// The results header as a new last row, after its row was deleted.
void ReAddResultsHeader(CResultTable& t)
{
    Word::RowPtr row = t.wordTable.GetRows().Add();
    t.WriteHeaderCells(row, IC_IMAGE);
    t.resultsHeader->present = 1;
    t.rowsChanged = 1;
}

// The results header for a first result row of a kind: its mark when there is one; else a
// new header row when the kind is shown, placed after the text comment and object
// parameter blocks. Null when there is none.
RowMark* EnsureResultsHeader(CResultTable& t, Kind kind)
{
    const RowKey key = t.ResultsHeaderKey();
    if (RowMark* mark = t.FindMark(key)) {
        t.resultsHeader = mark;
        return mark;
    }
    if (!KindShown(t, kind)) return nullptr;
    LONG p = 1;
    if (Restable(t, ITEM_RES_TEXTCMTS) && t.GetTextcmtsItems().IsSelected(kTextCmtItem)) p += t.textCmtCount + 1;
    // The object parameter block exists only with a selected item; counting its header
    // without one would leave the table's first, empty row above the results.
    const LONG objparams = t.GetObjparamsItems().CountSelected();
    if (Restable(t, ITEM_RES_OBJPARAMS) && objparams > 0) p += objparams + 1;
    Word::RowsPtr rows = t.wordTable.GetRows();
    const LONG count = rows.GetCount();
    Word::RowPtr row;
    if (p < count)
        row = rows.Add(rows.Item(p));
    else if (p == count)
        row = rows.Item(p);  // the new table's empty first row
    else
        row = rows.Add();
    t.InsertRowMark(row.GetIndex(), key);
    t.resultsHeader = t.FindMark(key);
    t.WriteHeaderCells(row, IC_IMAGE);
    return t.resultsHeader;
}

// Brings the rows of one measurement (or isotherm entry) in step with the selection.
void WriteObjectRows(CResultTable& t, Kind kind, const CResultTable::AnaDataRecord& record)
{
    const ItemCategory category = kKinds[kind].category;
    CItemList& items = Items(t, kind);
    RowMark* header = EnsureResultsHeader(t, kind);
    if (header == nullptr) return;
    const bool shown = KindShown(t, kind);
    const LONG first = header->row + 1 + ImageRows(t) + RowsBefore(t, kind);
    const LONG selectedCount = items.CountSelected();
    const LONG index = kind == K_ISOTHERM ? t.IsothermIndex(record.id) : CResultTable::RecordIndex(Records(t, kind), record.id);
    LONG selectedBefore = 0;
    for (int position = 0; position < items.Count(); ++position) {
        const CItem& item = *items.ItemAt(position);
        const RowKey key = CResultTable::ItemRowKey(category, item, record.id);
        const RowMark* mark = t.FindMark(key);
        const bool wanted = item.selected != 0 && shown;
        if (wanted && mark == nullptr && index >= 0) {
            if (t.resultsHeader->present == 0) ReAddResultsHeader(t);
            const LONG g = first + selectedBefore + selectedCount * index;
            Word::RowPtr row = InsertMarkedRow(t, g, key);
            LONG formatted = 0;
            const std::u16string value = kind == K_ISOTHERM ? t.IsothermValueText(item.itemId, record.id)
                                                            : t.AnaValueText(item.itemId, &record, formatted);
            WriteNewCells(row, CResultTable::MeasurementLabel(category, record, items, position), value, 0);
        } else if (wanted && mark != nullptr) {
            Word::RowPtr row = RowAt(t.wordTable, mark->row);
            if (kind == K_ISOTHERM) {
                Word::RangePtr cell = row.GetCells().Item(2).GetRange();
                cell.PutBold(0);
                cell.PutText(t.IsothermValueText(item.itemId, record.id));
            } else {
                LONG formatted = 0;
                CResultTable::WriteCells(row, CResultTable::MeasurementLabel(category, record, items, position),
                                         t.AnaValueText(item.itemId, &record, formatted), 0);
            }
        } else if (mark != nullptr && t.resultsHeader != nullptr) {
            DeleteMarkedRow(t, key, RealRow(t, *mark));
        }
        if (item.selected != 0) ++selectedBefore;
    }
}

// The kind's object writer over every record of its list that the stream still holds.
void WriteAllOfKind(CResultTable& t, Kind kind)
{
    if (!KindShown(t, kind)) return;
    std::vector<LONG> ids;
    for (const CResultTable::AnaDataRecord& r : Records(t, kind)) ids.push_back(r.id);
    for (LONG id : ids)
        if (const CResultTable::AnaDataRecord* live = t.subscription.Find(id)) WriteObjectRows(t, kind, *live);
}

// The object writer on the stream's record of one measurement the table lists.
void UpdateOne(CResultTable& t, Kind kind, LONG id)
{
    if (!t.GetAnalysisItems().IsSelected(kKinds[kind].analysisItem)) return;
    if (CResultTable::FindRecord(Records(t, kind), id) == nullptr) return;
    if (const CResultTable::AnaDataRecord* live = t.subscription.Find(id)) WriteObjectRows(t, kind, *live);
}

// Deletes the rows of one measurement, then the results header's row when no results are
// left (its mark stays, so that a new result finds its place again).
void RemoveObjectRows(CResultTable& t, CItemList& items, ItemCategory category, LONG id)
{
    // The header's state decides which row a mark names: look it up rather than trust a
    // reference that a copied or reloaded table has not set yet.
    t.resultsHeader = t.FindMark(t.ResultsHeaderKey());
    for (const CItem& item : items.Items()) {
        if (item.selected == 0) continue;
        const RowKey key = CResultTable::ItemRowKey(category, item, id);
        const RowMark* mark = t.FindMark(key);
        if (mark == nullptr) continue;
        const LONG row = RealRow(t, *mark);
        if (row >= 1 && row <= t.wordTable.GetRows().GetCount()) DeleteMarkedRow(t, key, row);
    }
}

// Whether the header row is all that is left of the table: deleting it would delete the
// table itself, and the object would die with it.
bool OnlyRow(const CResultTable& t)
{
    return t.wordTable.GetRows().GetCount() <= 1;
}

void DropEmptyResultsHeader(CResultTable& t)
{
    RowMark* header = t.resultsHeader;
    if (header == nullptr || header->present != 1 || t.HasResults(1) || OnlyRow(t)) return;
    RowAt(t.wordTable, header->row).Delete();
    header->present = 0;
    t.rowsChanged = 1;
}

}  // namespace

// ---- Cells, rows and the bookmark -----------------------------------------------------

Word::RowPtr CResultTable::InsertRowAt(const Word::TablePtr& table, LONG g)
{
    Word::RowsPtr rows = table.GetRows();
    if (g > rows.GetCount()) return rows.Add();
    return rows.Add(rows.Item(g));
}

void CResultTable::RenewBookmark(const Word::TablePtr& table)
{
    table.GetRange().GetBookmarks().Add(BookmarkName());
}

// ---- Object writers -------------------------------------------------------------------

void CResultTable::WriteSpotObjRows(const AnaDataRecord& record)
{
    WriteObjectRows(*this, K_SPOT, record);
}

void CResultTable::WriteLineObjRows(const AnaDataRecord& record)
{
    WriteObjectRows(*this, K_LINE, record);
}

void CResultTable::WriteAreaObjRows(const AnaDataRecord& record)
{
    WriteObjectRows(*this, K_AREA, record);
}

void CResultTable::WriteDeltaObjRows(const AnaDataRecord& record)
{
    WriteObjectRows(*this, K_DELTA, record);
}

void CResultTable::WriteFormulaObjRows(const AnaDataRecord& record)
{
    WriteObjectRows(*this, K_FORMULA, record);
}

void CResultTable::WriteIsothermRows(LONG isothermId)
{
    const AnaDataRecord* entry = FindRecord(isotherms, isothermId);
    if (entry == nullptr) return;
    const AnaDataRecord copy = *entry;
    WriteObjectRows(*this, K_ISOTHERM, copy);
}

void CResultTable::WriteAllSpots()
{
    WriteAllOfKind(*this, K_SPOT);
}

void CResultTable::WriteAllLines()
{
    WriteAllOfKind(*this, K_LINE);
}

void CResultTable::WriteAllAreas()
{
    WriteAllOfKind(*this, K_AREA);
}

void CResultTable::WriteDeltaRows()
{
    WriteAllOfKind(*this, K_DELTA);
}

void CResultTable::WriteFormulaRows()
{
    WriteAllOfKind(*this, K_FORMULA);
}

void CResultTable::UpdateObjectRows(LONG id, LONG type)
{
    if (!Restable(*this, ITEM_RES_ANALYSIS)) return;
    CItemList& analysis = GetAnalysisItems();
    switch (type) {
    case -1:
        if (analysis.IsSelected(ITEM_ANA_SPOT)) WriteAllSpots();
        if (analysis.IsSelected(ITEM_ANA_LINE)) WriteAllLines();
        if (analysis.IsSelected(ITEM_ANA_AREA)) WriteAllAreas();
        WriteDeltaRows();
        WriteFormulaRows();
        break;
    case ANA_SPOT: UpdateOne(*this, K_SPOT, id); break;
    case ANA_BOX:
    case ANA_ELLIPSE:
    case ANA_POLYGON:
    case ANA_ANY_AREA: UpdateOne(*this, K_AREA, id); break;
    case ANA_LINE:
    case ANA_POLYLINE:
    case ANA_ANY_LINE: UpdateOne(*this, K_LINE, id); break;
    case ANA_DELTA:
        if (id == -1) {
            if (analysis.IsSelected(ITEM_ANA_DELTA)) WriteDeltaRows();
        } else {
            UpdateOne(*this, K_DELTA, id);
        }
        break;
    case ANA_FORMULA:
        if (id == -1) {
            if (analysis.IsSelected(ITEM_ANA_FORMULA)) WriteFormulaRows();
        } else {
            UpdateOne(*this, K_FORMULA, id);
        }
        break;
    default: break;
    }
}

bool CResultTable::HasResults(LONG flag)
{
    const LONG imageRows = ImageRows(*this);
    std::size_t records = 0;
    for (int k = 0; k < K_COUNT; ++k) records += Records(*this, static_cast<Kind>(k)).size();
    bool anyKindItem = false;
    for (int k = 0; k < K_COUNT; ++k) anyKindItem = anyKindItem || Items(*this, static_cast<Kind>(k)).AnySelected();
    if (records > 0 && (flag == 0 || Restable(*this, ITEM_RES_ANALYSIS)) && GetAnalysisItems().AnySelected() &&
        anyKindItem)
        return true;
    return imageRows != 0;
}

// ---- Removals -------------------------------------------------------------------------

void CResultTable::RemoveAnalysisRows(AnaRecordList& records, CItemList& itemList, ItemCategory category, LONG id)
{
    RemoveObjectRows(*this, itemList, category, id);
    // The record goes even when none of its rows was shown, or it would count as a result
    // and hold rows' places that do not exist.
    RemoveRecord(records, id);
    DropEmptyResultsHeader(*this);
}

void CResultTable::RemoveIsothermRows(LONG isothermId)
{
    RemoveObjectRows(*this, GetIsothermItems(), IC_ISOTHERM, isothermId);
    RemoveIsotherm(isothermId);
    DropEmptyResultsHeader(*this);
}

void CResultTable::WriteValueCells(AnaRecordList& records, CItemList& itemList, ItemCategory category)
{
    resultsHeader = FindMark(ResultsHeaderKey());
    while (!records.empty()) {
        const LONG id = records.front().id;
        for (const CItem& item : itemList.Items()) {
            if (item.selected == 0) continue;
            const RowKey key = ItemRowKey(category, item, id);
            const RowMark* mark = FindMark(key);
            if (mark != nullptr && resultsHeader != nullptr) DeleteMarkedRow(*this, key, RealRow(*this, *mark));
        }
        records.erase(records.begin());
    }
}

void CResultTable::RefreshValues()
{
    WriteValueCells(spots, GetSpotItems(), IC_SPOT);
    WriteValueCells(lines, GetLineItems(), IC_LINE);
    WriteValueCells(areas, GetAreaItems(), IC_AREA);
    WriteValueCells(deltas, GetDeltaItems(), IC_DELTA);
    WriteValueCells(formulas, GetFormulaItems(), IC_FORMULA);
}

void CResultTable::RemoveTextCmtRows()
{
    wordTable = FindTableByBookmark(BookmarkName());
    if (!wordTable) {
        dead = 1;
        return;
    }
    // Every comment row the table wrote goes, whatever the selection is now and however
    // many comments the image has now: the marks tell which rows they are.
    std::vector<RowKey> keys;
    for (const auto& [key, mark] : rowMarks)
        if (key.category == IC_TEXTCMTS && key.objectId != 0) keys.push_back(key);
    for (const RowKey& key : keys) DeleteMarkedRow(*this, key, FindMark(key)->row);
    textCmtCount = 0;
}

// ---- Blocks ---------------------------------------------------------------------------

void CResultTable::WriteImageRows()
{
    WriteTextCmtBlock();
    WriteObjparamBlock();
    WriteImageBlock();
}

void CResultTable::WriteTextCmtBlock()
{
    const CComPtr<IQelImage> image = QueryImage();
    LONG count = 0;
    if (const HRESULT hr = image->GetNumberOfTextCmts(&count); FAILED(hr)) _com_issue_error(hr);
    textCmtCount = count;
    CItemList& textcmts = GetTextcmtsItems();
    const bool on = Restable(*this, ITEM_RES_TEXTCMTS);
    const bool any = textcmts.AnySelected();
    const RowKey headerKey = TextcmtsHeaderKey();

    if (FindMark(headerKey) != nullptr && (!on || !any)) {
        RemoveTextCmtRows();
        if (dead != 0) return;
        const LONG row = FindMark(headerKey)->row;
        RowAt(wordTable, row).Delete();
        RemoveRowMark(row, headerKey);
        if (row == 1) RenewBookmark(wordTable);
    }
    if (FindMark(headerKey) == nullptr && on && any) {
        Word::RowPtr row = InsertMarkedRow(*this, 1, headerKey);
        WriteHeaderCells(row, IC_TEXTCMTS);
        // The new first row lies outside the old bookmark.
        try {
            ShownBookmarks();
            wordTable.GetRange().GetBookmarks().Item(CComVariant(CComBSTR(BookmarkName()))).Delete();
        } catch (const _com_error&) {
            // No old bookmark to delete: adding it covers the table all the same.
        }
        RenewBookmark(wordTable);
    }
    const CItem* first = textcmts.ItemAt(0);
    if (!any || first == nullptr) return;
    if (const HRESULT hr = image->GetNumberOfTextCmts(&count); FAILED(hr)) _com_issue_error(hr);
    textCmtCount = count;
    LONG deleted = 0;
    for (LONG n = 1; n <= textCmtCount; ++n) {
        const RowKey key = ItemRowKey(IC_TEXTCMTS, *first, n);
        const RowMark* mark = FindMark(key);
        const RowMark* header = FindMark(headerKey);
        const bool wanted = first->selected != 0 && on;
        if (wanted && (mark != nullptr || header != nullptr)) {
            BSTR label = nullptr;
            BSTR value = nullptr;
            LONG error = 0;
            const HRESULT hr = image->GetTextCmt(n - 1, &label, &value, &error);
            std::u16string labelText = label ? std::u16string(label, SysStringLen(label)) : std::u16string();
            std::u16string valueText = value ? std::u16string(value, SysStringLen(value)) : std::u16string();
            SysFreeString(label);
            SysFreeString(value);
            if (FAILED(hr)) _com_issue_error(hr);
            if (mark == nullptr) {
                Word::RowPtr row = InsertMarkedRow(*this, header->row + n, key);
                WriteNewCells(row, labelText + u" ", valueText + u" ", 0);
            } else {
                WriteCells(RowAt(wordTable, mark->row), labelText, valueText, 0);
            }
        } else if (mark != nullptr) {
            DeleteMarkedRow(*this, key, mark->row);
            ++deleted;
        }
        if (deleted > 0 && deleted >= textCmtCount) {
            if (const RowMark* h = FindMark(headerKey)) {
                const LONG row = h->row;
                RowAt(wordTable, row).Delete();
                RemoveRowMark(row, headerKey);
                if (row == 1) RenewBookmark(wordTable);
            }
        }
    }
}

void CResultTable::WriteObjparamBlock()
{
    ReadUnits();
    CItemList& objparams = GetObjparamsItems();
    const LONG k = objparams.CountSelected();
    const bool on = Restable(*this, ITEM_RES_OBJPARAMS);
    const RowKey headerKey = ObjparamsHeaderKey();

    if (FindMark(headerKey) == nullptr && k > 0 && on) {
        Word::RowsPtr rows = wordTable.GetRows();
        Word::RowPtr row;
        bool renew = false;
        if (const RowMark* results = FindMark(ResultsHeaderKey()); results != nullptr && results->row <= rows.GetCount()) {
            row = rows.Add(rows.Item(results->row));
            renew = true;
        } else if (results != nullptr || FindMark(TextcmtsHeaderKey()) != nullptr) {
            row = rows.Add();
        } else {
            row = rows.Item(1);  // the new table's empty first row
        }
        InsertRowMark(row.GetIndex(), headerKey);
        WriteHeaderCells(row, IC_OBJPARAMS);
        if (renew) RenewBookmark(wordTable);
    }
    LONG selectedBefore = 0;
    for (const CItem& item : objparams.Items()) {
        const RowKey key = ItemRowKey(IC_OBJPARAMS, item);
        const RowMark* mark = FindMark(key);
        const RowMark* header = FindMark(headerKey);
        const bool wanted = item.selected != 0 && on;
        if (wanted && mark == nullptr && header != nullptr) {
            Word::RowPtr row = InsertMarkedRow(*this, header->row + 1 + selectedBefore, key);
            WriteNewCells(row, ObjparamLabel(item), ImageValueText(item.itemId), 0);
        } else if (wanted && mark != nullptr) {
            WriteCells(RowAt(wordTable, mark->row), ObjparamLabel(item), ImageValueText(item.itemId), 0);
        } else if (mark != nullptr) {
            DeleteMarkedRow(*this, key, mark->row);
        }
        if (item.selected != 0) ++selectedBefore;
    }
    if (const RowMark* header = FindMark(headerKey); header != nullptr && (k == 0 || !on)) {
        const LONG row = header->row;
        RowAt(wordTable, row).Delete();
        RemoveRowMark(row, headerKey);
        if (row == 1) RenewBookmark(wordTable);
    }
}

void CResultTable::WriteImageBlock()
{
    ReadUnits();
    CItemList& image = GetImageItems();
    const LONG k = image.CountSelected();
    const bool on = Restable(*this, ITEM_RES_IMAGE);
    const RowKey headerKey = ResultsHeaderKey();
    resultsHeader = FindMark(headerKey);

    if (k > 0 && resultsHeader == nullptr && on) {
        // A table that cannot be found is gone: a new one at the user's caret would be a
        // stray copy wherever the caret happens to be.
        Word::TablePtr table = FindTableByBookmark(BookmarkName());
        if (!table) {
            dead = 1;
            return;
        }
        wordTable = table;
        Word::RowsPtr rows = wordTable.GetRows();
        // Only the new table's empty first row is taken over; a row of another block is not.
        Word::RowPtr row = rows.GetCount() == 1 && rowMarks.empty() ? rows.Item(1) : rows.Add();
        InsertRowMark(row.GetIndex(), headerKey);
        resultsHeader = FindMark(headerKey);
        WriteHeaderCells(row, IC_IMAGE);
    }
    if (resultsHeader == nullptr) return;
    LONG selectedBefore = 0;
    for (const CItem& item : image.Items()) {
        const RowKey key = ItemRowKey(IC_IMAGE, item);
        const RowMark* mark = FindMark(key);
        const bool wanted = item.selected != 0 && on;
        if (wanted && mark == nullptr) {
            if (resultsHeader->present == 0) ReAddResultsHeader(*this);
            Word::RowPtr row = InsertMarkedRow(*this, resultsHeader->row + 1 + selectedBefore, key);
            WriteNewCells(row, ImageLabel(item), ImageValueText(item.itemId), 0);
        } else if (wanted && mark != nullptr) {
            WriteCells(RowAt(wordTable, mark->row), ImageLabel(item), ImageValueText(item.itemId), 0);
        } else if (mark != nullptr) {
            DeleteMarkedRow(*this, key, mark->row);
        }
        if (item.selected != 0) ++selectedBefore;
    }
    if (resultsHeader != nullptr && !HasResults(0) && resultsHeader->present == 1 && !OnlyRow(*this)) {
        const LONG row = resultsHeader->row;
        RowAt(wordTable, row).Delete();
        RemoveRowMark(row, headerKey);
        resultsHeader = nullptr;
    }
}
