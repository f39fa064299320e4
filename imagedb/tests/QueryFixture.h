// A small image database written by hand: two reports with custom properties, four
// images with comments, spots, areas, a line and isotherms, and stored queries. The irIDs
// each query finds are worked out from these rows, not from the code under test.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "AdoTestSupport.h"
#include "IRDBRecordset.h"
#include "QuerySql.h"

namespace querytest {

//  report 1 "/r/roof.doc"  title Roof,  seconds 100, Customer = ACME
//  report 2 "/r/plant.doc" title Plant, seconds 0,   Customer = Globex, Site = North
//  image 1: report 1, lens 12, spots Sp1 55 and Sp2 40, isotherm 50
//  image 2: report 1, lens 24, spot Sp1 45, area Ar1 max 80, comment Note = crack
//  image 3: report 2, lens 12, spots Sp1 60 and Sp2 20, line max 70, area Ar2 max 90,
//           isotherm 40, comment Note = ok
//  image 4: report 2, lens 45, title "tblIR", area Ar1 max 30, isotherm 30 without label
inline const char* kFixtureRows = R"(
INSERT INTO tblReport (rptID, rptFileName, rptTitle, rptSecCnt) VALUES
  (1, '/r/roof.doc', 'Roof', 100), (2, '/r/plant.doc', 'Plant', 0);
INSERT INTO tblReportParLabel (lblID, lblLabel) VALUES (1, 'Customer'), (2, 'Site');
INSERT INTO tblReportPar (rparRptID, rparLabelID, rparValue) VALUES (1, 1, 'ACME'), (2, 1, 'Globex'), (2, 2, 'North');
INSERT INTO tblIR (irID, irRptID, irPath, irCameraLens, irTitle, irMax) VALUES
  (1, 1, '/img/IR1.img', '12', 'a.img', 61.5), (2, 1, '/img/IR2.img', '24', NULL, 0),
  (3, 2, '/img/IR3.img', '12', 'c.img', 0), (4, 2, '/img/IR4.img', '45', 'tblIR', 0);
INSERT INTO tblIRParLabel (lblID, lblLabel) VALUES (1, 'Note');
INSERT INTO tblIRPar (iparIRID, iparLabelID, iparValue) VALUES (2, 1, 'crack'), (3, 1, 'ok');
INSERT INTO tblSpot (spotIRID, spotLabel, spotTemp) VALUES
  (1, 'Sp1', 55), (1, 'Sp2', 40), (2, 'Sp1', 45), (3, 'Sp1', 60), (3, 'Sp2', 20);
INSERT INTO tblArea (areaIRID, areaLabel, areaMax) VALUES (2, 'Ar1', 80), (3, 'Ar2', 90), (4, 'Ar1', 30);
INSERT INTO tblLine (lineIRID, lineLabel, lineMax) VALUES (3, 'Li1', 70);
INSERT INTO tblIso (isoIRID, isoLabel, isoTemp, isoWidth) VALUES (1, 'Iso1', 50, 2), (3, 'Iso2', 40, 2), (4, NULL, 30, 1);
INSERT INTO tblQueryDesc (qryID, qryType, qryDesc) VALUES (1, 2, 'Hot spots'), (2, 2, 'No filters'), (3, 1, 'Other kind');
INSERT INTO tblQueryFilter (fltID, fltQryID, fltType, fltLabel, fltOp, fltValue, fltSQL) VALUES
  (1, 1, 4, 'Spot', '>', '50', 'tblSpot.spotTemp > 50'),
  (2, 1, 2, 'Lens', '=', '12', 'tblIR.irCameraLens = ''12''');
)";

inline std::filesystem::path MakeFixture(const std::filesystem::path& folder)
{
    const std::filesystem::path file = adotest::MakeImageDb(folder);
    adotest::Sql(file, kFixtureRows);
    return file;
}

// The irIDs an image query finds, read through the image reader, in ascending order.
inline std::vector<long> Found(const std::filesystem::path& file, const CImageQuery& query)
{
    std::u16string sql;
    query.BuildImageQuery(sql);
    CIRRecordset reader;
    EXPECT_TRUE(reader.OpenDatabase(win::Utf8ToWide(file.string())));
    reader.Execute(sql);
    std::vector<long> ids;
    CIRRecord row;
    if (FAILED(reader.MoveFirst())) return ids;
    while (!reader.IsEOF() && reader.GetData(&row) == 1) {
        ids.push_back(row.irID);
        if (FAILED(reader.MoveNext())) break;
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

}  // namespace querytest
