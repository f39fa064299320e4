// What the image-database fuzz targets share: the data-access server registered once from
// the program's folder, and image databases made from the schema script with a few rows.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "FuzzSupport.h"
#include "win/module.h"
#include "win/text.h"

namespace qelfuzz {

inline bool RegisterAdo()
{
    using RegisterProc = HRESULT (*)();
    // Kept loaded: a module freed between inputs would take its coverage counters along.
    static const bool registered = [] {
        const std::filesystem::path bin = std::filesystem::read_symlink("/proc/self/exe").parent_path();
        HMODULE h = LoadLibraryW(win::Utf8ToWide((bin / "QelAdo.so").string()).c_str());
        auto reg = h ? reinterpret_cast<RegisterProc>(GetProcAddress(h, "DllRegisterServer")) : nullptr;
        return reg && SUCCEEDED(reg());
    }();
    return registered;
}

// Two reports, four images with spots, areas, a line, isotherms and comments, and two
// stored queries of type 2.
inline const char* kImageDbRows = R"(
INSERT INTO tblReport (rptID, rptFileName, rptTitle, rptSecCnt) VALUES (1, '/r/roof.doc', 'Roof', 100), (2, '/r/plant.doc', 'Plant', 0);
INSERT INTO tblReportParLabel (lblID, lblLabel) VALUES (1, 'Customer'), (2, 'Site');
INSERT INTO tblReportPar VALUES (1, 1, 'ACME'), (2, 1, 'Globex'), (2, 2, 'North');
INSERT INTO tblIR (irID, irRptID, irPath, irCameraLens, irTitle) VALUES
  (1, 1, '/img/IR1.img', '12', 'a.img'), (2, 1, '/img/IR2.img', '24', NULL),
  (3, 2, '/img/IR3.img', '12', 'c.img'), (4, 2, '/img/IR4.img', '45', 'tblIR');
INSERT INTO tblIRParLabel (lblID, lblLabel) VALUES (1, 'Note');
INSERT INTO tblIRPar VALUES (2, 1, 'crack'), (3, 1, 'ok');
INSERT INTO tblSpot (spotIRID, spotLabel, spotTemp) VALUES (1, 'Sp1', 55), (1, 'Sp2', 40), (2, 'Sp1', 45), (3, 'Sp1', 60);
INSERT INTO tblArea (areaIRID, areaLabel, areaMax) VALUES (2, 'Ar1', 80), (3, 'Ar2', 90);
INSERT INTO tblLine (lineIRID, lineLabel, lineMax) VALUES (3, 'Li1', 70);
INSERT INTO tblIso (isoIRID, isoLabel, isoTemp, isoWidth) VALUES (1, 'Iso1', 50, 2), (4, NULL, 30, 1);
INSERT INTO tblQueryDesc (qryID, qryType, qryDesc) VALUES (1, 2, 'Hot spots'), (2, 2, 'Reports'), (3, 1, 'Other');
INSERT INTO tblQueryFilter (fltQryID, fltType, fltLabel, fltOp, fltValue, fltSQL) VALUES
  (1, 4, 'Spot', '>', '50', 'tblSpot.spotTemp > 50'), (1, 2, 'Lens', '=', '12', 'tblIR.irCameraLens = ''12'''),
  (2, 0, 'Title', '=', 'Roof', 'rptTitle = ''Roof'''), (2, 1, 'Site', '=', 'North', 'tblReportPar.rparValue = ''North''');
)";

// An image database at path, made from the schema script and, when asked, the rows.
inline bool MakeImageDb(const std::filesystem::path& path, bool withRows)
{
    std::ifstream in(QEL_IMAGEDB_SCHEMA);
    std::stringstream script;
    script << in.rdbuf();
    std::filesystem::remove(path);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    bool ok = sqlite3_exec(db, script.str().c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    if (ok && withRows) ok = sqlite3_exec(db, kImageDbRows, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

inline Bytes FileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace qelfuzz
