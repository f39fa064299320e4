/*
 * Runs a modeless dialog that drives the template-repair COM server and lists each step the server
 * reports as a new row. RunTemplateUtility creates the dialog and pumps its loop. WM_INITDIALOG
 * checks that the word processor is not running, then registers the server if needed, creates it
 * and attaches the event sink. Upgrade calls RepairTemplates, whose events reach AddRow through
 * EventSink; AddRow pumps the window's own messages, so clicks arrive while the repair is still
 * running. repairing_ makes those clicks do nothing, and OnDestroy detaches the sink once the
 * window goes.
 */
#include "TemplateUtilityDlg.h"

#include <iterator>
#include <vector>

#include "InstallerEngine.h"
#include "com/combase.h"
#include "ole/ole2.h"
#include "win/process.h"
#include "win/text.h"

namespace tmplmgr {

namespace {

// The usual ID for a label that the code never looks up.
constexpr WORD kStatic = 0xFFFF;
// Lets COM load the server in-process, through a handler or as a separate process, whichever its
// registration offers.
constexpr DWORD kServerContext = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;
// Measured in pixels against the list's window rectangle: a list 400 pixels wide gets a 375-pixel
// column.
constexpr int kColumnMargin = 25;  // the column leaves room for the list's scroll bar
constexpr int kBigIcon = QEL_ICON_SIZE;
constexpr int kSmallIcon = 16;

// Positions and sizes are in dialog units, so the window scales with the font named in kTemplate.
const DLGCONTROL kControls[] = {
    {IDC_PROGRESS_LIST, WC_LISTVIEWW, 7, 7, 224, 148, nullptr, 0,
     WS_VISIBLE | WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 0},
    {IDC_UPGRADE, WC_BUTTONW, 235, 7, 50, 14, u"Upgrade", 0, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0},
    {IDOK, WC_BUTTONW, 235, 24, 50, 14, u"Close", 0, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0},
    {IDC_BACKUP, WC_BUTTONW, 7, 161, 172, 10, u"Backup template files", 0, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX,
     0},
    {kStatic, WC_STATICW, 7, 176, 225, 8, u"Template path:", 0, WS_VISIBLE | SS_LEFT, 0},
    {IDC_TEMPLATE_PATH, WC_EDITW, 7, 185, 258, 14, nullptr, 0,
     WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | ES_READONLY, 0},
    {IDC_BROWSE, WC_BUTTONW, 269, 185, 16, 14, u"...", 0, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0},
};

const DLGTABLE kTemplate = {IDD_TEMPLATE_UTILITY,
                            292,
                            206,
                            DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                            u"Zeltrava Template Utility",
                            0,
                            u"MS Sans Serif",
                            8,
                            kControls,
                            static_cast<UINT>(std::size(kControls))};

// Asks for the module that holds this function's own code, so the icon is loaded from the same
// module that defines it.
HMODULE ThisModule() { return GetModuleOfAddress(reinterpret_cast<const void*>(&ThisModule)); }

// A new server object, run and asked for its interface.
HRESULT CreateServer(CComPtr<ITavRepairTmpl>& server)
{
    // Emptied first because EnsureServer passes the same pointer twice, and the query below writes
    // into it.
    server.Release();
    CComPtr<IUnknown> unknown;
    HRESULT hr = CoCreateInstance(CLSID_TavRepairTmpl, nullptr, kServerContext, IID_IUnknown,
                                  reinterpret_cast<void**>(&unknown));
    if (FAILED(hr)) return hr;
    // Puts the new object into its running state before it is asked for the repair interface.
    hr = OleRun(unknown);
    if (FAILED(hr)) return hr;
    return unknown->QueryInterface(IID_ITavRepairTmpl, reinterpret_cast<void**>(&server));
}

// The folder of the running program, with its trailing separator.
std::string ProgramFolder()
{
    // Starts at MAX_PATH + 1 characters. A path of 300 characters fills all 261, so the buffer
    // doubles to 522, and the second call returns 300, which ends the loop.
    std::vector<char> path(MAX_PATH + 1);
    DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // A length of at least size - 1 means the name may have been cut off. Growth stops at 32768
    // characters.
    while (length >= path.size() - 1 && path.size() < 32768) {
        path.resize(path.size() * 2);
        length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    }
    const std::string program(path.data(), length);
    const size_t slash = program.find_last_of("/\\");
    // For a program at C:\Apps\TavTmplMgr.exe this returns C:\Apps\. With no separator it returns
    // an empty string, so the server is then looked for by its bare file name.
    return slash == std::string::npos ? std::string() : program.substr(0, slash + 1);
}

}  // namespace

const DLGTABLE& TemplateUtilityTemplate() { return kTemplate; }

void CTemplateUtilityDlg::EventSink::ReparingTemplate(BSTR strTemplateName)
{
    // Takes the length from SysStringLen, and a null name becomes an empty row. The text is
    // narrowed here because AddRow takes ANSI text and widens it again.
    const std::u16string text = strTemplateName ? std::u16string(strTemplateName, SysStringLen(strTemplateName)) : u"";
    owner_.AddRow(win::WideToAnsi(text).c_str());
}

CTemplateUtilityDlg::CTemplateUtilityDlg() : sink_(*this) {}

CTemplateUtilityDlg::~CTemplateUtilityDlg()
{
    // The window goes first so that OnDestroy can still use server_ to detach the sink. Only then
    // is the server released.
    if (hwnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
    server_.Release();
    if (bigIcon_) DestroyIcon(bigIcon_);
    if (smallIcon_) DestroyIcon(smallIcon_);
}

HWND CTemplateUtilityDlg::Create()
{
    // Passes this as the creation parameter; DialogProc receives it with WM_INITDIALOG.
    return CreateDialogIndirectParamW(ThisModule(), &kTemplate, nullptr, &CTemplateUtilityDlg::DialogProc,
                                      reinterpret_cast<LPARAM>(this));
}

bool CTemplateUtilityDlg::PreTranslateMessage(MSG* msg)
{
    // Gives the dialog its Tab, Enter and Escape handling, since the loop in RunTemplateUtility is
    // not a modal dialog loop.
    return hwnd_ && IsWindow(hwnd_) && IsDialogMessageW(hwnd_, msg);
}

INT_PTR CALLBACK CTemplateUtilityDlg::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        // lParam holds the pointer from Create. It is stored in the window's user data so that
        // later messages can find the object.
        auto* self = reinterpret_cast<CTemplateUtilityDlg*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, lParam);
        self->hwnd_ = hwnd;
        self->OnInitDialog();
        return TRUE;
    }
    auto* self = reinterpret_cast<CTemplateUtilityDlg*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Messages that arrive before WM_INITDIALOG find no pointer yet and get the dialog's default
    // handling.
    return self ? self->OnMessage(message, wParam, lParam) : FALSE;
}

