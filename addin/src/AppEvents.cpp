// The word processor's application events. Every handler ends quietly at the first call
// that fails: the word processor's own save, print or close goes on regardless.
#include "AppEvents.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "AddinBars.h"
#include "DialogText.h"
#include "DocProperties.h"
#include "DocumentRelink.h"
#include "ProgressDlg.h"
#include "RightClick.h"
#include "TavWordAddinObject.h"
#include "embedded/EmbeddedCtrl.h"
#include "word/word.h"

namespace tavaddin {

// The constructor unsubscribes at once and clears the resubscribed flag. The next Resume, called
// directly or from the destructor, is therefore the one that subscribes again.
CAppEventsPause::CAppEventsPause(CTavWordAddinObject& addin) : m_addin(addin)
{
    m_addin.UnsubscribeAppEvents();
    m_addin.SetResubscribed(false);
}

// When Resume has already run, the flag is set and this call does nothing, so one pause never
// subscribes twice.
CAppEventsPause::~CAppEventsPause() { Resume(); }

void CAppEventsPause::Resume()
{
    // The flag lives on the add-in object, not in the pause. With nested pauses, the inner pause's
    // end subscribes again while the outer one is still alive, and the outer one's end then finds
    // the flag set and does nothing.
    if (m_addin.Resubscribed()) return;
    m_addin.SubscribeAppEvents();
    m_addin.SetResubscribed(true);
}

namespace {

// The text the save puts in front of a template's code and takes away again.
constexpr char16_t kVbaTouchLine[] = u";Vokr Systems";
// This is the resource library text shown as the progress dialog's line while a print activates
// the controls.
constexpr UINT kPrintProgressText = 5257;
// This is the Selection.Information query. Its answer, converted to a long, becomes the page the
// print handler goes back to.
constexpr long kInfoActiveEndPage = 3;

// The arguments of one event, converted to the types its entry lists, in order.
struct EventArgs {
    // Set only when the first argument answers the document interface; otherwise that argument
    // goes to sel.
    Word::_Document* doc = nullptr;
    IDispatch* sel = nullptr;
    // Points into the caller's own argument, so a handler writing through it answers the event.
    // Only a BoolRef that is the entry's last parameter is kept here.
    VARIANT_BOOL* cancel = nullptr;
};

// Dispatch arguments are converted to IDispatch. BoolRef arguments are only checked and are passed
// on as the caller's pointer.
enum class Param { Dispatch, BoolRef };

// Each row is one entry of the dispatch table. params gives the argument types in declared order,
// and count says how many of the three slots are used; count must equal the number of arguments
// the call brings.
struct EventEntry {
    DISPID dispid;
    void (*handler)(CTavWordAddinObject& addin, const EventArgs& args);
    std::array<Param, 3> params;
    UINT count;
};

// Used for events that are accepted and argument-checked but need no answer.
void NoEffect(CTavWordAddinObject&, const EventArgs&) {}

// Also serves as the new-document handler. Nothing happens while the add-in is busy, and only
// documents that IsIRDocument accepts are scanned.
void OnDocumentOpen(CTavWordAddinObject& addin, const EventArgs& args)
{
    if (addin.IsBusy() || !args.doc) return;
    if (IsIRDocument(args.doc)) ScanDocument(addin, args.doc);
}

// The toolbar is made visible before the busy check, so even a busy add-in shows it. The rest of
// the handler refreshes the units and the bar state from the active document.
void OnDocumentChange(CTavWordAddinObject& addin, const EventArgs&)
{
    CAddinBars& bars = addin.Bars();
    if (!bars.GetToolbarVisible()) bars.SetToolbarVisible(VARIANT_TRUE);
    if (addin.IsBusy()) return;
    Word::_Application* app = addin.Application();
    if (!app) return;
    CComPtr<Word::Documents> docs;
    long count = 0;
    if (FAILED(app->get_Documents(&docs)) || !docs || FAILED(docs->get_Count(&count))) return;
    if (count <= 0) {
        bars.SetState(BS_NO_DOCUMENT, -1);
        return;
    }
    CUnitsDlg& units = addin.Units();
    // Both getters return a negative number when the document carries no such unit, and each unit
    // found replaces the dialog's. Defaults are loaded only when both are missing, so a document
    // with only a distance unit keeps the temperature unit already in the dialog.
    const LONG dist = GetDocDistUnit(app);
    if (dist >= 0) units.m_distUnit = dist;
    const LONG temp = GetDocTempUnit(app);
    if (temp >= 0)
        units.m_tempUnit = temp;
    else if (dist < 0)
        units.LoadDefaultUnits();
    // A focused viewer wins over the other controls and passes its current draw tool, so the bars
    // can show that tool. A focused profile, histogram or photo gives the control-focus state.
    if (addin.ActiveViewer())
        bars.SetState(BS_VIEWER_FOCUS, static_cast<short>(addin.CurrentDrawTool()));
    else if (addin.ActiveProfile() || addin.ActiveHistogram() || addin.ActivePhoto())
        bars.SetState(BS_CONTROL_FOCUS, -1);
    else
        bars.SetState(BS_DOCUMENT, -1);
}

// Returns true only when the attached template is a Template object named exactly "Normal.dot" (a
// case-sensitive comparison). Any failed call gives false.
bool AttachedToNormal(Word::_Document* doc)
{
    CComVariant attached;
    if (FAILED(doc->get_AttachedTemplate(&attached)) || attached.vt != VT_DISPATCH || !attached.pdispVal) return false;
    CComPtr<Word::Template> tmpl;
    if (FAILED(attached.pdispVal->QueryInterface(Word::IID_Template, reinterpret_cast<void**>(&tmpl))) || !tmpl)
        return false;
    CComBSTR name;
    if (FAILED(tmpl->get_Name(&name))) return false;
    return std::u16string_view(name.m_str ? reinterpret_cast<const char16_t*>(name.m_str) : u"", name.Length()) ==
           u"Normal.dot";
}

// The module's lines, or nothing when they cannot be read.
std::optional<std::vector<std::u16string>> ModuleLines(VBIDE::_CodeModule* module)
{
    // Lines are read one at a time with 1-based numbers. A single failed read drops the whole
    // snapshot, so a partial list is never compared. A module of 0 lines gives an empty list.
    long count = 0;
    if (FAILED(module->get_CountOfLines(&count)) || count < 0) return std::nullopt;
    std::vector<std::u16string> lines;
    for (long i = 1; i <= count; ++i) {
        CComBSTR line;
        if (FAILED(module->get_Lines(i, 1, &line))) return std::nullopt;
        lines.emplace_back(line.m_str ? reinterpret_cast<const char16_t*>(line.m_str) : u"", line.Length());
    }
    return lines;
}

// The line (1-based) the touch added, 0 when the module did not change by exactly that
// one line. The first line that differs is the added one: with equal neighbours any of
// them gives the module back as it was.
long AddedTouchLine(const std::vector<std::u16string>& before, const std::vector<std::u16string>& after)
{
    // Worked example: before is {A, B} and after is {A, T, B}, with T the touch line. The scan
    // stops at index 1, where B differs from T. after[1] is T, and before from index 1 equals
    // after from index 2, so 2 is returned.
    if (after.size() != before.size() + 1) return 0;
    size_t at = 0;
    while (at < before.size() && before[at] == after[at]) ++at;
    // at can equal before.size() when the touch was appended at the end. after[at] is then its
    // last line, which is still in range because after is one longer.
    if (after[at] != kVbaTouchLine) return 0;
    if (!std::equal(before.begin() + static_cast<std::ptrdiff_t>(at), before.end(),
                    after.begin() + static_cast<std::ptrdiff_t>(at) + 1))
        return 0;
    return static_cast<long>(at) + 1;
}

// The code touch of a document attached to the normal template. The code editor puts the
// added line in front of the first procedure, behind the declarations on top, or at the
// end of a module without procedures: the line is taken away where it landed, so the
// user's module is left as it was. A module that cannot be read is not touched.
void TouchVba(Word::_Application* app, Word::_Document* doc)
{
    // Each step returns at the first failure. The document's selection is collapsed to position 0
    // before the code is touched.
    CComPtr<VBIDE::VBProject> project;
    if (FAILED(doc->get_VBProject(&project)) || !project) return;
    CComPtr<Word::Selection> selection;
    if (FAILED(app->get_Selection(&selection)) || !selection) return;
    if (FAILED(selection->put_Start(0)) || FAILED(selection->put_End(0))) return;
    CComPtr<VBIDE::_VBComponents> components;
    if (FAILED(project->get_VBComponents(&components)) || !components) return;
    // Only the project's first component (index 1) and its code module are touched.
    CComVariant first(static_cast<short>(1));
    CComPtr<VBIDE::_VBComponent> component;
    if (FAILED(components->Item(&first, &component)) || !component) return;
    CComPtr<VBIDE::_CodeModule> module;
    if (FAILED(component->get_CodeModule(&module)) || !module) return;
    CComPtr<VBIDE::_CodePane> pane;
    if (FAILED(module->get_CodePane(&pane)) || !pane || FAILED(pane->SetSelection(1, 1, 1, 1))) return;
    const std::optional<std::vector<std::u16string>> before = ModuleLines(module);
    if (!before) return;
    CComBSTR touch(reinterpret_cast<const OLECHAR*>(kVbaTouchLine));
    // The line's position is not taken from this call; the before and after snapshots locate it.
    if (FAILED(module->AddFromString(touch))) return;
    CComPtr<VBIDE::_CodePane> paneAgain;
    if (FAILED(module->get_CodePane(&paneAgain)) || !paneAgain || FAILED(paneAgain->SetSelection(1, 1, 1, 1))) return;
    const std::optional<std::vector<std::u16string>> after = ModuleLines(module);
    if (!after) return;
    // When the difference is anything other than the one touch line, added is 0 and nothing is
    // deleted, but the editor is still hidden. A failed delete returns before the editor is
    // hidden.
    if (const long added = AddedTouchLine(*before, *after); added > 0 && FAILED(module->DeleteLines(added, 1))) return;
    app->put_ShowVisualBasicEditor(VARIANT_FALSE);
}

// Only IR documents are handled. Each such save clears the summary-table list, but the code touch
// applies only to documents attached to the normal template. The cancel flags are never written.
void OnDocumentBeforeSave(CTavWordAddinObject& addin, const EventArgs& args)
{
    if (addin.IsBusy() || !args.doc || !IsIRDocument(args.doc)) return;
    addin.ClearSumTables();
    Word::_Application* app = addin.Application();
    if (!app || !AttachedToNormal(args.doc)) return;
    TouchVba(app, args.doc);
}

void OnDocumentBeforePrint(CTavWordAddinObject& addin, const EventArgs& args)
{
    if (addin.IsBusy() || !args.doc) return;
    // The guard is created before the IR-document check, so once the add-in is not busy, the
    // guard's scope covers every return of the handler.
    CBarsBusyGuard guard(addin.Bars());
    if (!IsIRDocument(args.doc)) return;
    Word::_Application* app = addin.Application();
    if (!app) return;
    // The dialog lives until the handler returns, including every early return below.
    CProgressDlg progress;
    progress.Init(addin.ResModule(), false);
    progress.Create();
    progress.AddLine(LoadResText(addin.ResModule(), kPrintProgressText).c_str());

    CComPtr<Word::Selection> selection;
    if (FAILED(app->get_Selection(&selection)) || !selection) return;
    CComPtr<Word::Range> range;
    // The selection's start, end and page are read before the walk that activates controls, and
    // are put back after it.
    long start = 0, end = 0;
    if (FAILED(selection->get_Range(&range)) || !range || FAILED(range->get_Start(&start)) ||
        FAILED(range->get_End(&end)))
        return;
    CComVariant page;
    if (FAILED(selection->Information(kInfoActiveEndPage, &page)) || FAILED(page.ChangeType(VT_I4))) return;

    // The progress runs over every shape the walk visits, controls or not.
    CEmbeddedCtrlEnum controls;
    CEmbeddedCtrl* ctrl = controls.First(args.doc, nullptr, kAllCtlKinds);
    // The two counts are added in 64 bits and capped at INT_MAX before the int cast. For example,
    // 3 inline and 2 floating shapes give a range of 5.
    progress.SetRange(static_cast<int>(
        std::min<long long>(static_cast<long long>(controls.InlineCount()) + controls.FloatingCount(), INT_MAX)));
    for (; ctrl; ctrl = controls.Next()) {
        // Only inline shapes are activated; floating ones only step the bar. A failed activation
        // returns before the selection is restored.
        if (ctrl->inlineShape && FAILED(ctrl->inlineShape->Activate())) return;
        progress.StepIt();
    }

    // Goes to the absolute page read earlier. The name argument is the usual missing-argument
    // VARIANT: VT_ERROR with DISP_E_PARAMNOTFOUND.
    CComVariant what(static_cast<long>(Word::wdGoToPage));
    CComVariant which(static_cast<long>(Word::wdGoToAbsolute));
    CComVariant count(page.lVal);
    CComVariant name;
    name.vt = VT_ERROR;
    name.scode = DISP_E_PARAMNOTFOUND;
    CComPtr<Word::Range> reached;
    if (FAILED(selection->GoTo(&what, &which, &count, &name, &reached))) return;
    CComPtr<Word::Range> again;
    if (FAILED(selection->get_Range(&again)) || !again || FAILED(again->put_Start(start))) return;
    // Released because get_Range fills a CComPtr that must be empty. Start is set first, then end,
    // each on a fresh range of the selection.
    again.Release();
    if (FAILED(selection->get_Range(&again)) || !again || FAILED(again->put_End(end))) return;
    selection->Select();
}

void OnRightClick(CTavWordAddinObject& addin, const EventArgs& args)
{
    OnWindowBeforeRightClick(addin, args.sel, args.cancel);
}

// Rows are looked up by dispid. Each count must equal what the word processor sends, or the call
// is refused with DISP_E_BADPARAMCOUNT. NewDocument shares the open handler, and right-click
// receives the selection and the cancel flag.
constexpr EventEntry kEventMap[] = {
    {kEvWindowSelectionChange, NoEffect, {Param::Dispatch}, 1},
    {kEvDocumentOpen, OnDocumentOpen, {Param::Dispatch}, 1},
    {kEvDocumentChange, OnDocumentChange, {}, 0},
    {kEvDocumentBeforeClose, NoEffect, {Param::Dispatch, Param::BoolRef}, 2},
    {kEvWindowBeforeRightClick, OnRightClick, {Param::Dispatch, Param::BoolRef}, 2},
    {kEvQuit, NoEffect, {}, 0},
    {kEvDocumentBeforeSave, OnDocumentBeforeSave, {Param::Dispatch, Param::BoolRef, Param::BoolRef}, 3},
    {kEvDocumentBeforePrint, OnDocumentBeforePrint, {Param::Dispatch, Param::BoolRef}, 2},
    {kEvNewDocument, OnDocumentOpen, {Param::Dispatch}, 1},
};

}  // namespace

}  // namespace tavaddin

