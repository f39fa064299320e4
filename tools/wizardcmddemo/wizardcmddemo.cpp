// qelwizardcmddemo FOLDER: a report made with the wizard command, as a user makes it. A
// wizard file is prepared over the demo's inspection template (Inspection.dot in the
// user's template folder, made by qeltemplatedemo): its inspection page once for each of
// the demo's inspection images, with the image's photo, saved as FOLDER/wizard/inspection.irw. The word processor is started through its registration, so it
// loads the add-in, and a scripted user clicks the wizard command on the menu: the open
// dialog is answered with the wizard file, the comments page shows the first image's
// comments, one is edited in place and the page is drawn to FOLDER/wizard-comments.png,
// the finish page to FOLDER/wizard-finish.png, and Finish builds the report, which is
// listed and printed to FOLDER/wizard-report.pdf. Needs the word processor, the add-in,
// the wizard, the SDK, the dialog manager, the table manager and QelGraphics registered
// in QEL_REGISTRY's registry, as `make demo` leaves it.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "DemoControls.h"
#include "DemoWord.h"
#include "InspectionFiles.h"
#include "QELSDK.h"
#include "QelGraphics.h"
#include "QelWordWizard.h"
#include "ReportCmtPage.h"
#include "ReportItems.h"
#include "WizardPages.h"
#include "WizardSheet.h"
#include "com/atl.h"
#include "embedded/EmbeddedCtrl.h"
#include "win/commdlg.h"
#include "win/text.h"
#include "win/uiscript.h"
#include "win/window.h"
#include "word/wrappers.h"

