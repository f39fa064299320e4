#include "ZoomRect.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "QelDocument.h"
#include "QelRecords.h"
#include "util/Saturate.h"

namespace {

constexpr DWORD kFlagRecordSize = 24;
// Bit 0x1 of the document's disabled-items word switches zooming off.
constexpr DWORD kDisableZoom = 0x1;

// The view and the image size may come from a stored file, and pan points from the host:
// the arithmetic on them is done in 64 bits and saturated back, so no value overflows.
using Wide = std::int64_t;

LONG Narrow(Wide v) { return static_cast<LONG>(std::clamp<Wide>(v, INT32_MIN, INT32_MAX)); }

struct WideRect {
    Wide left, top, right, bottom;

    explicit WideRect(const RECT& rc) : left(rc.left), top(rc.top), right(rc.right), bottom(rc.bottom) {}
    RECT Narrowed() const { return RECT{Narrow(left), Narrow(top), Narrow(right), Narrow(bottom)}; }
    void Offset(Wide dx, Wide dy)
    {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
};

// A point lies inside a rectangle when left <= x < right and top <= y < bottom.
bool PointInside(const RECT& rc, Wide x, Wide y)
{
    return rc.left <= x && x < rc.right && rc.top <= y && y < rc.bottom;
}

// Keeps the view's size and moves it so that it starts at or after the bounds' left and
// top and ends at or before their right and bottom, the later rule winning when the view
// is larger than the bounds. A view whose corners both lie inside is left alone.
RECT ShiftInside(const RECT& bounds, WideRect v)
{
    if (PointInside(bounds, v.left, v.top) && PointInside(bounds, v.right, v.bottom)) return v.Narrowed();
    if (v.left < bounds.left) v.Offset(bounds.left - v.left, 0);
    if (v.top < bounds.top) v.Offset(0, bounds.top - v.top);
    if (v.right > bounds.right) v.Offset(bounds.right - v.right, 0);
    if (v.bottom > bounds.bottom) v.Offset(0, bounds.bottom - v.bottom);
    return v.Narrowed();
}

LONG Round(double x) { return qelsdk::SaturateRound<LONG>(x); }

}  // namespace

CZoomRect::CZoomRect(CQelDocument* doc) : m_pDoc(doc) {}

void CZoomRect::Serialize(CQelArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteBeginObject();
        QelRecordWriter w(TAG_COMPONENT, 1);
        w.out().u32(m_bZoomActive);
        const auto flag = w.bytes();
        ar.WriteRecord(flag);
        const auto view = qel::MakeRectRecord(m_rcView);
        ar.WriteRecord(view);
        const auto size = qel::MakePointRecord(POINT{m_nImageWidth, m_nImageHeight});
        ar.WriteRecord(size);
        ar.WriteEndObject();
        return;
    }
    ar.ReadObject([&](const QelRecord& rec) {
        if (rec.tag == TAG_COMPONENT) {
            // An older flag record carries nothing this version reads.
            if (rec.version < 1) return;
            qelsdk::RequireRecordSize(rec, kFlagRecordSize);
            qel::ByteReader r = rec.fields();
            const DWORD flag = r.u32();
            if (r.failed()) qelsdk::ThrowArchiveFormat();
            m_bZoomActive = flag;
        } else if (rec.tag == TAG_RECT) {
            m_rcView = qel::ReadRectRecord(rec);
        } else if (rec.tag == TAG_POINT) {
            const POINT pt = qel::ReadPointRecord(rec);
            m_nImageWidth = pt.x;
            m_nImageHeight = pt.y;
        }
    });
}

LONG CZoomRect::Reset()
{
    m_bZoomActive = 0;
    m_bPanStarted = 0;
    m_rcView = RECT{0, 0, 0, 0};
    m_nImageWidth = 0;
    m_nImageHeight = 0;
    m_ptLastPan = POINT{0, 0};
    return 0;
}

LONG CZoomRect::SetZoom(float factor, const RECT& bounds, float panX, float panY)
{
    const bool disabled = m_pDoc && (m_pDoc->GetDisabledItems() & kDisableZoom) != 0;
    const Wide wb = Wide{bounds.right} - bounds.left;
    const Wide hb = Wide{bounds.bottom} - bounds.top;
    // An image without width or height has nothing to zoom into.
    if (disabled || !(factor > 1.0f) || wb <= 0 || hb <= 0) return Reset();

    const float g = 1.0f / factor;
    RECT view{bounds.left, bounds.top, Round(static_cast<float>(wb) * g), Round(g * static_cast<float>(hb))};
    if (!FitAspect(bounds, view)) return Reset();

    // The view's midpoint goes to the bounds' centre moved by the pan, and the view then
    // stays inside the image, so no consumer of the view reads outside the image's pixels.
    const POINT mid = MidPoint(view);
    const Wide targetX = wb / 2 + qelsdk::SaturateCast<LONG>(panX);
    const Wide targetY = hb / 2 + qelsdk::SaturateCast<LONG>(panY);
    WideRect moved(view);
    moved.Offset(targetX - mid.x, targetY - mid.y);
    m_rcView = ShiftInside(bounds, moved);
    m_bZoomActive = 1;
    m_nImageWidth = Narrow(wb);
    m_nImageHeight = Narrow(hb);
    return 1;
}

