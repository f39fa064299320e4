// The report builder's cost as the report grows, on the servers registered into a registry
// of the run's own: a report of 40 IR pages (each pasted from the template's IR page, its
// viewer given an image with comments, its graph rebound, its photo placeholder a picture)
// against one of 20 such pages, both between the template's cover and closing pages. The
// larger must stay within 2.2 times the smaller: each page costs the same whatever came
// before it (one copy for the run of pages, a paste at the end, a pass over the new page's
// controls only). The template's viewer is empty, as a template's usually is; the report's
// viewers hold a small image each (see WriteImage). The builder's own calls per page are
// the same for every page; what a page costs in the servers it calls (the SDK opening an
// image beside the images already open, the word processor's work after each edit of a
// longer document) is part of the figure.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "PictureFiles.h"
#include "FffSynth.h"
#include "QelWordWizard.h"
#include "ReportBuilder.h"
#include "ReportItems.h"
#include "SumTable.h"
#include "TavWordAddinObject.h"
#include "TemplateBuilder.h"
#include "WizardSheet.h"
#include "com/atl.h"
#include "win/text.h"
#include "win/uiscript.h"

namespace {

namespace fs = std::filesystem;
using namespace AddInDesignerObjects;

constexpr int kSmallPages = 20;
constexpr int kLargePages = 40;

struct Scene {
    fs::path dir;
    std::u16string templ;
    std::u16string image;
    std::u16string photo;
    std::unique_ptr<wizardtest::TemplateBuilder> builder;
    CComPtr<ITavWordAddinObject> addIn;
    CTavWordAddinObject* addin = nullptr;
    CComPtr<IQelWordWizard2> small;
    CComPtr<IQelWordWizard2> large;
    SAFEARRAY* custom = nullptr;
    bool ready = false;

    Scene()
    {
        std::string pattern = (fs::temp_directory_path() / "qel-bench-report-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        dir = pattern;
        setenv("QEL_REGISTRY", (dir / "registry").c_str(), 1);
        setenv("TMPDIR", dir.c_str(), 1);
        if (!wizardtest::RegisterTemplateServers()) {
            std::fprintf(stderr, "cannot register the template's servers\n");
            return;
        }
        try {
            builder = std::make_unique<wizardtest::TemplateBuilder>(dir);
            builder->text(u"Cover").pageBreak();
            builder->text(u"Page").viewer({{"Location", "Hall"}}, false).profile().photo().resultTable().pageBreak();
            builder->text(u"Closing");
            builder->customProperty(u"Customer", CComVariant(u"Acme"));
            templ = builder->save("report.dot");
            image = WriteImage();
            const std::vector<BYTE> bmp = picturetest::MakeBmp(64, 48, [](int, int) { return RGB(0x80, 0x80, 0x80); });
            std::ofstream(dir / "photo.bmp", std::ios::binary)
                .write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
            photo = win::Utf8ToWide((dir / "photo.bmp").string());

            com::Object<CTavWordAddinObject>::CreateInstance(IID_ITavWordAddinObject,
                                                             reinterpret_cast<void**>(&addIn));
            addin = static_cast<CTavWordAddinObject*>(addIn.p);
            addin->OnConnection(builder->app().GetInterfacePtr(), ext_cm_AfterStartup, nullptr, &custom);
            small = Wizard(kSmallPages);
            large = Wizard(kLargePages);
            ready = small && large;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "building the scene failed: %s\n", e.what());
        } catch (const _com_error& e) {
            std::fprintf(stderr, "building the scene failed: 0x%08X\n", static_cast<unsigned>(e.Error()));
        }
    }
    ~Scene()
    {
        small.Release();
        large.Release();
        if (addin) addin->OnDisconnection(ext_dm_HostShutdown, &custom);
        addIn.Release();
        builder.reset();
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }

    // A small image, so that the viewers' SDK objects of both reports stay within what the
    // platform's allocator hands back for reuse: with full-size images the larger report
    // pays fresh mappings and page faults the smaller one does not, which says nothing
    // about the builder.
    std::u16string WriteImage() const
    {
        fffsynth::Options options;
        options.width = 160;
        options.height = 120;
        options.comments = {{"Location", "Hall"}, {"Object", "Pump"}};
        const fs::path file = dir / "image.fff";
        if (!fffsynth::WriteFile(file.string(), fffsynth::BuildFff(options))) throw std::runtime_error("no image");
        return win::Utf8ToWide(file.string());
    }

    // The cover, `pages` IR pages each with the image and the photo, the closing page.
    CComPtr<IQelWordWizard2> Wizard(int pages)
    {
        CComPtr<IQelWordWizard2> wizard;
        com::Object<CQelWordWizard>::CreateInstance(IID_IQelWordWizard2, reinterpret_cast<void**>(&wizard));
        wizard->put_WordApplication(builder->app().GetInterfacePtr());
        wizard->LoadTemplate(CComBSTR(templ.c_str()), FALSE);
        CWizardSheet* sheet = static_cast<CQelWordWizard*>(wizard.p)->Sheet();
        CReportPageList& list = sheet->ReportList();
        list.AddPage(*sheet->TemplatePage(0), true, false, false);
        for (int i = 0; i < pages; ++i) {
            list.AddPage(*sheet->TemplatePage(1), true, false, false);
            CReportPage& page = *list.Row(list.RowCount() - 1);
            page.irImages.at(0)->Open(image, false, 0, 0, true);
            page.SetPhoto(photo, 0, false);
        }
        list.AddPage(*sheet->TemplatePage(2), true, false, false);
        return list.RowCount() == pages + 2 ? wizard : CComPtr<IQelWordWizard2>();
    }

    // One report built and closed again, its controls' sinks let go.
    bool Build(IQelWordWizard2* wizard)
    {
        CComPtr<IQelWordWizard> first;
        wizard->QueryInterface(IID_IQelWordWizard, reinterpret_cast<void**>(&first));
        addin->SetBusy(true);
        const int result = BuildReport(addin, first, templ);
        addin->SetBusy(false);
        if (result != 1) return false;
        builder->app().GetActiveDocument().Close(CComVariant(false));
        addin->ClearSumTables();
        win::ui::PumpMessages();
        addin->DeletePendingSinks();
        return true;
    }
};

Scene& Shared()
{
    static Scene scene;
    return scene;
}

void BM_BuildReport40Pages(benchmark::State& state)
{
    Scene& s = Shared();
    if (!s.ready) {
        state.SkipWithError("the template or the wizards could not be made");
        return;
    }
    state.counters["pages"] = kLargePages;
    qelbench::MeasureBeside(
        state, [&] { return s.Build(s.small); }, "ratio_to_build_20_pages", 0, [&] { return s.Build(s.large); });
}

const bool kBounded = qelbench::SetBound("BM_BuildReport40Pages", 2.2, "building the same report of 20 pages");

}  // namespace

BENCHMARK(BM_BuildReport40Pages)->Unit(benchmark::kMillisecond);

QEL_BENCH_MAIN()
