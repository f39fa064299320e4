// The quick-report manager: the shell's drop handler of template-chooser files, and a small
// automation object that lists the quick-report templates and starts a quick report.
//
// The shell hands it the template-chooser file (IPersistFile::Load) and the dropped files
// and folders (IDropTarget::Drop); it reads the template the file names, collects the
// images, attaches to the running word processor or starts one, connects the add-in when
// it is not, finds the add-in in the running object table and hands it the template and
// images. Nothing is ever shown: a failure ends the operation silently.
#pragma once

#include <string>
#include <vector>

#include "QelQuickReport.h"
#include "com/atl.h"
#include "com/connpoint.h"
#include "com/oleauto.h"
#include "ole/oleidl.h"
#include "win/shell.h"
#include "word/word.h"

class CQuickReportMgr : public com::DualImpl<IQuickReportMgr>,
                        public IPersistFile,
                        public IDropTarget,
                        public ISupportErrorInfo,
                        public com::ConnectionPointContainer {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<CQuickReportMgr, IQuickReportMgr>(),
        com::Entry<CQuickReportMgr, IQuickReportMgr, IDispatch>(),
        com::Entry<CQuickReportMgr, IPersistFile>(),
        com::Entry<CQuickReportMgr, IPersistFile, IPersist>(),
        com::Entry<CQuickReportMgr, IDropTarget>(),
        com::Entry<CQuickReportMgr, IConnectionPointContainer>(),
        com::Entry<CQuickReportMgr, ISupportErrorInfo>(),
    };

    // IQuickReportMgr
    HRESULT STDMETHODCALLTYPE CountTemplates(LONG* nNumOfTemplates) override;
    HRESULT STDMETHODCALLTYPE GetTemplate(LONG nTemplateIndex, BSTR* pbsPath) override;
    HRESULT STDMETHODCALLTYPE AddImage(BSTR bsImagePath) override;
    HRESULT STDMETHODCALLTYPE ClearImages() override;
    HRESULT STDMETHODCALLTYPE CreateReport(BSTR bsTemplate) override;

    // IPersistFile: only Load; the file is not opened until a drop.
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsDirty() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Load(LPCOLESTR pszFileName, DWORD dwMode) override;
    HRESULT STDMETHODCALLTYPE Save(LPCOLESTR, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SaveCompleted(LPCOLESTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR*) override { return E_NOTIMPL; }

    // IDropTarget
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* pDataObj, DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) override;
    HRESULT STDMETHODCALLTYPE DragOver(DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) override;
    HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* pDataObj, DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) override;

    // ISupportErrorInfo
    HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override;

    // For the tests that look inside.
    const std::vector<std::u16string>& Images() const { return m_images; }
    const std::u16string& TemplatePath() const { return m_templatePath; }
    const std::vector<std::u16string>& Templates() const { return m_templates; }
    bool WordWasRunning() const { return m_wordWasRunning; }

    // The internal operations.
    CComPtr<Word::_Application> GetWordApp();
    void AddDroppedFiles(HDROP drop);
    void AddFolderFiles(const std::string& folder);
    void AddImageFile(const std::string& path);
    void RunQuickReport();

private:
    std::vector<std::u16string> m_images;
    std::u16string m_templatePath;
    std::u16string m_settingsPath;
    std::vector<std::u16string> m_templates;
    bool m_wordWasRunning = false;
    com::ConnectionPoint m_events{*this, IID__IQuickReportMgrEvents};
};
