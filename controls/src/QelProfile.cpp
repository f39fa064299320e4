// The profile object: construction, the window's life, the members of its interfaces, the
// connection to a viewer, its lines and how it follows the viewer's updates.
#include "QelProfile.h"

#include <algorithm>

#include "GraphEngine.h"
#include "com/combase.h"
#include "ole/site.h"
#include "win/window.h"
#include "word/wrappers.h"

namespace qelprofile {

// The index is reduced into 0..3 even for a negative n: n = 5 gives 1, which is red, and n = -1
// gives ((-1 % 4) + 4) % 4 = 3, which is blue.
COLORREF DefaultLineColor(int n, COLORREF plotColor)
{
    static constexpr COLORREF kColors[4] = {0xFFFFFF, 0x0000FF, 0x14A5DA, 0xFF0000};
    const COLORREF color = kColors[((n % 4) + 4) % 4];
    // A curve in the plot area's own colour could not be seen.
    return color == plotColor ? 0 : color;
}

}  // namespace qelprofile

namespace {

constexpr LONG kDefaultWidthPixels = 330;
constexpr LONG kDefaultHeightPixels = 165;
constexpr UINT kVersionText = 2013;

}  // namespace

// The critical section is ready before the plot exists. The plot keeps a pointer to m_axis, which
// is declared before m_pPlot, so the axis outlives it.
CQelProfile::CQelProfile() : Base(kDefaultWidthPixels, kDefaultHeightPixels, kVersionText)
{
    InitializeCriticalSection(&m_lock);
    m_pPlot = std::make_unique<CProfilePlot>(&m_axis, m_resModule.Handle());
}

CQelProfile::~CQelProfile()
{
    // The lines' appearance goes to the saved settings, which go with the control.
    ReleaseLines();
    // At this point the lines have no reader left, so the store that ReleaseLines has just filled
    // is emptied together with the plot.
    m_savedSettings.clear();
    m_pPlot.reset();
    m_axis.SetImage(nullptr);
    // The critical section goes last, after the lines, the plot and the axis's image, which the
    // lock guards.
    DeleteCriticalSection(&m_lock);
}

const com::ServerClass& CQelProfile::ClassRow() const { return kQelProfileClass; }

void CQelProfile::FinalRelease()
{
    // A window still there goes first, with everything its destruction undoes.
    CComControl::FinalRelease();
    // The viewer must not keep calling a sink that goes with this object.
    ReleaseIRViewer();
}

// ---- the window -------------------------------------------------------------------------------

bool CQelProfile::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult)
{
    // Holds a reference for the whole handler, so a handler that releases the viewer cannot free
    // this object while it still runs.
    CComPtr<IUnknown> keep = KeepAlive();
    try {
        switch (uMsg) {
        case WM_CREATE:
            OnCreate();
            lResult = 0;
            return true;
        case WM_DESTROY:
            OnDestroy();
            // The message is still passed to the default procedure, and its result is returned.
            lResult = DefWindowProcW(hWnd, uMsg, wParam, lParam);
            return true;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            // The frame depends on the focus, so the whole client area is redrawn. Returning false
            // lets the base class handle the message as well.
            InvalidateRect(hWnd, nullptr, FALSE);
            FireFocus(uMsg == WM_SETFOCUS ? 1 : 0);
            return false;
        case WM_SETCURSOR:
            // When OnSetCursor returns false, the default cursor applies.
            if (!OnSetCursor(reinterpret_cast<HWND>(wParam), LOWORD(lParam))) return false;
            lResult = TRUE;
            return true;
        // Mouse handlers and the tracker's resize leave the switch with break and end as handled,
        // with a result of 0.
        case WM_MOUSEMOVE: OnMouseMove(lParam); break;
        case WM_LBUTTONDOWN: OnLButtonDown(lParam); break;
        case WM_LBUTTONUP: OnLButtonUp(); break;
        case WM_LBUTTONDBLCLK: OnLButtonDblClk(lParam); break;
        case WM_RBUTTONDOWN: OnRButtonDown(lParam); break;
        case WM_TRACKER_RESIZED:
            if (m_pTracker) ResizeToRect(m_pTracker->m_rect);
            break;
        default: return false;
        }
    } catch (const _com_error&) {
        // A failed call into the viewer or its SDK ends the handler.
    }
    // Reached after a break or after a caught _com_error, so a failed viewer call still counts as
    // handled.
    lResult = 0;
    return true;
}

void CQelProfile::OnCreate()
{
    // A viewer connected before this window existed gets its sink advised now.
    if (m_spViewer && !m_bSinkAdvised) (void)AdviseViewerSink();
    if (m_nEnableResize) CreateTracker();
    {
        // Each line is rebuilt under the lock. AddLines(-1) gives every line its saved or default
        // appearance.
        qelprofile::CLockScope lock(m_lock);
        ReleaseLines();
        AddLines(-1);
    }
    ReportToAddIn();
}

