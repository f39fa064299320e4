// qelwizarddemo <folder>: the report wizard as the add-in drives it. The template builder
// makes a report template (two cover pages, a page with two commented viewers, a photo, a
// profile, a histogram and a result table, a page with a viewer and two photos, a closing
// page, three document properties) as <folder>/wizard/survey.dot. The wizard, created
// through COM, is handed the builder's word processor, loads the template and lists its
// template pages; the page summaries the template reader draws are written to
// <folder>/wizard-summary-<n>.png. A scripted user then walks the wizard: the welcome page,
// the properties page with a property edited in place, the insert-images page with a page
// without images added, and the finish page are each drawn
// to <folder>/wizard-<page>.png, Finish is pressed, and the report pages and the edited
// property are read back. Needs the SDK, the dialog manager, the table manager, QelGraphics
// and QelWizards registered, as `make demo` leaves them.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "DemoControls.h"
#include "QelWizards.h"
#include "TemplateBuilder.h"
#include "TemplateReader.h"
#include "InsertImgPage.h"
#include "WizardPages.h"
#include "com/atl.h"
#include "win/gdi.h"
#include "win/text.h"
#include "win/uiscript.h"
#include "win/window.h"
#include "word/wrappers.h"

namespace {

namespace fs = std::filesystem;

using qeldemo::Check;
using qeldemo::Failed;

std::string Utf8(const std::u16string& text) { return win::WideToUtf8(text); }

std::string Take(BSTR text)
{
    const std::string s = text ? Utf8(std::u16string(text, SysStringLen(text))) : std::string();
    SysFreeString(text);
    return s;
}

LONG Number(HRESULT (STDMETHODCALLTYPE IQelWordWizard::*member)(LONG, LONG*), IQelWordWizard* wizard, LONG n)
{
    LONG value = 0;
    Check((wizard->*member)(n, &value), "an accessor");
    return value;
}

std::string Text(HRESULT (STDMETHODCALLTYPE IQelWordWizard::*member)(LONG, BSTR*), IQelWordWizard* wizard, LONG n)
{
    BSTR value = nullptr;
    Check((wizard->*member)(n, &value), "an accessor");
    return Take(value);
}

void WritePng(HRESULT hr, const fs::path& file, std::vector<std::string>& written)
{
    Check(hr, "writing " + file.string());
    written.push_back(file.filename().string());
}

void ListTemplate(IQelWordWizard2* wizard)
{
    BSTR name = nullptr;
    Check(wizard->get_TemplateName(&name), "TemplateName");
    std::printf("template %s\n", Take(name).c_str());
    LONG pages = 0;
    Check(wizard->get_NumOfTemplatePages(&pages), "NumOfTemplatePages");
    std::printf("%ld template pages:\n", static_cast<long>(pages));
    for (LONG n = 1; n <= pages; ++n) {
        const LONG ir = Number(&IQelWordWizard::GetNumOfIROnTemplatePage, wizard, n);
        const LONG photos = Number(&IQelWordWizard::GetNumOfPhotosOnTemplatePage, wizard, n);
        std::printf("  page %ld: characters %ld to %ld, %ld IR image place(s), %ld photo place(s)%s\n",
                    static_cast<long>(n), static_cast<long>(Number(&IQelWordWizard::GetStartOfPage, wizard, n)),
                    static_cast<long>(Number(&IQelWordWizard::GetEndOfPage, wizard, n)), static_cast<long>(ir),
                    static_cast<long>(photos), ir == 0 && photos == 0 ? " (header page)" : "");
    }
    LONG custom = 0, builtIn = 0;
    Check(wizard->GetNumberOfCustomDocProps(&custom), "GetNumberOfCustomDocProps");
    Check(wizard->GetNumberOfBuiltInDocProps(&builtIn), "GetNumberOfBuiltInDocProps");
    std::printf("document properties:\n");
    for (LONG n = 1; n <= custom; ++n) {
        std::printf("  custom %s = \"%s\"\n", Text(&IQelWordWizard::GetCustomDocPropName, wizard, n).c_str(),
                    Text(&IQelWordWizard::GetCustomDocPropValue, wizard, n).c_str());
    }
    for (LONG n = 1; n <= builtIn; ++n) {
        std::printf("  built-in type %ld = \"%s\"\n",
                    static_cast<long>(Number(&IQelWordWizard::GetBuiltInDocPropType, wizard, n)),
                    Text(&IQelWordWizard::GetBuiltInDocPropValue, wizard, n).c_str());
    }
}

// The summaries the template reader draws for the wizard's list of template pages.
void WriteSummaries(const wizardtest::TemplateBuilder& builder, const std::u16string& path, const fs::path& folder,
                    std::vector<std::string>& written)
{
    CTemplateReader reader;
    reader.wordApp = builder.app().GetInterfacePtr();
    reader.ReadTemplate(path, false);
    if (reader.templateName.empty()) throw Failed("the template reader read nothing");
    for (const auto& page : reader.allPages) {
        if (!page->summaryBitmap) continue;
        const fs::path file = folder / ("wizard-summary-" + std::to_string(page->id + 1) + ".png");
        WritePng(win::WriteBitmapPng(page->summaryBitmap, win::Utf8ToWide(file.string()).c_str()), file, written);
    }
}

int Run(const fs::path& folder)
{
    const fs::path work = folder / "wizard";
    fs::create_directories(work);
    std::vector<std::string> written;

    wizardtest::TemplateBuilder builder(work);
    builder.text(u"Thermographic survey").pageBreak().text(u"Contents").pageBreak();
    builder.viewer({{"Location", "Roof"}, {"Object", "Pump 4"}}).viewer({{"Location", "Roof"}}).photo();
    builder.profile().histogram().resultTable().pageBreak();
    builder.viewer({{"Location", "Hall"}}).photo().photo().pageBreak();
    builder.text(u"Closing remarks");
    builder.customProperty(u"Customer", CComVariant(u"Acme Works"))
        .customProperty(u"Inspector", CComVariant(u"J. Vale"))
        .builtInProperty(u"Title", u"Survey of the pump hall");
    const std::u16string path = builder.save("survey.dot");
    std::printf("the template builder wrote %s\n", (work / "survey.dot").string().c_str());

    CLSID clsid{};
    Check(CLSIDFromProgID(u"QelWizards.QelWordWizard", &clsid), "looking up QelWizards.QelWordWizard");
    CComPtr<IUnknown> unknown;
    Check(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&unknown)),
          "creating the wizard");
    CComPtr<IQelWordWizard2> wizard;
    Check(unknown->QueryInterface(IID_IQelWordWizard2, reinterpret_cast<void**>(&wizard)), "IQelWordWizard2");
    BSTR version = nullptr;
    Check(wizard->GetVersion(&version), "GetVersion");
    std::printf("wizard version \"%s\"\n", Take(version).c_str());

    Check(wizard->put_WordApplication(builder.app().GetInterfacePtr()), "WordApplication");
    Check(wizard->put_ImportEnabled(0), "ImportEnabled");
    CComBSTR name(path);
    Check(wizard->LoadTemplate(name, 0), "LoadTemplate");
    ListTemplate(wizard);
    WriteSummaries(builder, path, folder, written);

    // The user: looks at each page, edits the inspector's name on the properties page.
    win::ui::Script script;
    std::vector<std::string> failures;
    script.setFailureHandler([&](const std::string& message) { failures.push_back(message); });
    script.sheet([&](win::ui::Sheet& s) {
        auto draw = [&](const char* page) {
            win::ui::PumpMessages();
            const fs::path file = folder / (std::string("wizard-") + page + ".png");
            WritePng(win::WriteWindowPng(s.hwnd(), win::Utf8ToWide(file.string()).c_str()), file, written);
        };
        draw("welcome");
        s.next();
        win::ui::Dialog d = s.page();
        d.select(IDC_PROPS_LIST, 1);
        d.key(IDC_PROPS_LIST, VK_F2);
        d.typeFocused(u"K. Orr");
        d.keyFocused(VK_RETURN);
        draw("properties");
        s.next();
        // A page without images made from the first template page shows its empty places.
        win::ui::Dialog insert = s.page();
        insert.click(IDC_INSERT_ADD_PAGE);
        draw("insert-images");
        // The comments page has nothing to show without images.
        for (int i = 0; i < 6 && s.page().templateId() != IDD_WIZ_FINISH; ++i) s.next();
        draw("finish");
        s.finish();
    });
    BOOL finished = 0;
    Check(wizard->ShowWizard(&finished), "ShowWizard");
    for (const std::string& f : failures) std::printf("scripted user: %s\n", f.c_str());
    if (!failures.empty() || script.stepsLeft() != 0) throw Failed("the scripted wizard did not run as planned");
    std::printf("the wizard ended with %s\n", (finished & 0xFFFF) == 0xFFFF ? "Finish" : "Cancel");

    LONG reportPages = 0;
    Check(wizard->get_NumOfReportPages(&reportPages), "NumOfReportPages");
    std::printf("%ld report pages, made from template pages:", static_cast<long>(reportPages));
    for (LONG n = 1; n <= reportPages; ++n)
        std::printf(" %ld", static_cast<long>(Number(&IQelWordWizard::GetReportPageOrigin, wizard, n)));
    std::printf("\nInspector as edited in the wizard: \"%s\"\n",
                Text(&IQelWordWizard::GetCustomDocPropValue, wizard, 2).c_str());
    wizard.Release();
    unknown.Release();

    std::printf("written:");
    for (const std::string& file : written) std::printf(" %s", file.c_str());
    std::printf("\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::path("build/demo");
    try {
        return Run(folder);
    } catch (const Failed& f) {
        std::fprintf(stderr, "qelwizarddemo: %s\n", f.what().c_str());
    } catch (const _com_error& e) {
        std::fprintf(stderr, "qelwizarddemo: a word-processor call failed (0x%08X)\n",
                     static_cast<unsigned>(e.Error()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qelwizarddemo: %s\n", e.what());
    }
    return 1;
}
