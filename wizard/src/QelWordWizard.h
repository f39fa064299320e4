// The report wizard object: the COM class through which the add-in drives the wizard for one
// report. It hands the word processor to its wizard sheet, loads a template or wizard file
// into it, runs it, and reads the report pages, template pages and document properties back
// out of it for the report builder.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "QelWizards.h"
#include "com/atl.h"
#include "com/connpoint.h"
#include "word/word.h"

class CWizardSheet;
class CReportPage;
class CTemplatePage;
class CIRImageItem;
struct CTextCmtItem;

class CQelWordWizard : public com::DualImpl<IQelWordWizard2>, public com::ConnectionPointContainer {
public:
    // IQelWordWizard2 is the object's identity; one implementation answers both interfaces.
    // The connection-point container offers no point: the declared source has no events.
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<CQelWordWizard, IQelWordWizard2>(),
        com::Entry<CQelWordWizard, IQelWordWizard2, IQelWordWizard>(),
        com::Entry<CQelWordWizard, IQelWordWizard2, IDispatch>(),
        com::Entry<CQelWordWizard, IConnectionPointContainer>(),
    };

    CQelWordWizard();
    ~CQelWordWizard();
    HRESULT FinalConstruct();
    void FinalRelease();

    // IQelWordWizard
    HRESULT STDMETHODCALLTYPE ShowWizard(BOOL* pRet) override;
    HRESULT STDMETHODCALLTYPE put_WordApplication(IUnknown* newVal) override;
    HRESULT STDMETHODCALLTYPE LoadTemplate(BSTR bsFileName, BOOL bQuickReport) override;
    HRESULT STDMETHODCALLTYPE get_NumOfReportPages(LONG* pVal) override;
    HRESULT STDMETHODCALLTYPE get_NumOfTemplatePages(LONG* pVal) override;
    HRESULT STDMETHODCALLTYPE GetStartOfPage(LONG nPage, LONG* plStart) override;
    HRESULT STDMETHODCALLTYPE GetEndOfPage(LONG nPage, LONG* plEnd) override;
    HRESULT STDMETHODCALLTYPE GetReportPageOrigin(LONG nPage, LONG* plOrigin) override;
    HRESULT STDMETHODCALLTYPE GetNumOfIROnPage(LONG nPage, LONG* plNum) override;
    HRESULT STDMETHODCALLTYPE GetIRPath(LONG nPage, LONG nIR, BSTR* pbsPath) override;
    HRESULT STDMETHODCALLTYPE GetNumOfPhotosOnPage(LONG nPage, LONG* plNum) override;
    HRESULT STDMETHODCALLTYPE GetPhotoPath(LONG nPage, LONG nPhoto, BSTR* pbsPath) override;
    HRESULT STDMETHODCALLTYPE GetVersion(BSTR* pbsVersion) override;
    HRESULT STDMETHODCALLTYPE GetNumberOfBuiltInDocProps(LONG* plNum) override;
    HRESULT STDMETHODCALLTYPE GetBuiltInDocPropType(LONG nProp, LONG* plType) override;
    HRESULT STDMETHODCALLTYPE GetBuiltInDocPropValue(LONG nProp, BSTR* pbsValue) override;
    HRESULT STDMETHODCALLTYPE GetNumberOfCustomDocProps(LONG* plNum) override;
    HRESULT STDMETHODCALLTYPE GetCustomDocPropName(LONG nProp, BSTR* pbsName) override;
    HRESULT STDMETHODCALLTYPE GetCustomDocPropValue(LONG nProp, BSTR* pbsValue) override;
    HRESULT STDMETHODCALLTYPE GetNumberOfTextComments(LONG nPage, LONG nIR, LONG* plNum) override;
    HRESULT STDMETHODCALLTYPE GetTextCommentLabel(LONG nPage, LONG nIR, LONG nTextComment, BSTR* pbsLabel) override;
    HRESULT STDMETHODCALLTYPE GetTextCommentValue(LONG nPage, LONG nIR, LONG nTextComment, BSTR* pbsValue) override;
    HRESULT STDMETHODCALLTYPE GetNumOfIROnTemplatePage(LONG nPage, LONG* plNum) override;
    HRESULT STDMETHODCALLTYPE GetNumOfPhotosOnTemplatePage(LONG nPage, LONG* plNum) override;
    HRESULT STDMETHODCALLTYPE put_ImportEnabled(BOOL newVal) override;

    // IQelWordWizard2
    HRESULT STDMETHODCALLTYPE AddQRImage(BSTR bsImage) override;
    HRESULT STDMETHODCALLTYPE CreateQuickReport(LONG* plError) override;
    HRESULT STDMETHODCALLTYPE get_TemplateName(BSTR* pVal) override;

    // The sheet, for the tests that look inside; null only when its construction failed.
    CWizardSheet* Sheet() const { return m_sheet.get(); }
    const std::vector<std::u16string>& QuickReportImages() const { return m_qrImages; }
    bool QuickReport() const { return m_quickReport; }

private:
    // Lookups by a 1-based number; null when there is no such element.
    CReportPage* ReportPage(LONG nPage) const;
    CTemplatePage* TemplatePage(LONG nPage) const;
    CIRImageItem* ReportImage(LONG nPage, LONG nIR) const;
    const CTextCmtItem* TextComment(LONG nPage, LONG nIR, LONG nTextComment) const;
    // The nProp-th entry of the first template page's properties whose kind (built-in or
    // custom) is the one asked for.
    const CTextCmtItem* DocProp(bool custom, LONG nProp) const;
    LONG CountDocProps(bool custom) const;

    std::unique_ptr<CWizardSheet> m_sheet;
    CComPtr<Word::_Application> m_app;
    bool m_quickReport = false;
    bool m_templateLoaded = false;
    std::vector<std::u16string> m_qrImages;
    HMODULE m_resources = nullptr;
};
