// The add-in's part in the display controls' lives: connecting each control that reports
// itself to a sink of its own under an identifier no other control of its kind has, the
// focus and end reports of the sinks, and the hidden window whose messages delete the sinks
// of destroyed controls once the event that destroyed them has returned.
#include <algorithm>

#include "ControlSinks.h"
#include "QelTables.h"
#include "RandomId.h"
#include "TavWordAddinObject.h"
#include "random/RandomId.h"
#include "win/window.h"
#include "word/wrappers.h"

using tavaddin::SinkBook;

namespace {

// A copied control draws identifiers until it has one of its own. Draws of 31 bits hardly
// ever clash twice; a generator that keeps answering taken ones ends the connection here.
constexpr int kMaxIdentifierDraws = 64;

constexpr const char16_t* kHiddenWindowClass = u"TavWordAddinHiddenWindow";
constexpr const char16_t* kHiddenWindowCaption = u"Dummy Addin Window";

LRESULT CALLBACK HiddenWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create ? create->lpCreateParams : nullptr));
    }
    auto* owner = reinterpret_cast<CTavWordAddinObject*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (owner) {
        switch (message) {
        case CTavWordAddinObject::WM_TAV_RELEASE_VIEWERSINK: return owner->OnReleaseViewerSink(lParam);
        case CTavWordAddinObject::WM_TAV_RELEASE_PROFILESINK: return owner->OnReleaseProfileSink(lParam);
        case CTavWordAddinObject::WM_TAV_RELEASE_HISTOGRAMSINK: return owner->OnReleaseHistogramSink(lParam);
        case CTavWordAddinObject::WM_TAV_RELEASE_PHOTOSINK: return owner->OnReleasePhotoSink(lParam);
        default: break;
        }
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

bool RegisterHiddenWindowClass()
{
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = HiddenWindowProc;
        wc.lpszClassName = kHiddenWindowClass;
        return RegisterClassW(&wc) != 0;
    }();
    return registered;
}

// A control reported again while its sink is still filed (a relinking drew it a new
// identifier in between) keeps one sink: the old one goes before the new one is filed.
template <class Sink>
void DropSinkOf(SinkBook<Sink>& book, IUnknown* control)
{
    const auto it = book.FindHolder(control);
    if (it == book.filed.end()) return;
    std::unique_ptr<Sink> old = std::move(it->second);
    book.filed.erase(it);
    (void)old->Unadvise();
}

// Every filed sink disconnected and deleted; each leaves the map before it is disconnected,
// so that whatever the disconnection sets off finds the map consistent.
template <class Sink>
void EmptyBook(SinkBook<Sink>& book)
{
    for (;;) {
        const auto it = std::find_if(book.filed.begin(), book.filed.end(), [](const auto& e) { return e.second != nullptr; });
        if (it == book.filed.end()) break;
        std::unique_ptr<Sink> sink = std::move(it->second);
        book.filed.erase(it);
        (void)sink->Unadvise();
    }
}

template <class Sink>
void DeleteAllPending(SinkBook<Sink>& book)
{
    std::vector<std::unique_ptr<Sink>> gone;
    gone.swap(book.pending);
}

// The viewer's table manager drops the result tables and fields a copied viewer carried.
HRESULT ResetTables(IQelIRViewer3* viewer)
{
    CComPtr<IUnknown> manager;
    HRESULT hr = viewer->get_IQelTableMgr(&manager);
    if (FAILED(hr)) return hr;
    CComQIPtr<IQelTableManager3> tables{manager.p};
    if (!tables) return E_NOINTERFACE;
    return tables->Reset();
}

// A profile's or histogram's identifier clash: the copy follows no viewer and draws
// identifiers of its own until it has one. False when the connection ends.
template <class Graph, class Sink>
bool ResolveGraphClash(SinkBook<Sink>& book, Graph* graph, LONG& id)
{
    if (FAILED(graph->get_Identifier(&id))) return false;
    for (int draws = 0; book.filed.count(id); ++draws) {
        if (draws == kMaxIdentifierDraws) return false;
        if (FAILED(graph->put_IRIdentifier(0))) return false;
        if (FAILED(graph->put_Identifier(static_cast<LONG>(RandomId())))) return false;
        if (FAILED(graph->get_Identifier(&id))) return false;
    }
    return true;
}

}  // namespace

DWORD RandomId()
{
    const DWORD a = qel::DrawRandom15();
    const DWORD b = qel::DrawRandom15();
    const DWORD c = qel::DrawRandom15();
    return (a + b) | (c << 16);
}

