/*
 * Keeps an arrow marker as two vertices, tail then tip, in m_points. While a drag or resize is in
 * progress it works on a copy in m_tracking, and each change of either list calls BuildOutline,
 * which recomputes the seven-point polygon for whichever list is active. Track moves both
 * vertices, Resize moves the vertex HitTest last chose, EndTrack commits the copy and CancelTrack
 * discards it. Draw paints the dotted tracking outline and then the committed outline, filled when
 * the fill flag is set. Serialize adds a record with the fill flag and rebuilds the outline after
 * loading.
 */
#include "anashapes/MarkerShape.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "QelRecords.h"
#include "anageom/VertexEditing.h"
#include "archive/QelArchive.h"
#include "qeldc/QelDC.h"
#include "util/Saturate.h"
#include "win/gdi.h"

using qelsdk::SaturateCast;
using qelshapes::Saturate;
using qelshapes::ScopedGdiObject;
using qelshapes::VertexBounds;

namespace {

constexpr DWORD kMarkerRecordSize = 24;

// A rotation followed by a translation, in single precision as the outline is specified:
// (u, v) -> (c u - s v + tx, s u + c v + ty).
struct Frame {
    float c = 1.0f;
    float s = 0.0f;
    float tx = 0.0f;
    float ty = 0.0f;

    POINT Place(float u, float v) const
    {
        // Example: c = 0 and s = 1 (a downward arrow), with (u, v) = (-20, 3) and origin (10, 50),
        // gives x = -3 + 10 = 7 and y = -20 + 50 = 30.
        const float x = c * u + -s * v + tx;
        const float y = s * u + c * v + ty;
        // Truncated toward zero; a point beyond the coordinate range saturates.
        return POINT{SaturateCast<LONG>(x), SaturateCast<LONG>(y)};
    }
};

}  // namespace

CMarkerShape::CMarkerShape()
{
    // A new marker is filled, and both its outline and its tracking pen use kColor.
    m_crOutline = kColor;
    m_crTrack = kColor;
    m_bSolidFill = 1;
}

// ---- storage ----------------------------------------------------------------------------------

void CMarkerShape::Serialize(CQelArchive& ar)
{
    CAnaShape::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteBeginObject();
        QelRecordWriter w(TAG_MARKERSHAPE, 1);
        w.out().i32(m_bSolidFill);
        ar.WriteRecord(w.bytes());
        ar.WriteEndObject();
        return;
    }
    // The tracking list is cleared before reading, so the outline rebuilt below is that of the
    // loaded vertices.
    m_tracking.clear();
    ClearDrag();
    ar.ReadObject([&](const QelRecord& rec) {
        // Records with other tags, or of version 0, are skipped; a fill record that is short or
        // unreadable throws.
        if (rec.tag != TAG_MARKERSHAPE || rec.version < 1) return;
        qelsdk::RequireRecordSize(rec, kMarkerRecordSize);
        qel::ByteReader r = rec.fields();
        const LONG fill = r.i32();
        if (r.failed()) qelsdk::ThrowArchiveFormat();
        m_bSolidFill = fill;
    });
    BuildOutline();
}

// ---- the vertices -----------------------------------------------------------------------------

void CMarkerShape::GetPoints(std::vector<POINT>& list) const
{
    list = m_tracking.empty() ? m_points : m_tracking;
}

RECT CMarkerShape::GetRect() const { return VertexBounds(m_tracking.empty() ? m_points : m_tracking); }