namespace {

namespace fs = std::filesystem;
using namespace Word;
using qeldemo::Check;
using qeldemo::Failed;

std::string Utf8(const std::u16string& text) { return win::WideToUtf8(text); }
std::u16string Wide(const fs::path& path) { return win::Utf8ToWide(path.string()); }

std::string Take(BSTR text)
{
    const std::string s = text ? Utf8(std::u16string(text, SysStringLen(text))) : std::string();
    SysFreeString(text);
    return s;
}

// The wizard file a user saved earlier: the template's inspection page once for each
// inspection image, with its photo, written by a wizard of the demo's own.
fs::path PrepareWizardFile(const _ApplicationPtr& app, const fs::path& folder)
{
    const fs::path templatePath = qeldemo::InspectionTemplatePath(folder);
    if (!fs::exists(templatePath)) throw Failed("the inspection template " + templatePath.string() + " is missing");
    CComPtr<IQelWordWizard2> author;
    Check(com::Object<CQelWordWizard>::CreateInstance(IID_IQelWordWizard2, reinterpret_cast<void**>(&author)),
          "making a wizard");
    Check(author->put_WordApplication(app.GetInterfacePtr()), "WordApplication");
    Check(author->LoadTemplate(CComBSTR(Wide(templatePath).c_str()), FALSE), "LoadTemplate");
    CWizardSheet* sheet = static_cast<CQelWordWizard*>(author.p)->Sheet();
    // The first page with IR places.
    int inspection = -1;
    for (int i = 0; i < sheet->NumTemplatePages() && inspection < 0; ++i)
        if (sheet->TemplatePage(i)->NumIR() > 0) inspection = i;
    if (inspection < 0) throw Failed("the template has no page for IR images");
    CReportPageList& list = sheet->ReportList();
    int row = 0;
    for (const auto& [image, photo] : qeldemo::InspectionImages(folder)) {
        if (!fs::exists(image)) throw Failed("the demo's image " + image.string() + " is missing");
        if (list.AddPage(*sheet->TemplatePage(inspection), true, false, false) != row)
            throw Failed("no report page for " + image.string());
        CReportPage& page = *list.Row(row++);
        if (page.irImages.empty()) throw Failed("the inspection page has no IR place");
        page.irImages[0]->Open(Wide(image), false, 0, 0, true);
        if (page.numPhotos > 0 && fs::exists(photo)) page.SetPhoto(Wide(photo), 0, false);
    }
    fs::create_directories(folder / "wizard");
    const fs::path file = folder / "wizard" / "inspection.irw";
    if (sheet->WriteWizardFile(Wide(file)) != 1) throw Failed("the wizard file could not be written");
    std::printf("a wizard file with %d inspection pages: %s\n", row, file.string().c_str());
    return file;
}

// Each viewer of the report with its image's comments.
void ListViewers(const _DocumentPtr& doc)
{
    CEmbeddedCtrlEnum controls;
    for (CEmbeddedCtrl* c = controls.First(doc.GetInterfacePtr(), nullptr, CTL_VIEWER); c; c = controls.Next()) {
        CComQIPtr<IQelIRViewer3> viewer{c->control};
        CComPtr<IUnknown> unknown;
        if (viewer) viewer->get_IQelImage(&unknown);
        CComQIPtr<IQelImage> image{unknown.p};
        if (!image) continue;
        LONG count = 0;
        image->GetNumberOfTextCmts(&count);
        std::printf("  viewer:");
        for (LONG i = 0; i < count; ++i) {
            BSTR label = nullptr;
            BSTR value = nullptr;
            LONG error = 0;
            image->GetTextCmt(i, &label, &value, &error);
            std::printf(" %s \"%s\"", Take(label).c_str(), Take(value).c_str());
        }
        std::printf("\n");
    }
}

int Run(const fs::path& folder)
{
    qeldemo::DemoWord word = qeldemo::StartWord();
    _ApplicationPtr& app = word.app;
    CComQIPtr<IWordStandInTest>& test = word.test;
    return qeldemo::RunInWord("qelwizardcmddemo", word, [&] {
        int result = 0;
        const fs::path file = PrepareWizardFile(app, folder);
        std::vector<std::string> written;
        std::vector<std::string> failures;
        win::ui::Script script;
        // The builder's progress window pumps as often as it needs.
        script.setFailureHandler([&](const std::string& message) {
            if (message.find("pump of modeless dialog") == std::string::npos) failures.push_back(message);
        });
        script.openFile([&](const win::ui::FileRequest& request) {
            std::printf("the open dialog starts in %s\n", Utf8(request.initialDir).c_str());
            return win::ui::FileAnswer::Path(Wide(file));
        });
        script.sheet([&](win::ui::Sheet& s) {
            auto draw = [&](const char* name) {
                win::ui::PumpMessages();
                const fs::path png = folder / (std::string("wizard-") + name + ".png");
                Check(win::WriteWindowPng(s.hwnd(), Wide(png).c_str()), "drawing " + png.string());
                written.push_back(png.filename().string());
            };
            for (int i = 0; i < 6 && s.page().templateId() != IDD_WIZ_COMMENTS; ++i) s.next();
            win::ui::Dialog d = s.page();
            d.clickCell(IDC_CMT_REPORT_LIST, 0, 0);
            const auto labels = d.items(IDC_CMT_LIST);
            const int row = labels.size() > 1 ? 1 : 0;
            d.select(IDC_CMT_LIST, row);
            d.key(IDC_CMT_LIST, VK_F2);
            d.typeFocused(u"Pump 4, bearing runs hot");
            d.keyFocused(VK_RETURN);
            std::printf("the comments page: %s set to \"%s\"\n", Utf8(d.cell(IDC_CMT_LIST, row, 0)).c_str(),
                        Utf8(d.cell(IDC_CMT_LIST, row, 1)).c_str());
            draw("comments");
            for (int i = 0; i < 6 && s.page().templateId() != IDD_WIZ_FINISH; ++i) s.next();
            draw("finish");
            s.finish();
        });
        const long before = app.GetDocuments().GetCount();
        VARIANT_BOOL cancel = VARIANT_FALSE;
        Check(test->Click(CComBSTR(u"TavMenuWizard"), &cancel), "choosing the wizard command");
        for (const std::string& f : failures) std::printf("scripted user: %s\n", f.c_str());
        if (!failures.empty() || script.stepsLeft() != 0) throw Failed("the wizard command did not run as planned");
        // Without a document open the command makes a blank one first; the report is the
        // active document it leaves.
        if (app.GetDocuments().GetCount() <= before) throw Failed("no report document was made");
        const _DocumentPtr report = app.GetActiveDocument();
        const long pages = report.GetContent().Information(wdNumberOfPagesInDocument).lVal;
        std::printf("the report: %ld pages\n", pages);
        ListViewers(report);
        const fs::path pdf = folder / "wizard-report.pdf";
        report.PrintOut(CComVariant(false), vtMissing(), vtMissing(), CComVariant(Wide(pdf).c_str()), vtMissing(),
                        vtMissing(), vtMissing(), vtMissing(), vtMissing(), vtMissing(), CComVariant(false));
        std::printf("printed to %s\nwritten:", pdf.string().c_str());
        for (const std::string& f : written) std::printf(" %s", f.c_str());
        std::printf("\n");
        return result;
    });
}

}  // namespace

int main(int argc, char** argv) { return qeldemo::DemoMain(argc, argv, "qelwizardcmddemo", Run); }
