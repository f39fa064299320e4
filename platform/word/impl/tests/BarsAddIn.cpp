// WordBarsAddIn.so: a COM add-in for the word processor's tests that keeps a toolbar and
// a menu the way an add-in of this kind does. At each connection it looks its bars and
// controls up and takes over those that exist, creates only what is missing, and
// listens to every button's clicks. Bar changes run with the customization context
// switched to the add-in's own template (named by the registry value "CustContext") and
// switched back afterwards, once per outermost operation. When a control's object stops
// answering, the add-in finds the control again by its tag. It is written against the
// #import-style wrappers, as a real add-in would be.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "com/atl.h"
#include "com/server.h"
#include "win/clipboard.h"
#include "win/gdi.h"
#include "win/registry.h"
#include "win/text.h"
#include "word/wrappers.h"

using namespace AddInDesignerObjects;
using namespace Office;

namespace {

// The add-in's class ID, registered under the ProgID QelWordTest.BarsAddIn.
constexpr CLSID CLSID_BarsAddIn = com::MakeGuid("6B1E2F40-57A1-4C0E-9A10-0D57A7E0C003");
constexpr char16_t kToolbar[] = u"Bars Test Toolbar";
constexpr char16_t kMenuBar[] = u"Menu Bar";

std::vector<std::string>& Log()
{
    // One log for the whole module, filled by every instance and every sink, and read or cleared
    // through the exported functions at the end.
    static std::vector<std::string> log;
    return log;
}

// A line of the log. When the add-in runs in another process (the host program), the
// test names a file in QEL_TEST_BARS_LOG and reads the lines from there.
void Note(const std::string& line)
{
    Log().push_back(line);
    // The file is opened, appended to and closed for each line, so another process reading it sees
    // every line written so far.
    if (const char* file = std::getenv("QEL_TEST_BARS_LOG"); file && *file)
        std::ofstream(file, std::ios::app) << line << "\n";
}
std::string Narrow(const std::u16string& s) { return win::WideToUtf8(s); }
CComVariant I4(long n) { return CComVariant(static_cast<int>(n)); }
// Builds a VT_BOOL variant by hand, so the value is VARIANT_TRUE (-1) rather than 1.
CComVariant Bool(bool b)
{
    CComVariant v;
    v.vt = VT_BOOL;
    v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

// Returns an empty string when the key or value is missing, when the value is not REG_SZ, or when
// it is smaller than one character.
std::u16string ReadSetting(const char16_t* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\QelWordTest\\BarsAddIn", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    DWORD type = 0;
    DWORD size = 0;
    std::u16string value;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ && size >= 2) {
        // The size is in bytes, so it gives size / 2 units; the trailing nulls that the query
        // leaves are stripped below.
        value.resize(size / 2);
        if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size) != ERROR_SUCCESS)
            value.clear();
        while (!value.empty() && value.back() == 0) value.pop_back();
    }
    RegCloseKey(key);
    return value;
}

// A base for dispatch objects without type information: callers must know the DISPIDs and call
// Invoke directly.
template <class I>
class NoDispatch : public I {
public:
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override
    {
        if (n) *n = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
};

// Hears one button's clicks.
class ClickSink : public NoDispatch<IDispatch> {
public:
    // The sink also answers the button-events IID, which a connection point asks for before it
    // accepts the sink.
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<ClickSink, IDispatch>(),
        com::EntryForId<ClickSink, IDispatch>(IID__CommandBarButtonEvents),
    };
    explicit ClickSink(std::u16string tag) : tag_(std::move(tag)) {}

    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                     UINT*) override
    {
        // Only a click with exactly two arguments is logged; any other call is rejected without a
        // log line.
        if (id != DISPID_CommandBarButtonClick || !params || params->cArgs != 2) return DISP_E_MEMBERNOTFOUND;
        // Arguments come last first: CancelDefault, then Ctrl.
        std::string line = "click " + Narrow(tag_);
        if (params->rgvarg[1].vt == VT_DISPATCH) {
            try {
                CommandBarButtonPtr ctrl(static_cast<IUnknown*>(params->rgvarg[1].pdispVal));
                line += " ctrl " + Narrow(ctrl.GetTag());
            } catch (const _com_error&) {
                line += " ctrl dead";
            }
        }
        // The click's CancelDefault should arrive as a reference to a VT_BOOL; anything else is
        // flagged on the line.
        if (params->rgvarg[0].vt != (VT_BYREF | VT_BOOL)) line += " no CancelDefault";
        Note(line);
        return S_OK;
    }

