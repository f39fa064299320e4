/*
 * Keeps a rectangle analysis shape on an image: two corner points in image pixels, confined to the
 * bounds rectangle, with grab handles, hit testing, dragging, arrow-key moves, resizing, image
 * turns and drawing. m_points holds the committed corners. A drag or resize first copies them into
 * m_tracking and edits only that copy; EndTrack commits it and CancelTrack drops it. m_ptLast and
 * m_ptAnchor carry pointer state between successive Track and Resize calls and are zeroed when a
 * drag ends. UpdateHandles follows each change that this code makes to m_points, so that HitTest
 * sees handle rectangles that match the corners.
 */
#include "anageom/AnaShape.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "QelRecords.h"
#include "anageom/VertexEditing.h"
#include "qeldc/QelDC.h"
#include "util/Saturate.h"

using qelsdk::SaturateCast;
using qelshapes::LimitAxis;
using qelshapes::Saturate;
using qelshapes::ScopedPen;

namespace {

// Minimum record sizes handed to RequireRecordSize before the fields of each record are read.
constexpr DWORD kShapeRecordSize = 36;
constexpr DWORD kPointsHeadSize = 24;

// Arrow keys as their Windows virtual-key codes; any other key gives MoveByKey no movement.
constexpr UINT kKeyLeft = 37;
constexpr UINT kKeyUp = 38;
constexpr UINT kKeyRight = 39;
constexpr UINT kKeyDown = 40;

// The last column and row of the image.
LONG LastOf(LONG end) { return Saturate(static_cast<std::int64_t>(end) - 1); }

// Half-open test: a point on the right or bottom edge is outside, so a rectangle built by
// AroundPoint holds 2*dx pixels across, not 2*dx+1.
bool Contains(const RECT& rc, POINT pt)
{
    return pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top && pt.y < rc.bottom;
}

// Each side is computed in 64 bits and saturated, so a centre near the LONG limits yields a
// clipped rectangle rather than a wrapped one.
RECT AroundPoint(LONG x, LONG y, LONG dx, LONG dy)
{
    return RECT{Saturate(static_cast<std::int64_t>(x) - dx), Saturate(static_cast<std::int64_t>(y) - dy),
                Saturate(static_cast<std::int64_t>(x) + dx), Saturate(static_cast<std::int64_t>(y) + dy)};
}

LONG Clamp(LONG v, LONG lo, LONG hi)
{
    // An empty range keeps its low end, so the result is never below lo.
    return std::max(lo, std::min(v, hi));
}

// True when shifting the span [a, b] by d would put either end outside [lo, hi]; for example a=10,
// b=20, d=-15 in [0, 99] gives -5, so the step is refused.
bool AxisLeaves(LONG d, LONG a, LONG b, LONG lo, LONG hi)
{
    const std::int64_t na = static_cast<std::int64_t>(a) + d;
    const std::int64_t nb = static_cast<std::int64_t>(b) + d;
    return na < lo || na > hi || nb < lo || nb > hi;
}

// Halved toward zero in 64 bits, so far-apart coordinates cannot overflow.
LONG MidOf(LONG a, LONG b)
{
    return static_cast<LONG>(a + (static_cast<std::int64_t>(b) - a) / 2);
}

// The difference is formed in 64 bits, so a=INT32_MIN and b=INT32_MAX give 4294967295 instead of
// overflowing.
std::int64_t AbsDiff(LONG a, LONG b)
{
    return std::llabs(static_cast<std::int64_t>(b) - a);
}

}  // namespace

CAnaShape::CAnaShape() = default;
CAnaShape::~CAnaShape() = default;

// ---------------------------------------------------------------------------------------
// Storage

void CAnaShape::Serialize(CQelArchive& ar)
{
    // Stored as one nested object, the settings record first and then the points record. Reading
    // matches records by tag, so their order does not matter on load and other tags are passed
    // over.
    if (ar.IsStoring()) {
        ar.WriteBeginObject();
        QelRecordWriter shape(TAG_ANASHAPE, 1);
        shape.out().i32(m_nSize);
        shape.out().u32(m_crOutline);
        shape.out().u32(m_crTrack);
        shape.out().i32(m_bVisible);
        ar.WriteRecord(shape.bytes());
        WritePointsRecord(ar, m_points);
        ar.WriteEndObject();
        return;
    }
    ar.ReadObject([&](const QelRecord& rec) {
        if (rec.tag == TAG_ANASHAPE) {
            // A settings record older than version 1 is ignored, leaving the current size, colours
            // and visibility.
            if (rec.version < 1) return;
            qelsdk::RequireRecordSize(rec, kShapeRecordSize);
            // All four fields are read into locals, and the members are assigned only after the
            // reader reports no failure, so a truncated record throws without leaving the shape
            // half updated.
            qel::ByteReader r = rec.fields();
            const LONG size = r.i32();
            const COLORREF outline = r.u32();
            const COLORREF track = r.u32();
            const LONG visible = r.i32();
            if (r.failed()) qelsdk::ThrowArchiveFormat();
            m_nSize = size;
            m_crOutline = outline;
            m_crTrack = track;
            m_bVisible = visible;
        } else if (rec.tag == TAG_ANAPOINTS) {
            // The loaded corners are taken as stored, without ClampToBounds, and the handles are
            // rebuilt at once so hit tests match them.
            m_points = ReadPointsRecord(rec);
            UpdateHandles();
        }
    });
}

