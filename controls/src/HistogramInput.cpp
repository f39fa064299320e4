// The histogram's mouse: the tracker's handles, row clicks in the table, the step line and
// the band dragged over the plot, the double click that opens the settings sheet; the
// context menu; the resize through the tracker.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "QelHistogram.h"
#include "ole/site.h"
#include "win/dialog.h"
#include "win/window.h"

namespace {

// WM_SETCURSOR's hit-test code of the client area, as the tracker takes it.
constexpr UINT kHitClient = 1;

// Menu texts in the resource library.
constexpr UINT kTextGrid = 2112;
constexpr UINT kTextTable = 2113;
constexpr UINT kTextHideInactive = 2114;
constexpr UINT kTextThresholds = 2115;
constexpr UINT kTextNoThreshold = 2116;
constexpr UINT kTextStep = 2117;
constexpr UINT kTextBand = 2118;
constexpr UINT kTextLockAxes = 2119;
constexpr UINT kTextSettings = 1423;
constexpr UINT kTextConnect = 569;

// When a dragged band edge passes the other one, the two exchange roles; the edge placed
// anew is kept this far beyond the other, so that the band never collapses to nothing.
constexpr double kBandEdgeGap = 0.1;

// Saturates a 64-bit value to LONG's range so sums of positions and sizes can't wrap; anything
// above 2147483647 becomes 2147483647.
LONG Clamped(long long v)
{
    return static_cast<LONG>(
        std::clamp<long long>(v, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
}

// Returns the string resource from module, or an empty string when there is no module or nothing
// loads; text beyond 512 units is cut.
std::u16string LoadText(HMODULE module, UINT id)
{
    char16_t text[512] = {};
    const int n = module ? LoadStringW(module, id, text, static_cast<int>(std::size(text))) : 0;
    return std::u16string(text, static_cast<std::size_t>(n > 0 ? n : 0));
}

// A thresholding entry shows its page's label without the colon and what follows it.
std::u16string CutAtLastColon(std::u16string text)
{
    // rfind takes the last colon, so "A: b: c" keeps "A: b"; text without a colon comes back
    // whole.
    const std::size_t colon = text.rfind(u':');
    if (colon != std::u16string::npos) text.resize(colon);
    return text;
}

// Both comparisons are strict, so a value exactly at either end of the reach is not a hit.
bool Between(double low, double v, double high) { return low < v && v < high; }

void SetSystemCursor(LPCWSTR id) { SetCursor(LoadCursorW(nullptr, id)); }

}  // namespace

// Turns lParam's client position into a graph point through m_scale, which the last paint set.
// With negativeAsZero, negative coordinates, as a captured drag can report left of or above the
// window, become 0.
POINT CQelHistogram::MouseToLogical(LPARAM lParam, bool negativeAsZero) const
{
    int x = GET_X_LPARAM(lParam);
    int y = GET_Y_LPARAM(lParam);
    if (negativeAsZero) {
        x = std::max(x, 0);
        y = std::max(y, 0);
    }
    return GraphPointFromMouse(POINT{x, y}, m_scale);
}

// Returns false only when p lies above the plot's bottom, leaving the press to the plot. Any point
// below counts as the table and returns true, even on no row or an already active row. A hit makes
// its curve the only active one, refreshes curves under an automatic axis, repaints and marks the
// control changed.
bool CQelHistogram::SelectRowAt(POINT p)
{
    const RECT& plot = m_plot.PlotRect();
    if (p.y < plot.bottom) return false;
    const LONG id = m_plot.HitTest(p.x, p.y);
    if (id == -1) return true;
    const auto it =
        std::find_if(m_curves.begin(), m_curves.end(), [id](const auto& c) { return c->AnalysisId() == id; });
    // A row whose curve has gone in the meantime is no row any more.
    if (it == m_curves.end() || (*it)->style.active) return true;
    for (const auto& curve : m_curves) curve->style.active = 0;
    (*it)->style.active = 1;
    if (m_axis.Mode() == HAXIS_AUTO) RefreshCurves(-1);
    Invalidate();
    SetDirty(TRUE);
    return true;
}

void CQelHistogram::OnLButtonDown(LPARAM lParam)
{
    // A press on a handle is the tracker's, whatever its drag did.
    if (PressTrackerHandle(lParam, true) != HandlePress::Missed) return;

    const POINT p = MouseToLogical(lParam, false);
    // The press point is where a band drag starts measuring its shift.
    m_ptLast = p;
    if (SelectRowAt(p)) return;

    const RECT& plot = m_plot.PlotRect();
    m_nDragMode = qelhist::HDRAG_NONE;
    const bool inPlot = p.x >= plot.left - qelhist::kPressReach && p.x <= plot.right + qelhist::kPressReach &&
                        p.y >= plot.top && p.y < plot.bottom;
    // A plot squeezed to no width maps every x to one value: nothing can be taken there.
    if (!inPlot || !m_plot.CanDragThresholds()) return;

    // t1 and t2 are the axis values kPressReach pixels either side of the press; a threshold
    // between them is under the cursor.
    const double t1 = m_plot.XToValue(p.x - qelhist::kPressReach).value;
    const double t2 = m_plot.XToValue(p.x + qelhist::kPressReach).value;
    const double lo = m_axis.Minimum().value;
    const double hi = m_axis.Maximum().value;
    if (m_thresholds.mode == HTHRESH_STEP) {
        // The step is first pulled into the axis range, whichever way round minimum and maximum
        // lie, so a step left outside after an axis change can still be grabbed.
        m_thresholds.step.value = std::clamp(m_thresholds.step.value, std::min(lo, hi), std::max(lo, hi));
        m_plot.SetStep(m_thresholds.step.value);
        if (Between(t1, m_thresholds.step.value, t2)) m_nDragMode = qelhist::HDRAG_STEP;
    } else if (m_thresholds.mode == HTHRESH_BAND) {
        double& low = m_thresholds.bandLow.value;
        double& high = m_thresholds.bandHigh.value;
        low = std::clamp(low, std::min(lo, hi), std::max(lo, hi));
        high = std::clamp(high, std::min(lo, hi), std::max(lo, hi));
        m_plot.SetBandLow(low);
        m_plot.SetBandHigh(high);
        // Edges are tried before the inside, so a press near an edge resizes rather than moves.
        // The inside case holds when the press window overlaps the band at all.
        if (Between(t1, low, t2))
            m_nDragMode = qelhist::HDRAG_BAND_LOW;
        else if (Between(t1, high, t2))
            m_nDragMode = qelhist::HDRAG_BAND_HIGH;
        else if (t1 < high && low < t2)
            m_nDragMode = qelhist::HDRAG_BAND;
    }
    if (m_nDragMode != qelhist::HDRAG_NONE) {
        // Capture keeps moves coming while the cursor is outside the window, until the button is
        // released.
        SetCapture(m_hWnd);
        SetSystemCursor(m_nDragMode == qelhist::HDRAG_BAND ? IDC_SIZEALL : IDC_SIZEWE);
    }
}

void CQelHistogram::OnMouseMove(LPARAM lParam)
{
    const POINT p = MouseToLogical(lParam, true);
    const double lo = std::min(m_axis.Minimum().value, m_axis.Maximum().value);
    const double hi = std::max(m_axis.Minimum().value, m_axis.Maximum().value);
    double& low = m_thresholds.bandLow.value;
    double& high = m_thresholds.bandHigh.value;

    if (m_nDragMode != qelhist::HDRAG_NONE) {
        const double t = m_plot.XToValue(p.x).value;
        switch (m_nDragMode) {
        case qelhist::HDRAG_STEP:
            m_thresholds.step.value = std::clamp(t, lo, hi);
            SetStepMode(true);
            SetSystemCursor(IDC_SIZEWE);
            break;
        case qelhist::HDRAG_BAND: {
            // Moving the band keeps its width. Past an axis end the band is pinned there. Inside,
            // it shifts by the value moved since the last point: last point at 10 and t at 12 give
            // m = -2, so both edges rise by 2. A shift pushing an edge off the axis is dropped for
            // that move.
            const double width = high - low;
            if (t < lo) {
                low = lo;
                high = lo + width;
            } else if (t > hi) {
                high = hi;
                low = hi - width;
            } else {
                const double m = m_plot.XToValue(m_ptLast.x).value - t;
                if (low - m >= lo && high - m <= hi) {
                    low -= m;
                    high -= m;
                }
            }
            SetBandMode(true);
            SetSystemCursor(IDC_SIZEALL);
            break;
        }
        case qelhist::HDRAG_BAND_LOW: {
            const double v = std::clamp(t, lo, hi);
            // Setting low to v may leave it above high; the next move swaps roles. With low 3 and
            // high 5, a move to 7 gives low 7. A move to 8 then gives low 5 and high max(8, 5.1) =
            // 8, and the drag becomes a high-edge drag.
            if (high < low) {
                // The low edge went past the high one at the last move: the edges exchange.
                low = high;
                high = std::max(v, low + kBandEdgeGap);
                m_nDragMode = qelhist::HDRAG_BAND_HIGH;
            } else {
                low = v;
            }
            SetBandMode(true);
            SetSystemCursor(IDC_SIZEWE);
            break;
        }
        case qelhist::HDRAG_BAND_HIGH: {
            const double v = std::clamp(t, lo, hi);
            // Mirror of the low edge: high takes low's place, and low becomes v but at least
            // kBandEdgeGap under it.
            if (high < low) {
                high = low;
                low = std::min(v, high - kBandEdgeGap);
                m_nDragMode = qelhist::HDRAG_BAND_LOW;
            } else {
                high = v;
            }
            SetBandMode(true);
            SetSystemCursor(IDC_SIZEWE);
            break;
        }
        default: break;
        }
        Invalidate();
        // Saved each move so the band's next shift measures only this step.
        m_ptLast = p;
        return;
    }

    const RECT& plot = m_plot.PlotRect();
    const bool inPlot = p.x >= plot.left - qelhist::kPressReach && p.x <= plot.right + qelhist::kPressReach &&
                        p.y >= plot.top && p.y < plot.bottom;
    // Without a drag, hovering within kHoverReach shows the resize cursor near a threshold edge
    // and the move cursor inside a band. Elsewhere the tracker picks the cursor as for the client
    // area.
    if (inPlot && m_plot.CanDragThresholds()) {
        const double t1 = m_plot.XToValue(p.x - qelhist::kHoverReach).value;
        const double t2 = m_plot.XToValue(p.x + qelhist::kHoverReach).value;
        if (m_thresholds.mode == HTHRESH_STEP && Between(t1, m_thresholds.step.value, t2)) {
            SetSystemCursor(IDC_SIZEWE);
            return;
        }
        if (m_thresholds.mode == HTHRESH_BAND) {
            if (Between(t1, low, t2) || Between(t1, high, t2)) {
                SetSystemCursor(IDC_SIZEWE);
                return;
            }
            // Unlike a press, the move cursor needs the whole hover window inside the band.
            if (t1 >= low && t2 <= high) {
                SetSystemCursor(IDC_SIZEALL);
                return;
            }
        }
    }
    if (m_pTracker && m_hWnd) m_pTracker->SetCursor(m_hWnd, kHitClient);
}

void CQelHistogram::OnLButtonUp()
{
    // Capture is released only when this window holds it; cursor, drag mode and start point are
    // reset.
    if (GetCapture() == m_hWnd) ReleaseCapture();
    SetSystemCursor(IDC_ARROW);
    m_nDragMode = qelhist::HDRAG_NONE;
    m_ptLast = POINT{0, 0};
    Invalidate();
}

// The same reset as a button-up, but capture is left as it is.
void CQelHistogram::OnKillFocusDrag()
{
    SetSystemCursor(IDC_ARROW);
    m_nDragMode = qelhist::HDRAG_NONE;
    m_ptLast = POINT{0, 0};
    Invalidate();
}

void CQelHistogram::OnLButtonDblClk(LPARAM lParam)
{
    const POINT p = MouseToLogical(lParam, false);
    // A double click on a table row only selects it; anywhere else, even empty table space, opens
    // the settings.
    if (p.y >= m_plot.PlotRect().bottom && m_plot.HitTest(p.x, p.y) != -1) {
        SelectRowAt(p);
        return;
    }
    ShowSettings();
}

bool CQelHistogram::OnSetCursor(UINT hitTest)
{
    if (!m_pTracker || !m_hWnd) return false;
    return m_pTracker->SetCursor(m_hWnd, hitTest) != FALSE;
}

// ---- the context menu ------------------------------------------------------------------------

void CQelHistogram::ShowContextMenu()
{
    // Holds a reference while the menu's modal loop runs, so the control outlives anything
    // released meanwhile.
    CComPtr<IUnknown> keep = KeepAlive();
    ApplyThresholdDefaults();
    const HMODULE texts = m_resModule.Handle();
    const auto checked = [](bool on) { return static_cast<UINT>(MF_STRING | (on ? MF_CHECKED : MF_UNCHECKED)); };

    // If either menu fails, the other is destroyed and no menu shows.
    HMENU menu = CreatePopupMenu();
    HMENU thresholds = CreatePopupMenu();
    if (!menu || !thresholds) {
        if (menu) DestroyMenu(menu);
        if (thresholds) DestroyMenu(thresholds);
        return;
    }
    AppendMenuW(menu, checked(m_plot.GridLines() != 0), qelhist::HCMD_GRID, LoadText(texts, kTextGrid).c_str());
    AppendMenuW(menu, checked(m_plot.TableShown() != 0), qelhist::HCMD_TABLE, LoadText(texts, kTextTable).c_str());
    AppendMenuW(menu, checked(m_plot.HideInactive() != 0), qelhist::HCMD_HIDE_INACTIVE,
                LoadText(texts, kTextHideInactive).c_str());
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(thresholds, checked(m_thresholds.mode == HTHRESH_NONE), qelhist::HCMD_NO_THRESHOLD,
                LoadText(texts, kTextNoThreshold).c_str());
    AppendMenuW(thresholds, checked(m_thresholds.mode == HTHRESH_STEP), qelhist::HCMD_STEP,
                CutAtLastColon(LoadText(texts, kTextStep)).c_str());
    AppendMenuW(thresholds, checked(m_thresholds.mode == HTHRESH_BAND), qelhist::HCMD_BAND,
                CutAtLastColon(LoadText(texts, kTextBand)).c_str());
    AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(thresholds), LoadText(texts, kTextThresholds).c_str());
    // The same locked test as in ToggleLockAxes: fixed axis mode with the percent-fixed flag set.
    const bool locked = m_axis.Mode() == HAXIS_FIXED && m_axis.PercentFixed() != 0;
    AppendMenuW(menu, checked(locked), qelhist::HCMD_LOCK_AXES, LoadText(texts, kTextLockAxes).c_str());
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, qelhist::HCMD_SETTINGS, LoadText(texts, kTextSettings).c_str());
    AppendMenuW(menu, MF_STRING, qelhist::HCMD_CONNECT, LoadText(texts, kTextConnect).c_str());
    SetMenuDefaultItem(menu, qelhist::HCMD_SETTINGS, FALSE);

