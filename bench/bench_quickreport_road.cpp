// The main road as a thermographer takes it: 10 inspection images (each with a spot, a box
// and a line stored as a camera stores them) and their 10 photos dropped on the
// template-chooser file of the demo's inspection template, the quick report built, saved as
// a document and printed to PDF. The word processor is already running, its add-in loaded,
// when a pass starts, as it is for the user who drops the files: its start is in no figure.
// Against it: the same 10 images opened through the SDK and each drawn once at the size its
// viewer prints at (the text column's width, at the printer's 200 dpi). Shown without a
// bound: the road is the word processor's and the controls' work around what the SDK does,
// and how many times the SDK's own cost it takes is what is to be watched. Beside the ratio:
// the time per report page and the share of the build (the drop up to the finished report),
// the save and the print, each timed on its own within every pass. The stages' milliseconds
// are their means over all passes (the shares are of those sums), while ms_per_pass is the
// best pass, as for every benchmark here.
//
// A figure counts only for the report it timed: every pass checks its report before it is
// closed (inside the pass: about a third of a millisecond, about 0.1 % of it), and a report
// that is not the one asked for ends the run with its fault and no figure. The template
// lays each inspection out on one sheet, so the report is its cover, one sheet an image
// and the closing page, nothing more: each inspection sheet shows the template's heading
// "Inspected object" once and holds one viewer after it that shows an image of its own
// (none twice, none the template's example), and neither the cover nor the closing page
// shows the heading. Before the first pass the check is tried on a report of its own: it
// must take it, and refuse it when asked for a heading the report lacks (its pages not
// found), when a blank sheet stands between the cover and the first inspection, when one
// viewer is made to show another's image, and for an empty document; and the report of
// that drop, printed to PDF, must print every value of each image's scene as the demo's
// report check reads it back (the passes' reports are the same drop's: their viewers and
// sheets are checked, their printed values are not read again inside the timed loop); else
// nothing is timed.
//
// Where the time goes, from a profile of the whole road: the record archive's level-9
// compression is 8-10 % of the road, and of the zlib time cairo's Flate of the page images
// into the PDF takes about three quarters.
//
// The template is made by the demo's own template program (the add-in's toolbar in the
// word processor's stand-in) in a process of its own, into the run's registry, so that its
// in-process word processor and add-in never meet the servers this process loads.
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchCanvas.h"
#include "BenchSupport.h"
#include "DemoControls.h"
#include "DemoScenes.h"
#include "FffSynth.h"
#include "QELSDK.h"
#include "QelGraphics.h"
#include "ReportCheck.h"
#include "qeldc/QelDC.h"
#include "ShellDrop.h"
#include "TemplateBuilder.h"
#include "com/atl.h"
#include "win/gdi.h"
#include "win/text.h"
#include "win/uiscript.h"
#include "word/wrappers.h"

