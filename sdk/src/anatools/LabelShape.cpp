/*
 * The label box of an analysis tool. It splits the text into lines, sizes a box from the text
 * extent, keeps the box inside m_rcBounds, can set it at one of four corners around an anchor
 * point, and paints the lines over an optional solid background. SetText splits the text and lays
 * out a rough box, then flags a measure. The next Draw measures with the real font and either
 * re-anchors the box or moves it back to its old top-left. Track snaps the tracking box to an
 * anchor corner while the cursor is over one. Serialize writes the base shape, then the colour,
 * anchor state, font kind and anchor points.
 */
#include "anatools/LabelShape.h"

#include <algorithm>
#include <cstdlib>

#include "QelRecords.h"
#include "win/text.h"
#include "win/window.h"

namespace qelana {
namespace {

// A text with this many CR characters or more is not shown.
constexpr std::size_t kMaxCarriageReturns = 22;

}  // namespace

// Cursor codes of the box.
constexpr LONG kCursorTracking = 13;
constexpr LONG kCursorMove = 11;

// Lines end at CR LF, at a lone CR or at a lone LF, so every line starts after the end of
// the one before and a text without LF after its CR still splits where it reads.
std::vector<std::u16string> SplitLabelLines(std::u16string_view text)
{
    std::vector<std::u16string> lines;
    // With 22 or more CR characters anywhere in the text, no lines are returned, so the label
    // draws nothing.
    if (static_cast<std::size_t>(std::count(text.begin(), text.end(), u'\r')) >= kMaxCarriageReturns) return lines;
    std::size_t start = 0;
    // Worked trace: "a\r\nb\rc" gives "a" (the LF after the CR is skipped), then "b", then "c". A
    // trailing separator adds no empty last line, but "a\n\nb" keeps an empty middle line.
    while (start < text.size()) {
        const std::size_t end = text.find_first_of(u"\r\n", start);
        if (end == std::u16string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
        if (text[end] == u'\r' && start < text.size() && text[start] == u'\n') ++start;
    }
    return lines;
}

}  // namespace qelana

CLabelShape::CLabelShape()
{
    m_crOutline = 0;
    m_crTrack = 0;
    // The label always asks for the character height, never the cell height.
    SetFontSize(1, true);
}

CLabelShape::~CLabelShape() = default;

// Kind 1 gives 32 by 16, kind 2 gives 42 by 19, and any other kind gives 22 by 13. The kind is
// stored even when it is out of range, and PlaceLines then treats it like 0.
void CLabelShape::SetFontSize(LONG kind, bool negativeHeight)
{
    LOGFONTW lf = m_font.m_logFont;
    switch (kind) {
    case 1:
        lf.lfHeight = 32;
        lf.lfWidth = 16;
        break;
    case 2:
        lf.lfHeight = 42;
        lf.lfWidth = 19;
        break;
    default:
        lf.lfHeight = 22;
        lf.lfWidth = 13;
        break;
    }
    if (negativeHeight) lf.lfHeight = -lf.lfHeight;
    m_font.CreateFromLogFont(lf);
    m_nFontSize = kind;
}

void CLabelShape::SetText(const std::u16string& text)
{
    // An empty text is ignored, so the old text, lines and box all stay.
    if (text.empty()) return;
    m_displayText = text;
    m_lines = qelana::SplitLabelLines(m_displayText);
    DefaultLayout();
}

// The text is taken without splitting m_lines or sizing the box, and any pending measure is
// dropped.
void CLabelShape::SetLoadedText(const std::u16string& text)
{
    m_displayText = text;
    m_bNeedsMeasure = 0;
}

void CLabelShape::DefaultLayout()
{
    // A text longer than kMaxLayoutChars keeps its current box.
    if (m_displayText.empty() || m_displayText.size() > kMaxLayoutChars) return;
    // The old top-left is kept, with x pulled no further left than the bounds; without a box the
    // label starts at (10,10).
    POINT origin{10, 10};
    if (!m_points.empty()) {
        origin = m_points.front();
        origin.x = std::max(origin.x, m_rcBounds.left);
    }
    m_points.clear();
    m_tracking.clear();
    SIZE extent{0, 0};
    // This extent comes from the screen context's current font rather than m_font, so it is only
    // rough until Measure runs.
    if (HDC screen = ::GetDC(nullptr)) {
        ::GetTextExtentPoint32W(screen, m_displayText.c_str(), static_cast<int>(m_displayText.size()), &extent);
        ::ReleaseDC(nullptr, screen);
    }
    m_points = {origin, POINT{origin.x + extent.cx, origin.y + extent.cy}};
    UpdateHandles();
    // Makes the next Draw call Measure with the label's own font.
    m_bNeedsMeasure = 1;
}

// DT_CALCRECT grows rc from the box's top-left in view space. The result is mapped back to image
// space, padded by the margins, and moved inside the bounds. Example: a padded left edge of -3
// with a bounds left of 0 gives dx 3, so the whole box moves right by 3. On each axis only one
// side is corrected, and the left or top side wins.
void CLabelShape::Measure(CQelDC* pDC, const CViewTransform& vt)
{
    if (!pDC || m_points.empty()) return;
    const POINT corner = vt.ImageToView(m_points.front());
    RECT rc{corner.x, corner.y, corner.x, corner.y};
    // A printer's context measures in its own units; the box is laid out for the screen.
    CQelDC screen;
    HDC hScreen = nullptr;
    CQelDC* measureDC = pDC;
    if (pDC->IsPrinting()) {
        hScreen = ::GetDC(nullptr);
        if (hScreen && screen.Attach(hScreen)) measureDC = &screen;
    }
    const HGDIOBJ old = measureDC->SelectObject(m_font.m_hFont);
    measureDC->DrawText(m_displayText.c_str(), static_cast<int>(m_displayText.size()), &rc, DT_CALCRECT | DT_NOCLIP);
    if (old) measureDC->SelectObject(old);
    // The wrapper is detached first so it no longer holds the handle that ReleaseDC frees.
    if (measureDC == &screen) {
        screen.Detach();
        ::ReleaseDC(nullptr, hScreen);
    } else if (hScreen) {
        ::ReleaseDC(nullptr, hScreen);
    }

    RECT box = vt.ViewToImage(rc);
    if (box.left > box.right) std::swap(box.left, box.right);
    if (box.top > box.bottom) std::swap(box.top, box.bottom);
    box.left -= m_nMarginX;
    box.right += m_nMarginX;
    box.top -= m_nMarginY;
    box.bottom += m_nMarginY;
    LONG dx = 0;
    LONG dy = 0;
    if (box.left < m_rcBounds.left) dx = m_rcBounds.left - box.left;
    else if (box.right > m_rcBounds.right) dx = -(box.right - m_rcBounds.right);
    if (box.top < m_rcBounds.top) dy = m_rcBounds.top - box.top;
    else if (box.bottom > m_rcBounds.bottom) dy = -(box.bottom - m_rcBounds.bottom);
    m_points = {POINT{box.left + dx, box.top + dy}, POINT{box.right + dx, box.bottom + dy}};
    UpdateHandles();
    m_bNeedsMeasure = 0;
}

// While anchored, this tries the stored corner, then corners 0 to 3, all at the same index. If
// none fits, m_points is cleared first, so DefaultLayout starts again at (10,10) and the label
// stops being anchored.
void CLabelShape::SetAnchors(const std::vector<POINT>& anchors)
{
    m_anchors = anchors;
    if (!m_bAnchored) return;
    const LONG index = m_nAnchorIndex;
    if (PlaceAtAnchor(m_nAnchorType, index, false)) return;
    for (LONG type = 0; type < 4; ++type)
        if (PlaceAtAnchor(type, index, false)) return;
    m_points.clear();
    DefaultLayout();
    m_bAnchored = 0;
}

// Unlike SetAnchors, the fallback corners are tried at anchor 0. The box is kept, so DefaultLayout
// keeps its top-left.
void CLabelShape::ReAnchor()
{
    if (PlaceAtAnchor(m_nAnchorType, m_nAnchorIndex, false)) return;
    for (LONG type = 0; type < 4; ++type)
        if (PlaceAtAnchor(type, 0, false)) return;
    DefaultLayout();
    m_bAnchored = 0;
}

bool CLabelShape::HitAnchor(POINT pt, LONG& type, LONG& index) const
{
    for (std::size_t i = 0; i < m_anchors.size(); ++i) {
        const LONG a = m_anchors[i].x;
        const LONG b = m_anchors[i].y;
        // Each anchor has four 30 by 20 hit boxes that meet at the anchor point, and they are
        // tested in type order. Example: an anchor at (100,100) and a point at (110,95) fall in
        // box 1, {100,80,130,100}.
        const RECT boxes[4] = {{a - 30, b - 20, a, b}, {a, b - 20, a + 30, b}, {a - 30, b, a, b + 20},
                               {a, b, a + 30, b + 20}};
        for (LONG t = 0; t < 4; ++t) {
            const RECT& r = boxes[t];
            if (pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom) {
                type = t;
                index = static_cast<LONG>(i);
                return true;
            }
        }
    }
    return false;
}

// The box keeps its size and is set 2 units off the anchor, diagonally. The anchor must lie inside
// the bounds (half-open), and the far edges must lie strictly inside them. Example: anchor
// (100,100), w 40, h 20, type 1 gives p1 (102,82) and p2 (142,102); this is allowed when 140 <
// right and top < 80. An unknown type returns false.
bool CLabelShape::PlaceAtAnchor(LONG type, LONG index, bool toTracking)
{
    if (m_anchors.empty() || m_points.size() < 2 || index < 0 ||
        static_cast<std::size_t>(index) >= m_anchors.size())
        return false;
    const RECT& bounds = m_rcBounds;
    const LONG a = m_anchors[index].x;
    const LONG b = m_anchors[index].y;
    if (a < bounds.left || a >= bounds.right || b < bounds.top || b >= bounds.bottom) return false;
    const LONG w = std::abs(m_points[1].x - m_points[0].x);
    const LONG h = std::abs(m_points[1].y - m_points[0].y);
    POINT p1{};
    POINT p2{};
    bool allowed = false;
    switch (type) {
    case qelana::ANCHOR_ABOVE_LEFT:
        p1 = {a - w - 2, b - h + 2};
        p2 = {a - 2, b + 2};
        allowed = bounds.left < a - w && bounds.top < b - h;
        break;
    case qelana::ANCHOR_ABOVE_RIGHT:
        p1 = {a + 2, b - h + 2};
        p2 = {a + w + 2, b + 2};
        allowed = a + w < bounds.right && bounds.top < b - h;
        break;
    case qelana::ANCHOR_BELOW_LEFT:
        p1 = {a - w - 2, b - 2};
        p2 = {a - 2, b + h - 2};
        allowed = bounds.left < a - w && b + h < bounds.bottom;
        break;
    case qelana::ANCHOR_BELOW_RIGHT:
        p1 = {a + 2, b - 2};
        p2 = {a + w + 2, b + h - 2};
        allowed = a + w < bounds.right && b + h < bounds.bottom;
        break;
    default:
        break;
    }
    if (!allowed) return false;
    // A tracking placement writes only m_tracking, but it still records the corner and index as
    // the anchored state.
    if (toTracking) {
        m_tracking = {p1, p2};
    } else {
        m_points = {p1, p2};
        UpdateHandles();
    }
    m_nAnchorType = type;
    m_nAnchorIndex = index;
    m_bAnchored = 1;
    return true;
}

bool CLabelShape::Track(POINT pt, const RECT* pRect)
{
    // With a rectangle given, the move is left entirely to the base shape.
    if (pRect) return CAnaShape::Track(pt, pRect);
    LONG type = 0;
    LONG index = 0;
    bool moved = true;
    if (!HitAnchor(pt, type, index)) {
        moved = CAnaShape::Track(pt, nullptr);
        m_bAnchored = 0;
        return moved;
    }
    // The tracking box is placed again only when the corner or anchor changed, or when there is
    // none yet.
    if (type != m_nAnchorType || index != m_nAnchorIndex || m_tracking.empty()) PlaceAtAnchor(type, index, true);
    m_bAnchored = 1;
    m_ptLast = pt;
    m_ptAnchor = pt;
    return moved;
}

LONG CLabelShape::HitTest(POINT pt) const
{
    // A hit on any handle counts as a hit on the body, so the label can be moved but never
    // resized.
    const LONG hit = CAnaShape::HitTest(pt);
    return hit == HANDLE_NONE ? HANDLE_NONE : HANDLE_BODY;
}

LONG CLabelShape::GetCursor(LONG nHit) const
{
    if (nHit == HANDLE_NONE) return 0;
    return IsTracking() ? qelana::kCursorTracking : qelana::kCursorMove;
}

void CLabelShape::Draw(CQelDC* pDC, const CViewTransform& vt, BOOL bWithHandles)
{
    if (!pDC || !m_bVisible) return;
    // A measure runs when one is pending or when the view transform differs from the one cached at
    // the last measure.
    if (!m_points.empty() && (m_bNeedsMeasure || !(vt == m_cachedView))) {
        m_cachedView = vt;
        const POINT oldTopLeft{std::min(m_points[0].x, m_points.back().x), std::min(m_points[0].y, m_points.back().y)};
        Measure(pDC, vt);
        if (m_bAnchored) {
            ReAnchor();
        } else if (m_points.size() >= 2) {
            // Measure starts from m_points.front(), which may not be the top-left corner, so the
            // measured box is moved back to the old top-left.
            const LONG dx = oldTopLeft.x - m_points[0].x;
            const LONG dy = oldTopLeft.y - m_points[0].y;
            for (POINT& p : m_points) {
                p.x += dx;
                p.y += dy;
            }
            // Example: a right edge of 650 with a bounds right of 640 gives excess 10, and every
            // point moves left by 10. An excess of 0 moves nothing.
            const LONG excess = m_points[1].x - m_rcBounds.right;
            if (excess >= 0) {
                for (POINT& p : m_points) p.x -= excess;
            }
            UpdateHandles();
        }
    }
    // The tracking box is painted first, so the settled box is drawn over it.
    if (IsTracking()) DrawText(pDC, vt, TRUE);
    DrawText(pDC, vt, FALSE);
    if (m_bSelected && bWithHandles) DrawHandles(pDC, vt);
}

void CLabelShape::DrawText(CQelDC* pDC, const CViewTransform& vt, BOOL bFromTracking)
{
    if (!pDC || m_displayText.empty()) return;
    const std::vector<POINT>& box = bFromTracking ? m_tracking : m_points;
    if (box.size() < 2) return;
    // The box without the y margin, one pixel kept at top and bottom.
    RECT rc{box[0].x, box[0].y + (m_nMarginY - 1), box[1].x, box[1].y - (m_nMarginY - 1)};
    rc.left = std::max(rc.left, m_rcBounds.left);
    rc.top = std::max(rc.top, m_rcBounds.top);
    rc.right = std::min(rc.right, m_rcBounds.right);
    rc.bottom = std::min(rc.bottom, m_rcBounds.bottom);
    PaintText(*pDC, vt.ImageToView(rc));
}

// A single line is centred on the screen, except under OEM code page 932 or 936, where it starts
// 10 units in. When printing it starts at the average character width for kind 0, or 12 units in
// otherwise. Several lines share one x, taken from the line with the most characters, and
// place.step is the line height (fixed per font kind when printing).
CLabelShape::TextPlacement CLabelShape::PlaceLines(CQelDC& dc, const RECT& rc)
{
    TextPlacement place;
    place.y = rc.top;
    if (m_lines.empty()) return place;
    const bool printing = dc.IsPrinting() != FALSE;
    auto aveCharWidth = [&] {
        TEXTMETRICW tm{};
        ::GetTextMetricsW(dc.m_hAttribDC, &tm);
        return static_cast<int>(tm.tmAveCharWidth);
    };
    const LONG width = rc.right - rc.left;
    if (m_lines.size() == 1) {
        int x;
        if (printing) {
            x = rc.left + (m_nFontSize == 0 ? aveCharWidth() : 12);
        } else {
            const UINT cp = ::GetOEMCP();
            const SIZE ext = dc.GetTextExtent(m_lines[0].c_str(), static_cast<int>(m_lines[0].size()));
            x = (cp == 932 || cp == 936) ? rc.left + 10 : rc.left + (width - ext.cx) / 2;
        }
        place.x.push_back(x);
        return place;
    }
    std::size_t widest = 0;
    for (std::size_t i = 1; i < m_lines.size(); ++i)
        if (m_lines[i].size() > m_lines[widest].size()) widest = i;
    int x;
    if (printing) {
        switch (m_nFontSize) {
        case 1:
            x = rc.left + 12;
            place.step = 35;
            break;
        case 2:
            x = rc.left + 12;
            place.step = 45;
            break;
        default:  // kind 0 and every other kind
            x = rc.left + aveCharWidth();
            place.step = 25;
            break;
        }
    } else {
        const SIZE ext = dc.GetTextExtent(m_lines[widest].c_str(), static_cast<int>(m_lines[widest].size()));
        x = rc.left + (width - ext.cx) / 2;
        place.step = ext.cy;
    }
    place.x.assign(m_lines.size(), x);
    return place;
}

void CLabelShape::PaintText(CQelDC& dc, const RECT& viewRect)
{
    const HGDIOBJ oldFont = dc.SelectObject(m_font.m_hFont);
    const COLORREF oldColor = dc.SetTextColor(m_crOutline);
    const UINT oldAlign = dc.SetTextAlign(TA_LEFT);
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    // The fill uses m_backColor, and the frame is drawn with the context's current pen.
    if (m_bSolidBack) {
        if (HBRUSH brush = ::CreateSolidBrush(m_backColor)) {
            dc.FillRect(viewRect, brush);
            ::DeleteObject(brush);
        }
        // The frame goes round the fill without painting over it with whatever brush the
        // context holds.
        const HGDIOBJ oldBrush = dc.SelectObject(::GetStockObject(NULL_BRUSH));
        dc.Rectangle(viewRect);
        if (oldBrush) dc.SelectObject(oldBrush);
    }
    // All device-context state changed here is restored at the end, in reverse order.
    const TextPlacement place = PlaceLines(dc, viewRect);
    int y = place.y;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        dc.OutText(place.x[i], y, m_lines[i].c_str(), static_cast<int>(m_lines[i].size()), ETO_CLIPPED, &viewRect,
                   nullptr);
        y -= place.step;
    }
    dc.SetBkMode(oldMode);
    dc.SetTextAlign(oldAlign);
    dc.SetTextColor(oldColor);
    if (oldFont) dc.SelectObject(oldFont);
}

