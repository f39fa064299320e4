/*
 * Keeps two scale limits (m_dMin, m_dMax) inside a display range (m_dRangeLow to m_dRangeHigh) and
 * maps both onto a track as handle rectangles. UpdateFromScale reads the limits and automatic
 * range from the image interface found in Bind, then adapts the range. The mouse handlers change
 * the limits and write them back through Apply. Layout must run after every change to limits,
 * range or slider rectangle, because hit tests, clicks and drawing read only the cached
 * rectangles. Without a bound image, reading and applying the scale do nothing.
 */
#include "QelScaleSlider.h"

#include <algorithm>
#include <cmath>

#include "QelDocument.h"
#include "QelGUI.h"
#include "qeldc/QelDC.h"
#include "scale/QelScale.h"
#include "util/Saturate.h"

namespace {

// The track's fill.
constexpr COLORREF kTrackColour = 0xCCFFFF;
// The highlight colour of the platform's default scheme; the image's own range is shown in it.
constexpr COLORREF kHighlightColour = 0xD77800;
// Shift held while dragging keeps the span.
constexpr LONG kShiftKey = 0x4;
constexpr LONG kCursorArrow = 0;
constexpr LONG kCursorHorizontal = 9;
constexpr LONG kCursorVertical = 10;
// Image information numbers of the automatic maximum and minimum.
constexpr SHORT kInfoAutoMax = 3;
constexpr SHORT kInfoAutoMin = 4;

// Layout offsets from the slider rectangle, in logical units.
constexpr LONG kTrackInset = 40;     // vertical track: shorter than the slider at each end
constexpr LONG kHandleInset = 6;     // handles: their axis is shorter than the track at each end
constexpr LONG kHandleHalf = 6;      // half a vertical handle's height
constexpr LONG kHandleWidth = 20;
constexpr LONG kHitMargin = 20;      // the hit area reaches past the track left and right
constexpr LONG kHitMarginY = 6;      // and, for horizontal placements, above and below

// The adaptation of the slider range: narrow automatic ranges get a 50-unit window.
constexpr double kNarrowRange = 25.0;
constexpr double kWindow = 50.0;
// Room left between an automatic limit and the window edge when a narrow window is shifted.
constexpr double kWindowMargin = 15.0;

// Strictly inside, whichever way the rectangle's y runs.
bool StrictlyInside(const RECT& r, POINT pt)
{
    // Sorting the edges lets the y-up rectangles built by Layout (top above bottom) pass; points
    // on an edge count as outside.
    const LONG x0 = std::min(r.left, r.right);
    const LONG x1 = std::max(r.left, r.right);
    const LONG y0 = std::min(r.top, r.bottom);
    const LONG y1 = std::max(r.top, r.bottom);
    return pt.x > x0 && pt.x < x1 && pt.y > y0 && pt.y < y1;
}

}  // namespace

CQelScaleSlider::CQelScaleSlider(CQelDocument* doc, CCritSec* sdkLock, CQelEventMgr* evm, CQelGUI* gui)
    : CQelComponent(COMP_SCALESLIDER, doc, sdkLock, evm),
      m_receiver(evm, this),
      m_element(gui, this),
      m_crHighlight(kHighlightColour)
{
    // The brushes live as long as the component; the destructor frees whichever were created.
    m_hTrackBrush = CreateSolidBrush(kTrackColour);
    m_hHighlightBrush = CreateSolidBrush(m_crHighlight);
}

CQelScaleSlider::~CQelScaleSlider()
{
    if (m_hTrackBrush) DeleteObject(m_hTrackBrush);
    if (m_hHighlightBrush) DeleteObject(m_hHighlightBrush);
}

void CQelScaleSlider::Bind()
{
    CQelObject* image = m_pDoc ? m_pDoc->FindComponent(COMP_IMAGE) : nullptr;
    // Null when no image component exists or it lacks IQelImage; the handlers then return early.
    m_pImage = image ? dynamic_cast<IQelImage*>(image) : nullptr;
}

void CQelScaleSlider::OnHint(LONG nMsg, DWORD& nEvents, LONG, LONG)
{
    // nEvents is only read, never changed.
    const bool scaleMoved = nMsg == UPD_IMAGE && (nEvents & (UEV_IMG_DATA | UEV_SCALE | UEV_OUTPUT));
    if (scaleMoved || nMsg == UPD_LOADED) UpdateFromScale();
}

// ---- range --------------------------------------------------------------------------------------

