/*
 * Implements a formula analysis tool whose expression is parsed by `m_engine` and evaluated into
 * `m_block`, whose value, state and precision are what other tools read. References to other
 * analyses, the image, isotherms and text comments are first resolved to object ids; their current
 * values are then fetched into the tokens before the engine runs. `m_bResolved` records whether
 * every reference was found, and paths that miss an object clear it and leave the block state at 1
 * instead of a value. Referenced analyses get this tool as a dependent, so OnAnalysisChanged and
 * OnAnalysisAdded can react to their renames, removals and additions. Serialize, ReadCalcRecord
 * and LegacyLoad store or restore the expression and precision, converting older bracket syntax.
 */
#include "anatools/AnaCalc.h"

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "QelDib.h"
#include "QelError.h"
#include "QelImage.h"
#include "QelAnalysis.h"
#include "QelDocument.h"
#include "QelRecords.h"
#include "analysis/AnaItem.h"
#include "analysis/AnaToolContext.h"
#include "anashapes/AnaExchange.h"
#include "anashapes/ToolCommon.h"
#include "anatools/AnaLabel.h"
#include "archive/QelArchive.h"
#include "comments/TextCmtList.h"
#include "image/IRImage.h"
#include "isotherm/IsoList.h"
#include "isotherm/Isotherm.h"
#include "resmodule/ValueFormatter.h"
#include "util/IntlSettings.h"

using qel::formula::FOBJ_ANA;
using qel::formula::FOBJ_IR;
using qel::formula::FOBJ_ISO;
using qel::formula::FOBJ_TXT;
using qel::formula::FormulaBlock;
using qel::formula::FormulaToken;
using qel::formula::FRES_NUMERIC;
using qel::formula::FRES_TEXT;
using qel::formula::EqualsNoCase;
using qel::formula::WithoutLineBreaks;

namespace {

constexpr std::size_t kExpressionUnits = FormulaBlock::kExpressionUnits;
// The text of a comment operand holds at most this many characters.
constexpr std::size_t kCommentTextChars = 63;
// The expression of an older-stream record stands after this many bytes of its record.
constexpr std::size_t kLegacyExpressionOffset = 8;

// Takes the first character of the user's decimal and list separators; an empty setting keeps the
// FormulaSeparators default.
qel::formula::FormulaSeparators UserSeparators()
{
    const CIntlSettings::Values& intl = CIntlSettings::Get();
    qel::formula::FormulaSeparators s;
    if (!intl.decimalSep.empty()) s.decimal = intl.decimalSep[0];
    if (!intl.listSep.empty()) s.list = intl.listSep[0];
    return s;
}

// Drops both the numeric value and any text, so the operand holds no value.
void ClearOperand(FormulaToken& ref)
{
    ref.value = {};
    ref.textOperand = false;
    ref.text.clear();
}

// Also drops text left by an earlier text operand, so the token reads as numeric.
void SetOperand(FormulaToken& ref, double value, LONG state, LONG word)
{
    ref.value = {value, state, word};
    ref.textOperand = false;
    ref.text.clear();
}

}  // namespace

namespace qelana {

// Prefixes each bracket reference with its object kind: "[image.max]" becomes "[ir.image.max]",
// "[iso1.t]" becomes "[iso.iso1.t]", and anything else, including the three-letter name "iso",
// gets "ana.". Text outside brackets is copied as it stands, and a malformed reference returns the
// whole input unconverted.
std::u16string ConvertOldSyntax(std::u16string_view text)
{
    std::u16string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t open = text.find(u'[', i);
        if (open == std::u16string_view::npos) break;
        const std::size_t dot = text.find(u'.', open + 1);
        const std::size_t close = text.find(u']', open + 1);
        // A reference needs its "." inside its brackets.
        if (dot == std::u16string_view::npos || close == std::u16string_view::npos || dot > close)
            return std::u16string(text);
        const std::u16string_view name = text.substr(open + 1, dot - open - 1);
        out.append(text.substr(i, open + 1 - i));
        if (EqualsNoCase(name, u"image"))
            out.append(u"ir.");
        else if (name.size() >= 4 && EqualsNoCase(name.substr(0, 3), u"iso"))
            out.append(u"iso.");
        else
            out.append(u"ana.");
        out.append(text.substr(open + 1, close + 1 - (open + 1)));
        i = close + 1;
    }
    out.append(text.substr(std::min(i, text.size())));
    return out;
}

