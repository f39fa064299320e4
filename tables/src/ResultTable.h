// One result table: a two-column table in a word-processor document listing the values of
// one IR viewer's image (text comments, object parameters, image values, measurements).
// The object finds its table again before every operation that writes through a hidden bookmark
// named "_Tb<id>", so it survives the user editing the document around it; once the
// bookmark or its table is gone it marks itself dead and its manager destroys it.
//
// Every document lookup goes through the word processor's active document. The rows are
// laid out by the row writers; the lists of measurement records they are drawn from are
// filled by the analysis-list operations; which rows exist is decided by `items`.
//
// Failures of the word processor or the SDK travel as _com_error. The operations the
// manager calls (construction, SetWordApp, AttachSdk, DetachSdk, CreateInDocument,
// Rebuild, OnViewerUpdate, ShowPopUp, ChangeId, ReadAnalyses, CopyItemsFrom, LoadRecord,
// LoadLegacy) catch them and end there; everything they call below them lets a failure
// pass up, so that it ends the whole operation, except where noted (HasResults answers
// true, FindTableByBookmark answers none, OnAnaRemoved marks the table dead first).
#pragma once

#include <compare>
#include <map>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AnaRecordList.h"
#include "ItemSelection.h"
#include "QELSDK.h"
#include "TableRecords.h"
#include "anadata/AnaDataSubscription.h"
#include "formula/FormulaEngine.h"
#include "com/ptr.h"
#include "win/types.h"
#include "word/wrappers.h"

// Which row holds a value: the category of its list, the key of its list (header rows) or
// item (value rows), and the object the row belongs to (0 for header, object-parameter and
// image rows; the comment's number for text comment rows; the measurement's or isotherm's
// id for measurement rows).
struct RowKey {
    ItemCategory category = IC_IMAGE;
    LONG itemKey = 0;
    LONG objectId = 0;

    auto operator<=>(const RowKey&) const = default;
};

// The row of one value in the table.
struct RowMark {
    LONG row = 0;      // 1-based index of the table row
    LONG present = 1;  // 0 only for a results header whose row was deleted while its mark was kept
};

using RowMarkMap = std::map<RowKey, RowMark>;

// Text numbers of the resource library the table reads.
enum : UINT {
    IDS_TABLE_PLACEHOLDER = 5000,
    IDS_TABLE_VALUE_HEADER = 5002,
    IDS_TABLE_RESULTS_HEADER = 5003,
    IDS_TABLE_OBJPARAMS_HEADER = 5004,
    IDS_TABLE_IMAGE_LABEL = 5034,
    IDS_TABLE_TEXTCMTS_HEADER = 5039,
    IDS_TABLE_MENU_ITEMS = 5062,
    IDS_TABLE_MENU_BORDERS = 5073,
    IDS_TABLE_MENU_PROPERTIES = 5074,
    IDS_TABLE_NO_VALUE = 5216,
    IDS_TABLE_MENU_REBUILD = 5275,
};

// Commands of the table's popup menu.
enum : LONG {
    TABLE_CMD_BORDERS = 1,
    TABLE_CMD_PROPERTIES = 2,
    TABLE_CMD_ITEMS = 3,
    TABLE_CMD_REBUILD = 4,
};

// Change flags of an SDK update that the table acts on, besides those of the SDK's own list
// (some are never set by the SDK and kept for the stored behaviour).
enum : LONG {
    TABLE_UPD_IMAGE = 100,
    TABLE_EV_ANA_REMOVED = 0x40,
    TABLE_EV_ANA_ADDED = 0x80,
    TABLE_EV_ANA_DATA = 0x100,
    TABLE_EV_ANA_VALUE = 0x800,
    TABLE_EV_ISO_REMOVED = 0x8000,
    TABLE_EV_ISO_ADDED = 0x10000,
    TABLE_EV_ISO_CHANGED = 0x40000,
    TABLE_EV_IMAGE_VALUES = 0x2016,     // image data, object parameters, output, 0x2000
    TABLE_EV_IMAGE_BLOCK = 0x400000,
    TABLE_EV_TEXTCMTS_REMOVE = 0x200000,
    TABLE_EV_TEXTCMTS_WRITE = 0x380000,
};

class CResultTable {
public:
    using AnaDataRecord = qel::anadata::AnaDataRecord;

