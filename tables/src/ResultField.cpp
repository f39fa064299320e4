// The result field: one value of the viewer's image as a DOCVARIABLE field in the text.
#include "ResultField.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "QELSDK.h"
#include "win/dialog.h"
#include "win/text.h"

namespace {

using qel::anadata::AnaDataRecord;

// Flag bit of a formula's calculation block. When it is set, ApplyFormulaColor paints the field's
// result in the block's own colour. When it is clear, any colour applied earlier is undone.
constexpr std::uint32_t kCalcOwnColor = 0x4;

// Change flags and update kinds the field acts on.
constexpr LONG kUpdImage = 100;
// OnViewerUpdate compares these update kinds with nMsg. Under kUpdImage, removals and additions
// rebuild whole lists. Under any other kind, only the single record named by wParam (id) and
// lParam (type) is handled. kUpdAnalysis and kUpdIsotherm rewrite the value only when the shown
// measurement is concerned.
constexpr LONG kUpdAnalysis = 101;
constexpr LONG kUpdIsotherm = 104;
// These are bits of nEvents. Any of kEvImgData, kEvOutput, kEv2000 or kEvImageBlock re-reads the
// units and rewrites the value.
constexpr LONG kEvImgData = 0x2;
constexpr LONG kEvOutput = 0x10;
// With kUpdImage these two bits drop or reload all lists; with other kinds they act on one record.
constexpr LONG kEvAnaRemoved = 0x40;
constexpr LONG kEvAnaAdded = 0x80;
// This bit counts only for kUpdIsotherm, where it forces a rewrite even when another record
// changed.
constexpr LONG kEvAnaValue = 0x800;
constexpr LONG kEv2000 = 0x2000;
// With kUpdImage, or with wParam -1 on an addition, the isotherm list is read again as a whole;
// otherwise one entry changes.
constexpr LONG kEvIsoRemoved = 0x8000;
constexpr LONG kEvIsoAdded = 0x10000;
// Three bits taken together: any one of them reloads the text comments.
constexpr LONG kEvTextCmts = 0x80000 | 0x100000 | 0x200000;
constexpr LONG kEvImageBlock = 0x400000;


// Gives the document-variable name of a field. For example, id 7 gives "_Tb7" and id -3 gives
// "_Tb-3". FieldCode wraps the same name, so a field can be found again from its id.
std::u16string VariableName(LONG fieldId) { return u"_Tb" + win::FormatW("%ld", static_cast<long>(fieldId)); }

// The first selected item of a list and its position; null when none is selected.
const CItem* FirstSelected(const CItemList& list, int* position = nullptr)
{
    // Scans in list order. The position is written only when an item is found, so the caller's
    // initial value stays when nothing is selected.
    for (int i = 0; i < list.Count(); ++i) {
        const CItem* item = list.ItemAt(i);
        if (item->selected) {
            if (position) *position = i;
            return item;
        }
    }
    return nullptr;
}

}  // namespace

// Points the contents dialog at this field's own record lists, so the dialog offers what the field
// has read. OfferToContents repeats the same wiring before each showing.
CResultField::CResultField()
{
    contents.Init(resLib);
    contents.spots = &spots;
    contents.lines = &lines;
    contents.areas = &areas;
    contents.isotherms = &isotherms;
    contents.deltas = &deltas;
    contents.formulas = &formulas;
    contents.textCmts = &textCmts;
}

CResultField::~CResultField() = default;

// Builds the full code with the MERGEFORMAT switch; for example, id 12 gives " DOCVARIABLE _Tb12
// \* MERGEFORMAT ". ChangeId looks fields up by this text, compared without regard to case.
std::u16string CResultField::FieldCode(LONG fieldId) { return u" DOCVARIABLE " + VariableName(fieldId) + u" \\* MERGEFORMAT "; }

INT_PTR CResultField::RunContentsDialog(HWND owner) { return contents.ShowDialog(owner); }

// ---- Item lists -------------------------------------------------------------------------

CItemList& CResultField::GetImageItems() { return contents.image; }
CItemList& CResultField::GetObjparamsItems() { return contents.objparams; }
// Text comments live in textCmts rather than in an item list, so this returns the field's own
// noTextcmts_ list instead of one of the dialog's.
CItemList& CResultField::GetTextcmtsItems() { return noTextcmts_; }
CItemList& CResultField::GetSpotItems() { return contents.spot; }
CItemList& CResultField::GetLineItems() { return contents.line; }
CItemList& CResultField::GetAreaItems() { return contents.area; }
CItemList& CResultField::GetIsothermItems() { return contents.isotherm; }

// ---- The shown measurement --------------------------------------------------------------

