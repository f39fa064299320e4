// The report wizard object. Every method answers S_OK (E_POINTER only where the interface
// says so) and lets no COM error or exception out: a failure inside shows as the result a
// client sees for "nothing there", an empty text, -1 or 0 as each accessor gives it.
#include "QelWordWizard.h"

#include <algorithm>
#include <cstring>

#include "ImagePairing.h"
#include "QELSDK.h"
#include "ReportItems.h"
#include "ReportPageList.h"
#include "TemplateReader.h"
#include "WizardSheet.h"
#include "com/bstr.h"
#include "resmodule/ResourceLocator.h"
#include "win/module.h"
#include "win/window.h"
#include "word/wrappers.h"

namespace {

// The program id by which FinalConstruct finds the resource library that holds the object's own
// texts, such as the version text.
constexpr const char16_t* kProgId = u"QelWizards.QelWordWizard";
// The version text in the resource library.
constexpr UINT kVersionString = 5095;
// What a quick report answers: done (also when nothing could be placed), no template in
// quick-report mode, no image added.
constexpr LONG kQuickReportDone = 0;
// CreateQuickReport tests for an empty image list before it tests readiness, so a call with no
// images answers 35 even when no template is loaded.
constexpr LONG kQuickReportNotReady = 4;
constexpr LONG kQuickReportNoImage = 35;
// The word processor's main window.
constexpr const char16_t* kWordWindowClass = u"OpusApp";

// An automation true: the low 16 bits all set (so 1 is false).
bool IsAutomationTrue(BOOL value) { return (static_cast<DWORD>(value) & 0xFFFFu) == 0xFFFFu; }

// A 1-based number as a position into a list of `count`; -1 when out of range.
long long Position(LONG number, size_t count)
{
    // A number below 1 returns before the cast, so no negative value reaches the unsigned compare.
    // For example, number 1 with count 0 gives -1, and number 3 with count 3 gives position 2.
    if (number < 1 || static_cast<unsigned long long>(number) > count) return -1;
    return number - 1;
}

// The length is passed explicitly, so an empty text still yields an empty BSTR and not a null one.
// Only an allocation failure leaves null and answers E_OUTOFMEMORY.
HRESULT ReturnText(const std::u16string& text, BSTR* out)
{
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

CQelWordWizard::CQelWordWizard() = default;
CQelWordWizard::~CQelWordWizard() = default;

HRESULT CQelWordWizard::FinalConstruct()
{
    // The sheet comes first (it makes its own SDK object, pages and title); then the
    // resource library for the object's own texts.
    m_sheet = std::make_unique<CWizardSheet>();
    // This may be null when the library is not found; GetVersion then answers an empty text.
    m_resources = LocateResourceDllDev(kProgId);
    return S_OK;
}

void CQelWordWizard::FinalRelease()
{
    // The object's own application reference is dropped before the sheet, which
    // put_WordApplication may have handed the same application.
    if (m_resources) FreeLibrary(m_resources);
    m_resources = nullptr;
    m_qrImages.clear();
    m_app.Release();
    m_sheet.reset();
}

// ---------------------------------------------------------------------------------------
// Loading and running

HRESULT CQelWordWizard::ShowWizard(BOOL* pRet)
{
    // With no result variable the sheet is not run at all, but the application reference below is
    // still released.
    if (pRet) {
        SHORT result = 0;
        // Without a loaded template the wizard is not shown, and the caller gets 0, false.
        if (m_templateLoaded && m_sheet) {
            try {
                // The owner is null when no word processor window is found; the sheet still runs
                // unowned.
                HWND owner = FindWindowW(kWordWindowClass, nullptr);
                const INT_PTR run = m_sheet->DoModal(owner);
                // Header pages belong to every finished report, whether or not the word
                // processor's window was there to own the sheet.
                if (run == 1) m_sheet->AddHeaderPages();
                // This runs after every run that returns, whether it was accepted or not.
                m_sheet->ReportList().ReleaseImages();
                // -1 is an automation true; any run result other than 1 leaves 0.
                if (run == 1) result = -1;
            } catch (...) {
                result = 0;
            }
        }
        // Only the low 16 bits of the caller's variable are the result.
        std::memcpy(pRet, &result, sizeof result);
    }
    // Each call drops the object's reference whether or not the sheet ran, so m_app is empty until
    // put_WordApplication is called again.
    m_app.Release();
    return S_OK;
}

HRESULT CQelWordWizard::put_WordApplication(IUnknown* newVal)
{
    // A null application leaves the current one in place.
    if (!newVal) return S_OK;
    try {
        CComPtr<Word::_Application> app;
        // CheckHr sends any failure to the empty catch. A failed query leaves m_app unchanged. A
        // failure of Visible or Activate comes after m_app is set, so the object keeps the
        // application but the sheet is not given it.
        Word::CheckHr(newVal->QueryInterface(Word::IID__Application, reinterpret_cast<void**>(&app)));
        m_app = app;
        Word::CheckHr(m_app->put_Visible(1));
        Word::CheckHr(m_app->Activate());
        if (m_sheet) m_sheet->SetWordApplication(m_app);
    } catch (...) {
    }
    return S_OK;
}

HRESULT CQelWordWizard::LoadTemplate(BSTR bsFileName, BOOL bQuickReport)
{
    // The flag is cleared first, so an empty or failed load leaves ShowWizard and
    // CreateQuickReport refusing to act.
    m_templateLoaded = false;
    m_quickReport = IsAutomationTrue(bQuickReport);
    // Entering quick-report mode starts a fresh image list; a normal load keeps images added
    // earlier.
    if (m_quickReport) m_qrImages.clear();
    if (!m_sheet) return S_OK;
    try {
        // A null BSTR gives an empty name, because SysStringLen of null is 0; an empty name
        // returns before LoadFile.
        const std::u16string name(bsFileName ? bsFileName : u"", SysStringLen(bsFileName));
        if (name.empty()) return S_OK;
        m_sheet->LoadFile(name, m_quickReport);
        // The load counts as done only when it produced a template name.
        m_templateLoaded = !m_sheet->templateName.empty();
    } catch (...) {
        m_templateLoaded = false;
    }
    return S_OK;
}

HRESULT CQelWordWizard::put_ImportEnabled(BOOL newVal)
{
    // The value is stored as 1 or 0. A caller's -1 (0xFFFFFFFF) is true, while a plain 1 has low
    // bits 0x0001 and is stored as 0.
    if (m_sheet) m_sheet->importEnabled = IsAutomationTrue(newVal) ? 1 : 0;
    return S_OK;
}

HRESULT CQelWordWizard::AddQRImage(BSTR bsImage)
{
    try {
        // Paths are only collected here; nothing checks them until CreateQuickReport types them.
        m_qrImages.emplace_back(bsImage ? bsImage : u"", SysStringLen(bsImage));
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CQelWordWizard::CreateQuickReport(LONG* plError)
{
    if (!plError) return E_POINTER;
    *plError = kQuickReportDone;
    if (m_qrImages.empty()) {
        *plError = kQuickReportNoImage;
        return S_OK;
    }
    if (!m_quickReport || !m_templateLoaded || !m_sheet) {
        *plError = kQuickReportNotReady;
        return S_OK;
    }
    // An SDK failure ends the report quietly: the pages made so far stay, without the
    // header pages, and the client sees a finished report.
    try {
        QRImageSort(m_qrImages);
        // One SDK object types every image.
        CComPtr<IQelImage3> sdk;
        // If the SDK object cannot be made, the client sees 0, done, with no pages and no header
        // pages.
        if (FAILED(CoCreateInstance(CLSID_QelIRSDK, nullptr, CLSCTX_ALL, IID_IQelImage3,
                                    reinterpret_cast<void**>(&sdk))) ||
            !sdk)
            return S_OK;
        struct SdkFailed {};
        // The lambda throws on a COM failure so that the whole report leaves through the outer
        // catch. A file that the SDK types with a non-zero error gives false for that path.
        CQuickReportImages images = ClassifyQuickReportImages(m_qrImages, [&sdk](const std::u16string& path) {
            CComBSTR file(path);
            LONG type = 0;
            LONG error = 0;
            if (!file || FAILED(sdk->GetImageType(file, &type, &error))) throw SdkFailed{};
            return error == 0;
        });
        // Only the classified copy is moved; m_qrImages keeps the sorted paths. Header pages are
        // added only when distribution finished without throwing.
        DistributeQuickReport(m_sheet->allPages, std::move(images), m_sheet->ReportList());
        m_sheet->AddHeaderPages();
    } catch (...) {
    }
    return S_OK;
}

// ---------------------------------------------------------------------------------------
// Lookups

CReportPage* CQelWordWizard::ReportPage(LONG nPage) const
{
    if (!m_sheet) return nullptr;
    const CReportPageList& list = m_sheet->ReportList();
    const long long at = Position(nPage, list.rows.size());
    // Row takes the 0-based position that Position derived.
    return at < 0 ? nullptr : list.Row(static_cast<int>(at));
}

CTemplatePage* CQelWordWizard::TemplatePage(LONG nPage) const
{
    if (!m_sheet) return nullptr;
    const long long at = Position(nPage, m_sheet->allPages.size());
    return at < 0 ? nullptr : m_sheet->TemplatePage(static_cast<int>(at));
}

CIRImageItem* CQelWordWizard::ReportImage(LONG nPage, LONG nIR) const
{
    CReportPage* page = ReportPage(nPage);
    if (!page) return nullptr;
    // A place beyond the page's number of IR places has no image, whatever items the page
    // holds; nor does one beyond the items it holds, whatever its number says.
    if (nIR < 1 || nIR > page->numIR) return nullptr;
    const long long at = Position(nIR, page->irImages.size());
    return at < 0 ? nullptr : page->irImages[static_cast<size_t>(at)].get();
}

const CTextCmtItem* CQelWordWizard::TextComment(LONG nPage, LONG nIR, LONG nTextComment) const
{
    const CIRImageItem* image = ReportImage(nPage, nIR);
    if (!image) return nullptr;
    const long long at = Position(nTextComment, image->shownCmts.size());
    return at < 0 ? nullptr : &image->shownCmts[static_cast<size_t>(at)];
}

const CTextCmtItem* CQelWordWizard::DocProp(bool custom, LONG nProp) const
{
    if (!m_sheet) return nullptr;
    // A negative count from the sheet is taken as 0, so every number then gives null.
    const long long at = Position(nProp, static_cast<size_t>(std::max<LONG>(0, CountDocProps(custom))));
    if (at < 0) return nullptr;
    return custom ? m_sheet->CustomDocProp(static_cast<int>(at)) : m_sheet->BuiltInDocProp(static_cast<int>(at));
}

LONG CQelWordWizard::CountDocProps(bool custom) const
{
    if (!m_sheet) return 0;
    return custom ? m_sheet->NumCustomDocProps() : m_sheet->NumBuiltInDocProps();
}

// ---------------------------------------------------------------------------------------
// Accessors

HRESULT CQelWordWizard::get_NumOfReportPages(LONG* pVal)
{
    // A null out pointer answers S_OK, not E_POINTER; only GetVersion and get_TemplateName check
    // for a null pointer with E_POINTER.
    if (!pVal) return S_OK;
    *pVal = m_sheet ? m_sheet->ReportList().RowCount() : 0;
    return S_OK;
}

HRESULT CQelWordWizard::get_NumOfTemplatePages(LONG* pVal)
{
    if (!pVal) return S_OK;
    *pVal = m_sheet ? m_sheet->NumTemplatePages() : 0;
    return S_OK;
}

HRESULT CQelWordWizard::GetStartOfPage(LONG nPage, LONG* plStart)
{
    if (!plStart) return S_OK;
    const CTemplatePage* page = TemplatePage(nPage);
    *plStart = page ? page->start : -1;
    return S_OK;
}

HRESULT CQelWordWizard::GetEndOfPage(LONG nPage, LONG* plEnd)
{
    if (!plEnd) return S_OK;
    const CTemplatePage* page = TemplatePage(nPage);
    *plEnd = page ? page->end : -1;
    return S_OK;
}

HRESULT CQelWordWizard::GetReportPageOrigin(LONG nPage, LONG* plOrigin)
{
    if (!plOrigin) return S_OK;
    const CReportPage* page = ReportPage(nPage);
    *plOrigin = page ? page->templateId + 1 : 0;
    return S_OK;
}

HRESULT CQelWordWizard::GetNumOfIROnPage(LONG nPage, LONG* plNum)
{
    if (!plNum) return S_OK;
    const CReportPage* page = ReportPage(nPage);
    *plNum = page ? page->numIR : -1;
    return S_OK;
}

HRESULT CQelWordWizard::GetIRPath(LONG nPage, LONG nIR, BSTR* pbsPath)
{
    if (!pbsPath) return S_OK;
    const CIRImageItem* image = ReportImage(nPage, nIR);
    // An unknown page or place gives an empty path, not an error.
    return ReturnText(image ? image->path : std::u16string(), pbsPath);
}

HRESULT CQelWordWizard::GetNumOfPhotosOnPage(LONG nPage, LONG* plNum)
{
    if (!plNum) return S_OK;
    const CReportPage* page = ReportPage(nPage);
    *plNum = page ? page->numPhotos : 0;
    return S_OK;
}

HRESULT CQelWordWizard::GetPhotoPath(LONG nPage, LONG nPhoto, BSTR* pbsPath)
{
    if (!pbsPath) return S_OK;
    const CReportPage* page = ReportPage(nPage);
    std::u16string path;
    if (page) {
        const long long at = Position(nPhoto, page->photoPaths.size());
        if (at >= 0) path = page->photoPaths[static_cast<size_t>(at)];
    }
    return ReturnText(path, pbsPath);
}

HRESULT CQelWordWizard::GetVersion(BSTR* pbsVersion)
{
    if (!pbsVersion) return E_POINTER;
    WCHAR text[260] = {};
    // LoadStringW copies at most 259 characters plus the terminator and returns 0 when the string
    // is missing.
    const int length = m_resources ? LoadStringW(m_resources, kVersionString, text, 260) : 0;
    return ReturnText(std::u16string(text, length > 0 ? static_cast<size_t>(length) : 0), pbsVersion);
}

HRESULT CQelWordWizard::GetNumberOfBuiltInDocProps(LONG* plNum)
{
    if (!plNum) return S_OK;
    *plNum = CountDocProps(false);
    return S_OK;
}

HRESULT CQelWordWizard::GetBuiltInDocPropType(LONG nProp, LONG* plType)
{
    if (!plType) return S_OK;
    const CTextCmtItem* entry = DocProp(false, nProp);
    *plType = entry ? entry->id : -1;
    return S_OK;
}

HRESULT CQelWordWizard::GetBuiltInDocPropValue(LONG nProp, BSTR* pbsValue)
{
    if (!pbsValue) return S_OK;
    const CTextCmtItem* entry = DocProp(false, nProp);
    return ReturnText(entry ? entry->value : std::u16string(), pbsValue);
}

HRESULT CQelWordWizard::GetNumberOfCustomDocProps(LONG* plNum)
{
    if (!plNum) return S_OK;
    *plNum = CountDocProps(true);
    return S_OK;
}

HRESULT CQelWordWizard::GetCustomDocPropName(LONG nProp, BSTR* pbsName)
{
    if (!pbsName) return S_OK;
    const CTextCmtItem* entry = DocProp(true, nProp);
    return ReturnText(entry ? entry->label : std::u16string(), pbsName);
}

HRESULT CQelWordWizard::GetCustomDocPropValue(LONG nProp, BSTR* pbsValue)
{
    if (!pbsValue) return S_OK;
    const CTextCmtItem* entry = DocProp(true, nProp);
    return ReturnText(entry ? entry->value : std::u16string(), pbsValue);
}

HRESULT CQelWordWizard::GetNumberOfTextComments(LONG nPage, LONG nIR, LONG* plNum)
{
    if (!plNum) return S_OK;
    const CIRImageItem* image = ReportImage(nPage, nIR);
    *plNum = image ? static_cast<LONG>(image->shownCmts.size()) : 0;
    return S_OK;
}

HRESULT CQelWordWizard::GetTextCommentLabel(LONG nPage, LONG nIR, LONG nTextComment, BSTR* pbsLabel)
{
    if (!pbsLabel) return S_OK;
    const CTextCmtItem* comment = TextComment(nPage, nIR, nTextComment);
    return ReturnText(comment ? comment->label : std::u16string(), pbsLabel);
}

HRESULT CQelWordWizard::GetTextCommentValue(LONG nPage, LONG nIR, LONG nTextComment, BSTR* pbsValue)
{
    if (!pbsValue) return S_OK;
    const CTextCmtItem* comment = TextComment(nPage, nIR, nTextComment);
    return ReturnText(comment ? comment->value : std::u16string(), pbsValue);
}

HRESULT CQelWordWizard::GetNumOfIROnTemplatePage(LONG nPage, LONG* plNum)
{
    if (!plNum) return S_OK;
    const CTemplatePage* page = TemplatePage(nPage);
    *plNum = page ? static_cast<LONG>(page->irPlaces.size()) : 0;
    return S_OK;
}

HRESULT CQelWordWizard::GetNumOfPhotosOnTemplatePage(LONG nPage, LONG* plNum)
{
    if (!plNum) return S_OK;
    const CTemplatePage* page = TemplatePage(nPage);
    *plNum = page ? static_cast<LONG>(page->photoPaths.size()) : 0;
    return S_OK;
}

HRESULT CQelWordWizard::get_TemplateName(BSTR* pVal)
{
    if (!pVal) return E_POINTER;
    // With no sheet the name is empty.
    return ReturnText(m_sheet ? m_sheet->templateName : std::u16string(), pVal);
}
