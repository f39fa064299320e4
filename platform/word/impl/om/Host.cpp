// The Application as a program: its main window and its entry in the running object
// table, the COM add-ins it loads and shuts down, Quit, the prompts of Save and Close,
// printing's first step, the built-in dialogs, the customization context and the VBA
// project of a document.
#include <algorithm>
#include <string>

#include "om/Objects.h"
#include "win/commdlg.h"
#include "win/registry.h"
#include "win/text.h"

namespace word {

using namespace AddInDesignerObjects;

namespace {

// Process-wide hosting set through SetControlHosting. While it is set, display and closeWith hand
// a document's controls to it instead of the document's own displayControls.
ControlHosting* g_hosting = nullptr;

// WM_USER + 18: "enter the running object table", as clients that look for a running
// word processor ask it.
constexpr UINT kRegisterActive = WM_USER + 18;
constexpr char16_t kMainClass[] = u"OpusApp";
constexpr char16_t kDocumentClass[] = u"_WwG";

// Handles only kRegisterActive and passes every other message on. The Application comes from the
// window's user data, which FinalConstruct sets; while that is zero the message is dropped.
LRESULT MainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kRegisterActive) {
        if (auto* app = reinterpret_cast<AppObj*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))) app->registerActive();
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// A right click that a control's window passed up to the document's window takes the
// path of a right click into the text.
LRESULT DocumentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CONTEXTMENU) {
        // The Application is read from the parent, the main window, because only the main window
        // carries it in its user data.
        auto* app = reinterpret_cast<AppObj*>(GetWindowLongPtrW(GetParent(hwnd), GWLP_USERDATA));
        if (!app || app->ended()) return 0;
        for (auto& d : app->documents()) {
            // Only a live document whose window is this one gets the right click; with none, the
            // message is still swallowed.
            if (d->alive() && d->window() == hwnd) {
                app->rightClick(d);
                break;
            }
        }
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void EnsureClasses()
{
    // The classes carry the default procedure; each Application's windows get this
    // module's procedure afterwards, so two copies of this code never call each other.
    static const bool registered = [] {
        for (const char16_t* name : {kMainClass, kDocumentClass}) {
            WNDCLASSW wc{};
            wc.lpfnWndProc = DefWindowProcW;
            wc.lpszClassName = name;
            RegisterClassW(&wc);
        }
        return true;
    }();
    (void)registered;
}

std::string Narrow(std::u16string_view text) { return win::WideToUtf8(std::u16string(text)); }

// Returns null for a _Document that is not in this Application's list, which the test hooks below
// turn into E_INVALIDARG.
DocObj* FindDocument(AppObj& app, _Document* doc)
{
    for (auto& d : app.documents()) {
        if (static_cast<_Document*>(d.p) == doc) return d;
    }
    return nullptr;
}

// Gives 0 for a missing value, another type or another size, so an add-in without a LoadBehavior
// reads as 0 and is listed but not loaded.
DWORD ReadNumber(HKEY key, const char16_t* name)
{
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof value)
        return 0;
    return value;
}

// ---------------------------------------------------------------------------------------
// COM add-ins

// The custom argument of every call to an add-in: an empty vector of variants, never null.
class CustomArgument {
public:
    // Creates a zero-length vector of variants. get hands out the array pointer's address, as the
    // add-in calls take SAFEARRAY**. Each call site builds a temporary that is destroyed at the
    // end of that call's statement.
    CustomArgument() : array_(SafeArrayCreateVector(VT_VARIANT, 0, 0)) {}
    ~CustomArgument() { SafeArrayDestroy(array_); }
    CustomArgument(const CustomArgument&) = delete;
    CustomArgument& operator=(const CustomArgument&) = delete;
    SAFEARRAY** get() { return &array_; }

private:
    SAFEARRAY* array_;
};

