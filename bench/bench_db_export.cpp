// The Database command's export of a report of 20 IR viewers, each image carrying 10
// measurements (5 spots, 3 boxes, 2 lines) and a text comment, into a database that
// already holds 5,000 exported images with their measurements, against the same export
// into an empty database. Every look-up the export makes (the report by its path, the
// labels, the new keys) must stay indexed: at most 1.5 times the empty database.
//
// Each pass exports the report as a new one and then takes its rows and copies away
// again, so both databases stay as they were between passes.
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "DbExport.h"
#include "FffSynth.h"
#include "QELSDK.h"
#include "QelGraphics.h"
#include "TemplateBuilder.h"
#include "com/bstr.h"
#include "win/module.h"
#include "win/text.h"

namespace {

namespace fs = std::filesystem;

// Twenty serves twice: the viewers in the report built here, and the images per earlier report in
// MakeDb, so the stored database looks like reports of the same size.
constexpr int kViewers = 20;
// At 20 images per report, 5,000 stored images make 250 earlier reports and 60,000 image,
// parameter and measurement rows, each image having one tblIR row, one tblIRPar row and ten
// measurement rows.
constexpr int kStoredImages = 5000;

// An image with its ten measurements stored in the file, so that opening it brings them.
std::u16string WriteImage(const fs::path& dir)
{
    // A 64 x 48 picture is enough, since the export's look-ups depend on the count of viewers and
    // measurements rather than on pixels.
    fffsynth::Options options;
    options.width = 64;
    options.height = 48;
    options.pattern = fffsynth::Pattern::HotSpot;
    options.comments = {{"Location", "Pump 3"}};
    std::uint16_t number = 1;
    // Five spots numbered 1 to 5 along y = 24, at x = 8, 16, 24, 32 and 40.
    for (std::int16_t x : {8, 16, 24, 32, 40}) {
        fffsynth::Measurement spot;
        spot.type = 1;
        spot.number = number++;
        spot.words = {x, 24};
        options.measurements.push_back(spot);
    }
    for (std::uint16_t i = 0; i < 3; ++i) {
        fffsynth::Measurement box;
        box.type = 2;
        box.number = static_cast<std::uint16_t>(i + 1);
        // Boxes as four words: i = 0 gives {4, 12, 12, 24}, i = 1 gives {14, 12, 22, 24} and i = 2
        // gives {24, 12, 32, 24}, so they sit side by side without overlapping.
        box.words = {static_cast<std::int16_t>(4 + 10 * i), 12, static_cast<std::int16_t>(12 + 10 * i), 24};
        options.measurements.push_back(box);
    }
    for (std::uint16_t i = 0; i < 2; ++i) {
        fffsynth::Measurement line;
        line.type = 4;
        line.number = static_cast<std::uint16_t>(i + 1);
        // Horizontal lines from x 4 to 60: the first at y = 36 and the second at y = 40.
        line.words = {4, static_cast<std::int16_t>(36 + 4 * i), 60, static_cast<std::int16_t>(36 + 4 * i)};
        options.measurements.push_back(line);
    }
    const fs::path file = dir / "page.fff";
    // The runtime_error is caught in Scene's constructor, which then leaves builder empty so the
    // benchmark skips.
    if (!fffsynth::WriteFile(file.string(), fffsynth::BuildFff(options))) throw std::runtime_error("no image");
    return win::Utf8ToWide(file.string());
}

// Opens the file for each call, creating it if missing, and runs the whole script in one
// sqlite3_exec; any error text is printed and false returned.
bool Exec(const fs::path& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 may hand back a handle even when opening fails, so it is closed here
        // too.
        sqlite3_close(db);
        return false;
    }
    char* error = nullptr;
    const bool ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK;
    if (!ok) std::fprintf(stderr, "sqlite: %s\n", error ? error : "?");
    sqlite3_free(error);
    sqlite3_close(db);
    return ok;
}

