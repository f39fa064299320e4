// A drop of 20 images (10 IR images and their 10 photos) on a template-chooser file, as the
// shell plays it, against the add-in's CreateQuickReport handed the same template and
// images directly. The word processor and its add-in already run, so the manager finds
// both at once and never waits; what the drop adds (reading the chooser file, collecting
// the files, finding the word processor and the add-in) must stay within 1.1 times the
// report's own cost. Each pass closes the report it made.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "PictureFiles.h"
#include "FffSynth.h"
#include "ShellDrop.h"
#include "TavWordAddin.h"
#include "TemplateBuilder.h"
#include "com/atl.h"
#include "win/module.h"
#include "win/text.h"
#include "win/uiscript.h"
#include "word/wrappers.h"

namespace {

namespace fs = std::filesystem;
using namespace Word;

// Ten pairs make the 20 dropped files: IR images with odd numbers, each followed by a photo with
// the next even number.
constexpr int kPairs = 10;

struct Scene {
    fs::path dir;
    std::u16string templ;
    std::u16string chooser;
    std::vector<std::u16string> images;
    _ApplicationPtr app;
    bool ready = false;

    Scene()
    {
        std::string pattern = (fs::temp_directory_path() / "qel-bench-qrdrop-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        dir = pattern;
        // The registry and TMPDIR both point into dir, so registrations and temporary files of the
        // run never touch the user's.
        setenv("QEL_REGISTRY", (dir / "registry").c_str(), 1);
        setenv("TMPDIR", dir.c_str(), 1);
        if (!wizardtest::RegisterTemplateServers() || !wizardtest::RegisterModule("QelWizards.so")) {
            std::fprintf(stderr, "cannot register the servers\n");
            return;
        }
        try {
            {
                // The inner block ends the builder's life right after its word processor quits,
                // before the user's word processor is started.
                wizardtest::TemplateBuilder b(dir);
                // Three pages: a cover, a page with a viewer carrying a Location field of Hall
                // followed by a photo place, and a closing page.
                b.text(u"Cover").pageBreak().viewer({{"Location", "Hall"}}, false).photo().text(u"").pageBreak();
                b.text(u"Closing");
                templ = b.save("report.dot");
                // The builder's word processor must not pass for the user's.
                b.app().Quit(CComVariant(static_cast<int>(wdDoNotSaveChanges)));
            }
            fs::create_directories(dir / "site");
            fffsynth::Options options;
            options.width = 160;
            options.height = 120;
            const std::vector<BYTE> bmp = picturetest::MakeBmp(64, 48, [](int, int) { return RGB(0x80, 0x80, 0x80); });
            for (int i = 0; i < kPairs; ++i) {
                char ir[32];
                char dc[32];
                // For i = 0 the names are IR_0001.fff and DC_0002.bmp; for i = 9, IR_0019.fff and
                // DC_0020.bmp.
                std::snprintf(ir, sizeof ir, "IR_%04d.fff", 2 * i + 1);
                std::snprintf(dc, sizeof dc, "DC_%04d.bmp", 2 * i + 2);
                // A write failure returns with ready still false.
                if (!fffsynth::WriteFile((dir / "site" / ir).string(), fffsynth::BuildFff(options))) return;
                std::ofstream(dir / "site" / dc, std::ios::binary)
                    .write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
                images.push_back(win::Utf8ToWide((dir / "site" / ir).string()));
                images.push_back(win::Utf8ToWide((dir / "site" / dc).string()));
            }
            // The chooser file names the word processor on its first line and the saved template
            // after Template=, with CRLF line ends.
            const std::string ksm = "Word\r\nTemplate=" + win::WideToUtf8(templ) + "\r\n";
            std::ofstream(dir / "Report.ksm", std::ios::binary).write(ksm.data(), static_cast<std::streamsize>(ksm.size()));
            chooser = win::Utf8ToWide((dir / "Report.ksm").string());
            // The add-in and report modules are registered only after the template is saved; any
            // failure leaves ready false.
            if (!wizardtest::RegisterModule("TavWordAddin.so") || !wizardtest::RegisterModule("QelQuickReport.so") ||
                !wizardtest::RegisterModule("QelWord.so"))
                return;
            // The user's word processor, its add-in loaded.
            CLSID clsid{};
            // The word processor is found by its ProgID in the run's registry and created in
            // process.
            if (FAILED(CLSIDFromProgID(u"Word.Application", &clsid)) ||
                FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID__Application,
                                        reinterpret_cast<void**>(&app))))
                return;
            app.PutVisible(VARIANT_TRUE);
            ready = true;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "building the scene failed: %s\n", e.what());
        } catch (const _com_error& e) {
            std::fprintf(stderr, "building the scene failed: 0x%08X\n", static_cast<unsigned>(e.Error()));
        }
    }
    ~Scene()
    {
        if (app) app.Quit(CComVariant(static_cast<int>(wdDoNotSaveChanges)));
        app = nullptr;
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
    // The report made is closed again; false when none was made.
    bool CloseReport()
    {
        // Exactly one open document is taken to be the report; any other count is a failed pass
        // and nothing is closed.
        if (app.GetDocuments().GetCount() != 1) return false;
        app.GetActiveDocument().Close(CComVariant(false));
        // Pumping lets the close finish before the next pass starts.
        win::ui::PumpMessages();
        return true;
    }
    bool Direct()
    {
        CComPtr<IUnknown> running;
        // Direct needs the add-in registered as the running object; if it is not found, the pass
        // fails.
        if (FAILED(GetActiveObject(CLSID_CTavWordAddinObject, nullptr, &running))) return false;
        CComQIPtr<ITavWordAddinObject> addIn{running.p};
        // The template is set first, then every image is added, and only then is the report made.
        if (!addIn || FAILED(addIn->put_QRTemplate(CComBSTR(templ.c_str())))) return false;
        for (const std::u16string& image : images)
            if (FAILED(addIn->AddQRImage(CComBSTR(image.c_str())))) return false;
        if (FAILED(addIn->CreateQuickReport())) return false;
        return CloseReport();
    }
    bool Drop()
    {
        // The chooser file is the drop target and the single dropped item is the site folder, so
        // the drop has to collect the 20 files itself.
        if (FAILED(shell::PlayDrop(chooser, {win::Utf8ToWide((dir / "site").string())}))) return false;
        return CloseReport();
    }
};

Scene& Shared()
{
    static Scene scene;
    return scene;
}

void BM_DropTwentyImages(benchmark::State& state)
{
    Scene& s = Shared();
    if (!s.ready) {
        state.SkipWithError("the servers, the template or the word processor could not be made");
        return;
    }
    state.counters["images"] = 2 * kPairs;
    // Direct is the reference and Drop the measured pass; each closes its report, so every pass
    // starts with no document open.
    qelbench::MeasureBeside(
        state, [&] { return s.Direct(); }, "ratio_to_create_quick_report", 0, [&] { return s.Drop(); });
}

// The drop may cost at most 1.1 times the direct CreateQuickReport on the same template and
// images.
const bool kBounded =
    qelbench::SetBound("BM_DropTwentyImages", 1.1, "the add-in's CreateQuickReport on the same template and images");

}  // namespace

// Times are reported in milliseconds.
BENCHMARK(BM_DropTwentyImages)->Unit(benchmark::kMillisecond);

QEL_BENCH_MAIN()