void CAnaShape::WritePointsRecord(CQelArchive& ar, const std::vector<POINT>& points)
{
    QelRecordWriter w(TAG_ANAPOINTS, 1);
    // The count precedes the pairs, each point taking eight bytes as two signed 32-bit values.
    w.out().u32(static_cast<std::uint32_t>(points.size()));
    for (const POINT& p : points) {
        w.out().i32(p.x);
        w.out().i32(p.y);
    }
    ar.WriteRecord(w.bytes());
}

std::vector<POINT> CAnaShape::ReadPointsRecord(const QelRecord& rec)
{
    qelsdk::RequireRecordSize(rec, kPointsHeadSize);
    qel::ByteReader r = rec.fields();
    // Each point needs eight bytes, so with 20 bytes left at most 2 points are accepted, and a
    // count of 3 throws before reserve can allocate for it.
    const std::uint32_t n = r.u32();
    // The count is checked against the bytes that follow before anything is allocated.
    if (r.failed() || n > r.remaining() / 8) qelsdk::ThrowArchiveFormat();
    std::vector<POINT> points;
    points.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        const LONG x = r.i32();
        const LONG y = r.i32();
        points.push_back(POINT{x, y});
    }
    if (r.failed()) qelsdk::ThrowArchiveFormat();
    return points;
}

// ---------------------------------------------------------------------------------------
// Points

POINT CAnaShape::ClampToBounds(POINT pt) const
{
    // Each axis is limited to its last pixel, not to the bounds' end: with bounds (0, 0, 100, 50)
    // the point (150, -3) becomes (99, 0). An axis without pixels yields its low edge.
    return POINT{Clamp(pt.x, m_rcBounds.left, LastOf(m_rcBounds.right)),
                 Clamp(pt.y, m_rcBounds.top, LastOf(m_rcBounds.bottom))};
}

void CAnaShape::ClearDrag()
{
    m_ptLast = POINT{0, 0};
    m_ptAnchor = POINT{0, 0};
}

void CAnaShape::UpdateHandles()
{
    // All handles are cleared first, so with fewer than two points every handle is empty and
    // HitTest finds none.
    for (RECT& rc : m_rcHandles) rc = RECT{0, 0, 0, 0};
    if (m_points.size() < 2) return;
    const POINT a = m_points[0];
    const POINT b = m_points[1];
    // The half-size is rounded down: a handle width of 7 gives 3 and a rectangle from x-3 to x+3.
    const LONG iw = (m_nHandleWidth - 1) / 2;
    const LONG ih = (m_nHandleHeight - 1) / 2;
    m_rcHandles[HANDLE_TOPLEFT] = AroundPoint(a.x, a.y, iw, ih);
    m_rcHandles[HANDLE_TOPRIGHT] = AroundPoint(b.x, a.y, iw, ih);
    m_rcHandles[HANDLE_BOTTOMRIGHT] = AroundPoint(b.x, b.y, iw, ih);
    m_rcHandles[HANDLE_BOTTOMLEFT] = AroundPoint(a.x, b.y, iw, ih);
    // Edge-middle handles exist only when the corners lie further apart than one handle, so on a
    // narrow shape they stay empty and only the corner handles can be hit.
    if (AbsDiff(a.x, b.x) > m_nHandleWidth) {
        const LONG cx = MidOf(a.x, b.x);
        m_rcHandles[HANDLE_TOP] = AroundPoint(cx, a.y, iw, ih);
        m_rcHandles[HANDLE_BOTTOM] = AroundPoint(cx, b.y, iw, ih);
    }
    if (AbsDiff(a.y, b.y) > m_nHandleHeight) {
        const LONG cy = MidOf(a.y, b.y);
        m_rcHandles[HANDLE_RIGHT] = AroundPoint(b.x, cy, iw, ih);
        m_rcHandles[HANDLE_LEFT] = AroundPoint(a.x, cy, iw, ih);
    }
}

