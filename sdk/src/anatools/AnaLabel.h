// The label of an analysis: a tool of its own (type 0x4000, without a label) whose shape is
// the text box beside its owner tool, showing the analysis name and optionally one value.
#pragma once

#include <string>
#include <vector>

#include "anatools/AnaTool.h"
#include "anatools/LabelShape.h"

namespace qelana {
inline constexpr DWORD kLabelTextTag = 1012;
}  // namespace qelana

class CAnaLabel : public CAnaTool, public CLabelShape {
public:
    CAnaLabel(IAnaToolOwner* owner, const RECT& bounds, CAnaTool* ownerTool);
    ~CAnaLabel() override;

    void Serialize(CQelArchive& ar) override;
    CAnaShape* GetShape() override { return this; }
    bool GetValue(DWORD, AnaValue&, CIRImage*) override { return false; }
    LONG Recalculate(CIRImage*, DWORD&) override { return 0; }
    LONG UpdateFromImage(CIRImage*, DWORD&) override { return 0; }
    std::u16string SetLabel(LONG) override { return {}; }
    void OnAnalysisChanged(CAnaTool* tool, DWORD changes) override;
    void SetColors(const CAnaColors& colors) override;
    // Nothing is drawn while the owner's shape is invisible.
    void Draw(CQelDC* pDC, const CViewTransform& vt, BOOL bWithHandles) override;
    // A spot, formula or difference owner hit at the point wins over its label.
    LONG HitTest(POINT pt) const override;

    // Stores a differing text; with `notify` the owner item is told change bit 0x800000.
    void SetLabelText(const std::u16string& text, bool notify);
    const std::u16string& GetLabelText() const { return m_labelText; }
    void ShowText(const std::u16string& text) { SetText(text); }
    CAnaTool* GetOwnerTool() const { return m_pOwnerTool; }
    // Anchor points from the owner's shape points (with the two other corners of a box or
    // ellipse); 0 without an owner or shape points, else 1.
    LONG Place(CAnaTool* ownerTool);
    // Places, then anchors the box at the anchor position under the point.
    void AnchorAt(CAnaTool* ownerTool, POINT pt);
    // The value part of the display text: ":", the member name and a blank (none for a
    // difference), and the value; empty without an image or value.
    std::u16string BuildValueText(DWORD member);

private:
    CAnaTool* m_pOwnerTool;
    LONG m_bInitialised = 0;
    std::u16string m_labelText;
};
