// qelquickreportdemo FOLDER: a quick report as the quick-report manager asks for one. The
// demo's inspection images and their photos (written by qeltemplatedemo to FOLDER) are
// copied into FOLDER/quick-report as a camera names them: IR_0001.fff, DC_0002.jpg,
// IR_0003.fff, DC_0004.jpg and so on. The word processor is started through its
// registration, so it loads the add-in; the add-in object is found in the running object
// table and handed the demo's inspection template (Inspection.dot in the user's template
// folder) and the images, and builds the report.
// Its pages and controls are listed; a scripted user then picks Fahrenheit and feet in
// the add-in's units command, and the report is printed to FOLDER/quick-report-units.pdf. Needs
// the word processor, the add-in, the wizard, the SDK, the dialog manager, the table
// manager and QelGraphics registered in QEL_REGISTRY's registry, as `make demo` leaves it.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "DemoControls.h"
#include "DemoWord.h"
#include "InspectionFiles.h"
#include "QELSDK.h"
#include "QelGraphics.h"
#include "TavWordAddin.h"
#include "com/atl.h"
#include "embedded/EmbeddedCtrl.h"
#include "win/text.h"
#include "win/uiscript.h"
#include "word/wrappers.h"

namespace {

namespace fs = std::filesystem;
using namespace Word;
using qeldemo::Check;
using qeldemo::Failed;

// The Select Units dialog and its two lists, as the add-in shows it.
constexpr WORD kUnitsDialog = 202;
constexpr int kTempList = 205;
constexpr int kDistList = 206;
constexpr WORD kProgressDialog = 205;

std::string Utf8(const std::u16string& text) { return win::WideToUtf8(text); }
std::u16string Wide(const fs::path& path) { return win::Utf8ToWide(path.string()); }

std::string Take(BSTR text)
{
    const std::string s = text ? Utf8(std::u16string(text, SysStringLen(text))) : std::string();
    SysFreeString(text);
    return s;
}

// The inspection images and their photos under a camera's names, copied from what
// qeltemplatedemo wrote.
std::vector<fs::path> CopyImages(const fs::path& folder)
{
    const fs::path target = folder / "quick-report";
    fs::remove_all(target);
    fs::create_directories(target);
    std::vector<fs::path> images;
    int number = 0;
    for (const auto& [image, photo] : qeldemo::InspectionImages(folder)) {
        for (const auto& [from, prefix] : {std::pair{image, "IR_"}, std::pair{photo, "DC_"}}) {
            char name[32];
            std::snprintf(name, sizeof name, "%s%04d%s", prefix, ++number, from.extension().string().c_str());
            std::error_code ec;
            fs::copy_file(from, target / name, fs::copy_options::overwrite_existing, ec);
            if (ec) throw Failed("copying " + from.string() + ": " + ec.message());
            images.push_back(target / name);
            std::printf("  %s from %s\n", (target / name).string().c_str(), from.filename().string().c_str());
        }
    }
    return images;
}

CComPtr<ITavWordAddinObject> RunningAddIn()
{
    CComPtr<IUnknown> running;
    Check(GetActiveObject(CLSID_CTavWordAddinObject, nullptr, &running), "finding the add-in in the running object table");
    CComPtr<ITavWordAddinObject> addIn;
    Check(running->QueryInterface(IID_ITavWordAddinObject, reinterpret_cast<void**>(&addIn)), "the add-in's interface");
    return addIn;
}

const char* KindName(LONG kind)
{
    switch (kind) {
    case CTL_VIEWER: return "IR viewer";
    case CTL_PROFILE: return "profile";
    case CTL_HISTOGRAM: return "histogram";
    case CTL_PHOTO: return "photo";
    default: return "other";
    }
}

// A viewer's image: its file, its first comment and its units, as the SDK tells them.
std::string ViewerText(IUnknown* control)
{
    CComQIPtr<IQelIRViewer3> viewer{control};
    if (!viewer) return "(no viewer interface)";
    CComPtr<IUnknown> unknown;
    viewer->get_IQelImage(&unknown);
    CComQIPtr<IQelImage> image{unknown.p};
    if (!image) return "(no image)";
    BSTR label = nullptr;
    BSTR value = nullptr;
    LONG error = 0;
    std::string text;
    BSTR path = nullptr;
    if (SUCCEEDED(image->GetImageInfoAsString(8, &path, &error)) && error == 0) {
        const std::string file = fs::path(Take(path)).filename().string();
        text = file.empty() ? "the template's image, " : file + ", ";
    } else {
        SysFreeString(path);
    }
    if (SUCCEEDED(image->GetTextCmt(0, &label, &value, &error)) && error == 0)
        text += Take(label) + " \"" + Take(value) + "\", ";
    else {
        SysFreeString(label);
        SysFreeString(value);
    }
    BSTR temp = nullptr;
    BSTR dist = nullptr;
    image->get_TempUnitStr(&temp);
    image->get_DistUnitStr(&dist);
    return text + "units " + Take(temp) + " and " + Take(dist);
}

// The report's pages and the controls on each; the number of viewers.
int ListReport(const _DocumentPtr& doc)
{
    const long pages = doc.GetContent().Information(wdNumberOfPagesInDocument).lVal;
    std::printf("  %s: %ld pages\n", Utf8(doc.GetName()).c_str(), pages);
    int viewers = 0;
    CEmbeddedCtrlEnum controls;
    for (CEmbeddedCtrl* c = controls.First(doc.GetInterfacePtr(), nullptr, kAllCtlKinds); c; c = controls.Next()) {
        long page = 0;
        if (c->inlineShape) {
            CComPtr<Word::Range> range;
            CComVariant info;
            if (SUCCEEDED(c->inlineShape->get_Range(&range)) && range && SUCCEEDED(range->Information(3, &info)))
                page = info.lVal;
        }
        std::printf("    page %ld: %s", page, KindName(c->kind));
        if (c->kind == CTL_VIEWER) {
            ++viewers;
            std::printf(", %s", ViewerText(c->control).c_str());
        }
        std::printf("\n");
    }
    return viewers;
}

// The add-in's units command as a user runs it from the menu: Fahrenheit and feet.
void SetUnits(IWordStandInTest* test, int viewers)
{
    win::ui::Script script;
    std::vector<std::string> failures;
    script.setFailureHandler([&](const std::string& message) { failures.push_back(message); });
    script.dialog(kUnitsDialog, [](win::ui::Dialog& d) {
        d.pick(kTempList, u"Fahrenheit (\u00B0F)");
        d.pick(kDistList, u"Feet (ft)");
        d.click(IDOK);
    });
    std::string lastLine;
    // The progress window is written once, then twice for every viewer.
    for (int pump = 0; pump < 1 + 2 * viewers; ++pump)
        script.pump(kProgressDialog, [&](win::ui::Dialog& d) {
            const auto lines = d.items(263);
            if (!lines.empty()) lastLine = Utf8(lines.front());
        });
    VARIANT_BOOL cancel = VARIANT_FALSE;
    Check(test->Click(CComBSTR(u"TavMenuUnits"), &cancel), "choosing the units command");
    for (const std::string& f : failures) std::printf("scripted user: %s\n", f.c_str());
    if (!failures.empty() || script.stepsLeft() != 0) throw Failed("the units command did not run as planned");
    std::printf("  the progress window's last line: \"%s\"\n", lastLine.c_str());
}

int Run(const fs::path& folder)
{
    const fs::path templatePath = qeldemo::InspectionTemplatePath(folder);
    if (!fs::exists(templatePath)) throw Failed("the inspection template " + templatePath.string() + " is missing");
    std::printf("The images, named as a camera names them:\n");
    const std::vector<fs::path> images = CopyImages(folder);

    qeldemo::DemoWord word = qeldemo::StartWord();
    _ApplicationPtr& app = word.app;
    CComQIPtr<IWordStandInTest>& test = word.test;
    return qeldemo::RunInWord("qelquickreportdemo", word, [&] {
        int result = 0;
        CComPtr<ITavWordAddinObject> addIn = RunningAddIn();
        std::printf("\nA quick report on %s through the add-in in the running object table:\n",
                    templatePath.string().c_str());
        Check(addIn->put_QRTemplate(CComBSTR(Wide(templatePath).c_str())), "handing over the template");
        for (const fs::path& image : images)
            Check(addIn->AddQRImage(CComBSTR(Wide(image).c_str())), "handing over " + image.string());
        const long before = app.GetDocuments().GetCount();
        Check(addIn->CreateQuickReport(), "building the quick report");
        if (app.GetDocuments().GetCount() != before + 1) throw Failed("no report document was made");
        const _DocumentPtr report = app.GetActiveDocument();
        const int viewers = ListReport(report);

        std::printf("\nThe units command, Fahrenheit and feet chosen:\n");
        SetUnits(test, viewers);
        ListReport(report);

        const fs::path pdf = folder / "quick-report-units.pdf";
        report.PrintOut(CComVariant(false), vtMissing(), vtMissing(), CComVariant(Wide(pdf).c_str()), vtMissing(),
                        vtMissing(), vtMissing(), vtMissing(), vtMissing(), vtMissing(), CComVariant(false));
        std::printf("\n  printed to %s\n", pdf.string().c_str());
        return result;
    });
}

}  // namespace

int main(int argc, char** argv) { return qeldemo::DemoMain(argc, argv, "qelquickreportdemo", Run); }
