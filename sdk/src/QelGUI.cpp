#include "QelGUI.h"

#include "GuiElement.h"
#include "QelDocument.h"
#include "QelEventMgr.h"
#include "QelRecords.h"
#include "qeldc/QelDC.h"
#include "util/Saturate.h"
#include "win/text.h"

namespace {

constexpr DWORD kZoomMarker = TAG_SDK_HEADER;  // the record that announces the zoom state's object

// The rate is measured over this many frames.
constexpr DWORD kFramesPerMeasure = 11;
// The frame-rate text: its font height and its place, 10 units in from the top right
// corner of the draw rectangle (the elements draw with y growing upward).
constexpr LONG kRateFontHeight = -20;
constexpr LONG kRateInset = 10;

}  // namespace

CQelGUI::CQelGUI(CQelDocument* doc, CCritSec* sdkLock, CQelEventMgr* evm, com::ConnectionPoint* guiEvents)
    : CQelComponent(COMP_GUI, doc, sdkLock, evm),
      m_pGuiEvents(guiEvents),
      m_zoom(doc),
      m_pfnCounter(QueryPerformanceCounter),
      m_pfnFrequency(QueryPerformanceFrequency)
{
}

CQelGUI::~CQelGUI() = default;

// ---------------------------------------------------------------------------------------
// Operations for the elements and the other components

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

void CQelGUI::CaptureMouse(CGuiElement* element)
{
    m_pCapture = element;
    if (m_pGuiEvents) Fire_SetMouseCapture(*m_pGuiEvents);
}

void CQelGUI::ReleaseMouse()
{
    if (!m_pCapture) return;
    m_pCapture = nullptr;
    if (m_pGuiEvents) Fire_ReleaseMouseCapture(*m_pGuiEvents);
}

void CQelGUI::SetMouseCursor(LONG nCursor)
{
    if (m_pGuiEvents) Fire_SetQelMouseCursor(*m_pGuiEvents, static_cast<SHORT>(nCursor));
}

void CQelGUI::SendGuiHint(LONG nHint, LONG wParam, LONG lParam)
{
    SetMouseCursor(0);
    if (m_pGuiEvents) Fire_QelIRSDKHint(*m_pGuiEvents, nHint, wParam, lParam);
}

CGuiElement* CQelGUI::ElementAt(std::size_t i) const { return dynamic_cast<CGuiElement*>(GetAt(i)); }

CGuiElement* CQelGUI::FindElement(POINT pt)
{
    if (m_pCapture) return m_pCapture;
    // Walked by index: a handler may fire an event whose sink calls back in and walks the
    // list again.
    for (std::size_t i = 0; i < GetCount(); ++i) {
        CGuiElement* element = ElementAt(i);
        if (element && element->HitTest(pt)) return element;
    }
    return nullptr;
}

void CQelGUI::ForgetElement(CGuiElement* element)
{
    if (m_pCapture == element) m_pCapture = nullptr;
    if (m_pHover == element) m_pHover = nullptr;
}

// ---------------------------------------------------------------------------------------
// Frame rate

void CQelGUI::SetPerformanceClock(PerformanceRead counter, PerformanceRead frequency)
{
    m_pfnCounter = counter ? counter : QueryPerformanceCounter;
    m_pfnFrequency = frequency ? frequency : QueryPerformanceFrequency;
}

void CQelGUI::ReadPerformanceClock()
{
    LARGE_INTEGER value{};
    if (!m_pfnFrequency(&value)) value.QuadPart = 0;
    m_nPerfFrequency = value.QuadPart;
    if (!m_pfnCounter(&value)) value.QuadPart = 0;
    m_nPerfStart = value.QuadPart;
    m_nPerfCurrent = m_nPerfStart;
}

void CQelGUI::RestartPerformanceCounter()
{
    m_nFrames = 0;
    m_nRate = 0;
    ReadPerformanceClock();
    m_sRate = win::FormatW("%d Hz", static_cast<int>(m_nRate));
}

void CQelGUI::Tick()
{
    if (++m_nFrames < kFramesPerMeasure) return;
    LARGE_INTEGER value{};
    if (!m_pfnCounter(&value)) value.QuadPart = m_nPerfStart;
    m_nPerfCurrent = value.QuadPart;
    // The whole 64-bit counts are compared, so a slow series of frames cannot wrap; a
    // clock that did not advance (or a missing frequency) gives no new figure.
    if (m_nPerfCurrent > m_nPerfStart && m_nPerfFrequency > 0) {
        const double elapsed = static_cast<double>(m_nPerfCurrent) - static_cast<double>(m_nPerfStart);
        // frames / (elapsed / frequency), with one division, so whole rates stay whole.
        m_nRate = qelsdk::SaturateCast<LONG>(static_cast<double>(m_nFrames) * static_cast<double>(m_nPerfFrequency) /
                                             elapsed);
    }
    m_nFrames = 0;
    m_sRate = win::FormatW("%d Hz", static_cast<int>(m_nRate));
    ReadPerformanceClock();
}