private:
    std::u16string tag_;
};

// One tracked button or menu item.
struct Record {
    CommandBarButtonPtr control;
    std::u16string tag;
    bool onMenu = false;
    CComPtr<IDispatch> sink;
    // 0 means this record holds no active advise.
    DWORD cookie = 0;

    void advise()
    {
        CComPtr<IConnectionPointContainer> container;
        CComPtr<IConnectionPoint> point;
        // A control without a connection point is still tracked; it simply logs no clicks.
        if (!control || FAILED(control->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container))) ||
            FAILED(container->FindConnectionPoint(IID__CommandBarButtonEvents, &point)))
            return;
        if (FAILED(point->Advise(sink, &cookie))) cookie = 0;
    }
    void unadvise()
    {
        CComPtr<IConnectionPointContainer> container;
        CComPtr<IConnectionPoint> point;
        if (cookie && control &&
            SUCCEEDED(control->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container))) &&
            SUCCEEDED(container->FindConnectionPoint(IID__CommandBarButtonEvents, &point)))
            point->Unadvise(cookie);
        // The cookie is cleared even when the unadvise could not be made, so it is never used a
        // second time.
        cookie = 0;
    }
};

class BarsAddIn;
// The instance that BarsAddInSetState reaches; it is set on connection and cleared only when that
// same instance disconnects.
BarsAddIn* g_connected = nullptr;
// Process-wide, so a Scope opened inside another instance's operation also counts as nested.
bool g_scopeActive = false;

