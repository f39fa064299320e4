// The lists of measurement records a result table shows rows for: filled from the SDK's
// analysis data, grown and shrunk with the viewer's events, and refilled after loading,
// when the marks of the rows already in the document are restored without touching it.
#include <algorithm>
#include <vector>

#include "ResultTable.h"

using qel::anadata::AnaDataRecord;

namespace {

// Keeps the table's record lists for spots, lines, areas, isotherms, deltas and formulas, and maps
// an SDK type code to its list, item list, row category and row writer. ReadAllAnalyses and
// ReadIsotherms fill the lists from the subscription and the isotherm interface and can then write
// every kind's rows. OnAnaAdded, OnIsothermChanged and OnAnaRemoved keep a live table in step one
// measurement at a time. ReadAnalyses serves a loaded table: it walks the kinds in the order their
// rows stand below the results header, and for each new record places marks at rows worked out
// from the selected items of the kinds above it. Each kind's first row therefore depends on the
// lists of earlier kinds being filled first.
enum class Kind { None, Spot, Line, Area, Delta, Formula };

// Several shapes share one kind: every area shape maps to Area and every line shape to Line, so
// one list holds each group. A code not listed gives None, which callers take to mean the record
// has no list.
Kind KindOfType(LONG type)
{
    switch (type) {
    case CResultTable::ANA_SPOT:
        return Kind::Spot;
    case CResultTable::ANA_BOX:
    case CResultTable::ANA_ELLIPSE:
    case CResultTable::ANA_POLYGON:
    case CResultTable::ANA_ANY_AREA:
        return Kind::Area;
    case CResultTable::ANA_LINE:
    case CResultTable::ANA_POLYLINE:
    case CResultTable::ANA_ANY_LINE:
        return Kind::Line;
    case CResultTable::ANA_FORMULA:
        return Kind::Formula;
    case CResultTable::ANA_DELTA:
        return Kind::Delta;
    default:
        return Kind::None;
    }
}

// Matches by id only, so records with the same id count as one.
bool Holds(const AnaRecordList& list, LONG id)
{
    return std::any_of(list.begin(), list.end(), [id](const AnaDataRecord& r) { return r.id == id; });
}

// What belongs to one kind of measurement in a table: its record list, the category and
// item list of its rows, and the writer of one measurement's rows.
struct KindParts {
    // Points into the table's own list. The default null, which PartsOf returns for Kind::None,
    // tells callers to skip the record.
    AnaRecordList* records = nullptr;
    ItemCategory category = IC_SPOT;
    // Member-function pointer, called as (table.*items)() to reach this kind's item list.
    CItemList& (CResultTable::*items)() = nullptr;
    // Writes one measurement's rows. It is null in default parts, so it is only called once
    // records has been checked.
    void (CResultTable::*write)(const AnaDataRecord&) = nullptr;
};

KindParts PartsOf(CResultTable& table, LONG type)
{
    switch (KindOfType(type)) {
    case Kind::Spot: return {&table.spots, IC_SPOT, &CResultTable::GetSpotItems, &CResultTable::WriteSpotObjRows};
    case Kind::Area: return {&table.areas, IC_AREA, &CResultTable::GetAreaItems, &CResultTable::WriteAreaObjRows};
    case Kind::Line: return {&table.lines, IC_LINE, &CResultTable::GetLineItems, &CResultTable::WriteLineObjRows};
    case Kind::Formula:
        return {&table.formulas, IC_FORMULA, &CResultTable::GetFormulaItems, &CResultTable::WriteFormulaObjRows};
    case Kind::Delta:
        return {&table.deltas, IC_DELTA, &CResultTable::GetDeltaItems, &CResultTable::WriteDeltaObjRows};
    case Kind::None: break;
    }
    // Kind::None yields all-default parts, so records is null.
    return {};
}

// An isotherm entry: a record of the table's own with the isotherm's id and label.
AnaDataRecord IsothermEntry(LONG isothermId, std::u16string label)
{
    AnaDataRecord entry;
    entry.id = isothermId;
    // Keeps only the first kLabelUnits - 1 units. For example, if kLabelUnits were 32, a 40-unit
    // label would keep its first 31.
    if (label.size() > qel::anadata::kLabelUnits - 1) label.resize(qel::anadata::kLabelUnits - 1);
    entry.label = std::move(label);
    return entry;
}

// Of GetInfo's outputs only the label is used; the type, bounds and error code are read and
// dropped.
std::u16string IsothermLabel(IQelIsotherm* isotherm, LONG isothermId)
{
    LONG type = 0, error = 0;
    BSTR label = nullptr;
    double low = 0, high = 0;
    Word::CheckHr(isotherm->GetInfo(isothermId, &type, &label, &low, &high, &error));
    return Word::TakeText(label);
}

}  // namespace

