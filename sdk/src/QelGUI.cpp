#include "QelGUI.h"

#include "QelEventMgr.h"
#include "QelRecords.h"
#include "win/text.h"

namespace {

constexpr DWORD kZoomMarker = TAG_SDK_HEADER;  // the record that announces the zoom state's object

}  // namespace

CQelGUI::CQelGUI(CQelDocument* doc, CCritSec* sdkLock, CQelEventMgr* evm, com::ConnectionPoint* guiEvents)
    : CQelComponent(COMP_GUI, doc, sdkLock, evm), m_pGuiEvents(guiEvents), m_zoom(doc)
{
}

CQelGUI::~CQelGUI() = default;

void CQelGUI::InvalidateView(const RECT* rc)
{
    if (m_bInvalidated.exchange(true)) return;
    // With AdviseClients off the request is swallowed and the flag stays set until Draw.
    if (!m_pEventMgr || !m_pEventMgr->GetAdviseClients() || !m_pGuiEvents) return;
    const RECT whole{0, 0, 0, 0};
    const RECT& r = rc ? *rc : whole;
    // The event carries 16-bit coordinates.
    Fire_QelInvalidate(*m_pGuiEvents, static_cast<SHORT>(r.left), static_cast<SHORT>(r.top),
                       static_cast<SHORT>(r.right), static_cast<SHORT>(r.bottom));
}

void CQelGUI::RestartPerformanceCounter()
{
    m_nFrames = 0;
    m_nRate = 0;
    LARGE_INTEGER value{};
    QueryPerformanceFrequency(&value);
    m_nPerfFrequency = value.QuadPart;
    QueryPerformanceCounter(&value);
    m_nPerfStart = value.QuadPart;
    m_nPerfCurrent = m_nPerfStart;
    m_sRate = win::FormatW("%d Hz", static_cast<int>(m_nRate));
}

void CQelGUI::Serialize(CQelArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteBeginObject();
        qelsdk::WriteBareRecord(ar, TAG_COMPONENT, 1);
        qelsdk::WriteBareRecord(ar, kZoomMarker, 0);
        m_zoom.Serialize(ar);
        ar.WriteEndObject();
        return;
    }
    ar.ReadObject([&](const QelRecord& rec) {
        // The marker hands the next object to the zoom state; record 1000 carries nothing.
        if (rec.tag == kZoomMarker) m_zoom.Serialize(ar);
    });
}

HRESULT CQelGUI::Draw(LONG_PTR pQelDC, LONG left, LONG top, LONG right, LONG bottom, LONG* plError)
{
    if (!pQelDC || !plError) return E_POINTER;
    // The request state is cleared before the lock is taken, so a hint delivered while the
    // host draws asks for the next repaint.
    m_rcDraw = RECT{left, top, right, bottom};
    m_bInvalidated.store(false);
    *plError = 0;
    return S_OK;
}
