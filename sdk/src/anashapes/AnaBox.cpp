/*
 * The box tool measures the rectangle spanned by its first two points. Recalculate gets statistics
 * and extremum positions from the image, and GetFreqTable gets its histogram. GetValue answers
 * statistics, parameters, the first point and the size. Recalculate creates the markers only when
 * they are first needed and attaches them to the shape as sub-shapes.
 */
#include "anashapes/AnaBox.h"

#include "QelError.h"
#include "anashapes/ToolCommon.h"
#include "archive/QelArchive.h"
#include "image/IRImage.h"

CAnaBox::CAnaBox(IAnaToolOwner* owner, const RECT& bounds, bool withLabel)
    : CShapeTool(owner, bounds, ANA_BOX, withLabel, kBoxMembers)
{
}

// The markers are detached first because they are destroyed with this object's members, before the
// shape base that points at them.
CAnaBox::~CAnaBox() { SetSubShapes(nullptr, nullptr); }

void CAnaBox::Serialize(CQelArchive& ar)
{
    CAnaShape::Serialize(ar);
    CAnaTool::Serialize(ar);
    qelshapes::SerializeToolLevel(ar, TAG_ANABOX);
}

LONG CAnaBox::Recalculate(CIRImage* image, DWORD& /*changes*/)
{
    const RECT& bounds = CAnaShape::GetBounds();
    if (ShowMaxMarker() && !m_pMax) m_pMax = std::make_unique<CExtremumMarker>(1, bounds);
    if (ShowMinMarker() && !m_pMin) m_pMin = std::make_unique<CExtremumMarker>(0, bounds);
    SetSubShapes(m_pMax.get(), m_pMin.get());
    if (!image) return QERR_OUT_OF_RANGE;
    std::vector<POINT> pts;
    GetPoints(pts);
    if (pts.size() < 2) return QERR_FAILED;
    // Points beyond the second are ignored, and the two corners are used in stored order without
    // being sorted.
    const RECT rect{pts[0].x, pts[0].y, pts[1].x, pts[1].y};
    RegionExtrema ex;
    ex.wantMax = m_pMax != nullptr;
    ex.wantMin = m_pMin != nullptr;
    const LONG r = image->MeasureRect(rect, &Values(), AnyOverride() ? &GetObjParams() : nullptr, &ex);
    if (ex.foundMax) m_pMax->AddPoint(ex.maxAt, FALSE);
    if (ex.foundMin) m_pMin->AddPoint(ex.minAt, FALSE);
    return r;
}

bool CAnaBox::GetValue(DWORD member, AnaValue& out, CIRImage* image)
{
    if (qelshapes::StatisticValue(*this, member, out)) return true;
    if (qelshapes::ParamValue(*this, member, out, image)) return true;
    std::vector<POINT> pts;
    GetPoints(pts);
    if (!pts.empty() && member == 0x4000) return qelshapes::Valid(out, pts[0].x);
    if (!pts.empty() && member == 0x8000) return qelshapes::Valid(out, pts[0].y);
    // The size counts both corners: points (10,20) and (30,40) give a width of 30 - 10 + 1 = 21.
    if (pts.size() >= 2 && member == VM_WIDTH) return qelshapes::Valid(out, pts[1].x - pts[0].x + 1);
    if (pts.size() >= 2 && member == VM_HEIGHT) return qelshapes::Valid(out, pts[1].y - pts[0].y + 1);
    return false;
}

LONG CAnaBox::GetFreqTable(QelFreqTable& table, CIRImage* image)
{
    if (!image) return QERR_OUT_OF_RANGE;
    std::vector<POINT> pts;
    GetPoints(pts);
    if (pts.size() < 2) return QERR_FAILED;
    const RECT rect{pts[0].x, pts[0].y, pts[1].x, pts[1].y};
    return image->GetRectHistogram(table, rect, AnyOverride() ? &GetObjParams() : nullptr);
}

void CAnaBox::CopyFrom(const CAnaTool& other)
{
    const auto* box = dynamic_cast<const CAnaBox*>(&other);
    // Another tool type gets only the common tool copy, with no shape or box settings.
    if (!box) {
        CAnaTool::CopyFrom(other);
        return;
    }
    CopyToolAndShape(*box);
    m_nSize = box->m_nSize;
    // Only the flags are copied; the markers themselves are made by the next Recalculate.
    SetMarkerFlags(box->ShowMaxMarker(), box->ShowMinMarker());
    SetDisplayBlock(box->GetDisplayBlock());
    EndTrack();
}