void CQelScaleSlider::AdaptRange(double& lo, double& hi, double autoMin, double autoMax, double curMin, double curMax)
{
    // The previous range d is the input, so the range stays put until the automatic range leaves
    // its bands. Narrow case, for example lo 0, hi 100, auto 40 to 60: d is 100, more than 50, so
    // the range becomes 25 to 75.
    const double d = hi - lo;
    if (autoMax - autoMin < kNarrowRange) {
        if (d > kWindow) {
            const double centre = (autoMin + autoMax) / 2.0;
            lo = centre - kWindow / 2.0;
            hi = centre + kWindow / 2.0;
        } else if (autoMin < lo + 0.2 * d) {
            lo = autoMin - kWindowMargin;
            hi = lo + kWindow;
        } else if (autoMax > lo + 0.8 * d) {
            hi = autoMax + kWindowMargin;
            lo = hi - kWindow;
        }
    } else if (autoMin < lo + 0.2 * d || autoMin > lo + 0.3 * d || autoMax < lo + 0.7 * d || autoMax > lo + 0.8 * d) {
        // A wide automatic range outside the 20–30% and 70–80% bands is reset to fill 25% to 75%.
        // For example, auto 0 to 200 gives -100 to 300.
        const double half = (autoMax - autoMin) / 2.0;
        lo = autoMin - half;
        hi = autoMax + half;
    }
    // Widening to the current limits keeps both handles on the track.
    lo = std::min(lo, curMin);
    hi = std::max(hi, curMax);
}

void CQelScaleSlider::UpdateFromScale()
{
    if (!m_pImage) return;
    FLOAT fMin = 0.0f;
    FLOAT fMax = 0.0f;
    SHORT nType = 0;
    LONG nError = 0;
    // Any failed read returns with all earlier state kept.
    if (FAILED(m_pImage->GetScale(&fMin, &fMax, &nType, &nError))) return;
    double autoMin = 0.0;
    double autoMax = 0.0;
    SHORT nState = 0;
    if (FAILED(m_pImage->GetImageInfoAsOutput(kInfoAutoMin, &autoMin, &nState, &nError))) return;
    if (FAILED(m_pImage->GetImageInfoAsOutput(kInfoAutoMax, &autoMax, &nState, &nError))) return;
    SHORT bSpanLock = 0;
    // The span lock changes only when the read succeeds.
    if (SUCCEEDED(m_pImage->get_ScaleSliderSpanLock(&bSpanLock))) m_bSpanLock = bSpanLock;
    // Values that are not numbers would leave the range unusable; the slider keeps what it had.
    if (!std::isfinite(fMin) || !std::isfinite(fMax) || !std::isfinite(autoMin) || !std::isfinite(autoMax)) return;
    // The limits are stored before AdaptRange so that it widens the range to the new ones.
    m_dMin = fMin;
    m_dMax = fMax;
    m_dAutoMin = autoMin;
    m_dAutoMax = autoMax;
    AdaptRange(m_dRangeLow, m_dRangeHigh, m_dAutoMin, m_dAutoMax, m_dMin, m_dMax);
    Layout();
}

HRESULT CQelScaleSlider::AutoAdjust()
{
    if (!m_pImage) return E_POINTER;
    // The rectangles are rebuilt before the scale is written back.
    m_dMin = m_dAutoMin;
    m_dMax = m_dAutoMax;
    Layout();
    Apply(SCALE_AUTO);
    return S_OK;
}

void CQelScaleSlider::Apply(SHORT nType)
{
    if (!m_pImage) return;
    LONG nError = 0;
    (void)m_pImage->SetScale(static_cast<FLOAT>(m_dMin), static_cast<FLOAT>(m_dMax), nType, &nError);
}

// Bit kShiftKey of the mouse key state; either source locks the span.
bool CQelScaleSlider::SpanLocked(LONG nKeyState) const { return m_bSpanLock || (nKeyState & kShiftKey); }

// ---- layout -----------------------------------------------------------------------------------

void CQelScaleSlider::SetLayout(const RECT& rcSlider, BOOL bScaleShown)
{
    m_rcSlider = rcSlider;
    m_bScaleShown = bScaleShown;
    Layout();
}

