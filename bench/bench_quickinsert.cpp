// Quick Insert of the default layout, with the real controls, at the end of a document
// that already holds 50 inserted layouts, beside the same insertion into a document that
// started empty: no step of the run may grow with the document. Each pass leaves its
// layout behind, so the runs are few and the first document stays small beside the other.
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "QuickInsert.h"
#include "TavWordAddinObject.h"
#include "om/Objects.h"
#include "word/wrappers.h"

using namespace AddInDesignerObjects;

namespace {

namespace fs = std::filesystem;

constexpr int kLayouts = 50;
constexpr int kRuns = 6;

fs::path ProgramFolder()
{
    char buffer[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? fs::path(std::string(buffer, static_cast<size_t>(n))).parent_path() : fs::current_path();
}

struct Scene {
    Scene()
    {
        std::string pattern = (fs::temp_directory_path() / "qel-bench-quickinsert-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        dir = pattern;
        // The run's own registry, never the user's: the servers and the default layouts.
        setenv("QEL_REGISTRY", (dir / "registry").c_str(), 1);
        const fs::path bin = ProgramFolder();
        for (const char* server : {"QELSDK.so", "QelIRDlgMgr.so", "QelTables.so", "QelGraphics.so"}) {
            const std::string command = (bin / "regsvr32").string() + " /s " + (bin / server).string();
            if (std::system(command.c_str()) != 0) {
                std::fprintf(stderr, "bench_quickinsert: regsvr32 could not register %s\n", server);
                return;
            }
        }
        if (FAILED(word::CreateApplication(Word::IID__Application, reinterpret_cast<void**>(&app)))) return;
        if (FAILED(com::Object<CTavWordAddinObject>::CreateInstance(IID_ITavWordAddinObject,
                                                                    reinterpret_cast<void**>(&addIn))))
            return;
        object = static_cast<CTavWordAddinObject*>(addIn.p);
        if (FAILED(object->OnConnection(app.GetInterfacePtr(), ext_cm_AfterStartup, nullptr, &custom))) return;
        try {
            small = app.GetDocuments().Add();
            large = app.GetDocuments().Add();
            for (int i = 0; i < kLayouts; ++i) InsertInto(large);
            ok = large.GetTables().GetCount() == 2 * kLayouts;
            if (!ok) std::fprintf(stderr, "bench_quickinsert: %ld tables, not %d\n", large.GetTables().GetCount(), 2 * kLayouts);
        } catch (const _com_error& e) {
            std::fprintf(stderr, "bench_quickinsert: building the scene failed: 0x%08X\n",
                         static_cast<unsigned>(e.Error()));
        }
    }
    ~Scene()
    {
        if (object) object->OnDisconnection(ext_dm_HostShutdown, &custom);
        addIn.Release();
        if (app) app.Quit(CComVariant(0));
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }

    // A layout at the end of the document; false when none was added.
    bool InsertInto(const Word::_DocumentPtr& doc)
    {
        doc.Activate();
        const long tables = doc.GetTables().GetCount();
        const long end = doc.GetContent().GetEnd() - 1;
        app.GetSelection().SetRange(end, end);
        QuickInsert(object, 1);
        return doc.GetTables().GetCount() == tables + 2;
    }

    fs::path dir;
    Word::_ApplicationPtr app;
    CComPtr<ITavWordAddinObject> addIn;
    CTavWordAddinObject* object = nullptr;
    SAFEARRAY* custom = nullptr;
    Word::_DocumentPtr small;
    Word::_DocumentPtr large;
    bool ok = false;
};

Scene& Shared()
{
    static Scene scene;
    return scene;
}

void BM_QuickInsertIntoFiftyLayouts(benchmark::State& state)
{
    Scene& s = Shared();
    if (!s.ok) {
        state.SkipWithError("the scene could not be built");
        return;
    }
    state.counters["layouts_before"] = kLayouts;
    qelbench::MeasureBeside(
        state, [&] { return s.InsertInto(s.small); }, "ratio_to_empty_document", 0,
        [&] { return s.InsertInto(s.large); });
}

const bool kBounded = qelbench::SetBound("BM_QuickInsertIntoFiftyLayouts/iterations:6", 2.0,
                                         "the default layout inserted into a document that started empty");

}  // namespace

BENCHMARK(BM_QuickInsertIntoFiftyLayouts)->Iterations(kRuns);

QEL_BENCH_MAIN()