bool CMarkerShape::Track(POINT pt, const RECT* pRect)
{
    // The first call of a drag copies the committed vertices and records the start point. A shape
    // with fewer than two vertices cannot be moved.
    if (m_tracking.empty()) {
        if (m_points.size() < 2) return false;
        m_tracking = m_points;
        m_ptLast = pt;
        m_ptAnchor = pt;
    }
    // A repeated mouse position does no work and reports no movement.
    if (pt.x == m_ptLast.x && pt.y == m_ptLast.y) return false;
    const RECT own = VertexBounds(m_tracking);
    const RECT& moved = pRect ? *pRect : own;
    POINT d{0, 0};
    // ClampDelta works against the moved rectangle, which is pRect when the marker moves together
    // with other shapes.
    ClampDelta(d, pt, POINT{moved.left, moved.top}, POINT{moved.right, moved.bottom});
    // Moving with others, the arrow's own vertices still stay on the image.
    d = qelshapes::KeepOnImage(d, own, m_rcBounds);
    qelshapes::ShiftVertices(m_tracking, d);
    m_ptLast = pt;
    // The anchor is summed in 64 bits before Saturate narrows it, so a far drag cannot overflow
    // LONG.
    m_ptAnchor.x = Saturate(static_cast<std::int64_t>(m_ptAnchor.x) + d.x);
    m_ptAnchor.y = Saturate(static_cast<std::int64_t>(m_ptAnchor.y) + d.y);
    BuildOutline();
    // True only when the arrow actually moved; a delta clamped to zero reports no movement.
    return d.x != 0 || d.y != 0;
}

bool CMarkerShape::MoveByKey(UINT nKey, const RECT* pRect)
{
    // Keys move the committed vertices directly, without a tracking copy, and then rebuild the
    // committed outline.
    if (m_points.size() < 2) return false;
    const RECT own = VertexBounds(m_points);
    const RECT& moved = pRect ? *pRect : own;
    POINT d{0, 0};
    KeyDelta(d, nKey, POINT{moved.left, moved.top}, POINT{moved.right, moved.bottom});
    d = qelshapes::KeepOnImage(d, own, m_rcBounds);
    if (d.x == 0 && d.y == 0) return false;
    qelshapes::ShiftVertices(m_points, d);
    BuildOutline();
    return true;
}

LONG CMarkerShape::Resize(POINT pt, LONG& /*nHandle*/, BOOL /*bKeepAspect*/)
{
    if (m_tracking.empty()) {
        if (!m_points.empty()) {
            m_tracking = m_points;
            m_ptLast = pt;
        } else {
            // A new arrow: its tip follows the mouse from the tail on.
            const POINT p = ClampToBounds(pt);
            m_tracking = {p, p};
            m_nCurVertex = 1;
            m_bCreating = 1;
        }
    }
    if (pt.x == m_ptLast.x && pt.y == m_ptLast.y) return 0;
    if (m_tracking.size() < 2) return 0;
    // The current index is clamped into range: a negative value gives the tail and a value past
    // the end gives the last vertex.
    const std::size_t cur = std::min<std::size_t>(static_cast<std::size_t>(std::max<LONG>(m_nCurVertex, 0)),
                                                  m_tracking.size() - 1);
    const POINT clamped = ClampToBounds(pt);
    if (clamped.x == pt.x && clamped.y == pt.y) {
        m_tracking[cur] = pt;
    } else {
        // Outside the image the vertex stops where the line from its neighbour leaves it.
        POINT from = m_tracking[cur == 0 ? 1 : cur - 1];
        POINT to = pt;
        if (ClipSegment(from, to)) m_tracking[cur] = to;
    }
    m_ptLast = pt;
    BuildOutline();
    return 1;
}

LONG CMarkerShape::SetPoints(const std::vector<POINT>& list, LONG nToTracking)
{
    std::vector<POINT> out = qelshapes::ClipPolyline(*this, list);
    if (out.empty()) return 0;  // nothing of the arrow lies on the image: it stays as it was
    m_points.clear();
    m_tracking.clear();
    (nToTracking ? m_tracking : m_points) = std::move(out);
    m_bCreating = 0;
    BuildOutline();
    return 1;
}

