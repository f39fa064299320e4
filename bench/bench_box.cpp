// The box tool's statistics on a 640 x 480 FFF frame of wide range: a background of about
// 8,000 to 11,500 raw units and a hot disc of 30,000 to 36,000 with a sharp edge, both with
// sensor noise, converted by the format's own radiometric conversion. Measured: a 200 x 200
// box over the disc's edge, a 10 x 10 box straddling the edge (few pixels, a raw range of
// some 25,000 values), the whole image (as a box and through GetRectStatistics), extremum
// markers, and the box's own object parameters. Each reports its time per pass as a ratio to
// summing the raw samples of the same pixels, measured in the same run; the per-pixel pass
// (every pixel converted and added on its own, as the statistics would cost without counting
// raw values) is shown beside them.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "FffSynth.h"
#include "anashapes/AnaBox.h"
#include "comments/TextCmtList.h"
#include "formats/fff/FffFile.h"
#include "formats/fff/FffLayout.h"
#include "imagefile/ImageTypeDetector.h"
#include "radiometry/QelObjParams.h"
#include "win/text.h"

namespace {

namespace fs = std::filesystem;

constexpr LONG kWidth = 640;
constexpr LONG kHeight = 480;
constexpr LONG kFffType = 61;
const RECT kBounds{0, 0, kWidth, kHeight};
// The disc: centre and radius.
constexpr int kDiscX = 440;
constexpr int kDiscY = 240;
constexpr int kDiscR = 120;
// Across the disc's left edge (x = 320 on its middle row).
const RECT kBox200{250, 140, 449, 339};
const RECT kBox10{315, 235, 324, 244};
const RECT kWhole{0, 0, kWidth - 1, kHeight - 1};

std::vector<std::uint16_t> WideScene()
{
    std::vector<std::uint16_t> samples(static_cast<std::size_t>(kWidth) * kHeight);
    std::uint32_t seed = 7;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = static_cast<int>(seed >> 16) % 41 - 20;
            const int dx = x - kDiscX;
            const int dy = y - kDiscY;
            const int d2 = dx * dx + dy * dy;
            const int base = d2 <= kDiscR * kDiscR ? 30000 + 6000 * (kDiscR * kDiscR - d2) / (kDiscR * kDiscR)
                                                   : 8000 + 4 * x + 2 * y;
            samples[static_cast<std::size_t>(y) * kWidth + x] = static_cast<std::uint16_t>(base + noise);
        }
    return samples;
}