void CResultField::SetEventMask()
{
    // Chooses the update bits that concern the shown kind. Any kind not listed, such as FK_NONE,
    // keeps its previous bits. FIELD_EV_ALWAYS is OR-ed in afterwards in every case.
    switch (contents.kind) {
    case CFieldContents::FK_IMAGE: eventMask = FIELD_MASK_IMAGE; break;
    case CFieldContents::FK_TEXTCMTS: eventMask = FIELD_MASK_TEXTCMTS; break;
    case CFieldContents::FK_OBJPARAMS: eventMask = FIELD_MASK_OBJPARAMS; break;
    case CFieldContents::FK_SPOT:
    case CFieldContents::FK_LINE:
    case CFieldContents::FK_AREA:
    case CFieldContents::FK_DELTA:
    case CFieldContents::FK_FORMULA: eventMask = FIELD_MASK_MEASUREMENT; break;
    case CFieldContents::FK_ISOTHERM: eventMask = FIELD_MASK_ISOTHERM; break;
    default: break;  // no kind: the mask stays
    }
    eventMask |= FIELD_EV_ALWAYS;
}

void CResultField::RememberAnalysis()
{
    // linked is cleared first. A field whose choice is not a measurement, or whose record is in no
    // list, therefore ends up unlinked.
    linked = 0;
    // Only a measurement of the measurement lists can be found again by its type and
    // number; an image value, an object parameter or an isotherm never waits for one.
    const CItemList* current = contents.current;
    // A typeMask of -1 or 0 marks a list that is not a measurement list; MeasurementText reads 0
    // as the image-value list.
    if (shownAnaId == -1 || current == nullptr || current->typeMask == -1 || current->typeMask == 0) return;
    // Isotherms are not searched. The first list that holds the id wins, and its type and number
    // are kept so that Relink can match the same measurement later under a new id.
    for (AnaRecordList* list : {&spots, &lines, &areas, &formulas, &deltas}) {
        if (const AnaDataRecord* record = FindRecord(*list, shownAnaId)) {
            linked = 1;
            anaType = record->type;
            anaNumber = record->number;
            waitingRelink = 0;
            linkKind = contents.kind;
            return;
        }
    }
}

void CResultField::Relink(const AnaDataRecord& record)
{
    // Acts only on a linked field that has lost its measurement, and only for a record of the same
    // type and number. For example, a spot stored with number 3 and id 40 may come back after a
    // reload as id 57; the field then shows 57.
    if (!linked || !waitingRelink || record.type != anaType || record.number != anaNumber) return;
    shownAnaId = record.id;
    contents.kind = linkKind;
    // The kind's list is the current one, also for a field that was stored while waiting.
    contents.current = contents.ListOfKind(linkKind);
    SetEventMask();
    contents.SetShownAnalysis(record.id);
    waitingRelink = 0;
}

// Keeps anaType and anaNumber so that Relink can restore the measurement. The kind becomes
// FK_NONE, so WriteValue writes noValueText meanwhile unless a text comment is chosen. An unlinked
// field is left untouched.
void CResultField::ForgetShown()
{
    if (!linked) return;
    waitingRelink = 1;
    contents.kind = CFieldContents::FK_NONE;
    contents.SetShownAnalysis(-1);
    SetEventMask();
    shownAnaId = -1;
}

// Re-points the dialog at the lists, which the reload functions clear and refill, and preselects
// the shown measurement. It runs before each RunContentsDialog.
void CResultField::OfferToContents()
{
    contents.spots = &spots;
    contents.lines = &lines;
    contents.areas = &areas;
    contents.isotherms = &isotherms;
    contents.deltas = &deltas;
    contents.formulas = &formulas;
    contents.textCmts = &textCmts;
    contents.SetShownAnalysis(shownAnaId);
}

// ---- Records of the SDK -----------------------------------------------------------------

void CResultField::ReadIsothermEntries()
{
    // Appends without clearing. Every caller shown clears isotherms first; otherwise entries would
    // repeat.
    const CComPtr<IQelIsotherm> isotherm = QueryIsotherm();
    SHORT count = 0;
    LONG error = 0;
    Word::CheckHr(isotherm->GetCount(&count, &error));
    for (SHORT index = 0; index < count; ++index) {
        LONG isoId = -1;
        Word::CheckHr(isotherm->GetIdFromIndex(index, &isoId, &error));
        // An index that yields no id is skipped.
        if (isoId == -1) continue;
        LONG type = 0;
        BSTR label = nullptr;
        double low = 0.0;
        double high = 0.0;
        Word::CheckHr(isotherm->GetInfo(isoId, &type, &label, &low, &high, &error));
        AnaDataRecord entry;
        entry.id = isoId;
        // The label is cut to at most kLabelUnits - 1 code units.
        entry.label = Word::TakeText(label).substr(0, qel::anadata::kLabelUnits - 1);
        isotherms.push_back(std::move(entry));
    }
}

