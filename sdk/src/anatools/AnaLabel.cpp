/*
 * Keeps an analysis label in step with its owner tool. The owner's change notices drive it: the
 * first data notice sets the name and the anchors, each data notice rebuilds the text from the
 * name and the owner's value, and label or added notices reset both. Anchors come from the owner's
 * shape points. Drawing and hit testing defer to the owner's shape before the text box's own. The
 * label's text is stored in an object of its own after the shape's data.
 */
#include "anatools/AnaLabel.h"

#include "QelRecords.h"

CAnaLabel::CAnaLabel(IAnaToolOwner* owner, const RECT& bounds, CAnaTool* ownerTool)
    : CAnaTool(owner, bounds, ANA_LABEL, false), m_pOwnerTool(ownerTool)
{
    // The text box's own rectangle also takes the given bounds, besides the copy the tool base
    // keeps.
    m_rcBounds = bounds;
}

CAnaLabel::~CAnaLabel() = default;

void CAnaLabel::SetColors(const CAnaColors& colors)
{
    // Style 0 hides the label, and every other style shows it.
    SetVisible(colors.style != 0);
    SetSolidFill(colors.solidFill != 0);
    SetColor(colors.labelTextColor);
    SetBackColor(colors.labelBackColor);
    SetSolidBackground(colors.solidLabelBack != 0);
    SetFontSize(static_cast<LONG>(colors.labelFontSize), true);
}

void CAnaLabel::SetLabelText(const std::u16string& text, bool notify)
{
    // An unchanged text returns here, so the owner hears nothing for it.
    if (text == m_labelText) return;
    m_labelText = text;
    // The notice names the owner tool when there is one, so the item treats it as a change of the
    // measurement.
    if (notify && GetOwner()) GetOwner()->OnToolChanged(m_pOwnerTool ? m_pOwnerTool : this, ANACHG_LABEL);
}

LONG CAnaLabel::Place(CAnaTool* ownerTool)
{
    std::vector<POINT> points;
    // An owner without points yet (a stored measurement gets its number before its points)
    // gives no anchors; anchoring against none would free the label for good and leave it
    // at the image's corner.
    if (!ownerTool || !ownerTool->GetShapePoints(points) || points.empty()) return 0;
    const LONG type = ownerTool->GetType();
    // Two points span the rectangle, so the other two corners are added. For example, (10,20) and
    // (50,80) add (50,20) and (10,80).
    if ((type == ANA_ELLIPSE || type == ANA_BOX) && points.size() == 2) {
        const POINT a = points[0];
        const POINT b = points[1];
        points.push_back(POINT{b.x, a.y});
        points.push_back(POINT{a.x, b.y});
    }
    SetAnchors(points);
    return 1;
}

void CAnaLabel::AnchorAt(CAnaTool* ownerTool, POINT pt)
{
    Place(ownerTool);
    LONG type = 0;
    LONG index = 0;
    // A point over no anchor leaves the label on the anchors just set, without moving it.
    if (!HitAnchor(pt, type, index)) return;
    PlaceAtAnchor(type, index, false);
}

std::u16string CAnaLabel::BuildValueText(DWORD member)
{
    if (!m_pOwnerTool) return {};
    CIRImage* image = GetOwner() ? GetOwner()->GetImage() : nullptr;
    return m_pOwnerTool->BuildValueText(member, image);
}

void CAnaLabel::OnAnalysisChanged(CAnaTool* tool, DWORD changes)
{
    if (!tool || tool != m_pOwnerTool) return;
    if (changes & ANACHG_DATA) {
        // On the first data notice the name is shown and the anchors are set, since a loaded label
        // has neither until then.
        if (!m_bInitialised) {
            m_bInitialised = 1;
            SetText(m_labelText);
            Place(m_pOwnerTool);
        }
        const DWORD member = m_pOwnerTool->GetValueMember();
        SetText(member ? m_labelText + BuildValueText(member) : m_labelText);
    }
    // This runs after the data branch, so when both kinds of bits arrive the text ends as the name
    // alone.
    if (changes & (ANACHG_ADDED | ANACHG_LABEL)) {
        SetText(m_labelText);
        Place(m_pOwnerTool);
    }
    if ((changes & ANACHG_VALUE) && m_bInitialised) Place(m_pOwnerTool);
}

void CAnaLabel::Draw(CQelDC* pDC, const CViewTransform& vt, BOOL bWithHandles)
{
    if (m_pOwnerTool) {
        const CAnaShape* ownerShape = m_pOwnerTool->GetShape();
        if (ownerShape && !ownerShape->IsVisible()) return;
    }
    CLabelShape::Draw(pDC, vt, bWithHandles);
}

LONG CAnaLabel::HitTest(POINT pt) const
{
    if (m_pOwnerTool) {
        const LONG type = m_pOwnerTool->GetType();
        if (type == ANA_SPOT || type == ANA_FORMULA || type == ANA_DIFF) {
            const CAnaShape* ownerShape = m_pOwnerTool->GetShape();
            if (ownerShape && ownerShape->HitTest(pt) != HANDLE_NONE) return HANDLE_NONE;
        }
    }
    return CLabelShape::HitTest(pt);
}

void CAnaLabel::Serialize(CQelArchive& ar)
{
    CLabelShape::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteBeginObject();
        qelsdk::WriteBareRecord(ar, kLabelTag, 1);
        qelsdk::WriteBareRecord(ar, qelana::kLabelTextTag, 0);
        ar.WriteRecord(qel::CStringRecord(m_labelText).Bytes());
        ar.WriteEndObject();
        return;
    }
    bool textNext = false;
    ar.ReadObject([&](const QelRecord& rec) {
        // The string counts only when it is the record right after the text tag record.
        if (textNext && rec.tag == TAG_STRING && rec.version != 0) {
            m_labelText = qel::CStringRecord::FromRecord(rec).Text();
            SetLoadedText(m_labelText);
        }
        textNext = rec.tag == qelana::kLabelTextTag;
    });
}