class COMAddInObj : public Disp<Office::COMAddIn> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<COMAddInObj, Office::COMAddIn>(),
        com::Entry<COMAddInObj, Office::COMAddIn, IDispatch>(),
    };
    // keep_ holds a reference on the Application for as long as this object lives, while app_ is
    // the pointer its methods call through.
    COMAddInObj(AppObj* app, std::shared_ptr<AddInEntry> entry)
        : app_(app), keep_(static_cast<_Application*>(app)), entry_(std::move(entry)) {}

    HRESULT STDMETHODCALLTYPE get_Description(BSTR* prop) override
    {
        if (app_->ended()) return RPC_E_DISCONNECTED;
        return Guard([&] { return OutText(entry_->description, prop); });
    }
    HRESULT STDMETHODCALLTYPE get_ProgId(BSTR* prop) override
    {
        if (app_->ended()) return RPC_E_DISCONNECTED;
        return Guard([&] { return OutText(entry_->progId, prop); });
    }
    HRESULT STDMETHODCALLTYPE get_Connect(VARIANT_BOOL* prop) override
    {
        // The out value is cleared before the ended check, so a disconnected caller still reads
        // false.
        if (!prop) return E_POINTER;
        *prop = VARIANT_FALSE;
        if (app_->ended()) return RPC_E_DISCONNECTED;
        *prop = entry_->connected() ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Connect(VARIANT_BOOL prop) override
    {
        return Guard([&]() -> HRESULT {
            if (app_->ended()) return RPC_E_DISCONNECTED;
            // A nonzero value connects as after start-up. connect returns S_OK at once for an
            // add-in that is already connected.
            if (prop) return app_->connect(*entry_, ext_cm_AfterStartup);
            // A user's disconnection: no OnBeginShutdown.
            app_->disconnect(*entry_, ext_dm_UserClosed, false);
            return S_OK;
        });
    }

private:
    AppObj* app_;
    CComPtr<_Application> keep_;
    std::shared_ptr<AddInEntry> entry_;
};

class COMAddInsObj : public Disp<Office::COMAddIns> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<COMAddInsObj, Office::COMAddIns>(),
        com::Entry<COMAddInsObj, Office::COMAddIns, IDispatch>(),
    };
    explicit COMAddInsObj(AppObj* app) : app_(app), keep_(static_cast<_Application*>(app)) {}

    HRESULT STDMETHODCALLTYPE get_Count(long* prop) override
    {
        if (!prop) return E_POINTER;
        *prop = 0;
        if (app_->ended()) return RPC_E_DISCONNECTED;
        *prop = static_cast<long>(app_->addIns().size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Item(VARIANT* Index, Office::COMAddIn** prop) override
    {
        return Guard([&]() -> HRESULT {
            if (!prop) return E_POINTER;
            *prop = nullptr;
            if (app_->ended()) return RPC_E_DISCONNECTED;
            auto& list = app_->addIns();
            // A numeric index counts from 1: with three add-ins, 1 to 3 are accepted and 0 or 4
            // give E_INVALIDARG. Any other index is read as text and matched against each ProgId
            // with SameName.
            if (const auto index = IndexArg(Index)) {
                if (*index < 1 || static_cast<size_t>(*index) > list.size()) return E_INVALIDARG;
                return Make<COMAddInObj>(prop, app_, list[*index - 1]);
            }
            std::u16string name;
            if (FAILED(OptText(Index, &name))) return E_INVALIDARG;
            for (auto& entry : list) {
                if (model::SameName(entry->progId, name)) return Make<COMAddInObj>(prop, app_, entry);
            }
            return E_INVALIDARG;
        });
    }

private:
    AppObj* app_;
    CComPtr<_Application> keep_;
};

// ---------------------------------------------------------------------------------------
// Dialogs

class DialogObj : public Disp<Dialog> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<DialogObj, Dialog>(),
        com::Entry<DialogObj, Dialog, IDispatch>(),
    };
    DialogObj(AppObj* app, long number) : app_(app), keep_(static_cast<_Application*>(app)), number_(number) {}

    // Shows nothing. It traces the call and returns the result that SetDialogResult stored for
    // this number, or -1 when none was stored.
    HRESULT STDMETHODCALLTYPE Show(VARIANT*, long* prop) override
    {
        return Guard([&]() -> HRESULT {
            if (app_->ended()) return RPC_E_DISCONNECTED;
            app_->trace("dialog " + std::to_string(number_) + " shown");
            const auto found = app_->dialogResults_.find(number_);
            if (prop) *prop = found == app_->dialogResults_.end() ? -1 : found->second;
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE Update() override
    {
        return Guard([&]() -> HRESULT {
            if (app_->ended()) return RPC_E_DISCONNECTED;
            app_->trace("dialog " + std::to_string(number_) + " updated");
            return S_OK;
        });
    }

private:
    AppObj* app_;
    CComPtr<_Application> keep_;
    long number_;
};

class DialogsObj : public Disp<Dialogs> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<DialogsObj, Dialogs>(),
        com::Entry<DialogsObj, Dialogs, IDispatch>(),
    };
    explicit DialogsObj(AppObj* app) : app_(app), keep_(static_cast<_Application*>(app)) {}
    HRESULT STDMETHODCALLTYPE Item(long Index, Dialog** prop) override
    {
        // A null prop gives E_POINTER. Otherwise the comma expression clears *prop and returns
        // RPC_E_DISCONNECTED. Any number is accepted and makes a DialogObj.
        if (app_->ended()) return prop ? (*prop = nullptr, RPC_E_DISCONNECTED) : E_POINTER;
        return Make<DialogObj>(prop, app_, Index);
    }

private:
    AppObj* app_;
    CComPtr<_Application> keep_;
};

