// The histogram's refresh and redraw over a real SDK object with 4 boxes and 4 lines on a
// synthetic 640 x 480 image (a warm bump), at 9999 classes: the automatic range (its walk
// refreshes the active curves), then every curve given the axis's range and class count and
// refreshed again, then the plot with its axes, bars and table drawn at the histogram's
// natural size (330 x 165 pixels); against the SDK's GetAnaFreqTable calls alone, as many
// as the pass makes, over the same request streams. Once with every curve active (each
// refreshed twice), once as the control shows them (the first curve active).
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "FffSynth.h"
#include "HistogramPlot.h"
#include "QelIRSDK.h"
#include "ViewerScene.h"
#include "analysis/AnaItem.h"
#include "anatools/AnaTool.h"
#include "com/bstr.h"
#include "win/text.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr LONG kClasses = 9999;
// The histogram's own size: its natural extent, 330 x 165 pixels of the screen.
constexpr int kPlotWidth = 330;
constexpr int kPlotHeight = 165;

struct Scene {
    std::filesystem::path dir;
    com::Object<CQelIRSDK>* sdk = nullptr;
    ThresholdState thresholds;
    CHistogramAxis axis;
    std::unique_ptr<CHistogramPlot> plot;
    HistogramCurveList curves;
    bool ok = false;

