// The AVI export wizard: a Wizard97 sheet of four pages (welcome, sequence with a live IR
// viewer, options, end) holding the export's settings; Finish on any page runs the export.
#pragma once

#include <functional>
#include <string>

#include "AviWriter.h"
#include "QELSDK.h"
#include "QelGraphics.h"
#include "com/ocidl.h"
#include "com/ptr.h"
#include "win/commctrl.h"
#include "win/dialog.h"

class CAviWizardSheet;

// What every page has: its template, its window, its way back to the sheet.
class CAviPage {
public:
    CAviPage(CAviWizardSheet& sheet, WORD templateId) : sheet(sheet), m_templateId(templateId) {}
    virtual ~CAviPage() = default;
    CAviPage(const CAviPage&) = delete;
    CAviPage& operator=(const CAviPage&) = delete;

    PROPSHEETPAGEW PageStruct();
    HWND hwnd() const { return m_hWnd; }
    CAviWizardSheet& sheet;

protected:
    virtual DWORD ExtraFlags() const { return 0; }
    virtual UINT HeaderTitle() const { return 0; }
    virtual UINT HeaderSubTitle() const { return 0; }
    virtual BOOL OnInitDialog() = 0;
    virtual void OnSetActive() = 0;
    // A command of one of the page's controls; true when handled.
    virtual bool OnCommand(WORD, WORD) { return false; }
    virtual void OnDestroy() {}
    void SetText(int id, UINT textId) const;
    void PostButtons(DWORD buttons) const;

    HWND m_hWnd = nullptr;

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    WORD m_templateId;
    std::u16string m_title, m_headerTitle, m_headerSubTitle;
};

class CAviWelcomePage : public CAviPage {
public:
    explicit CAviWelcomePage(CAviWizardSheet& sheet);

protected:
    DWORD ExtraFlags() const override { return PSP_HIDEHEADER; }
    BOOL OnInitDialog() override;
    void OnSetActive() override;
};

class CSeqPage : public CAviPage {
public:
    explicit CSeqPage(CAviWizardSheet& sheet);
    ~CSeqPage() override;

    // Reads the sequence's count and rate, posts the buttons, proposes an output name.
    void Refresh();
    // The text of the output path box.
    std::u16string OutputText() const;
    IQelIRViewer3* Viewer() const { return m_viewer; }
    bool defaultName = true;

protected:
    UINT HeaderTitle() const override { return 5330; }
    UINT HeaderSubTitle() const override { return 5331; }
    BOOL OnInitDialog() override;
    void OnSetActive() override;
    bool OnCommand(WORD id, WORD code) override;
    void OnDestroy() override;

private:
    class CViewerSink final : public _IQelIRViewerEventsSink {
    public:
        explicit CViewerSink(CSeqPage& page) : page_(page) {}
        void Updated(LONG nID, LONG nMsg, LONG nEvents, LONG wParam, LONG lParam) override;

    private:
        CSeqPage& page_;
    };

    bool HostViewer();
    void Unadvise();
    void OnBrowse();

    CComPtr<IQelIRViewer3> m_viewer;
    CComPtr<IConnectionPoint> m_point;
    DWORD m_cookie = 0;
    CViewerSink m_sink{*this};
};

class CAviOptionsPage : public CAviPage {
public:
    explicit CAviOptionsPage(CAviWizardSheet& sheet);
    // The options check of Finish: the compression and the frame rate taken from the page.
    bool CheckOptions();
    bool followRate = true;

protected:
    UINT HeaderTitle() const override { return 5332; }
    UINT HeaderSubTitle() const override { return 5333; }
    BOOL OnInitDialog() override;
    void OnSetActive() override;
    bool OnCommand(WORD id, WORD code) override;
};

class CAviEndPage : public CAviPage {
public:
    explicit CAviEndPage(CAviWizardSheet& sheet);

protected:
    DWORD ExtraFlags() const override { return PSP_HIDEHEADER; }
    BOOL OnInitDialog() override;
    void OnSetActive() override;
};

// Reads a frame rate typed by the user: one whole number, blanks around it allowed; 0 when
// the text is not one.
long ParseFrameRate(const std::u16string& text);

class CAviWizardSheet {
public:
    // Finds the resource library through the dialog manager's registration.
    CAviWizardSheet();
    // With a resource library of the caller's (not freed here; null: texts stay empty).
    explicit CAviWizardSheet(HMODULE resources);
    ~CAviWizardSheet();
    CAviWizardSheet(const CAviWizardSheet&) = delete;
    CAviWizardSheet& operator=(const CAviWizardSheet&) = delete;

    // Runs the wizard; 1 after an export, 0 after Cancel.
    INT_PTR DoModal(HWND owner);

    HMODULE Resources() const { return m_resources; }
    std::u16string Text(UINT id) const;
    HWND hwnd() const { return m_hWnd; }
    void AttachWindow(HWND hwnd) { m_hWnd = hwnd; }

    // The export (Finish): true when the wizard closes.
    bool ExportAvi();
    // Asks about an existing output file and a missing folder; true to go on.
    bool CheckOutputFile(const std::u16string& path);

    // The export's settings.
    LONG compressionMode = 2;
    LONG frameRate = 50;
    LONG imageCount = 0;
    std::u16string outputPath;
    bool checkOutput = true;
    CComPtr<IQelImage3> image;
    CComPtr<IQelDib3> dib;
    HFONT titleFont = nullptr;

    // How the export gets its AVI writer: by its class id, unless a test gives another.
    std::function<HRESULT(IAviWriter**)> createWriter;

    CAviWelcomePage welcome{*this};
    CSeqPage sequence{*this};
    CAviOptionsPage options{*this};
    CAviEndPage end{*this};

private:
    HMODULE m_resources = nullptr;
    bool m_ownsResources = false;
    HWND m_hWnd = nullptr;
};

// The AVI writer, created as the wizard creates it: by class id, running, asked for its
// interface.
HRESULT CreateAviWriter(IAviWriter** writer);
