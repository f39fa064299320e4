// Reading the older 16-bit formats: a 640 x 480 AFF image (its record big-endian, as cameras
// write it, and little-endian, as the SDK saves it) and a 640 x 480 AI (big-endian) and DI
// (little-endian) image, each opened and converted to temperatures. Each reports its time
// per pass as a ratio to reading the same file's bytes with read(2), measured in the same
// run, so the figure holds on a noisy machine.
//
// Opening brings the record into host order and builds the value table (every distinct raw
// value converted once); the pass then takes every pixel's temperature from the table.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "LegacySynth.h"
#include "comments/TextCmtList.h"
#include "image/IRImage.h"
#include "imagefile/ImageTypeDetector.h"
#include "imagefile/RadIRImage.h"
#include "radiometry/QelObjParams.h"
#include "win/text.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// A smooth scene with sensor noise: a few thousand distinct raw values.
std::uint16_t Noisy(int x, int y, std::uint16_t base, int scale)
{
    std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u;
    h = h * 1664525u + 1013904223u;
    const int noise = static_cast<int>(h >> 16) % 41 - 20;
    return static_cast<std::uint16_t>(base + scale * (x + y) / 8 + noise);
}

std::vector<std::uint8_t> Aff(bool big)
{
    legacysynth::AffRecipe s;
    s.bigEndian = big;
    s.width = kWidth;
    s.height = kHeight;
    s.x1 = kWidth - 1;
    s.y1 = kHeight - 1;
    s.sample = [](int x, int y, int) { return Noisy(x, y, 15000, 24); };
    return legacysynth::MakeAff(s);
}

std::vector<std::uint8_t> AiDi(bool big)
{
    legacysynth::AiDiRecipe s;
    s.id = big ? "AI01" : "DI01";
    s.width = kWidth;
    s.height = kHeight;
    s.sample = [](int x, int y, int) { return Noisy(x, y, 1200, 4); };
    return legacysynth::MakeAiDi(s);
}

struct Files {
    fs::path folder;
    fs::path affBig, affLittle, ai, di;

    Files()
    {
        folder = fs::temp_directory_path() / ("qel_bench_legacy_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        affBig = folder / "big.aff";
        affLittle = folder / "little.aff";
        ai = folder / "ai.img";
        di = folder / "di.img";
        const auto write = [](const fs::path& path, const std::vector<std::uint8_t>& bytes) {
            return legacysynth::WriteFile(path.string(), bytes);
        };
        if (!write(affBig, Aff(true)) || !write(affLittle, Aff(false)) || !write(ai, AiDi(true)) ||
            !write(di, AiDi(false))) {
            std::fprintf(stderr, "bench_legacy: cannot write the files in %s\n", folder.string().c_str());
            std::exit(1);
        }
    }
    ~Files()
    {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

Files& Shared()
{
    static Files files;
    return files;
}

struct Reader {
    CTextCmtList comments;
    CQelObjParams params;
    std::unique_ptr<CRadIRImage> file;
    std::vector<float> temperatures;

    explicit Reader(LONG type)
    {
        file.reset(static_cast<CRadIRImage*>(CreateImageFile(type, nullptr)));
        if (!file) {
            std::fprintf(stderr, "bench_legacy: no file object of type %ld\n", static_cast<long>(type));
            std::exit(1);
        }
        file->SetTextCmtList(&comments);
        file->GetImage()->SetObjParams(&params);
        file->GetImage()->SetUseImageObjParams(TRUE);
        temperatures.resize(static_cast<std::size_t>(kWidth) * kHeight);
    }

    void Convert()
    {
        CIRImage* image = file->GetImage();
        const CValueTable& table = image->GetValueTable();
        const float* values = table.Values();
        const LONG w = std::min<LONG>(image->GetWidth(), kWidth);
        const LONG h = std::min<LONG>(image->GetHeight(), kHeight);
        if (!values) return;
        float* out = temperatures.data();
        for (LONG y = 0; y < h; ++y) {
            const WORD* row = image->GetSample16(POINT{0, y});
            if (!row) return;
            for (LONG x = 0; x < w; ++x) *out++ = values[table.ClampedIndex(row[x])];
        }
    }
};

void OpenAndConvert(benchmark::State& state, LONG type, const fs::path& path)
{
    std::vector<char> buffer;
    const double reference =
        qelbench::BestSecondsPerCall([&] { benchmark::DoNotOptimize(qelbench::ReadAll(path, buffer)); }, 10, 5);
    Reader reader(type);
    const std::u16string wide = win::Utf8ToWide(path.string());
    qelbench::MeasureAgainst(state, reference, "ratio_to_read", static_cast<std::int64_t>(fs::file_size(path)), [&] {
        const LONG rc = reader.file->Open(wide.c_str());
        if (rc != 0) {
            state.SkipWithError("open failed");
            return false;
        }
        reader.Convert();
        return true;
    });
    state.counters["ms_read"] = 1000.0 * reference;
}

void BM_AffOpenBigEndian(benchmark::State& state) { OpenAndConvert(state, QIMG_AFF, Shared().affBig); }
void BM_AffOpenLittleEndian(benchmark::State& state) { OpenAndConvert(state, QIMG_AFF, Shared().affLittle); }
void BM_AiOpen(benchmark::State& state) { OpenAndConvert(state, QIMG_DI, Shared().ai); }
void BM_DiOpen(benchmark::State& state) { OpenAndConvert(state, QIMG_DI, Shared().di); }

BENCHMARK(BM_AffOpenBigEndian)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AffOpenLittleEndian)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AiOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiOpen)->Unit(benchmark::kMillisecond);

}  // namespace

QEL_BENCH_MAIN()
