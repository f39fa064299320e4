// QelWizardDouble.so: the report wizard as a recording test double, registered under the
// wizard's class id and program id. Every call it gets goes to one log of the module,
// which the test reads and empties through the module's exported functions.
#include <string>
#include <vector>

#include "QelWizards.h"
#include "com/atl.h"
#include "com/server.h"
#include "win/text.h"
#include "word/word.h"

namespace {

std::vector<std::string>& Log()
{
    static std::vector<std::string> log;
    return log;
}

// What ShowWizard and TemplateName answer, as the test set them.
struct Answers {
    BOOL show = 0;
    std::u16string templateName;
};

Answers& TheAnswers()
{
    static Answers answers;
    return answers;
}

// The call that fails with E_FAIL once logged ("LoadTemplate", "ShowWizard" or
// "TemplateName"); empty for none.
std::string& Failing()
{
    static std::string failing;
    return failing;
}

std::string Text(BSTR b) { return b ? win::WideToUtf8(std::u16string(b, SysStringLen(b))) : std::string("(null)"); }

class CWizardDouble : public com::DualImpl<IQelWordWizard2, IQelWordWizard2NotImpl> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<CWizardDouble, IQelWordWizard2>(),
        com::Entry<CWizardDouble, IQelWordWizard2, IDispatch>(),
        com::Entry<CWizardDouble, IQelWordWizard2, IQelWordWizard>(),
    };

    HRESULT STDMETHODCALLTYPE put_WordApplication(IUnknown* application) override
    {
        CComQIPtr<Word::_Application> app(application);
        Log().push_back(std::string("WordApplication ") + (app ? "application" : application ? "other" : "null"));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE LoadTemplate(BSTR fileName, BOOL quickReport) override
    {
        Log().push_back("LoadTemplate \"" + Text(fileName) + "\" " + std::to_string(quickReport));
        return Failing() == "LoadTemplate" ? E_FAIL : S_OK;
    }
    HRESULT STDMETHODCALLTYPE AddQRImage(BSTR image) override
    {
        Log().push_back("AddQRImage \"" + Text(image) + "\"");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateQuickReport(LONG* error) override
    {
        Log().push_back("CreateQuickReport");
        if (error) *error = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_ImportEnabled(BOOL enabled) override
    {
        Log().push_back("ImportEnabled " + std::to_string(enabled));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ShowWizard(BOOL* result) override
    {
        Log().push_back("ShowWizard");
        // As the wizard does: only the low 16 bits are written. A failing call writes its
        // answer all the same: the caller goes by the failure.
        if (result) *reinterpret_cast<SHORT*>(result) = static_cast<SHORT>(TheAnswers().show);
        return Failing() == "ShowWizard" ? E_FAIL : S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_TemplateName(BSTR* name) override
    {
        Log().push_back("TemplateName");
        if (!name) return E_POINTER;
        if (Failing() == "TemplateName") {
            *name = nullptr;
            return E_FAIL;
        }
        *name = SysAllocString(TheAnswers().templateName.c_str());
        return S_OK;
    }
    void FinalRelease() { Log().push_back("released"); }
};

constexpr com::ServerClass kClasses[] = {
    {&CLSID_QelWordWizard, u"QelWordWizard Class", u"QelWizards.QelWordWizard.1", u"QelWizards.QelWordWizard",
     u"Apartment", nullptr, &com::CreatorOf<CWizardDouble>},
};

com::ServerModule g_module({kClasses, nullptr, {}, {}});

}  // namespace

QEL_SERVER_ENTRY_POINTS(g_module)

// The calls since the last clearing, one line each.
extern "C" __attribute__((visibility("default"))) HRESULT WizardDoubleLog(BSTR* lines)
{
    std::string text;
    for (const std::string& line : Log()) text += line + "\n";
    const std::u16string wide = win::Utf8ToWide(text);
    *lines = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    return S_OK;
}

extern "C" __attribute__((visibility("default"))) void WizardDoubleClear() { Log().clear(); }

// What the next wizards answer: ShowWizard's result (its low 16 bits) and the template name.
extern "C" __attribute__((visibility("default"))) void WizardDoubleAnswer(int show, const char16_t* templateName)
{
    TheAnswers().show = show;
    TheAnswers().templateName = templateName ? templateName : u"";
}

// The wizards' call that fails from now on, by name; null or empty for none.
extern "C" __attribute__((visibility("default"))) void WizardDoubleFail(const char* call)
{
    Failing() = call ? call : "";
}