// Rebuilds the measurement lists from a fresh read of the subscription. Records of other types are
// filed nowhere but still get a Relink try.
void CResultField::ReloadAnalyses()
{
    ReadUnits();
    // A reload replaces what the lists held: kept records would be offered twice in the
    // Field Contents dialog.
    for (AnaRecordList* list : {&spots, &lines, &areas, &isotherms, &deltas, &formulas}) list->clear();
    subscription.Read();
    // Relink runs after each record is filed, so a waiting field can find its measurement during
    // this pass.
    for (const AnaDataRecord* r = subscription.First(); r != nullptr; r = subscription.Next()) {
        switch (r->type) {
        case ANA_SPOT: InsertAnaRecord(*r, spots); break;
        case ANA_BOX:
        case ANA_ELLIPSE:
        case ANA_POLYGON:
        case ANA_ANY_AREA: InsertAnaRecord(*r, areas); break;
        case ANA_LINE:
        case ANA_POLYLINE:
        case ANA_ANY_LINE: InsertAnaRecord(*r, lines); break;
        case ANA_FORMULA: InsertAnaRecord(*r, formulas); break;
        case ANA_DELTA: InsertAnaRecord(*r, deltas); break;
        default: break;
        }
        // Filed first, so that the dialog finds the record's position.
        Relink(*r);
    }
    // The isotherm list was cleared above along with the other lists, so it is refilled here
    // rather than appended to.
    ReadIsothermEntries();
}

// Saves the index of the selected comment before clearing, so the same position is selected again
// after the reload. For example, with entries 0 to 2 and entry 1 selected, entry 1 is selected
// again even if its text changed. If nothing was selected, the earlier textCmtIndex stays.
void CResultField::ReloadTextComments()
{
    for (std::size_t i = 0; i < textCmts.size(); ++i) {
        if (textCmts[i].selected) {
            textCmtIndex = static_cast<LONG>(i);
            break;
        }
    }
    textCmts.clear();
    const CComPtr<IQelImage> image = QueryImage();
    LONG count = 0;
    // The image gives the number of comments, and each label and value is taken over from its
    // returned string.
    Word::CheckHr(image->GetNumberOfTextCmts(&count));
    for (LONG i = 0; i < count; ++i) {
        BSTR label = nullptr;
        BSTR value = nullptr;
        LONG error = 0;
        Word::CheckHr(image->GetTextCmt(i, &label, &value, &error));
        TextCmtEntry entry;
        entry.label = Word::TakeText(label);
        entry.value = Word::TakeText(value);
        entry.selected = i == textCmtIndex ? 1 : 0;
        textCmts.push_back(std::move(entry));
    }
}

// Performs the full first read. Spots, lines and areas go through the Add helpers. The second pass
// files formulas, and passes delta records to AddFormula, which files them into deltas. A
// _com_error ends the read quietly and keeps whatever was filled so far.
void CResultField::ReadAnalyses()
{
    try {
        ReadUnits();
        for (AnaRecordList* list : {&spots, &lines, &areas, &isotherms, &deltas, &formulas}) list->clear();
        subscription.Read();
        for (const AnaDataRecord& r : subscription.Records()) {
            switch (r.type) {
            case ANA_SPOT: AddSpot(r); break;
            case ANA_LINE:
            case ANA_POLYLINE:
            case ANA_ANY_LINE: AddLine(r); break;
            case ANA_BOX:
            case ANA_ELLIPSE:
            case ANA_POLYGON:
            case ANA_ANY_AREA: AddArea(r); break;
            default: break;
            }
        }
        ReadIsothermEntries();
        // This second pass runs over the same records after the isotherms have been read.
        for (const AnaDataRecord& r : subscription.Records()) {
            if (r.type == ANA_FORMULA) {
                InsertAnaRecord(r, formulas);
                Relink(r);
            } else if (r.type == ANA_DELTA) {
                AddFormula(r);
            }
        }
        ReloadTextComments();
    } catch (const _com_error&) {
    }
}

void CResultField::AddSpot(const AnaDataRecord& record)
{
    InsertAnaRecord(record, spots);
    Relink(record);
}

void CResultField::AddLine(const AnaDataRecord& record)
{
    InsertAnaRecord(record, lines);
    Relink(record);
}

void CResultField::AddArea(const AnaDataRecord& record)
{
    InsertAnaRecord(record, areas);
    Relink(record);
}

// Files the record among the deltas and tries a relink; ReadAnalyses passes ANA_DELTA records
// here.
void CResultField::AddFormula(const AnaDataRecord& record)
{
    InsertAnaRecord(record, deltas);
    Relink(record);
}

namespace {

// Uses the same type-to-list mapping as ReloadAnalyses. Isotherms and unknown types have no list
// and give null.
AnaRecordList* ListOfType(LONG type, AnaRecordList& spots, AnaRecordList& lines, AnaRecordList& areas,
                          AnaRecordList& formulas, AnaRecordList& deltas)
{
    switch (type) {
    case CResultTable::ANA_SPOT: return &spots;
    case CResultTable::ANA_BOX:
    case CResultTable::ANA_ELLIPSE:
    case CResultTable::ANA_POLYGON:
    case CResultTable::ANA_ANY_AREA: return &areas;
    case CResultTable::ANA_LINE:
    case CResultTable::ANA_POLYLINE:
    case CResultTable::ANA_ANY_LINE: return &lines;
    case CResultTable::ANA_FORMULA: return &formulas;
    case CResultTable::ANA_DELTA: return &deltas;
    default: return nullptr;
    }
}

}  // namespace

