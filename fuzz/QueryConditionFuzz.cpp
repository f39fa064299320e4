// Any stored condition, as a database made elsewhere may hold it: the first byte is the
// filter type, the rest the condition's text (UTF-8). When the image query takes it, the
// statement runs on a small database through the image reader; whatever it finds must be
// images of that database, unchanged, and nothing may be written. Seeds are the
// conditions of the stored queries in the tests, some with texts and brackets.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "IRDBRecordset.h"
#include "ImageDbSupport.h"
#include "QuerySql.h"

namespace qelfuzz {

namespace {

[[noreturn]] void Finding(const std::string& what)
{
    std::fprintf(stderr, "query condition fuzz finding: %s\n", what.c_str());
    std::abort();
}

const std::filesystem::path& Database()
{
    static const std::filesystem::path path = [] {
        const std::filesystem::path p = std::filesystem::temp_directory_path() /
                                        ("qel-fuzz-querycondition-" + std::to_string(getpid()) + ".db");
        if (!MakeImageDb(p, true)) Finding("the database cannot be made");
        std::atexit([] { std::filesystem::remove(Database()); });
        return p;
    }();
    return path;
}

Bytes Input(std::uint8_t type, const std::string& condition)
{
    Bytes b{type};
    b.insert(b.end(), condition.begin(), condition.end());
    return b;
}

}  // namespace

void WriteSeeds(Seeds& seeds)
{
    seeds.Add("spot", Input(4, "tblSpot.spotTemp > 50"));
    seeds.Add("lens", Input(2, "tblIR.irCameraLens = '12'"));
    seeds.Add("bare-report", Input(0, "rptTitle = 'Roof' AND rptSecCnt > 0"));
    seeds.Add("property", Input(1, "tblReportParLabel.lblLabel = 'Site' AND tblReportPar.rparValue = 'North'"));
    seeds.Add("comment", Input(3, "tblIRParLabel.lblLabel = 'Note' AND tblIRPar.iparValue LIKE 'c%'"));
    seeds.Add("area", Input(5, "[tblArea].[areaMax] BETWEEN 10 AND 85"));
    seeds.Add("line", Input(6, "(tblLine.lineMax > 60) OR (tblLine.lineLabel = 'it''s')"));
    seeds.Add("iso", Input(7, "tblIso.isoLabel IS NULL AND upper(\"x\") = 'X'"));
    seeds.Add("literal", Input(2, "tblIR.irTitle = 'tblIR'"));
    seeds.Add("backticks", Input(2, "`tblIR`.`irTitle` <> 'it''s' AND [tblIR].[irCameraLens] = '12'"));
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    if (!RegisterAdo()) std::abort();
    if (data.empty()) return;
    const long type = data[0] % 10;
    const std::string utf8(reinterpret_cast<const char*>(data.data() + 1), data.size() - 1);
    const std::u16string condition = win::Utf8ToWide(utf8);
    CImageQuery query;
    if (!query.AddQueryFilter(condition, type)) return;
    if (type > 7) Finding("a filter type above 7 was taken");
    std::u16string sql;
    query.BuildImageQuery(sql);
    try {
        CIRRecordset images;
        if (!images.OpenDatabase(win::Utf8ToWide(Database().string()))) Finding("the database does not open");
        images.Execute(sql);
        CIRRecord row;
        if (FAILED(images.MoveFirst())) return;
        for (int n = 0; !images.IsEOF() && images.GetData(&row) == 1; ++n) {
            // A condition narrows the images found; it cannot make rows of its own.
            if (n >= 4) Finding("more rows than images");
            const std::u16string expected = u"/img/IR" + win::Utf8ToWide(std::to_string(row.irID)) + u".img";
            if (row.irID < 1 || row.irID > 4 || std::u16string(row.irPath.m_str, row.irPath.Length()) != expected)
                Finding("a row that is not an image of the database");
            if (FAILED(images.MoveNext())) break;
        }
    } catch (const CIRDBError&) {
    } catch (const _com_error&) {
    }
}

}  // namespace qelfuzz
