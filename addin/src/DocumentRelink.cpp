// The relinking pass over a report document that was opened or made from a template.
//
// A report's controls carry the identifiers they were saved with; a second copy of the
// same report open beside it would file its controls under the same identifiers in the
// add-in's sink maps. The pass draws fresh ones, lets each viewer's table manager renumber
// its tables and fields, and moves the graphs along with their viewer.
#include "DocumentRelink.h"

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "AddinBars.h"
#include "DialogText.h"
#include "DocProperties.h"
#include "ProgressDlg.h"
#include "QelGraphics.h"
#include "QelTables.h"
#include "RandomId.h"
#include "TavWordAddinObject.h"
#include "com/atl.h"
#include "embedded/EmbeddedCtrl.h"
#include "word/wrappers.h"

namespace tavaddin {

namespace {

// A failing call ends the pass; whatever was done stays done.
struct PassEnded {
    HRESULT hr;
};

void Check(HRESULT hr)
{
    if (FAILED(hr)) throw PassEnded{hr};
}

// A control that does not answer an interface the pass needs ends it like a failing call.
template <class I>
CComPtr<I> Query(IUnknown* object)
{
    if (!object) throw PassEnded{E_POINTER};
    CComPtr<I> as;
    Check(object->QueryInterface(com::iid_of<I>::value, reinterpret_cast<void**>(&as)));
    if (!as) throw PassEnded{E_POINTER};
    return as;
}

// The busy flag for the pass's lifetime, cleared on every way out.
class BusyScope {
public:
    explicit BusyScope(CTavWordAddinObject& addin) : m_addin(addin) { m_addin.SetBusy(true); }
    ~BusyScope() { m_addin.SetBusy(false); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    CTavWordAddinObject& m_addin;
};

std::string CountLine(const std::string& text, int count, int total)
{
    return text + " " + std::to_string(count) + "/" + std::to_string(total);
}

// The graphs that followed the viewer's old identifier follow its new one.
template <class Graph>
void MoveGraphs(const std::vector<CComPtr<Graph>>& graphs, IQelIRViewer3* viewer, LONG oldId)
{
    for (const CComPtr<Graph>& graph : graphs) {
        LONG follows = 0;
        Check(graph->get_IRIdentifier(&follows));
        if (follows != oldId) continue;
        LONG newId = 0;
        Check(viewer->get_IRIdentifier(&newId));
        Check(graph->put_IRIdentifier(newId));
        Check(graph->SetIRViewer(viewer));
    }
}

void UnitsOfActiveDocument(CTavWordAddinObject& addin)
{
    Word::_Application* app = addin.Application();
    if (!app) return;
    CUnitsDlg& units = addin.Units();
    const LONG dist = GetDocDistUnit(app);
    if (dist >= 0) units.m_distUnit = dist;
    const LONG temp = GetDocTempUnit(app);
    if (temp >= 0)
        units.m_tempUnit = temp;
    else if (dist < 0)
        units.LoadDefaultUnits();
}

void RunPass(CTavWordAddinObject& addin, Word::_Document* doc, CProgressDlg& progress)
{
    // The table managers look for their bookmarks and fields in the active document.
    Check(doc->Activate());
    UnitsOfActiveDocument(addin);

    progress.Init(addin.ResModule(), false);
    progress.Create();
    // The progress runs over every shape the walk visits, controls or not: with pictures in
    // the document the count ends below it.
    CEmbeddedCtrlEnum walk;
    CEmbeddedCtrl* ctrl = walk.First(doc, nullptr, kAllCtlKinds);
    const int total = static_cast<int>(
        std::min<long long>(static_cast<long long>(walk.InlineCount()) + walk.FloatingCount(), INT_MAX));
    progress.SetRange(total);
    const std::string renewing = LoadResText(addin.ResModule(), kRelinkIdentifiersText);
    const int renewingLine = progress.AddLine(renewing.c_str());

    std::vector<CComPtr<IQelIRViewer3>> viewers;
    std::vector<CComPtr<IQelProfile2>> profiles;
    std::vector<CComPtr<IQelHistogram2>> histograms;
    int count = 0;
    for (; ctrl; ctrl = walk.Next()) {
        switch (ctrl->kind) {
        case CTL_VIEWER: viewers.push_back(Query<IQelIRViewer3>(ctrl->control)); break;
        case CTL_PROFILE: {
            CComPtr<IQelProfile2> profile = Query<IQelProfile2>(ctrl->control);
            Check(profile->put_Identifier(static_cast<LONG>(RandomId())));
            profiles.push_back(profile);
            break;
        }
        case CTL_HISTOGRAM: {
            CComPtr<IQelHistogram2> histogram = Query<IQelHistogram2>(ctrl->control);
            Check(histogram->put_Identifier(static_cast<LONG>(RandomId())));
            histograms.push_back(histogram);
            break;
        }
        case CTL_PHOTO: {
            CComPtr<IQelPhoto3> photo = Query<IQelPhoto3>(ctrl->control);
            Check(photo->put_Identifier(static_cast<LONG>(RandomId())));
            addin.ConnectPhoto(photo);
            break;
        }
        default: break;
        }
        ++count;
        progress.AddLine(CountLine(renewing, count, total).c_str(), renewingLine);
        progress.StepIt();
    }

    const std::string connecting = LoadResText(addin.ResModule(), kRelinkConnectText);
    const int connectingLine = progress.AddLine(connecting.c_str());
    progress.SetRange(total);
    count = 0;
    for (const CComPtr<IQelIRViewer3>& viewer : viewers) {
        CComPtr<IUnknown> manager;
        Check(viewer->get_IQelTableMgr(&manager));
        CComPtr<IQelTableManager3> tables = Query<IQelTableManager3>(manager);
        // A viewer not connected yet (its window comes after the document's open) has not
        // told its manager the word processor; the manager must find its tables and fields
        // in this one, not in whichever it would look up.
        Check(tables->put_WordApplication(addin.Application()));
        CComPtr<IUnknown> analysis;
        Check(viewer->get_IQelAnalysis(&analysis));
        LONG unused = 0;
        Check(tables->ReplaceTable(0, analysis, &unused));

        LONG oldId = 0;
        Check(viewer->get_IRIdentifier(&oldId));
        LONG drawn = 0;
        Check(viewer->CreateNewIdentifier(&drawn));
        MoveGraphs(profiles, viewer, oldId);
        MoveGraphs(histograms, viewer, oldId);

        ++count;
        progress.AddLine(CountLine(connecting, count, total).c_str(), connectingLine);
        progress.StepIt();
    }

    for (const CComPtr<IQelIRViewer3>& viewer : viewers) addin.ConnectIRViewer(viewer);
    for (const CComPtr<IQelHistogram2>& histogram : histograms)
        addin.ConnectHistogram(Query<IQelHistogram3>(histogram));
    for (const CComPtr<IQelProfile2>& profile : profiles) addin.ConnectProfile(Query<IQelProfile3>(profile));
}

}  // namespace

void ScanDocument(CTavWordAddinObject& addin, Word::_Document* doc)
{
    if (!doc) return;
    BusyScope busy(addin);
    CBarsBusyGuard guard(addin.Bars());
    // Declared after the guards, so that the window is gone before the bars come back.
    CProgressDlg progress;
    try {
        RunPass(addin, doc, progress);
    } catch (const PassEnded&) {
    } catch (const _com_error&) {
    }
}

}  // namespace tavaddin