// ---------------------------------------------------------------------------------------
// Global templates

class AddInObj : public Disp<AddIn> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<AddInObj, AddIn>(),
        com::Entry<AddInObj, AddIn, IDispatch>(),
    };
    explicit AddInObj(TemplateObj* t) : template_(t) {}
    HRESULT STDMETHODCALLTYPE get_Name(BSTR* prop) override { return Guard([&] { return OutText(template_->name(), prop); }); }

private:
    CComPtr<TemplateObj> template_;
};

class AddInsObj : public Disp<AddIns> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<AddInsObj, AddIns>(),
        com::Entry<AddInsObj, AddIns, IDispatch>(),
    };
    explicit AddInsObj(AppObj* app) : app_(app), keep_(static_cast<_Application*>(app)) {}
    HRESULT STDMETHODCALLTYPE Add(BSTR FileName, VARIANT*, AddIn** prop) override
    {
        return Guard([&]() -> HRESULT {
            if (!prop) return E_POINTER;
            *prop = nullptr;
            if (app_->ended()) return RPC_E_DISCONNECTED;
            const std::u16string path = TextOf(FileName);
            // An empty or missing file name is refused before loadTemplate is asked.
            if (path.empty()) return E_INVALIDARG;
            TemplateObj* t = nullptr;
            const HRESULT hr = app_->loadTemplate(path, &t);
            if (FAILED(hr)) return hr;
            // loadTemplate gives a raw pointer; the AddInObj's CComPtr member takes its own
            // reference on the template.
            return Make<AddInObj>(prop, t);
        });
    }

private:
    AppObj* app_;
    CComPtr<_Application> keep_;
};

// ---------------------------------------------------------------------------------------
// The VBA project

class CodePaneObj : public Disp<VBIDE::_CodePane> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<CodePaneObj, VBIDE::_CodePane>(),
        com::Entry<CodePaneObj, VBIDE::_CodePane, IDispatch>(),
    };
    explicit CodePaneObj(DocObj* doc) : doc_(doc) {}
    // Records the requested selection in the trace and changes nothing.
    HRESULT STDMETHODCALLTYPE SetSelection(long StartLine, long StartColumn, long EndLine, long EndColumn) override
    {
        return Guard([&]() -> HRESULT {
            if (!doc_->alive()) return WDE_DELETED;
            doc_->app()->trace("vba SetSelection " + std::to_string(StartLine) + " " + std::to_string(StartColumn) + " " +
                               std::to_string(EndLine) + " " + std::to_string(EndColumn));
            return S_OK;
        });
    }

private:
    CComPtr<DocObj> doc_;
};

// Whether a line of code opens a procedure: "Sub", "Function" or "Property", after an
// optional "Public", "Private" or "Friend" and an optional "Static" (any case).
bool IsProcedureLine(const std::u16string& line)
{
    // word matches w case-insensitively; only ASCII capitals are lowered. The match must be
    // followed by a blank or the end of the line. On success at moves past the following blanks;
    // on failure at stays where it was. Example: "Subtotal = 1" fails on "sub" because 't'
    // follows.
    size_t at = line.find_first_not_of(u" \t");
    const auto word = [&](std::u16string_view w) {
        if (at == std::u16string::npos || line.size() - at < w.size()) return false;
        for (size_t i = 0; i < w.size(); ++i) {
            char16_t c = line[at + i];
            if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
            if (c != w[i]) return false;
        }
        const size_t end = at + w.size();
        if (end < line.size() && line[end] != u' ' && line[end] != u'\t') return false;
        at = line.find_first_not_of(u" \t", end);
        return true;
    };
    (void)(word(u"public") || word(u"private") || word(u"friend"));
    (void)word(u"static");
    return word(u"sub") || word(u"function") || word(u"property");
}

