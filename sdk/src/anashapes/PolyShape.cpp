/*
 * Holds a vertex path, which is closed when the type is 16 and open otherwise. The committed path
 * is m_points; Resize, AddVertex and Track fill the working list m_tracking, which EndTrack
 * commits and CancelTrack drops. An optional cursor, a CPointShape, sits on one pixel of one side,
 * located by m_nCursorSide (1-based) and m_nCursorPos. PlaceCursor clamps that pair to the current
 * vertices and moves the cursor's point after vertex changes. HitTest records whether the cursor
 * was grabbed, and Track and MoveByKey then move the cursor instead of the path.
 */
#include "anashapes/PolyShape.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "QelRecords.h"
#include "anageom/VertexEditing.h"
#include "archive/QelArchive.h"
#include "qeldc/QelDC.h"
#include "win/gdi.h"

using qelshapes::Saturate;
using qelshapes::VertexBounds;

namespace {

constexpr UINT kKeyLeft = 37;
constexpr UINT kKeyUp = 38;
constexpr UINT kKeyRight = 39;
constexpr UINT kKeyDown = 40;

bool Same(POINT a, POINT b) { return a.x == b.x && a.y == b.y; }

}  // namespace

CPolyShape::CPolyShape(LONG nType) : m_nType(nType) {}

CPolyShape::~CPolyShape() = default;

std::int64_t CPolyShape::PathLength(const std::vector<POINT>& vertices)
{
    if (vertices.size() < 2) return 0;
    std::int64_t n = 1;
    // CountOf gives each side's pixel count including both ends, and subtracting one per side
    // counts each shared vertex once: sides of 4 and 3 pixels give 1 + 3 + 2 = 6.
    for (std::size_t i = 1; i < vertices.size(); ++i) n += CLineSegment::CountOf(vertices[i - 1], vertices[i]) - 1;
    return n;
}

// ---------------------------------------------------------------------------------------
// Storage

void CPolyShape::Serialize(CQelArchive& ar)
{
    CAnaShape::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteBeginObject();
        QelRecordWriter w(TAG_POLYSHAPE, 1);
        w.out().i32(m_nType);
        w.out().i32(0);  // a stored shape is never half drawn
        // Without a cursor, the stored position and side are -1 and 0, the same values
        // SwitchCursor leaves.
        w.out().i32(m_pCursor ? 1 : 0);
        w.out().i32(m_pCursor ? m_nCursorPos : -1);
        w.out().i32(m_pCursor ? m_nCursorSide : 0);
        ar.WriteRecord(w.bytes());
        ar.WriteEndObject();
        return;
    }
    ar.ReadObject([&](const QelRecord& rec) {
        // Records with other tags or version 0 are skipped. A short record or a failed read raises
        // a format error before any field is applied.
        if (rec.tag != TAG_POLYSHAPE || rec.version == 0) return;
        qelsdk::RequireRecordSize(rec, kPolyShapeRecordSize);
        qel::ByteReader r = rec.fields();
        const LONG type = r.i32();
        const LONG creating = r.i32();
        const LONG cursor = r.i32();
        const LONG pos = r.i32();
        const LONG side = r.i32();
        if (r.failed()) qelsdk::ThrowArchiveFormat();
        m_nType = type;
        m_bCreating = creating;
        // SwitchCursor resets side and position, so the stored values are applied after it, and
        // only when a cursor was stored.
        SwitchCursor(cursor != 0);
        if (cursor) {
            m_nCursorPos = pos;
            m_nCursorSide = side;
        }
    });
    // A loaded shape starts with no drag, no tracking list and no cursor grab.
    m_tracking.clear();
    ClearDrag();
    m_bCursorDragging = 0;
    // A stored side or position may lie beyond the stored vertices.
    if (m_pCursor) PlaceCursor(false);
}

// ---------------------------------------------------------------------------------------
// Vertices

