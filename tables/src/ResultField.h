// One result field: a single value of an IR viewer's image shown inside the text of a
// word-processor document, as the field " DOCVARIABLE _Tb<n> \* MERGEFORMAT " over the
// document variable "_Tb<n>". Every rewrite puts the text into the variable and straight
// into the field's result, so the document shows it without a field update.
//
// The field is a result table that shows one value: it shares the table's SDK
// subscription, record lists, units and value texts, and overrides what writes into the
// document. Which value it shows is `contents`, the field's selection, which is also the
// Field Contents dialog.
//
// A shown measurement is remembered by its type and number, so that a measurement deleted
// and made again with the same number (as loading a stored state does) is shown again.
//
// Failures of the word processor or the SDK travel as _com_error below the operations
// declared public here; each of those catches them and ends, keeping the field's state.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "AnaRecordList.h"
#include "ItemSelection.h"
#include "ResultTable.h"
#include "TableRecords.h"
#include "win/types.h"
#include "word/wrappers.h"

// Text numbers of the resource library the field reads.
enum : UINT {
    IDS_FIELD_NO_ITEM = 5064,       // a kind of image or object-parameter value with no value chosen
    IDS_FIELD_MENU_CONTENTS = 5067, // popup: the Field Contents dialog
};

// Commands of the field's popup menu (1 and 2 are the word processor's dialogs, opened by
// the manager).
enum : LONG {
    FIELD_CMD_BORDERS = 1,
    FIELD_CMD_PROPERTIES = 2,
    FIELD_CMD_CONTENTS = 3,
    FIELD_CMD_REFRESH = 4,
};

// The change flags each kind of field rewrites itself on; FIELD_EV_ALWAYS is added to
// every mask.
enum : LONG {
    FIELD_EV_ALWAYS = 0x10,
    FIELD_MASK_IMAGE = 0x402013,
    FIELD_MASK_TEXTCMTS = 0x380000,
    FIELD_MASK_OBJPARAMS = 0x2014,
    FIELD_MASK_MEASUREMENT = 0x10000EC0,
    FIELD_MASK_ISOTHERM = 0x58000,
};

class CResultField : public CResultTable {
public:
    CResultField();
    ~CResultField() override;

    // ---- Operations of the manager and the persistence -----------------------------------

    // Asks for the value in the Field Contents dialog and, after OK, adds the variable and
    // the field at the selection of the active document (called with 1 and 1). True when
    // the field was inserted; nothing is added after Cancel or a failure.
    bool InsertInDocument(LONG rows, LONG columns);
    // Links the field to the document under a new id: the same id again keeps a held field;
    // an older single-cell table bookmarked "_Tb<old>" becomes a field; otherwise the field
    // whose code names "_Tb<old>" is renamed. True when the field holds its word-processor
    // field afterwards (false: the manager destroys the object).
    bool ChangeId(LONG oldId, LONG newId);
    // After renumbering: units, records and text comments read again, the shown
    // measurement forgotten (to be found again by type and number), and the value written.
    void RefreshAfterRenumber();
    // Writes the shown text into the variable and the field's result.
    void WriteValue();
    // Units, measurement records and text comments after loading.
    void ReadAnalyses() override;
    // Every measurement record and isotherm again from the SDK, re-linking on the way.
    void ReloadAnalyses();
    // The image's text comments again, the chosen one kept by its index.
    void ReloadTextComments();
    void OnViewerUpdate(LONG nID, LONG lParam, LONG wParam, LONG nEvents, LONG nMsg) override;
    // For the next OnViewerUpdate only: the reading of `lender`, a field over the same SDK
    // object that has just read it in the same update, serves instead of a reading of the
    // field's own (null: the field reads its own). Every field of a manager shows the same
    // records at the same moment; reading them once per update, not once per field, keeps a
    // value update of many fields cheap.
    void BorrowReading(const CResultField* lender);
    // Whether this field's last reading may serve the others of the same update.
    bool CanLendReading() const;
    // The field's popup menu; the command chosen (0 for none). Commands 3 (after OK in the
    // dialog) and 4 rewrite the field; 1 and 2 are for the manager.
    LONG ShowPopUp(POINT point, HWND owner) override;

    // A stored field. Nothing for version 0.
    void LoadRecord(const FieldRecord& record);
    void LoadLegacy(const LegacyFieldBlock& block);
    // The field as the archive stores it (current version).
    FieldRecord StoreRecord();

