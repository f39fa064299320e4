// The profile's mouse: dragging a line's cursor mark (which moves the cursor in the SDK:
// the mark itself follows the SDK's report), a click on a table row's check box, the
// tracker's cursors and resize, the double click and the context menu.
#include <cstdlib>

#include "GraphEngine.h"
#include "QelProfile.h"
#include "SettingsSheets.h"
#include "win/dialog.h"
#include "win/window.h"

namespace {

// WM_SETCURSOR's hit-test code of the client area, as the tracker takes it.
constexpr UINT kHitClient = 1;

// A line whose drawn cursor mark lies strictly within the grab distance of x.
bool NearCursor(const CProfileLine& line, LONG x)
{
    if (!line.Record() || !line.GetCursorEnabled() || !line.Pen().active) return false;
    // A mark that was not drawn (-1) cannot be grabbed.
    if (line.CursorX() < 0) return false;
    return std::labs(static_cast<long>(line.CursorX()) - x) < qelprofile::kCursorGrab;
}

}  // namespace

POINT CQelProfile::MouseToLogical(LPARAM lParam, bool clampNegative) const
{
    POINT device{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (clampNegative) {
        if (device.x < 0) device.x = 0;
        if (device.y < 0) device.y = 0;
    }
    return GraphPointFromMouse(device, GraphScale{m_fMouseX, m_fMouseY});
}

bool CQelProfile::OnSetCursor(HWND hWndCursor, UINT hitTest)
{
    if (!m_pTracker || hWndCursor != m_hWnd) return false;
    return m_pTracker->SetCursor(m_hWnd, hitTest) != FALSE;
}

void CQelProfile::OnLButtonDown(LPARAM lParam)
{
    // A drag that resized the control is the whole of this click.
    if (m_pTracker && !GetCapture() && PressTrackerHandle(lParam, true) == HandlePress::Resized) return;
    const POINT p = MouseToLogical(lParam, false);
    if (p.y < m_pPlot->PlotRect().bottom) {
        qelprofile::CLockScope lock(m_lock);
        for (const std::unique_ptr<CProfileLine>& line : m_lines) {
            if (!line || !NearCursor(*line, p.x)) continue;
            line->SetDragging(true);
            SetCursor(LoadCursorW(nullptr, IDC_SIZEWE));
            SetCapture(m_hWnd);
            m_bCursorDrag = 1;
        }
    } else {
        ToggleRowAt(p);
    }
    m_ptMouse = p;
}

bool CQelProfile::ToggleRowAt(POINT logical)
{
    qelprofile::CLockScope lock(m_lock);
    const LONG id = m_pPlot->HitTestTable(logical.x, logical.y);
    if (id == -1) return false;
    for (const std::unique_ptr<CProfileLine>& line : m_lines) {
        if (!line || line->AnalysisId() != id) continue;
        line->Pen().active = line->Pen().active ? 0 : 1;
        m_axis.ComputeRange(m_lines);
        if (m_hWnd) InvalidateRect(m_hWnd, nullptr, FALSE);
        SetDirty(TRUE);
        return true;
    }
    return false;
}

void CQelProfile::OnMouseMove(LPARAM lParam)
{
    const POINT p = MouseToLogical(lParam, true);
    if (p.x == m_ptMouse.x && p.y == m_ptMouse.y) return;
    bool cursorSet = false;
    if (!m_bCursorDrag) {
        if (p.y >= m_pPlot->PlotRect().bottom) return;
        qelprofile::CLockScope lock(m_lock);
        for (const std::unique_ptr<CProfileLine>& line : m_lines) {
            if (line && NearCursor(*line, p.x)) {
                SetCursor(LoadCursorW(nullptr, IDC_SIZEWE));
                cursorSet = true;
                break;
            }
        }
    } else {
        // Only the first line grabbed moves, even when the press grabbed more than one.
        LONG analysisId = -1;
        LONG index = -1;
        {
            qelprofile::CLockScope lock(m_lock);
            for (const std::unique_ptr<CProfileLine>& line : m_lines) {
                if (line && line->Dragging()) {
                    analysisId = line->AnalysisId();
                    index = line->NearestIndex(p.x);
                    break;
                }
            }
        }
        if (analysisId != -1 && m_spAnalysis) {
            // The SDK moves its cursor and reports it; the mark moves with that report.
            LONG error = 0;
            if (index != -1) (void)m_spAnalysis->SetCursorIndex(analysisId, index, &error);
            SetCursor(LoadCursorW(nullptr, IDC_SIZEWE));
            cursorSet = true;
        }
    }
    m_ptMouse = p;
    if (!cursorSet && m_pTracker) m_pTracker->SetCursor(m_hWnd, kHitClient);
}

void CQelProfile::OnLButtonUp()
{
    qelprofile::CLockScope lock(m_lock);
    for (const std::unique_ptr<CProfileLine>& line : m_lines) {
        if (!line || !line->Dragging()) continue;
        line->SetDragging(false);
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
        ReleaseCapture();
        m_bCursorDrag = 0;
    }
}

void CQelProfile::OnLButtonDblClk(LPARAM lParam)
{
    const POINT p = MouseToLogical(lParam, false);
    if (p.y >= m_pPlot->PlotRect().bottom && ToggleRowAt(p)) return;
    ShowSettings();
}

void CQelProfile::OnRButtonDown(LPARAM /*lParam*/)
{
    if (!m_hWnd) return;
    const HMENU menu = CreatePopupMenu();
    if (!menu) return;
    const auto text = [this](UINT id) {
        char16_t buffer[256] = {};
        const HMODULE module = m_resModule.Handle();
        if (module) LoadStringW(module, id, buffer, static_cast<int>(std::size(buffer)));
        return std::u16string(buffer);
    };
    const auto checked = [](bool on) { return MF_STRING | (on ? MF_CHECKED : MF_UNCHECKED); };
    const CProfilePlot& plot = *m_pPlot;
    AppendMenuW(menu, checked(plot.gridLines != 0), qelprofile::kMenuGridLines, text(2112).c_str());
    AppendMenuW(menu, checked(plot.tableFlag == BST_CHECKED), qelprofile::kMenuTable, text(2001).c_str());
    AppendMenuW(menu, checked(plot.hideInactive != 0), qelprofile::kMenuHideInactive, text(2003).c_str());
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, qelprofile::kMenuSettings, text(1423).c_str());
    AppendMenuW(menu, MF_STRING, qelprofile::kMenuReConnect, text(569).c_str());
    SetMenuDefaultItem(menu, qelprofile::kMenuSettings, FALSE);
    POINT at{};
    GetCursorPos(&at);
    const auto command =
        static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, m_hWnd, nullptr));
    DestroyMenu(menu);
    RunMenuCommand(command);
}