// Keeps the list ordered by number. The new record goes before the first held record with a larger
// number, so it lands after any equal numbers already there. For example, numbers 1,3,5 plus a new
// 3 give 1,3,3(new),5.
void CResultTable::InsertAnaRecord(const AnaDataRecord& record, AnaRecordList& list)
{
    const auto at = std::find_if(list.begin(), list.end(),
                                 [&](const AnaDataRecord& held) { return held.number > record.number; });
    list.insert(at, record);
}

// The pointer is into the vector's storage and stays valid only until the list gains or loses an
// element.
AnaDataRecord* CResultTable::FindRecord(AnaRecordList& list, LONG recordId)
{
    for (AnaDataRecord& r : list)
        if (r.id == recordId) return &r;
    return nullptr;
}

// Gives the record's position in list order, or -1 when the id is absent.
LONG CResultTable::RecordIndex(const AnaRecordList& list, LONG recordId)
{
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].id == recordId) return static_cast<LONG>(i);
    return -1;
}

LONG CResultTable::IsothermIndex(LONG isothermId) const { return RecordIndex(isotherms, isothermId); }

// Erases only the first record with the id; an absent id leaves the list unchanged.
void CResultTable::RemoveRecord(AnaRecordList& list, LONG recordId)
{
    const auto it = std::find_if(list.begin(), list.end(), [&](const AnaDataRecord& r) { return r.id == recordId; });
    if (it != list.end()) list.erase(it);
}

void CResultTable::RemoveIsotherm(LONG isothermId) { RemoveRecord(isotherms, isothermId); }

void CResultTable::ReadAllAnalyses(bool write)
{
    CComPtr<IQelImage> image = QueryImage();
    SHORT code = 0;
    Word::CheckHr(image->get_CurOutputTypeAndTUnit(&code));
    // The image's output-type-and-unit code is stored before any rows are written.
    unitIndex = code;

    subscription.Read();
    // Loops over a copy of the subscription's records.
    for (const AnaDataRecord& record : std::vector<AnaDataRecord>(subscription.Records())) {
        // Records whose type has no list are skipped.
        AnaRecordList* list = PartsOf(*this, record.type).records;
        // A measurement is held once: its rows are keyed by its id.
        if (list && !Holds(*list, record.id)) InsertAnaRecord(record, *list);
    }
    // Without write only the lists are filled. With it, rows are written kind by kind, with image
    // rows last.
    if (!write) return;
    WriteAllSpots();
    WriteAllLines();
    WriteAllAreas();
    WriteDeltaRows();
    WriteFormulaRows();
    WriteImageRows();
}

void CResultTable::ReadIsotherms(bool write)
{
    CComPtr<IQelIsotherm> isotherm = QueryIsotherm();
    SHORT count = 0;
    LONG error = 0;
    Word::CheckHr(isotherm->GetCount(&count, &error));
    for (SHORT i = 0; i < count; ++i) {
        LONG isothermId = -1;
        Word::CheckHr(isotherm->GetIdFromIndex(i, &isothermId, &error));
        // An id of -1 is skipped. OnIsothermChanged adds only ids not yet held, and it writes rows
        // only when write is set.
        if (isothermId != -1) OnIsothermChanged(isothermId, write ? 1 : 0);
    }
    // Writes the rows of every held isotherm once the loop has finished.
    if (write) WriteAllIsotherms();
}

void CResultTable::WriteAllIsotherms()
{
    // The ids are collected first, so the list isn't walked while WriteIsothermRows runs.
    std::vector<LONG> ids;
    for (const AnaDataRecord& entry : isotherms) ids.push_back(entry.id);
    for (LONG isothermId : ids) WriteIsothermRows(isothermId);
}

void CResultTable::OnIsothermChanged(LONG isothermId, LONG write)
{
    // An isotherm already held is left as it is, label included.
    if (IsothermIndex(isothermId) >= 0) return;
    CComPtr<IQelIsotherm> isotherm = QueryIsotherm();
    // Appended at the end, so isotherms keep the order they were first seen in, not a number
    // order.
    isotherms.push_back(IsothermEntry(isothermId, IsothermLabel(isotherm, isothermId)));
    if (write) WriteIsothermRows(isothermId);
}

