// The template-repair server's class: starts a private, invisible word processor and saves
// again every report template of a folder that holds one of the system's controls, after
// inserting and undoing a photo control in it, so that the template carries the controls'
// current form.
#pragma once

#include <string>
#include <vector>

#include "TavOfficeTools.h"
#include "com/atl.h"
#include "com/connpoint.h"
#include "com/dispatch_table.h"
#include "com/object.h"
#include "word/word.h"

class CTavRepairTmpl : public com::DualImpl<ITavRepairTmpl>, public com::ConnectionPointContainer {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<CTavRepairTmpl, ITavRepairTmpl>(),
        com::Entry<CTavRepairTmpl, ITavRepairTmpl, IDispatch>(),
        com::Entry<CTavRepairTmpl, IConnectionPointContainer>(),
    };

    CTavRepairTmpl() = default;
    void FinalRelease();

    // ITavRepairTmpl
    HRESULT STDMETHODCALLTYPE RepairTemplates() override;
    HRESULT STDMETHODCALLTYPE Initialize(LONG* plResult) override;
    HRESULT STDMETHODCALLTYPE get_TemplatePath(BSTR* pVal) override;
    HRESULT STDMETHODCALLTYPE put_TemplatePath(BSTR newVal) override;
    HRESULT STDMETHODCALLTYPE get_IncludeSubDir(SHORT* pVal) override;
    HRESULT STDMETHODCALLTYPE put_IncludeSubDir(SHORT newVal) override;
    HRESULT STDMETHODCALLTYPE BrowseForDir(LONG* plResult) override;
    HRESULT STDMETHODCALLTYPE get_BackupTemplates(SHORT* pVal) override;
    HRESULT STDMETHODCALLTYPE put_BackupTemplates(SHORT newVal) override;

    // The templates the last repair found, in the order they were repaired.
    const std::vector<std::u16string>& Templates() const { return templates_; }
    Word::_Application* WordApplication() const { return word_; }

private:
    void ListTemplates(const std::u16string& folder);
    void RepairTemplate(Word::_Application* word, const std::u16string& path);
    void FireReparingTemplate(const std::u16string& text);
    void QuitWord();

    std::u16string templatePath_;
    std::u16string backupRoot_;
    std::vector<std::u16string> templates_;
    CComPtr<Word::_Application> word_;
    SHORT includeSubDir_ = 1;
    SHORT backupTemplates_ = 1;
    com::ConnectionPoint events_{*this, IID__ITavRepairTmplEvents};
};

// Deletes the word processor's cached type information of a library of ours (a file in the
// "Word8.0" folder of the temporary folder), so the next start reads the library afresh.
void DeleteWordTypeCache(const char* fileName);

// Registers or unregisters a server of the install folder through regsvr32 and waits for it.
class CDllRegistrar {
public:
    explicit CDllRegistrar(std::string fileName);
    // True when regsvr32 started and succeeded.
    bool Register() const;
    bool Unregister() const;
    const std::string& InstallFolder() const { return installFolder_; }

private:
    bool Run(bool unregister) const;

    std::string fileName_;
    std::string installFolder_;
};