// Takes the record from the current reading, whether the field's own or a borrowed one; an id not
// found there is ignored. The duplicate check keeps a record from being offered twice when a
// reload has already filed it.
void CResultField::OnAnaAdded(LONG id, LONG type)
{
    (void)type;  // the record's own type decides its list
    const AnaDataRecord* record = Reading().Find(id);
    if (record == nullptr) return;
    AnaRecordList* list = ListOfType(record->type, spots, lines, areas, formulas, deltas);
    if (list != nullptr && FindRecord(*list, id) == nullptr) InsertAnaRecord(*record, *list);
    Relink(*record);
}

void CResultField::OnAnaRemoved(LONG id, LONG type)
{
    // A type of -1 means every measurement went: all lists are dropped and a linked field waits
    // for relinking.
    if (type == -1) {
        // Every measurement went.
        RefreshValues();
        return;
    }
    // The shown measurement is forgotten first, keeping its type and number for a later Relink.
    if (id == shownAnaId && linked) ForgetShown();
    if (AnaRecordList* list = ListOfType(type, spots, lines, areas, formulas, deltas)) RemoveRecord(*list, id);
}

// Clears the measurement lists but not the isotherms. shownAnaId becomes -1 even for an unlinked
// field, which ForgetShown leaves alone.
void CResultField::RefreshValues()
{
    ForgetShown();
    for (AnaRecordList* list : {&spots, &lines, &areas, &deltas, &formulas}) list->clear();
    shownAnaId = -1;
}

// The isotherm id is not used; the value is simply written again.
void CResultField::WriteIsothermRows(LONG isothermId)
{
    (void)isothermId;
    WriteValue();
}

// Re-reads each delta record through GetFormula, which fills a record-sized buffer encoded from
// the current record. A failed call or a nonzero error skips that record. A buffer that does not
// decode keeps the old record but still writes the value. Without an SDK or the interface, nothing
// happens.
void CResultField::WriteDeltaRows()
{
    CComPtr<IQelAnalysis2> analysis;
    if (!sdk || FAILED(sdk->QueryInterface(IID_IQelAnalysis2, reinterpret_cast<void**>(&analysis)))) return;
    for (AnaDataRecord& record : deltas) {
        std::array<std::uint8_t, qel::anadata::kAnaDataRecordSize> bytes = qel::anadata::EncodeRecord(record);
        LONG error = 0;
        const HRESULT hr = analysis->GetFormula(record.id, reinterpret_cast<LONG_PTR*>(bytes.data()), &error);
        if (FAILED(hr) || error != 0) continue;
        AnaDataRecord fresh;
        if (qel::anadata::DecodeRecord(bytes, fresh)) record = fresh;
        WriteValue();
    }
}

// ---- Writing the value ------------------------------------------------------------------

void CResultField::PutText(std::u16string_view text)
{
    // Sets both the variable that the DOCVARIABLE field reads and the field's current result, so
    // that the two hold the same text.
    variable.PutValue(text);
    wordField.GetResult().PutText(text);
}

// Builds the text of the single selected value. It returns false when no list is current, the list
// is marked -1, the mask is unknown or not exactly one item is selected; WriteValue then leaves
// the result unchanged.
bool CResultField::MeasurementText(std::u16string& text, const AnaDataRecord** shownRecord)
{
    CItemList* current = contents.current;
    if (current == nullptr || current->typeMask == -1 || current->CountSelected() != 1) return false;
    int position = 0;
    const CItem* item = FirstSelected(*current, &position);
    const bool label = contents.showLabel != 0;

    AnaRecordList* list = nullptr;
    // The list's typeMask chooses which record list must hold shownAnaId; any mask not listed
    // gives false.
    switch (current->typeMask) {
    case 0: {
        // An image-value list: the value as an image field shows it.
        text = (label ? item->name + u": " : std::u16string()) + ImageValueText(item->itemId) + u" ";
        return true;
    }
    case 1: list = &spots; break;
    case 4:
    case 8:
    case 16:
    case 28: list = &areas; break;
    case 64:
    case 128:
    case 192:
    case 256: list = &lines; break;
    case 512: list = &formulas; break;
    case 1024: list = &deltas; break;
    default: return false;
    }
    // The id must be both in the field's list and in the current reading. Otherwise noValueText is
    // shown, for example after the measurement was removed and before a relink.
    const AnaDataRecord* live = FindRecord(*list, shownAnaId) ? Reading().Find(shownAnaId) : nullptr;
    if (live == nullptr) {
        text = noValueText;
        return true;
    }
    std::u16string labelPart;
    // Spots add the item name only from the second item on. Lines and areas always name the item.
    // Formulas show only the record label. Deltas add the user part of the calculation block.
    if (label) {
        if (list == &spots)
            labelPart = live->label + u" " + (position > 0 ? item->name : std::u16string()) + u": ";
        else if (list == &lines || list == &areas)
            labelPart = live->label + u" " + item->name + u": ";
        else if (list == &formulas)
            labelPart = live->label + u": ";
        else
            labelPart = live->label + u" " + CalcBlock(*live).user + u": ";
    }
    LONG formatted = 0;
    text = labelPart + AnaValueText(item->itemId, live, formatted);
    // Only a formula hands its record back, so ApplyFormulaColor acts only for formulas. Otherwise
    // *shownRecord is left as the caller set it.
    if (list == &formulas) *shownRecord = live;
    return true;
}

