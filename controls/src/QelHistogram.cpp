// The histogram object: construction, the window's creation and destruction, the members of
// its interfaces, the connection to a viewer and the viewer's events, the curves and the
// thresholds.
#include "QelHistogram.h"

#include <algorithm>
#include <cmath>

#include "com/combase.h"
#include "ole/site.h"
#include "win/window.h"

namespace {

// Default control size in pixels, handed to Base at construction together with kVersionText.
constexpr LONG kDefaultWidthPixels = 330;
constexpr LONG kDefaultHeightPixels = 165;
constexpr UINT kVersionText = 2107;

// Holds only when the state is kQelStatePlain; ApplyThresholdDefaults uses it to choose which
// threshold values to replace.
bool Plain(const QelStatedValue& v) { return v.state == kQelStatePlain; }


}  // namespace

// Used where no other sheet runner is set; ShowSettings calls whatever m_runSheet holds.
CQelHistogram::SheetRunner CQelHistogram::DefaultSheetRunner() { return &ShowHistogramSettings; }

CQelHistogram::CQelHistogram() : Base(kDefaultWidthPixels, kDefaultHeightPixels, kVersionText)
{
    // The plot's table is loaded through the resource module's handle, so m_resModule must be
    // usable once members are constructed, before this body runs.
    m_plot.InitTable(m_resModule.Handle());
}

CQelHistogram::~CQelHistogram()
{
    // The curves are held by unique_ptr, so clearing the vector destroys each curve object.
    m_curves.clear();
    m_appearances.clear();
}

const com::ServerClass& CQelHistogram::ClassRow() const { return kQelHistogramClass; }

void CQelHistogram::FinalRelease()
{
    CComControl::FinalRelease();
    // The viewer must not keep a sink of a histogram that is gone.
    UnadviseViewerSink();
    m_curves.clear();
    m_axis.SetImage(nullptr);
    m_spImage.Release();
    m_spAnalysis.Release();
    m_spViewerItf.Release();
    m_spViewer.Release();
}

// ---- the window ----------------------------------------------------------------------------

bool CQelHistogram::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult)
{
    // A case that returns true has set lResult; WM_SETFOCUS and WM_KILLFOCUS do their work and
    // then return false, so default processing still runs for them.
    switch (uMsg) {
    case WM_CREATE:
        OnCreate();
        lResult = 0;
        return true;
    case WM_DESTROY:
        OnDestroy();
        // Cleanup runs first, and the default window procedure still handles the destroy message.
        lResult = DefWindowProcW(hWnd, uMsg, wParam, lParam);
        return true;
    case WM_SETFOCUS:
        Invalidate();
        FireFocus(1);
        return false;
    case WM_KILLFOCUS:
        OnKillFocusDrag();
        FireFocus(0);
        return false;
    case WM_SETCURSOR:
        // When OnSetCursor declines, the message goes on to default handling and lResult is left
        // untouched.
        if (!OnSetCursor(LOWORD(lParam))) return false;
        lResult = TRUE;
        return true;
    case WM_LBUTTONDOWN:
        OnLButtonDown(lParam);
        lResult = 0;
        return true;
    case WM_MOUSEMOVE:
        OnMouseMove(lParam);
        lResult = 0;
        return true;
    case WM_LBUTTONUP:
        OnLButtonUp();
        lResult = 0;
        return true;
    case WM_LBUTTONDBLCLK:
        OnLButtonDblClk(lParam);
        lResult = 0;
        return true;
    case WM_RBUTTONDOWN:
    case WM_CONTEXTMENU:
        ShowContextMenu();
        lResult = 0;
        return true;
    // Characters are swallowed: reported as handled with result 0 and no action.
    case WM_CHAR: lResult = 0; return true;
    case WM_TRACKER_RESIZED:
        OnTrackerResized();
        lResult = 0;
        return true;
    default: return false;
    }
}

