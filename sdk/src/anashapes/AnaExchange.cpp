/*
 * Converts between a live tool with its shape and the two stored forms: the image item, in both
 * directions, and the decoded legacy record. Each function works on the tool and shape it is
 * given, which may be one object, as CAnaLine passes itself twice.
 */
#include "anashapes/AnaExchange.h"

#include "anageom/AnaShape.h"
#include "anashapes/ToolCommon.h"
#include "anatools/AnaLabel.h"
#include "image/IRImage.h"

namespace qelana {

namespace {

// The label's text is drawn in its shape colour.
void SetLabelColors(CAnaLabel& label, COLORREF text, COLORREF back, LONG solid)
{
    label.SetColor(text);
    label.SetBackColor(back);
    label.SetSolidBackground(solid != 0);
}

}  // namespace

void ToolToItem(CAnaTool& tool, CAnaShape& shape, CImageAnaItem& item)
{
    item.nType = tool.GetType();
    item.nNumber = tool.GetNumber();
    shape.GetPoints(item.points);
    // Own parameters are written only when the tool overrides one; otherwise the item's objParams
    // and bOwnObjParams keep what they held.
    if (tool.AnyOverride()) {
        item.objParams = tool.GetObjParams();
        item.bOwnObjParams = 1;
    }
    item.bShowMax = tool.ShowMaxMarker() ? 1 : 0;
    item.bShowMin = tool.ShowMinMarker() ? 1 : 0;
    const AnaDisplayBlock& d = tool.GetDisplayBlock();
    // The display block becomes all its i16 words, then all its u32 dwords, copied to the front of
    // item.displayBlock; ItemToTool reads them back in the same order.
    qel::ByteWriter w;
    for (std::int16_t v : d.words) w.i16(v);
    for (DWORD v : d.dwords) w.u32(v);
    std::copy(w.data().begin(), w.data().end(), item.displayBlock.begin());
    if (CAnaLabel* label = tool.GetLabel()) {
        item.label = label->GetLabelText();
        item.SetColors(label->SolidBackground() ? 1 : 0, shape.GetColor(), label->GetColor(),
                       label->GetBackColor());
    }
}

void ItemToTool(CAnaTool& tool, CAnaShape& shape, const CImageAnaItem& item, bool& showMax, bool& showMin)
{
    // The number is stored with the default label; a stored text then replaces it.
    (void)tool.SetLabel(item.nNumber);
    // An item with empty label text leaves the default label text and its colours unchanged.
    if (CAnaLabel* label = tool.GetLabel(); label && !item.label.empty()) {
        label->SetLabelText(item.label, false);
        SetLabelColors(*label, item.labelTextColor, item.labelBackColor, item.bSolidLabel);
    }
    if (item.bOwnObjParams) {
        // The item's override bits pick separately which of its emission, distance and reflection
        // parameters the tool takes.
        const LONG bits = item.objParams.GetOverrides();
        qelshapes::TakeOverrides(tool, item.objParams, (bits & ITEM_OVERRIDE_EMISS) != 0, (bits & ITEM_OVERRIDE_DIST) != 0,
                      (bits & ITEM_OVERRIDE_REFL) != 0);
    }
    showMax = showMax || item.bShowMax != 0;
    showMin = showMin || item.bShowMin != 0;
    AnaDisplayBlock d;
    qel::ByteReader r(item.displayBlock);
    for (std::int16_t& v : d.words) v = r.i16();
    for (DWORD& v : d.dwords) v = r.u32();
    tool.SetDisplayBlock(d);
    shape.SetColor(item.shapeColor);
    // A polygon gives its points closed (the first vertex again at the end) and is saved
    // that way; taking the closing point as a vertex would add one at every save.
    std::vector<POINT> points = item.points;
    // The size check keeps short lists whole; points (0,0),(5,0),(5,5),(0,0) become three
    // vertices.
    if (item.nType == ANA_POLYGON && points.size() > 2 && points.back().x == points.front().x &&
        points.back().y == points.front().y)
        points.pop_back();
    (void)shape.SetPoints(points);
}

void ApplyLegacy(CAnaTool& tool, CAnaShape& shape, const CAnaLegacyRecord& rec, bool bColorFirst)
{
    // A record of version zero changes nothing at all.
    if (rec.nVersion == 0) return;
    (void)tool.SetLabel(rec.nNumber);
    CAnaLabel* label = tool.GetLabel();
    if (label) {
        label->SetLabelText(rec.label, false);
        // Only the solid-background flag comes from the record here; the text and back colours
        // stay until bLabelColors supplies them below.
        SetLabelColors(*label, label->GetColor(), label->GetBackColor(), rec.bSolidLabel);
    }
    if (rec.bAnyOverride) {
        // Starting from the tool's current parameters means that only the flagged ones are
        // replaced.
        CQelObjParams params(tool.GetObjParams());
        if (rec.bOverrideEmiss) (void)params.SetEmissivity(rec.fEmissivity);
        if (rec.bOverrideRefl) (void)params.SetAmbTemp(rec.fReflKelvin);
        if (rec.bOverrideDist) (void)params.SetDistance(rec.fDistance);
        qelshapes::TakeOverrides(tool, params, rec.bOverrideEmiss != 0, rec.bOverrideDist != 0, rec.bOverrideRefl != 0);
    } else {
        // A record without overrides makes the tool follow the image again.
        const CQelObjParams params(tool.GetObjParams());
        qelshapes::TakeOverrides(tool, params, false, false, false);
    }
    if (bColorFirst) shape.SetColor(rec.shapeColor);
    (void)shape.SetPoints(rec.points);
    if (!bColorFirst) shape.SetColor(rec.shapeColor);
    // The label position and colours are taken only when the record flags them as present.
    if (label && rec.bLabelPos) label->AnchorAt(&tool, rec.labelPos);
    if (label && rec.bLabelColors) SetLabelColors(*label, rec.labelTextColor, rec.labelBackColor, rec.bSolidLabel);
}

}  // namespace qelana
