// placeholder: filled by its owner
#include "QelIRViewer.h"

// Stand-ins so that the viewer links; each is replaced by the drawing code.
void CQelIRViewer::SetupMapping(CQelDC&) {}
void CQelIRViewer::DrawContent(CQelDC&, LONG, LONG, LONG, LONG) {}
void CQelIRViewer::DrawToDC(CQelDC&, const RECT&) {}
HRESULT CQelIRViewer::OnDrawAdvanced(ole::DrawInfo& di) { return CComControl::OnDrawAdvanced(di); }
HRESULT STDMETHODCALLTYPE CQelIRViewer::GetData(FORMATETC* f, STGMEDIUM* m) { return CComControl::GetData(f, m); }
