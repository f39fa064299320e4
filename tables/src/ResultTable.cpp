/*
 * Keeps a result table in a word-processor document: a two-column table of labels and values,
 * bookmarked "_Tb<id>", filled from an IR viewer's image through an SDK object and its
 * analysis-data subscription. The row map `rowMarks` gives each row a key (block header, item, or
 * item with record) and a row number. Insertions and removals shift the other marks, and
 * `resultsHeader` points into the map. LoadRecord and LoadLegacy restore the item selections and
 * their marks, CreateInDocument adds the table, Rebuild reads everything again and rewrites the
 * rows in the order text comments, object parameters, results, and OnViewerUpdate applies the
 * viewer's change flags. A table is looked for across the open documents and bound to the first
 * that holds it; failures arrive as _com_error and are caught in the public operations, several of
 * which set `dead`.
 */
#include "ResultTable.h"

#include <algorithm>
#include <vector>

#include "random/RandomId.h"
#include "resmodule/ResourceLocator.h"
#include "win/dialog.h"
#include "win/module.h"

namespace {

// A table cannot hold more rows than this; a stored count of text comments above it can
// only come from a damaged or crafted record.
constexpr LONG kMaxTableRows = 32767;

// Bookmark and field names carry the id in decimal; the digits are ASCII, so each char widens to
// one char16_t unchanged, e.g. -7 gives "-7".
std::u16string Decimal(LONG value)
{
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

// Negative counts become 0 and large ones the row limit: -5 gives 0, 40000 gives 32767.
LONG ClampedCount(std::int32_t stored) { return std::clamp<LONG>(stored, 0, kMaxTableRows); }

// An object the table does not hold (no word processor yet, no table found) fails as a
// call on it would.
template <class Ptr>
const Ptr& Held(const Ptr& p)
{
    // The check turns the empty pointer into a failure, so the caller's catch handles a missing
    // word processor or table like any other failed call.
    if (!p) Word::CheckHr(E_POINTER);
    return p;
}

// Rows are keyed by their list's key (header rows) and their item's key (value rows): a
// stored list whose keys repeat would give two rows one mark. Repeated keys, which only
// damaged or crafted data holds, are replaced by fresh ones; nothing else keeps them.
void MakeKeysDistinct(CItemList& list)
{
    // The list's own key is seeded as taken, since the header row is keyed by it and an item with
    // the same key would share its row.
    std::vector<LONG> seen{list.key};
    // The callback lets the id generator ask whether a candidate is among the keys kept so far;
    // `context` is the `seen` vector.
    const auto taken = [](DWORD candidate, void* context) {
        const auto& keys = *static_cast<const std::vector<LONG>*>(context);
        return std::find(keys.begin(), keys.end(), static_cast<LONG>(candidate)) != keys.end();
    };
    // Example: list key 7 and item keys 3, 7, 3 keep the first 3 and give the 7 and the second 3
    // fresh keys, because each is checked against the list key and every key already kept before
    // it.
    for (int i = 0; i < list.Count(); ++i) {
        CItem* item = list.ItemAt(i);
        if (std::find(seen.begin(), seen.end(), item->key) != seen.end())
            item->key = static_cast<LONG>(qel::CreateRandomId(taken, &seen));
        seen.push_back(item->key);
    }
}

void Restore(CItemList& list, const ItemSelList& stored)
{
    // Keys are made distinct after the stored selection is applied, so they are checked against
    // what the stored list actually holds.
    RestoreList(list, stored);
    MakeKeysDistinct(list);
}

void SetSwitch(CItemList& list, LONG itemId, bool on)
{
    // A switch that the list does not hold is skipped without error.
    if (CItem* item = list.ItemById(itemId)) item->selected = on ? 1 : 0;
}

}  // namespace

// ---- Construction and destruction ------------------------------------------------------

CResultTable::CResultTable()
{
    // A fresh table gets a random id; LoadRecord, LoadLegacy and ChangeId replace it later.
    id = static_cast<LONG>(qel::CreateRandomId());
    // The resource library is found before the texts are read: noValueText and the item lists'
    // Init both need it.
    resLib = LocateResourceDllDev<char16_t>(u"QelTables.QelTableManager");
    noValueText = ResText(IDS_TABLE_NO_VALUE);
    items.Init(resLib);
    // The list pointers start at the table's own lists. The loaders and writers reach the lists
    // only through the Get functions, so a derived class that overrides those (as CResultField
    // does) has its own lists filled instead.
    textcmtsItems = &items.textcmts;
    objparamsItems = &items.objparams;
    imageItems = &items.image;
    spotItems = &items.spot;
    lineItems = &items.line;
    areaItems = &items.area;
    isothermItems = &items.isotherm;
    deltaItems = &items.delta;
    formulaItems = &items.formula;
    analysisItems = &items.analysis;
    restableItems = &items.restable;
}

CResultTable::~CResultTable()
{
    // The lists and the row map are emptied before the SDK subscription ends, and the
    // word-processor objects are released before the resource library is freed last.
    ClearLists();
    DetachSdk();
    wordTable = Word::TablePtr();
    word = Word::_ApplicationPtr();
    if (resLib) FreeLibrary(resLib);
}

// ---- Item lists ------------------------------------------------------------------------

CItemList& CResultTable::GetImageItems() { return *imageItems; }
CItemList& CResultTable::GetObjparamsItems() { return *objparamsItems; }
CItemList& CResultTable::GetTextcmtsItems() { return *textcmtsItems; }
CItemList& CResultTable::GetSpotItems() { return *spotItems; }
CItemList& CResultTable::GetLineItems() { return *lineItems; }
CItemList& CResultTable::GetAreaItems() { return *areaItems; }
CItemList& CResultTable::GetIsothermItems() { return *isothermItems; }
// CResultField overrides none of the delta, formula, restable and analysis getters, so a field
// uses these lists of its own table part.
CItemList& CResultTable::GetDeltaItems() { return *deltaItems; }
CItemList& CResultTable::GetFormulaItems() { return *formulaItems; }
CItemList& CResultTable::GetRestableItems() { return *restableItems; }
CItemList& CResultTable::GetAnalysisItems() { return *analysisItems; }

// ---- Word, SDK and identity ------------------------------------------------------------

void CResultTable::SetWordApp(const Word::_ApplicationPtr& app)
{
    // Only the first application handed in is kept; later calls leave it unchanged.
    if (!word) word = app;
}

void CResultTable::AttachSdk(IUnknown* sdkObject)
{
    // A second attach, or a null object, changes nothing: the table stays on its first SDK object.
    if (sdk || !sdkObject) return;
    sdk = sdkObject;
    // Without analysis data the image rows still work.
    subscription.Subscribe(sdkObject);
}

void CResultTable::DetachSdk()
{
    // The subscription ends before the SDK object is released, so no reading reaches a released
    // object.
    subscription.Unsubscribe();
    sdk.Release();
}

// Example: id 42 gives "_Tb42". The leading underscore makes the word processor treat the bookmark
// as hidden, which is why the lookups turn on ShowHidden.
std::u16string CResultTable::BookmarkName() const { return u"_Tb" + Decimal(id); }

Word::_DocumentPtr CResultTable::OwnDocument() const
{
    // Once bound, the table keeps to its document even when another report is in front; before
    // binding, the active document is used, and a missing application raises a failure.
    if (ownDocument_) return ownDocument_;
    return Held(word).GetActiveDocument();
}

namespace {

CComPtr<IUnknown> DocumentIdentity(const Word::_DocumentPtr& doc)
{
    CComPtr<IUnknown> identity;
    // Two interface pointers belong to the same COM object exactly when their IUnknown pointers
    // are equal, so this pointer serves to compare documents. A null document gives an empty
    // identity.
    if (doc) doc->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    return identity;
}

// The open documents in opening order; none when they cannot be read.
std::vector<Word::_DocumentPtr> OpenDocuments(const Word::_ApplicationPtr& app)
{
    std::vector<Word::_DocumentPtr> open;
    if (!app) return open;
    try {
        const Word::DocumentsPtr documents = app.GetDocuments();
        const long count = documents.GetCount();
        // The collection is 1-based; a failure part way keeps the documents read before it.
        for (long n = 1; n <= count; ++n) open.push_back(documents.Item(CComVariant(static_cast<int>(n))));
    } catch (const _com_error&) {
    }
    return open;
}

}  // namespace

void CResultTable::NoteReadBeside(const Word::_ApplicationPtr& app)
{
    // The snapshot is taken only while the table is unbound; a bound table searches only its own
    // document and never uses it.
    if (!app || ownDocument_) return;
    std::vector<CComPtr<IUnknown>> open;
    for (const Word::_DocumentPtr& doc : OpenDocuments(app))
        if (CComPtr<IUnknown> identity = DocumentIdentity(doc)) open.push_back(identity);
    // The identities are stored, not the document pointers, so that SearchOrder can compare them
    // with the documents open later.
    openAtRead_ = std::move(open);
}

void CResultTable::BindTo(const Word::_DocumentPtr& doc) const
{
    // BindTo is const because the search functions call it; the snapshot is dropped since a bound
    // table no longer uses it.
    ownDocument_ = doc;
    openAtRead_.reset();
}

std::vector<Word::_DocumentPtr> CResultTable::SearchOrder() const
{
    // Found once, an object belongs to that document: a copy of the report open beside it
    // holds the same bookmarks and fields, and values written there would be another
    // viewer's.
    if (ownDocument_) return {ownDocument_};
    std::vector<Word::_DocumentPtr> order;
    std::vector<CComPtr<IUnknown>> seen;
    const auto add = [&](const Word::_DocumentPtr& doc) {
        CComPtr<IUnknown> identity = DocumentIdentity(doc);
        if (!identity || std::find(seen.begin(), seen.end(), identity) != seen.end()) return;
        seen.push_back(identity);
        order.push_back(doc);
    };
    const std::vector<Word::_DocumentPtr> open = OpenDocuments(word);
    // Example: only A was open at reading, and now A, B and C are open with C in front. B and C
    // come first (opened since reading), C from the active document is skipped as a repeat, and A
    // comes last: B, C, A. Without a snapshot the active document comes first, then the rest in
    // opening order.
    if (openAtRead_) {
        // The report the object was read with was not open yet when it was read, and joined
        // the open documents before any opened after it; whichever is in front now.
        for (const Word::_DocumentPtr& doc : open) {
            const CComPtr<IUnknown> identity = DocumentIdentity(doc);
            if (std::find(openAtRead_->begin(), openAtRead_->end(), identity) == openAtRead_->end()) add(doc);
        }
    }
    // The user may have another report in front: a table or field of a document in the
    // background is looked for in the others too, not taken for gone.
    try {
        add(Held(word).GetActiveDocument());
    } catch (const _com_error&) {
        // No document in front: the open ones are looked through all the same.
    }
    for (const Word::_DocumentPtr& doc : open) add(doc);
    return order;
}

Word::BookmarksPtr CResultTable::ShownBookmarks() const
{
    Word::BookmarksPtr bookmarks = OwnDocument().GetBookmarks();
    // The table bookmarks start with an underscore and are hidden, so without this they would not
    // be listed.
    bookmarks.PutShowHidden(VARIANT_TRUE);
    return bookmarks;
}

Word::TablePtr CResultTable::FindTableByBookmark(std::u16string_view name) const
{
    const auto findIn = [name](const Word::_DocumentPtr& doc) -> Word::TablePtr {
        try {
            Word::BookmarksPtr bookmarks = doc.GetBookmarks();
            bookmarks.PutShowHidden(VARIANT_TRUE);
            // The table is the first table inside the bookmark's range; a missing bookmark, or a
            // range without a table, fails into the catch below.
            return bookmarks.Item(Word::TextArg(name)).GetRange().GetTables().Item(1);
        } catch (const _com_error&) {
            // Not in this document (or the document is closing).
            return {};
        }
    };
    for (const Word::_DocumentPtr& doc : SearchOrder()) {
        if (Word::TablePtr table = findIn(doc)) {
            // The first document that holds the bookmark becomes the table's own, so later
            // searches stop there.
            if (!ownDocument_) BindTo(doc);
            return table;
        }
    }
    return {};
}

void CResultTable::ChangeId(LONG oldId, LONG newId)
{
    try {
        const std::u16string oldName = u"_Tb" + Decimal(oldId);
        wordTable = FindTableByBookmark(oldName);
        // A missing table is turned into a failure so it ends in the same catch and marks the
        // table dead.
        if (!wordTable) Word::CheckHr(E_FAIL);
        // The old bookmark is deleted before the new one is added over the same table range. `id`
        // changes only after both succeed; a failure leaves the old id and marks the table dead.
        wordTable.GetRange().GetBookmarks().Item(Word::TextArg(oldName)).Delete();
        wordTable.GetRange().GetBookmarks().Add(u"_Tb" + Decimal(newId));
        id = newId;
    } catch (const _com_error&) {
        dead = 1;
    }
}

// ---- Shared helpers --------------------------------------------------------------------

std::u16string CResultTable::ResText(UINT textId) const { return LoadResText(resLib, textId); }

CComPtr<IQelImage> CResultTable::QueryImage() const
{
    // A table without an SDK object, or one that is not an image, fails so that callers such as
    // Rebuild stop before touching the document.
    if (!sdk) Word::CheckHr(E_POINTER);
    CComQIPtr<IQelImage> image(sdk);
    if (!image) Word::CheckHr(E_NOINTERFACE);
    return CComPtr<IQelImage>(image);
}

CComPtr<IQelIsotherm> CResultTable::QueryIsotherm() const
{
    if (!sdk) Word::CheckHr(E_POINTER);
    CComQIPtr<IQelIsotherm> isotherm(sdk);
    if (!isotherm) Word::CheckHr(E_NOINTERFACE);
    return CComPtr<IQelIsotherm>(isotherm);
}

void CResultTable::ReadUnits()
{
    CComPtr<IQelImage> image = QueryImage();
    SHORT code = 0;
    // One short code holds both the output type and the temperature unit; it is stored whole as
    // `unitIndex`.
    Word::CheckHr(image->get_CurOutputTypeAndTUnit(&code));
    unitIndex = code;
    BSTR text = nullptr;
    Word::CheckHr(image->get_TempUnitStr(&text));
    // TakeText takes the string over, and `text` is reset before the second call so that the next
    // string is not mixed up with the one already taken.
    tempUnitText = Word::TakeText(text);
    text = nullptr;
    Word::CheckHr(image->get_DistUnitStr(&text));
    distUnitText = Word::TakeText(text);
}

// ---- Row map ---------------------------------------------------------------------------

void CResultTable::InsertRowMark(LONG row, const RowKey& key)
{
    // Every mark at or below the new row moves down one. Example: marks at rows 3 and 4 and an
    // insert at 3 leave them at 4 and 5 with the new mark at 3.
    for (auto& [k, mark] : rowMarks)
        if (mark.row >= row) ++mark.row;
    // Assigning in place keeps resultsHeader valid when it names the replaced mark.
    rowMarks[key] = RowMark{row, 1};
    // The flag tells OnViewerUpdate to move the selection once after the rows changed.
    rowsChanged = 1;
}

void CResultTable::RemoveRowMark(LONG row, const RowKey& key)
{
    // Marks after the removed row move up one; the removed key's own mark is then erased, and a
    // `resultsHeader` pointing at it is cleared first so it never dangles.
    for (auto& [k, mark] : rowMarks)
        if (mark.row > row) --mark.row;
    if (auto it = rowMarks.find(key); it != rowMarks.end()) {
        if (resultsHeader == &it->second) resultsHeader = nullptr;
        rowMarks.erase(it);
    }
    rowsChanged = 1;
}

RowMark* CResultTable::FindMark(const RowKey& key)
{
    auto it = rowMarks.find(key);
    return it == rowMarks.end() ? nullptr : &it->second;
}

LONG CResultTable::LastMarkedRow() const
{
    // With no marks the answer is 0, so appending starts at row 1.
    LONG last = 0;
    for (const auto& [k, mark] : rowMarks) last = std::max(last, mark.row);
    return last;
}

void CResultTable::AppendRowMark(const RowKey& key, LONG& next)
{
    // Nothing lies at or below the new row, so no mark moves.
    rowMarks[key] = RowMark{next, 1};
    rowsChanged = 1;
    ++next;
}

void CResultTable::ClearLists()
{
    spots.clear();
    lines.clear();
    areas.clear();
    isotherms.clear();
    deltas.clear();
    formulas.clear();
    rowMarks.clear();
    // `resultsHeader` points into the map and would dangle after the clear.
    resultsHeader = nullptr;
}

// ---- Copying and loading ---------------------------------------------------------------

void CResultTable::CopyItemsFrom(CResultTable& source)
{
    // A table taking another's items counts as alive again.
    dead = 0;
    GetImageItems().CopyFrom(source.GetImageItems());
    GetObjparamsItems().CopyFrom(source.GetObjparamsItems());
    GetTextcmtsItems().CopyFrom(source.GetTextcmtsItems());
    GetSpotItems().CopyFrom(source.GetSpotItems());
    GetLineItems().CopyFrom(source.GetLineItems());
    GetAreaItems().CopyFrom(source.GetAreaItems());
    GetIsothermItems().CopyFrom(source.GetIsothermItems());
    GetDeltaItems().CopyFrom(source.GetDeltaItems());
    GetFormulaItems().CopyFrom(source.GetFormulaItems());
    GetRestableItems().CopyFrom(source.GetRestableItems());
    GetAnalysisItems().CopyFrom(source.GetAnalysisItems());
    unitIndex = source.unitIndex;
    tempUnitText = source.tempUnitText;
    distUnitText = source.distUnitText;
    // The source's marks are added over the table's own: equal keys take the source's row, other
    // marks stay.
    for (const auto& [key, mark] : source.rowMarks) rowMarks[key] = mark;
    // The source's header pointer belongs to its own map, so none is carried over.
    resultsHeader = nullptr;
}

void CResultTable::AppendTextcmtMarks(LONG& next)
{
    CItemList& list = GetTextcmtsItems();
    AppendRowMark(TextcmtsHeaderKey(), next);
    const CItem* first = list.ItemAt(0);
    // Only the first text-comment item decides the block: without it, or when it is not selected,
    // only the header mark is added.
    if (!first || !first->selected) return;
    // One mark per comment, keyed by its 1-based number: textCmtCount 3 adds rows next..next+2
    // after the header.
    for (LONG n = 1; n <= textCmtCount; ++n) AppendRowMark(ItemRowKey(IC_TEXTCMTS, *first, n), next);
}

void CResultTable::AppendObjparamMarks(LONG& next)
{
    CItemList& list = GetObjparamsItems();
    AppendRowMark(ObjparamsHeaderKey(), next);
    for (const CItem& item : list.Items())
        if (item.selected) AppendRowMark(ItemRowKey(IC_OBJPARAMS, item), next);
}

void CResultTable::AppendResultsMarks(LONG headerPresent, bool imageRows, LONG& next)
{
    CItemList& list = GetImageItems();
    const RowKey key = ResultsHeaderKey();
    AppendRowMark(key, next);
    // The header mark is taken just after it is added, so `resultsHeader` names it even when no
    // image rows follow.
    resultsHeader = FindMark(key);
    resultsHeader->present = headerPresent != 0 ? 1 : 0;
    if (!imageRows) return;
    for (const CItem& item : list.Items())
        if (item.selected) AppendRowMark(ItemRowKey(IC_IMAGE, item), next);
}

void CResultTable::LoadRecord(const TableRecord& record)
{
    // A version-0 record leaves the table as constructed.
    if (record.version == 0) return;
    id = record.id;
    textCmtCount = ClampedCount(record.textCmtCount);

    // The analysis and restable lists come first because their switches decide which blocks get
    // marks.
    Restore(GetAnalysisItems(), record.lists[TableRecord::ANALYSIS]);
    Restore(GetRestableItems(), record.lists[TableRecord::RESTABLE]);
    Restore(GetTextcmtsItems(), record.lists[TableRecord::TEXTCMTS]);
    CItemList& restable = GetRestableItems();
    // Marks are appended in the order RebuildRows writes the blocks: text comments, object
    // parameters, then the results header and image rows.
    LONG next = LastMarkedRow() + 1;
    if (GetTextcmtsItems().AnySelected() && restable.IsSelected(ITEM_RES_TEXTCMTS)) AppendTextcmtMarks(next);

    Restore(GetObjparamsItems(), record.lists[TableRecord::OBJPARAMS]);
    if (GetObjparamsItems().AnySelected() && restable.IsSelected(ITEM_RES_OBJPARAMS)) AppendObjparamMarks(next);

    Restore(GetImageItems(), record.lists[TableRecord::IMAGE]);
    AppendResultsMarks(record.headerPresent, GetImageItems().AnySelected() && restable.IsSelected(ITEM_RES_IMAGE),
                       next);

    // The measurement lists are restored without marks of their own here.
    Restore(GetSpotItems(), record.lists[TableRecord::SPOT]);
    Restore(GetLineItems(), record.lists[TableRecord::LINE]);
    Restore(GetAreaItems(), record.lists[TableRecord::AREA]);
    Restore(GetIsothermItems(), record.lists[TableRecord::ISOTHERM]);
    Restore(GetDeltaItems(), record.lists[TableRecord::DELTA]);
    Restore(GetFormulaItems(), record.lists[TableRecord::FORMULA]);
}

void CResultTable::LoadLegacy(const LegacyTableBlock& block)
{
    // As in LoadRecord, version 0 leaves the table unchanged.
    if (block.version == 0) return;
    id = block.id;
    textCmtCount = ClampedCount(block.textCmtCount);

    CItemList& textcmts = GetTextcmtsItems();
    CItemList& objparams = GetObjparamsItems();
    CItemList& image = GetImageItems();
    Restore(textcmts, block.lists[LegacyTableBlock::TEXTCMTS]);
    Restore(objparams, block.lists[LegacyTableBlock::OBJPARAMS]);
    Restore(image, block.lists[LegacyTableBlock::IMAGE]);
    Restore(GetSpotItems(), block.lists[LegacyTableBlock::SPOT]);
    Restore(GetLineItems(), block.lists[LegacyTableBlock::LINE]);
    Restore(GetAreaItems(), block.lists[LegacyTableBlock::AREA]);
    Restore(GetIsothermItems(), block.lists[LegacyTableBlock::ISOTHERM]);

    // The older tables had no switches of their own: a block is shown when it has a value.
    CItemList& restable = GetRestableItems();
    CItemList& analysis = GetAnalysisItems();
    // Example: a block with only image items selected turns the image switch on and the
    // text-comment and object-parameter switches off.
    SetSwitch(restable, ITEM_RES_TEXTCMTS, textcmts.AnySelected());
    SetSwitch(restable, ITEM_RES_OBJPARAMS, objparams.AnySelected());
    SetSwitch(restable, ITEM_RES_IMAGE, image.AnySelected());
    SetSwitch(analysis, ITEM_ANA_SPOT, GetSpotItems().AnySelected());
    SetSwitch(analysis, ITEM_ANA_LINE, GetLineItems().AnySelected());
    SetSwitch(analysis, ITEM_ANA_AREA, GetAreaItems().AnySelected());
    SetSwitch(analysis, ITEM_ANA_ISOTHERM, GetIsothermItems().AnySelected());
    // Only blocks that carry a delta list restore it; otherwise the delta list and switch keep
    // their defaults.
    if (block.HasDelta()) {
        Restore(GetDeltaItems(), block.lists[LegacyTableBlock::DELTA]);
        SetSwitch(analysis, ITEM_ANA_DELTA, GetDeltaItems().AnySelected());
    }
    // The analysis switch is on when any kind of measurement is on.
    SetSwitch(restable, ITEM_RES_ANALYSIS, analysis.AnySelected());

    LONG next = LastMarkedRow() + 1;
    if (textcmts.AnySelected()) AppendTextcmtMarks(next);
    if (objparams.AnySelected()) AppendObjparamMarks(next);
    // A block without the header flag shows the results header.
    AppendResultsMarks(block.HasHeaderFlag() ? block.headerPresent : 1, image.AnySelected(), next);
}

// ---- Row texts and cells ---------------------------------------------------------------

void CResultTable::WriteCells(const Word::RowPtr& row, std::u16string_view label, std::u16string_view value,
                              LONG bold)
{
    Word::CellsPtr cells = row.GetCells();
    // The text first, then the flag over the whole cell, its end mark included, so that
    // the cell reads as one (a cell written over keeps no flag of its earlier text).
    // A cell that already reads so is left as it is: rewriting a table of many rows
    // would otherwise cost the document an edit per cell.
    const auto write = [bold](const Word::CellPtr& cell, std::u16string_view text) {
        std::u16string now = cell.GetRange().GetText();
        // A cell's text ends with the word processor's cell end mark "\r\a", which is cut off
        // before comparing with the new text.
        if (now.ends_with(u"\r\a")) now.resize(now.size() - 2);
        if (now != text) cell.GetRange().PutText(text);
        // The word processor reports bold as -1 for on, so the flag is compared as -1 or 0 and
        // written only when it differs.
        if (cell.GetRange().GetBold() != (bold ? -1 : 0)) cell.GetRange().PutBold(bold);
    };
    write(cells.Item(1), label);
    write(cells.Item(2), value);
}

void CResultTable::WriteHeaderCells(const Word::RowPtr& row, ItemCategory block)
{
    // Any block other than text comments and object parameters gets the results title, the image
    // block included.
    const UINT title = block == IC_TEXTCMTS    ? IDS_TABLE_TEXTCMTS_HEADER
                       : block == IC_OBJPARAMS ? IDS_TABLE_OBJPARAMS_HEADER
                                               : IDS_TABLE_RESULTS_HEADER;
    // The header row is bold, and both texts end with a space like the value rows.
    WriteCells(row, ResText(title) + u" ", ResText(IDS_TABLE_VALUE_HEADER) + u" ", 1);
}

std::u16string CResultTable::ObjparamLabel(const CItem& item) { return item.name + u" "; }

std::u16string CResultTable::ImageLabel(const CItem& item) const
{
    return ResText(IDS_TABLE_IMAGE_LABEL) + u" " + item.name + u" ";
}

qel::formula::FormulaBlock CResultTable::CalcBlock(const AnaDataRecord& record)
{
    qel::formula::FormulaBlock block;
    qel::formula::FormulaBlock::Decode(record.formulaBlock, block);
    return block;
}

std::u16string CResultTable::MeasurementLabel(ItemCategory category, const AnaDataRecord& record,
                                              const CItemList& list, int position)
{
    // A position outside the list gives an empty name rather than a failure.
    const CItem* item = list.ItemAt(position);
    const std::u16string name = item ? item->name : std::u16string();
    switch (category) {
    case IC_SPOT:
    case IC_ISOTHERM:
        // Example with label "L" and item name "N": position 0 gives "L ", and position 2 gives
        // "L: N ". Only the first item of a spot or isotherm goes without the name.
        return position > 0 ? record.label + u": " + name + u" " : record.label + u" ";
    case IC_LINE:
    case IC_AREA:
        return record.label + u": " + name + u" ";
    case IC_DELTA:
        // A difference is labelled with the user text of its decoded formula block, not with an
        // item name.
        return record.label + u": " + CalcBlock(record).user + u" ";
    default:
        return record.label + u" ";
    }
}

// ---- Creating and rebuilding -----------------------------------------------------------

void CResultTable::CreateInDocument(LONG rows, LONG columns)
{
    // Without an SDK object the table is still made, with a placeholder, and a failure does not
    // mark it dead.
    const bool withSdk = sdk != nullptr;
    try {
        if (withSdk) {
            // The reading and the units come before any row is written, since the blocks below use
            // them.
            subscription.Read();
            ReadUnits();
        }
        const Word::_DocumentPtr doc = Held(word).GetActiveDocument();
        Word::TablePtr table = doc.GetTables().Add(word.GetSelection().GetRange(), rows, columns);
        // The new table belongs to the active document from the start.
        BindTo(doc);
        wordTable = table;
        table.GetRange().GetBookmarks().Add(BookmarkName());
        // The placeholder goes into cell (1, 1) only when nothing else will fill the table.
        if (!withSdk) table.Cell(1, 1).GetRange().PutText(ResText(IDS_TABLE_PLACEHOLDER) + u" ");
        Word::ColumnsPtr cols = table.GetColumns();
        // Widths are in points: 150 for labels and 80 for values.
        cols.Item(1).PutWidth(150.0f);
        cols.Item(2).PutWidth(80.0f);
        if (withSdk) {
            WriteObjparamBlock();
            WriteImageBlock();
            WriteTextCmtBlock();
            ReadAllAnalyses(true);
            ReadIsotherms(true);
            UpdateObjectRows(-1, -1);
        }
        // The colour the value cells were given, for a field made from this table.
        for (const auto& [key, mark] : rowMarks) {
            // The colour comes from the value cell of the first present mark the map yields; with
            // none present, baseColor stays as it was.
            if (!mark.present) continue;
            baseColor = static_cast<DWORD>(wordTable.Cell(mark.row, 2).GetRange().GetFont().GetColor());
            break;
        }
    } catch (const _com_error&) {
        if (withSdk) dead = 1;
    }
}

void CResultTable::Rebuild()
{
    try {
        // Both interfaces are asked for first, so that a wrong SDK object fails before the lists
        // are cleared and the rows are touched.
        QueryImage();
        QueryIsotherm();
        ClearLists();
        subscription.Read();
        ReadAllAnalyses(false);
        ReadIsotherms(false);
        ReadUnits();
        RebuildRows();
    } catch (const _com_error&) {
        dead = 1;
    }
}

void CResultTable::RebuildRows()
{
    CComPtr<IQelImage> image = QueryImage();
    // A missing table raises a failure here, before any row is written.
    Word::RowsPtr rows = Held(wordTable).GetRows();
    const LONG count = rows.GetCount();
    LONG r = 1;
    // Rows of an earlier state are written over first, then new rows are added.
    const auto nextRow = [&] { return r <= count ? rows.Item(r) : rows.Add(); };
    const auto put = [&](const RowKey& key, std::u16string_view label, std::u16string_view value) {
        WriteCells(nextRow(), label, value, 0);
        // The mark is inserted at the row just written, shifting any mark of the earlier state at
        // or below it.
        InsertRowMark(r, key);
        ++r;
    };
    const auto header = [&](const RowKey& key, ItemCategory block) {
        WriteHeaderCells(nextRow(), block);
        InsertRowMark(r, key);
        ++r;
    };
    CItemList& restable = GetRestableItems();
    CItemList& analysis = GetAnalysisItems();

    // Text comments.
    textCmtCount = 0;
    CItemList& textcmts = GetTextcmtsItems();
    LONG comments = 0;
    Word::CheckHr(image->GetNumberOfTextCmts(&comments));
    // A negative count gives no rows, and a very large one is cut to the row limit.
    comments = std::clamp<LONG>(comments, 0, kMaxTableRows);
    const CItem* firstComment = textcmts.ItemAt(0);
    if (restable.IsSelected(ITEM_RES_TEXTCMTS) && comments > 0 && firstComment && firstComment->selected) {
        header(TextcmtsHeaderKey(), IC_TEXTCMTS);
        for (LONG n = 1; n <= comments; ++n) {
            BSTR label = nullptr, value = nullptr;
            LONG error = 0;
            // The SDK numbers comments from 0, while row keys number them from 1.
            Word::CheckHr(image->GetTextCmt(n - 1, &label, &value, &error));
            put(ItemRowKey(IC_TEXTCMTS, *firstComment, n), Word::TakeText(label) + u" ", Word::TakeText(value) + u" ");
            textCmtCount = n;
        }
    }

    // Object parameters.
    CItemList& objparams = GetObjparamsItems();
    if (restable.IsSelected(ITEM_RES_OBJPARAMS) && objparams.AnySelected()) {
        header(ObjparamsHeaderKey(), IC_OBJPARAMS);
        // The loop runs over a copy so that reading values cannot disturb the list being walked.
        for (const CItem& item : std::vector<CItem>(objparams.Items()))
            if (item.selected) put(ItemRowKey(IC_OBJPARAMS, item), ObjparamLabel(item), ImageValueText(item.itemId));
    }

    // Results.
    if (!HasResults(0)) {
        resultsHeader = nullptr;
    } else {
        const RowKey headerKey = ResultsHeaderKey();
        header(headerKey, IC_IMAGE);
        // The pointer is taken after the header is inserted, since the insertion may move other
        // marks but not this one.
        resultsHeader = FindMark(headerKey);
        CItemList& imageList = GetImageItems();
        if (restable.IsSelected(ITEM_RES_IMAGE))
            for (const CItem& item : std::vector<CItem>(imageList.Items()))
                if (item.selected) put(ItemRowKey(IC_IMAGE, item), ImageLabel(item), ImageValueText(item.itemId));
        if (restable.IsSelected(ITEM_RES_ANALYSIS)) {
            struct Kind {
                AnaRecordList& records;
                CItemList& list;
                ItemCategory category;
                LONG analysisItem;
            };
            const Kind kinds[] = {
                {spots, GetSpotItems(), IC_SPOT, ITEM_ANA_SPOT},
                {lines, GetLineItems(), IC_LINE, ITEM_ANA_LINE},
                {areas, GetAreaItems(), IC_AREA, ITEM_ANA_AREA},
                {isotherms, GetIsothermItems(), IC_ISOTHERM, ITEM_ANA_ISOTHERM},
                {deltas, GetDeltaItems(), IC_DELTA, ITEM_ANA_DELTA},
                {formulas, GetFormulaItems(), IC_FORMULA, ITEM_ANA_FORMULA},
            };
            // The kinds are written in a fixed order (spots, lines, areas, isotherms, differences,
            // formulas), each record with each of its selected items: 2 spots with 3 selected
            // items give 6 rows, grouped by record.
            for (const Kind& kind : kinds) {
                if (!analysis.IsSelected(kind.analysisItem)) continue;
                // Copies: the value texts may read the SDK, which must not reach the lists.
                const AnaRecordList records = kind.records;
                const std::vector<CItem> kindItems = kind.list.Items();
                for (const AnaDataRecord& record : records) {
                    for (int i = 0; i < static_cast<int>(kindItems.size()); ++i) {
                        const CItem& item = kindItems[static_cast<std::size_t>(i)];
                        if (!item.selected) continue;
                        std::u16string value;
                        if (kind.category == IC_ISOTHERM) {
                            value = IsothermValueText(item.itemId, record.id);
                        } else {
                            LONG formatted = 0;
                            value = AnaValueText(item.itemId, &record, formatted);
                            // Difference and formula values get a trailing space like the other
                            // texts; the isotherm and other measurement values are written as
                            // AnaValueText and IsothermValueText return them.
                            if (kind.category == IC_DELTA || kind.category == IC_FORMULA) value += u" ";
                        }
                        put(ItemRowKey(kind.category, item, record.id),
                            MeasurementLabel(kind.category, record, kind.list, i), value);
                    }
                }
            }
        }
    }

    // Whatever is left of the earlier state goes; with nothing written the table goes too.
    for (LONG k = count; k >= r; --k) rows.Item(k).Delete();
}

// ---- Viewer updates --------------------------------------------------------------------

void CResultTable::OnViewerUpdate(LONG /*nID*/, LONG lParam, LONG wParam, LONG nEvents, LONG nMsg)
{
    // A dead table, or one without an SDK object, ignores updates.
    if (dead || !sdk) return;
    try {
        // The table is looked up again each update, since the user may have deleted it; gone, it
        // is marked dead.
        wordTable = FindTableByBookmark(BookmarkName());
        if (!wordTable) {
            dead = 1;
            return;
        }
        subscription.Read();
        ReadUnits();
        // An image update means the whole image changed, so whole blocks are re-read; otherwise
        // wParam and lParam name the one object that changed.
        const bool imageUpdate = nMsg == TABLE_UPD_IMAGE;
        bool textStepsDone = false;

        // Removals are handled before additions, so the marks of removed rows are gone before new
        // rows are inserted.
        if (nEvents & TABLE_EV_ANA_REMOVED) {
            if (imageUpdate) {
                RefreshValues();
            } else {
                OnAnaRemoved(wParam, lParam);
                WriteDeltaRows();
                WriteFormulaRows();
            }
        }
        if (nEvents & TABLE_EV_ANA_ADDED) {
            if (imageUpdate) {
                RemoveTextCmtRows();
                ReadAllAnalyses(true);
                // ReadAllAnalyses wrote the text comment block already.
                textStepsDone = true;
            } else {
                OnAnaAdded(wParam, lParam);
                UpdateObjectRows(wParam, lParam);
                WriteDeltaRows();
                WriteFormulaRows();
            }
        }
        if (nEvents & TABLE_EV_ISO_REMOVED) {
            if (imageUpdate) {
                try {
                    // A failure while rewriting the isotherm values is swallowed so the later
                    // flags are still handled; a failure anywhere else ends the whole update.
                    WriteValueCells(isotherms, GetIsothermItems(), IC_ISOTHERM);
                } catch (const _com_error&) {
                    // The isotherm rows of the old image may be gone already; go on.
                }
            } else {
                RemoveIsothermRows(wParam);
            }
        }
        if (nEvents & TABLE_EV_ISO_ADDED) {
            if (imageUpdate)
                ReadIsotherms(true);
            else
                OnIsothermChanged(wParam, 1);
        }
        if (nEvents & TABLE_EV_ISO_CHANGED) WriteIsothermRows(wParam);
        if (nEvents & TABLE_EV_ANA_VALUE) UpdateObjectRows(wParam, lParam);
        if (nEvents & TABLE_EV_IMAGE_VALUES) {
            WriteObjparamBlock();
            WriteImageBlock();
            UpdateObjectRows(wParam, -1);
            WriteAllIsotherms();
        }
        if (nEvents & TABLE_EV_IMAGE_BLOCK) WriteImageBlock();
        if (imageUpdate) {
            if (nEvents & TABLE_EV_ANA_DATA) UpdateObjectRows(-1, -1);
            // After an addition on an image update the text-comment steps are skipped, since
            // ReadAllAnalyses has already removed and rewritten that block.
            if (!textStepsDone && (nEvents & TABLE_EV_TEXTCMTS_REMOVE)) RemoveTextCmtRows();
            if (!textStepsDone && (nEvents & TABLE_EV_TEXTCMTS_WRITE)) WriteTextCmtBlock();
        }
        if (rowsChanged == 1) {
            // When rows were added or removed, the selection is moved once with EndKey and the
            // flag is cleared.
            Held(word).GetSelection().EndKey();
            rowsChanged = 0;
        }
    } catch (const _com_error&) {
        // The update ends; the table stays usable for the next one.
    }
}

// ---- Popup menu ------------------------------------------------------------------------

LONG CResultTable::ShowPopUp(POINT point, HWND owner)
{
    HMENU menu = CreatePopupMenu();
    // Without a menu no command is chosen.
    if (!menu) return 0;
    const std::pair<UINT, UINT> entries[] = {
        {TABLE_CMD_BORDERS, IDS_TABLE_MENU_BORDERS},
        {TABLE_CMD_PROPERTIES, IDS_TABLE_MENU_PROPERTIES},
        {TABLE_CMD_ITEMS, IDS_TABLE_MENU_ITEMS},
        {TABLE_CMD_REBUILD, IDS_TABLE_MENU_REBUILD},
    };
    for (const auto& [command, text] : entries) {
        const std::u16string label = ResText(text);
        // char16_t and wchar_t are both 16-bit on Windows, so the text can be passed as a wide
        // string.
        AppendMenuW(menu, MF_STRING, command, reinterpret_cast<LPCWSTR>(label.c_str()));
    }
    // With TPM_RETURNCMD the chosen command id is returned instead of being posted; 0 means
    // nothing was chosen.
    LONG command = static_cast<LONG>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, point.x, point.y, 0, owner,
                                                    nullptr));
    // After Cancel in the items dialog the command is still returned, but nothing is rebuilt.
    if (command == TABLE_CMD_ITEMS && items.ShowDialog(GetActiveWindow()) != IDOK) {
        DestroyMenu(menu);
        return command;
    }
    if (command == TABLE_CMD_ITEMS || command == TABLE_CMD_REBUILD) {
        wordTable = FindTableByBookmark(BookmarkName());
        if (!wordTable) {
            dead = 1;
            DestroyMenu(menu);
            // -1 tells the caller that the table is gone and marked dead.
            return -1;
        }
        // Rebuild catches its own failures and marks the table dead, so the menu is destroyed and
        // the command returned either way.
        Rebuild();
    }
    DestroyMenu(menu);
    return command;
}

// ---- Calls nothing in the system makes -------------------------------------------------

void CResultTable::LoadItems(CItemList& /*list*/, const ItemSelList& /*stored*/) {}

// Like LoadItems above, the body is empty, so neither argument has any effect.
void CResultTable::UpdateAreaRows(const AnaDataRecord& /*record*/, LONG /*count*/) {}
