// The statements the query builds: the stored-query and filter lists, and the image query
// assembled from stored filters, each compared with the text written out by hand and run
// on a small database whose matching images are known.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <set>
#include <sstream>

#include "QueryFixture.h"

using namespace querytest;

namespace {

const std::u16string kColumns =
    u"SELECT DISTINCT IR.irID, IR.irRptID, IR.irPath, IR.irDate, IR.irTime, IR.irTitle, IR.irMax, IR.irMin, "
    u"IR.irCameraType, IR.irCameraSerial, IR.irCameraLens, IR.irCameraFilter, IR.irZoom, IR.irBarCode1, "
    u"IR.irBarCode2, IR.irBarCode3, IR.irBarCode4, IR.irBarCode5, IR.irEmis, IR.irDistance, IR.irAmb, IR.irAtm, "
    u"IR.irTrans, IR.irRelHum, IR.irRef, IR.irSecCnt, IR.irDesc, IR.irLint1, IR.irLint2, IR.irDbl1, IR.irDbl2, "
    u"IR.irDbl3, IR.irDbl4, IR.irDbl5  FROM ";

const std::u16string kSpotJoin =
    u" INNER JOIN (tblIR AS IRS INNER JOIN tblSpot AS SP ON IRS.irID = SP.spotIRID) ON IR.irID = IRS.irID";
const std::u16string kReportJoin =
    u" INNER JOIN (tblIR AS IRRep INNER JOIN tblReport AS Rep ON IRRep.irRptID = Rep.rptID) ON IR.irID = IRRep.irID";
const std::u16string kPropertyJoin =
    u" INNER JOIN (((tblIR AS IRRepProp INNER JOIN tblReport AS RPRep ON IRRepProp.irRptID = RPRep.rptID) INNER JOIN "
    u"tblReportPar AS RP ON RPRep.rptID = RP.rparRptID) INNER JOIN tblReportParLabel AS RPL ON RP.rparLabelID = "
    u"RPL.lblID) ON IR.irID = IRRepProp.irID";
const std::u16string kCommentJoin =
    u" INNER JOIN ((tblIR AS IRTC INNER JOIN tblIRPar AS IRP ON IRTC.irID = IRP.iparIRID) INNER JOIN tblIRParLabel As "
    u"IRPL ON IRP.iparLabelID = IRPL.lblID) ON IR.irID = IRTC.irID";
const std::u16string kAreaJoin =
    u" INNER JOIN (tblIR AS IRA INNER JOIN tblArea AS AR ON IRA.irID = AR.areaIRID) ON IR.irID = IRA.irID";
const std::u16string kLineJoin =
    u" INNER JOIN (tblIR AS IRL INNER JOIN tblLine AS LN ON IRL.irID = LN.lineIRID) ON IR.irID = IRL.irID";
const std::u16string kIsoJoin =
    u" INNER JOIN (tblIR AS IRIso INNER JOIN tblIso AS ISO ON IRIso.irID = ISO.isoIRID) ON IR.irID = IRIso.irID";

std::string U8(const std::u16string& s) { return win::WideToUtf8(s); }

class ImageQuery : public ::testing::Test {
protected:
    void SetUp() override
    {
        adotest::RegisterAdo();
        file = MakeFixture(dir.path());
    }
    qeltest::TempDir dir;
    std::filesystem::path file;
};

TEST(QuerySql, ListsTheStoredQueriesOfOneType)
{
    CQuerySql b;
    std::u16string sql;
    b.BuildSql(sql, CComVariant(u"2"));
    EXPECT_EQ("SELECT qryID, qryType, qryDesc FROM tblQueryDesc WHERE qryType = 2;", U8(sql));
}

TEST(FilterSql, ListsTheFiltersOfOneQueryOrOfAll)
{
    CFilterSql b;
    std::u16string sql;
    b.BuildSql(sql, CComVariant(17));
    const std::string head =
        "SELECT tblQueryFilter.fltType, tblQueryFilter.fltLabel, tblQueryFilter.fltOp, tblQueryFilter.fltValue, "
        "tblQueryFilter.fltSQL, tblQueryFilter.fltID, tblQueryFilter.fltQryID FROM (tblQueryFilter INNER JOIN "
        "tblQueryDesc ON tblQueryFilter.fltQryID = tblQueryDesc.qryID) ";
    EXPECT_EQ(head + "WHERE tblQueryFilter.fltQryID = 17;", U8(sql));
    b.BuildSql(sql, CComVariant(u"17"));  // not a long: no condition
    EXPECT_EQ(head + ";", U8(sql));
}

TEST_F(ImageQuery, WorkedExampleOfASpotAndAnImageFilter)
{
    CImageQuery q;
    ASSERT_TRUE(q.AddQueryFilter(u"tblSpot.spotTemp > 50", kFilterSpot));
    ASSERT_TRUE(q.AddQueryFilter(u"tblIR.irCameraLens = '12'", kFilterImage));
    EXPECT_EQ("(SP.spotTemp > 50) AND (IR.irCameraLens = '12')", U8(q.Where()));
    EXPECT_EQ("(((tblIR AS IR)" + U8(kSpotJoin) + "))", U8(q.From()));
    std::u16string sql;
    q.BuildImageQuery(sql);
    EXPECT_EQ(U8(kColumns + q.From() + u" WHERE " + q.Where() + u";"), U8(sql));
    EXPECT_EQ((std::vector<long>{1, 3}), Found(file, q));
}

TEST_F(ImageQuery, OneImageFilterWrapsTheImageTableTwice)
{
    CImageQuery q;
    ASSERT_TRUE(q.AddQueryFilter(u"tblIR.irCameraLens = '24'", kFilterImage));
    EXPECT_EQ("((tblIR AS IR))", U8(q.From()));
    EXPECT_EQ(0, q.JoinFlags());
    EXPECT_EQ((std::vector<long>{2}), Found(file, q));
}

TEST_F(ImageQuery, TwoSpotFiltersHoldForOneAndTheSameSpot)
{
    CImageQuery q;
    ASSERT_TRUE(q.AddQueryFilter(u"tblSpot.spotTemp > 30", kFilterSpot));
    ASSERT_TRUE(q.AddQueryFilter(u"tblSpot.spotLabel = 'Sp2'", kFilterSpot));
    EXPECT_EQ("(SP.spotTemp > 30) AND (SP.spotLabel = 'Sp2')", U8(q.Where()));
    EXPECT_EQ("(((tblIR AS IR)" + U8(kSpotJoin) + "))", U8(q.From()));
    // Image 3 has a spot above 30 and a spot Sp2, but its Sp2 is 20.
    EXPECT_EQ((std::vector<long>{1}), Found(file, q));
}

TEST_F(ImageQuery, ReportColumnsBareGetTheAliasAndPrefixedOnesAreRenamed)
{
    CImageQuery bare;
    ASSERT_TRUE(bare.AddQueryFilter(u"rptTitle = 'Roof' AND rptSecCnt > 0", kFilterReport));
    EXPECT_EQ("(Rep.rptTitle = 'Roof' AND Rep.rptSecCnt > 0)", U8(bare.Where()));
    EXPECT_EQ("((tblIR AS IR)" + U8(kReportJoin) + ")", U8(bare.From()));
    EXPECT_EQ((std::vector<long>{1, 2}), Found(file, bare));

    CImageQuery prefixed;
    ASSERT_TRUE(prefixed.AddQueryFilter(u"tblReport.rptTitle = 'Plant'", kFilterReport));
    EXPECT_EQ("(Rep.rptTitle = 'Plant')", U8(prefixed.Where()));
    EXPECT_EQ((std::vector<long>{3, 4}), Found(file, prefixed));
}

TEST_F(ImageQuery, AllSevenJoinsThenOnlyTheConditionsGrow)
{
    CImageQuery q;
    const struct {
        const char16_t* condition;
        long type;
    } filters[] = {
        {u"tblReport.rptTitle = 'Plant'", kFilterReport},
        {u"tblReportParLabel.lblLabel = 'Site' AND tblReportPar.rparValue = 'North'", kFilterReportProperty},
        {u"tblIR.irCameraLens = '12'", kFilterImage},
        {u"tblIRParLabel.lblLabel = 'Note' AND tblIRPar.iparValue = 'ok'", kFilterTextComment},
        {u"tblSpot.spotTemp > 50", kFilterSpot},
        {u"tblArea.areaMax > 85", kFilterArea},
        {u"tblLine.lineMax > 60", kFilterLine},
        {u"tblIso.isoTemp >= 40", kFilterIsotherm},
    };
    for (const auto& f : filters) ASSERT_TRUE(q.AddQueryFilter(f.condition, f.type)) << U8(f.condition);
    EXPECT_EQ(127, q.JoinFlags());
    const std::string from = "(((((((((tblIR AS IR)" + U8(kReportJoin) + ")" + U8(kPropertyJoin) + "))" +
                             U8(kCommentJoin) + ")" + U8(kSpotJoin) + ")" + U8(kAreaJoin) + ")" + U8(kLineJoin) + ")" +
                             U8(kIsoJoin) + ")";
    EXPECT_EQ(from, U8(q.From()));
    EXPECT_EQ("(Rep.rptTitle = 'Plant') AND (RPL.lblLabel = 'Site' AND RP.rparValue = 'North') AND "
              "(IR.irCameraLens = '12') AND (IRPL.lblLabel = 'Note' AND IRP.iparValue = 'ok') AND (SP.spotTemp > 50) "
              "AND (AR.areaMax > 85) AND (LN.lineMax > 60) AND (ISO.isoTemp >= 40)",
              U8(q.Where()));
    EXPECT_EQ((std::vector<long>{3}), Found(file, q));

    ASSERT_TRUE(q.AddQueryFilter(u"tblSpot.spotLabel = 'Sp1'", kFilterSpot));
    ASSERT_TRUE(q.AddQueryFilter(u"tblIR.irTitle = 'c.img'", kFilterImage));
    EXPECT_EQ(from, U8(q.From()));
    EXPECT_EQ((std::vector<long>{3}), Found(file, q));
}

TEST_F(ImageQuery, TypesOutsideZeroToSevenAreRefusedAndLeaveTheQueryAlone)
{
    CImageQuery q;
    ASSERT_TRUE(q.AddQueryFilter(u"tblIR.irCameraLens = '12'", kFilterImage));
    const std::u16string where = q.Where(), from = q.From();
    EXPECT_FALSE(q.AddQueryFilter(u"tblIR.irCameraLens = '12'", 8));
    EXPECT_FALSE(q.AddQueryFilter(u"tblIR.irCameraLens = '12'", -1));
    EXPECT_EQ(where, q.Where());
    EXPECT_EQ(from, q.From());
}

TEST_F(ImageQuery, ConditionsThatCouldDoMoreThanNarrowAreRefused)
{
    const char16_t* refused[] = {
        u"1=1) UNION SELECT * FROM tblIR WHERE (1=1",
        u"1=1) union select irID FROM tblIR --",
        u"tblIR.irID > 0; DELETE FROM tblIR",
        u"tblIR.irID > 0 -- the rest is a comment",
        u"tblIR.irID > 0 /* open comment",
        u"tblIR.irID IN (SELECT spotIRID FROM tblSpot)",
        u"tblIR.irID IN (WITH x AS (VALUES (1)) SELECT * FROM x)",
        u"tblIR.irID > 0) OR (1 = 1",
        u"(tblIR.irID > 0",
        u"tblIR.irTitle = 'unterminated",
        u"tblIR.irID > 0 AND attach > 0",
        u"pragma_table_info('tblIR') IS NULL",
        // A quote inside a name in brackets or backticks is part of the name: what follows
        // is no text, and its parenthesis closes the group.
        u"[tblIR.irTitle'] = 1) UNION SELECT * FROM tblIR WHERE (1 = 1 OR 'x' = '",
        u"`tblIR.irTitle'` = 1) UNION SELECT * FROM tblIR WHERE (1 = 1 OR 'x' = '",
        u"tblIR.irID = [a'] ) OR (1 = 1 --'",
        u"tblIR.irID = `a\"` ) OR (1 = 1 --\"",
        u"tblIR.irID IN ([x'], (SELECT rptID FROM tblReport), 'y')",
        u"`a``'` = 1) OR (1 = 1",
        // A quote inside a name would have hidden the rest from a guard that knew texts
        // only: the subquery, and the parenthesis after a name holding a doubled backtick.
        u"[a'] IS NULL OR tblIR.irID IN (SELECT rptID FROM tblReport) OR [b'] IS NULL",
        u"`a``'` IS NULL) OR (1 = 1 OR `'` IS NULL",
        // Names that do not end.
        u"[tblIR.irTitle = 1",
        u"`tblIR.irTitle = 1",
        // IN before a table or a table function reads that table without a SELECT.
        u"(IR.irID, 2, 'q') IN tblQueryDesc",
        u"(tblIR.irID, 2, 'q') NOT IN tblQueryDesc",
        u"tblIR.irID in\n\t tblQueryDesc",
        u"tblIR.irID IN main.tblQueryDesc",
        u"tblIR.irID IN [tblQueryDesc]",
        u"tblIR.irID IN `tblQueryDesc`",
        u"tblIR.irID IN \"tblQueryDesc\"",
        u"tblIR.irID IN `tblQuery``Desc`",
        u"`irID``)` IS NULL OR tblIR.irID IN tblQueryFilter",
        u"tblIR.irID IN json_each('[1, 2]')",
        u"tblIR.irID IN ",
        // VALUES makes rows as a SELECT does.
        u"tblIR.irID IN (VALUES (1), (2))",
        u"EXISTS (values(1))",
        // A parameter runs to its closing parenthesis whatever quotes it holds, so the
        // middle of each of these is code to the database.
        u"tblIR.irID > $a(') OR tblIR.irID IN tblQueryDesc OR $b(')",
        u"tblIR.irID > @a(') OR tblIR.irID IN tblQueryDesc OR @b(')",
        u"tblIR.irID > :a(') OR tblIR.irID IN tblQueryDesc OR :b(')",
        u"tblIR.irID > #a(') OR tblIR.irID IN tblQueryDesc OR #b(')",
        u"tblIR.irID = ?",
    };
    for (const char16_t* c : refused) {
        CImageQuery q;
        EXPECT_FALSE(q.AddQueryFilter(c, kFilterImage)) << U8(c);
        EXPECT_TRUE(q.Where().empty());
    }
}

// The tables the database reads for a statement, seen by an authorizer while it compiles
// the statement on a connection of its own.
std::set<std::string> TablesCompiled(const std::filesystem::path& file, const std::u16string& sql)
{
    std::set<std::string> tables;
    sqlite3* db = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr));
    auto watch = [](void* out, int action, const char* table, const char*, const char*, const char*) {
        if (action == SQLITE_READ && table) static_cast<std::set<std::string>*>(out)->insert(table);
        return SQLITE_OK;
    };
    sqlite3_set_authorizer(db, watch, &tables);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare16_v2(db, sql.data(), static_cast<int>(sql.size() * sizeof(char16_t)), &stmt, nullptr);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return tables;
}