void CPolyShape::GetPoints(std::vector<POINT>& list) const
{
    list = ActiveVertices();
    // A single vertex is repeated as well, giving two equal points.
    if (m_nType == 16 && !list.empty()) list.push_back(list.front());
}

RECT CPolyShape::GetRect() const { return VertexBounds(ActiveVertices()); }

bool CPolyShape::GetSide(LONG nSide, POINT& first, POINT& second, bool bFromTracking) const
{
    const std::vector<POINT>& v = bFromTracking ? m_tracking : m_points;
    // Side s joins vertices s - 1 and s, so valid sides run from 1 to size - 1. With three
    // vertices, side 0 or 3 returns false and leaves both points unchanged.
    if (nSide < 1 || static_cast<std::size_t>(nSide) >= v.size()) return false;
    first = v[static_cast<std::size_t>(nSide) - 1];
    second = v[static_cast<std::size_t>(nSide)];
    return true;
}

LONG CPolyShape::AddVertex(POINT pt)
{
    m_tracking.push_back(ClampToBounds(pt));
    // The new vertex becomes the current one, so a following Resize drags it.
    m_nCurVertex = static_cast<LONG>(m_tracking.size()) - 1;
    return 1;
}

LONG CPolyShape::SetPoints(const std::vector<POINT>& list, LONG bToTracking)
{
    std::vector<POINT> result = qelshapes::ClipPolyline(*this, list);
    // ClipPolyline decides what remains; an empty result leaves both lists as they were.
    if (result.empty()) return 0;
    // Both lists are emptied before one is filled, so the other one ends up empty.
    m_points.clear();
    m_tracking.clear();
    (bToTracking ? m_tracking : m_points) = std::move(result);
    // The new path counts as finished, so EndTrack will not drop its last vertex.
    m_bCreating = 0;
    UpdateHandles();
    if (m_pCursor) PlaceCursor(bToTracking != 0);
    return 1;
}

LONG CPolyShape::Resize(POINT pt, LONG& /*nHandle*/, BOOL /*bKeepAspect*/)
{
    // On the first call, an existing path is copied so it can be edited. With no path at all, a
    // new shape begins as two equal vertices, and the second one, the current vertex, follows the
    // mouse.
    if (m_tracking.empty()) {
        if (!m_points.empty()) {
            m_tracking = m_points;
            m_ptLast = pt;
            if (m_pCursor) PlaceCursor(true);
        } else {
            const POINT p = ClampToBounds(pt);
            m_tracking = {p, p};
            m_nCurVertex = 1;
            m_bCreating = 1;
        }
    }
    if (Same(pt, m_ptLast)) return 0;
    m_ptLast = pt;
    // An out-of-range current vertex means nothing moves.
    if (m_nCurVertex < 0 || static_cast<std::size_t>(m_nCurVertex) >= m_tracking.size()) return 0;

    const POINT inside = ClampToBounds(pt);
    POINT& vertex = m_tracking[static_cast<std::size_t>(m_nCurVertex)];
    // Inside the bounds, ClampToBounds returns the point unchanged, and the vertex takes the mouse
    // position exactly.
    if (Same(inside, pt)) {
        vertex = pt;
    } else if (m_tracking.size() >= 2) {
        // The side from the neighbouring vertex toward the mouse, cut at the image border.
        POINT from = m_tracking[m_nCurVertex == 0 ? 1 : static_cast<std::size_t>(m_nCurVertex) - 1];
        POINT to = pt;
        // When clipping fails, the vertex falls back to the clamped mouse point.
        vertex = ClipSegment(from, to) ? to : inside;
    } else {
        vertex = inside;
    }
    if (m_pCursor) PlaceCursor(true);
    return 1;
}