// Skips leading spaces and tabs, then collects digits with at most one decimal point, where ','
// also counts as a point; e.g. " 12,5 mm" yields 12.5, "1.2.3" yields 1.2, and "abc" gives false.
bool CommentNumber(std::u16string_view text, double& value)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
    std::u16string run;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= u'0' && c <= u'9') {
            run += c;
        } else if (c == u'.' || c == u',') {
            // The run ends where a second decimal point would begin, as the decimal
            // conversion of the run stops there.
            if (run.find(u'.') != std::u16string::npos) break;
            run += u'.';
        } else {
            break;
        }
    }
    if (run.empty()) return false;
    // A trailing point reads as the number before it.
    return qel::formula::ParseDecimal(run, value);
}

}  // namespace qelana

CAnaCalc::CAnaCalc(IAnaToolOwner* owner, const RECT& bounds, LONG type, bool withLabel)
    : CAnaTool(owner, bounds, type, withLabel), m_engine(UserSeparators())
{
    SetAllowedMembers(0x1);
}

CAnaItem* CAnaCalc::Item() const { return dynamic_cast<CAnaItem*>(GetOwner()); }

// Returns null when the tool has no owning item or the item has no context.
CAnaTool* CAnaCalc::FindTool(LONG id) const
{
    const CAnaItem* item = Item();
    return item && item->GetContext() ? item->GetContext()->GetTool(id) : nullptr;
}

// Follows item, context, analysis, document and DIB component in turn; any missing link gives
// null.
CIsoList* CAnaCalc::IsoList() const
{
    const CAnaItem* item = Item();
    const CQelAnalysis* analysis = item && item->GetContext() ? item->GetContext()->GetAnalysis() : nullptr;
    const CQelDocument* doc = analysis ? analysis->GetDocument() : nullptr;
    auto* dib = doc ? dynamic_cast<CQelDib*>(doc->FindComponent(COMP_DIB)) : nullptr;
    return dib ? dib->GetIsoList() : nullptr;
}

CTextCmtList* CAnaCalc::TextComments() const
{
    const CAnaItem* item = Item();
    const CQelAnalysis* analysis = item && item->GetContext() ? item->GetContext()->GetAnalysis() : nullptr;
    const CQelDocument* doc = analysis ? analysis->GetDocument() : nullptr;
    auto* image = doc ? dynamic_cast<CQelImage*>(doc->FindComponent(COMP_IMAGE)) : nullptr;
    return image ? &image->GetTextCmtList() : nullptr;
}

// Keeps the stored flag and the engine's angle mode in step.
void CAnaCalc::SetRadians(bool radians)
{
    m_bRadians = radians ? 1 : 0;
    m_engine.SetRadians(radians);
}

// The resolution flag and block are reset before parsing, so a parse error leaves an empty block;
// the display text is stored only on success, and update resolves at once.
LONG CAnaCalc::SetExpression(std::u16string_view text, bool update)
{
    m_bResolved = 0;
    m_block.Reset();
    const LONG r = m_engine.SetExpression(text, true);
    if (r != 0) return r;
    m_block.user = text;
    if (update) ResolveOperands();
    return 0;
}

// Walks depth-first from this formula's item through the items of the tools that depend on it;
// reaching the target means the target already depends on this formula. For example, if formula G
// on item B references this formula F, B is reached, so F may not reference B. `seen` stops the
// walk from looping on existing cycles.
bool CAnaCalc::WouldCloseRing(const CAnaItem& target) const
{
    const CAnaItem* self = Item();
    const CAnaToolContext* context = self ? self->GetContext() : nullptr;
    if (!context) return false;
    std::vector<const CAnaItem*> pending{self};
    std::set<const CAnaItem*> seen{self};
    while (!pending.empty()) {
        const CAnaItem* item = pending.back();
        pending.pop_back();
        for (const CAnaTool* tool : item->GetDependents()) {
            const CAnaItem* next = context->GetItem(static_cast<LONG>(tool->GetItemId()));
            if (!next || next == item) continue;  // the item's own tool and label
            if (next == &target) return true;
            if (seen.insert(next).second) pending.push_back(next);
        }
    }
    return false;
}

