// The report wizard's two costs that grow with the user's material, on the servers
// registered into a registry of the run's own:
// - reading a template of 40 pages (each with a viewer, a photo, a profile and a result
//   table) against reading one of 20 such pages: reading must stay linear, at most 2.2
//   times the half. The bounded pair has empty viewers, the places as a template offers
//   them; a second pair, shown without bound, has every viewer holding a commented image.
//   Opening such a template loads each image into its viewer's SDK object (about 0.6 MB of
//   value tables each), and the platform's allocator takes back released regions for the
//   next request only up to 32 MB: the 20-page template's images fit in that, the 40-page
//   template's do not, so its reading pays fresh mappings and page faults the smaller one
//   does not;
// - CIRImageItem::Open of a 320 x 240 image with its comments and thumbnail against
//   OpenImgFile and GetThumbNail on an SDK object kept alive: at most 1.3 times. The same
//   against the two calls on a new SDK object each time is shown beside it without bound:
//   making the object costs about as much as opening the image.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "FffSynth.h"
#include "QELSDK.h"
#include "ReportItems.h"
#include "TemplateBuilder.h"
#include "TemplateReader.h"
#include "com/bstr.h"
#include "win/text.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSmallPages = 20;
constexpr int kLargePages = 40;

struct Scene {
    fs::path dir;
    std::u16string smallTemplate;
    std::u16string largeTemplate;
    std::u16string smallImages;
    std::u16string largeImages;
    std::u16string image;
    bool ready = false;

    Scene()
    {
        std::string pattern = (fs::temp_directory_path() / "qel-bench-wizard-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        dir = pattern;
        // The run's own registry, never the user's.
        setenv("QEL_REGISTRY", (dir / "registry").c_str(), 1);
        if (!wizardtest::RegisterTemplateServers()) {
            std::fprintf(stderr, "cannot register the template's servers\n");
            return;
        }
        try {
            builder = std::make_unique<wizardtest::TemplateBuilder>(dir);
            smallTemplate = build(kSmallPages, false, "small.dot");
            largeTemplate = build(kLargePages, false, "large.dot");
            smallImages = build(kSmallPages, true, "small-images.dot");
            largeImages = build(kLargePages, true, "large-images.dot");
            image = writeImage();
            ready = true;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "building the scene failed: %s\n", e.what());
        } catch (const _com_error& e) {
            std::fprintf(stderr, "building the scene failed: 0x%08X\n", static_cast<unsigned>(e.Error()));
        }
    }
    ~Scene()
    {
        builder.reset();
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }

    std::u16string build(int pages, bool images, const char* name)
    {
        builder->text(u"Cover").pageBreak();
        for (int i = 0; i < pages; ++i) {
            builder->text(u"Page").viewer({{"Location", "Hall " + std::to_string(i)}, {"Object", "Pump"}}, images);
            builder->photo().profile().resultTable().pageBreak();
        }
        builder->text(u"Closing");
        builder->customProperty(u"Customer", CComVariant(u"Acme")).builtInProperty(u"Title", u"Survey");
        return builder->save(name);
    }

    std::u16string writeImage() const
    {
        fffsynth::Options options;
        options.width = 320;
        options.height = 240;
        options.pattern = fffsynth::Pattern::HotSpot;
        options.comments = {{"Location", "Hall"}, {"Object", "Pump"}, {"Note", "checked"}};
        const fs::path file = dir / "scene.fff";
        if (!fffsynth::WriteFile(file.string(), fffsynth::BuildFff(options))) throw std::runtime_error("no image");
        return win::Utf8ToWide(file.string());
    }

    std::unique_ptr<wizardtest::TemplateBuilder> builder;
};

Scene& Shared()
{
    static Scene scene;
    return scene;
}

// One whole reading; false (reported) when the template did not come out as built.
bool Read(const Scene& s, const std::u16string& path, int pages)
{
    CTemplateReader reader;
    reader.wordApp = s.builder->app().GetInterfacePtr();
    reader.ReadTemplate(path, false);
    if (reader.imagePages.size() == static_cast<size_t>(pages) && reader.leadingHeaders.size() == 1) return true;
    std::fprintf(stderr, "the reading found %zu image pages of %d\n", reader.imagePages.size(), pages);
    return false;
}