// --- connection ----------------------------------------------------------------------------

void CTavWordAddinObject::ConnectIRViewer(IQelIRViewer3* viewerArg)
{
    CComPtr<IQelIRViewer3> viewer(viewerArg);
    if (!viewer) return;
    SHORT created = 0;
    if (FAILED(viewer->get_WindowCreated(&created)) || !created) return;
    DropSinkOf(m_viewerSinks, viewer);

    LONG id = 0;
    if (FAILED(viewer->get_IRIdentifier(&id))) return;
    for (int draws = 0; m_viewerSinks.filed.count(id); ++draws) {
        if (draws == kMaxIdentifierDraws) return;
        LONG drawn = 0;
        if (FAILED(viewer->CreateNewIdentifier(&drawn))) return;
        if (FAILED(viewer->get_IRIdentifier(&id))) return;
        if (FAILED(ResetTables(viewer))) return;
    }

    auto sink = std::make_unique<CIRViewerSink>(viewer, this);
    if (FAILED(sink->Result()) || FAILED(sink->Advise())) return;
    m_viewerSinks.filed[id] = std::move(sink);

    LONG error = 0;
    if (FAILED(viewer->SetTemperatureUnit(static_cast<SHORT>(m_units.m_tempUnit), &error))) return;
    if (FAILED(viewer->SetDistanceUnit(static_cast<SHORT>(m_units.m_distUnit), &error))) return;
    CComPtr<IUnknown> manager;
    if (FAILED(viewer->get_IQelTableMgr(&manager))) return;
    CComQIPtr<IQelTableManager2> tables{manager.p};
    if (!tables || FAILED(tables->put_WordApplication(m_app))) return;
    if (FAILED(viewer->ConnectClients(&error))) return;

    // Graph controls that were connected before their viewer find it now.
    for (const auto& [key, profileSink] : m_profileSinks.filed) {
        IQelProfile2* profile = profileSink ? profileSink->Held() : nullptr;
        LONG follows = 0;
        if (!profile) continue;
        if (FAILED(profile->get_IRIdentifier(&follows))) return;
        if (follows == id && FAILED(profile->SetIRViewer(viewer))) return;
    }
    for (const auto& [key, histogramSink] : m_histogramSinks.filed) {
        IQelHistogram2* histogram = histogramSink ? histogramSink->Held() : nullptr;
        LONG follows = 0;
        if (!histogram) continue;
        if (FAILED(histogram->get_IRIdentifier(&follows))) return;
        if (follows == id && FAILED(histogram->SetIRViewer(viewer))) return;
    }
}

namespace {

// ConnectProfile and ConnectHistogram: the same steps over their own interfaces and map.
template <class Graph3, class Sink, class ViewerSinks>
void ConnectGraph(IUnknown* control, SinkBook<Sink>& book, ViewerSinks& viewers, CTavWordAddinObject* owner)
{
    if (!control) return;
    CComQIPtr<Graph3> graph{control};
    if (!graph) return;
    SHORT created = 0;
    if (FAILED(graph->get_WindowCreated(&created)) || !created) return;
    DropSinkOf(book, graph);

    LONG id = 0;
    if (!ResolveGraphClash(book, graph.p, id)) return;
    auto made = std::make_unique<Sink>(graph, owner);
    if (FAILED(made->Result())) return;
    Sink& sink = *(book.filed[id] = std::move(made));
    if (FAILED(sink.Advise())) return;

    LONG follows = 0;
    if (FAILED(graph->get_IRIdentifier(&follows))) return;
    const auto viewer = viewers.filed.find(follows);
    if (viewer != viewers.filed.end() && viewer->second && viewer->second->Held())
        (void)graph->SetIRViewer(viewer->second->Held());
}

}  // namespace

void CTavWordAddinObject::ConnectProfile(IUnknown* profile)
{
    ConnectGraph<IQelProfile3>(profile, m_profileSinks, m_viewerSinks, this);
}

void CTavWordAddinObject::ConnectHistogram(IUnknown* histogram)
{
    ConnectGraph<IQelHistogram3>(histogram, m_histogramSinks, m_viewerSinks, this);
}