    // The field whose code is `code` (case ignored), looked for in the field's own document,
    // then the active one, then the other open ones; in each on the selection's page first,
    // then in the whole document. Empty when there is none.
    // Virtual so that a test can hand out a field the word processor's stand-in cannot make.
    virtual Word::FieldPtr FindFieldByCode(std::u16string_view code) const;
    // " DOCVARIABLE _Tb<id> \* MERGEFORMAT ".
    static std::u16string FieldCode(LONG fieldId);
    // The change flags the field's kind reacts to, FIELD_EV_ALWAYS added.
    void SetEventMask();
    // Remembers the shown measurement's type and number for re-linking.
    void RememberAnalysis();

    // ---- Item lists: the field's own selection -------------------------------------------

    CItemList& GetImageItems() override;
    CItemList& GetObjparamsItems() override;
    // A field shows no text comment rows: an empty list.
    CItemList& GetTextcmtsItems() override;
    CItemList& GetSpotItems() override;
    CItemList& GetLineItems() override;
    CItemList& GetAreaItems() override;
    CItemList& GetIsothermItems() override;

    // ---- Overridden table operations -----------------------------------------------------

    // Forgets the shown measurement and empties the record lists.
    void RefreshValues() override;
    void OnAnaAdded(LONG id, LONG type) override;
    void OnAnaRemoved(LONG id, LONG type) override;
    // The isotherm's entry refreshed (or added) and the value written.
    void WriteIsothermRows(LONG isothermId) override;
    // Every difference recalculated, the value written after each.
    void WriteDeltaRows() override;
    void AddSpot(const AnaDataRecord& record) override;
    void AddLine(const AnaDataRecord& record) override;
    void AddArea(const AnaDataRecord& record) override;
    // A difference record (the field keeps formulas without re-linking through here).
    void AddFormula(const AnaDataRecord& record) override;

    // ---- State ---------------------------------------------------------------------------

    CFieldContents contents;
    std::vector<TextCmtEntry> textCmts;
    Word::VariablePtr variable;
    Word::FieldPtr wordField;  // empty while the field is not linked to the document
    LONG shownAnaId = -1;
    LONG textCmtIndex = -1;
    LONG eventMask = 0;
    // The remembered measurement: whether one is remembered, its type and number, and the
    // kind to show when it is found again.
    LONG linked = 0;
    LONG anaType = 0;
    LONG anaNumber = -1;
    LONG linkKind = 0;
    LONG waitingRelink = 0;  // the measurement is gone; waiting for its type and number
    LONG needsRefresh = 0;   // set by a legacy conversion; the next ChangeId refreshes first

protected:
    // The Field Contents dialog over `contents`; the button that closed it.
    virtual INT_PTR RunContentsDialog(HWND owner);

private:
    // The measurement with the remembered type and number appeared: show it again.
    void Relink(const AnaDataRecord& record);
    // The shown measurement is gone: wait for one with its type and number.
    void ForgetShown();
    // The record lists handed to `contents`, the shown measurement selected in it.
    void OfferToContents();
    // FindFieldByCode in one document.
    Word::FieldPtr FindFieldInDocument(const Word::_DocumentPtr& doc, std::u16string_view code) const;
    // Both the variable and the field's result.
    void PutText(std::u16string_view text);
    // The text of a measurement kind (3, 4, 5, 7, 8) and whether one is to be written.
    bool MeasurementText(std::u16string& text, const AnaDataRecord** shownRecord);
    // A formula's own colour on the result, or the base colour back.
    void ApplyFormulaColor(const AnaDataRecord* formula);
    void RestoreBaseColor();
    // The common part of LoadRecord and LoadLegacy.
    void LoadCommon(LONG fieldId, LONG kind, LONG analysisId, LONG position, LONG cmtIndex, LONG cmtFlag,
                    LONG showLabel);
    void ReadIsothermEntries();
    // The last reading of the measurements: the lender's during a shared update, else the
    // field's own, read again first when a shared update left it behind.
    const qel::anadata::CAnaDataSubscription& Reading();

    // What a field answers for the text comment list.
    CItemList noTextcmts_;
    const CResultField* lender_ = nullptr;
    // A shared update went by without the field's own reading.
    bool ownReadingBehind_ = false;
};
