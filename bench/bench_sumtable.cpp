// Filling a summary table of 8 columns over a report of 40 pages against the same over 20
// pages: each page holds one IR viewer whose image carries 5 spots, a box and a line, and
// the table gets one row per page. The walk over the pages, the per-cell subscriptions to
// the viewers' analysis data and the row writes must stay linear: at most 2.2 times the
// half.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "FffSynth.h"
#include "QELSDK.h"
#include "QelGraphics.h"
#include "SumTable.h"
#include "TemplateBuilder.h"
#include "com/bstr.h"
#include "win/text.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSmallPages = 20;
constexpr int kLargePages = 40;
// Page number, spot 1 and spot 5 values, spot 2 emissivity, the box's maximum and
// average, the line's maximum, the file name.
const std::u16string kTag = u"_stb02P110W110W150X121P111S1117110E11";

// An image with its measurements stored in the file, so that opening it brings them.
std::u16string WriteImage(const fs::path& dir)
{
    fffsynth::Options options;
    options.width = 64;
    options.height = 48;
    options.pattern = fffsynth::Pattern::HotSpot;
    std::uint16_t number = 1;
    for (std::int16_t x : {8, 16, 24, 32, 40}) {
        fffsynth::Measurement spot;
        spot.type = 1;
        spot.number = number++;
        spot.words = {x, 24};
        options.measurements.push_back(spot);
    }
    fffsynth::Measurement box;
    box.type = 2;
    box.words = {16, 12, 32, 24};
    options.measurements.push_back(box);
    fffsynth::Measurement line;
    line.type = 4;
    line.words = {4, 40, 60, 40};
    options.measurements.push_back(line);
    const fs::path file = dir / "page.fff";
    if (!fffsynth::WriteFile(file.string(), fffsynth::BuildFff(options))) throw std::runtime_error("no image");
    return win::Utf8ToWide(file.string());
}

// A report of that many pages and its summary table, filled once.
struct Report {
    std::unique_ptr<wizardtest::TemplateBuilder> builder;
    CSumTable table;

    Report(const fs::path& dir, int pages, const std::u16string& image)
    {
        builder = std::make_unique<wizardtest::TemplateBuilder>(dir);
        for (int i = 0; i < pages; ++i) {
            builder->text(u"Page").control(wizardtest::kViewerControl).pageBreak();
            const Word::InlineShapesPtr shapes = builder->doc().GetInlineShapes();
            CComPtr<IDispatch> object = shapes.Item(shapes.GetCount()).GetOLEFormat().GetObject();
            CComQIPtr<IQelIRViewer3> viewer{static_cast<IUnknown*>(object.p)};
            CComPtr<IUnknown> sdk;
            if (!viewer || FAILED(viewer->get_IQelImage(&sdk))) throw std::runtime_error("no viewer");
            CComQIPtr<IQelImage> qelImage{sdk.p};
            LONG error = 0;
            if (!qelImage || FAILED(qelImage->OpenImgFile(CComBSTR(image), &error)) || error != 0)
                throw std::runtime_error("the image did not open");
        }
        builder->text(u"Summary");
        const Word::_DocumentPtr doc = builder->doc();
        const Word::RangePtr end = doc.GetContent();
        end.Collapse(Word::wdCollapseEnd);
        const Word::TablePtr made = doc.GetTables().Add(end, 1, 8);
        made.GetRange().GetBookmarks().Add(kTag);
        if (FAILED(table.Attach(builder->app().GetInterfacePtr(), made.GetInterfacePtr(), kTag, nullptr, true)))
            throw std::runtime_error("the tag did not read");
        if (made.GetRows().GetCount() != pages + 1) throw std::runtime_error("the table has the wrong rows");
    }
};

struct Scene {
    fs::path dir;
    std::unique_ptr<Report> small;
    std::unique_ptr<Report> large;

    Scene()
    {
        std::string pattern = (fs::temp_directory_path() / "qel-bench-sumtable-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        dir = pattern;
        // The run's own registry, never the user's.
        setenv("QEL_REGISTRY", (dir / "registry").c_str(), 1);
        if (!wizardtest::RegisterTemplateServers()) {
            std::fprintf(stderr, "cannot register the controls' servers\n");
            return;
        }
        try {
            const std::u16string image = WriteImage(dir);
            small = std::make_unique<Report>(dir, kSmallPages, image);
            large = std::make_unique<Report>(dir, kLargePages, image);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "building the reports failed: %s\n", e.what());
            small.reset();
            large.reset();
        } catch (const _com_error& e) {
            std::fprintf(stderr, "building the reports failed: 0x%08X\n", static_cast<unsigned>(e.Error()));
            small.reset();
            large.reset();
        }
    }
    ~Scene()
    {
        small.reset();
        large.reset();
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
};

Scene& Shared()
{
    static Scene scene;
    return scene;
}

void BM_SumTableUpdate(benchmark::State& state)
{
    Scene& s = Shared();
    if (!s.small || !s.large) {
        state.SkipWithError("the reports could not be built");
        return;
    }
    state.counters["pages"] = kLargePages;
    qelbench::MeasureBeside(
        state, [&] { s.small->table.Update(); }, "ratio_to_update_20_pages", 0, [&] { s.large->table.Update(); });
}

const bool kBounded = qelbench::SetBound("BM_SumTableUpdate", 2.2, "the same update over 20 pages");

}  // namespace

BENCHMARK(BM_SumTableUpdate)->Unit(benchmark::kMillisecond);

QEL_BENCH_MAIN()