    // Measurement types as the lists sort them (members, so that they stay apart from the
    // SDK's own names of the same values).
    enum : LONG {
        ANA_SPOT = 1,
        ANA_BOX = 4,
        ANA_ELLIPSE = 8,
        ANA_POLYGON = 16,
        ANA_ANY_AREA = 28,
        ANA_LINE = 64,
        ANA_POLYLINE = 128,
        ANA_ANY_LINE = 192,
        ANA_FORMULA = 512,
        ANA_DELTA = 1024,
    };

    CResultTable();
    // Takes nothing from the document. Virtual so that a field can be destroyed through
    // either type.
    virtual ~CResultTable();
    CResultTable(const CResultTable&) = delete;
    CResultTable& operator=(const CResultTable&) = delete;

    // ---- Virtual operations (a result field overrides some of them) ----------------------

    // The item selection, the units and the row marks of another table or field.
    virtual void CopyItemsFrom(CResultTable& source);
    // A new table at the selection of the active document (called with 1 row, 2 columns).
    virtual void CreateInDocument(LONG rows, LONG columns);
    // Rewrites every row from the current state, deleting rows left from an earlier state.
    virtual void Rebuild();
    // One viewer update, arguments in the order the viewer's sink received them.
    virtual void OnViewerUpdate(LONG nID, LONG lParam, LONG wParam, LONG nEvents, LONG nMsg);
    // The table's popup menu at a screen point; the chosen command (1 and 2 are the word
    // processor's dialogs, for the manager to open), 0 for none, -1 when the table is gone.
    virtual LONG ShowPopUp(POINT point, HWND owner);
    virtual CItemList& GetImageItems();
    virtual CItemList& GetObjparamsItems();
    virtual CItemList& GetTextcmtsItems();
    virtual CItemList& GetSpotItems();
    virtual CItemList& GetLineItems();
    virtual CItemList& GetAreaItems();
    virtual CItemList& GetIsothermItems();
    virtual CItemList& GetDeltaItems();
    virtual CItemList& GetFormulaItems();
    virtual CItemList& GetRestableItems();
    virtual CItemList& GetAnalysisItems();
    // After loading: units, measurement records and the marks of their rows, without
    // touching the document.
    virtual void ReadAnalyses();
    // Removes the rows of every spot, line, area, difference and formula; empties those lists.
    virtual void RefreshValues();
    virtual void OnAnaAdded(LONG id, LONG type);
    virtual void OnIsothermChanged(LONG isothermId, LONG write);
    virtual void OnAnaRemoved(LONG id, LONG type);
    virtual void WriteIsothermRows(LONG isothermId);
    virtual void WriteDeltaRows();
    virtual void WriteFormulaRows();
    // Nothing in the system calls it.
    virtual void LoadItems(CItemList& list, const ItemSelList& stored);
    // The text comment, object parameter and image blocks.
    virtual void WriteImageRows();
    // A record found in the stream after loading: kept, and the marks of its rows restored.
    virtual void AddSpot(const AnaDataRecord& record);
    virtual void AddLine(const AnaDataRecord& record);
    virtual void AddArea(const AnaDataRecord& record);
    virtual void AddDelta(const AnaDataRecord& record);
    virtual void AddFormula(const AnaDataRecord& record);
    // Nothing in the system calls it.
    virtual void UpdateAreaRows(const AnaDataRecord& record, LONG count);
    // Removes the rows of every object of the list (rows keyed with `category`) and empties it.
    virtual void WriteValueCells(AnaRecordList& records, CItemList& items, ItemCategory category);
    // A copy of the record, after the records of its list with a number not above its own.
    virtual void InsertAnaRecord(const AnaDataRecord& record, AnaRecordList& list);

    // ---- Life cycle and identity ---------------------------------------------------------

    LONG GetId() const { return id; }
    // Takes the application when none is held.
    void SetWordApp(const Word::_ApplicationPtr& app);
    // Takes the SDK and subscribes to its analysis data when none is held; failures leave
    // what was set.
    void AttachSdk(IUnknown* sdkObject);
    // Ends the subscription and drops the SDK; failures are passed over.
    void DetachSdk();
    // "_Tb" and the id in decimal.
    std::u16string BookmarkName() const;
    // The table that the bookmark of that name lies in, in the object's own document once
    // it has one (else where SearchOrder looks first), or none.
    Word::TablePtr FindTableByBookmark(std::u16string_view name) const;
    // The object was just read from a stored document (a report being opened, or made from
    // a template): that document is none of those open now, and joins them after them.
    // Without a word processor nothing is noted.
    void NoteReadBeside(const Word::_ApplicationPtr& app);
    // Renames the table's bookmark from the old id's to the new id's and takes the new id;
    // dead (the id kept) when that fails.
    void ChangeId(LONG oldId, LONG newId);
    // A stored table: id, selection and the marks of the image rows. Nothing for version 0.
    void LoadRecord(const TableRecord& record);
    void LoadLegacy(const LegacyTableBlock& block);
    // Drops every record of the six lists and every row mark.
    void ClearLists();
    bool IsDead() const { return dead != 0; }

