// Halvern, the upgrade program: one modeless window that checks the installation, asks for
// the language, replaces the components through the installer engine, repairs the report
// templates through the template-repair server, schedules the quick-report installer for
// the next log-on and offers the restart.
//
// 8-bit throughout, as the installer engine. Every text is built in and English.
#pragma once

#include <string>

#include "InstallerEngine.h"
#include "TavOfficeTools.h"
#include "com/atl.h"
#include "win/dialog.h"

namespace halvern {

enum : WORD {
    IDI_HALVERN = 128,
    IDD_UPGRADE = 129,
    IDD_LANGUAGE = 201,
    IDC_PROGRESS = 1001,
    IDC_UPGRADE = 1003,
    IDC_LANGUAGES = 1006,
};

// The product family, the product and the service release: the window's caption, the
// greeting's second line and the message boxes' caption.
extern const char kTitle[];

// The language dialog: the row chosen is the language stored.
class CLanguageDlg {
public:
    // IDOK with a row chosen, IDCANCEL when the dialog was escaped.
    INT_PTR DoModal(HWND owner);
    int Language() const { return language_; }

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void OnInitDialog(HWND hwnd);
    // Ends the dialog with OK when a row is selected; false leaves it open.
    bool EndWithSelection(HWND hwnd);

    int language_ = -1;
};

class CUpgradeDlg {
public:
    CUpgradeDlg();
    ~CUpgradeDlg();
    CUpgradeDlg(const CUpgradeDlg&) = delete;
    CUpgradeDlg& operator=(const CUpgradeDlg&) = delete;

    // The modeless window from dialog 129; null when it cannot be made.
    HWND Create();
    // Null once the window is gone: the sequence may run on without it.
    HWND Window() const { return hwnd_; }
    // The main loop's filter: Tab, Enter and Escape for the window.
    bool PreTranslateMessage(MSG* msg);

    void AddLine(const std::string& text);
    // False when the upgrade ends here; reenable tells whether the button comes back.
    bool VerifyInstallation(bool& reenable);
    void OnUpgrade();
    HRESULT OnReparingTemplate(BSTR templateName);
    static bool WriteLanguage(DWORD language);
    bool WriteRunOnce() const;
    void OfferRestart();

private:
    class EventSink : public _ITavRepairTmplEventsSink {
    public:
        explicit EventSink(CUpgradeDlg& owner) : owner_(owner) {}
        void ReparingTemplate(BSTR name) override { owner_.OnReparingTemplate(name); }

    private:
        CUpgradeDlg& owner_;
    };

    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void OnInitDialog(HWND hwnd);
    void UpgradeTemplates();
    void RepairFolder(const std::string& folder);
    void Disconnect();
    void EnableUpgrade(bool enable) const;

    HWND hwnd_ = nullptr;
    setup::CInstaller installer_;
    CComPtr<ITavRepairTmpl> repair_;
    CComPtr<IConnectionPoint> eventPoint_;
    DWORD eventCookie_ = 0;
    EventSink sink_{*this};
};

// The whole program: its exit code is the identifier that closed the window.
int RunHalvern(int showCommand);

}  // namespace halvern