class BarsAddIn : public NoDispatch<_IDTExtensibility2> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<BarsAddIn, _IDTExtensibility2>(),
        com::Entry<BarsAddIn, _IDTExtensibility2, IDispatch>(),
    };
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return DISP_E_MEMBERNOTFOUND;
    }

    HRESULT STDMETHODCALLTYPE OnConnection(IDispatch* Application, ext_ConnectMode ConnectMode, IDispatch*,
                                           SAFEARRAY**) override
    {
        // Casting to IUnknown makes the wrapper query for _Application; a host that does not
        // answer it fails the connection before anything is logged.
        app_ = Word::_ApplicationPtr(static_cast<IUnknown*>(Application));
        if (!app_) return E_NOINTERFACE;
        Note("connect " + std::to_string(ConnectMode));
        g_connected = this;
        // The template must be loaded before setup, because setup's Scope switches to it.
        initContext();
        setup();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnDisconnection(ext_DisconnectMode RemoveMode, SAFEARRAY**) override
    {
        Note("disconnect " + std::to_string(RemoveMode));
        // Every sink is unadvised while its control is still held, and only then are the records
        // released.
        for (auto& r : records_) r->unadvise();
        records_.clear();
        template_ = nullptr;
        app_ = Word::_ApplicationPtr();
        if (g_connected == this) g_connected = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnAddInsUpdate(SAFEARRAY**) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnStartupComplete(SAFEARRAY**) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnBeginShutdown(SAFEARRAY**) override { return S_OK; }

    // Only the outermost of nested operations switches the context, and switches it back.
    class Scope {
    public:
        explicit Scope(BarsAddIn& self) : self_(self)
        {
            // A nested Scope leaves the flag and the context to the outer one, and its destructor
            // does nothing.
            if (g_scopeActive) return;
            g_scopeActive = true;
            owner_ = true;
            // Without a template the Scope only marks itself outermost; the context is never
            // switched.
            if (!self_.template_) return;
            // If the current context cannot be read, saved_ stays null and the destructor will not
            // switch back.
            if (FAILED(self_.app_->get_CustomizationContext(&saved_))) saved_ = nullptr;
            // Marking the template saved after the switch keeps the switch itself from counting as
            // an unsaved change.
            if (SUCCEEDED(self_.app_->put_CustomizationContext(self_.template_))) self_.template_->put_Saved(VARIANT_TRUE);
        }
        ~Scope()
        {
            if (!owner_) return;
            if (self_.template_ && saved_) {
                // The template is marked saved again before the switch back, so bar changes made
                // in the scope leave it clean.
                self_.template_->put_Saved(VARIANT_TRUE);
                self_.app_->put_CustomizationContext(saved_);
            }
            g_scopeActive = false;
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        BarsAddIn& self_;
        bool owner_ = false;
        CComPtr<IDispatch> saved_;
    };

    // Every tracked control enabled or not; a control whose object stopped answering is
    // found again by its tag, at most ten times per call.
    int setState(bool enabled)
    {
        Scope scope(*this);
        int set = 0;
        int retries = 0;
        // The index advances only after a control is set or skipped; after an exception the same
        // record is tried again once reconnect has run.
        for (size_t i = 0; i < records_.size();) {
            try {
                // A control whose tag no longer matches the record's is skipped and not counted.
                if (records_[i]->control.GetTag() != records_[i]->tag) {
                    ++i;
                    continue;
                }
                records_[i]->control.PutEnabled(enabled ? VARIANT_TRUE : VARIANT_FALSE);
                ++set;
                ++i;
            } catch (const _com_error&) {
                // The retry count covers the whole call, so the eleventh failure returns the
                // number of controls set so far.
                if (++retries > 10) return set;
                reconnect();
            }
        }
        return set;
    }

private:
    void initContext()
    {
        // With no CustContext setting, template_ stays null and no Scope switches the context.
        const std::u16string path = ReadSetting(u"CustContext");
        if (path.empty()) return;
        try {
            CComPtr<Word::AddIns> addIns;
            Word::CheckHr(app_->get_AddIns(&addIns));
            CComPtr<Word::AddIn> added;
            CComBSTR file(path);
            // The path is added as an add-in, then looked up under the same string among the
            // templates; any failure on the way leaves template_ null.
            Word::CheckHr(addIns->Add(file, nullptr, &added));
            CComPtr<Word::Templates> templates;
            Word::CheckHr(app_->get_Templates(&templates));
            CComVariant name(file);
            Word::CheckHr(templates->Item(&name, &template_));
            template_->put_Saved(VARIANT_TRUE);
        } catch (const _com_error&) {
            template_ = nullptr;
        }
    }

    void track(const CommandBarButtonPtr& control, const std::u16string& tag, bool onMenu)
    {
        auto r = std::make_unique<Record>();
        r->control = control;
        r->tag = tag;
        r->onMenu = onMenu;
        // The sink receives the record's tag, and the record keeps it alive for as long as it is
        // advised.
        com::Object<ClickSink>::CreateInstance(IID_IDispatch, reinterpret_cast<void**>(&r->sink), tag);
        r->advise();
        records_.push_back(std::move(r));
    }

    // A face from the clipboard, as an add-in puts its pictures on its buttons.
    static void pasteFace(const CommandBarButtonPtr& button)
    {
        const std::vector<std::uint32_t> pixels(16 * 16, 0x00FF0000u);
        HBITMAP bitmap = CreateBitmap(16, 16, 1, 32, pixels.data());
        if (!bitmap) return;
        if (!OpenClipboard(nullptr)) {
            DeleteObject(bitmap);
            return;
        }
        EmptyClipboard();
        // Once SetClipboardData succeeds, the clipboard owns the bitmap; only on failure is it
        // deleted here.
        if (!SetClipboardData(CF_BITMAP, bitmap)) DeleteObject(bitmap);
        CloseClipboard();
        button.PasteFace();
    }

    void addButton(const CommandBarPtr& toolbar, const std::u16string& tag, const std::u16string& caption)
    {
        try {
            // The third FindControl argument is the tag, so a button kept from an earlier session
            // is found and taken over as it stands.
            CommandBarButtonPtr found(static_cast<IUnknown*>(toolbar.FindControl(Word::vtMissing(), Word::vtMissing(),
                                                                                   Word::TextArg(tag))
                                                                 .GetInterfacePtr()));
            if (found) {
                Note("adopt " + Narrow(tag));
                track(found, tag, false);
                return;
            }
            CommandBarButtonPtr button(static_cast<IUnknown*>(
                toolbar.GetControls().Add(I4(msoControlButton), Word::vtMissing(), Word::vtMissing(), Word::vtMissing(),
                                          Bool(false))
                    .GetInterfacePtr()));
            if (!button) return;
            button.PutStyle(msoButtonAutomatic);
            // The tag is set before the face is pasted and before the button is shown, so a later
            // lookup by tag always finds a fully set-up button.
            button.PutTag(tag);
            button.PutTooltipText(caption);
            button.PutCaption(caption);
            pasteFace(button);
            button.PutVisible(VARIANT_TRUE);
            button.PutEnabled(VARIANT_TRUE);
            Note("add " + Narrow(tag));
            track(button, tag, false);
        } catch (const _com_error& e) {
            // A failure here is logged with its HRESULT and the tag, and setup goes on to the next
            // button.
            Note("error " + std::to_string(e.Error()) + " at " + Narrow(tag));
        }
    }

    void addItem(const CommandBarPtr& menuBar, const CommandBarPopupPtr& parent, const std::u16string& tag,
                 const std::u16string& caption)
    {
        CommandBarButtonPtr found(static_cast<IUnknown*>(
            menuBar.FindControl(Word::vtMissing(), Word::vtMissing(), Word::TextArg(tag), Word::vtMissing(), Bool(true))
                .GetInterfacePtr()));
        if (found) {
            Note("adopt " + Narrow(tag));
            track(found, tag, true);
            return;
        }
        // There is no try here: a failure propagates to setup's menu handler, which ends the rest
        // of the menu setup.
        CommandBarButtonPtr item(static_cast<IUnknown*>(parent.GetControls().Add(I4(msoControlButton)).GetInterfacePtr()));
        item.PutVisible(VARIANT_TRUE);
        item.PutCaption(caption);
        item.PutTag(tag);
        item.PutStyle(msoButtonIconAndCaption);
        Note("add " + Narrow(tag));
        track(item, tag, true);
    }

    CommandBarPopupPtr popup(const CommandBarPtr& bar, const CommandBarControlsPtr& into, const std::u16string& tag,
                             const std::u16string& caption, const CComVariant& before)
    {
        CommandBarPopupPtr found(static_cast<IUnknown*>(
            bar.FindControl(I4(msoControlPopup), Word::vtMissing(), Word::TextArg(tag), Word::vtMissing(), Bool(true))
                .GetInterfacePtr()));
        if (found) {
            Note("adopt " + Narrow(tag));
            return found;
        }
        CommandBarPopupPtr made(static_cast<IUnknown*>(
            into.Add(I4(msoControlPopup), Word::vtMissing(), Word::vtMissing(), before, Bool(false)).GetInterfacePtr()));
        made.PutCaption(caption);
        made.PutTag(tag);
        Note("add " + Narrow(tag));
        return made;
    }

    void setup()
    {
        Scope scope(*this);
        CommandBarsPtr bars = app_.GetCommandBars();
        CommandBarPtr toolbar;
        try {
            // GetItem throws when the toolbar does not exist, and that case creates it at the top,
            // permanent.
            toolbar = bars.GetItem(Word::TextArg(kToolbar));
        } catch (const _com_error&) {
            toolbar = bars.Add(Word::TextArg(kToolbar), I4(msoBarTop), Word::vtMissing(), Bool(false));
            Note("add toolbar");
        }
        addButton(toolbar, u"BT_One", u"One");
        addButton(toolbar, u"BT_Two", u"Two");
        // A nested operation: the context is already switched and stays so.
        setState(true);
        toolbar.PutVisible(VARIANT_TRUE);

        CommandBarPtr menuBar;
        try {
            menuBar = bars.GetItem(Word::TextArg(kMenuBar));
        } catch (const _com_error&) {
            // Without a menu bar, only the toolbar is set up.
            Note("no menu bar");
            return;
        }
        try {
            CommandBarControlsPtr top = menuBar.GetControls();
            const long n = top.GetCount();
            // The popup goes two places from the end, but never before the first: with 8 top
            // controls it is inserted before 6, with 2 before 1.
            CommandBarPopupPtr menu = popup(menuBar, top, u"BT_Menu", u"Bars Test", I4(std::max(n - 2, 1L)));
            CommandBarPopupPtr sub = popup(menuBar, menu.GetControls(), u"BT_Sub", u"More", Word::vtMissing());
            addItem(menuBar, menu, u"BT_Item", u"Item");
            addItem(menuBar, sub, u"BT_Deep", u"Deep item");
        } catch (const _com_error& e) {
            Note("error " + std::to_string(e.Error()) + " in menu");
        }
    }

    // Finds every tracked control again by its tag and listens to the object found.
    void reconnect()
    {
        // Logged on each call, so a test can count how often controls were lost.
        Note("reconnect");
        try {
            CommandBarsPtr bars = app_.GetCommandBars();
            CommandBarPtr toolbar = bars.GetItem(Word::TextArg(kToolbar));
            CommandBarPtr menuBar = bars.GetItem(Word::TextArg(kMenuBar));
            for (auto& r : records_) {
                // Each record is searched for on the bar it was made on, searching submenus only
                // for menu items.
                const CommandBarPtr& bar = r->onMenu ? menuBar : toolbar;
                CommandBarButtonPtr found(static_cast<IUnknown*>(
                    bar.FindControl(Word::vtMissing(), Word::vtMissing(), Word::TextArg(r->tag), Word::vtMissing(),
                                    r->onMenu ? Bool(true) : Word::vtMissing())
                        .GetInterfacePtr()));
                // A control that is not found keeps its old object and stays advised as before.
                if (!found) continue;
                r->unadvise();
                r->control = found;
                r->advise();
            }
        } catch (const _com_error&) {
        }
    }

    Word::_ApplicationPtr app_;
    CComPtr<Word::Template> template_;
    std::vector<std::unique_ptr<Record>> records_;
};

// The user's add-in key that the entries below write into.
#define ADDIN_KEY u"Software\\Microsoft\\Office\\Word\\Addins\\QelWordTest.BarsAddIn"

constexpr com::ServerClass kClasses[] = {
    {&CLSID_BarsAddIn, u"Bars add-in", u"QelWordTest.BarsAddIn", nullptr, u"Apartment", nullptr,
     &com::CreatorOf<BarsAddIn>},
};

// LoadBehavior 3 has the word processor load the add-in at startup; both entries are written to
// the current user's hive.
constexpr com::ServerRegistryEntry kExtraEntries[] = {
    {com::RegistryRoot::CurrentUser, ADDIN_KEY, u"FriendlyName", REG_SZ, u"Bars add-in", 0, true},
    {com::RegistryRoot::CurrentUser, ADDIN_KEY, u"LoadBehavior", REG_DWORD, nullptr, 3, true},
};

com::ServerModule g_module({kClasses, nullptr, {}, kExtraEntries});

}  // namespace

QEL_SERVER_ENTRY_POINTS(g_module)

extern "C" __attribute__((visibility("default"))) HRESULT BarsAddInLog(BSTR* lines)
{
    std::string text;
    // Each logged line ends with a newline, so an empty log gives an empty string.
    for (const std::string& line : Log()) text += line + "\n";
    const std::u16string wide = win::Utf8ToWide(text);
    *lines = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    return S_OK;
}

// Clears only the in-process log; the QEL_TEST_BARS_LOG file is left as it is.
extern "C" __attribute__((visibility("default"))) void BarsAddInClear() { Log().clear(); }

// An outermost operation of the connected add-in: every tracked control enabled or
// disabled. The number of controls set, or -1 when the add-in is not connected.
extern "C" __attribute__((visibility("default"))) int BarsAddInSetState(int enabled)
{
    // Each call is its own outermost operation, so it switches the context and switches it back.
    return g_connected ? g_connected->setState(enabled != 0) : -1;
}