    // ---- The row map ---------------------------------------------------------------------

    // Marks at or below row r move down one; then {r, 1} is stored under the key, replacing
    // a mark stored there.
    void InsertRowMark(LONG row, const RowKey& key);
    // Marks below row r move up one; the key's mark goes.
    void RemoveRowMark(LONG row, const RowKey& key);
    RowMark* FindMark(const RowKey& key);
    // The key of a block's header row: the results header carries the Image list's key.
    static RowKey HeaderKey(ItemCategory category, const CItemList& list) { return {category, list.key, 0}; }
    // The key of a value row.
    static RowKey ItemRowKey(ItemCategory category, const CItem& item, LONG objectId = 0)
    {
        return {category, item.key, objectId};
    }
    RowKey ResultsHeaderKey() { return HeaderKey(IC_IMAGE, GetImageItems()); }
    RowKey TextcmtsHeaderKey() { return HeaderKey(IC_TEXTCMTS, GetTextcmtsItems()); }
    RowKey ObjparamsHeaderKey() { return HeaderKey(IC_OBJPARAMS, GetObjparamsItems()); }

    // ---- Analysis lists ------------------------------------------------------------------

    // Refills the five measurement lists from the stream; with `write`, writes their rows.
    void ReadAllAnalyses(bool write);
    // An entry for every isotherm of the image; with `write`, writes their rows.
    void ReadIsotherms(bool write);
    void WriteAllIsotherms();
    static AnaDataRecord* FindRecord(AnaRecordList& list, LONG id);
    static LONG RecordIndex(const AnaRecordList& list, LONG id);
    LONG IsothermIndex(LONG id) const;
    static void RemoveRecord(AnaRecordList& list, LONG id);
    void RemoveIsotherm(LONG id);

    // ---- Row writers ---------------------------------------------------------------------

    void WriteTextCmtBlock();
    void WriteObjparamBlock();
    // With the results header row.
    void WriteImageBlock();
    // The rows of one measurement (a record of the subscription's last reading).
    void WriteSpotObjRows(const AnaDataRecord& record);
    void WriteLineObjRows(const AnaDataRecord& record);
    void WriteAreaObjRows(const AnaDataRecord& record);
    void WriteDeltaObjRows(const AnaDataRecord& record);
    void WriteFormulaObjRows(const AnaDataRecord& record);
    void WriteAllSpots();
    void WriteAllLines();
    void WriteAllAreas();
    // The rows of one measurement (id) or of all (-1) of a type (-1 for every type).
    void UpdateObjectRows(LONG id, LONG type);
    // Whether the results block has rows to show.
    bool HasResults(LONG flag);
    // The rows of one measurement and its record.
    void RemoveAnalysisRows(AnaRecordList& records, CItemList& items, ItemCategory category, LONG id);
    void RemoveIsothermRows(LONG isothermId);
    void RemoveTextCmtRows();
    // A new row at position g (a new last row past the end); it becomes row g.
    Word::RowPtr InsertRowAt(const Word::TablePtr& table, LONG g);
    // Bookmarks the table's whole range again under its name.
    void RenewBookmark(const Word::TablePtr& table);

    // ---- Value texts ---------------------------------------------------------------------

    std::u16string ImageValueText(LONG item);
    // `formatted` becomes 1 for texts made by the value formatter, 0 for those printed with
    // a format of their own; an empty text leaves it.
    std::u16string AnaValueText(LONG item, const AnaDataRecord* record, LONG& formatted);
    std::u16string IsothermValueText(LONG item, LONG isothermId);

    // ---- Row texts and cells (shared by Rebuild and the writers) --------------------------

