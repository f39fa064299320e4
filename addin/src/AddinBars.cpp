/*
 * Builds and keeps up the add-in's toolbar and its menu popup through the word processor's
 * command-bar interfaces, and routes their clicks back to the add-in by tag. CAddinBars owns one
 * CCustContext and the two holders, and Attach must come before Setup. Setup deletes the bars of
 * older versions, then each holder finds or creates its controls while a CCustContextScope has
 * switched the customization context to the template named in the settings. Every control found or
 * made gets a CButtonSink record that advises the button's click events and forwards them to its
 * holder. State changes enable or press controls by tag, finding stale control objects again a
 * bounded number of times.
 */
#include "AddinBars.h"

#include <algorithm>
#include <iterator>

#include "CommandDispatch.h"
#include "FaceClipboard.h"
#include "ReportFunctions.h"
#include "UserFolders.h"
#include "resmodule/ResourceLocator.h"
#include "settings/WinText.h"
#include "win/file.h"
#include "win/gdi.h"
#include "win/icon.h"
#include "win/module.h"
#include "win/shell.h"
#include "word/wrappers.h"

using namespace Office;
using barslayout::BarEntry;
using barslayout::Parent;
using Word::CheckHr;
using Word::vtMissing;

namespace {

// The program id beside whose server the bars' resource library is found.
constexpr char kResourceProgId[] = "QelIRDlgMgr.QelIRDlg";
// Registry key under HKEY_LOCAL_MACHINE whose CustContext value holds the path of the
// customization template that CCustContext::Init loads.
constexpr char16_t kSettingsKey[] = u"SOFTWARE\\Zeltrava\\Dovrant7.0\\Settings";
// A stale control is reconnected at most this many times in one call.
constexpr int kMaxReconnects = 10;

// The outermost live CCustContextScope; a scope built while this is set does nothing in its
// constructor or its destructor.
CCustContextScope* g_activeScope = nullptr;
// The outermost live CBarsBusyGuard, following the same rule as the scope pointer.
CBarsBusyGuard* g_activeGuard = nullptr;

// Wraps a long as an int-typed (VT_I4) variant for the command-bar arguments.
CComVariant Long(long n) { return CComVariant(static_cast<int>(n)); }
// A VT_BOOL variant carrying VARIANT_TRUE or VARIANT_FALSE, the automation encoding of a boolean.
CComVariant Bool(bool b)
{
    CComVariant v;
    v.vt = VT_BOOL;
    v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}
CComVariant Text(std::u16string_view s) { return Word::TextArg(s); }

// TagOf and CaptionOf throw through CheckHr when the control object fails the call;
// SetControlState relies on that throw to notice a stale control.
std::u16string TagOf(CommandBarControl* control)
{
    BSTR tag = nullptr;
    CheckHr(control->get_Tag(&tag));
    return Word::TakeText(tag);
}

std::u16string CaptionOf(CommandBarControl* control)
{
    BSTR caption = nullptr;
    CheckHr(control->get_Caption(&caption));
    return Word::TakeText(caption);
}

// Calls the given string property setter; when the conversion leaves the BSTR null, as it may for
// empty text, an empty BSTR is passed in its place.
void PutText(CommandBarControl* control, HRESULT (STDMETHODCALLTYPE CommandBarControl::*put)(BSTR),
             std::u16string_view text)
{
    CComBSTR b(text);
    if (!b) b = CComBSTR(u"");
    CheckHr((control->*put)(b));
}

// An item named by its caller (a Quick Insert template) takes that name, and shows only
// with one.
void ShowCallerName(CommandBarControl* item, std::u16string_view name)
{
    PutText(item, &CommandBarControl::put_Caption, name);
    // An empty name hides the item but keeps it on the bar, so a later non-empty name only has to
    // show it again.
    CheckHr(item->put_Visible(name.empty() ? VARIANT_FALSE : VARIANT_TRUE));
}

CComPtr<CommandBars> BarsOf(Word::_Application* app)
{
    // A null application becomes a thrown E_POINTER, so callers that catch _com_error treat it
    // like any other failing call.
    if (!app) CheckHr(E_POINTER);
    CComPtr<CommandBars> bars;
    CheckHr(app->get_CommandBars(&bars));
    return bars;
}

// The bar of that name; throws when there is none.
CComPtr<CommandBar> BarNamed(Word::_Application* app, std::u16string_view name)
{
    CComVariant index = Text(name);
    CComPtr<CommandBar> bar;
    // A missing bar may fail get_Item or return null; both cases end in a throw.
    CheckHr(BarsOf(app)->get_Item(&index, &bar));
    if (!bar) CheckHr(E_INVALIDARG);
    return bar;
}

// FindControl with the arguments given (the others missing), as the interface asked
// for; null when nothing matches or the match is of another kind.
template <class I>
CComPtr<I> Find(CommandBar* bar, const IID& iid, std::u16string_view tag, bool recursive, long type = 0)
{
    // A zero type leaves Type missing, so any kind of control with the tag matches; Recursive is
    // passed only when true, so otherwise only the bar's top level is searched.
    CComVariant t = type ? Long(type) : vtMissing();
    CComVariant id = vtMissing();
    CComVariant tagArg = Text(tag);
    CComVariant visible = vtMissing();
    CComVariant rec = recursive ? Bool(true) : vtMissing();
    CComPtr<CommandBarControl> control;
    CheckHr(bar->FindControl(&t, &id, &tagArg, &visible, &rec, &control));
    CComPtr<I> asked;
    // A failed QueryInterface leaves asked null, which is how a match of another kind comes back
    // as null instead of throwing.
    if (control) control->QueryInterface(iid, reinterpret_cast<void**>(&asked));
    return asked;
}

// A new control of that type at the end of the controls (or before a position).
CComPtr<CommandBarControl> AddControl(CommandBarControls* controls, long type, const CComVariant& before = vtMissing())
{
    // Temporary is false so the control persists in the customization context; a missing Before
    // appends it after the last control.
    CComVariant t = Long(type), id = vtMissing(), parameter = vtMissing(), b = before, temporary = Bool(false);
    CComPtr<CommandBarControl> control;
    CheckHr(controls->Add(&t, &id, &parameter, &b, &temporary, &control));
    return control;
}

// A string resource of at most 259 characters; a null module or an absent string gives an empty
// string.
std::u16string LoadText(HMODULE module, UINT id)
{
    if (!module) return {};
    char16_t buffer[260] = {};
    const int n = LoadStringW(module, id, buffer, 260);
    return n > 0 ? std::u16string(buffer, static_cast<size_t>(n)) : std::u16string();
}

}  // namespace