void CTavWordAddinObject::ConnectPhoto(IUnknown* control)
{
    if (!control) return;
    CComQIPtr<IQelPhoto3> photo{control};
    if (!photo) return;
    SHORT created = 0;
    if (FAILED(photo->get_WindowCreated(&created)) || !created) return;
    DropSinkOf(m_photoSinks, photo);

    LONG id = 0;
    if (FAILED(photo->get_Identifier(&id))) return;
    for (int draws = 0; m_photoSinks.filed.count(id); ++draws) {
        if (draws == kMaxIdentifierDraws) return;
        if (FAILED(photo->put_Identifier(static_cast<LONG>(RandomId())))) return;
        if (FAILED(photo->get_Identifier(&id))) return;
    }
    auto made = std::make_unique<CPhotoSink>(photo, this);
    if (FAILED(made->Result())) return;
    CPhotoSink& sink = *(m_photoSinks.filed[id] = std::move(made));
    (void)sink.Advise();
}

// --- focus --------------------------------------------------------------------------------------

void CTavWordAddinObject::OnViewerFocus(IQelIRViewer* viewerArg, LONG bFocus)
{
    CComPtr<IQelIRViewer> viewer(viewerArg);
    if (m_busy) return;
    const short tool = static_cast<short>(m_drawTool);
    try {
        if (!bFocus) {
            // A loss clears the active viewer whichever viewer reported it.
            m_activeViewer.Release();
            m_bars.SetState(BS_DOCUMENT, tool);
            return;
        }
        if (!viewer) return;
        SHORT previous = 0;
        if (FAILED(viewer->SetDrawTool(tool, &previous))) return;
        CComQIPtr<IQelIRViewer3> active{viewer.p};
        if (!active) return;
        m_activeViewer = active;
        m_bars.SetState(BS_VIEWER_FOCUS, tool);
    } catch (const _com_error&) {
    }
}

namespace {

template <class Active, class Control>
void ControlFocus(CComPtr<Active>& active, Control* control, LONG bFocus, CAddinBars& bars, short tool)
{
    try {
        if (!bFocus) {
            active.Release();
            bars.SetState(BS_DOCUMENT, tool);
            return;
        }
        CComQIPtr<Active> now{control};
        if (!now) return;
        active = now;
        bars.SetState(BS_CONTROL_FOCUS, tool);
    } catch (const _com_error&) {
    }
}

}  // namespace

void CTavWordAddinObject::OnProfileFocus(IQelProfile* profile, LONG bFocus)
{
    CComPtr<IQelProfile> keep(profile);
    if (!m_busy) ControlFocus(m_activeProfile, profile, bFocus, m_bars, static_cast<short>(m_drawTool));
}

void CTavWordAddinObject::OnHistogramFocus(IQelHistogram* histogram, LONG bFocus)
{
    CComPtr<IQelHistogram> keep(histogram);
    if (!m_busy) ControlFocus(m_activeHistogram, histogram, bFocus, m_bars, static_cast<short>(m_drawTool));
}

void CTavWordAddinObject::OnPhotoFocus(IQelPhoto* photo, LONG bFocus)
{
    CComPtr<IQelPhoto> keep(photo);
    if (!m_busy) ControlFocus(m_activePhoto, photo, bFocus, m_bars, static_cast<short>(m_drawTool));
}

// --- destruction ----------------------------------------------------------------------------------

namespace {

// The destroyed control's sink leaves its map for the waiting list, and the hidden window
// is told to delete it. The sink is looked for under the control's identifier, and where
// that entry is another control's (the identifier changed since filing) by the control it
// holds, so that no other control loses its sink.
template <class Sink>
void PostSinkDeletion(SinkBook<Sink>& book, LONG id, IUnknown* control, HWND window, UINT message)
{
    auto it = book.filed.find(id);
    if (it == book.filed.end() || !it->second || !it->second->Holds(control)) it = book.FindHolder(control);
    if (it == book.filed.end() || !it->second || !window) return;
    Sink* sink = it->second.get();
    book.pending.push_back(std::move(it->second));
    book.filed.erase(it);
    // A message that cannot be posted leaves the sink waiting until the disconnection.
    PostMessageW(window, message, 0, reinterpret_cast<LPARAM>(sink));
}

// The active control of a kind is cleared when it is the destroyed one, by their
// identifiers.
template <class Active, class Control, class Base>
void ClearActiveIfSame(CComPtr<Active>& active, Control* destroyed, HRESULT (STDMETHODCALLTYPE Base::*read)(LONG*))
{
    if (!active || !destroyed) return;
    LONG activeId = 0;
    LONG destroyedId = 0;
    if (FAILED((active.p->*read)(&activeId)) || FAILED((destroyed->*read)(&destroyedId))) return;
    if (activeId == destroyedId) active.Release();
}

}  // namespace