    Scene()
    {
        std::string pattern = "/tmp/qel-bench-histogram-XXXXXX";
        if (!mkdtemp(pattern.data())) return;
        dir = pattern;
        fffsynth::Options options;
        options.width = kWidth;
        options.height = kHeight;
        // A smooth bump: every measurement has values spread over a range.
        options.pattern = fffsynth::Pattern::HotSpot;
        const std::filesystem::path file = dir / "scene.fff";
        if (!fffsynth::WriteFile(file.string(), fffsynth::BuildFff(options))) return;
        if (FAILED(com::Object<CQelIRSDK>::CreateInstance(&sdk))) return;
        IQelImage* image = static_cast<IQelImage6*>(sdk);
        LONG error = 0;
        CComBSTR path(win::Utf8ToWide(file.string()));
        if (FAILED(image->OpenImgFile(path, &error)) || error != 0) return;

        CQelAnalysis& filed = sdk->Analysis();
        std::vector<LONG> ids;
        for (int i = 0; i < 8; ++i) {
            const bool box = i < 4;
            std::unique_ptr<CAnaItem> item = filed.NewItem(box ? ANA_BOX : ANA_LINE);
            if (!item || !item->GetToolShape()) return;
            // The first box over the warmest part in the middle; the others over the corners
            // and across.
            const LONG x = 10 + (i % 4) * 155;
            const std::vector<POINT> points =
                i == 0 ? std::vector<POINT>{POINT{240, 160}, POINT{400, 320}}
                : box  ? std::vector<POINT>{POINT{x, 20}, POINT{x + 140, 220}}
                       : std::vector<POINT>{POINT{x, 250}, POINT{x + 150, 470}};
            (void)item->GetToolShape()->SetPoints(points);
            const CAnaItem* filedItem = filed.InsertItem(std::move(item), true);
            if (!filedItem) return;
            ids.push_back(filedItem->GetId());
        }

        IUnknown* analysis = static_cast<IQelAnalysis4*>(sdk);
        for (LONG id : ids) {
            curves.push_back(std::make_unique<CHistogramCurve>(analysis, id, &thresholds));
            curves.back()->style.Set(0x00C08040, 2, PS_SOLID);
            if (!curves.back()->Record()) return;
        }
        axis.SetImage(image);
        axis.Set(HAXIS_AUTO, QelStatedValue{10.0, kQelStatePlain, 0}, QelStatedValue{40.0, kQelStatePlain, 0});
        plot = std::make_unique<CHistogramPlot>(&axis, &thresholds);
        plot->InitTable(nullptr);
        ok = true;
    }
    ~Scene()
    {
        curves.clear();
        axis.SetImage(nullptr);
        if (sdk) static_cast<IQelIRSDK*>(sdk)->Release();
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
};

Scene& Shared()
{
    static Scene scene;
    return scene;
}

// The histogram's refresh in AUTO mode and its redraw.
bool RefreshAndDraw(Scene& s, viewerbench::Canvas& canvas)
{
    UpdateAutoRange(s.axis, s.curves);
    const LONG classes =
        HistogramClassCount(s.axis.Minimum().value, s.axis.Maximum().value, 0.0001, kClasses);
    for (const auto& curve : s.curves) {
        curve->SetRangeMode(s.axis.Mode());
        curve->SetRange(s.axis.Minimum(), s.axis.Maximum());
        curve->SetClassCount(classes);
        curve->Refresh();
    }
    CQelDC dc;
    dc.Attach(canvas.dc);
    const GraphSpace space = ComputeGraphSpace(SIZE{kPlotWidth, kPlotHeight}, 96, 96, 1, 1, 1, 1);
    ApplyGraphSpace(dc, space, POINT{0, 0});
    const RECT rect{0, 0, kPlotWidth * 254 / 96, kPlotHeight * 254 / 96};
    const int drawn = s.plot->Draw(dc, rect, s.curves);
    dc.SetMapMode(MM_TEXT);
    dc.Detach();
    return drawn == 1 && s.curves.front()->ClassCount() == kClasses && s.curves.front()->GetCount() > 0;
}

// The SDK alone: the same number of frequency tables over the same request streams, one for
// every curve and one more for every active curve (the automatic range's walk).
bool FreqTablesAlone(Scene& s)
{
    IQelAnalysis3* analysis = static_cast<IQelAnalysis4*>(s.sdk);
    for (int round = 0; round < 2; ++round) {
        for (const auto& curve : s.curves) {
            if (round == 0 && !curve->style.active) continue;
            IStream* stream = curve->GetStream();
            LONG error = 0;
            if (FAILED(analysis->GetAnaFreqTable(curve->AnalysisId(), &stream, &error)) || error != 0) return false;
        }
    }
    return true;
}

void BM_HistogramRefreshDraw(benchmark::State& state)
{
    Scene& s = Shared();
    if (!s.ok) {
        state.SkipWithError("no scene");
        return;
    }
    viewerbench::Canvas canvas(kPlotWidth, kPlotHeight);
    if (!RefreshAndDraw(s, canvas)) {
        state.SkipWithError("the histogram did not refresh at 9999 classes");
        return;
    }
    qelbench::MeasureBeside(
        state, [&] { return FreqTablesAlone(s); }, "ratio_to_freq_tables", 4LL * kPlotWidth * kPlotHeight,
        [&] { return RefreshAndDraw(s, canvas); });
}
BENCHMARK(BM_HistogramRefreshDraw)->Unit(benchmark::kMillisecond);

// As the control shows them: only the first curve active, so the automatic range refreshes
// that one alone before every curve is refreshed.
void BM_HistogramRefreshDrawOneActive(benchmark::State& state)
{
    Scene& s = Shared();
    if (!s.ok) {
        state.SkipWithError("no scene");
        return;
    }
    for (std::size_t i = 1; i < s.curves.size(); ++i) s.curves[i]->style.active = 0;
    viewerbench::Canvas canvas(kPlotWidth, kPlotHeight);
    if (RefreshAndDraw(s, canvas))
        qelbench::MeasureBeside(
            state, [&] { return FreqTablesAlone(s); }, "ratio_to_freq_tables", 4LL * kPlotWidth * kPlotHeight,
            [&] { return RefreshAndDraw(s, canvas); });
    else
        state.SkipWithError("the histogram did not refresh at 9999 classes");
    for (const auto& curve : s.curves) curve->style.active = 1;
}
BENCHMARK(BM_HistogramRefreshDrawOneActive)->Unit(benchmark::kMillisecond);

}  // namespace

const bool kBounded = qelbench::SetBound("BM_HistogramRefreshDraw", 1.5,
                                         "the SDK's GetAnaFreqTable calls of 4 boxes and 4 lines, twice each");
const bool kBoundedOneActive =
    qelbench::SetBound("BM_HistogramRefreshDrawOneActive", 1.5,
                       "the SDK's GetAnaFreqTable calls of 4 boxes and 4 lines, the active box's twice");

QEL_BENCH_MAIN()