class CodeModuleObj : public Disp<VBIDE::_CodeModule> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<CodeModuleObj, VBIDE::_CodeModule>(),
        com::Entry<CodeModuleObj, VBIDE::_CodeModule, IDispatch>(),
    };
    explicit CodeModuleObj(DocObj* doc) : doc_(doc) {}

    HRESULT STDMETHODCALLTYPE AddFromString(BSTR String) override
    {
        return Guard([&]() -> HRESULT {
            if (!doc_->alive()) return WDE_DELETED;
            const std::u16string text = TextOf(String);
            std::vector<std::u16string> lines;
            std::u16string line;
            // CR, LF or CRLF each end a line, so "a\r\nb" gives "a" and "b", while "a\r\r" gives
            // "a" and an empty line.
            for (size_t i = 0; i < text.size(); ++i) {
                if (text[i] == u'\r' || text[i] == u'\n') {
                    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
                    lines.push_back(std::move(line));
                    line.clear();
                } else {
                    line += text[i];
                }
            }
            // A last line without a terminator is kept. Empty text gives one empty line, while
            // "a\n" gives only "a".
            if (!line.empty() || lines.empty()) lines.push_back(std::move(line));
            // As the word processor's code editor places it: in front of the module's first
            // procedure, at the end of a module without one (its declarations stay on top).
            auto& module = doc_->vbaLines_;
            // When SetVbaNextAdd has prepared lines, the module becomes exactly those lines and
            // the given text is not inserted. The prepared lines are reset, so only one call uses
            // them.
            if (doc_->vbaNextAdd_) {
                module = std::move(*doc_->vbaNextAdd_);
                doc_->vbaNextAdd_.reset();
            } else {
                // Inserted before the first procedure line, or at the end when there is none.
                // Example: adding "Dim x" to "Option Explicit", "Sub A()", "End Sub" puts it
                // second.
                const auto at = std::find_if(module.begin(), module.end(), IsProcedureLine);
                module.insert(at, lines.begin(), lines.end());
            }
            doc_->app()->trace("vba AddFromString " + Narrow(text));
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE DeleteLines(long StartLine, long Count) override
    {
        return Guard([&]() -> HRESULT {
            if (!doc_->alive()) return WDE_DELETED;
            auto& lines = doc_->vbaLines_;
            if (StartLine < 1 || Count < 1 || static_cast<size_t>(StartLine) > lines.size() ||
                static_cast<size_t>(Count) > lines.size() - static_cast<size_t>(StartLine) + 1)
                return E_INVALIDARG;
            lines.erase(lines.begin() + (StartLine - 1), lines.begin() + (StartLine - 1 + Count));
            doc_->app()->trace("vba DeleteLines " + std::to_string(StartLine) + " " + std::to_string(Count));
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE get_CountOfLines(long* prop) override
    {
        if (!prop) return E_POINTER;
        *prop = static_cast<long>(doc_->vbaLines_.size());
        return doc_->alive() ? S_OK : WDE_DELETED;
    }
    HRESULT STDMETHODCALLTYPE get_CodePane(VBIDE::_CodePane** prop) override { return Make<CodePaneObj>(prop, doc_.p); }
    HRESULT STDMETHODCALLTYPE get_Lines(long StartLine, long Count, BSTR* prop) override
    {
        if (!prop) return E_POINTER;
        *prop = nullptr;
        if (!doc_->alive()) return WDE_DELETED;
        const auto& lines = doc_->vbaLines_;
        // Count may be 0, which gives empty text, but StartLine must still name an existing line,
        // so every call on an empty module is refused.
        if (StartLine < 1 || Count < 0 || static_cast<size_t>(StartLine) > lines.size() ||
            static_cast<size_t>(Count) > lines.size() - static_cast<size_t>(StartLine) + 1)
            return E_INVALIDARG;
        std::u16string text;
        for (long i = 0; i < Count; ++i) {
            // Lines are joined with CRLF and no separator follows the last one.
            if (i) text += u"\r\n";
            text += lines[static_cast<size_t>(StartLine - 1 + i)];
        }
        return OutText(text, prop);
    }

private:
    CComPtr<DocObj> doc_;
};

class VBComponentObj : public Disp<VBIDE::_VBComponent> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<VBComponentObj, VBIDE::_VBComponent>(),
        com::Entry<VBComponentObj, VBIDE::_VBComponent, IDispatch>(),
    };
    explicit VBComponentObj(DocObj* doc) : doc_(doc) {}
    HRESULT STDMETHODCALLTYPE get_CodeModule(VBIDE::_CodeModule** prop) override
    {
        return Make<CodeModuleObj>(prop, doc_.p);
    }

private:
    CComPtr<DocObj> doc_;
};

// One component: the document's own module.
class VBComponentsObj : public Disp<VBIDE::_VBComponents> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<VBComponentsObj, VBIDE::_VBComponents>(),
        com::Entry<VBComponentsObj, VBIDE::_VBComponents, IDispatch>(),
    };
    explicit VBComponentsObj(DocObj* doc) : doc_(doc) {}
    HRESULT STDMETHODCALLTYPE Item(VARIANT* Index, VBIDE::_VBComponent** prop) override
    {
        if (!prop) return E_POINTER;
        *prop = nullptr;
        if (!doc_->alive()) return WDE_DELETED;
        // Only an index that IndexArg reads as 1 names the single component; anything else,
        // including one it does not read as a number, gives E_INVALIDARG.
        if (IndexArg(Index).value_or(0) != 1) return E_INVALIDARG;
        return Make<VBComponentObj>(prop, doc_.p);
    }

private:
    CComPtr<DocObj> doc_;
};

class VBProjectObj : public Disp<VBIDE::VBProject> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<VBProjectObj, VBIDE::VBProject>(),
        com::Entry<VBProjectObj, VBIDE::VBProject, IDispatch>(),
    };
    explicit VBProjectObj(DocObj* doc) : doc_(doc) {}
    HRESULT STDMETHODCALLTYPE get_VBComponents(VBIDE::_VBComponents** prop) override
    {
        return Make<VBComponentsObj>(prop, doc_.p);
    }

