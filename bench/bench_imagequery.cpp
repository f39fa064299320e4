// The image query over a database of 5,000 exported images with ten measurements each
// (five spots, five areas): a spot filter and an image filter assembled into one
// statement and read row by row through the image reader, against preparing and stepping
// the same statement in SQLite directly and reading every column. At most 2 times the
// direct stepping.
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "IRDBRecordset.h"
#include "QuerySql.h"
#include "win/module.h"
#include "win/text.h"

namespace {

namespace fs = std::filesystem;

constexpr int kImages = 5000;

struct Scene {
    fs::path dir;
    fs::path file;
    std::u16string sql;
    bool ok = false;

    Scene()
    {
        // The directory is named after the process id, so two runs at once each get their own; the
        // destructor removes it with everything written into it.
        dir = fs::temp_directory_path() / ("qel-bench-imagequery-" + std::to_string(getpid()));
        fs::create_directories(dir);
        // The registration below runs with QEL_REGISTRY pointing into that directory, overwriting
        // any value already set.
        setenv("QEL_REGISTRY", (dir / "registry").c_str(), 1);
        // The module is looked up beside the running executable, found through the Linux /proc
        // link.
        const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
        using RegisterProc = HRESULT (*)();
        HMODULE h = LoadLibraryW(win::Utf8ToWide((bin / "QelAdo.so").string()).c_str());
        auto reg = h ? reinterpret_cast<RegisterProc>(GetProcAddress(h, "DllRegisterServer")) : nullptr;
        // If the module, its entry point or its registration fails, ok stays false and the
        // benchmark skips.
        if (!reg || FAILED(reg())) return;

        file = dir / "images.db";
        std::ifstream in(QEL_IMAGEDB_SCHEMA);
        std::stringstream script;
        script << in.rdbuf();
        sqlite3* db = nullptr;
        if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) return;
        sqlite3_exec(db, script.str().c_str(), nullptr, nullptr, nullptr);
        // One transaction around all the inserts, so they are committed once rather than once per
        // statement.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "INSERT INTO tblReport (rptFileName, rptTitle) VALUES ('/r/a.doc', 'A')", nullptr, nullptr,
                     nullptr);
        // Each image gets one tblIR row, five spots and five areas, so 5,000 images give 25,000
        // spot rows. The lens is '12' for every fourth image (1,250 images). Spot temperatures are
        // (i * 7 + m * 13) % 100: for i = 4, m = 3 that is 67, which passes the spot filter.
        for (int i = 1; i <= kImages; ++i) {
            std::string rows = "INSERT INTO tblIR (irRptID, irPath, irDate, irTime, irTitle, irCameraLens, irMax, irMin) "
                               "VALUES (1, '/db/IR" + std::to_string(i) + ".img', '12/15/2026', '2:05:09 PM', 'image" +
                               std::to_string(i) + ".img', '" + (i % 4 == 0 ? "12" : "24") + "', 80.5, 20.25);";
            for (int m = 0; m < 5; ++m) {
                rows += "INSERT INTO tblSpot (spotIRID, spotLabel, spotTemp, spotEmis, spotDist, spotX, spotY) VALUES (" +
                        std::to_string(i) + ", 'Sp" + std::to_string(m + 1) + "', " + std::to_string((i * 7 + m * 13) % 100) +
                        ", 0.95, 1.0, 10, 20);";
                rows += "INSERT INTO tblArea (areaIRID, areaLabel, areaMax, areaMin, areaAvg) VALUES (" +
                        std::to_string(i) + ", 'Ar" + std::to_string(m + 1) + "', 70, 30, 50);";
            }
            sqlite3_exec(db, rows.c_str(), nullptr, nullptr, nullptr);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);

        CImageQuery query;
        // ok holds only if both filters were accepted; BuildImageQuery then joins them into the
        // one statement both readers run.
        ok = query.AddQueryFilter(u"tblSpot.spotTemp > 50", kFilterSpot) &&
             query.AddQueryFilter(u"tblIR.irCameraLens = '12'", kFilterImage);
        query.BuildImageQuery(sql);
    }
    ~Scene()
    {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

Scene& Shared()
{
    static Scene scene;
    return scene;
}

// The statement stepped by SQLite itself, every column read as the reader keeps it.
long StepDirectly(const Scene& s)
{
    sqlite3* db = nullptr;
    // Opened read-only on each call, so each pass pays for opening, preparing and closing, as the
    // reader does.
    sqlite3_open_v2(s.file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    // The length is in bytes: UTF-16 code units times two.
    sqlite3_prepare16_v2(db, s.sql.data(), static_cast<int>(s.sql.size() * 2), &st, nullptr);
    long rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            // Text columns are read as UTF-16 and any other column as a double.
            if (sqlite3_column_type(st, c) == SQLITE_TEXT)
                benchmark::DoNotOptimize(sqlite3_column_text16(st, c));
            else
                benchmark::DoNotOptimize(sqlite3_column_double(st, c));
        }
        ++rows;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

// Returns -1 if the database cannot be opened, 0 if the first move fails, otherwise the rows read.
long ReadThroughReader(const Scene& s)
{
    CIRRecordset reader;
    if (!reader.OpenDatabase(win::Utf8ToWide(s.file.string()))) return -1;
    reader.Execute(s.sql);
    long rows = 0;
    CIRRecord row;
    if (FAILED(reader.MoveFirst())) return 0;
    // Stops at end of data, when GetData does not return 1, or when MoveNext fails.
    while (!reader.IsEOF() && reader.GetData(&row) == 1) {
        ++rows;
        if (FAILED(reader.MoveNext())) break;
    }
    return rows;
}

void BM_ImageQueryRead(benchmark::State& state)
{
    Scene& s = Shared();
    if (!s.ok) {
        state.SkipWithError("the database could not be built");
        return;
    }
    // Both counts are taken once before timing; if they differ or no row matched, the ratio would
    // not compare like work, so the benchmark skips.
    const long direct = StepDirectly(s), read = ReadThroughReader(s);
    if (direct != read || direct == 0) {
        state.SkipWithError("the reader and SQLite found different rows");
        return;
    }
    state.counters["rows"] = static_cast<double>(direct);
    qelbench::MeasureBeside(
        state, [&] { StepDirectly(s); }, "ratio_to_sqlite_step", 0, [&] { ReadThroughReader(s); });
}

// The reader's time may be at most twice the direct stepping's.
const bool kBounded = qelbench::SetBound("BM_ImageQueryRead", 2.0, "stepping the statement in SQLite directly");

}  // namespace

BENCHMARK(BM_ImageQueryRead)->Unit(benchmark::kMillisecond);

QEL_BENCH_MAIN()
