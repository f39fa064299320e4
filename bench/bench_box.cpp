// The box tool's recalculation over a 640 x 480 frame of 16-bit samples: a 200 x 200 box and
// a box over the whole image, with the image's own parameters, with the box's own object
// parameters (each distinct raw value converted once per pass) and with both extremum
// markers. Each reports its time per pass as a ratio to summing the raw samples of the same
// pixels, measured in the same run.
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchScene.h"
#include "BenchSupport.h"
#include "TestImage.h"
#include "anashapes/AnaBox.h"

namespace {

constexpr LONG kWidth = 640;
constexpr LONG kHeight = 480;
const RECT kBounds{0, 0, kWidth, kHeight};
const RECT kSmall{200, 100, 399, 299};
const RECT kFull{0, 0, kWidth - 1, kHeight - 1};

struct Fixture {
    CTestImage image;

    Fixture()
    {
        qelbench::LoadNoisyScene(image, kWidth, kHeight, 300.0, 220.0, 7);
        (void)image.ComputeRange();
    }
};

Fixture& Shared()
{
    static Fixture f;
    return f;
}

// The reference: the raw samples of the rectangle summed row by row.
std::uint64_t SumPixels(const RECT& r)
{
    const std::vector<WORD>& frame = Shared().image.Frame();
    std::uint64_t sum = 0;
    for (LONG y = r.top; y <= r.bottom; ++y) {
        const WORD* row = frame.data() + static_cast<std::size_t>(y) * kWidth;
        for (LONG x = r.left; x <= r.right; ++x) sum += row[x];
    }
    return sum;
}

double SumSeconds(const RECT& r)
{
    return qelbench::BestSecondsPerCall([&] { benchmark::DoNotOptimize(SumPixels(r)); }, 20, 20);
}

double SmallSumSeconds()
{
    static const double s = SumSeconds(kSmall);
    return s;
}

double FullSumSeconds()
{
    static const double s = SumSeconds(kFull);
    return s;
}

std::int64_t BytesOf(const RECT& r)
{
    return static_cast<std::int64_t>(r.right - r.left + 1) * (r.bottom - r.top + 1) * 2;
}

enum class Kind { Plain, OwnParams, Markers };

void RunBox(benchmark::State& state, const RECT& r, double referenceSeconds, Kind kind)
{
    Fixture& f = Shared();
    CAnaBox box(nullptr, kBounds, false);
    box.SetPoints({POINT{r.left, r.top}, POINT{r.right, r.bottom}});
    if (kind == Kind::OwnParams) (void)box.SetObjParams(nullptr, true, 0.8, false, 0, false, 0);
    if (kind == Kind::Markers) box.SetShowMarkers(true, true);
    qelbench::MeasureAgainst(state, referenceSeconds, "ratio_to_sum", BytesOf(r), [&] {
        DWORD changes = 0;
        benchmark::DoNotOptimize(box.Recalculate(&f.image, changes));
    });
}

void BM_SumBox200(benchmark::State& state)
{
    qelbench::MeasureAgainst(state, SmallSumSeconds(), "ratio_to_sum", BytesOf(kSmall),
                             [] { benchmark::DoNotOptimize(SumPixels(kSmall)); });
}

void BM_Box200(benchmark::State& state) { RunBox(state, kSmall, SmallSumSeconds(), Kind::Plain); }
void BM_Box200OwnParams(benchmark::State& state) { RunBox(state, kSmall, SmallSumSeconds(), Kind::OwnParams); }
void BM_Box200Markers(benchmark::State& state) { RunBox(state, kSmall, SmallSumSeconds(), Kind::Markers); }
void BM_BoxFullImage(benchmark::State& state) { RunBox(state, kFull, FullSumSeconds(), Kind::Plain); }
void BM_BoxFullImageOwnParams(benchmark::State& state) { RunBox(state, kFull, FullSumSeconds(), Kind::OwnParams); }

}  // namespace

BENCHMARK(BM_SumBox200);
BENCHMARK(BM_Box200);
BENCHMARK(BM_Box200OwnParams);
BENCHMARK(BM_Box200Markers);
BENCHMARK(BM_BoxFullImage);
BENCHMARK(BM_BoxFullImageOwnParams);

BENCHMARK_MAIN();