bool CPolyShape::Track(POINT pt, const RECT* pRect)
{
    // While the cursor is grabbed, the path stays put and only the cursor moves; the result tells
    // whether the cursor's pixel changed.
    if (m_bCursorDragging && m_pCursor) {
        const POINT before = GetCursorPoint();
        TrackCursor(pt);
        return !Same(before, GetCursorPoint());
    }
    if (m_tracking.empty()) {
        if (m_points.empty()) return false;
        // The first call of a drag copies the path and saves the cursor's side and position, which
        // CancelTrack restores.
        m_tracking = m_points;
        m_ptLast = pt;
        m_ptAnchor = pt;
        if (m_pCursor) {
            m_nSavedCursorSide = m_nCursorSide;
            m_nSavedCursorPos = m_nCursorPos;
            PlaceCursor(true);
        }
    }
    if (Same(pt, m_ptLast)) return false;

    // Without a group rectangle, the limits are the path's own bounding box.
    const RECT own = VertexBounds(m_tracking);
    POINT d{0, 0};
    if (!pRect) {
        ClampDelta(d, pt, POINT{own.left, own.top}, POINT{own.right, own.bottom});
    } else {
        ClampDelta(d, pt, POINT{pRect->left, pRect->top}, POINT{pRect->right, pRect->bottom});
        // Moving with others, this shape's own vertices still stay on the image.
        d = qelshapes::KeepOnImage(d, own, m_rcBounds);
    }
    qelshapes::ShiftVertices(m_tracking, d);
    m_ptLast = pt;
    // The sum is taken in 64 bits and saturated, so a far drag cannot overflow the anchor.
    m_ptAnchor.x = Saturate(static_cast<std::int64_t>(m_ptAnchor.x) + d.x);
    m_ptAnchor.y = Saturate(static_cast<std::int64_t>(m_ptAnchor.y) + d.y);
    if (m_pCursor) PlaceCursor(true);
    return d.x != 0 || d.y != 0;
}

bool CPolyShape::MoveByKey(UINT nKey, const RECT* pRect)
{
    // With the cursor grabbed, keys step the cursor instead of the path.
    if (m_bCursorDragging && m_pCursor) return MoveCursorByKey(nKey);
    if (m_points.empty()) return false;
    const RECT own = VertexBounds(m_points);
    POINT d{0, 0};
    if (!pRect) {
        KeyDelta(d, nKey, POINT{own.left, own.top}, POINT{own.right, own.bottom});
    } else {
        KeyDelta(d, nKey, POINT{pRect->left, pRect->top}, POINT{pRect->right, pRect->bottom});
        d = qelshapes::KeepOnImage(d, own, m_rcBounds);
    }
    if (d.x == 0 && d.y == 0) return false;
    // Keys shift the committed vertices directly, so there is no tracking list to commit.
    qelshapes::ShiftVertices(m_points, d);
    UpdateHandles();
    if (m_pCursor) PlaceCursor(false);
    return true;
}

LONG CPolyShape::EndTrack()
{
    // The cursor's own drag ends first, whether or not the path was tracking.
    if (m_pCursor) (void)m_pCursor->EndTrack();
    if (!m_tracking.empty()) {
        m_points.clear();
        // The vertex that followed the mouse while a polyline or polygon was drawn is not
        // part of it; a straight line (and a marker) keeps both ends.
        if (m_bCreating && m_nType != 64 && m_nType != 0x8000) m_tracking.pop_back();
        m_bCreating = 0;
        m_points = std::move(m_tracking);
        // A moved-from vector is valid but not guaranteed empty, and ActiveVertices relies on an
        // empty tracking list.
        m_tracking.clear();
        UpdateHandles();
        if (m_pCursor) PlaceCursor(false);
    }
    m_bCursorDragging = 0;
    ClearDrag();
    return 0;
}

