// Which values a result table or result field shows: one list of named items per category
// of values, each item selected or not. A table's lists start from the user's defaults in
// the registry; a field's start from built-in flags and pick one value.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "AnaRecordList.h"
#include "win/types.h"

// The platform's tree items and image lists (win/commctrl.h), which the dialogs hold.
struct _TREEITEM;
struct _IMAGELIST;

// One selectable value.
struct CItem {
    LONG key = 0;  // random, persisted; the table keys the rows it writes by it
    std::u16string name;
    LONG selected = 0;
    LONG itemId = 0;  // fixed identifier of the value
};

// One category of items.
class CItemList {
public:
    // The persisted form has room for this many items.
    static constexpr int kMaxItems = 22;

    LONG typeMask = 0;  // analysis type bits of an analysis list, else 0
    LONG key = 0;

    CItemList();

    // Null when out of range.
    CItem* ItemAt(int position);
    const CItem* ItemAt(int position) const;
    // The first item with that id, or null.
    CItem* ItemById(LONG itemId);
    const CItem* ItemById(LONG itemId) const;
    int Count() const { return static_cast<int>(items_.size()); }
    int CountSelected() const;
    bool AnySelected() const { return CountSelected() != 0; }
    bool IsSelected(LONG itemId) const;
    // A new item with a fresh key; null (nothing added) once the list is full.
    CItem* Add(std::u16string name, LONG itemId, LONG selected);
    // The list key and type mask, then id, name, flag and key of every position both
    // lists have.
    void CopyFrom(const CItemList& other);
    void DeleteAll() { items_.clear(); }

    const std::vector<CItem>& Items() const { return items_; }

private:
    std::vector<CItem> items_;
};

// The eleven categories, in the order of the result objects' list accessors.
enum ItemCategory : int {
    IC_IMAGE,
    IC_OBJPARAMS,
    IC_TEXTCMTS,
    IC_SPOT,
    IC_LINE,
    IC_AREA,
    IC_ISOTHERM,
    IC_DELTA,
    IC_FORMULA,
    IC_RESTABLE,
    IC_ANALYSIS,
    IC_COUNT
};

// The name of a category as its registry values and the dialogs know it ("Restable",
// "Objparams", ...).
const char16_t* CategoryName(ItemCategory category);

// Item ids of the table's own switches (Restable) and of the analysis kinds (Analysis).
enum : LONG {
    ITEM_RES_IMAGE = 87,
    ITEM_RES_OBJPARAMS = 88,
    ITEM_RES_TEXTCMTS = 89,
    ITEM_RES_ANALYSIS = 90,
    ITEM_ANA_SPOT = 91,
    ITEM_ANA_LINE = 92,
    ITEM_ANA_AREA = 93,
    ITEM_ANA_DELTA = 94,
    ITEM_ANA_ISOTHERM = 95,
    ITEM_ANA_FORMULA = 96,
    ITEM_USER_COMMENT = 100,
};

// A result table's selection.
class CTableItems {
public:
    CItemList restable, objparams, image, analysis, spot, line, area, isotherm, textcmts, delta, formula;

    // Builds the eleven lists (names from the resource module, which may be null) and reads
    // the user's defaults into each.
    void Init(HMODULE resLib);

    CItemList& List(ItemCategory category);
    const CItemList& List(ItemCategory category) const;

    // The user's defaults of one list: values "<category><position>" under the result-table
    // settings key, read until the first one that is missing or not a 32-bit number.
    void ReadDefaults(CItemList& list, const char16_t* category);
    // Creates the key when needed; false (nothing written) when it cannot be opened.
    bool WriteDefaults(const CItemList& list, const char16_t* category);

    // The number of rows the selection would give, 0 when the table would have none.
    int CountSelectedRows() const;

    // The Table Items dialog over these lists; the button that closed it. The lists are
    // edited in place and given back their flags on Cancel.
    INT_PTR ShowDialog(HWND owner);
    // While the dialog runs: the tree node of a switch (87 to 90) or an analysis kind (91 to
    // 96) added when the tree has none, or removed with its children.
    void AddTreeNode(LONG itemId);
    void RemoveTreeNode(LONG itemId);