INT_PTR CTemplateUtilityDlg::OnMessage(UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
        case IDCANCEL:
            DestroyWindow(hwnd_);
            // The command ID becomes the exit code: IDOK for Close, IDCANCEL for the close box or
            // Escape.
            PostQuitMessage(LOWORD(wParam));
            return TRUE;
        case IDC_UPGRADE:
            OnUpgrade();
            return TRUE;
        case IDC_BROWSE:
            OnBrowse();
            return TRUE;
        default:
            return FALSE;
        }
    case WM_DESTROY:
        OnDestroy();
        // Returns FALSE so that the default dialog handling of WM_DESTROY still runs.
        return FALSE;
    default:
        return FALSE;
    }
}

void CTemplateUtilityDlg::OnInitDialog()
{
    CentreWindow();
    // Backup is on by default.
    CheckDlgButton(hwnd_, IDC_BACKUP, BST_CHECKED);
    const HWND list = GetDlgItem(hwnd_, IDC_PROGRESS_LIST);
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    RECT bounds{};
    GetWindowRect(list, &bounds);
    char16_t heading[] = u"Column";
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
    column.fmt = LVCFMT_LEFT;
    column.cx = (bounds.right - bounds.left) - kColumnMargin;
    column.pszText = heading;
    SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    rows_ = 0;
    SetIcons();

    // Checked before any server is made, so while the word processor runs nothing is registered or
    // started.
    if (FindWindowW(u"OpusApp", nullptr)) {
        MessageBoxA(hwnd_, "Please close Microsoft Word before upgrading", kCaption, MB_OK | MB_ICONWARNING);
        // Posted rather than destroying the window during WM_INITDIALOG. The dialog handles
        // WM_CLOSE as IDCANCEL, so the program ends with that code.
        PostMessageW(hwnd_, WM_CLOSE, 0, 0);
        return;
    }
    if (!EnsureServer()) {
        MessageBoxA(hwnd_, "Couldn't find TavOfficeTools.dll", kCaption, MB_OK | MB_ICONWARNING);
        PostMessageW(hwnd_, WM_CLOSE, 0, 0);
        return;
    }
    StartServer();
}