LONG CMarkerShape::HitTest(POINT pt) const
{
    if (!m_bVisible || m_points.size() < 2) return HANDLE_NONE;
    const std::int64_t x = pt.x;
    const std::int64_t y = pt.y;
    const RECT all = VertexBounds(m_points);
    // A quick rejection test uses the vertex box grown by kAxisDistance. The 64-bit sums cannot
    // overflow near the limits of LONG.
    if (x < static_cast<std::int64_t>(all.left) - kAxisDistance || x > static_cast<std::int64_t>(all.right) + kAxisDistance ||
        y < static_cast<std::int64_t>(all.top) - kAxisDistance || y > static_cast<std::int64_t>(all.bottom) + kAxisDistance)
        return HANDLE_NONE;
    // The vertex tolerance is half the handle width, rounded down: a 7-pixel handle gives 3. A hit
    // records the vertex so that the next Resize moves it.
    const LONG vertex = qelshapes::HitVertex(m_points, x, y, (m_nHandleWidth - 1) / 2);
    if (vertex >= 0) {
        m_nCurVertex = vertex;
        return 0;
    }
    // Each segment is tested in turn; a two-vertex arrow has a single segment.
    for (std::size_t i = 1; i < m_points.size(); ++i)
        if (qelshapes::NearSide(m_points[i - 1], m_points[i], x, y, kAxisDistance)) return 9;
    return HANDLE_NONE;
}

LONG CMarkerShape::EndTrack()
{
    if (!m_tracking.empty()) {
        // An arrow keeps both its ends: nothing follows the mouse beyond the tip.
        m_points = m_tracking;
        m_tracking.clear();
        m_bCreating = 0;
        m_outline = m_trackOutline;
    }
    // With the tracking list now empty, BuildOutline recomputes m_outline from the committed
    // vertices.
    ClearDrag();
    BuildOutline();
    return 0;
}

LONG CMarkerShape::CancelTrack()
{
    // The committed vertices and m_outline were not touched during the drag, so the arrow returns
    // to where it was.
    m_tracking.clear();
    ClearDrag();
    return 0;
}

LONG CMarkerShape::Clear()
{
    // The outlines keep their old points, but Draw and HitTest both require two committed
    // vertices, so an empty marker draws and hits nothing.
    m_points.clear();
    m_tracking.clear();
    ClearDrag();
    return 0;
}

void CMarkerShape::SetBounds(const RECT& rc)
{
    // Changing the bounds rebuilds the outline from the current vertices.
    CAnaShape::SetBounds(rc);
    BuildOutline();
}

bool CMarkerShape::Transform(LONG nKind, BOOL /*bNormalize*/)
{
    // Tail and tip keep their order: the arrow turns with the image.
    if (!CAnaShape::Transform(nKind, FALSE)) return false;
    BuildOutline();
    return true;
}

void CMarkerShape::CopyShape(const CMarkerShape& other)
{
    // Shaft width, head length, current vertex and the creation flag keep their own values.
    m_bSolidFill = other.m_bSolidFill;
    m_crOutline = other.m_crOutline;
    m_crTrack = other.m_crTrack;
    m_bVisible = other.m_bVisible;
    m_points = other.m_points;
    m_tracking = other.m_tracking;
    m_outline = other.m_outline;
    m_trackOutline = other.m_trackOutline;
}

// ---- the outline ------------------------------------------------------------------------------

