// Reading FFF files: a 640 x 480 image opened and converted to temperatures (its pixels
// stored plain and PNG-compressed), and a 100-frame sequence of 640 x 480 images stepped
// from the first frame to the last. Each reports its time per pass as a ratio to reading
// the same file's bytes with read(2), measured in the same run, so the figure holds on a
// noisy machine.
//
// Opening decodes the pixels and builds the value table (every distinct raw value
// converted). The bounded figures are opening alone, measured beside read(2) of the file
// (plain pixels) or read(2) and zlib's uncompress of the pixel stream (PNG); the "AndConvert"
// passes also take every pixel's temperature from the table, as a client asking for the
// whole image's values would.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include <png.h>
#include <zlib.h>

#include "FffSynth.h"
#include "comments/TextCmtList.h"
#include "formats/fff/FffFile.h"
#include "formats/fff/FffLayout.h"
#include "imagefile/ImageTypeDetector.h"
#include "radiometry/QelObjParams.h"
#include "win/text.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint16_t kWidth = 640;
constexpr std::uint16_t kHeight = 480;
constexpr int kSequenceFrames = 100;
constexpr LONG kFffType = 61;

// A gradient of a few thousand distinct raw values with sensor noise, as a camera sees a
// smooth scene: the writer's gradient with every sample moved by up to 20 raw units, so
// that the PNG-compressed pixels are not a toy-sized stream.
// The zlib stream of a PNG file: its IDAT chunks' data joined.
std::vector<std::uint8_t> IdatStream(std::span<const std::uint8_t> png)
{
    std::vector<std::uint8_t> out;
    std::size_t at = 8;
    while (png.size() - at >= 12) {
        const std::size_t len = (std::size_t{png[at]} << 24) | (std::size_t{png[at + 1]} << 16) |
                                (std::size_t{png[at + 2]} << 8) | png[at + 3];
        if (len > png.size() - at - 12) break;
        if (std::memcmp(png.data() + at + 4, "IDAT", 4) == 0)
            out.insert(out.end(), png.begin() + static_cast<std::ptrdiff_t>(at + 8),
                       png.begin() + static_cast<std::ptrdiff_t>(at + 8 + len));
        at += len + 12;
    }
    return out;
}

std::vector<std::uint8_t> Scene(bool png, int frames, std::vector<std::uint8_t>* idat = nullptr)
{
    fffsynth::Options o;
    o.width = kWidth;
    o.height = kHeight;
    o.pattern = fffsynth::Pattern::Gradient;
    std::uint32_t seed = 42;
    std::vector<std::uint8_t> file;
    const std::size_t sampleBytes = static_cast<std::size_t>(kWidth) * kHeight * 2;
    for (int frame = 0; frame < frames; ++frame) {
        std::vector<fffsynth::Record> records = fffsynth::BuildRecords(o, frame);
        // The pixel record comes first: its geometry header, then the samples.
        fffsynth::Record& pixels = records.front();
        if (pixels.type != qelfff::REC_PIXELS || pixels.data.size() < sampleBytes) return {};
        const std::size_t geometry = pixels.data.size() - sampleBytes;
        std::vector<std::uint16_t> samples(static_cast<std::size_t>(kWidth) * kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                seed = seed * 1664525u + 1013904223u;
                const int noise = static_cast<int>(seed >> 16) % 41 - 20;
                samples[static_cast<std::size_t>(y) * kWidth + x] =
                    static_cast<std::uint16_t>(fffsynth::SampleAt(o, frame, x, y) + noise);
            }
        pixels.data.resize(geometry);
        if (png) {
            // The codec stores each value most significant byte first; the record holds the
            // samples' bytes as the plain record would (little-endian).
            std::vector<std::uint16_t> swapped(samples.size());
            for (std::size_t i = 0; i < samples.size(); ++i)
                swapped[i] = static_cast<std::uint16_t>((samples[i] >> 8) | (samples[i] << 8));
            png_image image{};
            image.version = PNG_IMAGE_VERSION;
            image.width = kWidth;
            image.height = kHeight;
            image.format = PNG_FORMAT_LINEAR_Y;
            png_alloc_size_t size = 0;
            if (!png_image_write_to_memory(&image, nullptr, &size, 0, swapped.data(), 0, nullptr)) return {};
            std::vector<std::uint8_t> stream(size);
            if (!png_image_write_to_memory(&image, stream.data(), &size, 0, swapped.data(), 0, nullptr)) return {};
            pixels.data.insert(pixels.data.end(), stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(size));
            if (idat) *idat = IdatStream(std::span<const std::uint8_t>(stream.data(), size));
            pixels.subtype = qelfff::PIX_PNG;
        } else {
            for (const std::uint16_t v : samples) {
                pixels.data.push_back(static_cast<std::uint8_t>(v));
                pixels.data.push_back(static_cast<std::uint8_t>(v >> 8));
            }
        }
        const std::vector<std::uint8_t> block = fffsynth::BuildBlock(records, false);
        file.insert(file.end(), block.begin(), block.end());
    }
    return file;
}

// The three files in a folder of their own, removed at exit.
struct Files {
    fs::path folder;
    fs::path plain, png, sequence;
    // The PNG file's zlib stream, for the reference of opening it.
    std::vector<std::uint8_t> idat;