void CQelGUI::DrawPerformanceText(CQelDC& dc)
{
    CQelFont font;
    font.SetHeight(kRateFontHeight);
    const HGDIOBJ oldFont = dc.SelectObject(font.m_hFont);
    Tick();
    const UINT oldAlign = dc.SetTextAlign(TA_RIGHT);
    // The host's rectangle may lie anywhere: the inset is taken without overflowing.
    const int x = qelsdk::SaturateCast<int>(static_cast<double>(m_rcDraw.right) - kRateInset);
    dc.TextOut(x, -kRateInset, reinterpret_cast<LPCWSTR>(m_sRate.c_str()), static_cast<int>(m_sRate.size()));
    // A wrapper without attribute DC answers GDI_ERROR, which is no alignment to go back to.
    if (oldAlign != GDI_ERROR) dc.SetTextAlign(oldAlign);
    if (oldFont) dc.SelectObject(oldFont);
}

// ---------------------------------------------------------------------------------------
// Stored form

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

// ---------------------------------------------------------------------------------------
// IQelGUI

HRESULT CQelGUI::Draw(LONG_PTR pQelDC, LONG left, LONG top, LONG right, LONG bottom, LONG* plError)
{
    if (!pQelDC || !plError) return E_POINTER;
    // The host hands its wrapper by address; it lives for this call only.
    CQelDC& dc = *reinterpret_cast<CQelDC*>(pQelDC);
    const int saved = dc.SaveDC();
    // The request state is cleared before the lock is taken, so a hint delivered while the
    // host draws asks for the next repaint.
    m_rcDraw = RECT{left, top, right, bottom};
    m_bInvalidated.store(false);
    {
        CCritSecLock lock(*m_pSdkLock);
        // The bitmap component draws the image, the measurements, the scale and the slider.
        const CQelObject* bitmap = m_pDoc ? m_pDoc->FindComponent(COMP_DIB) : nullptr;
        for (std::size_t i = 0; bitmap && i < GetCount(); ++i) {
            CGuiElement* element = ElementAt(i);
            if (element && element->GetOwner() == bitmap) {
                element->Draw(&dc, m_rcDraw);
                break;
            }
        }
        dc.RestoreDC(saved);
        // The frame-rate text goes on top of what the elements drew, with their mapping
        // and selections given back.
        if (m_nPerfEnabled) DrawPerformanceText(dc);
    }
    *plError = 0;
    return S_OK;
}

HRESULT CQelGUI::Route(MouseHandler handler, LONG lKeyIndicator, LONG x, LONG y, LONG* plHandled)
{
    if (!plHandled) return E_POINTER;
    *plHandled = 0;
    CCritSecLock lock(*m_pSdkLock);
    const POINT pt{x, y};
    CGuiElement* element = FindElement(pt);
    if (element && (element->*handler)(pt, lKeyIndicator, 0)) *plHandled = 1;
    return S_OK;
}

HRESULT CQelGUI::OfferKey(KeyHandler handler, LONG wVirtualKeyCode, LONG lKeyData, LONG* plHandled)
{
    if (!plHandled) return E_POINTER;
    *plHandled = 0;
    CCritSecLock lock(*m_pSdkLock);
    for (std::size_t i = 0; i < GetCount(); ++i) {
        CGuiElement* element = ElementAt(i);
        if (element && (element->*handler)(wVirtualKeyCode, lKeyData, 0)) {
            *plHandled = 1;
            break;
        }
    }
    return S_OK;
}

HRESULT CQelGUI::MouseLButtonDown(LONG lKeyIndicator, LONG x, LONG y, LONG* plHandled)
{
    if (!plHandled) return E_POINTER;
    CCritSecLock lock(*m_pSdkLock);
    // The first click into an unfocused view only focuses it.
    if (!m_bFocused) {
        m_bFocused = true;
        *plHandled = 1;
        return S_OK;
    }
    return Route(&CGuiElement::OnLButtonDown, lKeyIndicator, x, y, plHandled);
}

HRESULT CQelGUI::MouseLButtonUp(LONG lKeyIndicator, LONG x, LONG y, LONG* plHandled)
{
    return Route(&CGuiElement::OnLButtonUp, lKeyIndicator, x, y, plHandled);
}