// Does nothing once resolved or without a context; the flag is set optimistically, and each failed
// reference clears it, while the loop still visits the rest.
void CAnaCalc::ResolveOperands()
{
    CAnaItem* self = Item();
    CAnaToolContext* context = self ? self->GetContext() : nullptr;
    if (m_bResolved || !context) return;

    m_bUsesImage = m_bUsesIso = m_bUsesText = m_bUsesAna = 0;
    m_bResolved = 1;
    // The dependencies of the previous resolution go.
    for (const LONG id : context->GetIds()) {
        // The clients of this item are removed from every other item first, so dependencies on
        // objects the new expression no longer names disappear.
        CAnaItem* other = context->GetItem(id);
        if (!other || other == self) continue;
        for (CAnaTool* client : self->GetClients()) other->RemoveDependent(client);
    }

    // A break inside the switch leaves only the switch, so one unresolved reference does not stop
    // the others from being looked up.
    for (FormulaToken* ref : m_engine.References()) {
        switch (ref->objKind) {
        case FOBJ_ANA: {
            m_bUsesAna = 1;
            CAnaTool* tool = context->FindByLabel(WithoutLineBreaks(ref->refName));
            CAnaItem* target = tool ? context->GetItem(static_cast<LONG>(tool->GetItemId())) : nullptr;
            // Refused: no such analysis, the formula itself, and an analysis that already
            // hears of this formula's changes (through any number of formulas).
            if (!target || target == self || WouldCloseRing(*target)) {
                m_bResolved = 0;
                break;
            }
            ref->objId = target->GetId();
            target->AddDependent(this);
            break;
        }
        case FOBJ_IR: m_bUsesImage = 1; break;
        case FOBJ_ISO: {
            CIsoList* list = IsoList();
            const CIsotherm* iso = list ? list->FindByLabel(ref->refName) : nullptr;
            if (!iso) {
                m_bResolved = 0;
                break;
            }
            ref->objId = iso->GetId();
            m_bUsesIso = 1;
            break;
        }
        case FOBJ_TXT: {
            CTextCmtList* comments = TextComments();
            const LONG index = comments ? comments->FindIndex(ref->refName) : -1;
            if (index < 0) {
                m_bResolved = 0;
                break;
            }
            ref->objId = index;
            m_bUsesText = 1;
            break;
        }
        default: break;
        }
    }

    // The block keeps state 1 unless the evaluation below replaces it.
    m_block.state = 1;
    if (!m_bResolved) return;
    UpdateOperands();
    // FetchImageOperands can clear the flag for a vanished isotherm or comment, so the flag is
    // checked again before evaluating.
    FetchImageOperands(self->GetImage());
    if (m_bResolved) RunEvaluation();
}

// For another formula it copies the numeric value with its precision or the text result; a block
// with neither flag leaves the operand untouched. Other tools are asked for the referenced member
// against this item's image, and failure or a missing tool clears the operand.
void CAnaCalc::FetchAnalysisOperand(FormulaToken& ref)
{
    CAnaTool* tool = FindTool(ref.objId);
    if (!tool) {
        ClearOperand(ref);
        return;
    }
    if (tool->GetType() & kCalcTypeMask) {
        const FormulaBlock& block = static_cast<CAnaCalc*>(tool)->GetBlock();
        if (block.flags & FRES_NUMERIC) {
            // The fourth word of a formula's value is its precision word.
            SetOperand(ref, block.value, block.state, static_cast<std::uint16_t>(block.precision));
        } else if (block.flags & FRES_TEXT) {
            ref.textOperand = true;
            ref.text = block.text;
        }
        return;
    }
    AnaValue v;
    const CAnaItem* self = Item();
    if (tool->GetValue(ref.memberBit, v, self ? self->GetImage() : nullptr))
        SetOperand(ref, v.value, v.state, v.word);
    else
        ClearOperand(ref);
}

