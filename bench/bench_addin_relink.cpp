// Relinking a report must stay linear in its size: a synthetic report of 50 pages, each
// with a viewer, a profile and a histogram following it and two of the viewer's result
// tables, relinked in the word processor's stand-in with the add-in connected, against the
// same report of 25 pages in the same run. The servers are registered into a registry of
// the run's own.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "DocumentRelink.h"
#include "QelGraphics.h"
#include "QelTables.h"
#include "TavWordAddinObject.h"
#include "com/atl.h"
#include "om/Objects.h"
#include "win/module.h"
#include "win/text.h"
#include "word/wrappers.h"

namespace {

namespace fs = std::filesystem;
using namespace Word;

// Times how long the add-in takes to relink a report, and checks that it grows linearly with the
// report's size. Shared() builds one Scene on the first call. The Scene points QEL_REGISTRY at its
// own folder, registers the four servers, and starts the word application and the add-in. It
// connects the add-in and then builds a 25-page and a 50-page report. The benchmark runs
// tavaddin::ScanDocument on both reports in the same loop. The ratio of the two times is then
// checked against the bound that kBounded sets before main runs.
constexpr int kSmallPages = 25;
constexpr int kLargePages = 50;

using RegisterProc = HRESULT (*)();

// Loads the module from the executable's folder and calls its DllRegisterServer. It returns false
// if the library does not load, has no such export, or the call fails. Scene sets QEL_REGISTRY
// before any of these calls.
bool RegisterModule(const char* module)
{
    const fs::path path = fs::read_symlink("/proc/self/exe").parent_path() / module;
    HMODULE h = LoadLibraryW(win::Utf8ToWide(path.string()).c_str());
    if (!h) return false;
    auto reg = reinterpret_cast<RegisterProc>(GetProcAddress(h, "DllRegisterServer"));
    return reg && SUCCEEDED(reg());
}

// Gives an empty range just before the last character of the content. For example, a content end
// of 120 gives the range 119..119, so the text and controls Build inserts there stay in order,
// each after the previous one.
RangePtr EndOf(const _DocumentPtr& doc)
{
    const long end = doc.GetContent().GetEnd() - 1;
    return doc.Range(CComVariant(static_cast<int>(end)), CComVariant(static_cast<int>(end)));
}

template <class I>
CComPtr<I> LastControl(const _DocumentPtr& doc)
{
    const InlineShapesPtr shapes = doc.GetInlineShapes();
    CComPtr<IDispatch> object = shapes.Item(shapes.GetCount()).GetOLEFormat().GetObject();
    CComQIPtr<I> control{static_cast<IUnknown*>(object.p)};
    return CComPtr<I>(control.p);
}

struct Scene {
    fs::path dir;
    _ApplicationPtr app;
    CComPtr<ITavWordAddinObject> addIn;
    CTavWordAddinObject* object = nullptr;
    SAFEARRAY* custom = nullptr;
    _DocumentPtr small;
    _DocumentPtr large;
    bool ready = false;

