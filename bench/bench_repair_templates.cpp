// The template-repair server's RepairTemplates over a folder of 40 report templates, 20 of
// them holding a viewer, against opening and closing the same 40 templates through the word
// processor's stand-in directly, saving the 20 that hold a viewer. What the repair adds
// (the walk, the search for the system's controls, the photo inserted and undone, the
// events) must stay within 2 times that. Backups are off, so both sides touch the same
// files.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "TavOfficeTools.h"
#include "TemplateBuilder.h"
#include "com/atl.h"
#include "objbase.h"
#include "win/module.h"
#include "win/text.h"
#include "word/wrappers.h"

namespace {

namespace fs = std::filesystem;
using namespace Word;

// Repair counts a run as good only when exactly kWithViewer events arrive, so this count and the
// viewer template built below must change together; kPlain only sets how many plain copies are
// added beside them.
constexpr int kWithViewer = 20;
constexpr int kPlain = 20;

// Receives the server's events once advised; each ReparingTemplate call adds one to count and
// ignores its argument, and Repair zeroes count before each run.
class Repaired final : public _ITavRepairTmplEventsSink {
public:
    void ReparingTemplate(BSTR) override { ++count; }
    int count = 0;
};

// ready turns true only at the end of a constructor in which every step worked, so any early
// return or caught exception leaves it false and the benchmark skips.
struct Scene {
    fs::path dir;
    std::vector<std::u16string> viewers;
    std::vector<std::u16string> plain;
    CComPtr<ITavRepairTmpl> server;
    CComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
    Repaired sink;
    _ApplicationPtr app;
    bool ready = false;

    Scene()
    {
        // mkdtemp rewrites the trailing XXXXXX in place, which is why the pattern lives in a
        // mutable string and dir is taken from it only afterwards.
        std::string pattern = (fs::temp_directory_path() / "qel-bench-repair-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        dir = pattern;
        // Both variables point inside dir before any server is registered, so the registry and
        // anything that honours TMPDIR end up under the folder the destructor removes.
        setenv("QEL_REGISTRY", (dir / "registry").c_str(), 1);
        setenv("TMPDIR", dir.c_str(), 1);
        if (!wizardtest::RegisterTemplateServers() || !wizardtest::RegisterModule("QelWord.so") ||
            !wizardtest::RegisterModule("TavOfficeTools.so")) {
            std::fprintf(stderr, "cannot register the servers\n");
            return;
        }
        try {
            const fs::path folder = dir / "Templates";
            fs::create_directories(folder);
            fs::path viewerFile;
            fs::path plainFile;
            {
                // Each source template gets its own builder, whose word processor quits without
                // saving before the builder goes; only the saved file is kept, as a copy source.
                wizardtest::TemplateBuilder b(dir);
                b.text(u"Inspection").viewer({{"Location", "Hall"}}).text(u"Notes");
                viewerFile = win::WideToUtf8(b.save("viewer.dot"));
                b.app().Quit(CComVariant(static_cast<int>(wdDoNotSaveChanges)));
            }
            {
                wizardtest::TemplateBuilder b(dir);
                b.text(u"Cover letter").text(u"Plain text only");
                plainFile = win::WideToUtf8(b.save("plain.dot"));
                b.app().Quit(CComVariant(static_cast<int>(wdDoNotSaveChanges)));
            }
            // The folder is new, so copy_file meets no existing target; the copies are named
            // Viewer0.dot to Viewer19.dot and Plain0.dot to Plain19.dot.
            for (int i = 0; i < kWithViewer; ++i) {
                const fs::path to = folder / ("Viewer" + std::to_string(i) + ".dot");
                fs::copy_file(viewerFile, to);
                viewers.push_back(win::Utf8ToWide(to.string()));
            }
            for (int i = 0; i < kPlain; ++i) {
                const fs::path to = folder / ("Plain" + std::to_string(i) + ".dot");
                fs::copy_file(plainFile, to);
                plain.push_back(win::Utf8ToWide(to.string()));
            }
            if (FAILED(CoCreateInstance(CLSID_TavRepairTmpl, nullptr, CLSCTX_INPROC_SERVER, IID_ITavRepairTmpl,
                                        reinterpret_cast<void**>(&server))))
                return;
            // result starts at 1, so only an explicit 0 from Initialize counts as success.
            LONG result = 1;
            if (FAILED(server->Initialize(&result)) || result != 0) return;
            server->put_BackupTemplates(0);
            // The server's folder is the same one whose paths Direct opens, so both passes cover
            // the same 40 files.
            server->put_TemplatePath(CComBSTR(win::Utf8ToWide(folder.string()).c_str()));
            // Without Advise no event reaches sink and every Repair would return false; a missing
            // container, connection point or failed Advise leaves the scene not ready.
            CComQIPtr<IConnectionPointContainer> container(server.p);
            if (!container || FAILED(container->FindConnectionPoint(IID__ITavRepairTmplEvents, &point)) ||
                FAILED(point->Advise(&sink, &cookie)))
                return;
            // The reference's own word processor, made the way the server makes its own.
            if (FAILED(CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID__Application,
                                        reinterpret_cast<void**>(&app))))
                return;
            ready = true;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "building the scene failed: %s\n", e.what());
        } catch (const _com_error& e) {
            std::fprintf(stderr, "building the scene failed: 0x%08X\n", static_cast<unsigned>(e.Error()));
        }
    }
    // The sink is unadvised before the server goes, the reference word processor quits without
    // saving, and remove_all takes an error_code so a failure cannot throw from the destructor.
    ~Scene()
    {
        if (point) point->Unadvise(cookie);
        point.Release();
        server.Release();
        if (app) app.Quit(CComVariant(static_cast<int>(wdDoNotSaveChanges)));
        app = nullptr;
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
    // True only when the call succeeded and the event count matches kWithViewer.
    bool Repair()
    {
        sink.count = 0;
        return SUCCEEDED(server->RepairTemplates()) && sink.count == kWithViewer;
    }
    // The reference pass: plain templates opened and closed unsaved, viewer templates opened,
    // saved and closed; any COM error raised by the wrappers becomes false.
    bool Direct()
    {
        try {
            const DocumentsPtr documents = app.GetDocuments();
            for (const std::u16string& path : plain) documents.Open(path).Close(CComVariant(false));
            for (const std::u16string& path : viewers) {
                const _DocumentPtr doc = documents.Open(path);
                doc.Save();
                doc.Close(CComVariant(false));
            }
            return true;
        } catch (const _com_error&) {
            return false;
        }
    }
};

// A function-local static, so the scene is built once, on first use, and torn down at program
// exit.
Scene& Shared()
{
    static Scene scene;
    return scene;
}

void BM_RepairFortyTemplates(benchmark::State& state)
{
    Scene& s = Shared();
    if (!s.ready) {
        state.SkipWithError("the servers, the templates or the word processors could not be made");
        return;
    }
    state.counters["templates"] = kWithViewer + kPlain;
    // Direct is passed as the reference and Repair as the pass being measured, the ratio reported
    // under the named counter.
    qelbench::MeasureBeside(
        state, [&] { return s.Direct(); }, "ratio_to_open_and_close_40_templates", 0, [&] { return s.Repair(); });
}

// The first argument is the name BENCHMARK registers below, which ties the 2.0 bound to this
// benchmark.
const bool kBounded = qelbench::SetBound("BM_RepairFortyTemplates", 2.0,
                                         "opening and closing the 40 templates, saving 20, in the word processor");

}  // namespace

BENCHMARK(BM_RepairFortyTemplates)->Unit(benchmark::kMillisecond);

QEL_BENCH_MAIN()