// Refreshes only analysis operands; image, isotherm and comment operands come from
// FetchImageOperands.
void CAnaCalc::UpdateOperands()
{
    for (FormulaToken* ref : m_engine.References())
        if (ref->objKind == FOBJ_ANA) FetchAnalysisOperand(*ref);
}

// Returns at once when the expression uses no image, isotherm or comment; a passed image takes
// precedence over the item's own.
void CAnaCalc::FetchImageOperands(CIRImage* image)
{
    if (!m_bUsesImage && !m_bUsesIso && !m_bUsesText) return;
    const CAnaItem* self = Item();
    for (FormulaToken* ref : m_engine.References()) {
        switch (ref->objKind) {
        case FOBJ_IR: {
            CIRImage* img = image ? image : (self ? self->GetImage() : nullptr);
            if (!img) {
                ClearOperand(*ref);
                return;
            }
            AnaValue v;
            // Only a return value of exactly 1 counts as a value.
            if (img->GetImageValue(ref->memberBit, v) == 1)
                SetOperand(*ref, v.value, v.state, v.word);
            else
                ClearOperand(*ref);
            break;
        }
        case FOBJ_ISO: {
            CIsoList* list = IsoList();
            const CIsotherm* iso = list ? list->Find(ref->objId) : nullptr;
            // A removed isotherm clears the operand, unresolves the formula and runs AfterEvaluate
            // at once.
            if (!iso) {
                ClearOperand(*ref);
                m_bResolved = 0;
                AfterEvaluate();
                break;
            }
            double value = 0.0;
            LONG state = 0;
            if (iso->GetValue(ref->memberBit, value, state))
                SetOperand(*ref, value, state, 0);
            else
                ClearOperand(*ref);
            break;
        }
        case FOBJ_TXT: {
            CTextCmtList* comments = TextComments();
            std::u16string label;
            std::u16string text;
            // A comment that can no longer be read unresolves the formula but keeps the operand's
            // last value.
            if (!comments || comments->GetAt(ref->objId, label, text) != QERR_OK) {
                m_bResolved = 0;
                break;
            }
            double value = 0.0;
            // An empty comment has no value, a leading number such as "12 mm" becomes 12 unless it
            // is not finite, and other text becomes a text operand of at most 63 characters.
            if (text.empty()) {
                ClearOperand(*ref);
            } else if (qelana::CommentNumber(text, value)) {
                if (std::isfinite(value))
                    SetOperand(*ref, value, VSTATE_VALUE, 0);
                else
                    ClearOperand(*ref);
            } else {
                ref->textOperand = true;
                ref->text = text.substr(0, kCommentTextChars);
            }
            break;
        }
        default: break;
        }
    }
}

// The engine's return code is ignored, since the outcome is held in the block; AfterEvaluate
// always runs.
void CAnaCalc::RunEvaluation()
{
    (void)m_engine.Evaluate(m_block);
    AfterEvaluate();
}

// Evaluates whether or not resolution succeeded, with analysis and image operands refreshed first.
void CAnaCalc::Evaluate(CIRImage* image)
{
    UpdateOperands();
    FetchImageOperands(image);
    RunEvaluation();
}

