/*
 * Builds the wizard's five pages, finds the resource library and the shared COM objects, loads a
 * wizard file or template, and runs the property sheet modally. Pages reach report data through
 * the sheet: DocProps gives the first template page's property list, and the count and lookup
 * helpers filter it by kind. Unsaved changes live in each page's changed flag, which
 * HasUnsavedChanges, ClearUnsavedChanges and ConfirmCancel read across PagesInOrder. DoModal
 * builds the page structs in walking order and clears the window handle when the sheet returns.
 */
#include "WizardSheet.h"

#include <algorithm>

#include "InsertImgPage.h"
#include "ReportCmtPage.h"
#include "ReportItems.h"
#include "TemplatePageList.h"
#include "WizardPages.h"
#include "WizardText.h"
#include "com/combase.h"
#include "resmodule/ResourceLocator.h"
#include "win/module.h"

namespace {

// String ids in the resource library, read through WizardText.
constexpr UINT kTitleId = 5138;
constexpr UINT kConfirmCancelId = 5365;

// The image-database query's class (FendrelControl.Fendrel).
constexpr CLSID kClsidFendrel = {0xAD695448, 0xBEB8, 0x45DE, {0xBD, 0x07, 0x42, 0xF6, 0xF6, 0x96, 0x08, 0xCA}};

// The ASCII letters in lower case; "IRW" and "irw" name the same kind of file.
std::u16string AsciiLower(std::u16string_view text)
{
    // Only A to Z are lowered; every other UTF-16 unit keeps its case, so "IRW" becomes "irw" but
    // non-ASCII letters stay as they are.
    std::u16string lower(text);
    for (char16_t& c : lower)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return lower;
}

}  // namespace

CWizardSheet::CWizardSheet()
    : m_welcome(std::make_unique<CWelcomePage>(*this)),
      m_docProps(std::make_unique<CDocPropPage>(*this)),
      m_insert(std::make_unique<CInsertImgPage>(*this)),
      m_finish(std::make_unique<CFinishPage>(*this)),
      m_comments(std::make_unique<CReportCmtPage>(*this))
{
    // The resource library beside the registered server, not the server file itself.
    m_hResources = LocateResourceDllDev<char16_t>(kWizardProgId);
    if (m_hResources) {
        m_title = WizardText(m_hResources, kTitleId);
    } else {
        MessageBoxW(nullptr, u"The file TavResources.dll could not be found.", u"File Not Found!",
                    MB_OK | MB_ICONINFORMATION);
        // Without the library the title falls back to a fixed text; LoadFile still appends the
        // file's name to it.
        m_title = u"Zeltrava Dovrant 7.0 Wizard";
    }
    // Without the SDK or the query the sheet still works; the pages then lack what those
    // would give.
    if (FAILED(CoCreateInstance(CLSID_QelIRSDK, nullptr, CLSCTX_ALL, IID_IQelIRSDK,
                                reinterpret_cast<void**>(&m_spSdk))))
        m_spSdk = nullptr;
    // A failed query leaves importEnabled at 0, so the insert-images page does not offer the
    // import.
    if (FAILED(CoCreateInstance(kClsidFendrel, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                reinterpret_cast<void**>(&m_spQuery)))) {
        m_spQuery = nullptr;
        importEnabled = 0;
    }
    m_templateList = CTemplatePageList::Make();
}

CTemplatePageList* CWizardSheet::TemplateList() const
{
    // The list is held as its IDropTarget interface; the static_cast back to the concrete class
    // needs CTemplatePageList to derive from IDropTarget.
    return static_cast<CTemplatePageList*>(static_cast<IDropTarget*>(m_templateList));
}

CWizardSheet::~CWizardSheet()
{
    // The template pages and report list go before the COM references are released. The resource
    // library is freed last, and only when it was found.
    DeleteTemplatePages();
    m_reportList.RemoveAll();
    m_spQuery = nullptr;
    m_spSdk = nullptr;
    wordApp = nullptr;
    if (m_hResources) FreeLibrary(m_hResources);
}

void CWizardSheet::SetWordApplication(Word::_Application* app) { wordApp = app; }

void CWizardSheet::LoadFile(std::u16string_view fileName, bool quickReport)
{
    // The name's last part, and its extension from the last dot in that part.
    const auto cut = fileName.find_last_of(u"/\\");
    // For "C:\d.x\a.b.IRW" the name is "a.b.IRW" and the extension ".IRW". For "C:\d.x\file" the
    // extension is empty, because the dot is searched only in the name.
    const std::u16string_view name = cut == std::u16string_view::npos ? fileName : fileName.substr(cut + 1);
    const auto dot = name.find_last_of(u'.');
    const std::u16string_view ext = dot == std::u16string_view::npos ? std::u16string_view() : name.substr(dot);

    // quickReport forces the template path even for an ".irw" name.
    if (!quickReport && AsciiLower(ext) == u".irw")
        LoadWizardFile(std::u16string(fileName));
    else
        ReadTemplate(fileName, quickReport);
    // Every load adds the file's name to the title, as the wizard always did.
    m_title += u" - ";
    // The title is never reset, so loading "a" then "b" gives "Title - a - b".
    m_title += name;
}