// --- the customization context ------------------------------------------------------------------

CCustContext::~CCustContext() { Reset(); }

// Returns 0 without change when an application is already held, so a second Init needs Reset
// first. A missing settings value, an empty path or an absent file leaves no template, and Enter
// then switches nothing.
int CCustContext::Init(Word::_Application* app)
{
    if (m_app) return 0;
    m_app = app;
    if (!m_app) return 0;
    std::u16string path;
    if (!qel::wintext::query_string_whole<char16_t>(HKEY_LOCAL_MACHINE, kSettingsKey, u"CustContext", path) ||
        path.empty())
        return 0;
    if (!PathFileExistsW(path.c_str())) {
        m_template.Release();
        return 0;
    }
    // Only the read-only bit stands in the way of the word processor keeping its
    // customizations there; the file's other attributes are the installation's.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesW(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    // Loads the file as an add-in, then picks it out of Templates by the same path; any failed
    // step throws, drops the template and makes Init return 0.
    try {
        CComPtr<Word::AddIns> addIns;
        CheckHr(m_app->get_AddIns(&addIns));
        CComBSTR file(path);
        CComVariant install = vtMissing();
        CComPtr<Word::AddIn> added;
        CheckHr(addIns->Add(file, &install, &added));
        // Only the Templates entry is kept; the AddIn object is not needed after loading.
        added.Release();
        CComPtr<Word::Templates> templates;
        CheckHr(m_app->get_Templates(&templates));
        CComVariant index(file);
        CComPtr<Word::Template> custom;
        CheckHr(templates->Item(&index, &custom));
        if (!custom) CheckHr(E_POINTER);
        m_template = custom;
        // Marked saved so that the word processor does not count the add-in's own bar changes as
        // unsaved edits of the template.
        CheckHr(m_template->put_Saved(VARIANT_TRUE));
    } catch (const _com_error&) {
        m_template.Release();
        return 0;
    }
    return 1;
}

// Stores the current customization context in m_saved and switches to the template. m_switched is
// set only when both the switch and the saved mark succeed; without a template or application it
// returns 1 having done nothing.
int CCustContext::Enter()
{
    if (m_switched) return 0;
    if (!m_template || !m_app) return 1;
    m_saved.Release();
    // A failed read leaves m_saved null, and Leave then returns 1 without switching back.
    if (FAILED(m_app->get_CustomizationContext(&m_saved))) m_saved.Release();
    if (SUCCEEDED(m_app->put_CustomizationContext(m_template)) && SUCCEEDED(m_template->put_Saved(VARIANT_TRUE)))
        m_switched = true;
    return 1;
}

// Marks the template saved before restoring the old context; when either step fails m_switched
// stays true, so a later Leave or Reset tries again.
int CCustContext::Leave()
{
    if (!m_switched) return 0;
    if (!m_saved) return 1;
    if (FAILED(m_template->put_Saved(VARIANT_TRUE))) return 1;
    if (FAILED(m_app->put_CustomizationContext(m_saved))) return 1;
    m_switched = false;
    m_saved.Release();
    return 1;
}

// Leaves first, so the old context is restored while m_app and m_saved are still held; the flag is
// then cleared even when that Leave failed.
void CCustContext::Reset()
{
    if (m_switched) Leave();
    m_switched = false;
    m_template.Release();
    m_saved.Release();
    m_app.Release();
}