LONG CPolyShape::CancelTrack()
{
    if (m_pCursor) {
        (void)m_pCursor->CancelTrack();
        // This restores the side and position saved when the drag or the cursor grab began; the
        // cursor is then placed on the committed path.
        m_nCursorSide = m_nSavedCursorSide;
        m_nCursorPos = m_nSavedCursorPos;
    }
    m_tracking.clear();
    if (m_pCursor) PlaceCursor(false);
    m_bCursorDragging = 0;
    ClearDrag();
    return 0;
}

LONG CPolyShape::Clear()
{
    if (m_pCursor) (void)m_pCursor->Clear();
    // Both lists are emptied, but the cursor stays and keeps its side and position.
    m_points.clear();
    m_tracking.clear();
    UpdateHandles();
    m_bCursorDragging = 0;
    ClearDrag();
    return 0;
}

void CPolyShape::SetColor(COLORREF cr)
{
    CAnaShape::SetColor(cr);
    if (m_pCursor) m_pCursor->SetColor(cr);
}

void CPolyShape::SetBounds(const RECT& rc)
{
    CAnaShape::SetBounds(rc);
    if (m_pCursor) {
        // The cursor gets the new bounds and is placed again on the committed path.
        m_pCursor->SetBoundsRect(rc);
        PlaceCursor(false);
    }
}

