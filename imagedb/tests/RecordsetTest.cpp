// The three readers of the image database: stored queries of type 2, the filters of one,
// and image rows; what each needs of a result, the texts of their failures, and numbers
// that cannot be read from a NULL.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "QueryFixture.h"

using namespace querytest;

namespace {

// Each test gets a new fixture database in its own temporary folder; path holds the wide form of
// that file's name, as OpenDatabase takes it.
class Readers : public ::testing::Test {
protected:
    void SetUp() override
    {
        adotest::RegisterAdo();
        file = MakeFixture(dir.path());
        path = win::Utf8ToWide(file.string());
    }
    // Takes the builder as an rvalue so a temporary such as CQuerySql() can be passed, and returns
    // the text its BuildSql wrote.
    std::u16string Sql(CSqlBuilder&& b, const CComVariant& arg)
    {
        std::u16string sql;
        b.BuildSql(sql, arg);
        return sql;
    }
    qeltest::TempDir dir;
    std::filesystem::path file;
    std::u16string path;
};

// Runs f and turns how it ended into text: the message of a CIRDBError, "COM error " plus the
// HRESULT's text for a _com_error, or "no error" when nothing was thrown; any other exception
// passes through.
std::string ErrorText(const std::function<void()>& f)
{
    try {
        f();
    } catch (const CIRDBError& e) {
        return e.what();
    } catch (const _com_error& e) {
        return "COM error " + qeltest::HResultText(e.Error());
    }
    return "no error";
}

TEST_F(Readers, StoredQueriesOfTypeTwoAndTheFiltersOfOne)
{
    CQryRecordset queries;
    ASSERT_TRUE(queries.OpenDatabase(path));
    queries.Execute(Sql(CQuerySql(), CComVariant(u"2")));
    std::vector<std::string> names;
    CQueryDesc desc;
    ASSERT_HR(S_OK, queries.MoveFirst());
    // Stops at the end or at the first row GetData does not take (any result but 1). Of the three
    // stored queries, only 1 and 2 are of type 2; query 3 is type 1, so it is left out.
    while (!queries.IsEOF() && queries.GetData(&desc) == 1) {
        names.push_back(win::WideToUtf8(std::u16string(desc.qryDesc)) + "#" + std::to_string(desc.qryID) + "/" +
                        std::to_string(desc.qryType));
        queries.MoveNext();
    }
    EXPECT_EQ((std::vector<std::string>{"Hot spots#1/2", "No filters#2/2"}), names);
    // Once at the end, GetData returns 0 rather than throwing, and moving on fails with E_FAIL.
    EXPECT_EQ(0, queries.GetData(&desc));  // at the end
    EXPECT_HR(E_FAIL, queries.MoveNext());

    CFltRecordset filters;
    ASSERT_TRUE(filters.OpenDatabase(path));
    // Query 1 holds two filters; only the first row read is checked.
    filters.Execute(Sql(CFilterSql(), CComVariant(1)));
    CQueryFilter f;
    ASSERT_HR(S_OK, filters.MoveFirst());
    ASSERT_EQ(1, filters.GetData(&f));
    EXPECT_EQ(1, f.fltID);
    EXPECT_EQ(1, f.fltQryID);
    EXPECT_EQ(4, f.fltType);
    EXPECT_EQ(u"Spot", std::u16string(f.fltLabel));
    EXPECT_EQ(u">", std::u16string(f.fltOp));
    EXPECT_EQ(u"50", std::u16string(f.fltValue));
    EXPECT_EQ(u"tblSpot.spotTemp > 50", std::u16string(f.fltSQL));

    // Query 2 has no filters, so its result is empty from the start, and MoveFirst on it fails
    // with E_FAIL.
    CFltRecordset none;
    ASSERT_TRUE(none.OpenDatabase(path));
    none.Execute(Sql(CFilterSql(), CComVariant(2)));
    EXPECT_TRUE(none.IsEOF());
    EXPECT_HR(E_FAIL, none.MoveFirst());
}

TEST_F(Readers, AnEmptyListOfStoredQueries)
{
    // Both type 2 rows are removed, leaving only query 3, which the statement does not select.
    adotest::Sql(file, "DELETE FROM tblQueryDesc WHERE qryType = 2");
    CQryRecordset queries;
    ASSERT_TRUE(queries.OpenDatabase(path));
    queries.Execute(Sql(CQuerySql(), CComVariant(u"2")));
    EXPECT_TRUE(queries.IsEOF());
    EXPECT_HR(E_FAIL, queries.MoveFirst());
}

TEST_F(Readers, AnImageRowWithEveryColumnAndEmptyTexts)
{
    CImageQuery q;
    // Image 1's row sets no irDesc, so the column is NULL and shows how a NULL text is read.
    ASSERT_TRUE(q.AddQueryFilter(u"tblIR.irID = 1", kFilterImage));
    std::u16string sql;
    q.BuildImageQuery(sql);
    CIRRecordset images;
    ASSERT_TRUE(images.OpenDatabase(path));
    images.Execute(sql);
    CIRRecord r;
    ASSERT_HR(S_OK, images.MoveFirst());
    ASSERT_EQ(1, images.GetData(&r));
    EXPECT_EQ(1, r.irID);
    EXPECT_EQ(1, r.irRptID);
    EXPECT_EQ(u"/img/IR1.img", std::u16string(r.irPath));
    EXPECT_EQ(u"12", std::u16string(r.irCameraLens));
    EXPECT_EQ(61.5, r.irMax);
    EXPECT_NE(nullptr, r.irDesc.m_str);  // NULL text reads as an empty text
    EXPECT_EQ(u"", std::u16string(r.irDesc));
}

TEST_F(Readers, OpenDatabaseFailsForAFileThatIsNotThere)
{
    CQryRecordset queries;
    // A failed open must not create the file as a side effect.
    EXPECT_FALSE(queries.OpenDatabase(win::Utf8ToWide((dir.path() / "gone.db").string())));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "gone.db"));
    EXPECT_TRUE(queries.OpenDatabase(path));
    // Opening twice on one reader succeeds.
    EXPECT_TRUE(queries.OpenDatabase(path));  // open again: the first connection closes
}