// Only the first scope of a nest records itself and enters; inner scopes keep m_context null and
// leave nothing on destruction.
CCustContextScope::CCustContextScope(CCustContext* context)
{
    if (g_activeScope) return;
    g_activeScope = this;
    m_context = context;
    if (m_context) m_context->Enter();
}

CCustContextScope::~CCustContextScope()
{
    if (g_activeScope != this) return;
    if (m_context) m_context->Leave();
    g_activeScope = nullptr;
}

// --- the click sink ---------------------------------------------------------------------------------

CButtonSink::CButtonSink(CommandBarButton* control, CBarHolder* holder) : m_control(control)
{
    // The holder's dynamic type decides who receives the clicks: a toolbar holder, otherwise a
    // menu holder, or neither when the cast gives null.
    if (auto* toolbar = dynamic_cast<CToolbarHolder*>(holder)) m_toolbar = toolbar;
    else m_menu = dynamic_cast<CMenuHolder*>(holder);
    if (!m_control) return;
    // The tag and caption are read once here; a failure leaves them empty, and Replace never reads
    // them again, so Track and RemoveItem compare against this stored tag.
    try {
        m_tag = TagOf(m_control);
        m_caption = CaptionOf(m_control);
    } catch (const _com_error&) {
    }
    // Advise hands out a raw IDispatch pointer whose AddRef and Release count nothing, so the sink
    // has to stay alive until Unadvise, which its destructor calls.
    Advise();
}

CButtonSink::~CButtonSink()
{
    if (m_control) Unadvise();
    m_control.Release();
}

// Connects through the control's connection point for button events; any failure leaves m_point
// null and m_cookie 0, and the record then simply receives no clicks.
void CButtonSink::Advise()
{
    CComPtr<IConnectionPointContainer> container;
    if (FAILED(m_control->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container))) ||
        !container)
        return;
    CComPtr<IConnectionPoint> point;
    if (FAILED(container->FindConnectionPoint(IID__CommandBarButtonEvents, &point)) || !point) return;
    DWORD cookie = 0;
    if (FAILED(point->Advise(static_cast<IDispatch*>(this), &cookie))) return;
    m_point = point;
    m_cookie = cookie;
}

// Clears m_point and m_cookie before calling Unadvise, so this side is disconnected even when the
// call fails, and a second Unadvise does nothing.
void CButtonSink::Unadvise()
{
    CComPtr<IConnectionPoint> point;
    point.Attach(m_point.Detach());
    const DWORD cookie = m_cookie;
    m_cookie = 0;
    // An object the word processor no longer serves has dropped its sinks already.
    if (point && cookie) point->Unadvise(cookie);
}

// Moves the event connection from the old control object to a new object for the same control.
void CButtonSink::Replace(CommandBarButton* control)
{
    Unadvise();
    m_control = control;
    if (m_control) Advise();
}

// Answers IUnknown, IDispatch and the button-events interface with one pointer, which is what the
// connection point asks for before accepting the sink.
HRESULT CButtonSink::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IDispatch && riid != IID__CommandBarButtonEvents) return E_NOINTERFACE;
    *ppv = static_cast<IDispatch*>(this);
    return S_OK;
}

// No type information is offered; the event source calls Invoke by DISPID.
HRESULT CButtonSink::GetTypeInfoCount(UINT* count)
{
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT CButtonSink::GetTypeInfo(UINT, LCID, ITypeInfo** info)
{
    if (info) *info = nullptr;
    return E_NOTIMPL;
}

// Names are not looked up; only calls by DISPID are served.
HRESULT CButtonSink::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return DISP_E_UNKNOWNNAME; }

// Only the Click event is handled; any other DISPID returns DISP_E_MEMBERNOTFOUND.
HRESULT CButtonSink::Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*)
{
    if (dispid != DISPID_CommandBarButtonClick) return DISP_E_MEMBERNOTFOUND;
    // Arguments come in reverse order: CancelDefault, then Ctrl.
    if (!params || params->cArgs != 2) return DISP_E_BADPARAMCOUNT;
    // A Ctrl that is not a dispatch pointer, or that lacks the button interface, leaves ctrl null,
    // and both holders ignore a null control.
    const VARIANT& ctrlArg = params->rgvarg[1];
    const VARIANT& cancelArg = params->rgvarg[0];
    CComPtr<CommandBarButton> ctrl;
    if (ctrlArg.vt == VT_DISPATCH && ctrlArg.pdispVal)
        ctrlArg.pdispVal->QueryInterface(IID_CommandBarButton, reinterpret_cast<void**>(&ctrl));
    // CancelDefault is passed on only when it arrives by reference as VT_BOOL.
    OnClick(ctrl, cancelArg.vt == (VT_BYREF | VT_BOOL) ? cancelArg.pboolVal : nullptr);
    return S_OK;
}

// The control named by the event is passed on rather than m_control, so the holder reads the tag
// from the object that was clicked.
void CButtonSink::OnClick(CommandBarButton* ctrl, VARIANT_BOOL*)
{
    if (m_toolbar) m_toolbar->OnButtonClick(ctrl);
    else if (m_menu) m_menu->OnItemClick(ctrl);
}