    POINT at{};
    GetCursorPos(&at);
    // TPM_RETURNCMD returns the chosen id instead of posting a command; 0 means the menu was
    // dismissed.
    const UINT command = static_cast<UINT>(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, m_hWnd, nullptr));
    // Destroying the main menu also destroys the attached thresholds submenu.
    DestroyMenu(menu);
    if (command != 0) OnMenuCommand(command);
}

void CQelHistogram::OnMenuCommand(UINT command)
{
    // Each handled command marks the control changed and repaints; an unknown id returns before
    // that.
    switch (command) {
    case qelhist::HCMD_GRID: m_plot.SetGridLines(m_plot.GridLines() ? 0 : 1); break;
    case qelhist::HCMD_TABLE: m_plot.SetTableShown(m_plot.TableShown() ? 0 : 1); break;
    case qelhist::HCMD_HIDE_INACTIVE: m_plot.SetHideInactive(m_plot.HideInactive() ? 0 : 1); break;
    case qelhist::HCMD_NO_THRESHOLD: ClearThresholds(); break;
    case qelhist::HCMD_STEP: SetStepMode(true); break;
    case qelhist::HCMD_BAND: SetBandMode(true); break;
    case qelhist::HCMD_LOCK_AXES: ToggleLockAxes(); break;
    case qelhist::HCMD_SETTINGS: ShowSettings(); break;
    case qelhist::HCMD_CONNECT: ReConnect(); break;
    default: return;
    }
    SetDirty(TRUE);
    Invalidate();
}

