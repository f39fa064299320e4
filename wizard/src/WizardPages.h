// The wizard's welcome, document-properties and finish pages. Each is a page of the
// wizard sheet that reaches the report's data through the sheet.
#pragma once

#include <memory>

#include "InfoPanel.h"
#include "win/commctrl.h"

class CEditListCtrl;
class CWizardSheet;

// Dialog templates of the pages.
enum : WORD {
    IDD_WIZ_WELCOME = 105,
    IDD_WIZ_DOCPROPS = 212,
    IDD_WIZ_FINISH = 213,
};

// Controls of the pages.
enum : int {
    IDC_WELCOME_HEADING = 201,
    IDC_WELCOME_TEXT = 230,
    IDC_PROPS_LIST = 226,
    IDC_PROPS_LABEL = 228,
    IDC_PROPS_HEADING = 234,
    IDC_FINISH_HEADING = 241,
    IDC_FINISH_TEXT = 242,
    IDC_WIZ_SAVE = 244,
    IDC_WIZ_SIDE_PICTURE = 1207,  // the side picture every page shows
};

// What every page of the sheet has: its template, its window and its way back to the
// sheet, and whether it holds changes not yet saved to a wizard file.
class CWizardPage {
public:
    CWizardPage(CWizardSheet& sheet, WORD templateId) : sheet(sheet), m_templateId(templateId) {}
    virtual ~CWizardPage() = default;
    CWizardPage(const CWizardPage&) = delete;
    CWizardPage& operator=(const CWizardPage&) = delete;

    // The property-sheet page of this page.
    PROPSHEETPAGEW PageStruct();
    // The flags added to the default ones (the welcome page hides the header).
    virtual DWORD ExtraFlags() const { return 0; }

    HWND hwnd() const { return m_hWnd; }
    WORD TemplateId() const { return m_templateId; }

    CWizardSheet& sheet;
    // Set when the user changed something the wizard file keeps.
    bool changed = false;

protected:
    virtual BOOL OnInitDialog() = 0;
    virtual void OnSetActive() = 0;
    // The user leaves the page with Back or Next; the page never refuses.
    virtual void OnLeave() {}
    // A message the page handles itself; true with *result set when it did.
    virtual bool OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // Puts the side picture in its static.
    void ShowSidePicture();
    // The static of the side picture.
    virtual int SidePictureId() const { return IDC_WIZ_SIDE_PICTURE; }

    HWND m_hWnd = nullptr;

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    INT_PTR OnNotify(const NMHDR& hdr);
    WORD m_templateId;
    HBITMAP m_sidePicture = nullptr;
};

class CWelcomePage : public CWizardPage {
public:
    explicit CWelcomePage(CWizardSheet& sheet);
    DWORD ExtraFlags() const override { return PSP_HIDEHEADER; }

protected:
    BOOL OnInitDialog() override;
    void OnSetActive() override;

private:
    CInfoPanel m_heading;
    CInfoPanel m_text;
};

class CDocPropPage : public CWizardPage {
public:
    explicit CDocPropPage(CWizardSheet& sheet);
    ~CDocPropPage() override;

    // The list of the first template page's properties (names and values), editing the
    // values in place.
    CEditListCtrl& PropList() { return *m_list; }

protected:
    BOOL OnInitDialog() override;
    void OnSetActive() override;
    bool OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    // A value edited in place: row in the low word of wParam, the text at lParam.
    LRESULT OnPropEdited(WPARAM wParam, LPARAM lParam);

    CInfoPanel m_heading;
    std::unique_ptr<CEditListCtrl> m_list;
};

class CFinishPage : public CWizardPage {
public:
    explicit CFinishPage(CWizardSheet& sheet);

protected:
    BOOL OnInitDialog() override;
    void OnSetActive() override;
    bool OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    CInfoPanel m_heading;
    CInfoPanel m_text;
};

// The templates of the three pages, as the pages lay them out.
const DLGTABLE& WelcomePageTemplate();
const DLGTABLE& DocPropPageTemplate();
const DLGTABLE& FinishPageTemplate();