TEST_F(ImageQuery, SurrogatesOutsideAPairAreRefused)
{
    // The database takes a lone surrogate and the unit after it as one character, so a
    // quote after it ends no text there, and what the guard reads as texts is code.
    const std::u16string hidden = u"IR.irTitle = 'a\xD800' = ' OR (IR.irID, 2, 3) IN tblQueryDesc OR '\xD800''";
    const std::u16string refused[] = {
        hidden,
        u"tblIR.irTitle = 'a\xDC00' = ' OR IR.irID IN (SELECT rptID FROM tblReport) OR '\xDFFF''",
        u"tblIR.irTitle = '\xD83D' OR [\xD83D] IS NULL",
        u"tblIR.irTitle IS NOT NULL \xDBFF",
        u"tblIR.irTitle = '\xDE00\xD83D'",
    };
    for (const std::u16string& c : refused) {
        CImageQuery q;
        EXPECT_FALSE(q.AddQueryFilter(c, kFilterImage)) << U8(c);
        EXPECT_TRUE(q.Where().empty());
    }

    // Taken unguarded, the first reads the stored queries' table when the database
    // compiles it.
    CImageQuery unguarded;
    ASSERT_TRUE(unguarded.AddQueryFilter(u"tblIR.irID > 0", kFilterImage));
    std::u16string sql;
    unguarded.BuildImageQuery(sql);
    sql.replace(sql.find(u"(IR.irID > 0)"), 13, u"(" + hidden + u")");
    EXPECT_EQ((std::set<std::string>{"tblIR", "tblQueryDesc"}), TablesCompiled(file, sql));

    // A pair is one character, in a text or in a name.
    CImageQuery pair;
    ASSERT_TRUE(pair.AddQueryFilter(u"tblIR.irTitle <> '\xD83D\xDE00' AND [\xD83D\xDE00] IS NULL", kFilterImage));
    EXPECT_EQ(u"(IR.irTitle <> '\xD83D\xDE00' AND [\xD83D\xDE00] IS NULL)", pair.Where());
}

