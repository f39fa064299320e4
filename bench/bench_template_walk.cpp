// The template-repair server's walk of a template tree, backups off and no word processor
// started, so that only the walk is left: 2,000 files (a quarter of them templates) in 40
// folders two levels deep, against std::filesystem's recursive listing of the same tree.
// The bound is 2 times that listing. The walk runs on the runtime's file search, which gives
// each entry's attributes, size and write time: here one status call per entry that the bare
// listing (the directory's type byte only) does not make, so the walk is also shown beside a
// listing that reads each entry's status.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "TavRepairTmpl.h"
#include "com/atl.h"
#include "win/text.h"

namespace {

namespace fs = std::filesystem;

constexpr int kTopFolders = 4;
constexpr int kSubFolders = 10;
constexpr int kFilesPerFolder = 50;
constexpr size_t kFiles = kTopFolders * kSubFolders * kFilesPerFolder;

struct Scene {
    fs::path dir;
    fs::path top;
    CComPtr<ITavRepairTmpl> holder;
    CTavRepairTmpl* server = nullptr;
    size_t templates = 0;
    bool ready = false;

    Scene()
    {
        std::string pattern = (fs::temp_directory_path() / "qel-bench-tmplwalk-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        dir = pattern;
        setenv("QEL_REGISTRY", (dir / "registry").c_str(), 1);
        top = dir / "Templates";
        static const char* const kKinds[] = {".dot", ".doc", ".txt", ".bmp"};
        for (int t = 0; t < kTopFolders; ++t)
            for (int s = 0; s < kSubFolders; ++s) {
                const fs::path folder = top / ("Site" + std::to_string(t)) / ("Survey" + std::to_string(s));
                fs::create_directories(folder);
                for (int i = 0; i < kFilesPerFolder; ++i) {
                    std::ofstream(folder / ("Report" + std::to_string(i) + kKinds[i % 4])) << "x";
                    templates += i % 4 == 0 ? 1 : 0;
                }
            }
        com::Object<CTavRepairTmpl>::CreateInstance(IID_ITavRepairTmpl, reinterpret_cast<void**>(&holder));
        server = static_cast<CTavRepairTmpl*>(holder.p);
        ready = server && SUCCEEDED(holder->put_BackupTemplates(0)) &&
                SUCCEEDED(holder->put_TemplatePath(CComBSTR(win::Utf8ToWide(top.string()).c_str())));
    }
    ~Scene()
    {
        holder.Release();
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
    bool Walk() { return SUCCEEDED(holder->RepairTemplates()) && server->Templates().size() == templates; }
    bool List()
    {
        size_t files = 0;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(top))
            files += entry.is_regular_file() ? 1 : 0;
        return files == kFiles;
    }
    // The same listing with each entry's status read, as the walk's attribute word needs.
    bool ListWithStatus()
    {
        size_t files = 0;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(top))
            files += fs::is_regular_file(fs::status(entry.path())) ? 1 : 0;
        return files == kFiles;
    }
};

Scene& Shared()
{
    static Scene scene;
    return scene;
}

void BM_WalkTemplateTree2000Files(benchmark::State& state)
{
    Scene& s = Shared();
    if (!s.ready) {
        state.SkipWithError("the tree or the server could not be made");
        return;
    }
    state.counters["files"] = kFiles;
    qelbench::MeasureBeside(
        state, [&] { return s.List(); }, "ratio_to_recursive_listing", 0, [&] { return s.Walk(); });
}

// Shown beside it without a bound: what is left of the walk over a listing that pays for one
// status per entry too.
void BM_WalkTemplateTreeBesideStatusListing(benchmark::State& state)
{
    Scene& s = Shared();
    if (!s.ready) {
        state.SkipWithError("the tree or the server could not be made");
        return;
    }
    qelbench::MeasureBeside(
        state, [&] { return s.ListWithStatus(); }, "ratio_to_listing_with_status", 0, [&] { return s.Walk(); });
}

const bool kBounded = qelbench::SetBound("BM_WalkTemplateTree2000Files", 2.0,
                                         "std::filesystem's recursive listing of the 2,000 files");

}  // namespace

BENCHMARK(BM_WalkTemplateTree2000Files)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkTemplateTreeBesideStatusListing)->Unit(benchmark::kMillisecond);

QEL_BENCH_MAIN()