void CTemplateUtilityDlg::StartServer()
{
    // A failure on the way leaves the window without a working server, and says nothing.
    CComPtr<ITavRepairTmpl> server;
    if (FAILED(CreateServer(server))) return;
    server_ = server;
    // The value Initialize reports is not checked; only the call's HRESULT is.
    LONG result = 0;
    if (FAILED(server_->Initialize(&result))) return;
    CComQIPtr<IConnectionPointContainer> container(server_.p);
    if (!container) return;
    CComPtr<IConnectionPoint> point;
    if (FAILED(container->FindConnectionPoint(IID__ITavRepairTmplEvents, &point))) return;
    DWORD cookie = 0;
    if (FAILED(point->Advise(&sink_, &cookie))) return;
    // A nonzero cookie_ tells OnDestroy that the sink is attached and must be detached.
    cookie_ = cookie;
    // The path is shown only when every step above has succeeded, so a half-started server leaves
    // the field empty.
    ShowTemplatePath();
}

bool CTemplateUtilityDlg::EnsureServer()
{
    CComPtr<ITavRepairTmpl> probe;
    // The probe only tests whether the server can be created, and it is released when the method
    // returns. StartServer makes the object the window keeps.
    if (SUCCEEDED(CreateServer(probe))) return true;
    const std::string path = win::ModuleFileA(ProgramFolder() + "TavOfficeTools.dll");
    DWORD exitCode = 0;
    // Waited for: a server tried before its registration has ended would not be found yet,
    // and a registration that failed is no reason to try again.
    if (!setup::RunSystemProgram("regsvr32 /s \"" + path + "\"", exitCode) || exitCode != 0) return false;
    return SUCCEEDED(CreateServer(probe));
}