// --- what both holders share ----------------------------------------------------------------------

CBarHolder::CBarHolder(bool menu, short initialPressed) : m_menu(menu), m_lastPressed(initialPressed)
{
    // The library handle is located from the program id; each holder keeps its own and frees it at
    // destruction. When it is null, resource texts come back empty and faces are skipped.
    m_resModule = LocateResourceDllDev<char>(kResourceProgId);
}

CBarHolder::~CBarHolder()
{
    // Records go first, so every sink is unadvised before the application reference is dropped.
    m_records.clear();
    m_app.Release();
    if (m_resModule) FreeLibrary(m_resModule);
}

// Attaching only stores pointers, and no bar is touched until Setup; the add-in and the context
// are not owned.
void CBarHolder::Attach(CTavWordAddinObject* addin, Word::_Application* app, CCustContext* context)
{
    m_attached = true;
    m_addin = addin;
    m_context = context;
    // The new one is held before the old one goes.
    CComPtr<Word::_Application> held(app);
    m_app = held;
}

// Destroying the records unadvises every sink; the controls themselves stay on the bars.
void CBarHolder::Clear()
{
    m_records.clear();
    m_attached = false;
}

std::u16string CBarHolder::ResourceText(UINT id) const { return LoadText(m_resModule, id); }

// Maps a draw tool number to its control's tag in the menu or toolbar layout; an empty view means
// that tool has no control there.
std::u16string_view CBarHolder::DrawToolTag(short drawTool) const
{
    return m_menu ? barslayout::MenuDrawToolTag(drawTool) : barslayout::ToolbarDrawToolTag(drawTool);
}

CComPtr<CommandBar> CBarHolder::LookupBar() const
{
    return BarNamed(m_app, m_menu ? barslayout::kMenuBarName : barslayout::kToolbarName);
}

// Counts the attempt, then looks up each record's stored tag again on the bar (inside popups for
// the menu) and moves its sink to the object found. A tag no longer found keeps its old object,
// and a bar that cannot be found ends the call quietly.
void CBarHolder::Reconnect()
{
    ++m_reconnects;
    try {
        CComPtr<CommandBar> bar = LookupBar();
        for (auto& record : m_records) {
            CComPtr<CommandBarButton> found = Find<CommandBarButton>(bar, IID_CommandBarButton, record->Tag(), m_menu);
            if (found) record->Replace(found);
        }
    } catch (const _com_error&) {
    }
}

// Walks the records in order; the first whose control's live tag matches gets its state and
// enabled flag and 1 is returned, and no match returns 0.
int CBarHolder::SetControlState(std::u16string_view tag, long state, VARIANT_BOOL enabled)
{
    int retries = 0;
    for (;;) {
        try {
            for (auto& record : m_records) {
                CommandBarButton* control = record->Control();
                if (!control) continue;
                // The live tag is read rather than the stored one, so a control object that is no
                // longer served throws here and sets off a reconnection.
                if (TagOf(control) != tag) continue;
                CheckHr(control->put_State(state));
                CheckHr(control->put_Enabled(enabled));
                return 1;
            }
            return 0;
        } catch (const _com_error&) {
            // A control object the word processor no longer serves: find it again and
            // walk once more, a bounded number of times.
            if (++retries > kMaxReconnects) return 0;
            // After Reconnect the walk starts again from the first record; with kMaxReconnects at
            // 10, the eleventh failure returns 0 after ten reconnections.
            Reconnect();
        }
    }
}

void CBarHolder::Track(CommandBarButton* control)
{
    // A second connection without a disconnection finds the same controls again: each keeps
    // its one record (served by the object found now), so a click runs its command once.
    std::u16string tag;
    // A control whose tag cannot be read, or is empty, always gets a new record.
    try {
        if (control) tag = TagOf(control);
    } catch (const _com_error&) {
    }
    if (!tag.empty()) {
        for (auto& record : m_records) {
            if (record->Tag() != tag) continue;
            record->Replace(control);
            return;
        }
    }
    // The sink advises in its constructor, so the new record receives clicks at once.
    m_records.push_back(std::make_unique<CButtonSink>(control, this));
}

// Without a library, or with face 0, nothing is pasted. LR_SHARED leaves the bitmap with the
// system, so it is not deleted here, and a failing paste HRESULT throws.
void CBarHolder::PasteFace(CommandBarButton* button, UINT face) const
{
    if (!m_resModule || face == 0) return;
    auto bitmap = static_cast<HBITMAP>(LoadImageW(m_resModule, MAKEINTRESOURCEW(face), IMAGE_BITMAP, 0, 0,
                                                  LR_SHARED | LR_LOADMAP3DCOLORS | LR_DEFAULTSIZE));
    if (!bitmap) return;
    CheckHr(tavaddin::PasteThroughClipboard(bitmap, [button] { return button->PasteFace(); }));
}