LONG CZoomRect::ZoomTo(const RECT& bounds, RECT view)
{
    const bool disabled = m_pDoc && (m_pDoc->GetDisabledItems() & kDisableZoom) != 0;
    if (disabled || view.right <= view.left || view.bottom <= view.top) return Reset();
    if (!FitAspect(bounds, view)) return Reset();
    m_rcView = view;
    m_bZoomActive = 1;
    m_nImageWidth = Narrow(Wide{bounds.right} - bounds.left);
    m_nImageHeight = Narrow(Wide{bounds.bottom} - bounds.top);
    return 1;
}

LONG CZoomRect::FitAspect(const RECT& bounds, RECT& view) const
{
    const Wide wb = Wide{bounds.right} - bounds.left;
    const Wide hb = Wide{bounds.bottom} - bounds.top;
    // The aspect is the bounds' height over their width: neither may be empty.
    if (wb <= 0 || hb <= 0) return 0;
    const double ratio = static_cast<double>(hb) / static_cast<double>(wb);

    WideRect v(view);
    const Wide w = v.right - v.left;
    const Wide h = v.bottom - v.top;
    const bool adjustWidth = wb < hb ? h < w : w < h;
    if (adjustWidth) {
        const Wide d = Round((static_cast<double>(h) / ratio - static_cast<double>(w)) * 0.5);
        v.left -= d;
        v.right += d;
    } else {
        const Wide d = Round((ratio * static_cast<double>(w) - static_cast<double>(h)) * 0.5);
        v.top -= d;
        v.bottom += d;
    }
    view = ShiftInside(bounds, v);
    return 1;
}

LONG CZoomRect::Pan(POINT pt)
{
    if (!m_bZoomActive || (pt.x == m_ptLastPan.x && pt.y == m_ptLastPan.y)) return 0;
    if (!m_bPanStarted) {
        m_ptLastPan = pt;
        m_bPanStarted = 1;
        return 1;
    }
    WideRect v(m_rcView);
    const Wide width = v.right - v.left;
    const Wide height = v.bottom - v.top;
    v.Offset(Wide{pt.x} - m_ptLastPan.x, Wide{pt.y} - m_ptLastPan.y);
    // The view stays on the image: it keeps its size against the left and top edges, and
    // is pushed back from the last column and row.
    if (v.left < 0) {
        v.left = 0;
        v.right = width;
    }
    if (v.top < 0) {
        v.top = 0;
        v.bottom = height;
    }
    const Wide lastColumn = Wide{m_nImageWidth} - 1;
    const Wide lastRow = Wide{m_nImageHeight} - 1;
    if (v.right > lastColumn) v.Offset(lastColumn - v.right, 0);
    if (v.bottom > lastRow) v.Offset(0, lastRow - v.bottom);
    m_rcView = v.Narrowed();
    m_ptLastPan = pt;
    return 1;
}

LONG CZoomRect::EndPan()
{
    m_ptLastPan = POINT{0, 0};
    m_bPanStarted = 0;
    return 1;
}

LONG CZoomRect::Turn(LONG n)
{
    const Wide w = m_nImageWidth;
    const Wide h = m_nImageHeight;
    const WideRect v(m_rcView);
    const auto flipped = [](Wide size, Wide edge) { return std::llabs(size - edge - 1); };
    // The view's edges are taken as pixel indexes: an edge e of an image of size s lands on
    // |s - e - 1| when the turn reverses its axis.
    switch (n) {
    case 1:
    case -3:
        m_rcView = RECT{Narrow(flipped(h, v.bottom)), Narrow(v.left), Narrow(flipped(h, v.top)), Narrow(v.right)};
        std::swap(m_nImageWidth, m_nImageHeight);
        return 1;
    case 2:
    case -2:
        m_rcView = RECT{Narrow(flipped(w, v.right)), Narrow(flipped(h, v.bottom)), Narrow(flipped(w, v.left)),
                        Narrow(flipped(h, v.top))};
        return 1;
    case 3:
    case -1:
        m_rcView = RECT{Narrow(v.top), Narrow(flipped(w, v.right)), Narrow(v.bottom), Narrow(flipped(w, v.left))};
        std::swap(m_nImageWidth, m_nImageHeight);
        return 1;
    default:
        return 0;
    }
}

POINT CZoomRect::MidPoint(const RECT& rc)
{
    return POINT{Narrow((Wide{rc.left} + rc.right) / 2), Narrow((Wide{rc.top} + rc.bottom) / 2)};
}

bool CZoomRect::CornersInside(const RECT& bounds, const RECT& rc)
{
    return PointInside(bounds, rc.left, rc.top) && PointInside(bounds, rc.right, rc.bottom);
}