private:
    CComPtr<DocObj> doc_;
};

}  // namespace

// The first query gets the size in bytes, and a value under 2 bytes or not REG_SZ gives empty
// text. The buffer holds size / 2 characters and trailing NULs are trimmed: 12 bytes holding
// "Hello" and its NUL become "Hello".
std::u16string ReadRegistryText(HKEY key, const char16_t* name)
{
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ || size < 2)
        return {};
    std::u16string value(size / 2, u'\0');
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size) != ERROR_SUCCESS)
        return {};
    while (!value.empty() && value.back() == 0) value.pop_back();
    return value;
}

void SetControlHosting(ControlHosting* hosting) { g_hosting = hosting; }
ControlHosting* GetControlHosting() { return g_hosting; }

HWND CreateDocumentWindow(HWND main)
{
    EnsureClasses();
    // An A4 page at 96 dots per inch.
    HWND window = CreateWindowExW(0, kDocumentClass, u"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 794, 1123,
                                  main, nullptr, nullptr, nullptr);
    if (window) SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DocumentProc));
    return window;
}

bool AskSavePath(HWND owner, const std::u16string& name, std::u16string& path)
{
    // A name without a dot gets ".doc". The buffer is padded with NULs to at least 1024
    // characters, or one past the name, so the dialog has room for the chosen path: "Report"
    // becomes "Report.doc" in 1024 characters.
    std::u16string buffer = name;
    if (buffer.find(u'.') == std::u16string::npos) buffer += u".doc";
    buffer.resize(std::max<size_t>(buffer.size() + 1, 1024), u'\0');
    // Name and pattern pairs separated by NULs; the literal's own terminator supplies the NUL that
    // ends the list.
    static constexpr char16_t kFilter[] = u"Word Document (*.doc)\0*.doc\0Document Template (*.dot)\0*.dot\0";
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = kFilter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = static_cast<DWORD>(buffer.size());
    ofn.lpstrDefExt = u"doc";
    ofn.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
    // False when the user cancels or the dialog fails; the path is read up to the first NUL.
    if (!GetSaveFileNameW(&ofn)) return false;
    path.assign(buffer.c_str());
    return !path.empty();
}

// ---------------------------------------------------------------------------------------
// The Application's start, its add-ins and its end