void CQelProfile::OnDestroy()
{
    // Only the sink is unadvised and the viewer pointers stay, so a new window can advise again in
    // OnCreate.
    m_pTracker.reset();
    UnadviseViewerSink();
    FireDestroyed();
}

void CQelProfile::FireDestroyed() { _IQelProfileEvents::Fire_Destroyed(m_cpProfileEvents, m_lIdentifier); }
void CQelProfile::FireFocus(LONG bFocus) { _IQelProfileEvents::Fire_Focus(m_cpProfileEvents, m_lIdentifier, bFocus); }
void CQelProfile::ReConnect() { _IQelProfileEvents::Fire_ReConnect(m_cpProfileEvents); }

// ---- the viewer's sink --------------------------------------------------------------------------

void CQelProfile::CViewerSink::Updated(LONG /*nID*/, LONG a2, LONG a3, LONG a4, LONG a5)
{
    // Passes the positional arguments on in their order: a2 is the type, a3 the analysis id, a4
    // the change bits and a5 the kind.
    profile_.OnViewerUpdated(a2, a3, a4, a5);
}

void CQelProfile::CViewerSink::Destroyed(LONG /*nID*/) { profile_.OnViewerDestroyed(); }

HRESULT CQelProfile::AdviseViewerSink()
{
    // E_UNEXPECTED without a viewer, and S_OK at once when the sink is already advised, so a
    // second call does not advise twice.
    if (!m_spViewer) return E_UNEXPECTED;
    if (m_bSinkAdvised) return S_OK;
    CComPtr<IConnectionPoint> point;
    HRESULT hr = FindEventPoint(m_spViewer, IID__IQelIRViewerEvents, point);
    if (FAILED(hr)) return hr;
    hr = point->Advise(static_cast<_IQelIRViewerEvents*>(&m_viewerSink), &m_dwSinkCookie);
    if (FAILED(hr)) {
        // A failed Advise leaves the cookie at 0 and the flag clear, so UnadviseViewerSink does
        // nothing for it.
        m_dwSinkCookie = 0;
        return hr;
    }
    m_bSinkAdvised = 1;
    return S_OK;
}

void CQelProfile::UnadviseViewerSink()
{
    if (!m_bSinkAdvised) return;
    // The flag and the cookie are cleared before Unadvise is called. Even if the connection point
    // cannot be found, the sink counts as unadvised.
    m_bSinkAdvised = 0;
    const DWORD cookie = m_dwSinkCookie;
    m_dwSinkCookie = 0;
    CComPtr<IConnectionPoint> point;
    if (SUCCEEDED(FindEventPoint(m_spViewer, IID__IQelIRViewerEvents, point))) point->Unadvise(cookie);
}