bool CTavWordAddinObject::OnViewerDestroyed(IQelIRViewer* viewerArg)
{
    CComPtr<IQelIRViewer> viewer(viewerArg);
    if (!viewer) return false;
    ClearActiveIfSame(m_activeViewer, viewer.p, &IQelIRViewer::get_IRIdentifier);
    LONG id = 0;
    if (FAILED(viewer->get_IRIdentifier(&id))) return false;
    PostSinkDeletion(m_viewerSinks, id, viewer, HiddenWindow(), WM_TAV_RELEASE_VIEWERSINK);
    return false;
}

bool CTavWordAddinObject::OnProfileDestroyed(IQelProfile* profileArg)
{
    CComQIPtr<IQelProfile2> profile{profileArg};
    if (!profile) return false;
    ClearActiveIfSame(m_activeProfile, profile.p, &IQelProfile2::get_Identifier);
    LONG id = 0;
    if (FAILED(profile->get_Identifier(&id))) return false;
    PostSinkDeletion(m_profileSinks, id, profile, HiddenWindow(), WM_TAV_RELEASE_PROFILESINK);
    return false;
}

bool CTavWordAddinObject::OnHistogramDestroyed(IQelHistogram* histogramArg)
{
    CComQIPtr<IQelHistogram2> histogram{histogramArg};
    if (!histogram) return false;
    ClearActiveIfSame(m_activeHistogram, histogram.p, &IQelHistogram2::get_Identifier);
    LONG id = 0;
    if (FAILED(histogram->get_Identifier(&id))) return false;
    PostSinkDeletion(m_histogramSinks, id, histogram, HiddenWindow(), WM_TAV_RELEASE_HISTOGRAMSINK);
    return false;
}

bool CTavWordAddinObject::OnPhotoDestroyed(IQelPhoto* photoArg)
{
    CComQIPtr<IQelPhoto2> photo{photoArg};
    if (!photo) return false;
    ClearActiveIfSame(m_activePhoto, photo.p, &IQelPhoto2::get_Identifier);
    LONG id = 0;
    if (FAILED(photo->get_Identifier(&id))) return false;
    PostSinkDeletion(m_photoSinks, id, photo, HiddenWindow(), WM_TAV_RELEASE_PHOTOSINK);
    return false;
}

// --- the hidden window ------------------------------------------------------------------------------

HWND CTavWordAddinObject::HiddenWindow()
{
    if (m_hiddenWindow && IsWindow(m_hiddenWindow)) return m_hiddenWindow;
    m_hiddenWindow = nullptr;
    if (!RegisterHiddenWindowClass()) return nullptr;
    m_hiddenWindow = CreateWindowExW(0, kHiddenWindowClass, kHiddenWindowCaption, WS_CAPTION, 0, 0, 0, 0, nullptr,
                                     nullptr, nullptr, this);
    if (m_hiddenWindow) ShowWindow(m_hiddenWindow, SW_HIDE);
    return m_hiddenWindow;
}

LRESULT CTavWordAddinObject::OnReleaseViewerSink(LPARAM sink)
{
    // Only a sink this object set aside is deleted.
    m_viewerSinks.DeletePending(reinterpret_cast<const CIRViewerSink*>(sink));
    return 0;
}

LRESULT CTavWordAddinObject::OnReleaseProfileSink(LPARAM sink)
{
    m_profileSinks.DeletePending(reinterpret_cast<const CProfileSink*>(sink));
    return 0;
}

LRESULT CTavWordAddinObject::OnReleaseHistogramSink(LPARAM sink)
{
    m_histogramSinks.DeletePending(reinterpret_cast<const CHistogramSink*>(sink));
    return 0;
}

LRESULT CTavWordAddinObject::OnReleasePhotoSink(LPARAM sink)
{
    m_photoSinks.DeletePending(reinterpret_cast<const CPhotoSink*>(sink));
    return 0;
}

// --- emptying the maps --------------------------------------------------------------------------------

void CTavWordAddinObject::ReleaseViewerSinks()
{
    m_activeViewer.Release();
    EmptyBook(m_viewerSinks);
}

void CTavWordAddinObject::ReleaseProfileSinks() { EmptyBook(m_profileSinks); }

void CTavWordAddinObject::ReleaseHistogramSinks() { EmptyBook(m_histogramSinks); }

void CTavWordAddinObject::ReleasePhotoSinks() { EmptyBook(m_photoSinks); }

void CTavWordAddinObject::DeletePendingSinks()
{
    DeleteAllPending(m_photoSinks);
    DeleteAllPending(m_profileSinks);
    DeleteAllPending(m_histogramSinks);
    DeleteAllPending(m_viewerSinks);
}