namespace {

namespace fs = std::filesystem;
using namespace Word;
using Clock = std::chrono::steady_clock;

constexpr int kPairs = 10;
// The viewer's printed size: dragged to the text column's width (A4 less 90 pt margins each
// side), 4:3, played at the printer's 200 dpi.
constexpr float kViewerWidthPt = 595.28f - 2 * 90.0f;
constexpr int kPrintDpi = 200;
constexpr int kPrintWidth = static_cast<int>(kViewerWidthPt * kPrintDpi / 72);
constexpr int kPrintHeight = kPrintWidth * 3 / 4;
// The heading each inspection page of the demo's template starts with.
constexpr char16_t kInspectionHeading[] = u"Inspected object";
// The image information that gives the path of the file an image was opened from.
constexpr SHORT kImagePathInfo = 8;

using qelbench::Canvas;

fs::path ProgramFolder()
{
    char buffer[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? fs::path(std::string(buffer, static_cast<size_t>(n))).parent_path() : fs::current_path();
}

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// A viewer of a report: where it stands in the main story, its page, its image's file.
struct ReportViewer {
    long at = 0;
    long page = 0;
    fs::path file;
    CComPtr<IQelImage> image;
};

std::string Narrow(std::u16string_view text) { return win::WideToUtf8(text); }

long Occurrences(const std::u16string& text, const std::u16string& what)
{
    long n = 0;
    for (size_t at = text.find(what); at != std::u16string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// The viewer an OLE object is, with its image, or nothing.
bool ViewerOf(OLEFormat* format, ReportViewer& viewer)
{
    CComPtr<IDispatch> object;
    if (!format || FAILED(format->get_Object(&object)) || !object) return false;
    CComQIPtr<IQelIRViewer3> control{object.p};
    if (!control) return false;
    CComPtr<IUnknown> unknown;
    if (FAILED(control->get_IQelImage(&unknown)) || !unknown) return false;
    viewer.image = CComQIPtr<IQelImage>(unknown.p);
    CComBSTR path;
    LONG error = -1;
    if (viewer.image && SUCCEEDED(viewer.image->GetImageInfoAsString(kImagePathInfo, &path, &error)) && error == 0)
        viewer.file = fs::path(Narrow(path.View()));
    return true;
}

// The report's viewers, inline and floating, in the order of the main story.
std::vector<ReportViewer> ViewersOf(const _DocumentPtr& report)
{
    std::vector<ReportViewer> viewers;
    const InlineShapesPtr inlineShapes = report.GetInlineShapes();
    for (long i = 1, n = inlineShapes.GetCount(); i <= n; ++i) {
        const InlineShapePtr shape = inlineShapes.Item(i);
        CComPtr<OLEFormat> format;
        ReportViewer viewer;
        if (FAILED(shape->get_OLEFormat(&format)) || !ViewerOf(format, viewer)) continue;
        viewer.at = shape.GetRange().GetStart();
        viewers.push_back(viewer);
    }
    CComPtr<Shapes> floating;
    long count = 0;
    if (SUCCEEDED(report->get_Shapes(&floating)) && floating && SUCCEEDED(floating->get_Count(&count))) {
        for (long i = 1; i <= count; ++i) {
            CComVariant index(i);
            CComPtr<Shape> shape;
            CComPtr<OLEFormat> format;
            CComPtr<Range> anchor;
            ReportViewer viewer;
            if (FAILED(floating->Item(&index, &shape)) || !shape || FAILED(shape->get_OLEFormat(&format)) ||
                !ViewerOf(format, viewer) || FAILED(shape->get_Anchor(&anchor)) || !anchor ||
                FAILED(anchor->get_Start(&viewer.at)))
                continue;
            viewers.push_back(viewer);
        }
    }
    std::sort(viewers.begin(), viewers.end(), [](const ReportViewer& a, const ReportViewer& b) { return a.at < b.at; });
    for (ReportViewer& viewer : viewers) {
        const RangePtr at = report.Range(CComVariant(viewer.at), CComVariant(viewer.at));
        viewer.page = at.Information(wdActiveEndPageNumber).lVal;
    }
    return viewers;
}

// The sheet a position of the main story is printed on.
long SheetOf(const _DocumentPtr& report, long at)
{
    return report.Range(CComVariant(at), CComVariant(at)).Information(wdActiveEndPageNumber).lVal;
}

// Where each sheet of the report starts in the main story (the first position printed on
// it), from the sheet each position is on: sheets[s - 1] for sheet s, and `end` after the
// last.
std::vector<long> SheetStarts(const _DocumentPtr& report, long end, long sheets)
{
    std::vector<long> starts{0};
    for (long sheet = 2; sheet <= sheets; ++sheet) {
        long low = starts.back(), high = end;
        while (low < high) {
            const long middle = low + (high - low) / 2;
            if (SheetOf(report, middle) >= sheet) high = middle;
            else low = middle + 1;
        }
        starts.push_back(low);
    }
    starts.push_back(end);
    return starts;
}

// Whether the report is the one the drop of `images` asks for: its cover, one inspection
// sheet an image and its closing page; each inspection sheet shows the heading once and one
// viewer after it, the cover and the closing page show no heading; each image shown by one
// viewer. Empty when it is; else what is wrong.
std::string CheckReport(const _DocumentPtr& report, const std::u16string& heading, const std::vector<fs::path>& images)
{
    try {
        const long end = report.GetContent().GetEnd();
        const auto textBetween = [&](long from, long to) {
            return report.Range(CComVariant(from), CComVariant(to)).GetText();
        };
        const long pages = Occurrences(textBetween(0, end), heading);
        const std::string wanted = std::to_string(images.size());
        if (pages != static_cast<long>(images.size()))
            return "the report has " + std::to_string(pages) + " inspection pages (by their heading \"" +
                   Narrow(heading) + "\") for " + wanted + " images";
        const std::vector<ReportViewer> viewers = ViewersOf(report);
        if (viewers.size() != images.size())
            return "the report has " + std::to_string(viewers.size()) + " viewers for " + wanted + " images";
        const long sheets = report.GetContent().Information(wdNumberOfPagesInDocument).lVal;
        const long wantedSheets = static_cast<long>(images.size()) + 2;
        if (sheets != wantedSheets)
            return "the report has " + std::to_string(sheets) + " sheets, not its cover, one sheet each of the " +
                   wanted + " images and its closing page (" + std::to_string(wantedSheets) + ")";
        const std::vector<long> starts = SheetStarts(report, end, sheets);
        for (long sheet = 1; sheet <= sheets; ++sheet) {
            const long shown = Occurrences(textBetween(starts[sheet - 1], starts[sheet]), heading);
            const std::string which = "sheet " + std::to_string(sheet);
            if (sheet == 1 || sheet == sheets) {
                if (shown != 0)
                    return which + (sheet == 1 ? ", the cover," : ", the closing page,") + " shows the heading";
            } else if (shown != 1) {
                return which + " shows the heading " + std::to_string(shown) + " times, not once";
            }
        }
        long from = 0;
        for (size_t i = 0; i < viewers.size(); ++i) {
            const std::string which = "inspection page " + std::to_string(i + 1);
            if (Occurrences(textBetween(from, viewers[i].at), heading) != 1)
                return which + " has its viewer without a heading of its own before it";
            const long sheet = static_cast<long>(i) + 2;
            if (viewers[i].page != sheet)
                return which + "'s viewer is on sheet " + std::to_string(viewers[i].page) + ", not on sheet " +
                       std::to_string(sheet);
            from = viewers[i].at + 1;
        }
        for (const fs::path& image : images) {
            long shown = 0;
            for (const ReportViewer& viewer : viewers) {
                std::error_code ec;
                if (!viewer.file.empty() && fs::equivalent(viewer.file, image, ec)) ++shown;
            }
            if (shown != 1)
                return image.filename().string() + " is shown by " + std::to_string(shown) + " viewers, not by one";
        }
        return {};
    } catch (const _com_error& e) {
        char text[64];
        std::snprintf(text, sizeof text, "reading the report failed: 0x%08X", static_cast<unsigned>(e.Error()));
        return text;
    }
}

struct Stages {
    double build = 0.0;
    double save = 0.0;
    double print = 0.0;
    long pages = 0;
};

struct Scene {
    fs::path dir;
    fs::path chooser;
    std::vector<fs::path> irImages;
    // The scenes the images were written from, and each image paired with its own.
    std::vector<qeldemo::Scene> scenes;
    std::vector<qeldemo::CheckedImage> checked;
    _ApplicationPtr app;
    Stages total;
    int passes = 0;
    bool ready = false;
    std::string fault;  // why the last road or drop failed

    Scene()
    {
        std::string pattern = (fs::temp_directory_path() / "qel-bench-road-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        dir = pattern;
        setenv("QEL_REGISTRY", (dir / "registry").c_str(), 1);
        setenv("TMPDIR", dir.c_str(), 1);
        if (!wizardtest::RegisterTemplateServers() || !wizardtest::RegisterModule("QelWizards.so")) {
            std::fprintf(stderr, "cannot register the servers\n");
            return;
        }
        // The demo's inspection images, their photos and the template made from them.
        const fs::path demo = dir / "demo";
        const std::string command = (ProgramFolder() / "qeltemplatedemo").string() + " " +
                                    demo.string() + " > " + (dir / "templatedemo.log").string() + " 2>&1";
        const fs::path dot = demo / "templates" / "Inspection.dot";
        if (std::system(command.c_str()) != 0 || !fs::exists(dot)) {
            std::fprintf(stderr, "the inspection template could not be made (see %s)\n",
                         (dir / "templatedemo.log").c_str());
            return;
        }
        // Ten of them dropped, the three scenes in turn, each with its scene's photo.
        scenes = qeldemo::InspectionScenes();
        fs::create_directories(dir / "site");
        for (int i = 0; i < kPairs; ++i) {
            const qeldemo::Scene& scene = scenes[i % scenes.size()];
            char ir[32];
            char dc[32];
            std::snprintf(ir, sizeof ir, "IR_%04d.fff", 2 * i + 1);
            std::snprintf(dc, sizeof dc, "DC_%04d.jpg", 2 * i + 2);
            if (!fffsynth::WriteFile((dir / "site" / ir).string(), fffsynth::BuildFff(scene.options))) return;
            std::error_code ec;
            fs::copy_file((demo / scene.file).replace_extension(".jpg"), dir / "site" / dc, ec);
            if (ec) return;
            irImages.push_back(dir / "site" / ir);
            checked.push_back({ir, &scene.options, {}});
        }
        const std::string ksm = "Word\r\nTemplate=" + dot.string() + "\r\n";
        chooser = dir / "Inspection.ksm";
        std::ofstream(chooser, std::ios::binary).write(ksm.data(), static_cast<std::streamsize>(ksm.size()));
        if (!wizardtest::RegisterModule("TavWordAddin.so") || !wizardtest::RegisterModule("QelQuickReport.so") ||
            !wizardtest::RegisterModule("QelWord.so"))
            return;
        try {
            // The user's word processor, its add-in loaded.
            CLSID clsid{};
            if (FAILED(CLSIDFromProgID(u"Word.Application", &clsid)) ||
                FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID__Application,
                                        reinterpret_cast<void**>(&app))))
                return;
            app.PutVisible(VARIANT_TRUE);
        } catch (const _com_error& e) {
            std::fprintf(stderr, "starting the word processor failed: 0x%08X\n", static_cast<unsigned>(e.Error()));
            return;
        }
        ready = SelfCheck();
    }
    ~Scene()
    {
        if (app) app.Quit(CComVariant(static_cast<int>(wdDoNotSaveChanges)));
        app = nullptr;
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }

    // The report of one drop of the site's files, or nothing (`fault` says why).
    _DocumentPtr Drop()
    {
        if (FAILED(shell::PlayDrop(win::Utf8ToWide(chooser.string()), {win::Utf8ToWide((dir / "site").string())}))) {
            Fail("the drop failed");
            return nullptr;
        }
        if (app.GetDocuments().GetCount() != 1) {
            Fail("the drop made no report");
            return nullptr;
        }
        return app.GetActiveDocument();
    }

    // The check tried before anything is timed, on a report of its own: it takes that
    // report, and refuses it when asked for a heading the report lacks, when one viewer shows
    // another's image, and an empty document in its place.
    bool SelfCheck()
    {
        try {
            _DocumentPtr report = Drop();
            if (!report) return false;
            bool sound = true;
            const auto expect = [&](bool refused, const std::string& fault, const char* what) {
                if (refused == !fault.empty()) return;
                std::fprintf(stderr, "the report check %s %s%s%s\n", refused ? "takes" : "refuses", what,
                             fault.empty() ? "" : ": ", fault.c_str());
                sound = false;
            };
            expect(false, CheckReport(report, kInspectionHeading, irImages), "the report of the drop");
            sound = PrintedValuesAreTheScenes(report) && sound;
            expect(true, CheckReport(report, u"Inspected site", irImages), "a report without the heading it looks for");
            {
                // A page break where the first inspection sheet starts leaves that sheet blank.
                const long end = report.GetContent().GetEnd();
                const long sheets = report.GetContent().Information(wdNumberOfPagesInDocument).lVal;
                const long at = sheets >= 2 ? SheetStarts(report, end, sheets)[1] : 0;
                const RangePtr pageBreak = report.Range(CComVariant(at), CComVariant(at));
                pageBreak.PutText(u"\f");
                expect(true, CheckReport(report, kInspectionHeading, irImages),
                       "a blank sheet between the cover and the first inspection");
                pageBreak.Delete();
                expect(false, CheckReport(report, kInspectionHeading, irImages), "the report with the break taken out");
            }
            std::vector<ReportViewer> viewers = ViewersOf(report);
            if (viewers.size() >= 2) {
                LONG error = -1;
                const std::u16string first = win::Utf8ToWide(viewers[0].file.string());
                if (FAILED(viewers[1].image->OpenImgFile(CComBSTR(first.c_str()), &error)) || error != 0) {
                    std::fprintf(stderr, "the self-check could not open another image in a viewer\n");
                    sound = false;
                }
                expect(true, CheckReport(report, kInspectionHeading, irImages), "a viewer showing another's image");
            }
            viewers.clear();
            report.Close(CComVariant(static_cast<int>(wdDoNotSaveChanges)));
            report = nullptr;
            const _DocumentPtr empty = app.GetDocuments().Add();
            expect(true, CheckReport(empty, kInspectionHeading, irImages), "an empty document");
            empty.Close(CComVariant(static_cast<int>(wdDoNotSaveChanges)));
            win::ui::PumpMessages();
            return sound;
        } catch (const _com_error& e) {
            std::fprintf(stderr, "the self-check failed: 0x%08X\n", static_cast<unsigned>(e.Error()));
            return false;
        }
    }

    // Whether the report, printed to PDF, prints each image's values as its scene has them.
    bool PrintedValuesAreTheScenes(const _DocumentPtr& report)
    {
        const fs::path pdf = dir / "selfcheck.pdf";
        report.PrintOut(CComVariant(false), vtMissing(), vtMissing(), CComVariant(win::Utf8ToWide(pdf.string()).c_str()),
                        vtMissing(), vtMissing(), vtMissing(), vtMissing(), vtMissing(), vtMissing(),
                        CComVariant(false));
        qeldemo::CheckResult result;
        try {
            result = qeldemo::CheckReport(qeldemo::PdfPages(pdf), checked);
        } catch (const qeldemo::Failed& f) {
            return Fail(std::string("the printed report could not be read: ") + f.what());
        }
        std::error_code ec;
        fs::remove(pdf, ec);
        if (result.faults.empty()) return true;
        for (const std::string& line : result.faults) std::fprintf(stderr, "%s\n", line.c_str());
        return Fail("the printed report's values are not its scenes' (" + std::to_string(result.faults.size()) +
                    " faults, the first: " + result.faults.front() + ")");
    }

    // The drop, the report saved, printed and checked, and closed; each stage's time added
    // to `total`.
    bool Road()
    {
        try {
            auto start = Clock::now();
            const _DocumentPtr report = Drop();
            if (!report) return false;
            const double build = Seconds(start);

            start = Clock::now();
            report.SaveAs(win::Utf8ToWide((dir / "report.doc").string()), wdFormatDocument);
            const double save = Seconds(start);

            start = Clock::now();
            const fs::path pdf = dir / "report.pdf";
            report.PrintOut(CComVariant(false), vtMissing(), vtMissing(), CComVariant(win::Utf8ToWide(pdf.string()).c_str()),
                            vtMissing(), vtMissing(), vtMissing(), vtMissing(), vtMissing(), vtMissing(),
                            CComVariant(false));
            const double print = Seconds(start);
            if (!fs::exists(pdf) || fs::file_size(pdf) == 0) return Fail("no PDF was printed");

            if (const std::string wrong = CheckReport(report, kInspectionHeading, irImages); !wrong.empty())
                return Fail("the report is not the one asked for: " + wrong);
            total.pages = report.GetContent().Information(wdNumberOfPagesInDocument).lVal;
            report.Close(CComVariant(static_cast<int>(wdDoNotSaveChanges)));
            win::ui::PumpMessages();
            std::error_code ec;
            fs::remove(pdf, ec);
            fs::remove(dir / "report.doc", ec);
            total.build += build;
            total.save += save;
            total.print += print;
            ++passes;
            return true;
        } catch (const _com_error& e) {
            char text[64];
            std::snprintf(text, sizeof text, "the road failed: 0x%08X", static_cast<unsigned>(e.Error()));
            return Fail(text);
        }
    }
    bool Fail(const std::string& what)
    {
        fault = what;
        std::fprintf(stderr, "%s\n", what.c_str());
        return false;
    }

    // The SDK alone: each image opened in an SDK object of its own and drawn once at its
    // viewer's printed size, in the viewer's logical system (himetric, y up).
    bool OpenAndRender(const Canvas& page) const
    {
        for (const fs::path& file : irImages) {
            CComPtr<IQelImage> image;
            if (FAILED(CoCreateInstance(CLSID_QelIRSDK, nullptr, CLSCTX_ALL, IID_IQelImage,
                                        reinterpret_cast<void**>(&image))))
                return false;
            LONG error = -1;
            if (FAILED(image->OpenImgFile(CComBSTR(win::Utf8ToWide(file.string()).c_str()), &error)) || error != 0)
                return false;
            CComQIPtr<IQelGUI> gui{image.p};
            if (!gui) return false;
            CQelDC dc;
            dc.Attach(page.dc);
            const LONG w = static_cast<LONG>(kViewerWidthPt * 2540 / 72);
            const LONG h = w * 3 / 4;
            dc.SetMapMode(MM_ANISOTROPIC);
            dc.SetWindowExt(w, -h);
            dc.SetViewportExt(page.width, page.height);
            const HRESULT hr = gui->Draw(reinterpret_cast<LONG_PTR>(&dc), 10, -10, w - 10, -h + 10, &error);
            dc.SetMapMode(MM_TEXT);
            dc.Detach();
            if (FAILED(hr)) return false;
        }
        return true;
    }
};

Scene& Shared()
{
    static Scene scene;
    return scene;
}

void BM_QuickReportRoadTenPages(benchmark::State& state)
{
    Scene& s = Shared();
    if (!s.ready) {
        state.SkipWithError(s.fault.empty()
                                ? "the servers, the template, the word processor or the report check could not be made"
                                : s.fault.c_str());
        return;
    }
    Canvas page(kPrintWidth, kPrintHeight);
    s.total = Stages{};
    s.passes = 0;
    bool failed = false;
    const auto reference = [&] {
        if (s.OpenAndRender(page)) return true;
        failed = true;
        state.SkipWithError("the SDK could not open or draw an image");
        return false;
    };
    qelbench::MeasureBeside(state, reference, "ratio_to_sdk_open_and_render", 0, [&] {
        if (s.Road()) return true;
        // No figure for a road that did not make the report asked for.
        failed = true;
        state.SkipWithError(s.fault.c_str());
        return false;
    });
    if (failed || s.passes == 0) return;
    const double sum = s.total.build + s.total.save + s.total.print;
    state.counters["images"] = 2 * kPairs;
    state.counters["document_pages"] = static_cast<double>(s.total.pages);
    state.counters["ms_per_report_page"] = state.counters["ms_per_pass"] / kPairs;
    state.counters["share_build"] = s.total.build / sum;
    state.counters["share_save"] = s.total.save / sum;
    state.counters["share_print"] = s.total.print / sum;
    state.counters["ms_build"] = 1000.0 * s.total.build / s.passes;
    state.counters["ms_save"] = 1000.0 * s.total.save / s.passes;
    state.counters["ms_print"] = 1000.0 * s.total.print / s.passes;
}

}  // namespace

BENCHMARK(BM_QuickReportRoadTenPages)->Unit(benchmark::kMillisecond);

QEL_BENCH_MAIN()