void CLabelShape::Serialize(CQelArchive& ar)
{
    CAnaShape::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteBeginObject();
        QelRecordWriter w(qelana::kLabelShapeTag, qelana::kLabelShapeVersion);
        w.out().u32(m_backColor);
        w.out().i32(m_bSolidBack);
        w.out().i32(m_bAnchored);
        w.out().i32(m_nAnchorType);
        w.out().i32(m_nAnchorIndex);
        w.out().i32(m_nFontSize);
        ar.WriteRecord(w.bytes());
        QelRecordWriter pts(TAG_ANAPOINTS, 1);
        pts.out().u32(static_cast<DWORD>(m_anchors.size()));
        for (const POINT& p : m_anchors) {
            pts.out().i32(p.x);
            pts.out().i32(p.y);
        }
        ar.WriteRecord(pts.bytes());
        ar.WriteEndObject();
        return;
    }
    ar.ReadObject([&](const QelRecord& rec) {
        // A version 1 record is 4 bytes shorter and has no font kind. From version 2, SetFontSize
        // rebuilds the font from the stored kind.
        if (rec.tag == qelana::kLabelShapeTag && rec.version >= 1) {
            qelsdk::RequireRecordSize(rec, rec.version >= 2 ? qelana::kLabelShapeSize : qelana::kLabelShapeSize - 4);
            qel::ByteReader in = rec.fields();
            m_backColor = in.u32();
            m_bSolidBack = in.i32();
            m_bAnchored = in.i32();
            m_nAnchorType = in.i32();
            m_nAnchorIndex = in.i32();
            if (rec.version >= 2) SetFontSize(in.i32(), true);
        } else if (rec.tag == TAG_ANAPOINTS) {
            qelsdk::RequireRecordSize(rec, 24);
            qel::ByteReader in = rec.fields();
            const DWORD n = in.u32();
            // The count is checked against the bytes left, 8 per point, before any point is read.
            // The points are appended to m_anchors.
            if (n > in.remaining() / 8) qelsdk::ThrowArchiveFormat();
            for (DWORD i = 0; i < n; ++i) {
                const LONG x = in.i32();
                const LONG y = in.i32();
                m_anchors.push_back(POINT{x, y});
            }
        }
    });
}