TEST_F(Readers, FailureTextsBeforeAStatementAndAfterAMismatchedOne)
{
    // Pairs each reader with a row of its own kind and the name its GetData puts in failure texts;
    // the texts of IsEOF, MoveFirst and MoveNext are the same for all three readers.
    struct Reader {
        std::function<std::unique_ptr<CIRDBRecordset>()> make;
        std::function<std::unique_ptr<CIRDBRow>()> row;
        const char* getData;
    } readers[] = {
        {[] { return std::make_unique<CQryRecordset>(); }, [] { return std::make_unique<CQueryDesc>(); }, "qryGetData"},
        {[] { return std::make_unique<CFltRecordset>(); }, [] { return std::make_unique<CQueryFilter>(); }, "fltGetData"},
        {[] { return std::make_unique<CIRRecordset>(); }, [] { return std::make_unique<CIRRecord>(); }, "irGetData"},
    };
    for (const Reader& k : readers) {
        SCOPED_TRACE(k.getData);
        std::unique_ptr<CIRDBRecordset> r = k.make();
        std::unique_ptr<CIRDBRow> row = k.row();
        EXPECT_EQ("qrysEOF: Recordset not created", ErrorText([&] { r->IsEOF(); }));
        EXPECT_EQ("fltMoveFirst: Recordset not created", ErrorText([&] { (void)r->MoveFirst(); }));
        EXPECT_EQ("fltMoveNext: Recordset not created", ErrorText([&] { (void)r->MoveNext(); }));
        EXPECT_EQ(std::string(k.getData) + ": Recordset not created", ErrorText([&] { r->GetData(row.get()); }));

        // A result without the reader's columns is closed as soon as it comes.
        ASSERT_TRUE(r->OpenDatabase(path));
        // No reader has lblID among its columns, so CheckFields gives 0 and the result is closed,
        // which changes every later failure from "not created" to "is closed".
        r->Execute(u"SELECT lblID FROM tblIRParLabel;");
        EXPECT_EQ(0, r->CheckFields());
        EXPECT_EQ("qrysEOF: Recordset is closed", ErrorText([&] { r->IsEOF(); }));
        EXPECT_EQ("fltMoveFirst: Recordset is closed", ErrorText([&] { (void)r->MoveFirst(); }));
        EXPECT_EQ("fltMoveNext: Recordset is closed", ErrorText([&] { (void)r->MoveNext(); }));
        EXPECT_EQ(std::string(k.getData) + ": Recordset is closed", ErrorText([&] { r->GetData(row.get()); }));
    }
}

TEST_F(Readers, CheckFieldsWantsEveryColumnOfTheReader)
{
    CFltRecordset filters;
    ASSERT_TRUE(filters.OpenDatabase(path));
    // fltQryID missing: the last of the seven.
    filters.Execute(u"SELECT fltType, fltLabel, fltOp, fltValue, fltSQL, fltID FROM tblQueryFilter;");
    EXPECT_EQ(0, filters.CheckFields());
    // Every column of the table gives all seven the reader needs.
    filters.Execute(u"SELECT * FROM tblQueryFilter;");
    EXPECT_EQ(1, filters.CheckFields());
}

TEST_F(Readers, ANullNumberFailsTheRowAndAStatementErrorIsACOMError)
{
    // A file made elsewhere, whose stored queries may hold NULL where a number belongs.
    const std::filesystem::path loose = dir.path() / "loose.db";
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_open(loose.c_str(), &db));
        // qryID is NULL while qryType is 2, so the statement still selects the row.
        sqlite3_exec(db, "CREATE TABLE tblQueryDesc (qryID INTEGER, qryType INTEGER, qryDesc TEXT);"
                         "INSERT INTO tblQueryDesc VALUES (NULL, 2, 'no id');",
                     nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    CQryRecordset queries;
    ASSERT_TRUE(queries.OpenDatabase(win::Utf8ToWide(loose.string())));
    queries.Execute(Sql(CQuerySql(), CComVariant(u"2")));
    CQueryDesc desc;
    ASSERT_HR(S_OK, queries.MoveFirst());
    // Reading that row throws a COM type mismatch instead of returning 0, so GetData's result
    // can't tell a NULL number apart from a row it refused.
    EXPECT_EQ("COM error " + qeltest::HResultText(DISP_E_TYPEMISMATCH), ErrorText([&] { queries.GetData(&desc); }));
    // A statement the file cannot answer (no filter table here) fails as a COM error.
    CFltRecordset filters;
    ASSERT_TRUE(filters.OpenDatabase(win::Utf8ToWide(loose.string())));
    // loose.db has no tblQueryFilter, so Execute throws DB_E_ERRORSINCOMMAND as a _com_error, not
    // as a CIRDBError.
    EXPECT_EQ("COM error " + qeltest::HResultText(DB_E_ERRORSINCOMMAND),
              ErrorText([&] { filters.Execute(Sql(CFilterSql(), CComVariant(1))); }));
}

}  // namespace
