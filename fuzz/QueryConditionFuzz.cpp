// Any stored query, as a database made elsewhere may hold it: up to eight filters, each a
// filter type (its first byte, modulo 10) and a condition (the rest), separated by the
// byte 0xFF. The condition is UTF-8 when the type byte is below 0x80, and otherwise
// UTF-16 units, little end first, as a database stored in UTF-16 hands them over with any
// unit at all, a lone surrogate among them. The filters the image query takes make one
// statement.
// Before it runs, the database's authorizer watches it being compiled: it may read no
// table outside the joins of the filters taken, do nothing but read and call functions,
// and hold no query beyond those its joins make (VALUES makes rows without reading). Then
// it runs on a small database through the image reader; whatever it finds must be images
// of that database, unchanged, and nothing may be written. A refused filter leaves the
// query as it was. Seeds are the conditions of the stored queries in the tests, some with
// texts and brackets, alone and together, and a few that the guard refuses.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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

constexpr std::uint8_t kSeparator = 0xFF;
constexpr size_t kMostFilters = 8;

struct Filter {
    std::uint8_t type;
    std::string condition;
};

constexpr std::uint8_t kUtf16 = 0x80;

// A condition as UTF-16 units, for a type byte with kUtf16 set.
std::string Units(std::u16string_view text)
{
    std::string bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

std::u16string Condition(std::uint8_t type, std::span<const std::uint8_t> bytes)
{
    if (type < kUtf16) return win::Utf8ToWide(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    std::u16string units;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        units.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
    return units;
}

Bytes Input(const std::vector<Filter>& filters)
{
    Bytes b;
    for (const Filter& f : filters) {
        if (!b.empty()) b.push_back(kSeparator);
        b.push_back(f.type);
        b.insert(b.end(), f.condition.begin(), f.condition.end());
    }
    return b;
}

// The tables each join flag of the image query brings in; the images' own table is always
// there.
bool Joined(const char* table, long joins)
{
    static const struct {
        long flag;
        const char* table;
    } kJoined[] = {
        {0, "tblIR"},     {1, "tblReport"},     {2, "tblReport"}, {2, "tblReportPar"}, {2, "tblReportParLabel"},
        {4, "tblIRPar"},  {4, "tblIRParLabel"}, {8, "tblSpot"},   {16, "tblArea"},     {32, "tblLine"},
        {64, "tblIso"},
    };
    if (!table) return false;
    return std::any_of(std::begin(kJoined), std::end(kJoined), [&](const auto& j) {
        return (j.flag == 0 || (joins & j.flag)) && sqlite3_stricmp(j.table, table) == 0;
    });
}

// What the authorizer saw while one statement was compiled.
struct Seen {
    long joins = 0;
    int selects = 0;
    std::string stray;  // the first action that is neither a read of a joined table nor a call
};

int Watch(void* context, int action, const char* a, const char* b, const char*, const char*)
{
    Seen& seen = *static_cast<Seen*>(context);
    std::string stray;
    switch (action) {
    case SQLITE_SELECT: ++seen.selects; break;
    case SQLITE_FUNCTION: break;
    case SQLITE_READ:
        if (!Joined(a, seen.joins)) stray = std::string("a read of ") + (a ? a : "?") + "." + (b ? b : "?");
        break;
    default: stray = "action " + std::to_string(action) + " on " + (a ? a : "?"); break;
    }
    if (seen.stray.empty()) seen.stray = stray;
    return SQLITE_OK;
}

// Compiles the statement on a connection of its own; whether it compiled.
bool Compile(const std::u16string& sql, Seen* seen)
{
    static sqlite3* db = [] {
        sqlite3* d = nullptr;
        if (sqlite3_open_v2(Database().c_str(), &d, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            Finding("the database does not open for the authorizer");
        return d;
    }();
    sqlite3_set_authorizer(db, &Watch, seen);
    sqlite3_stmt* stmt = nullptr;
    const int bytes = static_cast<int>(sql.size() * sizeof(char16_t));
    const int rc = sqlite3_prepare16_v2(db, sql.data(), bytes, &stmt, nullptr);
    sqlite3_finalize(stmt);
    sqlite3_set_authorizer(db, nullptr, nullptr);
    return rc == SQLITE_OK;
}

// Checks what the statement would read and make; the conditions' own queries are those of
// the statement beyond the ones the same joins make under a condition that is always true.
void CheckReads(const CImageQuery& query, const std::u16string& sql)
{
    Seen seen;
    seen.joins = query.JoinFlags();
    const bool compiled = Compile(sql, &seen);
    // Even a statement that does not compile must not have reached another table.
    if (!seen.stray.empty()) Finding("a condition reached beyond its joins: " + seen.stray);
    if (!compiled) return;
    const std::u16string where = u" WHERE " + query.Where() + u";";
    if (sql.size() < where.size() || sql.compare(sql.size() - where.size(), where.size(), where) != 0)
        Finding("the statement does not end with its conditions");
    Seen joinsOnly;
    joinsOnly.joins = query.JoinFlags();
    if (!Compile(sql.substr(0, sql.size() - where.size()) + u" WHERE 1;", &joinsOnly))
        Finding("the joins alone do not compile");
    if (seen.selects != joinsOnly.selects) Finding("a condition holds a query of its own");
}

void CheckRows(const std::u16string& sql)
{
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

}  // namespace

void WriteSeeds(Seeds& seeds)
{
    seeds.Add("spot", Input({{4, "tblSpot.spotTemp > 50"}}));
    seeds.Add("lens", Input({{2, "tblIR.irCameraLens = '12'"}}));
    seeds.Add("bare-report", Input({{0, "rptTitle = 'Roof' AND rptSecCnt > 0"}}));
    seeds.Add("bracket-report", Input({{0, "[rptTitle] = 'Roof' OR `rptID` IN (2)"}}));
    seeds.Add("property", Input({{1, "tblReportParLabel.lblLabel = 'Site' AND tblReportPar.rparValue = 'North'"}}));
    seeds.Add("comment", Input({{3, "tblIRParLabel.lblLabel = 'Note' AND tblIRPar.iparValue LIKE 'c%'"}}));
    seeds.Add("area", Input({{5, "[tblArea].[areaMax] BETWEEN 10 AND 85"}}));
    seeds.Add("line", Input({{6, "(tblLine.lineMax > 60) OR (tblLine.lineLabel = 'it''s')"}}));
    seeds.Add("iso", Input({{7, "tblIso.isoLabel IS NULL AND upper(\"x\") = 'X'"}}));
    seeds.Add("literal", Input({{2, "tblIR.irTitle = 'tblIR'"}}));
    seeds.Add("backticks", Input({{2, "`tblIR`.`irTitle` <> 'it''s' AND [tblIR].[irCameraLens] = '12'"}}));
    seeds.Add("in-list", Input({{2, "tblIR.irID NOT IN (2, 4) AND tblIR.irTitle IN ('a.img', 'c.img')"}}));
    seeds.Add("worked-example", Input({{4, "tblSpot.spotTemp > 50"}, {2, "tblIR.irCameraLens = '12'"}}));
    seeds.Add("report-and-spots", Input({{0, "rptTitle = 'Roof'"}, {4, "tblSpot.spotTemp > 30"},
                                         {4, "tblSpot.spotLabel = 'Sp2'"}}));
    seeds.Add("every-join", Input({{0, "tblReport.rptTitle = 'Plant'"},
                                   {1, "tblReportPar.rparValue = 'North'"},
                                   {2, "tblIR.irCameraLens = '12'"},
                                   {3, "tblIRPar.iparValue = 'ok'"},
                                   {4, "tblSpot.spotTemp > 50"},
                                   {5, "tblArea.areaMax > 85"},
                                   {6, "tblLine.lineMax > 60"},
                                   {7, "tblIso.isoTemp >= 40"}}));
    // Conditions the image query refuses, to start variants of them from.
    seeds.Add("in-table", Input({{2, "(IR.irID, 2, 'q') IN tblQueryDesc"}}));
    seeds.Add("parameter", Input({{2, "tblIR.irID > $a(') OR tblIR.irID IN tblQueryDesc OR $b(')"}}));
    seeds.Add("values", Input({{4, "tblSpot.spotTemp > 50"}, {2, "tblIR.irID IN (VALUES (1), (3))"}}));
    seeds.Add("quote-in-name",
              Input({{2, "[a'] IS NULL OR tblIR.irID IN (SELECT rptID FROM tblReport) OR [b'] IS NULL"}}));
    seeds.Add("utf16-texts", Input({{kUtf16 + 4, Units(u"tblSpot.spotLabel <> '\xD83D\xDE00'")},
                                    {kUtf16 + 2, Units(u"tblIR.irTitle = 'a\xD800' = ' OR 1 = 1 OR '\xD800''")}}));
    seeds.Add("refused-among-taken", Input({{4, "tblSpot.spotTemp > 50"}, {8, "tblIR.irID > 0"},
                                            {2, "tblIR.irID IN (1, 3)"}}));
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    if (!RegisterAdo()) std::abort();
    CImageQuery query;
    size_t filters = 0;
    for (size_t at = 0; at < data.size() && filters < kMostFilters; ++filters) {
        const auto end = std::find(data.begin() + static_cast<std::ptrdiff_t>(at), data.end(), kSeparator);
        const size_t stop = static_cast<size_t>(end - data.begin());
        if (stop > at) {
            const long type = data[at] % 10;
            const std::u16string condition = Condition(data[at], data.subspan(at + 1, stop - at - 1));
            const std::u16string where = query.Where(), from = query.From();
            const long joins = query.JoinFlags();
            if (query.AddQueryFilter(condition, type)) {
                if (type > 7) Finding("a filter type above 7 was taken");
            } else if (query.Where() != where || query.From() != from || query.JoinFlags() != joins) {
                Finding("a refused filter changed the query");
            }
        }
        at = stop + 1;
    }
    if (query.Where().empty()) return;
    std::u16string sql;
    query.BuildImageQuery(sql);
    CheckReads(query, sql);
    CheckRows(sql);
}

}  // namespace qelfuzz