// Keeps the current minimum and maximum. Locked goes to HAXIS_IRSCALE with the flag cleared;
// anything else goes to HAXIS_FIXED with it set.
void CQelHistogram::ToggleLockAxes()
{
    LONG mode = 0;
    QelStatedValue lo;
    QelStatedValue hi;
    m_axis.Get(mode, lo, hi);
    const bool locked = mode == HAXIS_FIXED && m_axis.PercentFixed() != 0;
    if (locked) {
        m_axis.Set(HAXIS_IRSCALE, lo, hi);
        m_axis.SetPercentFixed(0);
    } else {
        // The percentage axis stays where the last drawing put it.
        m_axis.Set(HAXIS_FIXED, lo, hi);
        m_axis.SetPercentFixed(1);
    }
}

// ---- the tracker ---------------------------------------------------------------------------

void CQelHistogram::OnTrackerResized()
{
    if (!m_pTracker) return;
    // A zero zoom numerator would divide by zero when the client size is scaled below.
    if (m_ZoomNum.cx == 0 || m_ZoomNum.cy == 0) return;
    const RECT& rect = m_pTracker->m_rect;
    // The position keeps its top-left corner and takes the tracker's width and height: left 50
    // with a 120-wide tracker gives right 170.
    RECT pos = m_rcPos;
    pos.right = Clamped(static_cast<long long>(pos.left) + (static_cast<long long>(rect.right) - rect.left));
    pos.bottom = Clamped(static_cast<long long>(pos.top) + (static_cast<long long>(rect.bottom) - rect.top));
    if (m_spInPlaceSite) {
        CComPtr<IOleInPlaceSite> site = m_spInPlaceSite;
        site->OnPosRectChange(&pos);
        // The site has moved the window by now: the extent follows its client size.
        RECT client{};
        GetClientRect(m_hWnd, &client);
        // Multiplying by den and dividing by num undoes the zoom: a 200-pixel client at zoom 2/1
        // is 100 pixels, then converted to HIMETRIC.
        const auto scaled = [](LONG pixels, LONG den, LONG num) {
            return Clamped(static_cast<long long>(pixels) * den / num);
        };
        SIZEL extent{ole::PixelsToHimetric(scaled(client.right, m_ZoomDen.cx, m_ZoomNum.cx)),
                     ole::PixelsToHimetric(scaled(client.bottom, m_ZoomDen.cy, m_ZoomNum.cy))};
        SetExtent(DVASPECT_CONTENT, &extent);
        // The tracker rectangle follows the client rectangle the site actually gave.
        m_pTracker->m_rect = client;
    }
    SetDirty(TRUE);
    Invalidate();
}