    Files()
    {
        folder = fs::temp_directory_path() / ("qel_bench_fff_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        plain = folder / "plain.fff";
        png = folder / "png.fff";
        sequence = folder / "sequence.fff";
        const auto write = [](const fs::path& path, const std::vector<std::uint8_t>& bytes) {
            return !bytes.empty() && fffsynth::WriteFile(path.string(), bytes);
        };
        if (!write(plain, Scene(false, 1)) || !write(png, Scene(true, 1, &idat)) ||
            !write(sequence, Scene(false, kSequenceFrames))) {
            std::fprintf(stderr, "bench_fff: cannot write the files in %s\n", folder.string().c_str());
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

// An FFF file object set up as the image component sets it up.
struct Reader {
    CTextCmtList comments;
    CQelObjParams params;
    std::unique_ptr<CFffFile> file;
    std::vector<float> temperatures;

    Reader()
    {
        file.reset(static_cast<CFffFile*>(CreateImageFile(kFffType, nullptr)));
        if (!file) {
            std::fprintf(stderr, "bench_fff: no FFF file object\n");
            std::exit(1);
        }
        file->SetTextCmtList(&comments);
        file->GetImage()->SetObjParams(&params);
        file->GetImage()->SetUseImageObjParams(TRUE);
        temperatures.resize(static_cast<std::size_t>(kWidth) * kHeight);
    }

    // Every pixel's value from the image's value table.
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

void Fail(benchmark::State& state, const char* what, LONG code)
{
    char text[96];
    std::snprintf(text, sizeof text, "%s: SDK error %ld", what, static_cast<long>(code));
    state.SkipWithError(text);
}

// Seconds per read(2) of a file: the best of several timed batches.
double ReadSeconds(const fs::path& path)
{
    std::vector<char> buffer;
    return qelbench::BestSecondsPerCall([&] { benchmark::DoNotOptimize(qelbench::ReadAll(path, buffer)); }, 10, 5);
}

// Runs one pass per iteration and reports the mean time of a pass against read(2) of
// the same file. The pass returns 0 or an SDK error code.
template <class Pass>
void Measure(benchmark::State& state, const fs::path& path, Pass&& pass)
{
    const double reference = ReadSeconds(path);
    qelbench::MeasureAgainst(state, reference, "ratio_to_read", static_cast<std::int64_t>(fs::file_size(path)), [&] {
        const LONG rc = pass();
        if (rc != 0) Fail(state, "pass", rc);
        return rc == 0;
    });
    state.counters["ms_read"] = 1000.0 * reference;
}

void OpenAndConvert(benchmark::State& state, const fs::path& path)
{
    Reader reader;
    const std::u16string wide = win::Utf8ToWide(path.string());
    Measure(state, path, [&]() -> LONG {
        if (const LONG rc = reader.file->Open(wide.c_str())) return rc;
        reader.Convert();
        return 0;
    });
}

void BM_FffOpenPlainAndConvert(benchmark::State& state) { OpenAndConvert(state, Shared().plain); }
void BM_FffOpenPngAndConvert(benchmark::State& state) { OpenAndConvert(state, Shared().png); }

// Opening alone (the pixels decoded, the value table built from every raw value present),
// beside the reference in the same loop.
template <class Reference>
void OpenBeside(benchmark::State& state, const fs::path& path, const char* counter, Reference&& reference)
{
    Reader reader;
    const std::u16string wide = win::Utf8ToWide(path.string());
    qelbench::MeasureBeside(state, reference, counter, static_cast<std::int64_t>(fs::file_size(path)), [&]() -> bool {
        const LONG rc = reader.file->Open(wide.c_str());
        if (rc != 0) Fail(state, "open", rc);
        return rc == 0;
    });
}

void BM_FffOpenPlain(benchmark::State& state)
{
    std::vector<char> buffer;
    const fs::path& path = Shared().plain;
    OpenBeside(state, path, "ratio_to_read", [&] { benchmark::DoNotOptimize(qelbench::ReadAll(path, buffer)); });
}

// The reference: the file read, and its pixels' zlib stream inflated by zlib in one call.
void BM_FffOpenPng(benchmark::State& state)
{
    std::vector<char> buffer;
    const Files& files = Shared();
    std::vector<Bytef> inflated((std::size_t{kWidth} * 2 + 1) * kHeight);
    OpenBeside(state, files.png, "ratio_to_read_and_uncompress", [&]() -> bool {
        benchmark::DoNotOptimize(qelbench::ReadAll(files.png, buffer));
        uLongf size = static_cast<uLongf>(inflated.size());
        return uncompress(inflated.data(), &size, files.idat.data(), static_cast<uLong>(files.idat.size())) == Z_OK;
    });
}

// Opens the sequence (its first frame) and moves to every further frame, converting each.
void BM_FffStepSequence(benchmark::State& state)
{
    Reader reader;
    const fs::path& path = Shared().sequence;
    const std::u16string wide = win::Utf8ToWide(path.string());
    Measure(state, path, [&]() -> LONG {
        if (const LONG rc = reader.file->Open(wide.c_str())) return rc;
        reader.Convert();
        for (LONG i = 1; i < kSequenceFrames; ++i) {
            if (const LONG rc = reader.file->MoveTo(i)) return rc;
            reader.Convert();
        }
        return 0;
    });
}

const bool kBounded = qelbench::SetBound("BM_FffOpenPlain", 20.0, "read(2) of the file") &&
                      qelbench::SetBound("BM_FffOpenPng", 1.5, "read(2) + zlib uncompress of its pixel stream");

BENCHMARK(BM_FffOpenPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FffOpenPng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FffOpenPlainAndConvert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FffOpenPngAndConvert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FffStepSequence)->Unit(benchmark::kMillisecond);

}  // namespace

QEL_BENCH_MAIN()