// Only references to the changed tool's item are affected. A removal clears the operand and
// unresolves the formula, and a refetch request reloads it. Evaluation reruns only when a
// reference of a resolved formula was touched, and a rename also reports a value change to the
// item.
void CAnaCalc::OnAnalysisChanged(CAnaTool* tool, DWORD changes)
{
    CAnaItem* self = Item();
    if (!self || !tool) return;
    const LONG changedId = static_cast<LONG>(tool->GetItemId());
    const bool wasResolved = m_bResolved != 0;
    bool touched = false;
    bool renamed = false;
    for (FormulaToken* ref : m_engine.References()) {
        if (ref->objKind != FOBJ_ANA || ref->objId != changedId) continue;
        // A rename reaches a formula that still misses another of its objects too, or it
        // would never find this one again under its old name.
        if (changes & ANACHG_LABEL) {
            const CAnaLabel* label = tool->GetLabel();
            m_engine.RenameLabel(ref->refName, label ? std::u16string_view(label->GetLabelText()) : u"");
            m_block.stored = m_engine.GetExpression();
            m_block.user = m_engine.GetDisplayText();
            renamed = true;
        }
        if (!wasResolved) continue;
        touched = true;
        if (changes & ANACHG_REFETCH) FetchAnalysisOperand(*ref);
        if (changes & ANACHG_REMOVED) {
            ClearOperand(*ref);
            m_bResolved = 0;
        }
    }
    if (!wasResolved && !renamed) return;
    if (touched) RunEvaluation();
    self->Update(renamed ? (ANACHG_VALUE | ANACHG_DATA) : ANACHG_DATA);
}

// An unresolved formula retries, since the new analysis may carry a missing label; the item is
// told of a value change only when resolution now succeeds.
void CAnaCalc::OnAnalysisAdded(IAnaToolOwner*)
{
    if (m_bResolved) return;
    ResolveOperands();
    if (m_bResolved)
        if (CAnaItem* self = Item()) self->Update(ANACHG_VALUE);
}

// Image operands are refreshed here, but analysis operands are not; it always returns 0. An
// isotherm change counts as a value change only when the formula uses an isotherm.
LONG CAnaCalc::Recalculate(CIRImage* image, DWORD& changes)
{
    if (!m_bResolved) ResolveOperands();
    if (m_bResolved) FetchImageOperands(image);
    // An expression whose objects are not all found has no value, whatever its operands
    // held before.
    if (m_bResolved)
        (void)m_engine.Evaluate(m_block);
    else
        m_block.state = 1;
    if (m_bUsesIso && (changes & ANACHG_ISOTHERM)) changes |= ANACHG_VALUE;
    if (changes & ANACHG_AFTER_EVALUATE) AfterEvaluate();
    return 0;
}

// Ignores the member and image: it always reports the last evaluated value, state and precision.
bool CAnaCalc::GetValue(DWORD, AnaValue& out, CIRImage*)
{
    out = AnaValue{m_block.value, m_block.state, static_cast<std::uint16_t>(m_block.precision)};
    return true;
}

// Gives "Label:value", using "-" when no value can be formatted; the unit comes from the passed
// image, else from the object parameters.
std::u16string CAnaCalc::GetTooltipText(CIRImage* image)
{
    const CAnaLabel* label = GetLabel();
    if (!label) return u"Formula";
    std::u16string text = label->GetLabelText() + u":";
    AnaValue value;
    CValueFormatterW fmt;
    fmt.Init(true, true, 1, true);
    const LONG unit = image ? image->GetOutputType() : GetObjParams().GetOutputType();
    const char16_t* formatted =
        GetValue(0x1, value, image) ? fmt.Format({value.value, value.state}, static_cast<int>(unit)) : nullptr;
    text += formatted ? std::u16string_view(formatted) : std::u16string_view(u"-");
    return WithoutLineBreaks(text);
}

// After the base fills the record, its last FormulaBlock::kBytes + 4 bytes are overwritten with
// the word 1 and the encoded block; this assumes the encoding is exactly kBytes long, so the copy
// ends at the record's end.
LONG CAnaCalc::GetAnaData(std::span<std::uint8_t, qelana::kAnaDataRecordSize> record, CIRImage* image)
{
    const LONG r = CAnaTool::GetAnaData(record, image);
    qel::ByteWriter out;
    out.u32(1);  // the formula block is valid
    const auto block = m_block.Encode();
    out.bytes(block);
    std::memcpy(record.data() + (qelana::kAnaDataRecordSize - FormulaBlock::kBytes - 4), out.data().data(),
                out.size());
    return r;
}

