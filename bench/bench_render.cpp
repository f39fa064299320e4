// Rendering a 640 x 480 frame of 16-bit samples into a 32-bit bitmap through the bitmap
// component's raw-value-to-colour table: one lookup per pixel. Reported as a ratio to a
// plain memcpy of the output bytes (640 x 480 x 4), measured in the same run, so the figure
// holds on a noisy machine. For comparison: the same frame when the table must be built
// again (a colour changed), and the image's own per-pixel rendering (scale index, isotherm
// test, colour-table copy) into a 24-bit bitmap.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchScene.h"
#include "BenchSupport.h"

#include "TestImage.h"
#include "dib/RenderTable.h"
#include "win/gdi.h"

namespace {

constexpr LONG kWidth = 640;
constexpr LONG kHeight = 480;
constexpr LONG kColours = 224;

struct Fixture {
    CTestImage image;
    CTestScale scale;
    std::vector<BYTE> colours;
    std::vector<IsoIndexMap> isoMaps;
    CRenderTable table;
    HBITMAP bitmap = nullptr;
    BYTE* bits = nullptr;
    std::vector<BYTE> rgb24;
    std::vector<BYTE> memcpySource;
    std::vector<BYTE> memcpyTarget;

    Fixture()
    {
        image.SetCalibration(0, 16383, 0.01, 253.15);
        image.SetFrame(kWidth, kHeight, qelbench::NoisyScene(kWidth, kHeight, 400.0, 200.0, 42));
        image.SetScale(&scale);
        std::vector<WORD> lut(16384);
        for (std::size_t i = 0; i < lut.size(); ++i) lut[i] = static_cast<WORD>(8 + i * kColours / lut.size());
        scale.SetLut(0, lut);
        // One "above" isotherm of 20 colours over the warmest raw values.
        for (LONG raw = 8500; raw < 16384; ++raw) scale.SetIsoFlag(raw, 1);
        isoMaps = {{ISO_ABOVE, 8 + kColours, 8 + kColours + 19, 19.0 / 7883.0, 8 + kColours - 8500 * 19.0 / 7883.0}};
        colours.resize((8 + kColours + 20) * 3);
        for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = static_cast<BYTE>(i * 7);
        (void)image.ComputeRange();

        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = kWidth;
        info.bmiHeader.biHeight = kHeight;  // bottom-up, as the table writes rows
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* p = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<BYTE*>(p);
        rgb24.resize(static_cast<std::size_t>(kWidth) * kHeight * 3);
        memcpySource.assign(static_cast<std::size_t>(kWidth) * kHeight * 4, 0x5A);
        memcpyTarget.resize(memcpySource.size());
        (void)Build();
    }
    ~Fixture()
    {
        if (bitmap) DeleteObject(bitmap);
    }
    LONG Build()
    {
        return table.Build(scale.GetLut(), colours, isoMaps, image.GetValueTable().Lo(), image.GetValueTable().Len());
    }
    std::span<BYTE> Bitmap() { return {bits, memcpyTarget.size()}; }
};

Fixture& Shared()
{
    static Fixture f;
    return f;
}

// Seconds per memcpy of the output bytes: the best of several timed batches.
double MemcpySeconds()
{
    static const double seconds = [] {
        Fixture& f = Shared();
        return qelbench::BestSecondsPerCall(
            [&] { std::memcpy(f.memcpyTarget.data(), f.memcpySource.data(), f.memcpyTarget.size()); }, 20, 50);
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
    Measure(state, [&] { std::memcpy(f.memcpyTarget.data(), f.memcpySource.data(), f.memcpyTarget.size()); });
}

// The frame through the table, which stays as it is.
void BM_RenderTo32BitBitmap(benchmark::State& state)
{
    Fixture& f = Shared();
    Measure(state, [&] { benchmark::DoNotOptimize(f.table.Render(f.image, f.Bitmap(), 4, 0)); });
}

// A colour changed: the table is built again, then the frame rendered.
void BM_RenderTo32BitBitmapTableRebuilt(benchmark::State& state)
{
    Fixture& f = Shared();
    Measure(state, [&] {
        f.colours[8 * 3] ^= 1;
        benchmark::DoNotOptimize(f.Build());
        benchmark::DoNotOptimize(f.table.Render(f.image, f.Bitmap(), 4, 0));
    });
}

// The image's own rendering, one scale lookup, isotherm test and colour copy per pixel.
void BM_PerPixelRenderRGB(benchmark::State& state)
{
    Fixture& f = Shared();
    Measure(state, [&] { benchmark::DoNotOptimize(f.image.RenderRGB(f.rgb24, f.colours, 0, f.isoMaps)); });
}

}  // namespace

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_RenderTo32BitBitmap);
BENCHMARK(BM_RenderTo32BitBitmapTableRebuilt);
BENCHMARK(BM_PerPixelRenderRGB);

QEL_BENCH_MAIN()