void CAnaShape::GetPoints(std::vector<POINT>& list) const
{
    // A non-empty tracking copy wins even when it holds a single point, and then the list is left
    // as it was; otherwise only the first two points are copied.
    const std::vector<POINT>& src = m_tracking.empty() ? m_points : m_tracking;
    if (src.size() < 2) return;
    list.assign(src.begin(), src.begin() + 2);
}

LONG CAnaShape::AddPoint(POINT pt, BOOL bToTracking)
{
    // The point is clamped to the image first. Only a committed point rebuilds the handles, since
    // handles follow m_points alone.
    const POINT p = ClampToBounds(pt);
    if (bToTracking) {
        m_tracking.push_back(p);
    } else {
        m_points.push_back(p);
        UpdateHandles();
    }
    return 1;
}

LONG CAnaShape::SetPoints(const std::vector<POINT>& list, LONG /*nUnused*/)
{
    // Fewer than two points leave the shape unchanged; points past the second are dropped.
    if (list.size() < 2) return 0;
    m_points.clear();
    m_tracking.clear();
    m_points.push_back(ClampToBounds(list[0]));
    m_points.push_back(ClampToBounds(list[1]));
    UpdateHandles();
    return 1;
}

RECT CAnaShape::GetRect() const
{
    // Unlike GetPoints, tracking is used only once it holds both corners. The rectangle keeps the
    // stored order, so left may exceed right.
    const std::vector<POINT>& src = m_tracking.size() >= 2 ? m_tracking : m_points;
    if (src.size() < 2) return RECT{0, 0, 0, 0};
    return RECT{src[0].x, src[0].y, src[1].x, src[1].y};
}

LONG CAnaShape::SetRect(const RECT& rc)
{
    // The corners are taken unclamped, and both lists are replaced, which also discards any drag
    // in progress.
    m_points = {POINT{rc.left, rc.top}, POINT{rc.right, rc.bottom}};
    m_tracking = m_points;
    UpdateHandles();
    return 1;
}

LONG CAnaShape::EndTrack()
{
    // Only a complete two-point copy is committed; a partial one is discarded and the committed
    // corners stay as they were.
    if (m_tracking.size() == 2) m_points = m_tracking;
    m_tracking.clear();
    UpdateHandles();
    ClearDrag();
    return 0;
}

LONG CAnaShape::CancelTrack()
{
    m_tracking.clear();
    ClearDrag();
    return 0;
}

LONG CAnaShape::Clear()
{
    m_points.clear();
    m_tracking.clear();
    UpdateHandles();
    ClearDrag();
    return 0;
}

LONG CAnaShape::AddVertex(POINT /*pt*/) { return 0; }

void CAnaShape::SetColor(COLORREF cr)
{
    m_crOutline = cr;
    m_crTrack = cr;
}

void CAnaShape::SetSize(LONG /*n*/) {}

double CAnaShape::AspectRatio(POINT first, POINT second) const
{
    // Width over height of the two corners: (0, 0) and (40, 20) give 2.0, a reversed pair gives a
    // negative ratio, and equal heights give 1.0 instead of dividing by zero.
    if (second.y == first.y) return 1.0;
    return (static_cast<double>(second.x) - first.x) / (static_cast<double>(second.y) - first.y);
}

// ---------------------------------------------------------------------------------------
// Hit testing

LONG CAnaShape::HitRect(const RECT& rc) const
{
    if (!m_bVisible) return HANDLE_NONE;
    const std::vector<POINT>& src = m_tracking.size() >= 2 ? m_tracking : m_points;
    if (src.size() < 2) return HANDLE_NONE;
    const RECT r = GetRect();
    // Both corners must lie in rc under the half-open rule, so a shape whose second corner sits on
    // rc's right or bottom edge is not hit.
    if (Contains(rc, POINT{r.left, r.top}) && Contains(rc, POINT{r.right, r.bottom})) return HANDLE_BODY;
    return HANDLE_NONE;
}

LONG CAnaShape::HitTest(POINT pt) const
{
    if (!m_bVisible || m_points.size() != 2) return HANDLE_NONE;
    const POINT a = m_points[0];
    const POINT b = m_points[1];
    // The margin widens the shape's extent on every side, as a quick reject before the handle
    // rectangles are tested.
    const std::int64_t m = m_nHitMargin;
    const std::int64_t x = pt.x;
    const std::int64_t y = pt.y;
    if (x < std::min(a.x, b.x) - m || x >= std::max(a.x, b.x) + m || y < std::min(a.y, b.y) - m ||
        y >= std::max(a.y, b.y) + m)
        return HANDLE_NONE;
    // Handles are tried in index order, and the first match wins where two overlap.
    for (LONG i = 0; i < 8; ++i)
        if (Contains(m_rcHandles[i], pt)) return i;
    // The body rectangle is built from the corners as stored, with the first corner as its
    // top-left.
    if (Contains(RECT{a.x, a.y, b.x, b.y}, pt)) return HANDLE_BODY;
    return HANDLE_NONE;
}

