// The main road as a thermographer takes it: 10 inspection images (each with a spot, a box
// and a line stored as a camera stores them) and their 10 photos dropped on the
// template-chooser file of the demo's inspection template, the quick report built, saved as
// a document and printed to PDF. Against it: the same 10 images opened through the SDK and
// each drawn once at the size its viewer prints at (the text column's width, at the
// printer's 200 dpi). Shown without a bound: the road is the word processor's and the
// controls' work around what the SDK does, and how many times the SDK's own cost it takes
// is what is to be watched. Beside the ratio: the time per report page and the share of the
// build (the drop up to the finished report), the save and the print, each timed on its own
// within every pass. The stages' milliseconds are their means over all passes (the shares
// are of those sums), while ms_per_pass is the best pass, as for every benchmark here.
//
// The template is made by the demo's own template program (the add-in's toolbar in the
// word processor's stand-in) in a process of its own, into the run's registry, so that its
// in-process word processor and add-in never meet the servers this process loads.
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchCanvas.h"
#include "BenchSupport.h"
#include "DemoScenes.h"
#include "FffSynth.h"
#include "QELSDK.h"
#include "qeldc/QelDC.h"
#include "ShellDrop.h"
#include "TemplateBuilder.h"
#include "com/atl.h"
#include "win/gdi.h"
#include "win/text.h"
#include "win/uiscript.h"
#include "word/wrappers.h"

