// The image model's per-pixel passes over a 640 x 480 frame of 16-bit samples: the full
// conversion (value table rebuilt, every distinct raw value converted, the frame walked),
// the range computation over a built table and rendering into colour indices. Statistics
// over the whole image are measured with the box's, against a sum of the same samples.
// Each reports its time per pass as a ratio to a plain memcpy of the same sample bytes,
// measured in the same run, so the figure holds on a noisy machine.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchScene.h"
#include "BenchSupport.h"

#include "TestImage.h"

namespace {

constexpr LONG kWidth = 640;
constexpr LONG kHeight = 480;

struct Fixture {
    CTestImage image;
    CTestScale scale;
    std::vector<BYTE> indices;
    std::vector<BYTE> memcpyTarget;

    Fixture()
    {
        qelbench::LoadNoisyScene(image, kWidth, kHeight, 400.0, 200.0, 42);
        image.SetScale(&scale);
        std::vector<WORD> lut(16384);
        for (std::size_t i = 0; i < lut.size(); ++i) lut[i] = static_cast<WORD>(8 + i * 200 / lut.size());
        scale.SetLut(0, lut);
        (void)image.ComputeRange();
        indices.resize(static_cast<std::size_t>(kWidth) * kHeight);
        memcpyTarget.resize(image.Frame().size() * sizeof(WORD));
    }
};

Fixture& Shared()
{
    static Fixture f;
    return f;
}

// Seconds per memcpy of the frame's sample bytes: the best of several timed batches.
double MemcpySeconds()
{
    static const double seconds = [] {
        Fixture& f = Shared();
        return qelbench::BestSecondsPerCall(
            [&] { std::memcpy(f.memcpyTarget.data(), f.image.Frame().data(), f.memcpyTarget.size()); }, 20, 50);
    }();
    return seconds;
}

// Runs one pass per iteration and reports the mean time of a pass against the memcpy.
template <class Pass>
void Measure(benchmark::State& state, Pass&& pass)
{
    qelbench::MeasureAgainst(state, MemcpySeconds(), "ratio_to_memcpy",
                             static_cast<std::int64_t>(Shared().memcpyTarget.size()), pass);
}

void BM_Memcpy(benchmark::State& state)
{
    Fixture& f = Shared();
    Measure(state, [&] { std::memcpy(f.memcpyTarget.data(), f.image.Frame().data(), f.memcpyTarget.size()); });
}

// A new conversion: the value table is cleared, each raw value present is converted once
// and the frame is walked.
void BM_FullConversion(benchmark::State& state)
{
    Fixture& f = Shared();
    Measure(state, [&] {
        f.image.Invalidate();
        benchmark::DoNotOptimize(f.image.ComputeRange());
    });
}

void BM_ComputeRange(benchmark::State& state)
{
    Fixture& f = Shared();
    Measure(state, [&] { benchmark::DoNotOptimize(f.image.ComputeRange()); });
}

void BM_RenderIndices(benchmark::State& state)
{
    Fixture& f = Shared();
    Measure(state, [&] { benchmark::DoNotOptimize(f.image.RenderIndices(f.indices, 0, {})); });
}

}  // namespace

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_FullConversion);
BENCHMARK(BM_ComputeRange);
BENCHMARK(BM_RenderIndices);

QEL_BENCH_MAIN()