// Puts back the colour read when the field was placed and clears colorApplied, then calls the
// selection's EndKey.
void CResultField::RestoreBaseColor()
{
    wordField.GetResult().GetFont().PutColor(static_cast<long>(baseColor));
    curColor = baseColor;
    colorApplied = 0;
    word.GetSelection().EndKey();
}

void CResultField::ApplyFormulaColor(const AnaDataRecord* formula)
{
    if (formula == nullptr) return;
    const qel::formula::FormulaBlock calc = CalcBlock(*formula);
    // A formula with kCalcOwnColor repaints only when its colour differs from curColor, so
    // repeated writes leave the font alone. A formula without the flag undoes an earlier colour.
    if ((calc.flags & kCalcOwnColor) != 0) {
        const auto color = calc.colour;
        if (color != curColor) {
            wordField.GetResult().GetFont().PutColor(static_cast<long>(color));
            colorApplied = 1;
            curColor = color;
            word.GetSelection().EndKey();
        }
    } else if (colorApplied) {
        RestoreBaseColor();
    }
}

// Picks one source in this order: an image or object-parameter value, then the selected text
// comment when textCmtFlag is set, then an isotherm, then a measurement. A _com_error ends the
// write quietly.
void CResultField::WriteValue()
{
    try {
        const bool label = contents.showLabel != 0;
        const LONG kind = contents.kind;
        if (kind == CFieldContents::FK_IMAGE || kind == CFieldContents::FK_OBJPARAMS) {
            const CItemList& list = kind == CFieldContents::FK_IMAGE ? contents.image : contents.objparams;
            const CItem* item = FirstSelected(list);
            // The result shows what the variable holds, also when no value is chosen.
            if (item == nullptr) {
                PutText(ResText(IDS_FIELD_NO_ITEM));
                return;
            }
            PutText((label ? item->name + u": " : std::u16string()) + ImageValueText(item->itemId) + u" ");
            return;
        }
        // A set textCmtFlag takes priority over the kind. The selected position is kept in
        // textCmtIndex for the next reload.
        if (contents.textCmtFlag) {
            for (std::size_t i = 0; i < textCmts.size(); ++i) {
                if (!textCmts[i].selected) continue;
                textCmtIndex = static_cast<LONG>(i);
                const TextCmtEntry& cmt = textCmts[i];
                PutText((label ? cmt.label + u": " : std::u16string()) + cmt.value + u" ");
                return;
            }
            PutText(noValueText);
            return;
        }
        if (contents.current == nullptr || kind == CFieldContents::FK_NONE || kind == CFieldContents::FK_TEXTCMTS) {
            PutText(noValueText);
            return;
        }
        if (kind == CFieldContents::FK_ISOTHERM) {
            // IsothermIndex gives the entry's position in isotherms. A negative index, meaning the
            // isotherm is gone, shows noValueText.
            const LONG index = IsothermIndex(shownAnaId);
            if (index < 0) {
                PutText(noValueText);
                return;
            }
            const CItemList& list = *contents.current;
            // Unless exactly one item is selected, the result is left as it is.
            if (list.CountSelected() != 1) return;
            int position = 0;
            const CItem* item = FirstSelected(list, &position);
            std::u16string text;
            if (label) {
                text = isotherms[static_cast<std::size_t>(index)].label;
                // As for spots, the item name is added only from the second item on.
                if (position > 0) text += u" " + item->name;
                text += u": ";
            }
            PutText(text + IsothermValueText(item->itemId, shownAnaId));
            return;
        }
        std::u16string text;
        const AnaDataRecord* formula = nullptr;
        if (!MeasurementText(text, &formula)) return;
        PutText(text);
        ApplyFormulaColor(formula);
    } catch (const _com_error&) {
    }
}

// ---- Placing and linking ----------------------------------------------------------------

bool CResultField::InsertInDocument(LONG rows, LONG columns)
{
    (void)rows;
    (void)columns;
    // The order of steps matters. The lists are refilled and handed to the dialog before it runs.
    // Only after OK is the variable created, the field bound to the active document and a
    // DOCVARIABLE field added at the selection. Cancel or a _com_error gives false.
    try {
        ReadUnits();
        ReloadAnalyses();
        ReloadTextComments();
        OfferToContents();
        if (RunContentsDialog(GetActiveWindow()) != IDOK) return false;
        const Word::_DocumentPtr doc = word.GetActiveDocument();
        const std::u16string name = VariableName(id);
        variable = doc.GetVariables().Add(name);
        BindTo(doc);
        const Word::RangePtr at = word.GetSelection().GetRange();
        wordField = doc.GetFields().Add(at, u"DOCVARIABLE " + name);
        // The font colour of the new result becomes the base colour that RestoreBaseColor returns
        // to.
        baseColor = static_cast<DWORD>(wordField.GetResult().GetFont().GetColor());
        // Nothing of a formula's own is applied yet.
        curColor = baseColor;
        colorApplied = 0;
        // Takes the dialog's choice as the shown measurement, derives the mask and link data from
        // it, then writes the value.
        shownAnaId = contents.analysisId;
        SetEventMask();
        RememberAnalysis();
        WriteValue();
        return true;
    } catch (const _com_error&) {
        return false;
    }
}

