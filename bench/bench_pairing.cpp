// Pairing the images of a quick report: 400 files (200 IR images "IR_" with odd numbers,
// 200 photos "DC_" with the even numbers after them), handed over out of order, sorted,
// typed by GetImageType on one SDK object, grouped, and paired once more by the image
// assigner as a drop on a template page would pair them. Measured against the 400
// GetImageType calls alone on the same object: at most 1.2 times, so the sorting, grouping
// and pairing stay small beside the typing they cannot do without.
//
// The photos are small BMP files: the SDK refuses them after reading their first bytes,
// which keeps the reference as cheap as a photo can make it (a JPEG photo costs the SDK
// more to refuse), so the bound holds with the least typing cost to hide behind.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "FffSynth.h"
#include "ImagePairing.h"
#include "QELSDK.h"
#include "TemplateBuilder.h"
#include "TemplateReader.h"
#include "com/bstr.h"
#include "win/text.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 400;

// A 4 x 4 24-bit BMP, bottom-up, grey.
std::vector<char> SmallBmp()
{
    constexpr int kSide = 4;
    constexpr int kRow = kSide * 3;  // a multiple of 4 already
    constexpr int kPixels = kRow * kSide;
    std::vector<char> bytes(54 + kPixels, static_cast<char>(0x80));
    const auto put32 = [&](size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    const auto put16 = [&](size_t at, std::uint16_t v) {
        bytes[at] = static_cast<char>(v & 0xFF);
        bytes[at + 1] = static_cast<char>(v >> 8);
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, 54 + kPixels);  // file size
    put32(6, 0);             // reserved
    put32(10, 54);           // pixel offset
    put32(14, 40);           // info header size
    put32(18, kSide);        // width
    put32(22, kSide);        // height
    put16(26, 1);            // planes
    put16(28, 24);           // bits per pixel
    put32(30, 0);            // no compression
    put32(34, kPixels);      // image size
    put32(38, 2835);         // 72 dpi
    put32(42, 2835);
    put32(46, 0);            // colours used
    put32(50, 0);            // colours important
    return bytes;
}

struct Scene {
    fs::path dir;
    std::vector<std::u16string> files;  // in the order handed over
    CComPtr<IQelImage3> sdk;
    bool ready = false;

    Scene()
    {
        std::string pattern = (fs::temp_directory_path() / "qel-bench-pairing-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        dir = pattern;
        // The run's own registry, never the user's.
        setenv("QEL_REGISTRY", (dir / "registry").c_str(), 1);
        if (!wizardtest::RegisterTemplateServers()) {
            std::fprintf(stderr, "cannot register the SDK\n");
            return;
        }
        try {
            const std::vector<std::uint8_t> ir = fffsynth::BuildFff(fffsynth::Options{});
            const std::vector<char> photo = SmallBmp();
            for (int n = 1; n <= kFiles; ++n) {
                char name[32];
                std::snprintf(name, sizeof name, n % 2 ? "IR_%04d.fff" : "DC_%04d.bmp", n);
                const fs::path file = dir / name;
                if (n % 2) {
                    if (!fffsynth::WriteFile(file.string(), ir)) throw std::runtime_error("no IR image");
                } else {
                    std::ofstream(file, std::ios::binary).write(photo.data(), static_cast<std::streamsize>(photo.size()));
                }
                files.push_back(win::Utf8ToWide(file.string()));
            }
            // Out of order, as a shell hands a selection over: a fixed shuffle.
            for (size_t i = 0; i < files.size(); ++i) std::swap(files[i], files[(i * 7919 + 13) % files.size()]);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "writing the files failed: %s\n", e.what());
            return;
        }
        if (FAILED(CoCreateInstance(CLSID_QelIRSDK, nullptr, CLSCTX_ALL, IID_IQelImage3,
                                    reinterpret_cast<void**>(&sdk))) ||
            !sdk) {
            std::fprintf(stderr, "no SDK object\n");
            return;
        }
        ready = true;
    }
    ~Scene()
    {
        sdk.Release();
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }

    // Whether the SDK takes the file for an IR image; false also when the call fails.
    bool IsIR(const std::u16string& path) const
    {
        CComBSTR file(path);
        LONG type = 0;
        LONG error = 0;
        return SUCCEEDED(sdk->GetImageType(file, &type, &error)) && error == 0;
    }
};

Scene& Shared()
{
    static Scene scene;
    return scene;
}

void BM_PairQuickReport400Files(benchmark::State& state)
{
    Scene& s = Shared();
    if (!s.ready) {
        state.SkipWithError("the files could not be written or typed");
        return;
    }
    state.counters["files"] = kFiles;
    qelbench::MeasureBeside(
        state,
        [&] {
            int ir = 0;
            for (const std::u16string& f : s.files) ir += s.IsIR(f) ? 1 : 0;
            return ir == kFiles / 2;
        },
        "ratio_to_400_GetImageType", 0,
        [&] {
            std::vector<std::u16string> sorted = s.files;
            QRImageSort(sorted);
            const CQuickReportImages images =
                ClassifyQuickReportImages(sorted, [&](const std::u16string& path) { return s.IsIR(path); });
            if (images.groups.size() != kFiles / 2 || !images.otherIR.empty() || !images.unpaired.empty()) return false;
            std::vector<std::u16string> ir;
            std::vector<std::u16string> photos;
            for (const CImageGroup& g : images.groups) {
                ir.push_back(g.irPath);
                photos.insert(photos.end(), g.photos.begin(), g.photos.end());
            }
            CTemplatePage page;
            page.irPlaces.resize(1);
            page.photoPaths.resize(1);
            CImageAssigner assigner(page, std::move(ir), std::move(photos));
            return assigner.Groups().size() == kFiles / 2 && assigner.Leftovers().empty() &&
                   assigner.Groups().back().photos.size() == 1;
        });
}

const bool kBounded = qelbench::SetBound("BM_PairQuickReport400Files", 1.2, "400 GetImageType calls on one SDK object");

}  // namespace

BENCHMARK(BM_PairQuickReport400Files)->Unit(benchmark::kMillisecond);

QEL_BENCH_MAIN()