// The caller's buffer must hold the whole encoded block.
bool CAnaCalc::GetFormulaBlock(std::uint8_t* block)
{
    if (!block) return false;
    const auto bytes = m_block.Encode();
    std::memcpy(block, bytes.data(), bytes.size());
    return true;
}

// Copies the radians flag and display text without resolving, so the copy has no value (state 1)
// until it is resolved in its own context.
void CAnaCalc::CopyFrom(const CAnaTool& other)
{
    CAnaTool::CopyFrom(other);
    const auto* calc = dynamic_cast<const CAnaCalc*>(&other);
    if (!calc) return;
    SetRadians(calc->GetRadians());
    (void)SetExpression(calc->GetDisplayText(), false);
    m_block.state = 1;
}

// Stores the engine's stored expression padded to kExpressionUnits, then the precision, as one
// record inside one object; on loading, records with other tags are ignored.
void CAnaCalc::Serialize(CQelArchive& ar)
{
    CAnaTool::Serialize(ar);
    if (ar.IsStoring()) {
        QelRecordWriter rec(kCalcRecordTag, kCalcRecordVersion);
        rec.out().fixedWideString(m_engine.GetExpression(), kExpressionUnits);
        rec.out().i16(m_block.precision);
        ar.WriteBeginObject();
        ar.WriteRecord(rec.bytes());
        ar.WriteEndObject();
        return;
    }
    ar.ReadObject([&](const QelRecord& rec) {
        if (rec.tag == kCalcRecordTag) ReadCalcRecord(rec);
    });
}

// Version 0 is skipped, version 1 lacks the two precision bytes, and versions below 3 use the old
// bracket syntax. An empty expression keeps the current one; otherwise precision starts at 1 until
// version 2 and later read it, and a parse error leaves an empty block.
void CAnaCalc::ReadCalcRecord(const QelRecord& rec)
{
    if (rec.version < 1) return;
    // The expression field is whole in every version; the precision follows from version 2.
    qelsdk::RequireRecordSize(rec, rec.version >= 2 ? kCalcRecordSize : kCalcRecordSize - 2);
    qel::ByteReader in = rec.fields();
    std::u16string text = in.fixedWideString(kExpressionUnits);
    if (rec.version < 3) text = qelana::ConvertOldSyntax(text);
    if (!text.empty()) {
        m_bResolved = 0;
        m_block.Reset();
        m_block.precision = 1;
        if (m_engine.SetExpression(text, false) == 0) {
            m_block.stored = m_engine.GetExpression();
            m_block.user = m_engine.GetDisplayText();
        }
    }
    if (rec.version >= 2) m_block.precision = in.i16();
}

// The shape data comes first, then a sized block whose expression starts 8 bytes in, limited by
// the block's length and kExpressionUnits; e.g. a 40-byte block gives 16 units. A parse error
// still returns QERR_OK with an empty block.
LONG CAnaCalc::LegacyLoad(CLegacyStream& stream)
{
    CAnaShape* shape = GetShape();
    if (!shape) return QERR_ARCHIVE_FORMAT;
    if (const LONG r = qelshapes::LegacyLoad(stream, [&](const CAnaLegacyRecord& rec) {
            qelana::ApplyLegacy(*this, *shape, rec, false);
        });
        r != QERR_OK)
        return r;
    std::vector<std::uint8_t> block;
    if (const LONG r = stream.ReadSizedBlock(block); r != QERR_OK) return r;
    qel::ByteReader in(block);
    if (!in.skip(kLegacyExpressionOffset)) return QERR_ARCHIVE_FORMAT;
    const std::size_t units = std::min(in.remaining() / 2, kExpressionUnits);
    const std::u16string text = qelana::ConvertOldSyntax(in.fixedWideString(units));
    // The oldest syntax is written with "." and ",", whatever the user's settings are.
    m_bResolved = 0;
    m_block.Reset();
    if (m_engine.SetExpression(text, false) == 0) {
        m_block.stored = m_engine.GetExpression();
        m_block.user = m_engine.GetDisplayText();
    }
    return QERR_OK;
}
