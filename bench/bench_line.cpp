// The line tool's recalculation over a 640 x 480 frame of 16-bit samples: a horizontal, a
// diagonal and a three-vertex polyline, each 400 pixels long, with the image's own
// parameters, with the line's own object parameters, with both extremum markers and with
// a cursor. Each reports its time per pass as a ratio to summing the raw samples of the same
// 400 pixels, measured in the same run.
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchScene.h"
#include "BenchSupport.h"
#include "TestImage.h"
#include "anageom/LineSegment.h"
#include "anashapes/AnaLine.h"

namespace {

constexpr LONG kWidth = 640;
constexpr LONG kHeight = 480;
const RECT kBounds{0, 0, kWidth, kHeight};

const std::vector<POINT> kHorizontal{{100, 240}, {499, 240}};
const std::vector<POINT> kDiagonal{{100, 40}, {499, 439}};
const std::vector<POINT> kPolyline{{100, 100}, {299, 100}, {299, 300}};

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

// The pixels of the joined path, each shared vertex once.
std::vector<POINT> PathPixels(const std::vector<POINT>& vertices)
{
    std::vector<POINT> pixels;
    for (std::size_t s = 1; s < vertices.size(); ++s) {
        const CLineSegment side(vertices[s - 1], vertices[s]);
        pixels.insert(pixels.end(), side.Path().begin() + (s == 1 ? 0 : 1), side.Path().end());
    }
    return pixels;
}

// The reference: the raw samples of the path's pixels summed in path order.
std::uint64_t SumPixels(const std::vector<POINT>& pixels)
{
    const std::vector<WORD>& frame = Shared().image.Frame();
    std::uint64_t sum = 0;
    for (const POINT& p : pixels) sum += frame[static_cast<std::size_t>(p.y) * kWidth + static_cast<std::size_t>(p.x)];
    return sum;
}

double SumSeconds(const std::vector<POINT>& vertices)
{
    const std::vector<POINT> pixels = PathPixels(vertices);
    return qelbench::BestSecondsPerCall([&] { benchmark::DoNotOptimize(SumPixels(pixels)); }, 20, 200);
}

enum class Kind { Plain, OwnParams, Markers, Cursor };

void RunLine(benchmark::State& state, const std::vector<POINT>& vertices, Kind kind)
{
    static const double horizontal = SumSeconds(kHorizontal);
    static const double diagonal = SumSeconds(kDiagonal);
    static const double polyline = SumSeconds(kPolyline);
    const double reference = &vertices == &kHorizontal ? horizontal : (&vertices == &kDiagonal ? diagonal : polyline);
    if (PathPixels(vertices).size() != 400) {
        state.SkipWithError("the path is not 400 pixels long");
        return;
    }
    Fixture& f = Shared();
    CAnaLine line(nullptr, kBounds, vertices.size() > 2 ? ANA_POLYLINE : ANA_LINE, false);
    (void)line.SetPoints(vertices);
    if (kind == Kind::OwnParams) (void)line.SetObjParams(nullptr, true, 0.8, false, 0, false, 0);
    if (kind == Kind::Markers) line.SetShowMarkers(true, true);
    if (kind == Kind::Cursor) (void)line.SetCursorIndex(250);
    qelbench::MeasureAgainst(state, reference, "ratio_to_sum", 400 * 2, [&] {
        DWORD changes = 0;
        benchmark::DoNotOptimize(line.Recalculate(&f.image, changes));
    });
}

void BM_SumLine400(benchmark::State& state)
{
    const std::vector<POINT> pixels = PathPixels(kHorizontal);
    static const double reference = SumSeconds(kHorizontal);
    qelbench::MeasureAgainst(state, reference, "ratio_to_sum", 400 * 2,
                             [&] { benchmark::DoNotOptimize(SumPixels(pixels)); });
}

void BM_Line400Horizontal(benchmark::State& state) { RunLine(state, kHorizontal, Kind::Plain); }
void BM_Line400Diagonal(benchmark::State& state) { RunLine(state, kDiagonal, Kind::Plain); }
void BM_Polyline400(benchmark::State& state) { RunLine(state, kPolyline, Kind::Plain); }
void BM_Line400OwnParams(benchmark::State& state) { RunLine(state, kDiagonal, Kind::OwnParams); }
void BM_Line400Markers(benchmark::State& state) { RunLine(state, kDiagonal, Kind::Markers); }
void BM_Polyline400Cursor(benchmark::State& state) { RunLine(state, kPolyline, Kind::Cursor); }

}  // namespace

BENCHMARK(BM_SumLine400);
BENCHMARK(BM_Line400Horizontal);
BENCHMARK(BM_Line400Diagonal);
BENCHMARK(BM_Polyline400);
BENCHMARK(BM_Line400OwnParams);
BENCHMARK(BM_Line400Markers);
BENCHMARK(BM_Polyline400Cursor);

QEL_BENCH_MAIN()