// Returns early only when both the state and the pressed tool match the last call. Each entry that
// has a command is raised and enabled from bit 'state' of its enabledIn mask: for a state of value
// 2 the bit is 0x04, so an entry with enabledIn 0x06 is enabled.
void CBarHolder::SetState(BarState state, short drawTool)
{
    if (m_lastState == state && m_lastPressed == drawTool) return;
    CCustContextScope scope(m_context);
    try {
        const BarEntry* entries = m_menu ? barslayout::kMenuEntries : barslayout::kToolbarButtons;
        const size_t count = m_menu ? std::size(barslayout::kMenuEntries) : std::size(barslayout::kToolbarButtons);
        // The state value indexes a bit of the one-byte enabledIn mask.
        const auto bit = static_cast<std::uint8_t>(1u << state);
        for (size_t i = 0; i < count; ++i) {
            const BarEntry& entry = entries[i];
            if (entry.command < 0) continue;  // the sub-popups stay as they are
            // Every commanded control is raised here, so a tool shows as pressed again only
            // through SetPressedTool, which runs only in BS_VIEWER_FOCUS and only for entries
            // marked lastDrawTool.
            SetControlState(entry.tag, msoButtonUp, (entry.enabledIn & bit) ? VARIANT_TRUE : VARIANT_FALSE);
            if (entry.lastDrawTool && state == BS_VIEWER_FOCUS) SetPressedTool(drawTool);
        }
    } catch (const _com_error&) {
    }
    // Recorded even when a COM call failed, so the same state is not retried until the state or
    // the tool changes.
    m_lastState = state;
}

// A tool without a tag returns before anything changes, m_lastPressed included. Otherwise the
// previous tool's control is raised and enabled and the new one pressed; moving from tool 3 to
// tool 5 raises the control tagged for 3 and presses the one tagged for 5.
void CBarHolder::SetPressedTool(short drawTool)
{
    const std::u16string_view newTag = DrawToolTag(drawTool);
    if (newTag.empty()) return;
    try {
        const std::u16string_view oldTag = DrawToolTag(m_lastPressed);
        if (!oldTag.empty()) SetControlState(oldTag, msoButtonUp, VARIANT_TRUE);
        SetControlState(newTag, msoButtonDown, VARIANT_TRUE);
    } catch (const _com_error&) {
    }
    m_lastPressed = drawTool;
}

// --- the toolbar ----------------------------------------------------------------------------------------

CToolbarHolder::CToolbarHolder() : CBarHolder(false, 0) {}

// Finds the toolbar by name or else adds it at the top, non-temporary, then finds or makes each
// layout button and tracks it. An error after that point ends the set-up quietly, and 1 is still
// returned.
int CToolbarHolder::Setup()
{
    if (!m_attached) return 0;
    CCustContextScope scope(m_context);
    CComPtr<CommandBar> toolbar;
    try {
        // Not finding the bar is not an error here: a null toolbar means it has to be created.
        toolbar = BarNamed(m_app, barslayout::kToolbarName);
    } catch (const _com_error&) {
    }
    try {
        if (!toolbar) {
            CComVariant name = Text(barslayout::kToolbarName), position = Long(msoBarTop), menuBar = vtMissing(),
                        temporary = Bool(false);
            CheckHr(BarsOf(m_app)->Add(&name, &position, &menuBar, &temporary, &toolbar));
            if (!toolbar) CheckHr(E_POINTER);
        }
        for (const BarEntry& entry : barslayout::kToolbarButtons) AddButton(toolbar, entry);
        // The no-document enabled set is shown before the bar becomes visible.
        SetState(BS_NO_DOCUMENT, -1);
        CheckHr(toolbar->put_Visible(VARIANT_TRUE));
    } catch (const _com_error&) {
    }
    return 1;
}

void CToolbarHolder::AddButton(CommandBar* toolbar, const BarEntry& entry)
{
    // A button with this tag already on the toolbar is reused, so repeated connections add no
    // duplicates.
    CComPtr<CommandBarButton> existing;
    try {
        existing = Find<CommandBarButton>(toolbar, IID_CommandBarButton, entry.tag, false);
    } catch (const _com_error&) {
    }
    if (existing) {
        // Made at an earlier connection: taken over as it is.
        Track(existing);
        return;
    }
    try {
        CComPtr<CommandBarControls> controls;
        CheckHr(toolbar->get_Controls(&controls));
        CComPtr<CommandBarButton> button;
        // A new control that does not give the button interface ends the call without a record.
        if (CComPtr<CommandBarControl> added = AddControl(controls, msoControlButton))
            added->QueryInterface(IID_CommandBarButton, reinterpret_cast<void**>(&button));
        if (!button) return;
        // The same resource text serves as both the tooltip and the caption.
        const std::u16string caption = ResourceText(entry.caption);
        // Automatic style lets the word processor choose between showing the face and the caption.
        CheckHr(button->put_Style(msoButtonAutomatic));
        PutText(button, &CommandBarControl::put_Tag, entry.tag);
        PutText(button, &CommandBarControl::put_TooltipText, caption);
        PutText(button, &CommandBarControl::put_Caption, caption);
        CheckHr(button->put_BeginGroup(entry.beginGroup ? VARIANT_TRUE : VARIANT_FALSE));
        // The face is pasted before the button is shown, enabled and tracked.
        PasteFace(button, entry.face);
        CheckHr(button->put_Visible(VARIANT_TRUE));
        CheckHr(button->put_Enabled(VARIANT_TRUE));
        Track(button);
    } catch (const _com_error&) {
    }
}

