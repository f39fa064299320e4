/*
 * Measures area tools over pixel runs. Measure creates the extremum markers that the flags request
 * and hangs them on the shape. It then measures the given runs into the measurement block and
 * moves the markers to the extrema that were found. The runs pointer is kept for GetFreqTable, so
 * a frequency table depends on the last Measure call.
 */
#include "anashapes/AnaArea.h"

#include "QelError.h"
#include "anashapes/ToolCommon.h"
#include "image/IRImage.h"

CAnaArea::CAnaArea(IAnaToolOwner* owner, const RECT& bounds, LONG type, bool withLabel)
    : CAnaTool(owner, bounds, type, withLabel)
{
}

CAnaArea::~CAnaArea() = default;

void CAnaArea::Serialize(CQelArchive& ar)
{
    CAnaTool::Serialize(ar);
    qelshapes::SerializeToolLevel(ar, TAG_ANAAREA);
}

LONG CAnaArea::Measure(CIRImage* image, const std::vector<AnaSpan>* spans)
{
    CAnaShape* shape = GetShape();
    const RECT bounds = shape ? shape->GetBounds() : RECT{0, 0, 0, 0};
    // Each marker is made only once, sized to the shape's bounds at that moment. Clearing a flag
    // later does not remove a marker that already exists.
    if (ShowMaxMarker() && !m_pMax) m_pMax = std::make_unique<CExtremumMarker>(1, bounds);
    if (ShowMinMarker() && !m_pMin) m_pMin = std::make_unique<CExtremumMarker>(0, bounds);
    if (shape) shape->SetSubShapes(m_pMax.get(), m_pMin.get());
    if (!image) return QERR_OUT_OF_RANGE;
    // The pointer is stored before the null check, so a null list also clears what GetFreqTable
    // will use. GetFreqTable dereferences this pointer later, so the caller's vector has to stay
    // alive until the next Measure.
    m_pSpans = spans;
    if (!spans) return QERR_FAILED;
    RegionExtrema ex;
    ex.wantMax = m_pMax != nullptr;
    ex.wantMin = m_pMin != nullptr;
    const LONG r = image->MeasureSpans(*spans, &Values(), AnyOverride() ? &GetObjParams() : nullptr, &ex);
    if (ex.foundMax) m_pMax->AddPoint(ex.maxAt, FALSE);
    if (ex.foundMin) m_pMin->AddPoint(ex.minAt, FALSE);
    return r;
}

LONG CAnaArea::GetFreqTable(QelFreqTable& table, CIRImage* image)
{
    if (!image) return QERR_OUT_OF_RANGE;
    if (!m_pSpans) return QERR_FAILED;
    return image->GetSpanHistogram(table, *m_pSpans, AnyOverride() ? &GetObjParams() : nullptr);
}

bool CAnaArea::GetValue(DWORD member, AnaValue& out, CIRImage* image)
{
    if (qelshapes::StatisticValue(*this, member, out)) return true;
    if (qelshapes::ParamValue(*this, member, out, image)) return true;
    std::vector<POINT> pts;
    if (CAnaShape* shape = GetShape()) shape->GetPoints(pts);
    // Statistics and parameters are checked first; only if neither answers do these members give
    // the first point's coordinates.
    if (!pts.empty() && member == 0x4000) return qelshapes::Valid(out, pts[0].x);
    if (!pts.empty() && member == 0x8000) return qelshapes::Valid(out, pts[0].y);
    if (member == VM_WIDTH || member == VM_HEIGHT) {
        LONG w = 0;
        LONG h = 0;
        if (!AreaSize(w, h)) return false;
        return qelshapes::Valid(out, member == VM_WIDTH ? w : h);
    }
    return false;
}