Word::FieldPtr CResultField::FindFieldByCode(std::u16string_view code) const
{
    // Searches the documents in SearchOrder. A field without a document of its own is bound to the
    // one where the code is found.
    for (const Word::_DocumentPtr& doc : SearchOrder()) {
        if (Word::FieldPtr f = FindFieldInDocument(doc, code)) {
            if (!ownDocument_) BindTo(doc);
            return f;
        }
    }
    return {};
}

Word::FieldPtr CResultField::FindFieldInDocument(const Word::_DocumentPtr& doc, std::u16string_view code) const
{
    // Walks the fields from Item(1) along GetNext, comparing codes without regard to case. An
    // empty collection gives no field.
    const auto walk = [&](Word::FieldsPtr fields) -> Word::FieldPtr {
        if (fields.GetCount() < 1) return {};
        for (Word::FieldPtr f = fields.Item(1); f; f = f.GetNext())
            if (win::WideCompareNoCase(f.GetCode().GetText(), code) == 0) return f;
        return {};
    };
    try {
        // Hidden bookmarks are made visible so that the \Page bookmark can be reached. The current
        // page's range is searched first, and the whole document only if nothing matches there.
        const Word::BookmarksPtr bookmarks = doc.GetBookmarks();
        bookmarks.PutShowHidden(VARIANT_TRUE);
        const Word::RangePtr page = bookmarks.Item(CComVariant(CComBSTR(u"\\Page"))).GetRange();
        if (Word::FieldPtr f = walk(page.GetFields())) return f;
    } catch (const _com_error&) {
        // The page cannot be read: the whole document is looked through all the same.
    }
    return walk(doc.GetFields());
}

bool CResultField::ChangeId(LONG oldId, LONG newId)
{
    // Moves the field from oldId to newId, running first any refresh left pending by an earlier
    // conversion. With a word field held and an unchanged id, nothing more is needed. The result
    // is whether a word field is held afterwards.
    try {
        if (needsRefresh) {
            RefreshAfterRenumber();
            needsRefresh = 0;
        }
        if (wordField && oldId == newId) return true;
        const std::u16string oldName = VariableName(oldId);
        const std::u16string newName = VariableName(newId);
        // A table that carries the old name as a bookmark is the older stored form.
        if (const Word::TablePtr table = FindTableByBookmark(oldName)) {
            const Word::_DocumentPtr doc = OwnDocument();
            // A single-cell table of an older version becomes a field showing the same
            // text until the next refresh writes the real value.
            variable = doc.GetVariables().Add(newName);
            const Word::RangePtr cell = table.Cell(1, 1).GetRange();
            std::u16string held = cell.GetText();
            // The cell-end mark \r\a is stripped, then everything from the last blank on is cut.
            // For example, "12.5 °C \r\a" becomes "12.5 °C " and then "12.5 °C".
            if (held.size() >= 2 && held.compare(held.size() - 2, 2, u"\r\a") == 0) held.resize(held.size() - 2);
            if (const std::size_t blank = held.rfind(u' '); blank != std::u16string::npos) held.resize(blank);
            // The cell is emptied and its bookmark deleted before the new field is added at the
            // table's start.
            cell.PutText(u"");
            ShownBookmarks().Item(CComVariant(CComBSTR(oldName))).Delete();
            const Word::RangePtr start = table.GetRange();
            start.Collapse(Word::wdCollapseStart);
            start.Select();
            wordField = doc.GetFields().Add(start, u"DOCVARIABLE " + newName);
            variable.PutValue(newName);
            // The code is rewritten to the full MERGEFORMAT form that FindFieldByCode looks for.
            wordField.GetCode().PutText(FieldCode(newId));
            // The old text stays shown until the needsRefresh pass at the next ChangeId writes the
            // real value.
            wordField.GetResult().PutText(held);
            needsRefresh = 1;
        } else {
            // Otherwise the field is found by its old code, and its code and variable move to the
            // new name. If no field is found, wordField stays empty and the call returns false.
            wordField = FindFieldByCode(FieldCode(oldId));
            if (wordField) {
                // The full switch, whatever the code held: the next relink looks for it.
                wordField.GetCode().PutText(FieldCode(newId));
                variable = OwnDocument().GetVariables().Item(CComVariant(CComBSTR(newName)));
            }
        }
        // id changes only when no _com_error was thrown before this point.
        id = newId;
    } catch (const _com_error&) {
    }
    return static_cast<bool>(wordField);
}

void CResultField::RefreshAfterRenumber()
{
    // Clears the lists and makes a linked field wait. The reload then refiles the records, letting
    // Relink restore the measurement, before the value is written.
    try {
        ReadUnits();
        for (AnaRecordList* list : {&spots, &lines, &areas, &isotherms, &deltas, &formulas}) list->clear();
        if (linked) ForgetShown();
        ReloadAnalyses();
        ReloadTextComments();
        WriteValue();
    } catch (const _com_error&) {
    }
}