    // Both cells of a row, each with its bold flag (header rows 1, all others 0).
    static void WriteCells(const Word::RowPtr& row, std::u16string_view label, std::u16string_view value, LONG bold);
    // A block header row's two texts (the results header for IC_IMAGE).
    void WriteHeaderCells(const Word::RowPtr& row, ItemCategory block);
    // Label of an object-parameter row: the item's name and " ".
    static std::u16string ObjparamLabel(const CItem& item);
    // Label of an image-value row: text 5034, " ", the item's name, " ".
    std::u16string ImageLabel(const CItem& item) const;
    // Label of a measurement or isotherm row of the kind `category` for the item at
    // `position` of its list (spot and isotherm rows name the item after the first one).
    static std::u16string MeasurementLabel(ItemCategory category, const AnaDataRecord& record, const CItemList& list,
                                           int position);
    // The record's calculation part (expression, value, text result, flags, colour) of a
    // formula or difference; all zero for other records.
    static qel::formula::FormulaBlock CalcBlock(const AnaDataRecord& record);

    // ---- Shared helpers ------------------------------------------------------------------

    // unitIndex, tempUnitText and distUnitText from the image; a failure raises _com_error.
    void ReadUnits();
    // The SDK's interfaces; _com_error when there is no SDK or it lacks the interface.
    CComPtr<IQelImage> QueryImage() const;
    CComPtr<IQelIsotherm> QueryIsotherm() const;
    // The document the object was made or found in, else the active one.
    Word::_DocumentPtr OwnDocument() const;
    // Where an object is looked for: its own document alone once it has one; else, for an
    // object read from a stored document, the documents opened since, in opening order,
    // then the active one and every other open one.
    std::vector<Word::_DocumentPtr> SearchOrder() const;
    // The object's document from now on.
    void BindTo(const Word::_DocumentPtr& doc) const;
    // The own document's bookmarks with hidden names shown.
    Word::BookmarksPtr ShownBookmarks() const;
    // A resource text, empty without the library.
    std::u16string ResText(UINT id) const;

    // ---- State ---------------------------------------------------------------------------

    LONG dead = 0;
    RowMarkMap rowMarks;
    Word::_ApplicationPtr word;
    Word::TablePtr wordTable;
    // Set when the object is made in or first found in a document; it is looked for there
    // alone from then on (a copy of the report open beside it holds the same names).
    mutable Word::_DocumentPtr ownDocument_;
    // The documents open when the object was read from its stored document, until it is
    // found in one; not set for an object that was not read or read without a word processor.
    mutable std::optional<std::vector<CComPtr<IUnknown>>> openAtRead_;
    AnaRecordList spots, lines, areas, isotherms, deltas, formulas;
    std::u16string tempUnitText;
    std::u16string distUnitText;
    LONG unitIndex = 0;
    LONG id = 0;
    LONG textCmtCount = 0;
    std::u16string noValueText;
    CComPtr<IUnknown> sdk;
    CItemList* textcmtsItems = nullptr;
    CItemList* objparamsItems = nullptr;
    CItemList* imageItems = nullptr;
    CItemList* spotItems = nullptr;
    CItemList* lineItems = nullptr;
    CItemList* areaItems = nullptr;
    CItemList* isothermItems = nullptr;
    CItemList* deltaItems = nullptr;
    CItemList* formulaItems = nullptr;
    CItemList* analysisItems = nullptr;
    CItemList* restableItems = nullptr;
    // The results header's mark in rowMarks, or null. Removing or clearing that mark
    // empties it.
    RowMark* resultsHeader = nullptr;
    // Read afresh at the start of every operation the manager calls that writes rows or
    // fills lists (and by ReadAllAnalyses); the writers and searches below use that reading.
    qel::anadata::CAnaDataSubscription subscription;
    HMODULE resLib = nullptr;
    DWORD baseColor = 0;
    DWORD curColor = 0;
    LONG colorApplied = 0;
    LONG rowsChanged = 0;
    CTableItems items;

private:
    // Stores a mark for row `next`, which lies after every mark, and moves `next` on (rows
    // 1, 2, 3 ... in block order).
    void AppendRowMark(const RowKey& key, LONG& next);
    LONG LastMarkedRow() const;
    // The marks of the image blocks as a stored table had them.
    void AppendTextcmtMarks(LONG& next);
    void AppendObjparamMarks(LONG& next);
    void AppendResultsMarks(LONG headerPresent, bool imageRows, LONG& next);
    // The first row of a kind's rows in the results block, counting the kinds before it.
    LONG ResultsRowAfterImage();
    LONG KindRows(const AnaRecordList& records, CItemList& kindItems, LONG analysisItem);
    // Marks for the rows of one record being restored, at `row` onwards.
    void RestoreObjectMarks(const AnaDataRecord& record, const AnaRecordList& own, CItemList& kindItems,
                            ItemCategory category, LONG analysisItem, LONG firstRow);
    // The rows of the Rebuild walk.
    void RebuildRows();
};