HRESULT AppObj::FinalConstruct()
{
    EnsureClasses();
    mainWindow_ = CreateWindowExW(0, kMainClass, nullptr, WS_OVERLAPPED, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
    if (!mainWindow_) return E_FAIL;
    // The user data is set before the procedure, so MainProc always finds the Application once it
    // handles messages.
    SetWindowLongPtrW(mainWindow_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(mainWindow_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MainProc));
    // Add-ins load after the main window exists.
    loadAddIns();
    return S_OK;
}

void AppObj::registerActive()
{
    // A nonzero cookie means already registered, so only the first message registers. After Quit
    // nothing registers. A failed registration leaves the cookie 0, so a later message tries
    // again.
    if (ended_ || rotCookie_) return;
    if (FAILED(RegisterActiveObject(static_cast<_Application*>(this), CLSID_Application, ACTIVEOBJECT_STRONG, &rotCookie_)))
        rotCookie_ = 0;
}

void AppObj::display(DocObj* doc)
{
    if (ControlHosting* hosting = GetControlHosting()) {
        doc->setDisplayed();
        hosting->ActivateControls(*doc);
        return;
    }
    (void)doc->displayControls();
}

void AppObj::loadAddIns()
{
    static constexpr char16_t kAddIns[] = u"Software\\Microsoft\\Office\\Word\\Addins";
    std::vector<std::shared_ptr<AddInEntry>> toLoad;
    // Machine keys are read before user keys, so the duplicate check below keeps the machine's
    // entry.
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(root, kAddIns, 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
        // Enumeration stops at the first error, which includes running out of keys. A name is at
        // most 255 characters plus its NUL.
        for (DWORD i = 0;; ++i) {
            OLECHAR name[256] = {};
            DWORD length = 256;
            if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            const std::u16string progId(name, std::min<DWORD>(length, 255));
            // The machine's registration wins over a user's of the same add-in.
            if (std::any_of(addIns_.begin(), addIns_.end(),
                            [&](const auto& e) { return model::SameName(e->progId, progId); }))
                continue;
            HKEY sub = nullptr;
            if (RegOpenKeyExW(key, progId.c_str(), 0, KEY_READ, &sub) != ERROR_SUCCESS) continue;
            auto entry = std::make_shared<AddInEntry>();
            entry->progId = progId;
            entry->description = ReadRegistryText(sub, u"FriendlyName");
            const DWORD behaviour = ReadNumber(sub, u"LoadBehavior");
            RegCloseKey(sub);
            addIns_.push_back(entry);
            // Both low bits must be set: values 3 or 11 load at start-up, while 1, 2 or a missing
            // value only list the add-in.
            if ((behaviour & 3u) == 3u) toLoad.push_back(entry);
        }
        RegCloseKey(key);
    }
    // A failed connect is ignored here. It leaves the entry's object null, so the two notification
    // loops skip that add-in.
    for (auto& entry : toLoad) connect(*entry, ext_cm_Startup);
    // Every add-in hears that the set is complete, then that start-up is.
    for (auto& entry : toLoad) {
        // Every connect finishes before any OnAddInsUpdate, and every update before any
        // OnStartupComplete.
        if (CComPtr<_IDTExtensibility2> ext = entry->object) ext->OnAddInsUpdate(CustomArgument().get());
    }
    for (auto& entry : toLoad) {
        if (CComPtr<_IDTExtensibility2> ext = entry->object) ext->OnStartupComplete(CustomArgument().get());
    }
}

HRESULT AppObj::connect(AddInEntry& entry, long mode)
{
    // An add-in that is already connected gets no second OnConnection. Otherwise the ProgId leads
    // to a CLSID, an in-process instance and its extensibility interface, and any failure on the
    // way is returned.
    if (entry.connected()) return S_OK;
    CLSID clsid{};
    HRESULT hr = CLSIDFromProgID(entry.progId.c_str(), &clsid);
    if (FAILED(hr)) return hr;
    CComPtr<IUnknown> unknown;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&unknown));
    if (FAILED(hr)) return hr;
    CComPtr<_IDTExtensibility2> ext;
    hr = unknown->QueryInterface(IID__IDTExtensibility2, reinterpret_cast<void**>(&ext));
    if (FAILED(hr)) return hr;
    std::shared_ptr<AddInEntry> shared;
    // Finds the list's own shared pointer to this entry, so the COMAddIn given to OnConnection
    // shares the entry with the list.
    for (auto& e : addIns_) {
        if (e.get() == &entry) shared = e;
    }
    CComPtr<Office::COMAddIn> instance;
    hr = Make<COMAddInObj>(&instance, this, shared);
    if (FAILED(hr)) return hr;
    hr = ext->OnConnection(static_cast<_Application*>(this), static_cast<ext_ConnectMode>(mode), instance,
                           CustomArgument().get());
    if (FAILED(hr)) return hr;
    // The object is stored only after OnConnection succeeds, so an add-in that fails it stays
    // disconnected.
    entry.object = ext;
    return S_OK;
}

void AppObj::disconnect(AddInEntry& entry, long mode, bool beginShutdown)
{
    // Does nothing for an add-in that is not connected. OnBeginShutdown comes only when
    // beginShutdown is true, which only Quit asks for, and the object is cleared after
    // OnDisconnection.
    CComPtr<_IDTExtensibility2> ext = entry.object;
    if (!ext) return;
    if (beginShutdown) ext->OnBeginShutdown(CustomArgument().get());
    ext->OnDisconnection(static_cast<ext_DisconnectMode>(mode), CustomArgument().get());
    entry.object = nullptr;
}