// ---- Updates and the popup --------------------------------------------------------------

void CResultField::OnViewerUpdate(LONG nID, LONG lParam, LONG wParam, LONG nEvents, LONG nMsg)
{
    (void)nID;
    // Without an SDK, updates are ignored.
    if (!sdk) return;
    try {
        // A field that borrows a reading uses the lender's subscription through Reading(). Only a
        // field reading for itself re-reads here, once per update.
        if (lender_ == nullptr) {
            subscription.Read();
            ownReadingBehind_ = false;
        }
        // An image-wide update rebuilds whole lists. Other kinds act on the single record, with
        // wParam as its id and lParam as its type.
        if (nMsg == kUpdImage) {
            if (nEvents & kEvAnaRemoved) RefreshValues();
            if (nEvents & kEvAnaAdded) ReloadAnalyses();
        } else {
            if (nEvents & kEvAnaRemoved) OnAnaRemoved(wParam, lParam);
            if (nEvents & kEvAnaAdded) OnAnaAdded(wParam, lParam);
        }
        if (nEvents & kEvIsoRemoved) {
            if (nMsg == kUpdImage)
                isotherms.clear();
            else
                RemoveIsotherm(wParam);
        }
        if (nEvents & kEvIsoAdded) {
            // wParam -1 stands for every isotherm, so the whole list is read again.
            if (nMsg == kUpdImage || wParam == -1) {
                isotherms.clear();
                ReadIsothermEntries();
            } else {
                OnIsothermChanged(wParam, 0);
            }
        }
        bool rewrite = false;
        // Image or output changes re-read the units; the value is rewritten at the end.
        if (nEvents & (kEvImageBlock | kEv2000 | kEvOutput | kEvImgData)) {
            ReadUnits();
            rewrite = true;
        }
        if (nEvents & kEvTextCmts) ReloadTextComments();
        // eventMask filters by the shown kind. kUpdAnalysis rewrites only for the shown id, for
        // -1, or when nothing is shown. kUpdIsotherm also rewrites on a value change, and other
        // kinds always rewrite. For example, with shownAnaId 5, kUpdAnalysis for id 9 and no unit
        // bits writes nothing.
        if (nEvents & eventMask) {
            const bool shown = wParam == shownAnaId || wParam == -1 || shownAnaId == -1;
            if (nMsg == kUpdAnalysis)
                rewrite = rewrite || shown;
            else if (nMsg == kUpdIsotherm)
                rewrite = rewrite || shown || (nEvents & kEvAnaValue) != 0;
            else
                rewrite = true;
        }
        if (rewrite) WriteValue();
    } catch (const _com_error&) {
    }
}

void CResultField::BorrowReading(const CResultField* lender)
{
    // Shares another field's subscription only when both hold the same SDK object. Ending a borrow
    // marks the own reading as behind, so Reading() re-reads before the reading is used again.
    const bool lent = lender != nullptr && lender != this && sdk && lender->sdk == sdk;
    if (lender_ != nullptr && !lent) ownReadingBehind_ = true;
    lender_ = lent ? lender : nullptr;
}

// Only a field that reads for itself lends, so a borrower never lends its borrowed reading on.
bool CResultField::CanLendReading() const { return sdk && subscription.IsSubscribed() && lender_ == nullptr; }

const qel::anadata::CAnaDataSubscription& CResultField::Reading()
{
    if (lender_ != nullptr) return lender_->subscription;
    if (ownReadingBehind_) {
        subscription.Read();
        ownReadingBehind_ = false;
    }
    return subscription;
}

LONG CResultField::ShowPopUp(POINT point, HWND owner)
{
    // Runs a modal menu and returns the chosen command, or 0 when no menu could be made or nothing
    // was chosen. Borders and properties go back to the caller; contents and refresh are handled
    // here.
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr) return 0;
    const std::array<std::pair<UINT, UINT>, 4> entries{{{FIELD_CMD_BORDERS, IDS_TABLE_MENU_BORDERS},
                                                        {FIELD_CMD_PROPERTIES, IDS_TABLE_MENU_PROPERTIES},
                                                        {FIELD_CMD_CONTENTS, IDS_FIELD_MENU_CONTENTS},
                                                        {FIELD_CMD_REFRESH, IDS_TABLE_MENU_REBUILD}}};
    for (const auto& [command, text] : entries) {
        const std::u16string name = ResText(text);
        AppendMenuW(menu, MF_STRING, command, name.c_str());
    }
    const LONG chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, point.x, point.y, 0, owner, nullptr);
    DestroyMenu(menu);
    if (chosen != FIELD_CMD_CONTENTS && chosen != FIELD_CMD_REFRESH) return chosen;
    try {
        OfferToContents();
        // If the contents dialog is cancelled, nothing changes. Refresh goes straight to rewriting
        // with the current choice.
        if (chosen == FIELD_CMD_CONTENTS && RunContentsDialog(GetActiveWindow()) != IDOK) return chosen;
        // A formula colour is undone before the rewrite, so a choice that is no longer a coloured
        // formula shows in the base colour.
        if (colorApplied) {
            try {
                wordField.GetResult().GetFont().PutColor(static_cast<long>(baseColor));
                word.GetSelection().EndKey();
            } catch (const _com_error&) {
            }
            curColor = baseColor;
            colorApplied = 0;
        }
        shownAnaId = contents.analysisId;
        SetEventMask();
        RememberAnalysis();
        WriteValue();
    } catch (const _com_error&) {
    }
    return chosen;
}