void MeasureReading(benchmark::State& state, bool images)
{
    Scene& s = Shared();
    if (!s.ready) {
        state.SkipWithError("the templates could not be built");
        return;
    }
    state.counters["pages"] = kLargePages;
    const std::u16string& small = images ? s.smallImages : s.smallTemplate;
    const std::u16string& large = images ? s.largeImages : s.largeTemplate;
    qelbench::MeasureBeside(
        state, [&] { return Read(s, small, kSmallPages); }, "ratio_to_read_20_pages", 0,
        [&] { return Read(s, large, kLargePages); });
}

void BM_ReadTemplate40Pages(benchmark::State& state) { MeasureReading(state, false); }
void BM_ReadTemplate40PagesWithImages(benchmark::State& state) { MeasureReading(state, true); }

// The SDK's own work on an object that lives on: the image opened, its thumbnail made.
struct KeptSdk {
    CComPtr<IQelImage> image;
    CComPtr<IQelDib> dib;

    KeptSdk()
    {
        if (SUCCEEDED(CoCreateInstance(CLSID_QelIRSDK, nullptr, CLSCTX_ALL, IID_IQelImage,
                                       reinterpret_cast<void**>(&image))) &&
            image)
            image->QueryInterface(IID_IQelDib, reinterpret_cast<void**>(&dib));
    }

    // The same calls on an object made for them.
    static bool OpenWithThumbnailOnNew(const std::u16string& path)
    {
        KeptSdk fresh;
        return fresh.dib && fresh.OpenWithThumbnail(path);
    }

    bool OpenWithThumbnail(const std::u16string& path) const
    {
        CComBSTR file(path);
        LONG error = -1;
        if (FAILED(image->OpenImgFile(file, &error)) || error != 0) return false;
        LONG_PTR bitmap = 0;
        if (FAILED(dib->GetThumbNail(CIRImageItem::kThumbCx, CIRImageItem::kThumbCy, &bitmap)) || !bitmap)
            return false;
        DeleteObject(reinterpret_cast<HBITMAP>(bitmap));
        return true;
    }
};

void BM_ImageItemOpen(benchmark::State& state)
{
    Scene& s = Shared();
    if (!s.ready) {
        state.SkipWithError("the image could not be written");
        return;
    }
    KeptSdk kept;
    if (!kept.dib) {
        state.SkipWithError("no SDK object");
        return;
    }
    CIRImageItem item;
    item.templateCmts = {{-1, u"Location", u""}, {-1, u"Object", u""}};
    qelbench::MeasureBeside(
        state, [&] { return kept.OpenWithThumbnail(s.image); }, "ratio_to_kept_sdk", 0,
        [&] {
            return item.Open(s.image, true, CIRImageItem::kThumbCx, CIRImageItem::kThumbCy, true) == 1 &&
                   item.thumbnail != nullptr && item.shownCmts.size() == 3;
        });
}

void BM_ImageItemOpenBesideNewSdk(benchmark::State& state)
{
    Scene& s = Shared();
    if (!s.ready) {
        state.SkipWithError("the image could not be written");
        return;
    }
    CIRImageItem item;
    item.templateCmts = {{-1, u"Location", u""}, {-1, u"Object", u""}};
    qelbench::MeasureBeside(
        state, [&] { return KeptSdk::OpenWithThumbnailOnNew(s.image); }, "ratio_to_new_sdk", 0,
        [&] {
            return item.Open(s.image, true, CIRImageItem::kThumbCx, CIRImageItem::kThumbCy, true) == 1 &&
                   item.thumbnail != nullptr && item.shownCmts.size() == 3;
        });
}

const bool kBounded = qelbench::SetBound("BM_ReadTemplate40Pages", 2.2, "reading the same template of 20 pages") &&
                      qelbench::SetBound("BM_ImageItemOpen", 1.3, "OpenImgFile and GetThumbNail on a kept SDK");

}  // namespace

BENCHMARK(BM_ReadTemplate40Pages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTemplate40PagesWithImages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageItemOpen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ImageItemOpenBesideNewSdk)->Unit(benchmark::kMicrosecond);

QEL_BENCH_MAIN()
