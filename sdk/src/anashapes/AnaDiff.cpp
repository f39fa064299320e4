/*
 * The difference tool is a calculation whose expression subtracts one referenced value from
 * another, optionally inside abs. ExchangeImageItem turns the expression's first two references
 * into a fixed operand block and back; the block holds the kind, type, number and member of each
 * reference plus the abs flag. BuildFormulaText rebuilds the expression text from a decoded block
 * by finding the tools, image or isotherms again. UpdateReferencePoints picks, for up to two
 * references, the connector end nearest the tool's first vertex. OnAnalysisChanged names a tool
 * being removed so that UpdateReferencePoints leaves it out meanwhile.
 */
#include "anashapes/AnaDiff.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "QelAnalysis.h"
#include "QelDib.h"
#include "QelDocument.h"
#include "QelError.h"
#include "analysis/AnaItem.h"
#include "analysis/AnaToolContext.h"
#include "anashapes/ToolCommon.h"
#include "anatools/AnaLabel.h"
#include "archive/QelArchive.h"
#include "bytes/ByteCursor.h"
#include "formula/FormulaSyntax.h"
#include "isotherm/IsoList.h"
#include "isotherm/Isotherm.h"

using qel::formula::FOBJ_ANA;
using qel::formula::FOBJ_IR;
using qel::formula::FOBJ_ISO;
using qel::formula::FOBJ_TXT;
using qel::formula::FormulaExpr;
using qel::formula::FormulaToken;

namespace {

// The member keyword of a bit set: the name of its lowest bit as references write it.
std::u16string_view MemberKeyword(DWORD bits)
{
    // Zero has no lowest bit and would loop forever below, so it maps to name 0.
    if (bits == 0) return qel::formula::FormulaVarName(0);
    int index = 1;
    // The loop counts shifts to the lowest set bit, one-based: 0x8 shifts three times and gives
    // index 4.
    while (!(bits & 1u)) {
        bits >>= 1;
        ++index;
    }
    return qel::formula::FormulaVarName(index);
}

bool HasAbs(const FormulaExpr& expr)
{
    for (const FormulaToken& t : expr.postfix) {
        if (t.cls == qel::formula::FTC_FUNCTION && t.kind == qel::formula::FUNC_ABS) return true;
        for (const FormulaExpr& arg : t.args)
            if (HasAbs(arg)) return true;
    }
    return false;
}

CIsoList* IsoListOf(const CAnaToolContext* context)
{
    const CQelAnalysis* analysis = context ? context->GetAnalysis() : nullptr;
    const CQelDocument* doc = analysis ? analysis->GetDocument() : nullptr;
    auto* dib = doc ? dynamic_cast<CQelDib*>(doc->FindComponent(COMP_DIB)) : nullptr;
    return dib ? dib->GetIsoList() : nullptr;
}

// The tool of exactly this type that carries the number.
CAnaTool* FindOperandTool(const CAnaToolContext& context, LONG type, LONG number)
{
    // The first match in the context's id order wins; type and number together identify an
    // operand.
    for (const LONG id : context.GetIds()) {
        CAnaTool* tool = context.GetTool(id);
        if (tool && tool->GetType() == type && tool->GetNumber() == number) return tool;
    }
    return nullptr;
}

// Where a connector may end on an analysis: its points, or for a box and an ellipse the
// middles of the four sides (and a box's corners too).
std::vector<POINT> AnalysisCandidates(CAnaTool& tool)
{
    std::vector<POINT> pts;
    // Formula tools have no place to attach, and a tool without shape points gives no candidates
    // either.
    if (tool.GetType() == ANA_FORMULA || !tool.GetShapePoints(pts)) return {};
    const LONG type = tool.GetType();
    if ((type != ANA_BOX && type != ANA_ELLIPSE) || pts.size() != 2) return pts;
    // 64-bit arithmetic keeps differences and sums of LONG coordinates from overflowing, and the
    // at helper clamps the results back into LONG range.
    const std::int64_t x1 = pts[0].x, y1 = pts[0].y, x2 = pts[1].x, y2 = pts[1].y;
    const auto at = [](std::int64_t x, std::int64_t y) {
        return POINT{static_cast<LONG>(std::clamp<std::int64_t>(x, std::numeric_limits<LONG>::min(),
                                                                std::numeric_limits<LONG>::max())),
                     static_cast<LONG>(std::clamp<std::int64_t>(y, std::numeric_limits<LONG>::min(),
                                                                std::numeric_limits<LONG>::max()))};
    };
    // For (10,20) and (30,40), mx is 20 and my is 30. That gives top (20,20), right (30,30),
    // bottom (20,40) and left (10,30).
    const std::int64_t mx = x1 + std::llabs(x2 - x1) / 2;
    const std::int64_t my = y1 + std::llabs(y2 - y1) / 2;
    std::vector<POINT> out{at(mx, y1), at(x2, my), at(mx, y2), at(x1, my)};
    if (type == ANA_BOX) {
        out.push_back(at(x1, y1));
        out.push_back(at(x2, y2));
        out.push_back(at(x2, y1));
        out.push_back(at(x1, y2));
    }
    return out;
}

}  // namespace

