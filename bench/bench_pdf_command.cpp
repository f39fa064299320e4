// The PDF command on a 10-page document in the word processor's stand-in with the add-in
// connected and the PDF printer registered (into a registry and a temporary folder of the
// run's own), its save dialog answered by a script, against PrintOut of the same document
// to a file: the command's own share (the converter's check and copy, the printer's
// switch and restore) must stay small beside the print itself.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "ReportFunctions.h"
#include "TavWordAddinObject.h"
#include "com/atl.h"
#include "om/Objects.h"
#include "win/module.h"
#include "win/text.h"
#include "win/uiscript.h"
#include "word/wrappers.h"

namespace {

namespace fs = std::filesystem;
using namespace Word;

// Ten pages are built, each but the last ended by a form feed; the same count is reported as the
// "pages" counter.
constexpr int kPages = 10;

// Built once per process through Shared(); ready is set only at the end of the try block, so any
// earlier return or caught error leaves the benchmark skipped.
struct Scene {
    fs::path dir;
    _ApplicationPtr app;
    CComPtr<ITavWordAddinObject> addIn;
    // A raw pointer to the class behind addIn, valid while addIn holds its reference; PdfCommand
    // and OnDisconnection take it.
    CTavWordAddinObject* object = nullptr;
    SAFEARRAY* custom = nullptr;
    _DocumentPtr doc;
    bool ready = false;

    Scene()
    {
        std::string pattern = (fs::temp_directory_path() / "qel-bench-pdf-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place; when it fails, dir stays empty and the destructor
        // removes nothing.
        if (!mkdtemp(pattern.data())) return;
        dir = pattern;
        fs::create_directories(dir / "tmp");
        // Both variables are set before any registration or document is made, so that the
        // printer's registration and its temporary files stay inside dir; tmp is created first for
        // TMPDIR to point at.
        setenv("QEL_REGISTRY", (dir / "registry").c_str(), 1);
        setenv("TMPDIR", (dir / "tmp").c_str(), 1);
        // The printer module is looked for beside the running executable, read through
        // /proc/self/exe.
        const fs::path module = fs::read_symlink("/proc/self/exe").parent_path() / "QelPdfPrinter.so";
        HMODULE h = LoadLibraryW(win::Utf8ToWide(module.string()).c_str());
        // The printer is registered by calling its DllRegisterServer directly; a missing export or
        // a failing result leaves ready false.
        auto reg = h ? reinterpret_cast<HRESULT (*)()>(GetProcAddress(h, "DllRegisterServer")) : nullptr;
        if (!reg || FAILED(reg())) {
            std::fprintf(stderr, "cannot register the PDF printer\n");
            return;
        }
        try {
            CheckHr(word::CreateApplication(IID__Application, reinterpret_cast<void**>(&app)));
            CheckHr(com::Object<CTavWordAddinObject>::CreateInstance(IID_ITavWordAddinObject,
                                                                      reinterpret_cast<void**>(&addIn)));
            object = static_cast<CTavWordAddinObject*>(addIn.p);
            // custom receives the array that OnDisconnection is handed back in the destructor.
            CheckHr(object->OnConnection(app.GetInterfacePtr(), AddInDesignerObjects::ext_cm_AfterStartup, nullptr,
                                         &custom));
            doc = app.GetDocuments().Add();
            for (int page = 0; page < kPages; ++page) {
                // The insertion point sits just before the final paragraph mark, so each page is
                // appended after the last: in a new document the end is 1 and the range collapses
                // at 0.
                const long end = doc.GetContent().GetEnd() - 1;
                RangePtr at = doc.Range(CComVariant(static_cast<int>(end)), CComVariant(static_cast<int>(end)));
                std::u16string text = u"Page " + win::Utf8ToWide(std::to_string(page + 1)) + u"\r";
                for (int line = 0; line < 20; ++line) text += u"A line of the report's text that fills the page.\r";
                // The last page gets no form feed, or the document would end in an empty eleventh
                // page.
                at.PutText(page + 1 < kPages ? text + u"\f" : text);
            }
            ready = true;
        } catch (const _com_error& e) {
            std::fprintf(stderr, "building the document failed: 0x%08X\n", static_cast<unsigned>(e.Error()));
        }
    }
    ~Scene()
    {
        // The add-in is disconnected before the application it was connected to quits.
        if (object) object->OnDisconnection(AddInDesignerObjects::ext_dm_HostShutdown, &custom);
        if (app) {
            // The document is dropped unsaved, so quitting asks nothing.
            CComVariant save(static_cast<int>(wdDoNotSaveChanges));
            app->Quit(&save, nullptr, nullptr);
        }
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }

    void PrintToFile()
    {
        CComVariant no(false);
        // Every pass prints to the same file in dir, replacing the last one.
        CComVariant output(win::Utf8ToWide((dir / "printed.pdf").string()).c_str());
        CheckHr(doc->PrintOut(&no, nullptr, nullptr, &output, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &no,
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    }
    bool Command()
    {
        const std::u16string path = win::Utf8ToWide((dir / "report.pdf").string());
        // A file of the last pass would have the dialog ask before replacing it.
        std::error_code ec;
        // Removing it first keeps the dialog from asking before replacing it.
        fs::remove(dir / "report.pdf", ec);
        win::ui::Script script;
        // The scripted save dialog answers with report.pdf; stepsLeft() of zero then shows the
        // command did show the dialog.
        script.saveFile([&](const win::ui::FileRequest&) { return win::ui::FileAnswer::Path(path); });
        PdfCommand(object);
        return script.stepsLeft() == 0 && fs::exists(dir / "report.pdf");
    }
};

Scene& Shared()
{
    static Scene scene;
    return scene;
}

void BM_PdfCommand10Pages(benchmark::State& state)
{
    Scene& s = Shared();
    if (!s.ready) {
        state.SkipWithError("the document could not be built");
        return;
    }
    state.counters["pages"] = kPages;
    qelbench::MeasureBeside(
        state, [&] { s.PrintToFile(); }, "ratio_to_printout", 0,
        [&] {
            // A pass that wrote no file skips the run with an error instead of reporting a ratio.
            if (s.Command()) return true;
            state.SkipWithError("the command wrote no file");
            return false;
        });
}

// The command may cost at most 1.3 times the print; as a namespace-scope constant, SetBound runs
// during static initialization, before the benchmarks start.
const bool kBounded = qelbench::SetBound("BM_PdfCommand10Pages", 1.3, "PrintOut of the same 10 pages to a file");

}  // namespace

BENCHMARK(BM_PdfCommand10Pages);

QEL_BENCH_MAIN()