void CToolbarHolder::DeleteToolbar(std::u16string_view name)
{
    // The word processor finds no bar by an empty name; asking is still not done.
    if (name.empty()) return;
    try {
        // A missing bar throws inside BarNamed and the throw is swallowed, so deleting an absent
        // toolbar changes nothing.
        CheckHr(BarNamed(m_app, name)->Delete());
    } catch (const _com_error&) {
    }
}

// Any failure, a missing bar included, reads as hidden; a true value is normalised to
// VARIANT_TRUE.
VARIANT_BOOL CToolbarHolder::GetVisible()
{
    try {
        VARIANT_BOOL visible = VARIANT_FALSE;
        CheckHr(LookupBar()->get_Visible(&visible));
        return visible ? VARIANT_TRUE : VARIANT_FALSE;
    } catch (const _com_error&) {
        return VARIANT_FALSE;
    }
}

void CToolbarHolder::SetVisible(VARIANT_BOOL visible)
{
    try {
        CheckHr(LookupBar()->put_Visible(visible));
    } catch (const _com_error&) {
    }
}

// Hands the clicked object's tag, with the add-in, the application and the resource library, to
// the toolbar dispatcher; COM errors are swallowed so the event still returns S_OK.
void CToolbarHolder::OnButtonClick(CommandBarButton* ctrl)
{
    if (!ctrl) return;
    try {
        const std::u16string tag = TagOf(ctrl);
        tavaddin::DispatchToolbarClick(m_addin, m_app, m_resModule, tag);
    } catch (const _com_error&) {
    }
}

// --- the menu -----------------------------------------------------------------------------------------------

CMenuHolder::CMenuHolder() : CBarHolder(true, -1) {}

// Unlike the toolbar, a missing menu bar or any error returns 0. The main popup is found or
// inserted, then each layout entry goes under the main popup, the Quick Insert sub-popup or the
// Analysis sub-popup according to its parent.
int CMenuHolder::Setup()
{
    if (!m_attached) return 0;
    CCustContextScope scope(m_context);
    CComPtr<CommandBar> menuBar;
    try {
        menuBar = BarNamed(m_app, barslayout::kMenuBarName);
    } catch (const _com_error&) {
        return 0;
    }
    try {
        CComPtr<CommandBarPopup> main =
            Find<CommandBarPopup>(menuBar, IID_CommandBarPopup, barslayout::kMenuTag, false, msoControlPopup);
        if (!main) {
            CComPtr<CommandBarControls> controls;
            CheckHr(menuBar->get_Controls(&controls));
            // With 10 controls on the bar the popup goes before position 8, leaving three after
            // it; with 2, max(0, 1) puts it first.
            long n = 0;
            CheckHr(controls->get_Count(&n));
            // Before the last three entries of the menu bar, or first on a short one.
            CComPtr<CommandBarControl> added = AddControl(controls, msoControlPopup, Long(std::max(n - 2, 1L)));
            if (!added) CheckHr(E_POINTER);
            CheckHr(added->QueryInterface(IID_CommandBarPopup, reinterpret_cast<void**>(&main)));
            PutText(main, &CommandBarControl::put_Caption, ResourceText(barslayout::kMenuCaption));
            PutText(main, &CommandBarControl::put_Tag, barslayout::kMenuTag);
        }
        // A sub-popup found stays as it is; a new one begins a group.
        auto subPopup = [&](std::u16string_view tag, UINT caption) {
            // The sub-popup is searched for across the whole menu bar, so one made under the main
            // popup at an earlier connection is found again.
            CComPtr<CommandBarPopup> popup = Find<CommandBarPopup>(menuBar, IID_CommandBarPopup, tag, true,
                                                                   msoControlPopup);
            if (popup) return popup;
            CComPtr<CommandBarControls> controls;
            CheckHr(main->get_Controls(&controls));
            CComPtr<CommandBarControl> added = AddControl(controls, msoControlPopup);
            if (!added) CheckHr(E_POINTER);
            CheckHr(added->QueryInterface(IID_CommandBarPopup, reinterpret_cast<void**>(&popup)));
            PutText(popup, &CommandBarControl::put_Caption, ResourceText(caption));
            PutText(popup, &CommandBarControl::put_Tag, tag);
            CheckHr(popup->put_BeginGroup(VARIANT_TRUE));
            return popup;
        };

        // Both stay null until their own entries come by, so a new item listed before its
        // sub-popup gets a null parent, and AddItem then skips it.
        CComPtr<CommandBarPopup> quickInsert;
        CComPtr<CommandBarPopup> analysis;
        for (const BarEntry& entry : barslayout::kMenuEntries) {
            const std::u16string_view tag = entry.tag;
            if (tag == barslayout::kQuickInsertTag) {
                quickInsert = subPopup(tag, entry.caption);
            } else if (tag == barslayout::kAnalysisTag) {
                analysis = subPopup(tag, entry.caption);
            } else if (entry.parent == Parent::QuickInsert) {
                std::u16string caption;
                // Caption 0 marks an item named by its Quick Insert template; the template index
                // is the command minus 30, so command 32 reads template 2.
                if (entry.caption == 0) {
                    QITemplate qi;
                    ReadQITemplate(entry.command - 30, qi);
                    caption = qi.Name;
                }
                AddItem(quickInsert, entry, caption);
            } else if (entry.parent == Parent::Analysis) {
                AddItem(analysis, entry);
            } else if (tag == barslayout::kDatabaseTag) {
                // The database item exists only while an image database does; otherwise any
                // earlier copy is deleted from the bar and its record dropped.
                if (HasImageDatabase()) {
                    AddItem(main, entry);
                } else if (CComPtr<CommandBarControl> old =
                               Find<CommandBarControl>(menuBar, IID_CommandBarControl, tag, true)) {
                    CComVariant temporary = vtMissing();
                    CheckHr(old->Delete(&temporary));
                    // Dropping the record unadvises its sink; RemoveItem matches the stored tag.
                    RemoveItem(tag);
                }
            } else {
                AddItem(main, entry);
            }
        }
        SetState(BS_NO_DOCUMENT, -1);
        CheckHr(main->put_Visible(VARIANT_TRUE));
    } catch (const _com_error&) {
        return 0;
    }
    return 1;
}