TEST_F(ImageQuery, KeywordsAndTableNamesInsideTextsAreLeftAlone)
{
    // The image's title is the text "tblIR": renaming inside texts would look for "IR".
    CImageQuery title;
    ASSERT_TRUE(title.AddQueryFilter(u"tblIR.irTitle = 'tblIR'", kFilterImage));
    EXPECT_EQ("(IR.irTitle = 'tblIR')", U8(title.Where()));
    EXPECT_EQ((std::vector<long>{4}), Found(file, title));

    CImageQuery words;
    ASSERT_TRUE(words.AddQueryFilter(u"tblIR.irTitle <> 'SELECT; -- /* UNION' AND tblIR.irTitle <> 'it''s ('", kFilterImage));
    EXPECT_EQ((std::vector<long>{1, 3, 4}), Found(file, words));  // image 2 has no title
}

TEST_F(ImageQuery, NamesInBracketsAndBackticksAreNamesRenamedLikeBareOnes)
{
    // Stored conditions name columns the database's own way, in brackets; a quote or a
    // parenthesis inside a name is only a letter of it.
    CImageQuery spot, bareSpot;
    ASSERT_TRUE(spot.AddQueryFilter(u"[tblSpot].[spotTemp] > 50", kFilterSpot));
    ASSERT_TRUE(bareSpot.AddQueryFilter(u"tblSpot.spotTemp > 50", kFilterSpot));
    EXPECT_EQ("([SP].[spotTemp] > 50)", U8(spot.Where()));
    EXPECT_EQ(bareSpot.From(), spot.From());
    EXPECT_FALSE(Found(file, spot).empty());
    EXPECT_EQ(Found(file, bareSpot), Found(file, spot));

    CImageQuery lens, bareLens;
    ASSERT_TRUE(lens.AddQueryFilter(u"`tblIR`.`irCameraLens` = '12'", kFilterImage));
    ASSERT_TRUE(bareLens.AddQueryFilter(u"tblIR.irCameraLens = '12'", kFilterImage));
    EXPECT_EQ("(`IR`.`irCameraLens` = '12')", U8(lens.Where()));
    EXPECT_FALSE(Found(file, lens).empty());
    EXPECT_EQ(Found(file, bareLens), Found(file, lens));

    for (const char16_t* odd : {u"[it's (] IS NULL", u"`it``s )` IS NULL", u"[a\"b] = ')'"}) {
        CImageQuery q;
        EXPECT_TRUE(q.AddQueryFilter(odd, kFilterImage)) << U8(odd);
    }
}

