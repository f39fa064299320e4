// What the export's fuzz targets share: a saved document of the word processor's stand-in
// with custom properties and no IR viewer (so nothing but the database is written), kept
// for the whole process in a folder of its own whose path never changes, so that seeds can
// name the report; and databases made from the schema script with rows for that report.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "DocProperties.h"
#include "ImageDbSupport.h"
#include "WordSession.h"
#include "word/wrappers.h"

namespace qelfuzz {

// The folder of the report and its database; the same for every run of the targets.
inline const std::filesystem::path& ExportDir()
{
    static const std::filesystem::path dir = [] {
        std::filesystem::path d = std::filesystem::temp_directory_path() / "qelfuzz-dbexport";
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

inline std::filesystem::path ReportFile() { return ExportDir() / "Bob's report.doc"; }

// An earlier export of the report: the report row found by its path, its properties,
// two images with a comment, a spot, an area, a line and an isotherm each.
inline std::string ExportedRows()
{
    std::string name = ReportFile().string();
    std::string quoted;
    for (char c : name) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return "INSERT INTO tblReport (rptID, rptFileName, rptTitle, rptSecCnt) VALUES (1, '" + quoted +
           "', 'Roof', 100);\n"
           "INSERT INTO tblReportParLabel (lblID, lblLabel) VALUES (1, 'Customer''s site'), (2, 'Order');\n"
           "INSERT INTO tblReportPar VALUES (1, 1, 'North'), (1, 2, '4711');\n"
           "INSERT INTO tblIR (irID, irRptID, irPath) VALUES (1, 1, '/img/IR1.fff'), (2, 1, NULL);\n"
           "INSERT INTO tblIRParLabel (lblID, lblLabel) VALUES (1, 'Location');\n"
           "INSERT INTO tblIRPar VALUES (1, 1, 'Pump'), (2, 1, 'Hall');\n"
           "INSERT INTO tblSpot (spotIRID, spotLabel, spotTemp) VALUES (1, 'Sp1', 45), (2, 'Sp1', 18);\n"
           "INSERT INTO tblArea (areaIRID, areaLabel, areaMax) VALUES (1, 'Ar1', 45);\n"
           "INSERT INTO tblLine (lineIRID, lineLabel, lineMax) VALUES (2, 'Li1', 30);\n"
           "INSERT INTO tblIso (isoIRID, isoLabel, isoTemp, isoWidth) VALUES (1, 'Iso1', 40, 10);\n";
}

// A database from the schema script, with the earlier export when asked.
inline bool MakeExportDb(const std::filesystem::path& path, bool exported)
{
    if (!MakeImageDb(path, false)) return false;
    if (!exported) return true;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    const bool ok = sqlite3_exec(db, ExportedRows().c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// The word processor's stand-in with the report open and saved, for the whole process.
inline wordtest::WordSession& ReportSession()
{
    static std::unique_ptr<wordtest::WordSession> session = [] {
        auto s = std::make_unique<wordtest::WordSession>();
        s->paragraph(u"Report");
        Word::_Document* doc = s->doc().GetInterfacePtr();
        SetDocProperty(doc, u"Customer's site", CComVariant(u"North"));
        SetDocProperty(doc, u"Empty", CComVariant(u""));
        SetDocProperty(doc, u"Order", CComVariant(4711));
        CComVariant name(win::Utf8ToWide(ReportFile().string()).c_str());
        if (FAILED(doc->SaveAs(&name, nullptr))) std::abort();
        return s;
    }();
    return *session;
}

}  // namespace qelfuzz