// Searches the whole menu bar, so an item made at an earlier connection is reused wherever it
// sits. Any COM failure, including a null parent for a new item, drops only that one item.
void CMenuHolder::AddItem(CommandBarPopup* parent, const BarEntry& entry, std::u16string_view caption)
{
    try {
        CComPtr<CommandBarButton> existing =
            Find<CommandBarButton>(LookupBar(), IID_CommandBarButton, entry.tag, true);
        if (existing) {
            Track(existing);
            // An item named by its caller (a Quick Insert template) may carry the name and the
            // showing an older version saved: it takes its caller's name, and shows only with
            // one, as a new item does.
            if (entry.caption == 0) ShowCallerName(existing, caption);
            return;
        }
        if (!parent) CheckHr(E_POINTER);
        CComPtr<CommandBarControls> controls;
        CheckHr(parent->get_Controls(&controls));
        CComPtr<CommandBarButton> item;
        if (CComPtr<CommandBarControl> added = AddControl(controls, msoControlButton))
            CheckHr(added->QueryInterface(IID_CommandBarButton, reinterpret_cast<void**>(&item)));
        if (!item) CheckHr(E_POINTER);
        // A positive caption id loads resource text; 0 uses the name passed by the caller.
        const std::u16string text = entry.caption > 0 ? ResourceText(entry.caption) : std::u16string(caption);
        // An item named by its caller (a Quick Insert template) is made in any case, so that
        // a later name finds it, but shows only while that name is not empty.
        CheckHr(item->put_Visible(entry.caption > 0 || !text.empty() ? VARIANT_TRUE : VARIANT_FALSE));
        PutText(item, &CommandBarControl::put_Caption, text);
        PutText(item, &CommandBarControl::put_Tag, entry.tag);
        CheckHr(item->put_BeginGroup(entry.beginGroup ? VARIANT_TRUE : VARIANT_FALSE));
        // Menu items show both the icon and the caption.
        CheckHr(item->put_Style(msoButtonIconAndCaption));
        PasteFace(item, entry.face);
        Track(item);
    } catch (const _com_error&) {
    }
}

void CMenuHolder::DeletePopup(std::u16string_view tag)
{
    // The word processor's own popups have empty tags: an empty tag would find "&File".
    if (tag.empty()) return;
    try {
        // Only the bar's top-level popups are searched, and only the first match is deleted.
        CComPtr<CommandBarControl> popup = Find<CommandBarControl>(LookupBar(), IID_CommandBarControl, tag, false,
                                                                   msoControlPopup);
        if (!popup) return;
        CComVariant temporary = vtMissing();
        CheckHr(popup->Delete(&temporary));
    } catch (const _com_error&) {
    }
}

// Erasing destroys the unique_ptr and so unadvises the sink; only the first record with that tag
// goes.
void CMenuHolder::RemoveItem(std::u16string_view tag)
{
    for (auto it = m_records.begin(); it != m_records.end(); ++it) {
        if ((*it)->Tag() == tag) {
            m_records.erase(it);
            return;
        }
    }
}