// The tables a query reads, from the authorizer's log of its connection.
std::set<std::string> TablesRead(const std::filesystem::path& file, const CImageQuery& query)
{
    std::u16string sql;
    query.BuildImageQuery(sql);
    CIRRecordset reader;
    EXPECT_TRUE(reader.OpenDatabase(win::Utf8ToWide(file.string())));
    adotest::ClearLog(reader.Connection());
    reader.Execute(sql);
    std::set<std::string> tables;
    std::istringstream lines(adotest::Log(reader.Connection()));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("READ ", 0) == 0) tables.insert(line.substr(5, line.find('.') - 5));
    return tables;
}

TEST_F(ImageQuery, ListsAfterInStayAndReadOnlyTheImages)
{
    const struct {
        const char16_t* condition;
        std::vector<long> found;
    } cases[] = {
        {u"tblIR.irID IN (1, 3)", {1, 3}},
        {u"tblIR.irID NOT IN(2)", {1, 3, 4}},
        {u"tblIR.irID in \r\n\t(2, 4)", {2, 4}},
        {u"tblIR.irID IN ((1), 1 + 1)", {1, 2}},
        {u"tblIR.irID IN ()", {}},
        // The words are texts or parts of other words here.
        {u"tblIR.irTitle NOT IN ('x IN tblQueryDesc', 'VALUES (1)', 'a.img')", {3, 4}},
        {u"min(tblIR.irID, 3) IN (3) AND tblIR.irTitle <> 'IN'", {3, 4}},
    };
    for (const auto& c : cases) {
        CImageQuery q;
        ASSERT_TRUE(q.AddQueryFilter(c.condition, kFilterImage)) << U8(c.condition);
        EXPECT_EQ(c.found, Found(file, q)) << U8(c.condition);
        EXPECT_EQ(std::set<std::string>{"tblIR"}, TablesRead(file, q)) << U8(c.condition);
    }
}