    // Any failure returns early and leaves ready false. A failed HRESULT thrown by CheckHr is
    // caught here and printed with its code.
    Scene()
    {
        std::string pattern = (fs::temp_directory_path() / "qel-bench-relink-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        dir = pattern;
        setenv("QEL_REGISTRY", (dir / "registry").c_str(), 1);
        if (!RegisterModule("QELSDK.so") || !RegisterModule("QelIRDlgMgr.so") || !RegisterModule("QelTables.so") ||
            !RegisterModule("QelGraphics.so")) {
            std::fprintf(stderr, "cannot register the controls' servers\n");
            return;
        }
        try {
            CheckHr(word::CreateApplication(IID__Application, reinterpret_cast<void**>(&app)));
            CheckHr(com::Object<CTavWordAddinObject>::CreateInstance(IID_ITavWordAddinObject,
                                                                      reinterpret_cast<void**>(&addIn)));
            object = static_cast<CTavWordAddinObject*>(addIn.p);
            CheckHr(object->OnConnection(app.GetInterfacePtr(), AddInDesignerObjects::ext_cm_AfterStartup, nullptr,
                                         &custom));
            small = Build(kSmallPages);
            large = Build(kLargePages);
            ready = true;
        } catch (const _com_error& e) {
            std::fprintf(stderr, "building the reports failed: 0x%08X\n", static_cast<unsigned>(e.Error()));
        }
    }
    // Disconnects the add-in while the application still exists. The application then quits,
    // discarding the unsaved reports, and the temporary folder is removed.
    ~Scene()
    {
        if (object) object->OnDisconnection(AddInDesignerObjects::ext_dm_HostShutdown, &custom);
        if (app) {
            CComVariant save(static_cast<int>(wdDoNotSaveChanges));
            app->Quit(&save, nullptr, nullptr);
        }
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }

    // Each page gets a heading, a viewer, a profile and a histogram, two result tables and a page
    // break. The profile and histogram are tied to the viewer by its identifier and by
    // SetIRViewer.
    _DocumentPtr Build(int pages)
    {
        _DocumentPtr doc = app.GetDocuments().Add();
        for (int page = 0; page < pages; ++page) {
            EndOf(doc).PutText(u"Page " + win::Utf8ToWide(std::to_string(page + 1)) + u"\r");
            doc.GetInlineShapes().AddOLEControl(u"QelGraphics.QelIRViewer.1",
                                                CComVariant(static_cast<IDispatch*>(EndOf(doc).GetInterfacePtr())));
            CComPtr<IQelIRViewer3> viewer = LastControl<IQelIRViewer3>(doc);
            LONG viewerId = 0;
            CheckHr(viewer->get_IRIdentifier(&viewerId));
            for (const char16_t* graph : {u"QelGraphics.QelProfile.1", u"QelGraphics.QelHistogram.1"}) {
                doc.GetInlineShapes().AddOLEControl(graph, CComVariant(static_cast<IDispatch*>(EndOf(doc).GetInterfacePtr())));
                // Each graph control answers only one of these interfaces, so the null test picks
                // which branch wires it.
                if (auto profile = LastControl<IQelProfile3>(doc)) {
                    CheckHr(profile->put_IRIdentifier(viewerId));
                    CheckHr(profile->SetIRViewer(viewer));
                } else if (auto histogram = LastControl<IQelHistogram3>(doc)) {
                    CheckHr(histogram->put_IRIdentifier(viewerId));
                    CheckHr(histogram->SetIRViewer(viewer));
                }
            }
            EndOf(doc).PutText(u"\r");
            CComPtr<IUnknown> manager;
            CheckHr(viewer->get_IQelTableMgr(&manager));
            CComQIPtr<IQelTableManager3> tables{manager.p};
            // Turns a missing table manager into a _com_error, so the constructor's catch reports
            // it like any other failure.
            if (!tables) CheckHr(E_NOINTERFACE);
            for (int table = 0; table < 2; ++table) {
                const long end = doc.GetContent().GetEnd() - 1;
                app.GetSelection().SetRange(end, end);
                LONG id = 0;
                CheckHr(tables->AddWordTable(viewer, &id));
            }
            EndOf(doc).PutText(u"\f");
        }
        return doc;
    }
};

// The scene is built once, on the first benchmark call, and reused by every repetition. It is
// destroyed at process exit.
Scene& Shared()
{
    static Scene scene;
    return scene;
}

void BM_RelinkReport50Pages(benchmark::State& state)
{
    Scene& s = Shared();
    if (!s.ready) {
        state.SkipWithError("the reports could not be built");
        return;
    }
    state.counters["pages"] = kLargePages;
    qelbench::MeasureBeside(
        state, [&] { tavaddin::ScanDocument(*s.object, s.small.GetInterfacePtr()); }, "ratio_to_relink_25_pages", 0,
        [&] { tavaddin::ScanDocument(*s.object, s.large.GetInterfacePtr()); });
}

// This initialiser makes SetBound run during static initialisation, so the bound exists before the
// summary is printed.
const bool kBounded = qelbench::SetBound("BM_RelinkReport50Pages", 2.2, "relinking the same report of 25 pages");

}  // namespace

BENCHMARK(BM_RelinkReport50Pages);

QEL_BENCH_MAIN()