// ---- the operand block --------------------------------------------------------------------

std::array<BYTE, DiffOperands::kBytes> DiffOperands::Encode() const
{
    // The field order here fixes the block layout, with each value written as 32 bits; Decode
    // reads it in exactly this order.
    qel::ByteWriter w;
    w.i32(absolute);
    for (LONG v : kind) w.i32(v);
    for (LONG v : type) w.i32(v);
    for (LONG v : number) w.i32(v);
    for (DWORD v : member) w.u32(v);
    std::array<BYTE, kBytes> out{};
    std::copy(w.data().begin(), w.data().end(), out.begin());
    return out;
}

DiffOperands DiffOperands::Decode(std::span<const BYTE, kBytes> bytes)
{
    // This mirrors Encode; any change to one must be made to the other.
    qel::ByteReader r(bytes);
    DiffOperands ops;
    ops.absolute = r.i32();
    for (LONG& v : ops.kind) v = r.i32();
    for (LONG& v : ops.type) v = r.i32();
    for (LONG& v : ops.number) v = r.i32();
    for (DWORD& v : ops.member) v = r.u32();
    return ops;
}

// ---- the tool -----------------------------------------------------------------------------

CAnaDiff::CAnaDiff(IAnaToolOwner* owner, const RECT& bounds, bool withLabel)
    : CShapeTool(owner, bounds, ANA_DIFF, withLabel, 0x1)
{
}

void CAnaDiff::Serialize(CQelArchive& ar)
{
    CDiffShape::Serialize(ar);
    CAnaCalc::Serialize(ar);
    qelshapes::SerializeToolLevel(ar, TAG_ANADIFF);
}

LONG CAnaDiff::LegacyLoad(CLegacyStream& stream)
{
    // A failure of the calculation record is passed on unchanged.
    const LONG r = CAnaCalc::LegacyLoad(stream);
    if (r != QERR_OK) return r;
    // A stream that ends here simply has no further record.
    (void)stream.SkipSizedBlock();
    return QERR_OK;
}

void CAnaDiff::OnAnalysisChanged(CAnaTool* tool, DWORD changes)
{
    if (!tool || !GetOwner()) return;
    // The removed id is set only while the base handler runs, and UpdateReferencePoints skips that
    // id. The previous value is then restored so nested notifications keep their own.
    const LONG old = m_nRemovedId;
    if (changes & ANACHG_REMOVED) m_nRemovedId = static_cast<LONG>(tool->GetItemId());
    CAnaCalc::OnAnalysisChanged(tool, changes);
    m_nRemovedId = old;
}

void CAnaDiff::CopyFrom(const CAnaTool& other)
{
    CAnaCalc::CopyFrom(other);
    const auto* diff = dynamic_cast<const CAnaDiff*>(&other);
    if (!diff) return;
    CopyToolAndShape(*diff);
    m_nSize = diff->m_nSize;
    EndTrack();
}

bool CAnaDiff::UsesAbs() const
{
    FormulaExpr expr;
    // An expression that does not parse counts as having no abs.
    if (qel::formula::ParseFormula(GetExpression(), expr) != 0) return false;
    return HasAbs(expr);
}

LONG CAnaDiff::ExchangeImageItem(CImageAnaItem* item, bool toTool)
{
    // Nothing is exchanged when the shape part fails or the owner is not an analysis item.
    if (CShapeTool::ExchangeImageItem(item, toTool) == 0) return 0;
    const auto* owner = dynamic_cast<const CAnaItem*>(GetOwner());
    if (!owner) return 0;
    if (toTool) {
        // Reading only stores the operands; BuildFormulaText turns them into expression text.
        m_operands = DiffOperands::Decode(item->operandBlock);
        return 1;
    }
    const CAnaToolContext* context = owner->GetContext();
    DiffOperands ops;
    std::size_t n = 0;
    // Only the first two analysis, image or isotherm references are kept; text and other
    // references are skipped without being counted.
    for (const FormulaToken* ref : References()) {
        if (n == 2) break;
        if (ref->objKind == FOBJ_ANA) {
            const CAnaTool* tool = context ? context->GetTool(ref->objId) : nullptr;
            // An operand that is gone ends the list.
            if (!tool) break;
            ops.kind[n] = DiffOperands::kAnalysis;
            ops.type[n] = tool->GetType();
            ops.number[n] = tool->GetNumber();
            ops.member[n] = ref->memberBit;
            ++n;
        } else if (ref->objKind == FOBJ_IR) {
            ops.kind[n] = DiffOperands::kImage;
            ops.member[n] = ref->memberBit;
            ++n;
        } else if (ref->objKind == FOBJ_ISO) {
            ops.kind[n] = DiffOperands::kIsotherm;
            ops.number[n] = ref->objId;
            ops.member[n] = ref->memberBit;
            ++n;
        }
    }
    // With fewer than two usable operands, the item's block stays as it was and the method reports
    // 0.
    if (n != 2) return 0;
    // An abs anywhere in the expression sets the flag, and BuildFormulaText then wraps the whole
    // difference in abs.
    if (UsesAbs()) ops.absolute = 1;
    item->operandBlock = ops.Encode();
    return 1;
}