void CTemplateUtilityDlg::AddRow(const char* text)
{
    if (!hwnd_ || !IsWindow(hwnd_)) return;
    const HWND list = GetDlgItem(hwnd_, IDC_PROGRESS_LIST);
    std::u16string wide = win::AnsiToWide(text ? text : "");
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    // Rows are only ever appended, so rows_ is the index of the next one.
    item.iItem = rows_;
    item.pszText = wide.data();
    const LRESULT index = SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    ++rows_;
    if (index >= 0) {
        LVITEMW state{};
        state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        state.state = LVIS_SELECTED | LVIS_FOCUSED;
        // Selects and focuses the newest row and scrolls to it, so the last step reported is
        // always in view.
        SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&state));
        SendMessageW(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), FALSE);
    }
    // The window's only chance to repaint and take input while the server works.
    MSG msg{};
    // Only messages for this window are taken, and only while some are waiting, so the server's
    // work resumes as soon as the queue is empty.
    while (IsWindow(hwnd_) && PeekMessageW(&msg, hwnd_, 0, 0, PM_NOREMOVE)) {
        const BOOL got = GetMessageW(&msg, hwnd_, 0, 0);
        if (got == 0) {
            // The program's own loop must still see that it is to end.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (got < 0) break;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void CTemplateUtilityDlg::OnUpgrade()
{
    // A click delivered by AddRow's pump during a repair lands here and is ignored.
    if (repairing_ || !server_) return;
    // Without a folder (a word processor that did not start gives none) the server would
    // walk, back up and repair from the file system's root.
    BSTR folder = nullptr;
    const bool noFolder = FAILED(server_->get_TemplatePath(&folder)) || SysStringLen(folder) == 0;
    SysFreeString(folder);
    if (noFolder) return;
    repairing_ = true;
    // Held for the run: the window may go while the server works.
    const CComPtr<ITavRepairTmpl> server = server_;
    const HWND hwnd = hwnd_;
    // Kept on top with Close disabled for the length of the repair. Close is enabled again, and
    // "Done" added, only when both calls succeed.
    SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EnableWindow(GetDlgItem(hwnd, IDOK), FALSE);
    // The server receives 1 or 0, depending on the Backup check box as it is when Upgrade is
    // clicked.
    const SHORT backup = IsDlgButtonChecked(hwnd, IDC_BACKUP) == BST_CHECKED ? 1 : 0;
    if (SUCCEEDED(server->put_BackupTemplates(backup)) && SUCCEEDED(server->RepairTemplates())) {
        AddRow("Done");
        if (IsWindow(hwnd)) EnableWindow(GetDlgItem(hwnd, IDOK), TRUE);
    }
    if (IsWindow(hwnd)) SetWindowPos(hwnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    repairing_ = false;
}

void CTemplateUtilityDlg::OnBrowse()
{
    if (repairing_ || !server_) return;
    // Starts at a nonzero value, so a call that fails without setting result also leaves the path
    // field as it was.
    LONG result = 1;
    if (FAILED(server_->BrowseForDir(&result)) || result != 0) return;
    ShowTemplatePath();
}

void CTemplateUtilityDlg::ShowTemplatePath()
{
    BSTR path = nullptr;
    // Requires server_. Both callers reach this only with a server in hand.
    if (FAILED(server_->get_TemplatePath(&path))) return;
    SetDlgItemTextW(hwnd_, IDC_TEMPLATE_PATH, path ? path : u"");
    SysFreeString(path);
}

void CTemplateUtilityDlg::OnDestroy()
{
    // The connection point is looked up again here. Detaching stops the server from calling the
    // sink after the window has gone.
    if (server_ && cookie_) {
        CComQIPtr<IConnectionPointContainer> container(server_.p);
        CComPtr<IConnectionPoint> point;
        if (container && SUCCEEDED(container->FindConnectionPoint(IID__ITavRepairTmplEvents, &point)))
            point->Unadvise(cookie_);
        cookie_ = 0;
    }
    // From here on, AddRow and PreTranslateMessage treat the window as gone.
    hwnd_ = nullptr;
}

void CTemplateUtilityDlg::CentreWindow() const
{
    RECT self{};
    RECT area{};
    GetWindowRect(hwnd_, &self);
    // Uses the work area, so the taskbar is left out. A window 500 pixels wide in a work area 1920
    // wide gets left edge 710.
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0)) return;
    const int width = self.right - self.left;
    const int height = self.bottom - self.top;
    SetWindowPos(hwnd_, nullptr, area.left + (area.right - area.left - width) / 2,
                 area.top + (area.bottom - area.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CTemplateUtilityDlg::SetIcons()
{
    const HMODULE module = ThisModule();
    // Both sizes come from the same icon resource. The handles are owned by this object and
    // destroyed in its destructor.
    bigIcon_ = static_cast<HICON>(
        LoadImageW(module, MAKEINTRESOURCEW(IDI_TEMPLATE_UTILITY), IMAGE_ICON, kBigIcon, kBigIcon, LR_DEFAULTCOLOR));
    smallIcon_ = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(IDI_TEMPLATE_UTILITY), IMAGE_ICON, kSmallIcon,
                                               kSmallIcon, LR_DEFAULTCOLOR));
    SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_));
    SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));
}

int RunTemplateUtility(int nCmdShow)
{
    // COM is started on this thread before the server is created.
    CoInitialize(nullptr);
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    int code = 0;
    {
        // Scoped so that the dialog's destructor releases the server before CoUninitialize runs.
        CTemplateUtilityDlg dialog;
        if (const HWND hwnd = dialog.Create()) {
            ShowWindow(hwnd, nCmdShow);
            MSG msg{};
            // Ends when WM_QUIT arrives, whose wParam is the command ID posted by OnMessage, or
            // when GetMessageW fails. If Create fails, the exit code is 0.
            while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
                if (dialog.PreTranslateMessage(&msg)) continue;
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            code = static_cast<int>(msg.wParam);
        }
    }
    CoUninitialize();
    return code;
}

}  // namespace tmplmgr