std::vector<CWizardPage*> CWizardSheet::PagesInOrder() const
{
    return {m_welcome.get(), m_docProps.get(), m_insert.get(), m_comments.get(), m_finish.get()};
}

INT_PTR CWizardSheet::DoModal(HWND owner)
{
    std::vector<PROPSHEETPAGEW> pages;
    // The header points into this vector, so it must outlive the PropertySheetW call below.
    for (CWizardPage* page : PagesInOrder()) pages.push_back(page->PageStruct());

    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_WIZARD | PSH_WIZARDHASFINISH | PSH_USECALLBACK;
    header.hwndParent = owner;
    header.hInstance = m_hResources;
    header.pszCaption = m_title.c_str();
    header.nPages = static_cast<UINT>(pages.size());
    header.ppsp = pages.data();
    // Any result other than 1, including the -1 of a failure, is returned as 0.
    const INT_PTR result = PropertySheetW(&header);
    // After the sheet closes, SheetWindow is null and ShowTitle does nothing.
    m_hWnd = nullptr;
    return result == 1 ? 1 : 0;
}

void CWizardSheet::ShowTitle() const
{
    if (m_hWnd) SetWindowTextW(m_hWnd, m_title.c_str());
}

void CWizardSheet::AddHeaderPages()
{
    // Each leading page goes in front of the others, so they are taken from the last.
    for (auto it = leadingHeaders.rbegin(); it != leadingHeaders.rend(); ++it)
        (void)m_reportList.AddPage(**it, false, false, true);
    for (CTemplatePage* page : trailingHeaders) (void)m_reportList.AddPage(*page, true, false, true);
}

bool CWizardSheet::HasUnsavedChanges() const
{
    const auto pages = PagesInOrder();
    return std::any_of(pages.begin(), pages.end(), [](const CWizardPage* p) { return p->changed; });
}

void CWizardSheet::ClearUnsavedChanges()
{
    for (CWizardPage* page : PagesInOrder()) page->changed = false;
}

bool CWizardSheet::ConfirmCancel()
{
    if (!HasUnsavedChanges()) return false;
    const std::u16string text = WizardText(m_hResources, kConfirmCancelId);
    const std::u16string caption = WizardText(m_hResources, kWizardCaptionId);
    switch (MessageBoxW(m_hWnd, text.c_str(), caption.c_str(), MB_YESNOCANCEL | MB_ICONWARNING)) {
    case IDYES:
        // The wizard closes only when the changes were written.
        return SaveWizardFile() == 0;
    case IDNO:
        return false;
    // Cancel, or closing the message box, keeps the wizard open.
    default:
        return true;
    }
}

CTemplatePage* CWizardSheet::TemplatePage(int index) const
{
    if (index < 0 || index >= NumTemplatePages()) return nullptr;
    return allPages[static_cast<size_t>(index)].get();
}

CTextCmtList* CWizardSheet::DocProps() const
{
    CTemplatePage* first = TemplatePage(0);
    return first ? &first->docProps : nullptr;
}

namespace {

// The index-th entry of the list whose kind (custom or built-in) is asked, counted from 0.
const CTextCmtItem* NthProp(const CTextCmtList* props, bool custom, int index)
{
    if (!props || index < 0) return nullptr;
    for (const CTextCmtItem& p : *props) {
        // The index counts down only on entries of the asked kind. In [built-in, custom,
        // built-in], custom false with index 1 gives the third entry.
        if ((p.id == kCustomPropType) != custom) continue;
        if (index-- == 0) return &p;
    }
    return nullptr;
}

int CountProps(const CTextCmtList* props, bool custom)
{
    if (!props) return 0;
    const auto ofKind = [custom](const CTextCmtItem& p) { return (p.id == kCustomPropType) == custom; };
    return static_cast<int>(std::count_if(props->begin(), props->end(), ofKind));
}

}  // namespace

int CWizardSheet::NumBuiltInDocProps() const { return CountProps(DocProps(), false); }

const CTextCmtItem* CWizardSheet::BuiltInDocProp(int index) const { return NthProp(DocProps(), false, index); }

int CWizardSheet::NumCustomDocProps() const { return CountProps(DocProps(), true); }

const CTextCmtItem* CWizardSheet::CustomDocProp(int index) const { return NthProp(DocProps(), true, index); }

LONG CWizardSheet::MaxIRPlaces() const
{
    LONG most = 0;
    // With no template pages this returns 0.
    for (const auto& page : allPages) most = std::max(most, page->NumIR());
    return most;
}

LONG CWizardSheet::MaxPhotoPlaces() const
{
    LONG most = 0;
    for (const auto& page : allPages) most = std::max(most, page->NumPhotos());
    return most;
}