bool CPolyShape::Transform(LONG nKind, BOOL /*bNormalize*/)
{
    // A vertex list is never reordered: that would reverse the path.
    if (!CAnaShape::Transform(nKind, FALSE)) return false;
    if (m_pCursor) {
        (void)m_pCursor->Transform(nKind, FALSE);
        // The path of a turned side need not be the turned path; the position decides.
        PlaceCursor(false);
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Hit testing

LONG CPolyShape::HitTest(POINT pt) const
{
    // HitTest is const, yet it resets the grab flag on every call and updates the grab, the saved
    // cursor state and the current vertex through mutable members. Track, MoveByKey and
    // CancelTrack read these afterwards.
    m_bCursorDragging = 0;
    const std::vector<POINT>& v = m_points;
    if (!IsVisible() || v.empty()) return HANDLE_NONE;
    const RECT rc = VertexBounds(v);
    const std::int64_t x = pt.x;
    const std::int64_t y = pt.y;
    // The quick reject widens the bounding box by kSideReach in 64 bits, so coordinates near the
    // LONG limits do not overflow.
    if (x < std::int64_t{rc.left} - kSideReach || x >= std::int64_t{rc.right} + kSideReach ||
        y < std::int64_t{rc.top} - kSideReach || y >= std::int64_t{rc.bottom} + kSideReach)
        return HANDLE_NONE;

    // The cursor is tested before vertices and sides, so it wins where they overlap. A hit saves
    // the cursor state for CancelTrack and marks the grab.
    if (m_pCursor && m_pCursor->HitTest(pt) != HANDLE_NONE) {
        m_nSavedCursorSide = m_nCursorSide;
        m_nSavedCursorPos = m_nCursorPos;
        m_bCursorDragging = 1;
        return 9;
    }

    // A vertex is grabbed within half the handle width, which is 4 pixels for a 9-pixel handle; it
    // becomes the current vertex for Resize.
    const LONG vertex = qelshapes::HitVertex(v, x, y, (m_nHandleWidth - 1) / 2);
    if (vertex >= 0) {
        m_nCurVertex = vertex;
        return 0;
    }

    const bool closed = m_nType == 16;
    // Only a closed path with at least three vertices tests its closing side; a single vertex has
    // no sides.
    const std::size_t sides = closed && v.size() >= 3 ? v.size() : v.size() - 1;
    for (std::size_t i = 0; i < sides; ++i)
        if (qelshapes::NearSide(v[i], v[(i + 1) % v.size()], x, y, kSideReach)) return 9;

    if (!closed || v.size() < 3) return HANDLE_NONE;
    // The ray from the point toward growing x crosses an odd number of sides inside.
    int crossings = 0;
    const std::size_t n = v.size();
    for (std::size_t i = 0; i < n; ++i) {
        const POINT a = v[i];
        const POINT b = v[(i + 1) % n];
        const POINT prev = i == 0 ? v[0] : v[i - 1];
        const bool between = (a.y < y && y < b.y) || (b.y < y && y < a.y);
        // A vertex exactly on the row counts when the vertices before and after it lie on opposite
        // sides of the row. So a path passing through the row there adds one crossing, and one
        // that only touches the row adds none.
        const bool onRow = a.y == y && ((std::int64_t{prev.y} - y) * (std::int64_t{b.y} - y) < 0);
        if (!between && !onRow) continue;
        // The side's x at row y is interpolated: from (0, 0) to (10, 10) at y = 5 it is 5, so a
        // point with x = 3 counts this crossing.
        const double sideX = a.y == b.y ? static_cast<double>(a.x)
                                        : a.x + (static_cast<double>(y) - a.y) * (static_cast<double>(b.x) - a.x) /
                                                    (static_cast<double>(b.y) - a.y);
        if (static_cast<double>(x) < sideX) ++crossings;
    }
    return crossings % 2 == 1 ? HANDLE_BODY : HANDLE_NONE;
}

// ---------------------------------------------------------------------------------------
// The cursor

void CPolyShape::SwitchCursor(bool bOn)
{
    // Any existing cursor is deleted first; without the flag, the state stays at side 0, position
    // -1 and no grab.
    m_pCursor.reset();
    m_nCursorSide = 0;
    m_nCursorPos = -1;
    m_bCursorDragging = 0;
    if (!bOn) return;
    m_pCursor = std::make_unique<CPointShape>(m_rcBounds);
    m_pCursor->SetColor(m_crOutline);
    // A new cursor starts on the first pixel of side 1, with the shape's outline colour and
    // bounds.
    m_nCursorSide = 1;
    m_nCursorPos = 0;
}

void CPolyShape::PlaceCursor(bool bOnTracking)
{
    if (!m_pCursor) return;
    // The tracking list is used only when asked for and not empty, so a cursor placed during a
    // drag follows the moving path.
    const std::vector<POINT>& v = bOnTracking && !m_tracking.empty() ? m_tracking : m_points;
    if (v.size() < 2) {
        // A cursor needs a side; it waits on the first one.
        m_nCursorSide = 1;
        m_nCursorPos = 0;
        if (!v.empty()) (void)m_pCursor->AddPoint(v.front(), bOnTracking ? TRUE : FALSE);
        return;
    }
    const LONG sides = static_cast<LONG>(v.size()) - 1;
    // With four vertices there are three sides, so side 7 becomes 3; the position is then clamped
    // to 0..Count - 1 of that side.
    m_nCursorSide = std::clamp<LONG>(m_nCursorSide, 1, sides);
    const POINT a = v[static_cast<std::size_t>(m_nCursorSide) - 1];
    const POINT b = v[static_cast<std::size_t>(m_nCursorSide)];
    const CLineSegment side(a, b);
    m_nCursorPos = std::clamp<LONG>(m_nCursorPos, 0, side.Count() - 1);
    (void)m_pCursor->AddPoint(side.PixelAt(m_nCursorPos), bOnTracking ? TRUE : FALSE);
}

LONG CPolyShape::EnableCursor(BOOL bEnable)
{
    // The cursor is remade on every call, so enabling an already enabled cursor moves it back to
    // the first pixel.
    SwitchCursor(bEnable != 0);
    if (m_pCursor) PlaceCursor(false);
    CursorChanged(bEnable ? kCursorOn : kCursorOff);
    return 1;
}

LONG CPolyShape::SetCursorIndex(LONG nIndex)
{
    // A cursor is made even when the index then turns out to be out of range.
    if (!m_pCursor) (void)EnableCursor(TRUE);
    const std::vector<POINT>& v = m_points;
    if (nIndex < 0 || v.size() < 2) return 0;
    // For sides of 4 and 3 pixels, side 1 covers indices 0..2 and side 2, starting at base 3,
    // covers 3..5. Index 4 gives side 2, position 1, and index 6 returns 0.
    std::int64_t base = 0;
    const std::size_t sides = v.size() - 1;
    for (std::size_t s = 1; s <= sides; ++s) {
        const std::int64_t count = CLineSegment::CountOf(v[s - 1], v[s]);
        // A side covers its pixels but the last, which is the next side's first; the last
        // side covers its last pixel too.
        const std::int64_t last = base + count - (s == sides ? 1 : 2);
        if (nIndex >= base && nIndex <= last) {
            m_nCursorSide = static_cast<LONG>(s);
            m_nCursorPos = static_cast<LONG>(nIndex - base);
            PlaceCursor(false);
            CursorChanged(kCursorMoved);
            return 1;
        }
        base += count - 1;
    }
    return 0;
}

LONG CPolyShape::GetCursorIndex() const
{
    if (!m_pCursor) return -1;
    const std::vector<POINT>& v = ActiveVertices();
    // This inverts SetCursorIndex by adding (pixels - 1) for each earlier side to the position.
    // Side 2, position 1 after a 4-pixel side gives 3 + 1 = 4, saturated to a LONG.
    std::int64_t index = m_nCursorPos;
    for (LONG s = 1; s < m_nCursorSide && static_cast<std::size_t>(s) < v.size(); ++s)
        index += CLineSegment::CountOf(v[static_cast<std::size_t>(s) - 1], v[static_cast<std::size_t>(s)]) - 1;
    return Saturate(index);
}

POINT CPolyShape::GetCursorPoint() const
{
    if (!m_pCursor) return POINT{0, 0};
    std::vector<POINT> pts;
    // The cursor shape reports its tracking point before its committed one, so this follows a
    // cursor drag.
    m_pCursor->GetPoints(pts);
    return pts.empty() ? POINT{0, 0} : pts.front();
}

LONG CPolyShape::TrackCursor(POINT pt)
{
    if (!m_pCursor) return 0;
    const std::vector<POINT>& v = ActiveVertices();
    if (v.size() < 2) return 0;
    const LONG sides = static_cast<LONG>(v.size()) - 1;
    m_nCursorSide = std::clamp<LONG>(m_nCursorSide, 1, sides);
    // The snap lambda stores the index Nearest returns for the given point on the current side,
    // and returns that side.
    auto snap = [&](POINT& p) {
        const CLineSegment side(v[static_cast<std::size_t>(m_nCursorSide) - 1], v[static_cast<std::size_t>(m_nCursorSide)]);
        m_nCursorPos = side.Nearest(p);
        return side;
    };
    POINT snapped = pt;
    const CLineSegment side = snap(snapped);
    if (v.size() > 2) {
        // At an end of its side the cursor passes over to the neighbouring side.
        if (Same(snapped, side.End()) && m_nCursorSide < sides) {
            ++m_nCursorSide;
            snapped = pt;
            snap(snapped);
        } else if (Same(snapped, side.Start()) && m_nCursorSide > 1) {
            --m_nCursorSide;
            snapped = pt;
            snap(snapped);
        }
    }
    (void)m_pCursor->AddPoint(snapped, TRUE);
    return 1;
}

bool CPolyShape::MoveCursorByKey(UINT nKey)
{
    const std::vector<POINT>& v = m_points;
    if (v.size() < 2) return false;
    const LONG sides = static_cast<LONG>(v.size()) - 1;
    auto countOf = [&](LONG s) {
        return CLineSegment(v[static_cast<std::size_t>(s) - 1], v[static_cast<std::size_t>(s)]).Count();
    };
    m_nCursorSide = std::clamp<LONG>(m_nCursorSide, 1, sides);
    switch (nKey) {
    case kKeyLeft:
    case kKeyDown:
        // Left and Down step back one pixel. Below 0, the cursor moves to the previous side's last
        // pixel, or stays at 0 on side 1.
        if (--m_nCursorPos < 0) {
            if (m_nCursorSide > 1) {
                --m_nCursorSide;
                m_nCursorPos = countOf(m_nCursorSide) - 1;
            } else {
                m_nCursorPos = 0;
            }
        }
        break;
    case kKeyUp:
    case kKeyRight: {
        const LONG last = countOf(m_nCursorSide) - 1;
        // On any side but the last, reaching the last pixel means side + 1, position 0 instead,
        // the same place on the path: with 4 pixels, position 2 steps to the next side's position
        // 0. On the last side, the position stops at its last pixel.
        if (m_nCursorPos + 1 >= last && m_nCursorSide < sides) {
            // The side's last pixel is the next side's first.
            ++m_nCursorSide;
            m_nCursorPos = 0;
        } else {
            m_nCursorPos = std::min(m_nCursorPos + 1, last);
        }
        break;
    }
    default:
        // Other keys change nothing and report false.
        return false;
    }
    PlaceCursor(false);
    return true;
}

void CPolyShape::CopyVertexState(const CPolyShape& other)
{
    // The cursor object itself is not copied, only its side and position, and no PlaceCursor
    // follows here.
    m_points = other.m_points;
    m_tracking = other.m_tracking;
    m_nCurVertex = other.m_nCurVertex;
    m_bCreating = other.m_bCreating;
    m_nCursorSide = other.m_nCursorSide;
    m_nCursorPos = other.m_nCursorPos;
    UpdateHandles();
}

// ---------------------------------------------------------------------------------------
// Drawing

void CPolyShape::DrawPath(CQelDC* pDC, const CViewTransform& vt, BOOL bFromTracking)
{
    const std::vector<POINT>& v = bFromTracking ? m_tracking : m_points;
    if (!pDC || v.empty()) return;
    const POINT first = vt.ImageToView(v.front());
    pDC->MoveTo(first);
    for (std::size_t i = 1; i < v.size(); ++i) pDC->LineTo(vt.ImageToView(v[i]));
    // A closed path with at least three vertices is drawn back to its first view point.
    if (m_nType == 16 && v.size() >= 3) pDC->LineTo(first);
}

void CPolyShape::Draw(CQelDC* pDC, const CViewTransform& vt, BOOL bWithHandles)
{
    if (!pDC || !IsVisible()) return;
    if (!m_tracking.empty()) {
        // Transparent mode keeps the gaps of the dotted pen from being filled with the background
        // colour.
        pDC->SetBkMode(TRANSPARENT);
        qelshapes::ScopedPen pen(pDC, PS_DOT, m_nTrackPenWidth, m_crTrack);
        DrawPath(pDC, vt, TRUE);
    }
    if (!m_points.empty()) {
        {
            qelshapes::ScopedPen pen(pDC, PS_SOLID, m_nPenWidth, m_crOutline);
            DrawPath(pDC, vt, FALSE);
        }
        // Sub-shapes are drawn only when a committed path exists, and always without handles.
        for (CAnaShape* sub : m_pSub)
            if (sub) sub->Draw(pDC, vt, FALSE);
    }
    if (IsSelected() && bWithHandles) DrawHandles(pDC, vt);
    if (m_pCursor) {
        // The cursor shows its handles while it is being dragged.
        m_pCursor->SetSelected(m_bCursorDragging != 0);
        m_pCursor->Draw(pDC, vt, m_bCursorDragging ? TRUE : FALSE);
    }
}

void CPolyShape::DrawHandles(CQelDC* pDC, const CViewTransform& vt)
{
    // Handles are inverted over the committed vertices only, never the tracking ones.
    qelshapes::InvertVertexHandles(pDC, vt, m_points, m_nHandleWidth, m_nHandleHeight);
}
