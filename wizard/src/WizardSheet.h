// The report wizard's sheet: a property sheet in wizard mode and the owner of every part
// of one report in the making: the template pages it reads, the report pages in its
// report list, the document properties as edited, and the objects its pages share.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "QELSDK.h"
#include "ReportPageList.h"
#include "TemplateReader.h"
#include "com/ptr.h"
#include "ole/oleidl.h"
#include "win/commctrl.h"
#include "word/word.h"

class CQelArchive;
class CWizardPage;
class CWelcomePage;
class CDocPropPage;
class CFinishPage;
class CInsertImgPage;
class CReportCmtPage;
class CTemplatePageList;

// The program id under which the wizard's server is registered; the sheet finds its
// resource library through it.
inline constexpr char16_t kWizardProgId[] = u"QelWizards.QelWordWizard";

// The longest text a wizard file's name and path fields hold, in UTF-16 units (the field
// keeps one more unit for the terminating 0).
inline constexpr size_t kWizardFileMaxPath = 511;

class CWizardSheet : public CTemplateReader {
public:
    // Builds the sheet: its pages, the report list, the SDK object its pages share, the
    // image-database query when it can be made, and its title. A missing resource
    // library is told to the user and leaves every later text empty.
    CWizardSheet();
    ~CWizardSheet() override;
    CWizardSheet(const CWizardSheet&) = delete;
    CWizardSheet& operator=(const CWizardSheet&) = delete;

    // Keeps the word processor (the sheet's own reference); null lets it go.
    void SetWordApplication(Word::_Application* app);

    // A wizard file unless quickReport is set, when the name ends in ".irw" (any case);
    // otherwise the template. Either way the title grows by " - " and the file's name.
    void LoadFile(std::u16string_view fileName, bool quickReport);

    // Runs the sheet modally over owner (or none): 1 after Finish, 0 when it was
    // cancelled or closed.
    INT_PTR DoModal(HWND owner);

    // Puts the template's leading header pages in front of the report pages and its
    // trailing ones after them, each in document order.
    void AddHeaderPages();

    // Asked by every page when the user cancels: true keeps the wizard open. With unsaved
    // changes the user chooses between saving them (the wizard stays when nothing was
    // written), dropping them, and staying.
    bool ConfirmCancel();

    // The save dialog and the writing of a wizard file: 1 when the file was written (the
    // unsaved-changes flags are cleared then), else 0 (they stay, and a file that was
    // there before stays whole).
    int SaveWizardFile();
    // Writes the wizard file at path without asking; the same result. Shows the message
    // for a file-system failure.
    int WriteWizardFile(const std::u16string& path);
    // Reads a wizard file into the sheet; success shows as a non-empty templateName.
    void LoadWizardFile(const std::u16string& path);
    // The wizard file's record stream, stored or loaded by the archive's mode. Loading
    // throws CQelArchiveError with 59 for a damaged file and 0 after a message of its own.
    virtual void Serialize(CQelArchive& ar);

    // The text of "OpenedImagePath" under the user's product key; empty when unreadable.
    static std::u16string LastImageFolder();

    // What the wizard object reads out.
    CReportPageList& ReportList() { return m_reportList; }
    const CReportPageList& ReportList() const { return m_reportList; }
    int NumTemplatePages() const { return static_cast<int>(allPages.size()); }
    // The template page at that 0-based position, or null.
    CTemplatePage* TemplatePage(int index) const;
    // The first template page's property entries, or null without template pages.
    CTextCmtList* DocProps() const;
    // The property entries of one kind (built-in: type not -1; custom: type -1), counted
    // in list order from 0; null out of range.
    int NumBuiltInDocProps() const;
    const CTextCmtItem* BuiltInDocProp(int index) const;
    int NumCustomDocProps() const;
    const CTextCmtItem* CustomDocProp(int index) const;
    // For the report list's columns: the most IR and photo places on any template page.
    LONG MaxIRPlaces() const;
    LONG MaxPhotoPlaces() const;

    const std::u16string& Title() const { return m_title; }
    HMODULE Resources() const { return m_hResources; }
    IQelIRSDK* Sdk() const { return m_spSdk; }
    IDispatch* Query() const { return m_spQuery; }
    // The sheet window while the wizard runs, else null.
    HWND SheetWindow() const { return m_hWnd; }

    // Whether a page holds changes not yet saved to a wizard file; cleared by a save.
    bool HasUnsavedChanges() const;
    void ClearUnsavedChanges();

    // The pages in the order the user walks them: welcome, document properties, the
    // pages that assign images and comments, finish.
    CWelcomePage& WelcomePage() { return *m_welcome; }
    CDocPropPage& DocPropPage() { return *m_docProps; }
    CInsertImgPage& InsertImgPage() { return *m_insert; }
    // The template pages' icon list and drop target of the insert-images page.
    CTemplatePageList* TemplateList() const;
    // Puts another image-database query in place of the one made (tests, a client that
    // brings its own); null for none.
    void SetQuery(IDispatch* query) { m_spQuery = query; }
    CFinishPage& FinishPage() { return *m_finish; }
    CReportCmtPage& CommentsPage() { return *m_comments; }

    // The property list's in-place edit takes at most this many UTF-16 units.
    static constexpr int kPropValueMax = 2048;

    // The image-database import is offered on the insert-images page.
    LONG importEnabled = 0;

    // For the pages: the sheet window is known once the first page is made.
    void AttachWindow(HWND sheet) { m_hWnd = sheet; }
    // Sets the sheet window's caption to the title.
    void ShowTitle() const;

protected:
    // Reads the template a wizard file names, in wizard mode.
    virtual void ReloadTemplate(const std::u16string& name);

private:
    // The pages in walking order, for the property sheet.
    std::vector<CWizardPage*> PagesInOrder() const;

    CReportPageList m_reportList;
    std::unique_ptr<CWelcomePage> m_welcome;
    std::unique_ptr<CDocPropPage> m_docProps;
    std::unique_ptr<CInsertImgPage> m_insert;
    CComPtr<IDropTarget> m_templateList;
    std::unique_ptr<CFinishPage> m_finish;
    std::unique_ptr<CReportCmtPage> m_comments;
    CComPtr<IQelIRSDK> m_spSdk;
    CComPtr<IDispatch> m_spQuery;
    HMODULE m_hResources = nullptr;
    std::u16string m_title;
    HWND m_hWnd = nullptr;
};