LONG CAnaShape::GetCursor(LONG nHit) const
{
    if (!m_bVisible) return 0;
    switch (nHit) {
    // Opposite handles share one cursor id, and hits 8 and 9 share another; a hidden shape or any
    // other hit gives 0.
    case 0:
    case 2:
        return 7;
    case 1:
    case 3:
        return 8;
    case 4:
    case 6:
        return 10;
    case 5:
    case 7:
        return 9;
    case 8:
    case 9:
        return 11;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------------------
// Moving

bool CAnaShape::CanMoveX(POINT pt) const
{
    // An axis may move only when the pointer is past the anchor in its direction of travel. With
    // the anchor at 60 after a blocked drag, the pointer going back from 80 to 70 is not below 60,
    // so the shape waits until the pointer passes the anchor again.
    if (m_ptLast.x >= pt.x) return pt.x < m_ptAnchor.x;
    return pt.x > m_ptAnchor.x;
}

bool CAnaShape::CanMoveY(POINT pt) const
{
    if (m_ptLast.y >= pt.y) return pt.y < m_ptAnchor.y;
    return pt.y > m_ptAnchor.y;
}

void CAnaShape::ClampDelta(POINT& delta, POINT pt, POINT first, POINT second) const
{
    const LONG left = m_rcBounds.left;
    const LONG top = m_rcBounds.top;
    const LONG right = LastOf(m_rcBounds.right);
    const LONG bottom = LastOf(m_rcBounds.bottom);
    delta = POINT{0, 0};
    // When either axis of the image has no pixels, the delta stays zero.
    if (right < left || bottom < top) return;

    // The corners' extent on each axis, whichever way round the rectangle was stored.
    const LONG x1 = std::min(first.x, second.x);
    const LONG x2 = std::max(first.x, second.x);
    const LONG y1 = std::min(first.y, second.y);
    const LONG y2 = std::max(first.y, second.y);
    // The pointer's step since the last call, saturated so that a jump across the whole LONG range
    // cannot wrap.
    const LONG mdx = SaturateCast<LONG>(static_cast<double>(pt.x) - m_ptLast.x);
    const LONG mdy = SaturateCast<LONG>(static_cast<double>(pt.y) - m_ptLast.y);

    const int col = pt.x < left ? 0 : (pt.x > right ? 2 : 1);
    const int row = pt.y < top ? 0 : (pt.y > bottom ? 2 : 1);
    LONG dx = 0;
    LONG dy = 0;
    // With the pointer over the image, an axis takes the full step or none: a step that would push
    // either edge off the image is dropped rather than shortened.
    if (col == 1 && row == 1) {
        dx = AxisLeaves(mdx, x1, x2, left, right) ? 0 : mdx;
        dy = AxisLeaves(mdy, y1, y2, top, bottom) ? 0 : mdy;
    } else {
        // With the pointer off the image on an axis, the shape is placed flush against that edge;
        // x1=30 with the pointer left of left=0 gives dx=-30.
        switch (col) {
        case 0: dx = Saturate(static_cast<std::int64_t>(left) - x1); break;
        case 2: dx = Saturate(static_cast<std::int64_t>(right) - x2); break;
        default: dx = LimitAxis(mdx, x1, x2, left, right); break;
        }
        switch (row) {
        case 0: dy = Saturate(static_cast<std::int64_t>(top) - y1); break;
        case 2: dy = Saturate(static_cast<std::int64_t>(bottom) - y2); break;
        default: dy = LimitAxis(mdy, y1, y2, top, bottom); break;
        }
    }
    // The anchor test runs last and can veto any of the deltas above.
    if (!CanMoveX(pt)) dx = 0;
    if (!CanMoveY(pt)) dy = 0;
    delta = POINT{dx, dy};
}

void CAnaShape::KeyDelta(POINT& delta, UINT nKey, POINT first, POINT second) const
{
    const LONG x1 = std::min(first.x, second.x);
    const LONG x2 = std::max(first.x, second.x);
    const LONG y1 = std::min(first.y, second.y);
    const LONG y2 = std::max(first.y, second.y);
    const LONG left = m_rcBounds.left;
    const LONG top = m_rcBounds.top;
    const LONG right = LastOf(m_rcBounds.right);
    const LONG bottom = LastOf(m_rcBounds.bottom);
    delta = POINT{0, 0};
    // A key moves one pixel, unless that would cross the edge; then the shape moves exactly far
    // enough to sit flush with it. x1=0 at left=0 gives 0, and a shape already at x1=-5 gives +5.
    switch (nKey) {
    case kKeyLeft:
        delta.x = static_cast<std::int64_t>(x1) - 1 < left ? Saturate(static_cast<std::int64_t>(left) - x1) : -1;
        break;
    case kKeyUp:
        delta.y = static_cast<std::int64_t>(y1) - 1 < top ? Saturate(static_cast<std::int64_t>(top) - y1) : -1;
        break;
    case kKeyRight:
        delta.x = static_cast<std::int64_t>(x2) + 1 > right ? Saturate(static_cast<std::int64_t>(right) - x2) : 1;
        break;
    case kKeyDown:
        delta.y = static_cast<std::int64_t>(y2) + 1 > bottom ? Saturate(static_cast<std::int64_t>(bottom) - y2) : 1;
        break;
    default:
        break;
    }
}

template <class Compute>
POINT CAnaShape::MoveDelta(const RECT* pRect, std::vector<POINT>& pts, Compute&& compute) const
{
    // Callers ensure pts holds at least two points; only the first two are shifted.
    POINT d{0, 0};
    if (!pRect) {
        compute(d, pts[0], pts[1]);
    } else {
        compute(d, POINT{pRect->left, pRect->top}, POINT{pRect->right, pRect->bottom});
        // A rectangle given by the caller (several shapes moving together) need not hold
        // this shape; its own points still may not leave the image.
        d.x = LimitAxis(d.x, pts[0].x, pts[1].x, m_rcBounds.left, LastOf(m_rcBounds.right));
        d.y = LimitAxis(d.y, pts[0].y, pts[1].y, m_rcBounds.top, LastOf(m_rcBounds.bottom));
    }
    for (int i = 0; i < 2; ++i) {
        pts[i].x = Saturate(static_cast<std::int64_t>(pts[i].x) + d.x);
        pts[i].y = Saturate(static_cast<std::int64_t>(pts[i].y) + d.y);
    }
    return d;
}

bool CAnaShape::Track(POINT pt, const RECT* pRect)
{
    // The first call only seeds the drag: it copies the corners and sets last and anchor to pt, so
    // the equality test below returns false for that call.
    if (m_tracking.empty()) {
        if (m_points.size() < 2) return false;
        m_ptLast = pt;
        m_ptAnchor = pt;
        m_tracking.assign(m_points.begin(), m_points.begin() + 2);
    }
    if (m_tracking.size() < 2) return false;
    if (pt.x == m_ptLast.x && pt.y == m_ptLast.y) return false;

    const POINT d = MoveDelta(pRect, m_tracking, [&](POINT& delta, POINT first, POINT second) {
        ClampDelta(delta, pt, first, second);
    });
    m_ptLast = pt;
    // The anchor moves with the shape, not with the pointer, so it marks where the grabbed spot
    // now lies; CanMoveX and CanMoveY compare against it.
    m_ptAnchor.x = Saturate(static_cast<std::int64_t>(m_ptAnchor.x) + d.x);
    m_ptAnchor.y = Saturate(static_cast<std::int64_t>(m_ptAnchor.y) + d.y);
    return d.x != 0 || d.y != 0;
}

bool CAnaShape::MoveByKey(UINT nKey, const RECT* pRect)
{
    if (m_points.size() < 2) return false;
    // The committed corners are moved directly, with no tracking copy, and the handles are rebuilt
    // only when something moved.
    const POINT d = MoveDelta(pRect, m_points, [&](POINT& delta, POINT first, POINT second) {
        KeyDelta(delta, nKey, first, second);
    });
    if (d.x == 0 && d.y == 0) return false;
    UpdateHandles();
    return true;
}

// ---------------------------------------------------------------------------------------
// Resizing

LONG CAnaShape::NormalizeTracking(LONG nHandle)
{
    // Corners that a resize has crossed over are swapped back so that the first is the top-left
    // again, and the dragged handle index is mapped through the matching table, so the handle
    // under the pointer keeps being dragged.
    if (m_tracking.size() < 2) return nHandle;
    POINT& a = m_tracking[0];
    POINT& b = m_tracking[1];
    const bool xInv = a.x > b.x;
    const bool yInv = a.y > b.y;
    static constexpr LONG kSwapX[8] = {1, 0, 3, 2, 4, 7, 6, 5};
    static constexpr LONG kSwapY[8] = {3, 2, 1, 0, 6, 5, 4, 7};
    static constexpr LONG kSwapXY[8] = {2, 3, 0, 1, 4, 5, 6, 7};
    const LONG* map = nullptr;
    if (xInv && yInv) {
        std::swap(a.x, b.x);
        std::swap(a.y, b.y);
        map = kSwapXY;
    } else if (xInv) {
        std::swap(a.x, b.x);
        map = kSwapX;
    } else if (yInv) {
        std::swap(a.y, b.y);
        map = kSwapY;
    }
    // An index outside 0..7 is returned unchanged.
    if (map && nHandle >= 0 && nHandle < 8) return map[nHandle];
    return nHandle;
}

LONG CAnaShape::Resize(POINT pt, LONG& nHandle, BOOL bKeepAspect)
{
    // Without committed corners the resize starts from a zero-size rectangle at the clamped
    // pointer, so a first drag draws a new shape.
    if (m_tracking.empty()) {
        if (m_points.size() >= 2) {
            m_tracking.assign(m_points.begin(), m_points.begin() + 2);
        } else {
            const POINT p = ClampToBounds(pt);
            m_tracking = {p, p};
        }
        m_ptLast = pt;
    }
    if (m_tracking.size() < 2) return 0;
    // m_ptLast is updated before the new corners are checked, so a rejected step still counts and
    // the next call measures from this point.
    if (pt.x == m_ptLast.x && pt.y == m_ptLast.y) return 0;
    m_ptLast = pt;

    POINT a = m_tracking[0];
    POINT b = m_tracking[1];
    const POINT m = ClampToBounds(pt);
    bool computed = false;
    // Without aspect keeping, each handle moves its own sides to the clamped pointer; an unknown
    // handle leaves computed false and the call returns 0.
    if (!bKeepAspect) {
        computed = true;
        switch (nHandle) {
        case HANDLE_TOPLEFT: a = m; break;
        case HANDLE_TOPRIGHT: b.x = m.x; a.y = m.y; break;
        case HANDLE_BOTTOMRIGHT: b = m; break;
        case HANDLE_BOTTOMLEFT: a.x = m.x; b.y = m.y; break;
        case HANDLE_TOP: a.y = m.y; break;
        case HANDLE_RIGHT: b.x = m.x; break;
        case HANDLE_BOTTOM: b.y = m.y; break;
        case HANDLE_LEFT: a.x = m.x; break;
        default: computed = false; break;
        }
    } else if (nHandle >= HANDLE_TOPLEFT && nHandle <= HANDLE_BOTTOMLEFT) {
        // The ratio comes from the committed corners, not from the tracking copy, so it stays
        // fixed for the whole resize.
        double r = m_points.size() >= 2 ? AspectRatio(m_points[0], m_points[1]) : 1.0;
        // The ratio of a rectangle stored the other way round is negative; only its size
        // matters for the shape.
        r = std::fabs(r);
        if (r == 0.0) r = 0.0001;
        // The moving corner and the fixed one opposite it.
        LONG* mx = nHandle == HANDLE_TOPLEFT || nHandle == HANDLE_BOTTOMLEFT ? &a.x : &b.x;
        LONG* my = nHandle == HANDLE_TOPLEFT || nHandle == HANDLE_TOPRIGHT ? &a.y : &b.y;
        const LONG fx = mx == &a.x ? b.x : a.x;
        const LONG fy = my == &a.y ? b.y : a.y;
        LONG nx = 0;
        LONG ny = 0;
        // A wide shape lets x follow the pointer and derives y from it. With r=2, the fixed corner
        // at (0, 0) and the pointer at x 100, the offset is 50, placed above or below the fixed y
        // on the pointer's side. A tall shape does the reverse.
        if (r > 1.0) {
            nx = m.x;
            const LONG off = RoundToLong(static_cast<double>(AbsDiff(nx, fx)) / r);
            ny = SaturateCast<LONG>(pt.y >= fy ? static_cast<double>(fy) + off : static_cast<double>(fy) - off);
        } else {
            ny = m.y;
            const LONG off = RoundToLong(r * static_cast<double>(AbsDiff(ny, fy)));
            nx = SaturateCast<LONG>(pt.x >= fx ? static_cast<double>(fx) + off : static_cast<double>(fx) - off);
        }
        const POINT n{nx, ny};
        const POINT c = ClampToBounds(n);
        // The derived corner must already lie on the image; if clamping would move it, nothing
        // changes and 0 is returned, so the ratio is never bent by the clamp.
        if (c.x == n.x && c.y == n.y) {
            *mx = nx;
            *my = ny;
            computed = true;
        }
    }
    if (!computed) return 0;
    // A result smaller than m_nSize on either axis is not stored, and the call still returns 1.
    if (AbsDiff(a.x, b.x) >= m_nSize && AbsDiff(a.y, b.y) >= m_nSize) {
        m_tracking[0] = a;
        m_tracking[1] = b;
        nHandle = NormalizeTracking(nHandle);
    }
    return 1;
}

// ---------------------------------------------------------------------------------------
// Image changes

void CAnaShape::SetBounds(const RECT& rc)
{
    if (rc.left == m_rcBounds.left && rc.top == m_rcBounds.top && rc.right == m_rcBounds.right &&
        rc.bottom == m_rcBounds.bottom)
        return;
    // An old size of zero or less gives a scale of 1, so points on empty bounds are only offset
    // and clamped.
    const double oldW = static_cast<double>(m_rcBounds.right) - m_rcBounds.left;
    const double oldH = static_cast<double>(m_rcBounds.bottom) - m_rcBounds.top;
    // Each coordinate is multiplied by the new size over the old and offset by the new left or
    // top; only the committed points change, not a tracking copy.
    const double sx = oldW > 0 ? (static_cast<double>(rc.right) - rc.left) / oldW : 1.0;
    const double sy = oldH > 0 ? (static_cast<double>(rc.bottom) - rc.top) / oldH : 1.0;
    m_rcBounds = rc;
    // Shrinking rounds the last pixel up to one past the new edge; the clamp keeps every
    // point on the image.
    for (POINT& p : m_points)
        p = ClampToBounds(POINT{RoundToLong(p.x * sx + rc.left), RoundToLong(p.y * sy + rc.top)});
    UpdateHandles();
}

bool CAnaShape::Transform(LONG nKind, BOOL bNormalize)
{
    const std::int64_t w = m_rcBounds.right;
    const std::int64_t h = m_rcBounds.bottom;
    // Coordinates are taken as pixel indexes of an image starting at 0, with the bounds' right and
    // bottom as its size: for width 100, x 0 maps to 99 and 99 maps to 0.
    auto flip = [](std::int64_t size, LONG v) { return SaturateCast<LONG>(std::llabs(size - v - 1) * 1.0); };
    bool swapBounds = false;
    // Kinds 1 and -3, 2 and -2, 3 and -1 name the same quarter turns, 4 mirrors x and 5 mirrors y;
    // any other kind changes nothing and returns false.
    switch (nKind) {
    case 1:
    case -3:
        for (POINT& p : m_points) p = POINT{flip(h, p.y), p.x};
        swapBounds = true;
        break;
    case 2:
    case -2:
        for (POINT& p : m_points) p = POINT{flip(w, p.x), flip(h, p.y)};
        break;
    case 3:
    case -1:
        for (POINT& p : m_points) p = POINT{p.y, flip(w, p.x)};
        swapBounds = true;
        break;
    case 4:
        for (POINT& p : m_points) p.x = flip(w, p.x);
        break;
    case 5:
        for (POINT& p : m_points) p.y = flip(h, p.y);
        break;
    default:
        return false;
    }
    // After an odd turn the bounds start at the origin, with width and height exchanged.
    if (swapBounds) m_rcBounds = RECT{0, 0, m_rcBounds.bottom, m_rcBounds.right};
    // A turn or mirror can reverse the corners' order; normalizing puts the smaller coordinate
    // first on each axis.
    if (bNormalize && m_points.size() == 2) {
        POINT& a = m_points[0];
        POINT& b = m_points[1];
        if (a.x > b.x) std::swap(a.x, b.x);
        if (a.y > b.y) std::swap(a.y, b.y);
    }
    UpdateHandles();
    return true;
}

// ---------------------------------------------------------------------------------------
// Clipping

namespace {

// Cohen–Sutherland region code against an inclusive box: 8 above, 4 below, 1 left, 2 right, 0
// inside.
int OutCode(POINT p, LONG left, LONG top, LONG right, LONG bottom)
{
    int code = 0;
    if (p.y < top)
        code = 8;
    else if (p.y > bottom)
        code = 4;
    if (p.x < left)
        code |= 1;
    else if (p.x > right)
        code |= 2;
    return code;
}

}  // namespace

LONG CAnaShape::ClipSegment(POINT& p1, POINT& p2) const
{
    const LONG left = m_rcBounds.left;
    const LONG top = m_rcBounds.top;
    const LONG right = LastOf(m_rcBounds.right);
    const LONG bottom = LastOf(m_rcBounds.bottom);
    const int c1 = OutCode(p1, left, top, right, bottom);
    const int c2 = OutCode(p2, left, top, right, bottom);
    // Both ends beyond the same edge cannot touch the box, so the segment is rejected whole; with
    // both ends inside, the points are left untouched.
    if (c1 & c2) return 0;
    if (c1 == 0 && c2 == 0) return 1;

    // Moves end point p (code c) onto the box along the segment towards q. The products are
    // exact in doubles for any coordinate of an image (below 2^26), as they would be in
    // integers, and cannot overflow for coordinates beyond; the division is in floating point.
    auto clip = [&](POINT p, int c, POINT q) {
        const double dx = static_cast<double>(q.x) - p.x;
        const double dy = static_cast<double>(q.y) - p.y;
        auto atY = [&](LONG y) { return SaturateCast<LONG>((static_cast<double>(y) - p.y) * dx / dy + p.x + 0.5); };
        auto atX = [&](LONG x) { return SaturateCast<LONG>((static_cast<double>(x) - p.x) * dy / dx + p.y + 0.5); };
        // A bottom or top crossing is tried first. It is kept when the end lies only above or
        // below, or when the crossing falls within the box's columns; otherwise the left or right
        // edge is used. No divisor here is zero, since an end that shares a side with the other
        // was rejected above.
        if (c & 4) {
            const LONG x = atY(bottom);
            if (c == 4 || (x >= left && x <= right)) return POINT{x, bottom};
        } else if (c & 8) {
            const LONG x = atY(top);
            if (c == 8 || (x >= left && x <= right)) return POINT{x, top};
        }
        if (c & 1) return POINT{left, atX(left)};
        return POINT{right, atX(right)};
    };

    const POINT n1 = c1 ? clip(p1, c1, p2) : p1;
    const POINT n2 = c2 ? clip(p2, c2, p1) : p2;
    // A segment that passes beside a corner of the box clips to points that are still outside; it
    // is rejected, and p1 and p2 stay as they were.
    if (OutCode(n1, left, top, right, bottom) != 0 || OutCode(n2, left, top, right, bottom) != 0) return 0;
    p1 = n1;
    p2 = n2;
    return 1;
}

// ---------------------------------------------------------------------------------------
// Drawing

void CAnaShape::Draw(CQelDC* pDC, const CViewTransform& vt, BOOL bWithHandles)
{
    if (!pDC || !m_bVisible) return;
    // The tracking copy is drawn dotted over a transparent background, so the gaps show the image
    // beneath.
    if (!m_tracking.empty()) {
        pDC->SetBkMode(TRANSPARENT);
        ScopedPen pen(pDC, PS_DOT, m_nTrackPenWidth, m_crTrack);
        DrawOutline(pDC, vt, TRUE);
    }
    if (!m_points.empty()) {
        {
            // The pen's scope ends with this block, before the sub-shapes are drawn.
            ScopedPen pen(pDC, PS_SOLID, m_nPenWidth, m_crOutline);
            DrawOutline(pDC, vt, FALSE);
        }
        // Sub-shapes are drawn without handles, and null entries are skipped.
        for (CAnaShape* sub : m_pSub)
            if (sub) sub->Draw(pDC, vt, FALSE);
    }
    if (m_bSelected && bWithHandles) DrawHandles(pDC, vt);
}

void CAnaShape::DrawOutline(CQelDC* pDC, const CViewTransform& vt, BOOL bFromTracking)
{
    const std::vector<POINT>& src = bFromTracking ? m_tracking : m_points;
    if (!pDC || src.size() < 2) return;
    const POINT a = vt.ImageToView(src[0]);
    const POINT b = vt.ImageToView(src[1]);
    // The four sides run from the first corner round the other three and back, in view
    // coordinates, whichever way the corners are ordered.
    pDC->MoveTo(a);
    pDC->LineTo(b.x, a.y);
    pDC->LineTo(b);
    pDC->LineTo(a.x, b.y);
    pDC->LineTo(a);
}

void CAnaShape::DrawHandles(CQelDC* pDC, const CViewTransform& vt)
{
    if (!pDC || m_points.size() < 2) return;
    const POINT a = vt.ImageToView(m_points[0]);
    const POINT b = vt.ImageToView(m_points[1]);
    const LONG w = m_nHandleWidth;
    const LONG h = m_nHandleHeight;
    // DSTINVERT inverts the destination pixels, so a handle shows on any colour and drawing the
    // same handles again removes them. Each block starts half a handle before its centre, as in
    // UpdateHandles.
    auto invert = [&](LONG cx, LONG cy) {
        pDC->PatBlt(Saturate(static_cast<std::int64_t>(cx) - (w - 1) / 2), Saturate(static_cast<std::int64_t>(cy) - (h - 1) / 2),
                    w, h, DSTINVERT);
    };
    invert(a.x, a.y);
    invert(b.x, a.y);
    invert(b.x, b.y);
    invert(a.x, b.y);
    // In view pixels the edge-middle handles need a span of more than three handle sizes, a
    // stricter test than the one UpdateHandles applies in image pixels.
    if (3 * static_cast<std::int64_t>(w) < AbsDiff(a.x, b.x)) {
        const LONG cx = MidOf(a.x, b.x);
        invert(cx, a.y);
        invert(cx, b.y);
    }
    if (3 * static_cast<std::int64_t>(h) < AbsDiff(a.y, b.y)) {
        const LONG cy = MidOf(a.y, b.y);
        invert(b.x, cy);
        invert(a.x, cy);
    }
}