    HMODULE ResourceModule() const { return resLib_; }

private:
    static INT_PTR DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void OnInitDialog(HWND hwnd);
    void OnTreeSelection();
    void OnListChecks();
    void CheckAll(bool check);
    bool OnOK();
    void OnCancel();
    void ForgetDialog();
    _TREEITEM* FindNode(_TREEITEM* start, const CItemList* list) const;
    void FillItemList();

    HMODULE resLib_ = nullptr;
    // The dialog's windows and image list, only while it runs.
    HWND dlg_ = nullptr;
    HWND tree_ = nullptr;
    HWND list_ = nullptr;
    _IMAGELIST* images_ = nullptr;
    bool filling_ = false;  // the item list is being filled: its notices are not the user's
    // The selected flags of every list as the dialog found them.
    std::array<std::vector<LONG>, IC_COUNT> snapshots_;
};

// A result field's selection: exactly one value of one kind.
class CFieldContents {
public:
    CItemList objparams, image, spot, line, area, isotherm, delta, formula;
    CItemList unused;  // a ninth list nothing reads

    // Field kinds.
    enum Kind : LONG {
        FK_NONE = -1,
        FK_IMAGE = 0,
        FK_TEXTCMTS = 1,
        FK_OBJPARAMS = 2,
        FK_SPOT = 3,
        FK_LINE = 4,
        FK_AREA = 5,
        FK_ISOTHERM = 6,
        FK_DELTA = 7,
        FK_FORMULA = 8,
    };

    LONG kind = FK_NONE;
    CItemList* current = nullptr;  // the list of the kind
    LONG analysisId = -1;
    LONG analysisPosition = -1;  // in the dialog's analysis list
    LONG textCmtFlag = 0;
    LONG showLabel = 0;

    // The field's own record lists and text comments, which the dialog offers.
    const AnaRecordList* spots = nullptr;
    const AnaRecordList* lines = nullptr;
    const AnaRecordList* areas = nullptr;
    const AnaRecordList* isotherms = nullptr;
    const AnaRecordList* deltas = nullptr;
    const AnaRecordList* formulas = nullptr;
    std::vector<TextCmtEntry>* textCmts = nullptr;

    // Builds the lists (names from the resource module, which may be null).
    void Init(HMODULE resLib);

    // The list of a kind (3 to 8, 0 and 2), or null.
    CItemList* ListOfKind(LONG fieldKind);

    // The Field Contents dialog; the button that closed it. Cancel gives back the lists'
    // flags, the text-comment marks and the "Show Label" switch as they were at opening.
    INT_PTR ShowDialog(HWND owner);
    // The analysis the field shows: its id, and for the measurement kinds its position in
    // the kind's record list (left as it was when the id is not there; -1 for the others).
    void SetShownAnalysis(LONG id);

    HMODULE ResourceModule() const { return resLib_; }

private:
    static INT_PTR FieldDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void OnInitDialog(HWND hwnd);
    void OnObjectRow();
    void OnValueRow();
    void OnOK();
    void OnCancel();
    void FillValues(const CItemList& list);
    void FillTextCmts();
    const AnaRecordList* RecordsOfKind(LONG fieldKind) const;
    int SelectedRow(HWND list) const;
    void SelectRow(HWND list, int row) const;
    void MarkValue(int objectRow, int valueRow);

    HMODULE resLib_ = nullptr;
    // The dialog's windows, only while it runs.
    HWND dlg_ = nullptr;
    HWND objects_ = nullptr;
    HWND values_ = nullptr;
    HWND analyses_ = nullptr;
    bool filling_ = false;  // the values list is being filled: its notices are not the user's
    // What Cancel gives back.
    std::array<std::vector<LONG>, 8> listFlags_;
    std::vector<LONG> textCmtFlags_;
    LONG showLabelAtOpening_ = 0;
};

// A resource text of the module as the lists and writers load them: at most 259 units, empty
// when the module or the text is missing.
std::u16string LoadResText(HMODULE module, UINT id);