void CQelProfile::OnViewerDestroyed()
{
    // ReleaseIRViewer drops the viewer from inside the viewer's own event, so a reference is held
    // until the end.
    CComPtr<IUnknown> keep = KeepAlive();
    ReleaseIRViewer();
    if (m_hWnd) InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CQelProfile::OnViewerUpdated(LONG type, LONG analysisId, LONG nEvents, LONG nMsg)
{
    CComPtr<IUnknown> keep = KeepAlive();
    try {
        qelprofile::CLockScope lock(m_lock);
        bool changed = false;
        if (nMsg == qelprofile::kUpdateAnalysis) {
            using namespace qelprofile;
            // An update of one spot or area: nothing here is about it.
            const bool notLine = analysisId != -1 && (type & kLineTypes) == 0;
            // For example, an id with type 1 gives notLine true, so added or removed events are
            // ignored. With type 0x101, notLineData is false, so data and cursor events still
            // refresh.
            const bool notLineData = notLine && (type & 0x100) == 0;
            if (nEvents & kEventAdded) {
                if (notLine) return;
                if (AddLines(analysisId)) changed = true;
            }
            if (nEvents & (kEventData | kEventCursor)) {
                if (notLineData) return;
                // A moving cursor redraws at once, without making the document dirty.
                if (UpdateLines(analysisId)) RedrawNow();
            }
            if (nEvents & kEventCursorOff) {
                if (notLineData) return;
                if (UpdateLines(analysisId)) changed = true;
            }
            if (nEvents & kEventRemoved) {
                if (notLine) return;
                if (RemoveLines(analysisId)) changed = true;
            }
            // A value change alters no line, but it still makes the document dirty and redraws.
            if (nEvents & kEventValue) changed = true;
        } else if (nMsg == qelprofile::kUpdateImage) {
            using namespace qelprofile;
            // The image's data or output changed, so the unit is read again. Lines are removed
            // before they are added, so a replaced image ends with a fresh set.
            if (nEvents & (kEventImageData | kEventOutput)) {
                m_axis.RefreshUnit();
                if (nEvents & kEventRemoved) {
                    RemoveLines(-1);
                    changed = true;
                }
                if (nEvents & kEventAdded) {
                    AddLines(-1);
                    changed = true;
                }
                if (nEvents & kEventData) {
                    UpdateLines(-1);
                    changed = true;
                }
            }
            // A scale change matters only when the axis follows the IR scale. The lines stay and
            // only the range is computed again.
            if ((nEvents & kEventScale) && m_axis.Mode() == AXIS_IRSCALE) {
                m_axis.RefreshUnit();
                m_axis.ComputeRange(m_lines);
                changed = true;
            }
        }
        // Making the document dirty, reporting the data change and redrawing all happen inside the
        // lock. The paint re-enters the lock on this thread.
        if (changed) {
            SetDirty(TRUE);
            SendOnDataChange();
            RedrawNow();
        }
    } catch (const _com_error&) {
        // The SDK refused a read: the lines keep what they had.
    }
}

// ---- the lines ------------------------------------------------------------------------------------

IUnknown* CQelProfile::AnalysisSource() const { return m_spAnalysis.p; }

void CQelProfile::SaveSettings(const CProfileLine& line)
{
    ProfileLineSettings settings = line.Settings();
    // The key is copied into the record, and an earlier record under the same key is replaced.
    settings.lineKey = line.LineKey();
    m_savedSettings[settings.lineKey] = settings;
}

bool CQelProfile::FindSaved(LONG lineKey, ProfileLineSettings& out) const
{
    const auto it = m_savedSettings.find(lineKey);
    if (it == m_savedSettings.end()) return false;
    out = it->second;
    return true;
}

void CQelProfile::ReleaseLines()
{
    for (const std::unique_ptr<CProfileLine>& line : m_lines)
        if (line) SaveSettings(*line);
    m_lines.clear();
}

bool CQelProfile::LoadLines()
{
    ReleaseLines();
    // The lines are released on every path, so any false result leaves the list empty.
    if (!m_spAnalysis) return false;
    CAnaList list(m_spAnalysis);
    std::vector<qel::anadata::AnaDataRecord> records;
    if (!list.Select(qelprofile::kLineTypes) || !list.SortedByKey(qelprofile::kLineTypes, records)) return false;
    for (const qel::anadata::AnaDataRecord& record : records)
        m_lines.push_back(std::make_unique<CProfileLine>(AnalysisSource(), record.id));
    return !m_lines.empty();
}

int CQelProfile::AddLines(LONG analysisId)
{
    const COLORREF plotColor = m_pPlot->GetPlotColor();
    if (analysisId == -1) {
        LoadLines();
        // n counts only lines with a record. With lines A (record), B (none) and C (record), A
        // gets colour 0 and C gets colour 1.
        int n = 0;
        for (const std::unique_ptr<CProfileLine>& line : m_lines) {
            if (!line || !line->Record()) continue;
            ProfileLineSettings saved;
            if (FindSaved(line->LineKey(), saved))
                line->Apply(saved);
            else
                line->Pen().SetColor(qelprofile::DefaultLineColor(n, plotColor));
            ++n;
        }
        return m_axis.ComputeRange(m_lines);
    }
    if (!m_spAnalysis) return 0;
    // A measurement reported twice is one curve all the same.
    const bool known = std::any_of(m_lines.begin(), m_lines.end(), [analysisId](const auto& line) {
        return line && line->AnalysisId() == analysisId;
    });
    // A known id adds nothing, and only the range is computed again.
    if (known) return m_axis.ComputeRange(m_lines);
    auto line = std::make_unique<CProfileLine>(AnalysisSource(), analysisId);
    ProfileLineSettings saved;
    const bool applied = FindSaved(line->LineKey(), saved);
    if (applied) line->Apply(saved);
    // The new line goes before the first line that has a record and a greater key. With keys 1 and
    // 3, key 2 lands at position 1, whose default colour is red.
    auto at = std::find_if(m_lines.begin(), m_lines.end(), [&line](const auto& other) {
        return other && other->Record() && other->LineKey() > line->LineKey();
    });
    const auto position = static_cast<int>(at - m_lines.begin());
    // Only the new line gets a default colour from its position. The lines after it keep theirs.
    if (!applied) line->Pen().SetColor(qelprofile::DefaultLineColor(position, plotColor));
    m_lines.insert(at, std::move(line));
    return m_axis.ComputeRange(m_lines);
}

int CQelProfile::UpdateLines(LONG analysisId)
{
    // Without lines the result is 1, whether or not a viewer is connected.
    if (m_lines.empty()) return 1;
    if (!m_spAnalysis) return 0;
    const auto refresh = [this](LONG id) {
        for (const std::unique_ptr<CProfileLine>& line : m_lines) {
            if (line && line->AnalysisId() == id) {
                // Only the first line with the id is refreshed.
                line->RefreshKey();
                return;
            }
        }
    };
    if (analysisId == -1) {
        CAnaList list(m_spAnalysis);
        if (list.Select(qelprofile::kLineTypes)) {
            qel::anadata::AnaDataRecord record;
            // Walks the selection until GetAt fails, refreshing each id that has a line.
            for (std::size_t i = 0; list.GetAt(i, record); ++i) refresh(record.id);
        }
    } else {
        refresh(analysisId);
    }
    return m_axis.ComputeRange(m_lines);
}

int CQelProfile::RemoveLines(LONG analysisId)
{
    if (analysisId == -1) {
        ReleaseLines();
        // Every appearance is saved by ReleaseLines, and the result is 1 without computing the
        // range.
        return 1;
    }
    const auto it = std::find_if(m_lines.begin(), m_lines.end(),
                                 [analysisId](const auto& line) { return line && line->AnalysisId() == analysisId; });
    if (it == m_lines.end()) return 0;
    // The appearance is saved before the erase, so the same key drawn again looks as before.
    SaveSettings(**it);
    m_lines.erase(it);
    return m_axis.ComputeRange(m_lines);
}

// ---- IQelProfile ------------------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE CQelProfile::SetIRViewer(IUnknown* pUnk)
{
    CComPtr<IUnknown> keep = KeepAlive();
    try {
        // Any earlier viewer is dropped first, so every failing return below leaves the profile
        // unconnected.
        ReleaseIRViewer();
        CComQIPtr<IQelIRViewer> viewer{pUnk};
        if (!viewer) return E_FAIL;
        CComPtr<IUnknown> analysisUnknown;
        CComPtr<IUnknown> imageUnknown;
        if (FAILED(viewer->get_IQelAnalysis(&analysisUnknown)) || FAILED(viewer->get_IQelImage(&imageUnknown)))
            return E_FAIL;
        CComQIPtr<IQelAnalysis> analysis{analysisUnknown.p};
        CComQIPtr<IQelImage> image{imageUnknown.p};
        if (!analysis || !image) return E_FAIL;
        m_spViewer = viewer;
        m_spAnalysis = analysis;
        m_spImage = image;

        LONG irIdentifier = 0;
        Word::CheckHr(viewer->get_IRIdentifier(&irIdentifier));
        // Only a different IR identifier makes the document dirty. Reconnecting to the same one
        // does not.
        if (irIdentifier != m_lIRIdentifier) {
            m_lIRIdentifier = irIdentifier;
            SetDirty(TRUE);
        }
        m_axis.SetImage(image);
        m_axis.RefreshUnit();
        {
            qelprofile::CLockScope lock(m_lock);
            AddLines(-1);
        }
        SendOnDataChange();

        // Only a viewer whose window exists sends updates; one without is not kept.
        SHORT created = 0;
        CComQIPtr<IQelIRViewer3> viewer3{viewer.p};
        // A viewer without IQelIRViewer3 leaves created at 0 and is released again.
        if (viewer3) Word::CheckHr(viewer3->get_WindowCreated(&created));
        // ReleaseIRViewer always returns S_OK, so a viewer without a window gives S_OK, but its
        // lines and pointers are gone.
        const HRESULT hr = created == 1 ? AdviseViewerSink() : ReleaseIRViewer();
        if (m_hWnd) InvalidateRect(m_hWnd, nullptr, FALSE);
        return hr;
    } catch (const _com_error& e) {
        ReleaseIRViewer();
        return e.Error();
    }
}

HRESULT STDMETHODCALLTYPE CQelProfile::ReleaseIRViewer()
{
    {
        qelprofile::CLockScope lock(m_lock);
        // The lines store their appearance under the lock before the analysis they read from is
        // released.
        ReleaseLines();
    }
    m_axis.SetImage(nullptr);
    m_spAnalysis.Release();
    m_spImage.Release();
    // The sink is unadvised before m_spViewer is released, because finding the connection point
    // needs the viewer. A second call finds nothing to undo.
    UnadviseViewerSink();
    m_spViewer.Release();
    return S_OK;
}

// ---- ISupportErrorInfo -------------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE CQelProfile::InterfaceSupportsErrorInfo(REFIID riid)
{
    // Only IQelProfile3 reports rich errors. IQelProfile and IQelProfile2 get S_FALSE.
    return IsEqualIID(riid, IID_IQelProfile3) ? S_OK : S_FALSE;
}