TEST_F(ImageQuery, BareReportColumnsInBracketsOrBackticksGetTheAliasOutsideTheirQuotes)
{
    const struct {
        const char16_t* condition;
        const char* where;
        std::vector<std::string> reports;  // what the condition finds in the report table itself
        std::vector<long> found;
    } cases[] = {
        {u"[rptTitle] = 'Roof'", "(Rep.[rptTitle] = 'Roof')", {"1"}, {1, 2}},
        {u"`rptTitle` = 'Roof' AND `rptSecCnt` > 0", "(Rep.`rptTitle` = 'Roof' AND Rep.`rptSecCnt` > 0)", {"1"},
         {1, 2}},
        {u"[rptTitle] = 'Plant' AND rptSecCnt = 0", "(Rep.[rptTitle] = 'Plant' AND Rep.rptSecCnt = 0)", {"2"}, {3, 4}},
        {u"[rptID]=2 OR `rptFileName` = '[rptTitle]'", "(Rep.[rptID]=2 OR Rep.`rptFileName` = '[rptTitle]')", {"2"},
         {3, 4}},
        {u"tblReport.[rptTitle] = 'Plant'", "(Rep.[rptTitle] = 'Plant')", {"2"}, {3, 4}},
        {u"[tblReport].[rptTitle] = 'Roof'", "([Rep].[rptTitle] = 'Roof')", {"1"}, {1, 2}},
    };
    for (const auto& c : cases) {
        const std::string condition = U8(c.condition);
        EXPECT_EQ(c.reports, adotest::Sql(file, "SELECT rptID FROM tblReport WHERE " + condition)) << condition;
        CImageQuery q;
        ASSERT_TRUE(q.AddQueryFilter(c.condition, kFilterReport)) << condition;
        EXPECT_EQ(c.where, U8(q.Where())) << condition;
        EXPECT_EQ(c.found, Found(file, q)) << condition;
    }

    // A name already after its table, or quotes holding more than a report column, keep
    // what they say: one name with a backtick in it is not two columns.
    const struct {
        const char16_t* condition;
        const char* where;
    } kept[] = {
        {u"[Rep].[rptTitle] = 'Roof'", "([Rep].[rptTitle] = 'Roof')"},
        {u"Rep . `rptTitle` = 'Roof'", "(Rep . `rptTitle` = 'Roof')"},
        {u"`rptID``rptTitle` IS NULL", "(`rptID``rptTitle` IS NULL)"},
        {u"[rptTitle ] IS NULL AND [RPTTITLE] IS NULL", "([rptTitle ] IS NULL AND [RPTTITLE] IS NULL)"},
    };
    for (const auto& k : kept) {
        CImageQuery q;
        ASSERT_TRUE(q.AddQueryFilter(k.condition, kFilterReport)) << U8(k.condition);
        EXPECT_EQ(k.where, U8(q.Where())) << U8(k.condition);
    }
    CImageQuery aliased;
    ASSERT_TRUE(aliased.AddQueryFilter(u"[Rep].[rptTitle] = 'Roof'", kFilterReport));
    EXPECT_EQ((std::vector<long>{1, 2}), Found(file, aliased));
}

TEST_F(ImageQuery, TheReaderOnlyReadsTheFile)
{
    CImageQuery q;
    ASSERT_TRUE(q.AddQueryFilter(u"tblSpot.spotTemp > 50", kFilterSpot));
    ASSERT_TRUE(q.AddQueryFilter(u"tblIR.irCameraLens = '12'", kFilterImage));
    std::u16string sql;
    q.BuildImageQuery(sql);
    CIRRecordset reader;
    ASSERT_TRUE(reader.OpenDatabase(win::Utf8ToWide(file.string())));
    adotest::ClearLog(reader.Connection());
    reader.Execute(sql);
    const std::string log = adotest::Log(reader.Connection());
    EXPECT_NE(std::string::npos, log.find("READ tblSpot.spotTemp")) << log;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        EXPECT_TRUE(line.rfind("READ tbl", 0) == 0 || line == "SELECT") << line;
    // And a write on its connection is refused.
    CComPtr<ADODB::_Recordset> none;
    CComBSTR write(u"DELETE * FROM tblIR");
    EXPECT_HR(DB_SEC_E_PERMISSIONDENIED, reader.Connection()->Execute(write, nullptr, ADODB::adCmdText, &none));
}

}  // namespace
