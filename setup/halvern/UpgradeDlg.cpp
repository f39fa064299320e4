/*
 * Runs the upgrade program: RunHalvern creates the modeless upgrade window and pumps its messages
 * until Close posts a quit. A click on Upgrade runs the whole sequence on that thread in
 * OnUpgrade. It checks the installed add-in, asks for a language in a modal list, writes it, has
 * installer_ copy files and templates, and may repair templates through a COM server. It then
 * writes a RunOnce command and offers a restart. hwnd_ is the shared state: WM_DESTROY clears it,
 * and every method that writes to the window checks it, so the sequence goes on if Close arrives
 * through OnReparingTemplate's message loop.
 */
#include "UpgradeDlg.h"

#include <array>
#include <vector>

#include "com/combase.h"
#include "com/ocidl.h"
#include "ole/ole2.h"
#include "settings/SettingsKey.h"
#include "win/commctrl.h"
#include "win/icon.h"
#include "win/module.h"
#include "win/sync.h"
#include "win/text.h"
#include "win/token.h"
#include "win/version.h"
#include "win/window.h"

namespace halvern {

// Used as the window title, as a progress line and as the caption of the restart box.
const char kTitle[] = "Zeltrava Dovrant 7.0 Service Release 1";

namespace {

constexpr char kAddinProgId[] = "TavWordAddin.TavWordAddinObject.1";
constexpr char kRepairProgId[] = "TavOfficeTools.TavRepairTmpl.1";
constexpr char kRunOnceKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce\\";
// The add-in's versionHigh must equal this exactly; any other value ends the upgrade as an unknown
// installation.
constexpr uint32_t kSupportedAddin = 0x00020000u;

// A row's index here is the value written as Language, so changing the order changes what is
// stored.
constexpr std::array<const char16_t*, 8> kLanguages = {u"English", u"French",   u"German",  u"Italian",
                                                        u"Spanish", u"Japanese", u"Chinese", u"Russian"};

// A failed call of the template phase: the phase ends with its one line.
struct ComFailure {
    HRESULT hr;
};

void Check(HRESULT hr)
{
    // Throwing at the first failed call skips every later step of UpgradeTemplates, unregistration
    // included.
    if (FAILED(hr)) throw ComFailure{hr};
}

// The settings key's SetValue on a key that must already exist.
class CRunOnceKey : public CSettingsKeyA {
public:
    CRunOnceKey() { value_ = kRunOnceKey; }
};

// The module comes from the address of RunHalvern, so the dialogs and icons load from whichever
// module holds this code.
HINSTANCE ProgramModule() { return GetModuleOfAddress(reinterpret_cast<const void*>(&RunHalvern)); }

void CenterOnWorkArea(HWND hwnd)
{
    RECT window{};
    RECT area{};
    // If either rectangle cannot be read, the window stays where it was created.
    if (!GetWindowRect(hwnd, &window) || !SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0)) return;
    const int width = window.right - window.left;
    const int height = window.bottom - window.top;
    // For example, a 400-wide window in a work area from 0 to 1280 goes to x = (1280 - 400) / 2 =
    // 440.
    SetWindowPos(hwnd, nullptr, area.left + (area.right - area.left - width) / 2,
                 area.top + (area.bottom - area.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The folder of the running program, with its trailing separator.
std::string ProgramFolder()
{
    std::vector<char> module(MAX_PATH + 1, 0);
    const DWORD length = GetModuleFileNameA(nullptr, module.data(), static_cast<DWORD>(module.size()));
    // A length equal to the buffer size means the path did not fit, and such a path becomes empty
    // instead of being used cut short.
    const std::string path(module.data(), length < module.size() ? length : 0);
    const size_t last = path.find_last_of("/\\");
    // With no separator the folder is empty, and WriteRunOnce's command names Trelvik.exe alone.
    return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

// regsvr32 on the repair server, waited for, so that the server is registered (or gone)
// before anything uses it; its answer is the creation's to find out.
void RunRegsvr32(const std::string& options, const std::string& path)
{
    DWORD exitCode = 0;
    // The path is quoted so that a folder with blanks stays one argument.
    setup::RunSystemProgram("regsvr32 " + options + " \"" + win::ModuleFileA(path) + "\"", exitCode);
}

}  // namespace

// CLanguageDlg

INT_PTR CLanguageDlg::DoModal(HWND owner)
{
    // language_ stays -1 unless EndWithSelection stores a row.
    language_ = -1;
    return DialogBoxParamA(ProgramModule(), MAKEINTRESOURCEA(IDD_LANGUAGE), owner, DialogProc,
                           reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK CLanguageDlg::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // self is null until WM_INITDIALOG stores the object in DWLP_USER, so command and notify
    // messages before that are left alone.
    auto* self = reinterpret_cast<CLanguageDlg*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        reinterpret_cast<CLanguageDlg*>(lParam)->OnInitDialog(hwnd);
        // The focus is the list's, set at start.
        return FALSE;
    case WM_COMMAND:
        if (!self) return FALSE;
        if (LOWORD(wParam) == IDOK) {
            // OK ends the dialog only when a row is selected; with none selected the dialog stays
            // open.
            self->EndWithSelection(hwnd);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(hwnd, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // A double-click on the list works like OK.
        if (self && header && header->idFrom == IDC_LANGUAGES && header->code == NM_DBLCLK) {
            self->EndWithSelection(hwnd);
            return TRUE;
        }
        return FALSE;
    }
    default:
        return FALSE;
    }
}

void CLanguageDlg::OnInitDialog(HWND hwnd)
{
    const HWND list = GetDlgItem(hwnd, IDC_LANGUAGES);
    // Full-row select lets a click anywhere on a row pick it.
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    RECT client{};
    GetClientRect(list, &client);
    LVCOLUMNW column{};
    column.mask = LVCF_WIDTH;
    // The one column spans the list's client area, since its header is hidden.
    column.cx = client.right - client.left;
    SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    for (size_t row = 0; row < kLanguages.size(); ++row) {
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = static_cast<int>(row);
        item.pszText = const_cast<LPWSTR>(kLanguages[row]);
        item.lParam = static_cast<LPARAM>(row);
        SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    SetFocus(list);
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    // Row 0 starts selected and focused, so OK at once picks the first language.
    SendMessageW(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state));
    SendMessageW(list, LVM_ENSUREVISIBLE, 0, FALSE);
}

bool CLanguageDlg::EndWithSelection(HWND hwnd)
{
    // A start of -1 asks for the first selected item, and the answer is -1 when none is selected;
    // the range check also keeps stray values out of language_.
    const LRESULT row = SendDlgItemMessageW(hwnd, IDC_LANGUAGES, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED);
    if (row < 0 || row >= static_cast<LRESULT>(kLanguages.size())) return false;
    language_ = static_cast<int>(row);
    EndDialog(hwnd, IDOK);
    return true;
}

// CUpgradeDlg

CUpgradeDlg::CUpgradeDlg() = default;

CUpgradeDlg::~CUpgradeDlg()
{
    // A failed template phase leaves the server connected until now.
    Disconnect();
    // After WM_DESTROY hwnd_ is null, so only a window still open at destruction is destroyed
    // here.
    if (hwnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
}

HWND CUpgradeDlg::Create()
{
    // The call returns at once; WM_INITDIALOG has already set hwnd_ by the time it returns.
    return CreateDialogParamA(ProgramModule(), MAKEINTRESOURCEA(IDD_UPGRADE), nullptr, DialogProc,
                              reinterpret_cast<LPARAM>(this));
}

bool CUpgradeDlg::PreTranslateMessage(MSG* msg)
{
    // IsDialogMessageW gives the modeless dialog Tab and Enter handling, and a message it handled
    // must not be dispatched again.
    return hwnd_ && IsDialogMessageW(hwnd_, msg);
}

INT_PTR CALLBACK CUpgradeDlg::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<CUpgradeDlg*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        reinterpret_cast<CUpgradeDlg*>(lParam)->OnInitDialog(hwnd);
        // TRUE lets the dialog manager give the default control the focus.
        return TRUE;
    case WM_COMMAND: {
        if (!self) return FALSE;
        const WORD id = LOWORD(wParam);
        if (id == IDC_UPGRADE && HIWORD(wParam) == BN_CLICKED) {
            self->OnUpgrade();
            return TRUE;
        }
        if (id == IDOK || id == IDCANCEL) {
            // Close destroys the window and posts its button id as the quit code, which RunHalvern
            // returns.
            DestroyWindow(hwnd);
            PostQuitMessage(id);
            return TRUE;
        }
        return FALSE;
    }
    case WM_DESTROY:
        // The sequence may still be running below this message: from now on it runs
        // without a window.
        if (self) self->hwnd_ = nullptr;
        // Clearing DWLP_USER keeps later messages from reaching the object.
        SetWindowLongPtrW(hwnd, DWLP_USER, 0);
        return FALSE;
    default:
        return FALSE;
    }
}

void CUpgradeDlg::OnInitDialog(HWND hwnd)
{
    hwnd_ = hwnd;
    CenterOnWorkArea(hwnd);
    const HINSTANCE module = ProgramModule();
    const int big = QEL_ICON_SIZE;
    // Both icon sizes are requested from the same IDI_HALVERN resource, the small one at half the
    // big size.
    const int small = QEL_ICON_SIZE / 2;
    HANDLE bigIcon = LoadImageW(module, MAKEINTRESOURCEW(IDI_HALVERN), IMAGE_ICON, big, big, LR_DEFAULTCOLOR);
    HANDLE smallIcon = LoadImageW(module, MAKEINTRESOURCEW(IDI_HALVERN), IMAGE_ICON, small, small, LR_DEFAULTCOLOR);
    SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon));
    SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon));
    SetWindowTextA(hwnd, kTitle);
    AddLine("This program will update Zeltrava Dovrant 7.0 to");
    AddLine(kTitle);
    AddLine("Click Upgrade to begin.");
}