HRESULT CQelGUI::MouseMove(LONG lKeyIndicator, LONG x, LONG y, LONG* plHandled)
{
    if (!plHandled) return E_POINTER;
    *plHandled = 0;
    CCritSecLock lock(*m_pSdkLock);
    if (!m_bFocused) return S_OK;
    const POINT pt{x, y};
    CGuiElement* element = FindElement(pt);
    // Moving onto another element ends the hover of the previous one; a move over no
    // element leaves it as it is.
    if (element && m_pHover && m_pHover != element) {
        CGuiElement* left = m_pHover;
        m_pHover = nullptr;
        left->OnMouseLeave();
    }
    if (element && element->OnMouseMove(pt, lKeyIndicator, 0)) {
        *plHandled = 1;
        m_pHover = element;
        return S_OK;
    }
    SetMouseCursor(0);
    return S_OK;
}

HRESULT CQelGUI::MouseDblClk(LONG lKeyIndicator, LONG x, LONG y, LONG* plHandled)
{
    return Route(&CGuiElement::OnLButtonDblClk, lKeyIndicator, x, y, plHandled);
}

HRESULT CQelGUI::KeyUp(LONG wVirtualKeyCode, LONG lKeyData, LONG* plHandled)
{
    return OfferKey(&CGuiElement::OnKeyUp, wVirtualKeyCode, lKeyData, plHandled);
}

HRESULT CQelGUI::MouseHover(LONG lKeyIndicator, LONG x, LONG y, LONG* plHandled)
{
    return Route(&CGuiElement::OnMouseHover, lKeyIndicator, x, y, plHandled);
}

HRESULT CQelGUI::MouseLeave()
{
    CCritSecLock lock(*m_pSdkLock);
    if (CGuiElement* left = m_pHover) {
        m_pHover = nullptr;
        left->OnMouseLeave();
    }
    return S_OK;
}

HRESULT CQelGUI::FocusLost()
{
    CCritSecLock lock(*m_pSdkLock);
    m_bFocused = false;
    for (std::size_t i = 0; i < GetCount(); ++i) {
        if (CGuiElement* element = ElementAt(i)) element->OnFocusLost();
    }
    ReleaseMouse();
    return S_OK;
}

HRESULT CQelGUI::MouseRButtonDblClk(LONG lKeyIndicator, LONG x, LONG y, LONG* plHandled)
{
    return Route(&CGuiElement::OnRButtonDblClk, lKeyIndicator, x, y, plHandled);
}

HRESULT CQelGUI::MouseRButtonDown(LONG lKeyIndicator, LONG x, LONG y, LONG* plHandled)
{
    return Route(&CGuiElement::OnRButtonDown, lKeyIndicator, x, y, plHandled);
}

HRESULT CQelGUI::MouseRButtonUp(LONG lKeyIndicator, LONG x, LONG y, LONG* plHandled)
{
    return Route(&CGuiElement::OnRButtonUp, lKeyIndicator, x, y, plHandled);
}

HRESULT CQelGUI::get_EnablePerformanceCounter(SHORT* pbEnable)
{
    if (!pbEnable) return E_POINTER;
    *pbEnable = static_cast<SHORT>(m_nPerfEnabled);
    return S_OK;
}

HRESULT CQelGUI::put_EnablePerformanceCounter(SHORT newVal)
{
    CCritSecLock lock(*m_pSdkLock);
    m_nPerfEnabled = newVal;
    RestartPerformanceCounter();
    return S_OK;
}

// IQelGUI2

HRESULT CQelGUI::QelFocus()
{
    CCritSecLock lock(*m_pSdkLock);
    m_bFocused = true;
    return S_OK;
}

// IQelGUI3

HRESULT CQelGUI::KeyDown(LONG wVirtualKeyCode, LONG lKeyData, LONG* plHandled)
{
    return OfferKey(&CGuiElement::OnKeyDown, wVirtualKeyCode, lKeyData, plHandled);
}

HRESULT CQelGUI::WindowCreated(LONG_PTR hWnd)
{
    CCritSecLock lock(*m_pSdkLock);
    // The first window reported stays the one stored.
    if (!m_hWnd) m_hWnd = hWnd;
    for (std::size_t i = 0; i < GetCount(); ++i) {
        if (CGuiElement* element = ElementAt(i)) element->OnWindowCreated(hWnd);
    }
    return S_OK;
}

HRESULT CQelGUI::WindowDestroyed(LONG_PTR hWnd)
{
    CCritSecLock lock(*m_pSdkLock);
    if (m_hWnd == hWnd) m_hWnd = 0;
    for (std::size_t i = 0; i < GetCount(); ++i) {
        if (CGuiElement* element = ElementAt(i)) element->OnWindowDestroyed(hWnd);
    }
    return S_OK;
}