// ---- Stored form ------------------------------------------------------------------------

void CResultField::LoadCommon(LONG fieldId, LONG kind, LONG analysisId, LONG position, LONG cmtIndex, LONG cmtFlag,
                              LONG showLabel)
{
    // Restores the stored choice: the current list follows from the kind, and the mask is derived
    // from that kind.
    id = fieldId;
    shownAnaId = analysisId;
    textCmtIndex = cmtIndex;
    contents.kind = kind;
    contents.current = contents.ListOfKind(kind);
    contents.textCmtFlag = cmtFlag;
    contents.analysisPosition = position;
    contents.analysisId = analysisId;
    SetEventMask();
    contents.showLabel = showLabel;
}

void CResultField::LoadRecord(const FieldRecord& record)
{
    // Version 0 means no record, so nothing is loaded. Link data exists from version 2 on; a
    // linked field starts out waiting, so the first matching record it reads relinks it.
    if (record.version == 0) return;
    RestoreList(contents.image, record.lists[FieldRecord::IMAGE]);
    RestoreList(contents.objparams, record.lists[FieldRecord::OBJPARAMS]);
    RestoreList(contents.spot, record.lists[FieldRecord::SPOT]);
    RestoreList(contents.line, record.lists[FieldRecord::LINE]);
    RestoreList(contents.area, record.lists[FieldRecord::AREA]);
    RestoreList(contents.isotherm, record.lists[FieldRecord::ISOTHERM]);
    RestoreList(contents.delta, record.lists[FieldRecord::DELTA]);
    RestoreList(contents.formula, record.lists[FieldRecord::FORMULA]);
    LoadCommon(record.id, record.kind, record.analysisId, record.listPosition, record.textCmtIndex,
               record.textCmtFlag, record.showLabel);
    if (record.version >= 2) {
        linked = record.linked ? 1 : 0;
        anaType = record.anaType;
        anaNumber = record.anaNumber;
        linkKind = record.linkKind;
        waitingRelink = linked;
    }
}

void CResultField::LoadLegacy(const LegacyFieldBlock& block)
{
    // The legacy block restores no formula list and no link data, and restores deltas only when
    // HasDelta says they are present.
    if (block.version == 0) return;
    RestoreList(contents.image, block.lists[LegacyFieldBlock::IMAGE]);
    RestoreList(contents.objparams, block.lists[LegacyFieldBlock::OBJPARAMS]);
    RestoreList(contents.spot, block.lists[LegacyFieldBlock::SPOT]);
    RestoreList(contents.line, block.lists[LegacyFieldBlock::LINE]);
    RestoreList(contents.area, block.lists[LegacyFieldBlock::AREA]);
    RestoreList(contents.isotherm, block.lists[LegacyFieldBlock::ISOTHERM]);
    if (block.HasDelta()) RestoreList(contents.delta, block.lists[LegacyFieldBlock::DELTA]);
    LoadCommon(block.id, block.kind, block.analysisId, block.listPosition, block.textCmtIndex, block.textCmtFlag,
               block.showLabel);
}

FieldRecord CResultField::StoreRecord()
{
    FieldRecord r;
    // Always writes version 2 with link data. analysisId is shownAnaId, which is -1 while a linked
    // field waits.
    r.version = 2;
    r.id = id;
    r.kind = contents.kind;
    r.analysisId = shownAnaId;
    r.listPosition = contents.analysisPosition;
    r.textCmtIndex = textCmtIndex;
    r.textCmtFlag = contents.textCmtFlag;
    r.showLabel = contents.showLabel;
    r.lists[FieldRecord::IMAGE] = StoreList(GetImageItems());
    r.lists[FieldRecord::OBJPARAMS] = StoreList(GetObjparamsItems());
    r.lists[FieldRecord::SPOT] = StoreList(GetSpotItems());
    r.lists[FieldRecord::LINE] = StoreList(GetLineItems());
    r.lists[FieldRecord::AREA] = StoreList(GetAreaItems());
    r.lists[FieldRecord::ISOTHERM] = StoreList(GetIsothermItems());
    // The delta and formula lists are read directly from contents, because they have no getters.
    r.lists[FieldRecord::DELTA] = StoreList(contents.delta);
    r.lists[FieldRecord::FORMULA] = StoreList(contents.formula);
    r.linked = static_cast<std::uint16_t>(linked ? 1 : 0);
    r.anaType = anaType;
    r.anaNumber = anaNumber;
    r.linkKind = linkKind;
    return r;
}
