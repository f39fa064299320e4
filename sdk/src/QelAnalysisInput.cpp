// The analysis component as a GUI element: mouse and keys, drawing and the tooltip.
#include "QelAnalysis.h"

LONG CQelAnalysis::HitTest(POINT pt)
{
    return (m_rcView.left < pt.x && pt.x < m_rcView.right && m_rcView.bottom < pt.y && pt.y < m_rcView.top) ? 1 : 0;
}
LONG CQelAnalysis::OnLButtonDown(POINT, LONG) { return 0; }
LONG CQelAnalysis::OnLButtonUp(POINT, LONG) { return 0; }
LONG CQelAnalysis::OnLButtonDblClk(POINT, LONG) { return 0; }
LONG CQelAnalysis::OnMouseMove(POINT, LONG) { return 0; }
LONG CQelAnalysis::OnRButtonDown(POINT, LONG) { return 0; }
LONG CQelAnalysis::OnMouseHover(POINT, LONG) { HideTooltip(); return 0; }
void CQelAnalysis::OnMouseLeave() { HideTooltip(); }
LONG CQelAnalysis::OnKeyDown(LONG) { return 0; }
void CQelAnalysis::Draw(CQelDC*, const RECT& rc) { m_rcView = rc; }
void CQelAnalysis::OnWindowCreated(LONG_PTR hWnd) { m_hOwner = hWnd; }
void CQelAnalysis::OnWindowDestroyed(LONG_PTR hWnd)
{
    if (hWnd != m_hOwner) return;
    m_hOwner = 0;
    m_hTooltip = 0;
}
std::u16string CQelAnalysis::GetValueTextAt(POINT) { return {}; }
void CQelAnalysis::HideTooltip() { m_bTooltipShown = false; }
