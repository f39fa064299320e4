// QelPdfConverterDouble.so: the PDF printer's converter as a test double, registered under
// the converter's class id. Each of its nine methods tells the test's hook what it was
// given, as "<position> <arguments>", and answers what the hook answers; the job names it
// gives are "job1", "job2"... The hook is set through the module's exported function.
#include <string>

#include "PdfPrinter.h"
#include "com/atl.h"
#include "com/server.h"
#include "win/text.h"

namespace {

using Hook = HRESULT (*)(void* context, const char* line);
Hook g_hook = nullptr;
void* g_context = nullptr;
int g_jobs = 0;

HRESULT Tell(const std::string& line) { return g_hook ? g_hook(g_context, line.c_str()) : S_OK; }

std::string Text(BSTR b)
{
    return b ? "\"" + win::WideToUtf8(std::u16string(b, SysStringLen(b))) + "\"" : std::string("null");
}

class CConverterDouble : public IPdfConverterNotImpl {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<CConverterDouble, IPdfConverter>(),
    };

    HRESULT STDMETHODCALLTYPE JobState(LONG* pState) override
    {
        const HRESULT hr = Tell("8");
        if (FAILED(hr)) return hr;
        if (pState) *pState = 7;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE NewJobName(BSTR* pName) override
    {
        const HRESULT hr = Tell("12");
        if (FAILED(hr)) return hr;
        const std::u16string name = u"job" + win::Utf8ToWide(std::to_string(++g_jobs));
        *pName = SysAllocStringLen(name.data(), static_cast<UINT>(name.size()));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetInputFile(BSTR path, BSTR options) override
    {
        return Tell("15 " + Text(path) + " " + Text(options));
    }
    HRESULT STDMETHODCALLTYPE SetOutputName(BSTR name) override { return Tell("30 " + Text(name)); }
    HRESULT STDMETHODCALLTYPE SetOutputFolder(BSTR folder) override { return Tell("32 " + Text(folder)); }
    HRESULT STDMETHODCALLTYPE SetResolution(FLOAT dpi) override
    {
        return Tell("34 " + std::to_string(dpi).substr(0, std::to_string(dpi).find('.') + 2));
    }
    HRESULT STDMETHODCALLTYPE SetOutputFormat(BSTR format) override { return Tell("44 " + Text(format)); }
    HRESULT STDMETHODCALLTYPE SetPageRange(BSTR pages) override { return Tell("68 " + Text(pages)); }
    HRESULT STDMETHODCALLTYPE Convert(BSTR input) override { return Tell("121 " + Text(input)); }
    void FinalRelease() { Tell("released"); }
};

constexpr com::ServerClass kClasses[] = {
    {&CLSID_PdfConverter, u"PdfConverter Class", nullptr, nullptr, u"Apartment", nullptr,
     &com::CreatorOf<CConverterDouble>},
};

com::ServerModule g_module({kClasses, nullptr, {}, {}});

}  // namespace

QEL_SERVER_ENTRY_POINTS(g_module)

// The hook every call goes to (null: every call succeeds, unrecorded); the job count starts again.
extern "C" __attribute__((visibility("default"))) void ConverterDoubleSetHook(Hook hook, void* context)
{
    g_hook = hook;
    g_context = context;
    g_jobs = 0;
}