// The database from the schema script, with that many images of earlier reports (one
// report per 20 images, each image with a comment, 5 spots, 3 areas and 2 lines).
bool MakeDb(const fs::path& file, int images)
{
    // The schema script's path comes from QEL_IMAGEDB_SCHEMA; both databases get the same tables
    // and indexes from it.
    std::ifstream in(QEL_IMAGEDB_SCHEMA);
    std::stringstream script;
    script << in.rdbuf();
    if (!Exec(file, script.str())) return false;
    // The two label rows are written even when images is 0, so the empty database still has the
    // labels the export looks up, and only the image data differs between the two.
    std::string rows = "BEGIN;INSERT INTO tblIRParLabel (lblLabel) VALUES ('Location');"
                       "INSERT INTO tblReportParLabel (lblLabel) VALUES ('Customer');";
    for (int i = 1; i <= images; ++i) {
        const std::string id = std::to_string(i);
        // Image 1 opens report 1 (1 / 20 + 1) and image 21 opens report 2 (21 / 20 + 1); the image
        // rows below use (i - 1) / 20 + 1, so images 1 to 20 belong to report 1.
        if (i % kViewers == 1) {
            // Stored reports are named /reports/rN.doc, which never end in report.doc, so
            // ExportInto's clean-up leaves them alone.
            const std::string report = std::to_string(i / kViewers + 1);
            rows += "INSERT INTO tblReport (rptFileName, rptTitle, rptDate, rptTime, rptSecCnt) VALUES ('/reports/r" +
                    report + ".doc', 'R', '12/15/2026', '2:05:08 PM', 1797343508);"
                    "INSERT INTO tblReportPar VALUES (" + report + ", 1, 'ACME');";
        }
        rows += "INSERT INTO tblIR (irRptID, irPath, irDate, irTime, irTitle, irMax, irMin) VALUES (" +
                std::to_string((i - 1) / kViewers + 1) + ", '/db/IR" + id +
                ".fff', '11/14/2023', '10:13:20 PM', 'page.fff', 45, 18);"
                "INSERT INTO tblIRPar VALUES (" + id + ", 1, 'Pump 3');";
        for (int m = 1; m <= 5; ++m)
            rows += "INSERT INTO tblSpot VALUES (" + id + ", 'Sp" + std::to_string(m) + "', 40, 1, 0, 10, 20);";
        for (int m = 1; m <= 3; ++m)
            rows += "INSERT INTO tblArea VALUES (" + id + ", 'Ar" + std::to_string(m) +
                    "', 18, 45, 30, 5, 1, 0, 4, 12, 12, 24, NULL);";
        for (int m = 1; m <= 2; ++m)
            rows += "INSERT INTO tblLine VALUES (" + id + ", 'Li" + std::to_string(m) +
                    "', 18, 45, 30, 5, NULL, 1, 0, 4, 36, 60, 36, NULL, NULL, NULL);";
    }
    // All the rows go in one transaction and one Exec, so the 5,000-image database is written in a
    // single commit.
    rows += "COMMIT;";
    return Exec(file, rows);
}

struct Scene {
    fs::path dir;
    fs::path empty;
    fs::path stored;
    fs::path images;
    std::unique_ptr<wizardtest::TemplateBuilder> builder;