LONG CQelScaleSlider::AxisPos(double value, LONG inset) const
{
    // A vertical axis runs from the bottom edge upward, so larger values sit higher.
    const double from = IsVertical() ? m_rcTrack.bottom + inset : m_rcTrack.left + inset;
    const double to = IsVertical() ? m_rcTrack.top - inset : m_rcTrack.right - inset;
    const double width = m_dRangeHigh - m_dRangeLow;
    // A zero-width range puts every value at the start of the axis. For example, track left 3,
    // right 203, range 0 to 100: value 40 gives 3 + 0.4 × 200 = 83.
    const double t = width != 0.0 ? (value - m_dRangeLow) / width : 0.0;
    // In pixel range: the layout puts the handles a few units to either side of it.
    return qelsdk::PixelCast(from + t * (to - from), qelsdk::PixelCast(from));
}

void CQelScaleSlider::Layout()
{
    const RECT& s = m_rcSlider;
    if (IsVertical()) {
        m_rcTrack = RECT{s.left + 3, s.top - kTrackInset, s.left + 17, s.bottom + kTrackInset};
        // The track's length along its axis; OnMouseMove divides by it and stops dragging when it
        // is 0.
        m_nWidth = std::abs(m_rcTrack.top - m_rcTrack.bottom);
        const LONG pMin = AxisPos(m_dMin, kHandleInset);
        const LONG pMax = AxisPos(m_dMax, kHandleInset);
        // Each handle is 12 units tall around its position, with top above bottom as for the
        // track.
        m_rcMinHandle = RECT{s.left, pMin + kHandleHalf, s.left + kHandleWidth, pMin - kHandleHalf};
        m_rcMaxHandle = RECT{s.left, pMax + kHandleHalf, s.left + kHandleWidth, pMax - kHandleHalf};
    } else {
        m_rcTrack = RECT{s.left + 3, s.top - 6, s.right, s.top - 20};
        m_nWidth = std::abs(m_rcTrack.right - m_rcTrack.left);
        const LONG xMin = AxisPos(m_dMin, 0);
        const LONG xMax = AxisPos(m_dMax, 0);
        // Horizontal handles are 18 wide, from 12 left to 6 right of the position, and hang 26
        // below the slider's top.
        m_rcMinHandle = RECT{xMin - 12, s.top, xMin + 6, s.top - 26};
        m_rcMaxHandle = RECT{xMax - 12, s.top, xMax + 6, s.top - 26};
    }
}

// ---- input ---------------------------------------------------------------------------------------

LONG CQelScaleSlider::HitTest(POINT pt)
{
    if (!m_bVisible || !m_bScaleShown) return 0;
    RECT r = m_rcTrack;
    // Vertical placements widen the hit area only left and right.
    const LONG dy = IsVertical() ? 0 : kHitMarginY;
    r.left -= kHitMargin;
    r.right += kHitMargin;
    // The margin grows outward whichever of top and bottom is larger.
    if (r.top >= r.bottom) {
        r.top += dy;
        r.bottom -= dy;
    } else {
        r.top -= dy;
        r.bottom += dy;
    }
    return StrictlyInside(r, pt) ? 1 : 0;
}

LONG CQelScaleSlider::OnLButtonDown(POINT pt, LONG)
{
    if (!m_pImage) return 0;
    // Where the handles overlap, the maximum handle is taken.
    if (StrictlyInside(m_rcMaxHandle, pt) || StrictlyInside(m_rcMinHandle, pt)) {
        (StrictlyInside(m_rcMaxHandle, pt) ? m_bDragMax : m_bDragMin) = true;
        // The capture keeps moves coming while the pointer is off the slider, until OnLButtonUp
        // releases it.
        if (CQelGUI* gui = m_element.GetGui()) gui->CaptureMouse(&m_element);
        return 1;
    }
    // A click beside the handles moves the nearer limit by one unit.
    const LONG inset = IsVertical() ? kHandleInset : 0;
    const LONG p = IsVertical() ? pt.y - kHandleHalf : pt.x;
    const LONG pMin = AxisPos(m_dMin, inset);
    const LONG pMax = AxisPos(m_dMax, inset);
    // Outside the handles, the nearer limit widens by 1. Between them, the nearer limit moves
    // inward by 1, but never closer than m_dMinGap. For example, pMin 50, pMax 150 and p 80 give
    // 160 < 200, so the minimum rises.
    if (p > pMax) {
        m_dMax += 1.0;
    } else if (p < pMin) {
        m_dMin -= 1.0;
    } else if (2 * static_cast<double>(p) < static_cast<double>(pMin) + pMax) {
        m_dMin = std::min(m_dMin + 1.0, m_dMax - m_dMinGap);
    } else {
        m_dMax = std::max(m_dMax - 1.0, m_dMin + m_dMinGap);
    }
    Layout();
    Apply(SCALE_FIXED);
    return 1;
}

