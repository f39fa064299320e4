// TavTmplMgr's window: repairs the report templates of a folder the user chooses through
// the template-repair server, one row per step the server reports.
#pragma once

#include <string>

#include "TavOfficeTools.h"
#include "com/atl.h"
#include "windows.h"

namespace tmplmgr {

enum : WORD {
    IDI_TEMPLATE_UTILITY = 128,
    IDD_TEMPLATE_UTILITY = 129,
    IDC_PROGRESS_LIST = 1000,
    IDC_UPGRADE = 1001,
    IDC_TEMPLATE_PATH = 1002,
    IDC_BROWSE = 1003,
    IDC_BACKUP = 1004,
};

// The window's caption, also the caption of its message boxes.
inline constexpr char kCaption[] = "Zeltrava Template Utility";

// The window's design (dialog 129).
const DLGTABLE& TemplateUtilityTemplate();

class CTemplateUtilityDlg {
public:
    CTemplateUtilityDlg();
    // Takes the window down when it is still there, then lets the server go, whose last
    // reference quits its word processor.
    ~CTemplateUtilityDlg();
    CTemplateUtilityDlg(const CTemplateUtilityDlg&) = delete;
    CTemplateUtilityDlg& operator=(const CTemplateUtilityDlg&) = delete;

    // The modeless window, without owner; null when it cannot be made.
    HWND Create();
    HWND hwnd() const { return hwnd_; }
    // The message loop's filter: the window's keyboard handling (Tab, Enter, Escape).
    bool PreTranslateMessage(MSG* msg);

    // Appends a row, shows it selected, and lets the window take what waits for it.
    void AddRow(const char* text);
    // True when the server can be created, after registering it from the program's own
    // folder when it could not at first.
    bool EnsureServer();

    ITavRepairTmpl* Server() const { return server_; }
    bool Repairing() const { return repairing_; }

private:
    class EventSink final : public _ITavRepairTmplEventsSink {
    public:
        explicit EventSink(CTemplateUtilityDlg& owner) : owner_(owner) {}
        void ReparingTemplate(BSTR strTemplateName) override;

    private:
        CTemplateUtilityDlg& owner_;
    };

    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnInitDialog();
    void StartServer();
    void OnUpgrade();
    void OnBrowse();
    void OnDestroy();
    void CentreWindow() const;
    void SetIcons();
    void ShowTemplatePath();

    HWND hwnd_ = nullptr;
    int rows_ = 0;
    CComPtr<ITavRepairTmpl> server_;
    DWORD cookie_ = 0;
    EventSink sink_;
    // Upgrade and "..." wait while the server walks its template list.
    bool repairing_ = false;
    HICON bigIcon_ = nullptr;
    HICON smallIcon_ = nullptr;
};

// The program: COM for the thread, the common controls, the window shown with the show
// command, and its message loop; the quit message's value is the exit code.
int RunTemplateUtility(int nCmdShow);

}  // namespace tmplmgr