    Scene()
    {
        // mkdtemp replaces the XXXXXX in place; on failure dir stays empty, builder stays null and
        // the destructor removes nothing.
        std::string pattern = (fs::temp_directory_path() / "qel-bench-dbexport-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        dir = pattern;
        // The run's own registry, never the user's.
        setenv("QEL_REGISTRY", (dir / "registry").c_str(), 1);
        if (!wizardtest::RegisterTemplateServers()) {
            std::fprintf(stderr, "cannot register the controls' servers\n");
            return;
        }
        const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
        using RegisterProc = HRESULT (*)();
        // The data-access objects are registered from the module beside the benchmark's
        // executable, found through /proc/self/exe.
        HMODULE h = LoadLibraryW(win::Utf8ToWide((bin / "QelAdo.so").string()).c_str());
        auto reg = h ? reinterpret_cast<RegisterProc>(GetProcAddress(h, "DllRegisterServer")) : nullptr;
        if (!reg || FAILED(reg())) {
            std::fprintf(stderr, "cannot register the data-access objects\n");
            return;
        }
        empty = dir / "empty.db";
        stored = dir / "stored.db";
        images = dir / "images";
        fs::create_directories(images);
        if (!MakeDb(empty, 0) || !MakeDb(stored, kStoredImages)) return;
        try {
            const std::u16string image = WriteImage(dir);
            builder = std::make_unique<wizardtest::TemplateBuilder>(dir);
            for (int i = 0; i < kViewers; ++i) {
                builder->text(u"Page").control(wizardtest::kViewerControl).pageBreak();
                const Word::InlineShapesPtr shapes = builder->doc().GetInlineShapes();
                // The last inline shape is the viewer just added, since each page adds one control
                // after its text.
                CComPtr<IDispatch> object = shapes.Item(shapes.GetCount()).GetOLEFormat().GetObject();
                CComQIPtr<IQelIRViewer3> viewer{static_cast<IUnknown*>(object.p)};
                CComPtr<IUnknown> sdk;
                if (!viewer || FAILED(viewer->get_IQelImage(&sdk))) throw std::runtime_error("no viewer");
                CComQIPtr<IQelImage> qelImage{sdk.p};
                LONG error = 0;
                // Every viewer opens the same file, so each exported image brings the ten stored
                // measurements and the Location comment.
                if (!qelImage || FAILED(qelImage->OpenImgFile(CComBSTR(image), &error)) || error != 0)
                    throw std::runtime_error("the image did not open");
            }
            const Word::_DocumentPtr doc = builder->doc();
            if (FAILED(doc->Activate())) throw std::runtime_error("the report cannot be made active");
            // The report is saved as report.doc in the run's folder; ExportInto's LIKE
            // '%report.doc' matches this name.
            CComVariant name(win::Utf8ToWide((dir / "report.doc").string()).c_str());
            if (FAILED(doc->SaveAs(&name, nullptr))) throw std::runtime_error("the report cannot be saved");
        } catch (const std::exception& e) {
            std::fprintf(stderr, "building the report failed: %s\n", e.what());
            // Resetting builder is the failure mark that BM_DbExport checks.
            builder.reset();
        } catch (const _com_error& e) {
            std::fprintf(stderr, "building the report failed: 0x%08X\n", static_cast<unsigned>(e.Error()));
            builder.reset();
        }
    }
    ~Scene()
    {
        // The report is released before its folder is removed.
        builder.reset();
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }

    // One export of the report as a new one, then its rows and copies taken away again;
    // the export's own result, or -2 when the clean-up failed.
    int ExportInto(const fs::path& file) const
    {
        CDbExport exporter;
        // The third argument is the database, the second the folder for copies; a result of 1
        // counts as success in BM_DbExport.
        const int result = exporter.Run(builder->app().GetInterfacePtr(), images.string(), file.string());
        // Children go first (parameters and measurements by image id, then images, report
        // parameters, then reports) because each DELETE finds its rows through the report row,
        // which must still exist. Every report named report.doc is removed, including any left by
        // an export made without this clean-up.
        const bool cleaned = Exec(file,
                                  "BEGIN;"
                                  "DELETE FROM tblIRPar WHERE iparIRID IN (SELECT irID FROM tblIR WHERE irRptID IN "
                                  "(SELECT rptID FROM tblReport WHERE rptFileName LIKE '%report.doc'));"
                                  "DELETE FROM tblSpot WHERE spotIRID IN (SELECT irID FROM tblIR WHERE irRptID IN "
                                  "(SELECT rptID FROM tblReport WHERE rptFileName LIKE '%report.doc'));"
                                  "DELETE FROM tblArea WHERE areaIRID IN (SELECT irID FROM tblIR WHERE irRptID IN "
                                  "(SELECT rptID FROM tblReport WHERE rptFileName LIKE '%report.doc'));"
                                  "DELETE FROM tblLine WHERE lineIRID IN (SELECT irID FROM tblIR WHERE irRptID IN "
                                  "(SELECT rptID FROM tblReport WHERE rptFileName LIKE '%report.doc'));"
                                  "DELETE FROM tblIR WHERE irRptID IN "
                                  "(SELECT rptID FROM tblReport WHERE rptFileName LIKE '%report.doc');"
                                  "DELETE FROM tblReportPar WHERE rparRptID IN "
                                  "(SELECT rptID FROM tblReport WHERE rptFileName LIKE '%report.doc');"
                                  "DELETE FROM tblReport WHERE rptFileName LIKE '%report.doc';"
                                  "COMMIT;");
        std::error_code ec;
        // The copies in the images folder are removed so the next pass starts from an empty
        // folder.
        for (const fs::directory_entry& e : fs::directory_iterator(images, ec)) fs::remove(e.path(), ec);
        return cleaned ? result : -2;
    }
};

Scene& Shared()
{
    // Built on the first call, outside any timing, and torn down at exit.
    static Scene scene;
    return scene;
}

long Count(const fs::path& file, const char* sql)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    // -1 when the query gives no row.
    const long n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

void BM_DbExport(benchmark::State& state)
{
    Scene& s = Shared();
    if (!s.builder) {
        state.SkipWithError("the report could not be built");
        return;
    }
    // One export of each, looked at before timing: every viewer, every measurement.
    if (s.ExportInto(s.empty) != 1) {
        state.SkipWithError("the export into the empty database failed");
        return;
    }
    {
        CDbExport exporter;
        // A bare Run without clean-up, so the counts see its rows: 20 images and 20 x 10 = 200
        // measurements.
        if (exporter.Run(s.builder->app().GetInterfacePtr(), s.images.string(), s.empty.string()) != 1 ||
            Count(s.empty, "SELECT count(*) FROM tblIR") != kViewers ||
            Count(s.empty, "SELECT count(*) FROM tblSpot") + Count(s.empty, "SELECT count(*) FROM tblArea") +
                    Count(s.empty, "SELECT count(*) FROM tblLine") !=
                10 * kViewers) {
            state.SkipWithError("the export did not write every viewer and measurement");
            return;
        }
        // This pass exports a second copy and then removes every report.doc row, both copies
        // included, and the copies left in the images folder.
        if (s.ExportInto(s.empty) != 1 || Count(s.empty, "SELECT count(*) FROM tblIR") != 0) {
            state.SkipWithError("the empty database did not stay empty");
            return;
        }
    }
    state.counters["stored_images"] = kStoredImages;
    // The empty database is the reference and the stored one is measured beside it in the same
    // loop; 0 stands where the FFF benchmarks pass a file's size.
    qelbench::MeasureBeside(
        state, [&] { return s.ExportInto(s.empty) == 1; }, "ratio_to_empty_database", 0,
        [&] { return s.ExportInto(s.stored) == 1; });
}

// The name must match the registered benchmark for the 1.5 bound on the ratio to apply.
const bool kBounded = qelbench::SetBound("BM_DbExport", 1.5, "exporting into an empty database");

}  // namespace

BENCHMARK(BM_DbExport)->Unit(benchmark::kMillisecond);

QEL_BENCH_MAIN()