// The scene as a plain FFF file of the synthetic camera (raw value = object signal).
std::vector<std::uint8_t> SceneFile()
{
    fffsynth::Options o;
    o.width = kWidth;
    o.height = kHeight;
    std::vector<fffsynth::Record> records = fffsynth::BuildRecords(o, 0);
    fffsynth::Record& pixels = records.front();
    const std::size_t sampleBytes = static_cast<std::size_t>(kWidth) * kHeight * 2;
    if (pixels.type != qelfff::REC_PIXELS || pixels.data.size() < sampleBytes) return {};
    pixels.data.resize(pixels.data.size() - sampleBytes);
    for (const std::uint16_t v : WideScene()) {
        pixels.data.push_back(static_cast<std::uint8_t>(v));
        pixels.data.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    return fffsynth::BuildBlock(records, false);
}

// The file opened as the image component opens it, with the image's own parameters.
struct Fixture {
    fs::path folder;
    CTextCmtList comments;
    CQelObjParams params;
    std::unique_ptr<CFffFile> file;
    CIRImage* image = nullptr;

    Fixture()
    {
        folder = fs::temp_directory_path() / ("qel_bench_box_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        const fs::path path = folder / "wide.fff";
        file.reset(static_cast<CFffFile*>(CreateImageFile(kFffType, nullptr)));
        if (!file || !fffsynth::WriteFile(path.string(), SceneFile())) Die("cannot write the scene");
        file->SetTextCmtList(&comments);
        file->GetImage()->SetObjParams(&params);
        file->GetImage()->SetUseImageObjParams(TRUE);
        const std::u16string wide = win::Utf8ToWide(path.string());
        if (file->Open(wide.c_str()) != 0) Die("cannot open the scene");
        image = file->GetImage();
        image->SetStatOptions(STATOPT_MOMENTS | STATOPT_AVERAGE | STATOPT_STDDEV | 0x3);
    }
    ~Fixture()
    {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    [[noreturn]] void Die(const char* what)
    {
        std::fprintf(stderr, "bench_box: %s\n", what);
        std::exit(1);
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
    CIRImage& image = *Shared().image;
    std::uint64_t sum = 0;
    for (LONG y = r.top; y <= r.bottom; ++y) {
        const WORD* row = image.GetSample16(POINT{0, y});
        for (LONG x = r.left; x <= r.right; ++x) sum += row[x];
    }
    return sum;
}

std::int64_t BytesOf(const RECT& r)
{
    return static_cast<std::int64_t>(r.right - r.left + 1) * (r.bottom - r.top + 1) * 2;
}

// Runs the pass beside the sum of the same pixels.
template <class Pass>
void Measure(benchmark::State& state, const RECT& r, Pass&& pass)
{
    qelbench::MeasureBeside(state, [&] { benchmark::DoNotOptimize(SumPixels(r)); }, "ratio_to_sum", BytesOf(r), pass);
}

enum class Kind { Plain, OwnParams, Markers };

void RunBox(benchmark::State& state, const RECT& r, Kind kind)
{
    Fixture& f = Shared();
    CAnaBox box(nullptr, kBounds, false);
    box.SetPoints({POINT{r.left, r.top}, POINT{r.right, r.bottom}});
    if (kind == Kind::OwnParams) (void)box.SetObjParams(nullptr, true, 0.8, false, 0, false, 0);
    if (kind == Kind::Markers) box.SetShowMarkers(true, true);
    Measure(state, r, [&] {
        DWORD changes = 0;
        benchmark::DoNotOptimize(box.Recalculate(f.image, changes));
    });
}

// Statistics as they would cost without counting raw values: every pixel converted by the
// format and added to the accumulator on its own.
void RunPerPixel(benchmark::State& state, const RECT& r)
{
    CIRImage& image = *Shared().image;
    Measure(state, r, [&] {
        CStatAccumulator acc(image.GetStatOptions());
        for (LONG y = r.top; y <= r.bottom; ++y) {
            const WORD* row = image.GetSample16(POINT{0, y});
            for (LONG x = r.left; x <= r.right; ++x) {
                AnaValue v;
                image.RawToValue(row[x], v);
                acc.Add(v.value, v.state, v.word);
            }
        }
        AnaValues out{};
        benchmark::DoNotOptimize(acc.Finish(out));
    });
}

void RunSum(benchmark::State& state, const RECT& r)
{
    Measure(state, r, [&] { benchmark::DoNotOptimize(SumPixels(r)); });
}

void BM_SumBox200(benchmark::State& state) { RunSum(state, kBox200); }
void BM_SumBox10Edge(benchmark::State& state) { RunSum(state, kBox10); }
void BM_SumWholeImage(benchmark::State& state) { RunSum(state, kWhole); }

void BM_Box200(benchmark::State& state) { RunBox(state, kBox200, Kind::Plain); }
void BM_Box200Markers(benchmark::State& state) { RunBox(state, kBox200, Kind::Markers); }
void BM_Box200OwnParams(benchmark::State& state) { RunBox(state, kBox200, Kind::OwnParams); }
void BM_Box200PerPixel(benchmark::State& state) { RunPerPixel(state, kBox200); }
void BM_Box10Edge(benchmark::State& state) { RunBox(state, kBox10, Kind::Plain); }
void BM_Box10EdgeMarkers(benchmark::State& state) { RunBox(state, kBox10, Kind::Markers); }
void BM_Box10EdgeOwnParams(benchmark::State& state) { RunBox(state, kBox10, Kind::OwnParams); }
void BM_Box10EdgePerPixel(benchmark::State& state) { RunPerPixel(state, kBox10); }
void BM_BoxWholeImage(benchmark::State& state) { RunBox(state, kWhole, Kind::Plain); }
void BM_BoxWholeImageOwnParams(benchmark::State& state) { RunBox(state, kWhole, Kind::OwnParams); }
void BM_WholeImagePerPixel(benchmark::State& state) { RunPerPixel(state, kWhole); }

void BM_WholeImageStatistics(benchmark::State& state)
{
    CIRImage& image = *Shared().image;
    AnaValues out{};
    Measure(state, kWhole, [&] { benchmark::DoNotOptimize(image.GetRectStatistics(kWhole, out, nullptr)); });
}

const bool kBounded = qelbench::SetBound("BM_Box200", 5.0, "sum of the box's raw samples") &&
                      qelbench::SetBound("BM_Box10Edge", 5.0, "sum of the box's raw samples") &&
                      qelbench::SetBound("BM_BoxWholeImage", 5.0, "sum of the image's raw samples") &&
                      qelbench::SetBound("BM_WholeImageStatistics", 5.0, "sum of the image's raw samples");

}  // namespace

BENCHMARK(BM_SumBox200);
BENCHMARK(BM_Box200);
BENCHMARK(BM_Box200Markers);
BENCHMARK(BM_Box200OwnParams);
BENCHMARK(BM_Box200PerPixel);
BENCHMARK(BM_SumBox10Edge);
BENCHMARK(BM_Box10Edge);
BENCHMARK(BM_Box10EdgeMarkers);
BENCHMARK(BM_Box10EdgeOwnParams);
BENCHMARK(BM_Box10EdgePerPixel);
BENCHMARK(BM_SumWholeImage);
BENCHMARK(BM_BoxWholeImage);
BENCHMARK(BM_WholeImageStatistics);
BENCHMARK(BM_BoxWholeImageOwnParams);
BENCHMARK(BM_WholeImagePerPixel);

QEL_BENCH_MAIN()