HRESULT AppObj::Quit(VARIANT* SaveChanges, VARIANT*, VARIANT*)
{
    return Guard([&]() -> HRESULT {
        if (ended_) return RPC_E_DISCONNECTED;
        long save = wdPromptToSaveChanges;
        // A missing SaveChanges means prompting; closeWith refuses values outside the three
        // choices.
        if (FAILED(OptLong(SaveChanges, wdPromptToSaveChanges, &save))) return E_INVALIDARG;
        CComPtr<_Application> keep(static_cast<_Application*>(this));
        // A copy, because each closeWith removes its document from documents_ while the loop runs.
        const auto documents = documents_;
        for (auto& doc : documents) {
            if (!doc->alive()) continue;
            // A cancelled or failed close stops Quit before anything is torn down; documents
            // already closed stay closed.
            if (FAILED(doc->closeWith(save))) return WDE_CMD_FAILED;
        }
        // Order: the Quit event, then each add-in's shutdown and disconnection, then leaving the
        // running object table, then ending.
        fire(DISPID_AppQuit, {});
        const auto addIns = addIns_;
        for (auto& entry : addIns) disconnect(*entry, ext_dm_HostShutdown, true);
        // The cookie is cleared before the revoke, so registerActive cannot act on a stale one.
        if (const DWORD cookie = rotCookie_) {
            rotCookie_ = 0;
            RevokeActiveObject(cookie, nullptr);
        }
        // From here on the methods that check ended_ answer RPC_E_DISCONNECTED.
        ended_ = true;
        EndCommandBars(*this);
        if (mainWindow_ && IsWindow(mainWindow_)) DestroyWindow(mainWindow_);
        mainWindow_ = nullptr;
        // Drops the reference the user's hold took. keep, above, keeps this object alive until the
        // lambda returns.
        if (heldByUser_) {
            heldByUser_ = false;
            UserHeldApplications().erase(this);
            static_cast<_Application*>(this)->Release();
        }
        return S_OK;
    });
}

HRESULT AppObj::get_COMAddIns(Office::COMAddIns** prop)
{
    if (ended_) return prop ? (*prop = nullptr, RPC_E_DISCONNECTED) : E_POINTER;
    return Make<COMAddInsObj>(prop, this);
}

HRESULT AppObj::get_Dialogs(Dialogs** prop)
{
    if (ended_) return prop ? (*prop = nullptr, RPC_E_DISCONNECTED) : E_POINTER;
    return Make<DialogsObj>(prop, this);
}

HRESULT AppObj::get_AddIns(AddIns** prop)
{
    if (ended_) return prop ? (*prop = nullptr, RPC_E_DISCONNECTED) : E_POINTER;
    return Make<AddInsObj>(prop, this);
}

HRESULT AppObj::get_CustomizationContext(IDispatch** prop)
{
    return Guard([&]() -> HRESULT {
        if (!prop) return E_POINTER;
        *prop = nullptr;
        if (ended_) return RPC_E_DISCONNECTED;
        // Without a context set, what normal() returns is given. Either way the caller gets its
        // own reference.
        TemplateObj* t = context_ ? context_.p : normal();
        *prop = t;
        t->AddRef();
        return S_OK;
    });
}

HRESULT AppObj::put_CustomizationContext(IDispatch* prop)
{
    return Guard([&]() -> HRESULT {
        if (ended_) return RPC_E_DISCONNECTED;
        CComPtr<Template> asked;
        if (!prop || FAILED(prop->QueryInterface(IID_Template, reinterpret_cast<void**>(&asked)))) return E_INVALIDARG;
        normal();
        for (auto& t : templates()) {
            // Compared by the Template pointer that QueryInterface gave, so only one of this
            // Application's templates() can match.
            if (static_cast<Template*>(t.p) != asked.p) continue;
            context_ = t.p;
            trace("context := " + Narrow(t->fullName()));
            return S_OK;
        }
        // Only a template this Application loaded can hold its customizations.
        return E_INVALIDARG;
    });
}

HRESULT AppObj::put_ShowVisualBasicEditor(VARIANT_BOOL prop)
{
    return Guard([&]() -> HRESULT {
        if (ended_) return RPC_E_DISCONNECTED;
        trace(std::string("vba ShowVisualBasicEditor ") + (prop ? "true" : "false"));
        return S_OK;
    });
}

// One result per dialog number; a later call replaces it. Show returns it.
HRESULT AppObj::SetDialogResult(long n, long result)
{
    return Guard([&] {
        dialogResults_[n] = result;
        return S_OK;
    });
}