LONG CQelScaleSlider::OnLButtonUp(POINT, LONG)
{
    // Returns 0 when no drag is under way.
    if (!IsDragging()) return 0;
    m_bDragMin = false;
    m_bDragMax = false;
    if (CQelGUI* gui = m_element.GetGui()) gui->ReleaseMouse();
    return 1;
}

LONG CQelScaleSlider::OnMouseMove(POINT pt, LONG nKeyState)
{
    CQelGUI* gui = m_element.GetGui();
    if (!IsDragging()) {
        const bool overHandle = StrictlyInside(m_rcMinHandle, pt) || StrictlyInside(m_rcMaxHandle, pt);
        if (gui) gui->SetMouseCursor(overHandle ? (IsVertical() ? kCursorVertical : kCursorHorizontal) : kCursorArrow);
        return 1;
    }
    if (m_nWidth == 0) return 1;
    const double lo = m_dRangeLow;
    const double hi = m_dRangeHigh;
    // Measured from the track's low-value edge.
    const LONG along = IsVertical() ? pt.y - std::min(m_rcTrack.top, m_rcTrack.bottom)
                                    : pt.x - std::min(m_rcTrack.left, m_rcTrack.right);
    // Clamped to the track, so for example a width of 200 on range 0 to 100 turns 250 units into
    // value 100.
    const double distance = std::clamp<LONG>(along, 0, m_nWidth);
    const double value = distance * std::fabs((hi - lo) / m_nWidth) + lo;
    const double span = m_dMax - m_dMin;
    const bool locked = SpanLocked(nKeyState);
    if (m_bDragMax) {
        m_dMax = value;
        // A locked span of 20 dragged to 30 puts the minimum at 10. The range's low end stops it,
        // and the span then shrinks.
        if (locked) m_dMin = std::max(m_dMax - span, lo);
        // The gap is restored by moving the other limit. When that would leave the range, both
        // limits are pinned to its end.
        if (m_dMax - m_dMin < m_dMinGap) {
            m_dMin = m_dMax - m_dMinGap;
            if (m_dMin < lo) {
                m_dMin = lo;
                m_dMax = lo + m_dMinGap;
            }
        }
    } else {
        m_dMin = value;
        if (locked) m_dMax = std::min(m_dMin + span, hi);
        if (m_dMax - m_dMin < m_dMinGap) {
            m_dMax = m_dMin + m_dMinGap;
            if (m_dMax > hi) {
                m_dMax = hi;
                m_dMin = hi - m_dMinGap;
            }
        }
    }
    Layout();
    Apply(SCALE_FIXED);
    return 1;
}

LONG CQelScaleSlider::OnRButtonDown(POINT, LONG)
{
    (void)AutoAdjust();
    return 1;
}

// ---- drawing ------------------------------------------------------------------------------------

void CQelScaleSlider::Draw(CQelDC* pDC, const RECT&)
{
    if (!pDC || !m_bVisible || !m_bScaleShown) return;
    const RECT& s = m_rcSlider;
    // The pen and brush in use are saved and put back at the end.
    const HGDIOBJ oldPen = pDC->SelectObject(GetStockObject(BLACK_PEN));
    const HGDIOBJ oldBrush = pDC->SelectObject(m_hTrackBrush);
    pDC->Rectangle(m_rcTrack);

    // The automatic range is drawn only when it has width, using positions with no handle inset.
    if (m_bShowImageRange && m_dAutoMin != m_dAutoMax) {
        const LONG pMin = AxisPos(m_dAutoMin, 0);
        const LONG pMax = AxisPos(m_dAutoMax, 0);
        const RECT bar = IsVertical() ? RECT{s.left + 6, pMax, s.left + 14, pMin}
                                      : RECT{pMin, m_rcTrack.top - 3, pMax, m_rcTrack.bottom + 3};
        pDC->FillRect(bar, m_hHighlightBrush);
    }

    // The handles are drawn last, on top of the track and bar.
    pDC->SelectObject(GetStockObject(GRAY_BRUSH));
    pDC->Rectangle(m_rcMinHandle);
    pDC->Rectangle(m_rcMaxHandle);
    pDC->SelectObject(oldBrush);
    pDC->SelectObject(oldPen);
}