// Only Quick Insert items named by their template are visited, each searched for across the bar;
// an item not on the bar is skipped, and its caption and visibility come from the template's
// current name.
void CMenuHolder::RefreshQuickInsertCaptions()
{
    CCustContextScope scope(m_context);
    try {
        CComPtr<CommandBar> menuBar = LookupBar();
        for (const BarEntry& entry : barslayout::kMenuEntries) {
            if (entry.parent != Parent::QuickInsert || entry.caption != 0) continue;
            CComPtr<CommandBarControl> item = Find<CommandBarControl>(menuBar, IID_CommandBarControl, entry.tag, true);
            if (!item) continue;
            QITemplate qi;
            ReadQITemplate(entry.command - 30, qi);
            ShowCallerName(item, qi.Name);
        }
    } catch (const _com_error&) {
    }
}

// Hands the clicked object's tag to the menu dispatcher; COM errors are swallowed so the event
// still returns S_OK.
void CMenuHolder::OnItemClick(CommandBarButton* ctrl)
{
    if (!ctrl) return;
    try {
        const std::u16string tag = TagOf(ctrl);
        tavaddin::DispatchMenuClick(m_addin, m_app, m_resModule, tag);
    } catch (const _com_error&) {
    }
}

// --- the bars together ----------------------------------------------------------------------------------

void CAddinBars::Attach(CTavWordAddinObject* addin, Word::_Application* app)
{
    // The context is initialised before the holders receive it; both holders get the same context
    // and the same application.
    m_attached = true;
    m_context.Init(app);
    m_toolbar.Attach(addin, app, &m_context);
    m_menu.Attach(addin, app, &m_context);
}

// Older bars are deleted with a newly located library handle, freed right after, before the scope
// opens, so those deletions happen in whatever customization context is current. The toolbar's
// result is ignored and the menu's returned.
int CAddinBars::Setup()
{
    if (m_attached) {
        HMODULE library = LocateResourceDllDev<char>(kResourceProgId);
        DeleteOldCommandBars(*this, library);
        if (library) FreeLibrary(library);
    }
    // Opened before the attached check, so even a detached call enters and leaves the context
    // once.
    CCustContextScope scope(&m_context);
    if (!m_attached) return 0;
    m_toolbar.Setup();
    return m_menu.Setup();
}

// The context is reset first, switching back to the saved context while the application is still
// held; the holders then drop their records but keep their application pointers and libraries.
void CAddinBars::Detach()
{
    m_context.Reset();
    m_toolbar.Clear();
    m_menu.Clear();
    m_attached = false;
}

// While busy, state changes are dropped, and the holders keep the state the busy guard last set.
void CAddinBars::SetState(BarState state, short drawTool)
{
    if (m_busy) return;
    CCustContextScope scope(&m_context);
    m_toolbar.SetState(state, drawTool);
    m_menu.SetState(state, drawTool);
}

void CAddinBars::SetPressedTool(short drawTool)
{
    if (m_busy) return;
    CCustContextScope scope(&m_context);
    m_toolbar.SetPressedTool(drawTool);
    m_menu.SetPressedTool(drawTool);
}

void CAddinBars::RefreshQuickInsertCaptions()
{
    if (m_busy) return;
    CCustContextScope scope(&m_context);
    m_menu.RefreshQuickInsertCaptions();
}

// Read inside a context scope, like every other access to the bars in this file.
VARIANT_BOOL CAddinBars::GetToolbarVisible()
{
    CCustContextScope scope(&m_context);
    return m_toolbar.GetVisible();
}

void CAddinBars::SetToolbarVisible(VARIANT_BOOL visible)
{
    CCustContextScope scope(&m_context);
    m_toolbar.SetVisible(visible);
}

// Only the outermost guard acts: it records the toolbar's visibility, shows the no-document state
// and only then sets busy, so that SetState call is not dropped by the busy check.
CBarsBusyGuard::CBarsBusyGuard(CAddinBars& bars)
{
    if (g_activeGuard) return;
    g_activeGuard = this;
    m_bars = &bars;
    m_visible = bars.GetToolbarVisible();
    bars.SetState(BS_NO_DOCUMENT, -1);
    bars.SetBusy(true);
}

// Busy is cleared first for the same reason, so the document state and the recorded visibility are
// applied; the guard pointer is cleared last.
CBarsBusyGuard::~CBarsBusyGuard()
{
    if (g_activeGuard != this) return;
    m_bars->SetBusy(false);
    m_bars->SetState(BS_DOCUMENT, -1);
    m_bars->SetToolbarVisible(m_visible);
    g_activeGuard = nullptr;
}

// The caption is loaded from the library passed in, so with a null library it is empty and the
// last two deletions do nothing; each deletion ignores a bar that is absent.
void DeleteOldCommandBars(CAddinBars& bars, HMODULE resModule)
{
    const std::u16string caption = LoadText(resModule, barslayout::kMenuCaption);
    bars.Toolbar().DeleteToolbar(u"Zeltrava Dovrant 2002");
    bars.Menu().DeletePopup(u"_qelZeltrava");
    bars.Toolbar().DeleteToolbar(caption);
    bars.Menu().DeletePopup(caption);
}