// While set, get_VBProject returns WDE_VBA_REFUSED.
HRESULT AppObj::SetVbaRefused(_Document* doc, VARIANT_BOOL refused)
{
    DocObj* d = FindDocument(*this, doc);
    if (!d) return E_INVALIDARG;
    d->vbaRefused_ = refused != 0;
    return S_OK;
}

HRESULT AppObj::SetVbaNextAdd(_Document* doc, BSTR lines)
{
    return Guard([&]() -> HRESULT {
        DocObj* d = FindDocument(*this, doc);
        if (!d) return E_INVALIDARG;
        const std::u16string text = TextOf(lines);
        std::vector<std::u16string> module;
        // Splits on LF only: "a\r\nb" gives "a\r" and "b". A final LF adds no empty line, and
        // empty text gives an empty module.
        for (size_t from = 0; from < text.size();) {
            size_t end = text.find(u'\n', from);
            if (end == std::u16string::npos) end = text.size();
            module.emplace_back(text.substr(from, end - from));
            from = end + 1;
        }
        d->vbaNextAdd_ = std::move(module);
        return S_OK;
    });
}

HRESULT AppObj::VbaLines(_Document* doc, BSTR* lines)
{
    return Guard([&]() -> HRESULT {
        DocObj* d = FindDocument(*this, doc);
        if (!d) return E_INVALIDARG;
        std::u16string text;
        // Each line is followed by LF, so passing this text to SetVbaNextAdd gives back the same
        // lines when none of them holds an LF.
        for (const auto& line : d->vbaLines_) text += line + u"\n";
        return OutText(text, lines);
    });
}

HRESULT AppObj::MainWindow(LONG_PTR* hwnd)
{
    if (!hwnd) return E_POINTER;
    *hwnd = reinterpret_cast<LONG_PTR>(mainWindow_);
    return S_OK;
}

// ---------------------------------------------------------------------------------------
// The document's part

HRESULT DocObj::closeWith(long save)
{
    // A closed or detached document gives WDE_DELETED, and a save choice other than the three is
    // refused before any event fires.
    if (closed_ || !app_) return WDE_DELETED;
    if (save != wdDoNotSaveChanges && save != wdSaveChanges && save != wdPromptToSaveChanges) return E_INVALIDARG;
    // Holds the document, because handlers, app->remove or shutdown may release every other
    // reference.
    CComPtr<DocObj> keep(this);
    AppObj* app = app_;
    VARIANT_BOOL cancel = VARIANT_FALSE;
    CComVariant cancelArg;
    cancelArg.vt = VT_BYREF | VT_BOOL;
    cancelArg.pboolVal = &cancel;
    app->fire(DISPID_AppDocumentBeforeClose, {CComVariant(static_cast<IDispatch*>(this)), cancelArg});
    cancelArg.vt = VT_EMPTY;
    // Any handler that set the flag stops the close.
    if (cancel) return WDE_CMD_FAILED;
    // A handler that closed the document itself has done the work.
    if (closed_) return S_OK;
    bool doSave = save == wdSaveChanges;
    if (save == wdPromptToSaveChanges) {
        // Starts true, so a get_Saved that fails skips the prompt.
        VARIANT_BOOL saved = VARIANT_TRUE;
        get_Saved(&saved);
        if (!saved) {
            const std::u16string text = u"Do you want to save the changes you made to " + name_ + u"?";
            const int answer = MessageBoxW(app->mainWindow(), text.c_str(), u"Word", MB_YESNOCANCEL | MB_ICONEXCLAMATION);
            // Cancel, or a box that could not be shown, stops the close.
            if (answer != IDYES && answer != IDNO) return WDE_CMD_FAILED;
            doSave = answer == IDYES;
        }
    }
    if (doSave) {
        const HRESULT hr = Save();
        if (FAILED(hr)) return hr;
        // A handler run during Save may have closed the document.
        if (closed_) return S_OK;
    }
    // Order: controls are closed, the document leaves the list and shuts down, and only then does
    // DocumentChange fire.
    if (ControlHosting* hosting = GetControlHosting()) hosting->CloseControls(*this);
    app->remove(this);
    shutdown();
    app->fire(DISPID_AppDocumentChange, {});
    return S_OK;
}

HRESULT DocObj::get_VBProject(VBIDE::VBProject** prop)
{
    if (!prop) return E_POINTER;
    *prop = nullptr;
    if (closed_) return WDE_DELETED;
    // A closed document gives WDE_DELETED before a refusal set through SetVbaRefused is checked.
    if (vbaRefused_) return WDE_VBA_REFUSED;
    return Make<VBProjectObj>(prop, this);
}

}  // namespace word