void CResultTable::OnAnaAdded(LONG anaId, LONG type)
{
    const AnaDataRecord* found = subscription.Find(anaId);
    // An id the subscription doesn't know is ignored.
    if (!found) return;
    const AnaDataRecord record = *found;
    const KindParts parts = PartsOf(*this, type);
    if (!parts.records) return;
    // A record already held is not inserted again, but its rows are still written, because the
    // writer runs either way.
    if (!Holds(*parts.records, anaId)) InsertAnaRecord(record, *parts.records);
    (this->*parts.write)(record);
}

void CResultTable::OnAnaRemoved(LONG anaId, LONG type)
{
    try {
        // A type of -1 refreshes all values instead of removing one measurement's rows.
        if (type == -1) {
            RefreshValues();
            return;
        }
        const KindParts parts = PartsOf(*this, type);
        // A type with no list removes nothing.
        if (parts.records) RemoveAnalysisRows(*parts.records, (this->*parts.items)(), parts.category, anaId);
    } catch (const _com_error&) {
        // The rows and the map no longer agree: the table cannot be kept in step.
        dead = 1;
        throw;
    }
}

// ---- Restoring the measurement rows of a loaded table ----------------------------------

LONG CResultTable::KindRows(const AnaRecordList& records, CItemList& kindItems, LONG analysisItem)
{
    // A kind has no rows unless both the analysis section and this kind are selected. Otherwise
    // each record takes one row per selected item: 3 spots with 2 selected spot items take 6 rows.
    if (!GetRestableItems().IsSelected(ITEM_RES_ANALYSIS) || !GetAnalysisItems().IsSelected(analysisItem)) return 0;
    return static_cast<LONG>(records.size()) * kindItems.CountSelected();
}

LONG CResultTable::ResultsRowAfterImage()
{
    // Assumes the results header mark exists; every caller in this file checks FindMark first.
    const RowMark* header = FindMark(ResultsHeaderKey());
    LONG row = header->row + 1;
    // For example, a header at row 10 with 3 selected image items puts the first measurement row
    // at 14. Without the image section it would be 11.
    if (GetRestableItems().IsSelected(ITEM_RES_IMAGE)) row += GetImageItems().CountSelected();
    return row;
}

void CResultTable::RestoreObjectMarks(const AnaDataRecord& record, const AnaRecordList& own, CItemList& kindItems,
                                      ItemCategory category, LONG analysisItem, LONG firstRow)
{
    // Places one mark per selected item at the rows the record's rows already occupy, without
    // writing to the document.
    if (!GetRestableItems().IsSelected(ITEM_RES_ANALYSIS) || !GetAnalysisItems().IsSelected(analysisItem)) return;
    // Finds the record's slot among its kind: held records with a smaller number come first. With
    // two of them and 3 selected items, the record starts at firstRow + 6.
    const LONG before = static_cast<LONG>(std::count_if(
        own.begin(), own.end(), [&](const AnaDataRecord& held) { return held.number < record.number; }));
    LONG row = firstRow + before * kindItems.CountSelected();
    // Walks a copy of the items in list order, so the marks follow the item order.
    for (const CItem& item : std::vector<CItem>(kindItems.Items())) {
        if (!item.selected) continue;
        InsertRowMark(row, ItemRowKey(category, item, record.id));
        ++row;
    }
}

void CResultTable::AddSpot(const AnaDataRecord& record)
{
    // Without the results header nothing is marked, and the record is not kept either.
    if (!FindMark(ResultsHeaderKey())) return;
    RestoreObjectMarks(record, spots, GetSpotItems(), IC_SPOT, ITEM_ANA_SPOT, ResultsRowAfterImage());
    // Added only after its marks are placed, so it doesn't count itself among the records before
    // it.
    InsertAnaRecord(record, spots);
}

void CResultTable::AddLine(const AnaDataRecord& record)
{
    if (!FindMark(ResultsHeaderKey())) return;
    // Line rows start below the spot rows.
    const LONG first = ResultsRowAfterImage() + KindRows(spots, GetSpotItems(), ITEM_ANA_SPOT);
    RestoreObjectMarks(record, lines, GetLineItems(), IC_LINE, ITEM_ANA_LINE, first);
    // Kept only after its marks are placed, so it isn't counted among the records before it.
    lines.push_back(record);
}

void CResultTable::AddArea(const AnaDataRecord& record)
{
    if (!FindMark(ResultsHeaderKey())) return;
    // Area rows start below the spot and line rows.
    const LONG first = ResultsRowAfterImage() + KindRows(spots, GetSpotItems(), ITEM_ANA_SPOT) +
                       KindRows(lines, GetLineItems(), ITEM_ANA_LINE);
    RestoreObjectMarks(record, areas, GetAreaItems(), IC_AREA, ITEM_ANA_AREA, first);
    areas.push_back(record);
}