void CQelHistogram::OnCreate()
{
    // m_bSinkAdvised is set only when Advise succeeds, so UnadviseViewerSink revokes a cookie only
    // if one was really obtained.
    if (m_spViewer && !m_bSinkAdvised && SUCCEEDED(AdviseViewerSink())) m_bSinkAdvised = 1;
    if (m_nEnableResize) CreateTracker();
    // Clearing and then calling AddCurve(-1) rebuilds every curve from the analysis and reapplies
    // the stored appearances.
    RemoveCurve(-1);
    AddCurve(-1);
    ReportToAddIn();
}

void CQelHistogram::OnDestroy()
{
    // The tracker goes and the sink is revoked before Destroyed is fired to the container.
    m_pTracker.reset();
    UnadviseViewerSink();
    FireDestroyed();
}

void CQelHistogram::RedrawNow()
{
    if (m_hWnd) RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void CQelHistogram::Invalidate()
{
    if (m_hWnd) InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CQelHistogram::FireReConnect() { _IQelHistogramEvents::Fire_ReConnect(m_cpEvents); }
void CQelHistogram::FireDestroyed() { _IQelHistogramEvents::Fire_Destroyed(m_cpEvents, m_lIdentifier); }
void CQelHistogram::FireFocus(LONG bFocus) { _IQelHistogramEvents::Fire_Focus(m_cpEvents, m_lIdentifier, bFocus); }

void CQelHistogram::ReConnect() { FireReConnect(); }

// ---- the viewer ------------------------------------------------------------------------------

HRESULT CQelHistogram::AdviseViewerSink()
{
    CComPtr<IConnectionPoint> point;
    // The cookie written by Advise is what Unadvise needs later; this method does not set
    // m_bSinkAdvised, so each caller does that on success.
    const HRESULT hr = FindEventPoint(m_spViewer, IID__IQelIRViewerEvents, point);
    if (FAILED(hr)) return hr;
    return point->Advise(static_cast<_IQelIRViewerEvents*>(&m_viewerSink), &m_dwViewerCookie);
}

void CQelHistogram::UnadviseViewerSink()
{
    if (!m_bSinkAdvised) return;
    // The flag is cleared before the call, so a second call does nothing; the cookie is reset even
    // when the connection point cannot be found.
    m_bSinkAdvised = 0;
    CComPtr<IConnectionPoint> point;
    if (m_spViewer && SUCCEEDED(FindEventPoint(m_spViewer, IID__IQelIRViewerEvents, point)))
        point->Unadvise(m_dwViewerCookie);
    m_dwViewerCookie = 0;
}

HRESULT STDMETHODCALLTYPE CQelHistogram::SetIRViewer(IUnknown* pUnk)
{
    // keep holds a reference to this object until the method returns, across the calls out to the
    // viewer.
    CComPtr<IUnknown> keep = KeepAlive();
    // Any earlier viewer is dropped first, so each early return below leaves the histogram with no
    // viewer at all while still reporting S_OK.
    ReleaseIRViewer();

    // Something that is not a viewer connects nothing.
    CComQIPtr<IQelIRViewer> viewer{pUnk};
    if (!viewer) return S_OK;
    CComPtr<IUnknown> analysisUnk;
    CComPtr<IUnknown> imageUnk;
    // The viewer must supply both an analysis and an image that answer to their interfaces;
    // otherwise nothing is stored.
    if (FAILED(viewer->get_IQelAnalysis(&analysisUnk)) || FAILED(viewer->get_IQelImage(&imageUnk))) return S_OK;
    CComQIPtr<IQelAnalysis> analysis{analysisUnk.p};
    CComQIPtr<IQelImage> image{imageUnk.p};
    if (!analysis || !image) return S_OK;
    m_spViewer = pUnk;
    m_spViewerItf = viewer;
    m_spAnalysis = analysis;
    m_spImage = image;

    HRESULT hr = S_OK;
    LONG viewerId = 0;
    hr = viewer->get_IRIdentifier(&viewerId);
    // If the identifier cannot be read, the viewer pointers stay stored but no curves are built,
    // and that failure is returned.
    if (SUCCEEDED(hr)) {
        // A different identifier marks the control dirty before the new one is stored.
        if (viewerId != m_lIRIdentifier) SetDirty(TRUE);
        m_lIRIdentifier = viewerId;

        m_axis.SetImage(m_spImage);
        if (!m_axis.PercentFixed()) m_axis.RefreshFromImage();
        UpdateRange();
        AddCurve(-1);
        SendOnDataChange(0);

        SHORT created = 0;
        CComQIPtr<IQelIRViewer3> viewer3{pUnk};
        // A viewer without IQelIRViewer3 counts as having no window: hr becomes E_NOINTERFACE, the
        // viewer is released again and that code is returned.
        hr = viewer3 ? viewer3->get_WindowCreated(&created) : E_NOINTERFACE;
        if (SUCCEEDED(hr) && created == 1) {
            hr = AdviseViewerSink();
            if (SUCCEEDED(hr)) m_bSinkAdvised = 1;
        } else {
            // The add-in connects again once the viewer's window exists and it reports itself.
            ReleaseIRViewer();
        }
    }
    Invalidate();
    return hr;
}

HRESULT STDMETHODCALLTYPE CQelHistogram::ReleaseIRViewer()
{
    // The sink is revoked while m_spViewer is still held, because UnadviseViewerSink needs it to
    // find the connection point.
    RemoveCurve(-1);
    m_axis.SetImage(nullptr);
    m_spAnalysis.Release();
    m_spImage.Release();
    UnadviseViewerSink();
    m_spViewerItf.Release();
    m_spViewer.Release();
    return S_OK;
}

void CQelHistogram::CViewerSink::Updated(LONG nID, LONG nMsg, LONG nEvents, LONG wParam, LONG lParam)
{
    // The sink's arguments reach OnViewerUpdated in order: nMsg as typeBits, nEvents as
    // measurementId, wParam as flags and lParam as kind.
    owner_.OnViewerUpdated(nID, nMsg, nEvents, wParam, lParam);
}

void CQelHistogram::CViewerSink::Destroyed(LONG) { owner_.OnViewerDestroyed(); }

void CQelHistogram::OnViewerDestroyed()
{
    CComPtr<IUnknown> keep = KeepAlive();
    ReleaseIRViewer();
    Invalidate();
}

void CQelHistogram::InvalidateUnusedThresholds()
{
    // Values of modes other than the current one are marked invalid, so Plain no longer holds for
    // them and ApplyThresholdDefaults gives them fresh defaults.
    if (m_thresholds.mode != HTHRESH_STEP) m_thresholds.step.state = kQelStateInvalid;
    if (m_thresholds.mode != HTHRESH_BAND) {
        m_thresholds.bandLow.state = kQelStateInvalid;
        m_thresholds.bandHigh.state = kQelStateInvalid;
    }
}

void CQelHistogram::OnViewerUpdated(LONG, LONG typeBits, LONG measurementId, LONG flags, LONG kind)
{
    CComPtr<IUnknown> keep = KeepAlive();
    // A measurement id of -1 stands for every measurement and counts as ours whatever the type
    // bits say.
    const bool all = measurementId == -1;
    const bool ours = all || (typeBits & qelhist::kHistogramTypes) != 0;
    bool changed = false;
    using namespace qelhist;

    if (kind == kUpdateMeasurement) {
        if (flags & kFlagAdded) {
            // An update that is not ours returns at once, skipping the remaining flags and the
            // final notice; a value-only update sets changed even when not ours.
            if (!ours) return;
            if (AddCurve(measurementId) != 0) changed = true;
        }
        if (flags & kFlagData) {
            if (!ours) return;
            // A data change only redraws; it does not mark the control dirty.
            if (RefreshCurves(measurementId) != 0 && m_hWnd) RedrawNow();
        }
        if (flags & kFlagRemoved) {
            if (!ours) return;
            bool r = RemoveCurve(measurementId) != 0;
            // RefreshCurves is written first so the short-circuit never skips it; r stays true if
            // either the removal or the refresh did something.
            if (m_axis.Mode() == HAXIS_AUTO || all) r = (RefreshCurves(-1) != 0) || r;
            if (r) changed = true;
        }
        if (flags & kFlagValue) changed = true;
    } else if (kind == kUpdateImage) {
        if (flags & kFlagImageDataOrUnit) {
            CComQIPtr<IQelAnalysis2> analysis2{m_spAnalysis.p};
            double resolution = 0.0;
            // The class width follows the analysis's minimum resolution when IQelAnalysis2
            // answers; otherwise it keeps its previous value.
            if (analysis2 && SUCCEEDED(analysis2->get_FreqTableMinResolution(&resolution)))
                m_dClassWidth = resolution;
            m_axis.RefreshFromImage();
            if (m_axis.Mode() == HAXIS_IRSCALE) InvalidateUnusedThresholds();
            if (flags & kFlagRemoved) {
                RemoveCurve(-1);
                changed = true;
            }
            if (flags & kFlagAdded) {
                AddCurve(-1);
                changed = true;
            }
            if (flags & kFlagData) {
                RefreshCurves(-1);
                changed = true;
            }
        }
        if (flags & kFlagScale) {
            if (m_axis.Mode() == HAXIS_IRSCALE) {
                m_axis.RefreshFromImage();
                const QelStatedValue& lo = m_axis.Minimum();
                const QelStatedValue& hi = m_axis.Maximum();
                // In IR-scale mode the class count follows the new scale limits at once.
                m_nClasses = HistogramClassCount(lo.value, hi.value, m_dClassWidth, m_nClassSetting);
                InvalidateUnusedThresholds();
            }
            if (RefreshCurves(-1) != 0) changed = true;
        }
    }

    // Any change marks the control dirty, notifies the container's data change and repaints
    // immediately.
    if (changed) {
        SetDirty(TRUE);
        SendOnDataChange(0);
        RedrawNow();
    }
}

// ---- the curves ------------------------------------------------------------------------------

bool CQelHistogram::BuildCurves()
{
    // Area-type curves all come before line-type curves, each group in SortedByKey order;
    // AddCurve(id) keeps this layout when it inserts one curve.
    RemoveCurve(-1);
    if (m_spAnalysis) {
        CAnaList list(m_spAnalysis);
        if (list.Select(qelhist::kHistogramTypes)) {
            std::vector<qel::anadata::AnaDataRecord> records;
            for (const LONG group : {qelhist::kAreaTypes, qelhist::kLineTypes}) {
                if (!list.SortedByKey(group, records)) continue;
                for (const auto& record : records)
                    InsertCurve(std::make_unique<CHistogramCurve>(m_spAnalysis.p, record.id, &m_thresholds));
            }
        }
    }
    return !m_curves.empty();
}

void CQelHistogram::InsertCurve(std::unique_ptr<CHistogramCurve> curve)
{
    // The first curve keeps whatever active value it was constructed with; each later one is
    // active only if no curve before it is.
    if (!m_curves.empty()) {
        const bool anyActive =
            std::any_of(m_curves.begin(), m_curves.end(), [](const auto& c) { return c->style.active != 0; });
        curve->style.active = anyActive ? 0 : 1;
    }
    curve->SetClassCount(m_nClasses);
    curve->Refresh();
    m_curves.push_back(std::move(curve));
}

int CQelHistogram::AddCurve(LONG id)
{
    if (id == -1) {
        // The result of BuildCurves is not checked; appearances are applied by position, so the
        // i-th stored appearance goes to the i-th curve in build order.
        BuildCurves();
        for (std::size_t i = 0; i < m_curves.size(); ++i) {
            CCurveStyle& style = m_curves[i]->style;
            if (i < m_appearances.size()) {
                const qelhist::CurveAppearance& a = m_appearances[i];
                style.Set(a.color, -1, a.penStyle);
                style.active = a.active;
            } else {
                // Curves beyond the stored appearances get m_clrHistogram with -1 for both other
                // arguments.
                style.Set(m_clrHistogram, -1, -1);
            }
        }
        return RefreshCurves(-1);
    }

    // Without an analysis, or when the measurement has no record, 0 is returned and nothing is
    // added; an id that already has a curve is not checked for.
    if (!m_spAnalysis) return 0;
    auto curve = std::make_unique<CHistogramCurve>(m_spAnalysis.p, id, &m_thresholds);
    const qel::anadata::AnaDataRecord* record = curve->Record();
    // A measurement the viewer no longer has gets no curve.
    if (!record) return 0;
    const bool isLine = (record->type & qelhist::kLineTypes) != 0;
    const auto key = record->number;
    curve->style.Set(m_clrHistogram, -1, -1);
    curve->style.active =
        std::any_of(m_curves.begin(), m_curves.end(), [](const auto& c) { return c->style.active != 0; }) ? 0 : 1;
    curve->SetClassCount(m_nClasses);
    curve->Refresh();

    const auto lineOf = [](const CHistogramCurve& c) {
        return c.Record() && (c.Record()->type & qelhist::kLineTypes) != 0;
    };
    auto place = m_curves.end();
    for (auto it = m_curves.begin(); it != m_curves.end(); ++it) {
        const CHistogramCurve& c = **it;
        if (lineOf(c) == isLine && c.Record() && c.Record()->number > key) {
            place = it;
            break;
        }
    }
    if (place == m_curves.end() && !isLine)
        place = std::find_if(m_curves.begin(), m_curves.end(), [&](const auto& c) { return lineOf(*c); });
    m_curves.insert(place, std::move(curve));
    return RefreshCurves(id);
}

int CQelHistogram::RemoveCurve(LONG id)
{
    if (id == -1) {
        // Passing -1 empties the list and reports 1 even when it was already empty.
        m_curves.clear();
        return 1;
    }
    const auto it =
        std::find_if(m_curves.begin(), m_curves.end(), [id](const auto& c) { return c->AnalysisId() == id; });
    if (it == m_curves.end()) return 0;
    const bool wasActive = (*it)->style.active != 0;
    m_curves.erase(it);
    // When the active curve is removed, the front curve takes over, so one curve stays active
    // while any remain.
    if (wasActive && !m_curves.empty()) m_curves.front()->style.active = 1;
    return 1;
}

void CQelHistogram::SetHistogramColor(COLORREF color)
{
    m_clrHistogram = color;
    // Each curve gets the same -1 arguments a fresh curve gets, not only the new colour.
    for (const auto& curve : m_curves) curve->style.Set(color, -1, -1);
}

void CQelHistogram::UpdateRange()
{
    // An automatic axis takes its limits from the curves, IR-scale reads them from the image
    // scale, and other modes keep their limits; the class count is redone in every case.
    switch (m_axis.Mode()) {
    case HAXIS_AUTO: UpdateAutoRange(m_axis, m_curves); break;
    case HAXIS_IRSCALE: m_axis.ReadIRScale(); break;
    default: break;
    }
    UpdateClassCount();
}

void CQelHistogram::UpdateClassCount()
{
    m_nClasses = HistogramClassCount(m_axis.Minimum().value, m_axis.Maximum().value, m_dClassWidth, m_nClassSetting);
    for (const auto& curve : m_curves) {
        curve->SetClassCount(m_nClasses);
        curve->Refresh();
    }
}

int CQelHistogram::RefreshCurves(LONG id)
{
    // An empty list succeeds without consulting the analysis; a missing analysis returns 0.
    if (m_curves.empty()) return 1;
    if (!m_spAnalysis) return 0;
    // An automatic range depends on every curve, so one change refreshes them all.
    if (m_axis.Mode() == HAXIS_AUTO) {
        UpdateRange();
        id = -1;
    }
    const auto refresh = [this](CHistogramCurve& curve) {
        curve.SetRangeMode(m_axis.Mode());
        curve.SetRange(m_axis.Minimum(), m_axis.Maximum());
        curve.SetClassCount(m_nClasses);
        curve.Refresh();
    };
    const auto curveOf = [this](LONG analysisId) -> CHistogramCurve* {
        for (const auto& c : m_curves)
            if (c->AnalysisId() == analysisId) return c.get();
        return nullptr;
    };
    if (id != -1) {
        // An id without a curve still returns 1.
        if (CHistogramCurve* curve = curveOf(id)) refresh(*curve);
        return 1;
    }
    // A full refresh walks the analysis list in its order and refreshes only curves that match an
    // entry; a failed Select returns 0.
    CAnaList list(m_spAnalysis);
    if (!list.Select(qelhist::kHistogramTypes)) return 0;
    qel::anadata::AnaDataRecord record;
    for (std::size_t n = 0; list.GetAt(n, record); ++n)
        if (CHistogramCurve* curve = curveOf(record.id)) refresh(*curve);
    return 1;
}

// ---- the thresholds ------------------------------------------------------------------------

void CQelHistogram::SetStepMode(bool on)
{
    // Turning off leaves the mode as it is but still hands the step to each curve with on false.
    if (on) {
        m_thresholds.mode = HTHRESH_STEP;
        m_plot.SetStep(m_thresholds.step.value);
    }
    const QelStatedValue step = m_thresholds.step;
    for (const auto& curve : m_curves) curve->ApplyStep(on, step);
}

void CQelHistogram::SetBandMode(bool on)
{
    if (on) {
        m_thresholds.mode = HTHRESH_BAND;
        m_plot.SetBandLow(m_thresholds.bandLow.value);
        m_plot.SetBandHigh(m_thresholds.bandHigh.value);
    }
    const QelStatedValue low = m_thresholds.bandLow;
    const QelStatedValue high = m_thresholds.bandHigh;
    for (const auto& curve : m_curves) curve->ApplyBand(on, low, high);
}

void CQelHistogram::ClearThresholds()
{
    // Only the mode and the plot's columns change; the curves are not told.
    m_thresholds.mode = HTHRESH_NONE;
    m_plot.HideThresholdColumns();
}

void CQelHistogram::ApplyThresholdDefaults()
{
    QelStatedValue lo;
    QelStatedValue hi;
    m_axis.GetLimits(lo, hi);
    // Example: limits 20 and 80 give a span of 60, a step of 50 and a band from 40 to 60.
    const double span = hi.value - lo.value;
    if (!Plain(m_thresholds.step)) m_thresholds.step = QelStatedValue{lo.value + span / 2.0, kQelStatePlain, 0};
    // Both band limits are replaced together when either is not plain.
    if (!Plain(m_thresholds.bandLow) || !Plain(m_thresholds.bandHigh)) {
        m_thresholds.bandLow = QelStatedValue{lo.value + span / 3.0, kQelStatePlain, 0};
        m_thresholds.bandHigh = QelStatedValue{lo.value + 2.0 * span / 3.0, kQelStatePlain, 0};
    }
}

// ---- the settings sheet ----------------------------------------------------------------------

class CQelHistogram::SheetSite final : public CHistogramSheetSite {
public:
    explicit SheetSite(CQelHistogram& owner) : owner_(owner) {}
    // The site lives on the stack of ShowSettings, so it and the references it hands out are valid
    // only while the sheet runs.
    HWND SheetOwner() const override { return owner_.m_hWnd; }
    HMODULE SheetResources() const override { return owner_.m_resModule.Handle(); }
    CHistogramPlot& Plot() override { return owner_.m_plot; }
    CHistogramAxis& Axis() override { return owner_.m_axis; }
    ThresholdState& Thresholds() override { return owner_.m_thresholds; }
    COLORREF HistogramColor() const override { return owner_.m_clrHistogram; }
    void SetHistogramColor(COLORREF color) override { owner_.SetHistogramColor(color); }
    void ClearThresholds() override { owner_.ClearThresholds(); }
    void SetStepMode() override { owner_.SetStepMode(true); }
    void SetBandMode() override { owner_.SetBandMode(true); }
    void RefreshCurves() override
    {
        // An automatic axis is worked out by the refresh itself, once: a second pass would
        // start from the first one's limits and move the axis although nothing changed.
        // The other modes count their classes anew here.
        if (owner_.m_axis.Mode() != HAXIS_AUTO) owner_.UpdateRange();
        owner_.RefreshCurves(-1);
    }

private:
    CQelHistogram& owner_;
};

void CQelHistogram::ShowSettings()
{
    CComPtr<IUnknown> keep = KeepAlive();
    // Threshold values that are not plain get defaults before the sheet shows them.
    ApplyThresholdDefaults();
    SheetSite site(*this);
    // With no runner nothing is shown, yet the control is still marked dirty and invalidated; the
    // runner's result is ignored.
    if (m_runSheet) (void)m_runSheet(site);
    SetDirty(TRUE);
    Invalidate();
}
