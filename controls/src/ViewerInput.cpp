// placeholder: filled by its owner
#include "QelIRViewer.h"

// Stand-ins so that the viewer links; each is replaced by the input code.
bool CQelIRViewer::OnLButtonDown(WPARAM, LPARAM) { return false; }
bool CQelIRViewer::OnLButtonUp(WPARAM, LPARAM) { return false; }
bool CQelIRViewer::OnLButtonDblClk(WPARAM, LPARAM) { return false; }
bool CQelIRViewer::OnRButtonDown(WPARAM, LPARAM) { return false; }
bool CQelIRViewer::OnRButtonUp(WPARAM, LPARAM) { return false; }
bool CQelIRViewer::OnRButtonDblClk(WPARAM, LPARAM) { return false; }
bool CQelIRViewer::OnMouseMove(WPARAM, LPARAM) { return false; }
bool CQelIRViewer::OnMouseHover(WPARAM, LPARAM) { return false; }
bool CQelIRViewer::OnMouseLeave() { return false; }
bool CQelIRViewer::OnKeyDown(WPARAM, LPARAM) { return false; }
bool CQelIRViewer::OnKeyUp(WPARAM, LPARAM) { return false; }
POINT CQelIRViewer::ClientToLogical(LPARAM) { return POINT{0, 0}; }
void CQelIRViewer::ApplyTrackerRect(const RECT&) {}