void CQelProfile::RunMenuCommand(UINT id)
{
    CProfilePlot& plot = *m_pPlot;
    switch (id) {
    case qelprofile::kMenuGridLines: plot.gridLines = plot.gridLines ? 0 : 1; break;
    case qelprofile::kMenuTable: plot.tableFlag = plot.tableFlag == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED; break;
    case qelprofile::kMenuHideInactive: plot.hideInactive = plot.hideInactive ? 0 : 1; break;
    case qelprofile::kMenuSettings: ShowSettings(); break;
    case qelprofile::kMenuReConnect: ReConnect(); break;
    default: return;
    }
    SetDirty(TRUE);
    if (m_hWnd) InvalidateRect(m_hWnd, nullptr, FALSE);
}

// What the settings sheet edits: the control's own plot, axis and lines.
class CQelProfile::CSheetSite final : public CProfileSheetSite {
public:
    explicit CSheetSite(CQelProfile& profile) : profile_(profile) {}
    HWND SheetOwner() const override { return profile_.m_hWnd; }
    HMODULE SheetResources() const override { return profile_.m_resModule.Handle(); }
    CProfilePlot& Plot() override { return *profile_.m_pPlot; }
    CProfileAxis& Axis() override { return profile_.m_axis; }
    ProfileLineList& Lines() override { return profile_.m_lines; }

private:
    CQelProfile& profile_;
};

void CQelProfile::ShowSettings()
{
    CSheetSite site(*this);
    (void)ShowProfileSettings(site);
    // Whatever the sheet's end, the control may have changed under it.
    SetDirty(TRUE);
    RedrawNow();
}