void CAnaDiff::BuildFormulaText()
{
    // Without decoded operands, the current expression stays.
    if (!m_operands) return;
    const auto* owner = dynamic_cast<const CAnaItem*>(GetOwner());
    const CAnaToolContext* context = owner ? owner->GetContext() : nullptr;
    const DiffOperands& ops = *m_operands;
    // The result looks like abs([ana.<label>.<member>]-[ir.image.<member>]). An operand that
    // cannot be found, or an unknown kind, returns before the expression is set.
    std::u16string text;
    if (ops.absolute) text += u"abs(";
    for (std::size_t i = 0; i < 2; ++i) {
        text += u"[";
        switch (ops.kind[i]) {
        case DiffOperands::kAnalysis: {
            const CAnaTool* tool = context ? FindOperandTool(*context, ops.type[i], ops.number[i]) : nullptr;
            const CAnaLabel* label = tool ? tool->GetLabel() : nullptr;
            if (!label) return;
            text += u"ana.";
            // Labels may hold line breaks; these are removed for the reference text.
            text += qel::formula::WithoutLineBreaks(label->GetLabelText());
            break;
        }
        case DiffOperands::kImage:
            text += u"ir.image";
            break;
        case DiffOperands::kIsotherm: {
            CIsoList* list = IsoListOf(context);
            const CIsotherm* iso = list ? list->Find(ops.number[i]) : nullptr;
            if (!iso) return;
            text += u"iso.";
            text += iso->GetLabel();
            break;
        }
        default:
            return;
        }
        text += u".";
        text += MemberKeyword(ops.member[i]);
        text += u"]";
        if (i == 0) text += u"-";
    }
    if (ops.absolute) text += u")";
    (void)SetExpression(text, true);
}

void CAnaDiff::UpdateReferencePoints()
{
    const auto* owner = dynamic_cast<const CAnaItem*>(GetOwner());
    const CAnaToolContext* context = owner ? owner->GetContext() : nullptr;
    if (!context) return;
    std::vector<POINT> own;
    GetPoints(own);
    if (own.empty()) return;
    const POINT g = own.front();
    std::vector<POINT> found;
    for (const FormulaToken* ref : References()) {
        if (found.size() == 2) break;
        std::vector<POINT> candidates;
        switch (ref->objKind) {
        case FOBJ_ANA:
            // Id 0 and the tool being removed give no candidates, so they do not use up one of the
            // two slots.
            if (ref->objId != 0 && ref->objId != m_nRemovedId)
                if (CAnaTool* tool = context->GetTool(ref->objId)) candidates = AnalysisCandidates(*tool);
            break;
        case FOBJ_IR:
        case FOBJ_TXT:
            // Values of the image as a whole (and text comments) sit at its corner.
            candidates.push_back(POINT{0, 0});
            break;
        case FOBJ_ISO:
            // Isotherm references sit on the top edge, at the right of the tool's own bounds.
            candidates.push_back(POINT{CAnaShape::GetBounds().right, 0});
            break;
        default:
            break;
        }
        if (candidates.empty()) continue;
        const POINT* best = nullptr;
        double bestDist = 0.0;
        for (const POINT& c : candidates) {
            const double dx = static_cast<double>(c.x) - g.x;
            const double dy = static_cast<double>(c.y) - g.y;
            const double d = std::sqrt(dx * dx + dy * dy);
            // A strict less-than keeps the first of equally near candidates.
            if (!best || d < bestDist) {
                best = &c;
                bestDist = d;
            }
        }
        found.push_back(*best);
    }
    // Null is passed for each point not found, so zero, one or two points are set.
    SetReferencePoints(found.empty() ? nullptr : &found[0], found.size() > 1 ? &found[1] : nullptr);
}