// Unknown dispids get S_OK and no handler runs. rgvarg holds the arguments in reverse order, so
// declared parameter i is rgvarg[given - 1 - i]. For BeforeSave's 3 arguments, the document is
// rgvarg[2] and the last flag is rgvarg[0].
HRESULT CTavWordAddinObject::OnApplicationEvent(DISPID dispid, DISPPARAMS* params)
{
    using namespace tavaddin;
    const EventEntry* entry = nullptr;
    for (const EventEntry& e : kEventMap)
        if (e.dispid == dispid) entry = &e;
    if (!entry) return S_OK;
    const UINT given = params ? params->cArgs : 0;
    if (given != entry->count || (given && !params->rgvarg)) return DISP_E_BADPARAMCOUNT;

    // Converted copies keep the dispatch arguments alive for the handler.
    std::array<CComVariant, 3> held;
    EventArgs args;
    for (UINT i = 0; i < entry->count; ++i) {
        VARIANT& in = params->rgvarg[given - 1 - i];
        if (entry->params[i] == Param::BoolRef) {
            // A BoolRef must arrive by reference with a non-null pointer; otherwise the whole
            // event is refused and no handler runs.
            if (in.vt != (VT_BYREF | VT_BOOL) || !in.pboolVal) return DISP_E_TYPEMISMATCH;
            if (!args.cancel && i + 1 == entry->count) args.cancel = in.pboolVal;
            continue;
        }
        if (FAILED(VariantChangeType(&held[i], &in, 0, VT_DISPATCH))) return DISP_E_TYPEMISMATCH;
        IDispatch* disp = held[i].pdispVal;
        // Only the first argument is handed on. A document fills doc; any other object, such as
        // the selection of a right-click, fills sel.
        if (i == 0 && disp) {
            CComPtr<Word::_Document> doc;
            if (SUCCEEDED(disp->QueryInterface(Word::IID__Document, reinterpret_cast<void**>(&doc))) && doc) {
                // The document pointer is stored in held so it stays referenced after the local
                // CComPtr is released at the end of this block.
                held[i] = CComVariant(static_cast<IDispatch*>(doc));
                args.doc = doc;
            } else {
                args.sel = disp;
            }
        }
    }
    // S_OK is returned whatever the handler did; failures inside handlers are not reported to the
    // caller.
    entry->handler(*this, args);
    return S_OK;
}