void CResultTable::AddDelta(const AnaDataRecord& record)
{
    if (!FindMark(ResultsHeaderKey())) return;
    // Delta rows also start below the isotherm rows, so isotherms must be held before deltas are
    // added.
    const LONG first = ResultsRowAfterImage() + KindRows(spots, GetSpotItems(), ITEM_ANA_SPOT) +
                       KindRows(lines, GetLineItems(), ITEM_ANA_LINE) + KindRows(areas, GetAreaItems(), ITEM_ANA_AREA) +
                       KindRows(isotherms, GetIsothermItems(), ITEM_ANA_ISOTHERM);
    RestoreObjectMarks(record, deltas, GetDeltaItems(), IC_DELTA, ITEM_ANA_DELTA, first);
    deltas.push_back(record);
}

void CResultTable::AddFormula(const AnaDataRecord& record)
{
    if (!FindMark(ResultsHeaderKey())) return;
    // Formula rows come last, below the delta rows.
    const LONG first = ResultsRowAfterImage() + KindRows(spots, GetSpotItems(), ITEM_ANA_SPOT) +
                       KindRows(lines, GetLineItems(), ITEM_ANA_LINE) + KindRows(areas, GetAreaItems(), ITEM_ANA_AREA) +
                       KindRows(isotherms, GetIsothermItems(), ITEM_ANA_ISOTHERM) +
                       KindRows(deltas, GetDeltaItems(), ITEM_ANA_DELTA);
    RestoreObjectMarks(record, formulas, GetFormulaItems(), IC_FORMULA, ITEM_ANA_FORMULA, first);
    formulas.push_back(record);
}

void CResultTable::ReadAnalyses()
{
    try {
        ReadUnits();
        subscription.Read();
        // Works from a copy of the records, shared by every walk below.
        const std::vector<AnaDataRecord> records = subscription.Records();
        // Each kind once, in the order the rows stand in the table; a record already held
        // (a table that was live before) keeps its marks.
        const auto walk = [&](Kind kind, AnaRecordList& list, void (CResultTable::*add)(const AnaDataRecord&)) {
            for (const AnaDataRecord& record : records)
                if (KindOfType(record.type) == kind && !Holds(list, record.id)) (this->*add)(record);
        };
        // Spots, lines and areas go first, because the isotherm rows below need their counts.
        walk(Kind::Spot, spots, &CResultTable::AddSpot);
        walk(Kind::Line, lines, &CResultTable::AddLine);
        walk(Kind::Area, areas, &CResultTable::AddArea);

        // Isotherms are listed only when the header mark exists, and the mark found is also kept
        // in resultsHeader.
        if (RowMark* header = FindMark(ResultsHeaderKey())) {
            resultsHeader = header;
            // Isotherm rows start below the area rows. row advances with each mark, so each
            // isotherm's marks follow the previous one's.
            LONG row = ResultsRowAfterImage() + KindRows(spots, GetSpotItems(), ITEM_ANA_SPOT) +
                       KindRows(lines, GetLineItems(), ITEM_ANA_LINE) + KindRows(areas, GetAreaItems(), ITEM_ANA_AREA);
            const bool marks = GetRestableItems().IsSelected(ITEM_RES_ANALYSIS) &&
                               GetAnalysisItems().IsSelected(ITEM_ANA_ISOTHERM);
            CComPtr<IQelIsotherm> isotherm = QueryIsotherm();
            SHORT count = 0;
            LONG error = 0;
            Word::CheckHr(isotherm->GetCount(&count, &error));
            for (SHORT i = 0; i < count; ++i) {
                LONG isothermId = -1;
                Word::CheckHr(isotherm->GetIdFromIndex(i, &isothermId, &error));
                // Skips invalid ids and isotherms already held, which keep their marks.
                if (isothermId == -1 || IsothermIndex(isothermId) >= 0) continue;
                AnaDataRecord entry = IsothermEntry(isothermId, IsothermLabel(isotherm, isothermId));
                // Marks are placed only when the isotherm rows are selected; the entry is kept
                // either way.
                if (marks)
                    for (const CItem& item : std::vector<CItem>(GetIsothermItems().Items())) {
                        if (!item.selected) continue;
                        InsertRowMark(row, ItemRowKey(IC_ISOTHERM, item, isothermId));
                        ++row;
                    }
                isotherms.push_back(std::move(entry));
            }
        }

        // Deltas and formulas come after the isotherm list is complete, because their first row
        // counts isotherm rows.
        walk(Kind::Delta, deltas, &CResultTable::AddDelta);
        walk(Kind::Formula, formulas, &CResultTable::AddFormula);
    } catch (const _com_error&) {
        // The lists and marks stay as far as they got.
    }
}
