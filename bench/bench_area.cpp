// The area tools' recalculation over a 640 x 480 frame of 16-bit samples: a 300 x 300
// ellipse and a 50-vertex polygon, plain, with their own object parameters and with both
// extremum markers. Each reports its time per pass as a ratio to summing the raw samples of
// the same pixels (the same spans), measured in the same run.
#include <cmath>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchScene.h"
#include "BenchSupport.h"
#include "TestImage.h"
#include "anageom/AreaMask.h"
#include "anashapes/AnaEllipse.h"

namespace {

constexpr LONG kWidth = 640;
constexpr LONG kHeight = 480;
// Corners of the ellipse's box: 469 - 170 and 389 - 90 are both 299, so the box is 300 pixels
// across and down counting both ends, centred near the polygon's centre (320, 240).
const RECT kBounds{0, 0, kWidth, kHeight};
const RECT kEllipse{170, 90, 469, 389};

struct Fixture {
    CTestImage image;
    std::vector<AnaSpan> ellipseSpans;
    std::vector<AnaSpan> polygonSpans;
    std::vector<POINT> polygon;

    Fixture()
    {
        qelbench::LoadNoisyScene(image, kWidth, kHeight, 300.0, 220.0, 7);
        (void)image.ComputeRange();
        CAreaMask mask;
        // The spans are copied out of the vector FromEllipse points to, so the fixture still holds
        // them after mask is gone.
        ellipseSpans = *mask.FromEllipse(kEllipse);
        // A star of 50 vertices, alternately 200 and 110 pixels from the centre.
        for (int k = 0; k < 50; ++k) {
            // Vertex k sits at angle 2πk/50; k = 0 gives (520, 240), and k = 1, at radius 110 and
            // about 0.126 rad, gives (429, 253) once the casts truncate. The farthest points, 200
            // from (320, 240), stay inside the 640 x 480 frame.
            const double a = 2.0 * 3.14159265358979 * k / 50.0;
            const double r = (k % 2) ? 110.0 : 200.0;
            polygon.push_back(POINT{static_cast<LONG>(320 + r * std::cos(a)), static_cast<LONG>(240 + r * std::sin(a))});
        }
        // Repeating the first vertex closes the outline, so 51 points go to FromPolygon.
        polygon.push_back(polygon.front());
        polygonSpans = *CAreaMask().FromPolygon(polygon);
    }
};

Fixture& Shared()
{
    // Built once, on the first call from any benchmark, and shared by all of them.
    static Fixture f;
    return f;
}

std::uint64_t SumSpans(const std::vector<AnaSpan>& spans)
{
    const std::vector<WORD>& frame = Shared().image.Frame();
    std::uint64_t sum = 0;
    for (const AnaSpan& s : spans) {
        // Spans index the frame row by row at y * 640 + x and cover x up to but not including x +
        // length; a 64-bit sum cannot overflow even over all 307,200 samples at 65,535.
        const WORD* row = frame.data() + static_cast<std::size_t>(s.y) * kWidth;
        for (LONG x = s.x; x < s.x + s.length; ++x) sum += row[x];
    }
    return sum;
}

std::int64_t BytesOf(const std::vector<AnaSpan>& spans)
{
    std::int64_t n = 0;
    for (const AnaSpan& s : spans) n += s.length;
    // Two bytes per 16-bit sample: a span of 300 pixels counts 600 bytes.
    return 2 * n;
}

double SumSeconds(const std::vector<AnaSpan>& spans)
{
    return qelbench::BestSecondsPerCall([&] { benchmark::DoNotOptimize(SumSpans(spans)); }, 20, 20);
}

double EllipseSumSeconds()
{
    // Measured once per process, so every ellipse benchmark divides by the same reference time.
    static const double s = SumSeconds(Shared().ellipseSpans);
    return s;
}

double PolygonSumSeconds()
{
    static const double s = SumSeconds(Shared().polygonSpans);
    return s;
}

enum class Kind { Plain, OwnParams, Markers };

void RunEllipse(benchmark::State& state, Kind kind)
{
    Fixture& f = Shared();
    CAnaEllipse ellipse(nullptr, kBounds, false);
    ellipse.SetPoints({POINT{kEllipse.left, kEllipse.top}, POINT{kEllipse.right, kEllipse.bottom}});
    if (kind == Kind::OwnParams) (void)ellipse.SetObjParams(nullptr, true, 0.8, false, 0, false, 0);
    if (kind == Kind::Markers) ellipse.SetShowMarkers(true, true);
    // The tool's settings are made outside the timed lambda; only Recalculate, with changes reset
    // to zero, is timed.
    qelbench::MeasureAgainst(state, EllipseSumSeconds(), "ratio_to_sum", BytesOf(f.ellipseSpans), [&] {
        DWORD changes = 0;
        benchmark::DoNotOptimize(ellipse.Recalculate(&f.image, changes));
    });
}

// The polygon tool's pass: its (cached) spans measured with markers as asked.
void RunPolygon(benchmark::State& state, Kind kind)
{
    Fixture& f = Shared();
    CAreaMask mask;
    CQelObjParams own;
    (void)own.SetEmissivity(0.8);
    qelbench::MeasureAgainst(state, PolygonSumSeconds(), "ratio_to_sum", BytesOf(f.polygonSpans), [&] {
        AnaValues out{};
        RegionExtrema ex;
        // Extremum search is asked for only in the Markers case, and the parameters with
        // emissivity 0.8 are passed only for OwnParams.
        ex.wantMax = ex.wantMin = kind == Kind::Markers;
        // The span lookup is inside the timed pass, so its cost counts toward the ratio.
        const std::vector<AnaSpan>* spans = mask.FromPolygon(f.polygon);
        benchmark::DoNotOptimize(
            f.image.MeasureSpans(*spans, &out, kind == Kind::OwnParams ? &own : nullptr, &ex));
    });
}

void BM_SumEllipse300(benchmark::State& state)
{
    // The reference timed against itself: its ratio shows how close to one the measurement lands.
    qelbench::MeasureAgainst(state, EllipseSumSeconds(), "ratio_to_sum", BytesOf(Shared().ellipseSpans),
                             [] { benchmark::DoNotOptimize(SumSpans(Shared().ellipseSpans)); });
}
void BM_Ellipse300(benchmark::State& state) { RunEllipse(state, Kind::Plain); }
void BM_Ellipse300OwnParams(benchmark::State& state) { RunEllipse(state, Kind::OwnParams); }
void BM_Ellipse300Markers(benchmark::State& state) { RunEllipse(state, Kind::Markers); }
void BM_SumPolygon50(benchmark::State& state)
{
    qelbench::MeasureAgainst(state, PolygonSumSeconds(), "ratio_to_sum", BytesOf(Shared().polygonSpans),
                             [] { benchmark::DoNotOptimize(SumSpans(Shared().polygonSpans)); });
}
void BM_Polygon50(benchmark::State& state) { RunPolygon(state, Kind::Plain); }
void BM_Polygon50OwnParams(benchmark::State& state) { RunPolygon(state, Kind::OwnParams); }
void BM_Polygon50Markers(benchmark::State& state) { RunPolygon(state, Kind::Markers); }

}  // namespace

BENCHMARK(BM_SumEllipse300);
BENCHMARK(BM_Ellipse300);
BENCHMARK(BM_Ellipse300OwnParams);
BENCHMARK(BM_Ellipse300Markers);
BENCHMARK(BM_SumPolygon50);
BENCHMARK(BM_Polygon50);
BENCHMARK(BM_Polygon50OwnParams);
BENCHMARK(BM_Polygon50Markers);

QEL_BENCH_MAIN()