void CUpgradeDlg::AddLine(const std::string& text)
{
    if (!hwnd_) return;
    // Setting the top index to the new line's index scrolls the list so the latest line shows.
    const LRESULT index = SendDlgItemMessageA(hwnd_, IDC_PROGRESS, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    if (index != LB_ERR) SendDlgItemMessageA(hwnd_, IDC_PROGRESS, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
}

void CUpgradeDlg::EnableUpgrade(bool enable) const
{
    if (hwnd_) EnableWindow(GetDlgItem(hwnd_, IDC_UPGRADE), enable ? TRUE : FALSE);
}

bool CUpgradeDlg::VerifyInstallation(bool& reenable)
{
    reenable = false;
    // A window of class OpusApp stops the upgrade, and only this failure enables Upgrade again,
    // because closing that window lets a new attempt succeed.
    if (FindWindowW(u"OpusApp", nullptr)) {
        AddLine("Please close Microsoft Word before upgrading");
        reenable = true;
        return false;
    }
    const std::string addin = setup::GetInprocServerPath(kAddinProgId);
    // The registered add-in path must name an existing file; no registration at all fails the same
    // way.
    if (addin.empty() || GetFileAttributesA(win::ModuleFileA(addin).c_str()) == INVALID_FILE_ATTRIBUTES) {
        AddLine("Installation not found");
        return false;
    }
    const setup::CInstallItem item("TavWordAddin.dll", true, kAddinProgId);
    if (item.versionHigh != kSupportedAddin) {
        AddLine("Unknown Installation");
        return false;
    }
    AddLine("Installation found");
    return true;
}

void CUpgradeDlg::OnUpgrade()
{
    // Upgrade is disabled before anything runs, so a click dispatched from the nested message loop
    // cannot start a second run.
    if (hwnd_) SendDlgItemMessageA(hwnd_, IDC_PROGRESS, LB_RESETCONTENT, 0, 0);
    EnableUpgrade(false);
    AddLine("Verifing installation...");

    bool reenable = false;
    if (!VerifyInstallation(reenable)) {
        AddLine("Unable to upgrade.");
        if (reenable) EnableUpgrade(true);
        return;
    }

    CLanguageDlg language;
    // GetActiveWindow makes the language list modal to whichever window is active, normally the
    // upgrade window.
    if (language.DoModal(GetActiveWindow()) != IDOK) {
        AddLine("You have to choose a language");
        AddLine("Unable to upgrade.");
        EnableUpgrade(true);
        return;
    }
    // A failed write of the language is reported, and the upgrade goes on.
    if (!WriteLanguage(static_cast<DWORD>(language.Language()))) AddLine("Failed to set language information");

    installer_.Prepare();
    AddLine("Upgrading application");
    // From here on a failure leaves Upgrade disabled.
    if (!installer_.CopyItems()) {
        AddLine("Failed to copy files");
        return;
    }
    if (installer_.CopyTemplatesFlag()) {
        AddLine("Copy templates");
        if (!installer_.CopyTemplates()) {
            AddLine("Failed to copy templates");
            return;
        }
    }
    if (installer_.UpgradeTemplatesFlag()) UpgradeTemplates();

    // The result of WriteRunOnce is not checked; the restart offer follows either way.
    WriteRunOnce();
    OfferRestart();
}

void CUpgradeDlg::UpgradeTemplates()
{
    AddLine("Upgrading templates");
    std::string server = setup::GetInprocServerPath(kRepairProgId);
    // With no registered repair server, the copy in the program source folder is registered for
    // this phase.
    if (server.empty()) server = installer_.ProgramSourceFolder() + "TavOfficeTools.dll";
    try {
        RunRegsvr32("/s", server);

        CComPtr<IUnknown> object;
        // An in-process server, a handler or a local server is accepted.
        Check(CoCreateInstance(CLSID_TavRepairTmpl, nullptr,
                               CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&object)));
        // OleRun puts the object into its running state before any method is called.
        Check(OleRun(object));
        // The result of QueryInterface is not checked; a null repair_ is turned into a failure
        // instead.
        object->QueryInterface(IID_ITavRepairTmpl, reinterpret_cast<void**>(&repair_));
        if (!repair_) Check(E_POINTER);

        LONG started = 0;
        Check(repair_->Initialize(&started));
        CComQIPtr<IConnectionPointContainer> container(repair_.p);
        if (!container) Check(E_NOINTERFACE);
        Check(container->FindConnectionPoint(IID__ITavRepairTmplEvents, &eventPoint_));
        // From here sink_ receives the server's events until Disconnect unadvises it, which needs
        // eventPoint_ and eventCookie_ kept.
        Check(eventPoint_->Advise(&sink_, &eventCookie_));

        CComBSTR first;
        // The first repair uses the server's own template path, which is shown before it runs.
        Check(repair_->get_TemplatePath(&first));
        AddLine("Template folder:");
        AddLine(win::WideToAnsi(first.m_str ? std::u16string_view(first.m_str) : std::u16string_view()));
        Check(repair_->RepairTemplates());
        AddLine("Done");

        // Set to 0 after the first repair, so only the folders repaired below run with this
        // setting.
        Check(repair_->put_BackupTemplates(0));

        // A folder that is not known is passed over: its templates would be looked for at
        // the file system's root.
        const std::string common = setup::GetCommonFolder();
        if (!common.empty()) RepairFolder(common + "/Dovrant 7.0/Template");
        CSettingsKeyA settings;
        const std::string install = settings.GetInstallPath();
        if (!install.empty()) RepairFolder(install + "/templates");

        // The server is released before regsvr32 /u removes its registration. A failure above
        // skips both steps, and the destructor then disconnects.
        Disconnect();
        RunRegsvr32("/u /s", server);
    } catch (const ComFailure&) {
        AddLine("Failed to upgrade templates");
    }
}

void CUpgradeDlg::RepairFolder(const std::string& folder)
{
    // The ANSI folder is widened for the BSTR the server takes.
    const CComBSTR path(win::AnsiToWide(folder).c_str());
    Check(repair_->put_TemplatePath(path));
    AddLine("Template folder:");
    AddLine(folder);
    Check(repair_->RepairTemplates());
    AddLine("Done");
}

void CUpgradeDlg::Disconnect()
{
    if (eventPoint_) {
        eventPoint_->Unadvise(eventCookie_);
        eventPoint_.Release();
        // Resetting the cookie lets a second Disconnect, from the destructor, do nothing.
        eventCookie_ = 0;
    }
    // The last release quits the server's word processor.
    repair_.Release();
}

HRESULT CUpgradeDlg::OnReparingTemplate(BSTR templateName)
{
    AddLine(win::WideToAnsi(templateName ? std::u16string_view(templateName) : std::u16string_view()));
    // The only repaint while the phase runs; Close may end the window here, and the phase
    // then goes on without it.
    MSG msg;
    // Messages are handled only while some wait for this window: PM_NOREMOVE only looks, and
    // GetMessageW then takes the message seen. hwnd_ is checked on each pass because a dispatched
    // Close sets it to null.
    while (hwnd_ && PeekMessageW(&msg, hwnd_, 0, 0, PM_NOREMOVE)) {
        if (GetMessageW(&msg, hwnd_, 0, 0) <= 0) break;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return S_OK;
}

bool CUpgradeDlg::WriteLanguage(DWORD language)
{
    CSettingsKeyA key(SK_ROOT);
    // Stores the language's row index under SK_ROOT in HKEY_LOCAL_MACHINE; for example, French is
    // stored as 1.
    return key.SetValue(HKEY_LOCAL_MACHINE, "Language", REG_DWORD, &language, sizeof language);
}

bool CUpgradeDlg::WriteRunOnce() const
{
    // Quoted whole: a program folder with blanks must not start another program.
    std::string command = "\"";
    command += ProgramFolder();
    command += "Trelvik.exe\"";
    // The size counts the terminating null, which REG_SZ data includes.
    const DWORD size = static_cast<DWORD>(command.size() + 1);
    CRunOnceKey key;
    // The current user's RunOnce is tried first, and the machine's only if that write fails.
    if (key.SetValue(HKEY_CURRENT_USER, nullptr, REG_SZ, command.c_str(), size)) return true;
    return key.SetValue(HKEY_LOCAL_MACHINE, nullptr, REG_SZ, command.c_str(), size);
}

void CUpgradeDlg::OfferRestart()
{
    // Without its window the offer cannot be shown.
    if (!hwnd_) return;
    const int answer = MessageBoxA(
        hwnd_, "You must restart the computer to finish the installation.\n\nPress yes to restart the computer.", kTitle,
        MB_YESNO | MB_ICONINFORMATION);
    if (answer != IDYES) return;
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    // If the version cannot be read, no restart happens.
    if (!GetVersionExA(&version)) return;
    // On VER_PLATFORM_WIN32_WINDOWS systems a restart needs no privilege; otherwise the shutdown
    // privilege must first be enabled in the process token.
    if (version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) {
        ExitWindowsEx(EWX_REBOOT, 0);
        return;
    }
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return;
    TOKEN_PRIVILEGES privileges{};
    LookupPrivilegeValueA(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid);
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
    // AdjustTokenPrivileges can succeed without enabling the privilege, so GetLastError, not its
    // return value, decides.
    const bool enabled = GetLastError() == ERROR_SUCCESS;
    CloseHandle(token);
    if (enabled) ExitWindowsEx(EWX_REBOOT, 0);
}

int RunHalvern(int showCommand)
{
    // COM is set up once for the whole run, because OnUpgrade makes its COM calls on this thread
    // from inside the message loop.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    int exitCode = 0;
    {
        CUpgradeDlg dialog;
        const HWND hwnd = dialog.Create();
        if (hwnd) {
            ShowWindow(hwnd, showCommand);
            MSG msg{};
            BOOL got = FALSE;
            while ((got = GetMessageW(&msg, nullptr, 0, 0)) > 0) {
                if (dialog.PreTranslateMessage(&msg)) continue;
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            // A result of 0 means WM_QUIT, whose wParam is the id Close posted; a GetMessageW
            // error of -1 gives exit code 0.
            exitCode = got == 0 ? static_cast<int>(msg.wParam) : 0;
        }
    }
    CoUninitialize();
    return exitCode;
}

}  // namespace halvern
