// The units command: the user picks the temperature and distance units of the active
// document; they go into its properties and onto every IR viewer in it, and the user is
// put back on the page the selection was on.
#include <algorithm>
#include <climits>
#include <string>

#include "AddinBars.h"
#include "AppEvents.h"
#include "DialogText.h"
#include "DocProperties.h"
#include "ProgressDlg.h"
#include "QelGraphics.h"
#include "ReportPageCtrls.h"
#include "SmallDialogs.h"
#include "TavWordAddinObject.h"
#include "embedded/EmbeddedCtrl.h"
#include "word/word.h"

namespace {

constexpr UINT kUnitsProgressText = 5384;
constexpr long kInfoActiveEndPage = 3;

// Sets the document's units, puts them on every viewer in it with a counted progress, and
// brings the selection back to its page and range. Any failing call returns false at once,
// and the caller's guards undo the rest.
bool SetDocumentUnits(CTavWordAddinObject& addin, CProgressDlg& progress)
{
    Word::_Application* app = addin.Application();
    const CUnitsDlg& units = addin.Units();
    const SHORT temp = static_cast<SHORT>(units.m_tempUnit);
    const SHORT dist = static_cast<SHORT>(units.m_distUnit);
    SetDocDistUnit(app, dist);
    SetDocTempUnit(app, temp);

    progress.Init(addin.ResModule(), false);
    progress.Create();

    CComPtr<Word::Selection> selection;
    CComPtr<Word::Range> range;
    long start = 0;
    long end = 0;
    CComVariant page;
    if (FAILED(app->get_Selection(&selection)) || !selection || FAILED(selection->get_Range(&range)) || !range ||
        FAILED(range->get_Start(&start)) || FAILED(range->get_End(&end)) ||
        FAILED(selection->Information(kInfoActiveEndPage, &page)))
        return false;

    CComPtr<Word::_Document> doc;
    if (FAILED(app->get_ActiveDocument(&doc)) || !doc) return false;
    const std::string text = LoadResText(addin.ResModule(), kUnitsProgressText);
    CEmbeddedCtrlEnum viewers;
    CEmbeddedCtrl* ctrl = viewers.First(doc, nullptr, CTL_VIEWER);
    // Shapes that cannot be counted end the command as any other failing call does.
    if (!viewers.Whole()) return false;
    // The shapes the walk visits, as it counted them: a second count could differ.
    const int total = viewers.ShapeCount();
    progress.SetRange(total);
    const int line = progress.AddLine(text.c_str());
    long walked = 0;
    for (; ctrl; ctrl = viewers.Next()) {
        if (ctrl->inlineShape && FAILED(ctrl->inlineShape->Activate())) return false;
        CComPtr<IQelIRViewer3> viewer;
        if (!ctrl->control ||
            FAILED(ctrl->control->QueryInterface(IID_IQelIRViewer3, reinterpret_cast<void**>(&viewer))) || !viewer)
            return false;
        // What a viewer answers about its image is its own business: the walk goes on.
        LONG error = 0;
        if (FAILED(viewer->SetTemperatureUnit(temp, &error)) || FAILED(viewer->SetDistanceUnit(dist, &error)))
            return false;
        ++walked;
        const std::string counted = text + " " + std::to_string(walked) + "/" + std::to_string(total);
        progress.AddLine(counted.c_str(), line);
        progress.StepIt();
    }

    CComVariant what(static_cast<long>(Word::wdGoToPage));
    CComVariant which(static_cast<long>(Word::wdGoToAbsolute));
    CComVariant name;
    name.vt = VT_ERROR;
    name.scode = DISP_E_PARAMNOTFOUND;
    CComPtr<Word::Range> reached;
    if (FAILED(selection->GoTo(&what, &which, &page, &name, &reached))) return false;
    CComPtr<Word::Range> back;
    if (FAILED(selection->get_Range(&back)) || !back || FAILED(back->put_Start(start)) ||
        FAILED(back->put_End(end)))
        return false;
    return SUCCEEDED(selection->Select());
}

}  // namespace

void CTavWordAddinObject::UnitsCommand()
{
    if (!m_app) return;
    if (m_units.DoModal() != IDOK) return;

    // Declared in the order they end in: the progress window first, then the screen, the
    // bars and last the events.
    tavaddin::CAppEventsPause events(*this);
    CBarsBusyGuard bars(m_bars);
    CScreenUpdateGuard screen(m_app);
    CProgressDlg progress;
    SetDocumentUnits(*this, progress);
}