void CMarkerShape::BuildOutline()
{
    const bool tracking = !m_tracking.empty();
    const std::vector<POINT>& v = tracking ? m_tracking : m_points;
    if (v.size() < 2) return;
    const POINT tail = v[0];
    // Only the first two vertices shape the arrow.
    const POINT tip = v[1];
    // With the default shaft width 6 and head length 20: h = 3 and head = 8.
    const float h = m_fShaftWidth * 0.5f;
    const float head = h + kHeadFlare;
    const auto len = static_cast<float>(m_nHeadLength);
    Frame atTail;
    Frame atTip;
    // A vertical arrow is handled apart, because dy / dx would divide by zero; c = 0 and s = ±1
    // turn the u axis onto ±y.
    if (tail.x == tip.x) {
        // Straight up or down the image: the axis is y itself.
        const float sgn = tip.y >= tail.y ? 1.0f : -1.0f;
        atTail = Frame{0.0f, sgn, static_cast<float>(tail.x), static_cast<float>(tail.y)};
    } else {
        const float dx = static_cast<float>(tip.x) - static_cast<float>(tail.x);
        const float dy = static_cast<float>(tip.y) - static_cast<float>(tail.y);
        // atan returns an angle in (-90°, 90°), which is why the leftward case below needs the
        // extra half turn.
        const float angle = std::atan(dy / dx);
        float c = std::cos(angle);
        float s = std::sin(angle);
        // The slope alone does not tell an arrow pointing left from one pointing right: a
        // leftward arrow is turned by a further half turn, or its head would stand beyond
        // the tip.
        if (dx < 0.0f) {
            c = -c;
            s = -s;
        }
        atTail = Frame{c, s, static_cast<float>(tail.x), static_cast<float>(tail.y)};
    }
    // Both frames share the same rotation; the tip's frame differs only by its origin.
    atTip = atTail;
    atTip.tx = static_cast<float>(tip.x);
    atTip.ty = static_cast<float>(tip.y);
    Outline& out = tracking ? m_trackOutline : m_outline;
    // Example: a tail at (0, 0) and a tip at (40, 0) give the outline (0,3), (20,3), (20,8),
    // (40,0), (20,-8), (20,-3), (0,-3).
    out[0] = atTail.Place(0.0f, h);
    out[1] = atTip.Place(-len, h);
    out[2] = atTip.Place(-len, head);
    out[3] = tip;
    out[4] = atTip.Place(-len, -head);
    out[5] = atTip.Place(-len, -h);
    out[6] = atTail.Place(0.0f, -h);
}

// ---- drawing ----------------------------------------------------------------------------------

void CMarkerShape::Draw(CQelDC* pDC, const CViewTransform& vt, BOOL bWithHandles)
{
    if (!pDC || !IsVisible()) return;
    const auto nullBrush = ::GetStockObject(NULL_BRUSH);
    std::array<POINT, kOutlinePoints> view{};
    // The dotted tracking outline is drawn only while the drag copy holds two vertices.
    if (IsTracking() && m_tracking.size() >= 2) {
        const int oldBk = pDC->SetBkMode(TRANSPARENT);
        ScopedGdiObject pen(pDC, ::CreatePen(PS_DOT, m_nTrackPenWidth, m_crTrack), true);
        ScopedGdiObject brush(pDC, nullBrush, false);
        for (std::size_t i = 0; i < view.size(); ++i) view[i] = vt.ImageToView(m_trackOutline[i]);
        pDC->Polygon(view.data(), kOutlinePoints);
        pDC->SetBkMode(oldBk);
    }
    if (m_points.size() >= 2) {
        ScopedGdiObject pen(pDC, ::CreatePen(PS_SOLID, m_nPenWidth, m_crOutline), true);
        const bool solid = m_bSolidFill != 0;
        // A solid marker is filled in its own outline colour; otherwise the null brush leaves it
        // hollow.
        ScopedGdiObject brush(pDC, solid ? ::CreateSolidBrush(m_crOutline) : nullBrush, solid);
        // WINDING fills every region the outline encloses, even where it crosses itself, as it
        // does when the arrow is shorter than its head. The previous mode is put back after
        // drawing.
        const int oldMode = solid ? ::SetPolyFillMode(pDC->m_hDC, WINDING) : 0;
        for (std::size_t i = 0; i < view.size(); ++i) view[i] = vt.ImageToView(m_outline[i]);
        pDC->Polygon(view.data(), kOutlinePoints);
        if (solid) ::SetPolyFillMode(pDC->m_hDC, oldMode);
    }
    if (IsSelected() && bWithHandles) DrawHandles(pDC, vt);
}

void CMarkerShape::DrawHandles(CQelDC* pDC, const CViewTransform& vt)
{
    // Handles are drawn on the committed vertices only, by inverting pixels.
    qelshapes::InvertVertexHandles(pDC, vt, m_points, m_nHandleWidth, m_nHandleHeight);
}