namespace {

namespace fs = std::filesystem;
using namespace Word;
using Clock = std::chrono::steady_clock;

constexpr int kPairs = 10;
// The viewer's printed size: dragged to the text column's width (A4 less 90 pt margins each
// side), 4:3, played at the printer's 200 dpi.
constexpr float kViewerWidthPt = 595.28f - 2 * 90.0f;
constexpr int kPrintDpi = 200;
constexpr int kPrintWidth = static_cast<int>(kViewerWidthPt * kPrintDpi / 72);
constexpr int kPrintHeight = kPrintWidth * 3 / 4;

using qelbench::Canvas;

fs::path ProgramFolder()
{
    char buffer[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? fs::path(std::string(buffer, static_cast<size_t>(n))).parent_path() : fs::current_path();
}

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

struct Stages {
    double build = 0.0;
    double save = 0.0;
    double print = 0.0;
    long pages = 0;
};

struct Scene {
    fs::path dir;
    fs::path chooser;
    std::vector<fs::path> irImages;
    _ApplicationPtr app;
    Stages total;
    int passes = 0;
    bool ready = false;

    Scene()
    {
        std::string pattern = (fs::temp_directory_path() / "qel-bench-road-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        dir = pattern;
        setenv("QEL_REGISTRY", (dir / "registry").c_str(), 1);
        setenv("TMPDIR", dir.c_str(), 1);
        if (!wizardtest::RegisterTemplateServers() || !wizardtest::RegisterModule("QelWizards.so")) {
            std::fprintf(stderr, "cannot register the servers\n");
            return;
        }
        // The demo's inspection images, their photos and the template made from them.
        const fs::path demo = dir / "demo";
        const std::string command = (ProgramFolder() / "qeltemplatedemo").string() + " " +
                                    demo.string() + " > " + (dir / "templatedemo.log").string() + " 2>&1";
        const fs::path dot = demo / "templates" / "Inspection.dot";
        if (std::system(command.c_str()) != 0 || !fs::exists(dot)) {
            std::fprintf(stderr, "the inspection template could not be made (see %s)\n",
                         (dir / "templatedemo.log").c_str());
            return;
        }
        // Ten of them dropped, the three scenes in turn, each with its scene's photo.
        const std::vector<qeldemo::Scene> scenes = qeldemo::InspectionScenes();
        fs::create_directories(dir / "site");
        for (int i = 0; i < kPairs; ++i) {
            const qeldemo::Scene& scene = scenes[i % scenes.size()];
            char ir[32];
            char dc[32];
            std::snprintf(ir, sizeof ir, "IR_%04d.fff", 2 * i + 1);
            std::snprintf(dc, sizeof dc, "DC_%04d.jpg", 2 * i + 2);
            if (!fffsynth::WriteFile((dir / "site" / ir).string(), fffsynth::BuildFff(scene.options))) return;
            std::error_code ec;
            fs::copy_file((demo / scene.file).replace_extension(".jpg"), dir / "site" / dc, ec);
            if (ec) return;
            irImages.push_back(dir / "site" / ir);
        }
        const std::string ksm = "Word\r\nTemplate=" + dot.string() + "\r\n";
        chooser = dir / "Inspection.ksm";
        std::ofstream(chooser, std::ios::binary).write(ksm.data(), static_cast<std::streamsize>(ksm.size()));
        if (!wizardtest::RegisterModule("TavWordAddin.so") || !wizardtest::RegisterModule("QelQuickReport.so") ||
            !wizardtest::RegisterModule("QelWord.so"))
            return;
        try {
            // The user's word processor, its add-in loaded.
            CLSID clsid{};
            if (FAILED(CLSIDFromProgID(u"Word.Application", &clsid)) ||
                FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID__Application,
                                        reinterpret_cast<void**>(&app))))
                return;
            app.PutVisible(VARIANT_TRUE);
            ready = true;
        } catch (const _com_error& e) {
            std::fprintf(stderr, "starting the word processor failed: 0x%08X\n", static_cast<unsigned>(e.Error()));
        }
    }
    ~Scene()
    {
        if (app) app.Quit(CComVariant(static_cast<int>(wdDoNotSaveChanges)));
        app = nullptr;
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }

    // The drop, the report saved and printed, and closed; each stage's time added to `total`.
    bool Road()
    {
        try {
            auto start = Clock::now();
            if (FAILED(shell::PlayDrop(win::Utf8ToWide(chooser.string()), {win::Utf8ToWide((dir / "site").string())})))
                return Fail("the drop failed");
            if (app.GetDocuments().GetCount() != 1) return Fail("the drop made no report");
            const _DocumentPtr report = app.GetActiveDocument();
            const double build = Seconds(start);

            start = Clock::now();
            report.SaveAs(win::Utf8ToWide((dir / "report.doc").string()), wdFormatDocument);
            const double save = Seconds(start);

            start = Clock::now();
            const fs::path pdf = dir / "report.pdf";
            report.PrintOut(CComVariant(false), vtMissing(), vtMissing(), CComVariant(win::Utf8ToWide(pdf.string()).c_str()),
                            vtMissing(), vtMissing(), vtMissing(), vtMissing(), vtMissing(), vtMissing(),
                            CComVariant(false));
            const double print = Seconds(start);
            if (!fs::exists(pdf) || fs::file_size(pdf) == 0) return Fail("no PDF was printed");

            total.pages = report.GetContent().Information(wdNumberOfPagesInDocument).lVal;
            report.Close(CComVariant(static_cast<int>(wdDoNotSaveChanges)));
            win::ui::PumpMessages();
            std::error_code ec;
            fs::remove(pdf, ec);
            fs::remove(dir / "report.doc", ec);
            total.build += build;
            total.save += save;
            total.print += print;
            ++passes;
            return true;
        } catch (const _com_error& e) {
            std::fprintf(stderr, "the road failed: 0x%08X\n", static_cast<unsigned>(e.Error()));
            return false;
        }
    }
    static bool Fail(const char* what)
    {
        std::fprintf(stderr, "%s\n", what);
        return false;
    }

    // The SDK alone: each image opened in an SDK object of its own and drawn once at its
    // viewer's printed size, in the viewer's logical system (himetric, y up).
    bool OpenAndRender(const Canvas& page) const
    {
        for (const fs::path& file : irImages) {
            CComPtr<IQelImage> image;
            if (FAILED(CoCreateInstance(CLSID_QelIRSDK, nullptr, CLSCTX_ALL, IID_IQelImage,
                                        reinterpret_cast<void**>(&image))))
                return false;
            LONG error = -1;
            if (FAILED(image->OpenImgFile(CComBSTR(win::Utf8ToWide(file.string()).c_str()), &error)) || error != 0)
                return false;
            CComQIPtr<IQelGUI> gui{image.p};
            if (!gui) return false;
            CQelDC dc;
            dc.Attach(page.dc);
            const LONG w = static_cast<LONG>(kViewerWidthPt * 2540 / 72);
            const LONG h = w * 3 / 4;
            dc.SetMapMode(MM_ANISOTROPIC);
            dc.SetWindowExt(w, -h);
            dc.SetViewportExt(page.width, page.height);
            const HRESULT hr = gui->Draw(reinterpret_cast<LONG_PTR>(&dc), 10, -10, w - 10, -h + 10, &error);
            dc.SetMapMode(MM_TEXT);
            dc.Detach();
            if (FAILED(hr)) return false;
        }
        return true;
    }
};

Scene& Shared()
{
    static Scene scene;
    return scene;
}

void BM_QuickReportRoadTenPages(benchmark::State& state)
{
    Scene& s = Shared();
    if (!s.ready) {
        state.SkipWithError("the servers, the template or the word processor could not be made");
        return;
    }
    Canvas page(kPrintWidth, kPrintHeight);
    s.total = Stages{};
    s.passes = 0;
    qelbench::MeasureBeside(
        state, [&] { return s.OpenAndRender(page); }, "ratio_to_sdk_open_and_render", 0, [&] { return s.Road(); });
    if (s.passes == 0) return;
    const double sum = s.total.build + s.total.save + s.total.print;
    state.counters["images"] = 2 * kPairs;
    state.counters["document_pages"] = static_cast<double>(s.total.pages);
    state.counters["ms_per_report_page"] = state.counters["ms_per_pass"] / kPairs;
    state.counters["share_build"] = s.total.build / sum;
    state.counters["share_save"] = s.total.save / sum;
    state.counters["share_print"] = s.total.print / sum;
    state.counters["ms_build"] = 1000.0 * s.total.build / s.passes;
    state.counters["ms_save"] = 1000.0 * s.total.save / s.passes;
    state.counters["ms_print"] = 1000.0 * s.total.print / s.passes;
}

}  // namespace

BENCHMARK(BM_QuickReportRoadTenPages)->Unit(benchmark::kMillisecond);

QEL_BENCH_MAIN()
