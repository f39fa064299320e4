// The quick-report manager's walk of a dropped folder: 5,000 files in 100 sub-folders
// against 2,500 in 50. Each file costs the same whatever came before it (one listing per
// folder, one path appended per file), so the larger must stay within 2.2 times the
// smaller.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "QuickReportMgr.h"
#include "com/atl.h"

namespace {

namespace fs = std::filesystem;

// Each tree has this many files per folder: the small one has 50 folders (2,500 files) and the
// large one 100 folders (5,000 files).
constexpr int kFilesPerFolder = 50;

// Both trees sit in one temporary folder and share one manager. They are made once, on the first
// call to Shared(), and the folder is removed when the scene is destroyed.
struct Scene {
    fs::path dir;
    CComPtr<IQuickReportMgr> holder;
    // This points into the object that holder keeps alive, so it is valid only while holder holds
    // it.
    CQuickReportMgr* mgr = nullptr;
    bool ready = false;

    Scene()
    {
        std::string pattern = (fs::temp_directory_path() / "qel-bench-walk-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        dir = pattern;
        for (const auto& [name, folders] : {std::pair{"small", 50}, std::pair{"large", 100}}) {
            for (int f = 0; f < folders; ++f) {
                const fs::path folder = dir / name / ("folder" + std::to_string(f));
                fs::create_directories(folder);
                for (int i = 0; i < kFilesPerFolder; ++i)
                    std::ofstream(folder / ("IR_" + std::to_string(i) + ".fff")) << "x";
            }
        }
        com::Object<CQuickReportMgr>::CreateInstance(IID_IQuickReportMgr, reinterpret_cast<void**>(&holder));
        mgr = static_cast<CQuickReportMgr*>(holder.p);
        ready = mgr != nullptr;
    }
    ~Scene()
    {
        holder.Release();
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
    // Walks one tree and reports whether the manager gathered exactly the expected number of
    // files.
    bool Walk(const char* name, size_t expected)
    {
        mgr->AddFolderFiles((dir / name).string());
        const bool ok = mgr->Images().size() == expected;
        // Clears the list whatever the count was, so the next walk starts from an empty list.
        mgr->ClearImages();
        return ok;
    }
};

Scene& Shared()
{
    static Scene scene;
    return scene;
}

void BM_WalkFolder5000Files(benchmark::State& state)
{
    Scene& s = Shared();
    if (!s.ready) {
        state.SkipWithError("the folders could not be made");
        return;
    }
    state.counters["files"] = 100 * kFilesPerFolder;
    qelbench::MeasureBeside(
        state, [&] { return s.Walk("small", 50 * kFilesPerFolder); }, "ratio_to_walk_2500_files", 0,
        [&] { return s.Walk("large", 100 * kFilesPerFolder); });
}

// The initialiser registers the 2.2 bound when the program starts, before any benchmark runs.
const bool kBounded = qelbench::SetBound("BM_WalkFolder5000Files", 2.2, "walking 2,500 files in 50 folders");

}  // namespace

BENCHMARK(BM_WalkFolder5000Files)->Unit(benchmark::kMillisecond);

QEL_BENCH_MAIN()
