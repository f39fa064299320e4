// qelquerydemo <folder>: the image-database query played by a script on <folder>/images.db:
// the first stored query picked, its filters shown, the search run, the dialog drawn to
// <folder>/dialogs-query.png, the found images accepted and their paths printed as the
// report wizard reads them back. Without a database there, one is made from the schema
// script with two stored queries over a few images of its own. The servers are registered
// beforehand (scripts/demo).
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FendrelControl.h"
#include "FffSynth.h"
#include "QueryDlg.h"
#include "com/bstr.h"
#include "com/combase.h"
#include "com/ptr.h"
#include "win/text.h"
#include "win/uiscript.h"
#include "win/window.h"

namespace fs = std::filesystem;

namespace {

// Converts UTF-16 dialog text to UTF-8 for printf.
std::string Utf8(const std::u16string& text) { return win::WideToUtf8(text); }

// sqlite3_exec runs every statement in the text, so a whole script works here. The message is
// printed and then freed; sqlite3_free accepts null.
bool Exec(sqlite3* db, const std::string& sql)
{
    char* error = nullptr;
    const bool ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK;
    if (!ok) std::fprintf(stderr, "qelquerydemo: %s\n", error ? error : "SQL failed");
    sqlite3_free(error);
    return ok;
}

// Makes an SQL string literal by doubling each single quote: O'Neil becomes 'O''Neil'.
std::string Quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// A database of three images, one of them missing, and two stored queries.
bool MakeDatabase(const fs::path& file, const fs::path& images)
{
    // This overload throws filesystem_error instead of returning false, so a failure here leaves
    // main as an exception.
    fs::create_directories(images);
    const fffsynth::Pattern patterns[] = {fffsynth::Pattern::WarmSpot, fffsynth::Pattern::HotSpot};
    std::vector<std::string> paths;
    // Writes IR1.fff (warm spot) and IR2.fff (hot spot), each 64 x 48.
    for (int i = 0; i < 2; ++i) {
        fffsynth::Options options;
        options.width = 64;
        options.height = 48;
        options.pattern = patterns[i];
        const fs::path path = images / ("IR" + std::to_string(i + 1) + ".fff");
        if (!fffsynth::WriteFile(path.string(), fffsynth::BuildFff(options))) return false;
        paths.push_back(path.string());
    }
    // This third path is stored in the database, but no file is ever written for it.
    paths.push_back((images / "IR3.fff").string());  // a copy that is gone

    // The whole schema script is read into one string and later run as a single batch.
    std::ifstream in(QEL_IMAGEDB_SCHEMA);
    std::stringstream schema;
    schema << in.rdbuf();
    sqlite3* db = nullptr;
    // sqlite3_open_v2 can return a handle even when it fails, so the handle is closed on both
    // paths; closing null is harmless.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    std::string rows = "INSERT INTO tblReport (rptID, rptFileName, rptTitle) VALUES (1, 'demo.doc', 'Demo');\n";
    // Each of the three paths gets a tblIR row (id i + 1, report 1, lens '12') and an Sp1 spot at
    // 40 + 10 * i, so 40, 50 and 60.
    for (size_t i = 0; i < paths.size(); ++i)
        rows += "INSERT INTO tblIR (irID, irRptID, irPath, irCameraLens) VALUES (" + std::to_string(i + 1) + ", 1, " +
                Quoted(paths[i]) + ", '12');\nINSERT INTO tblSpot (spotIRID, spotLabel, spotTemp) VALUES (" +
                std::to_string(i + 1) + ", 'Sp1', " + std::to_string(40 + 10 * i) + ");\n";
    // Query 1 has two filters, Sp1 > 35 and lens = 12; query 2 has only the lens filter. With
    // spots at 40, 50 and 60, all three rows meet both queries. The doubled quotes in fltSQL store
    // the text tblIR.irCameraLens = '12'.
    rows += "INSERT INTO tblQueryDesc (qryID, qryType, qryDesc) VALUES (1, 2, 'Warm spots'), (2, 2, 'Lens 12');\n"
            "INSERT INTO tblQueryFilter (fltQryID, fltType, fltLabel, fltOp, fltValue, fltSQL) VALUES"
            " (1, 4, 'Sp1', '>', '35', 'tblSpot.spotTemp > 35'),"
            " (1, 2, 'Lens', '=', '12', 'tblIR.irCameraLens = ''12'''),"
            " (2, 2, 'Lens', '=', '12', 'tblIR.irCameraLens = ''12''');\n";
    // The schema runs first so that the tables exist, and && skips the inserts if it fails.
    const bool ok = Exec(db, schema.str()) && Exec(db, rows);
    sqlite3_close(db);
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::path("build/demo");
    const fs::path database = folder / "images.db";
    // An existing database is reused unchanged; one is made only when none is there.
    if (!fs::exists(database)) {
        if (!MakeDatabase(database, folder / "queryimages")) {
            std::fprintf(stderr, "qelquerydemo: %s could not be made\n", database.c_str());
            return 1;
        }
        std::printf("made: %s\n", database.c_str());
    }
    const fs::path png = folder / "dialogs-query.png";
    CoInitialize(nullptr);
    int result = 1;
    {
        CComPtr<_Fendrel> query;
        if (FAILED(CoCreateInstance(CLSID_Fendrel, nullptr, CLSCTX_INPROC_SERVER, IID__Fendrel,
                                    reinterpret_cast<void**>(&query)))) {
            std::fprintf(stderr, "qelquerydemo: FendrelControl.Fendrel is not registered\n");
            CoUninitialize();
            return 1;
        }
        // The path is made absolute so that the control resolves it the same way whatever its
        // working directory.
        query->put_DefaultDatabase(CComBSTR(win::Utf8ToWide(fs::absolute(database).string())));
        win::ui::Script script;
        std::vector<std::string> failures;
        // Failures of the scripted user are collected instead of stopping the run, and are printed
        // after the query returns.
        script.setFailureHandler([&](const std::string& message) { failures.push_back(message); });
        // The handler is registered before QueryDatabase, which shows IDD_QUERY; it runs while
        // that call is still inside the dialog.
        script.dialog(IDD_QUERY, [&](win::ui::Dialog& d) {
            std::printf("%s: %s\n", Utf8(d.caption()).c_str(), Utf8(d.text(IDC_QUERY_DB_PATH)).c_str());
            const auto queries = d.items(IDC_QUERY_LIST);
            for (const auto& q : queries) std::printf("  stored query: %s\n", Utf8(q).c_str());
            // With no stored queries there is nothing to select, so the dialog is cancelled.
            if (queries.empty()) {
                d.click(IDC_QUERY_CANCEL);
                return;
            }
            // Selecting the first query fills the filter grid; four cells are printed for each
            // row.
            d.select(IDC_QUERY_LIST, 0);
            const int filters = static_cast<int>(d.items(IDC_QUERY_FILTERS).size());
            for (int r = 0; r < filters; ++r) {
                std::string row;
                for (int c = 0; c < 4; ++c) row += (c ? " | " : "") + Utf8(d.cell(IDC_QUERY_FILTERS, r, c));
                std::printf("  filter of \"%s\": %s\n", Utf8(queries[0]).c_str(), row.c_str());
            }
            d.click(IDC_QUERY_SEARCH);
            for (const auto& f : d.items(IDC_QUERY_FOUND)) std::printf("  found: %s\n", Utf8(f).c_str());
            // Pending messages are handled so that the dialog has repainted its search results
            // before it is captured.
            win::ui::PumpMessages();
            if (SUCCEEDED(win::WriteWindowPng(d.hwnd(), win::Utf8ToWide(png.string()).c_str())))
                std::printf("drawn: %s\n", png.c_str());
            // OK accepts the found images; the image count read afterwards comes from this.
            d.click(IDC_QUERY_OK);
        });
        LONG ran = 0;
        // QueryDatabase returns only after the script has closed the dialog. Success is judged
        // afterwards, from the failures and the PNG.
        query->QueryDatabase(&ran);
        for (const std::string& f : failures) std::printf("scripted user: %s\n", f.c_str());
        LONG count = 0;
        query->GetImageCount(&count);
        std::printf("accepted %ld image(s):\n", static_cast<long>(count));
        // Images are numbered from 1, and the index is passed by pointer, so a copy n is handed
        // over and i cannot be changed by the call.
        for (LONG i = 1; i <= count; ++i) {
            LONG n = i;
            BSTR path = nullptr;
            if (SUCCEEDED(query->GetImage(&n, &path)))
                std::printf("  %ld: %s\n", static_cast<long>(i), Utf8(std::u16string(path, SysStringLen(path))).c_str());
            // The BSTR is freed whether or not GetImage succeeded; SysFreeString accepts null.
            SysFreeString(path);
        }
        // The exit code is 0 only with no script failures and a PNG on disk; the number of
        // accepted images does not affect it.
        if (failures.empty() && fs::exists(png)) result = 0;
    }
    CoUninitialize();
    return result;
}
