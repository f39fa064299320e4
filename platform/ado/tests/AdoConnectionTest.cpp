// The Connection and Command as the image database's writer and reader use them: the one
// connection string they pass, read-only opening, transactions, statements run as text
// with values as parameters, and a file that is outside input: nothing but rows of the
// image database's tables can be reached through it.
#include <gtest/gtest.h>

#include "AdoTestSupport.h"

using namespace ADODB;
using namespace adotest;

namespace {

// Fixture that gives every test a fresh temporary folder holding one image database file. Its
// helpers call the raw interface methods, so a test can compare the returned HRESULT itself.
class AdoConnection : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Done in SetUp, so each test has the classes registered before it creates any object by
        // class or by program id.
        RegisterAdo();
        file = MakeImageDb(dir.path());
    }
    // Returns a Connection that has never been opened. The tests use it for the refused connection
    // strings and for calls on a closed connection.
    _ConnectionPtr Closed()
    {
        _ConnectionPtr c;
        EXPECT_HR(S_OK, c.CreateInstance(CLSID_Connection));
        return c;
    }
    // User and password are empty and the option is adOptionUnspecified, so only the connection
    // string decides what opens. The HRESULT of Open is returned, not asserted.
    HRESULT OpenWith(const _ConnectionPtr& c, std::u16string_view text)
    {
        CComBSTR cs(text), empty(u"");
        return c->Open(cs, empty, empty, adOptionUnspecified);
    }
    // Runs one statement as text and returns its HRESULT, whether it succeeded or failed.
    HRESULT Run(const _ConnectionPtr& c, std::u16string_view sql, long* affected = nullptr)
    {
        CComBSTR text(sql);
        CComVariant count;
        CComPtr<_Recordset> rs;
        const HRESULT hr = c->Execute(text, &count, adCmdText, &rs);
        // When the count does not come back as VT_I4, -2 is stored. No real count takes that
        // value, so a test can tell a missing count from 0 or -1.
        if (affected) *affected = count.vt == VT_I4 ? count.lVal : -2;
        return hr;
    }

    // Declared before file, which is a path inside this folder.
    qeltest::TempDir dir;
    std::filesystem::path file;
};

TEST_F(AdoConnection, ObjectsAreCreatedByClassAndByProgramId)
{
    // Each of the three program ids must resolve to a class that can be created in process and
    // answers IDispatch.
    for (const char16_t* progId : {u"ADODB.Connection", u"ADODB.Recordset", u"ADODB.Command"}) {
        CLSID clsid{};
        ASSERT_HR(S_OK, CLSIDFromProgID(progId, &clsid));
        CComPtr<IDispatch> object;
        EXPECT_HR(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                         reinterpret_cast<void**>(&object)));
    }
    CLSID clsid{};
    ASSERT_HR(S_OK, CLSIDFromProgID(u"ADODB.Connection", &clsid));
    // The Connection program id must map to the same class the tests create through
    // CLSID_Connection.
    EXPECT_EQ(CLSID_Connection, clsid);
}

TEST_F(AdoConnection, DataSourceIsEverythingUpToTheFinalSemicolon)
{
    // A folder and a file name holding ";", "=" and blanks are part of the path, not keys.
    const std::filesystem::path odd = dir.path() / "my reports; Mode=Read" / "db; Data Source=x.db";
    // The path holds ";", "=" and a second "Data Source=". Open succeeds only if the data source
    // is read as everything up to the last semicolon.
    std::filesystem::create_directories(odd.parent_path());
    std::filesystem::copy_file(file, odd);
    _ConnectionPtr c = Closed();
    ASSERT_HR(S_OK, OpenWith(c, ConnectionString(odd)));
    EXPECT_EQ(adStateOpen, c.GetState());
    EXPECT_HR(S_OK, Run(c, u"INSERT INTO tblQueryDesc (qryType, qryDesc) VALUES (2, 'odd')"));
    c.Close();
    EXPECT_EQ(adStateClosed, c.GetState());
    // Reading the copy in the odd folder directly shows that it, and not some other file, took the
    // insert.
    EXPECT_EQ(std::vector<std::string>{"odd"}, Sql(odd, "SELECT qryDesc FROM tblQueryDesc"));
}

// Each refused string differs from the accepted form in one way. A missing final ";", an extra
// Mode key, another provider, no provider, lowercase keys or an empty string give E_INVALIDARG. A
// string of the right shape that names an empty path, a missing file, a URI asking for mode=rwc,
// or a folder gives E_FAIL.
TEST_F(AdoConnection, AnyOtherConnectionStringIsRefusedAndNoFileIsCreated)
{
    const std::u16string path = win::Utf8ToWide(file.string());
    const std::u16string missing = win::Utf8ToWide((dir.path() / "missing.db").string());
    struct Case {
        std::u16string text;
        HRESULT expected;
    } cases[] = {
        {u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path, E_INVALIDARG},  // no final ";"
        {u"Provider=Microsoft.Jet.OLEDB.4.0;Mode=Read;Data Source=" + path + u";", E_INVALIDARG},
        {u"Provider=SQLOLEDB;Data Source=" + path + u";", E_INVALIDARG},
        {u"Data Source=" + path + u";", E_INVALIDARG},
        {u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=;", E_FAIL},  // an empty path names no file
        {u"provider=microsoft.jet.oledb.4.0;data source=" + path + u";", E_INVALIDARG},
        {u"", E_INVALIDARG},
        {u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + missing + u";", E_FAIL},
        {u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=file:" + missing + u"?mode=rwc;", E_FAIL},
        {u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + win::Utf8ToWide(dir.path().string()) + u";", E_FAIL},
    };
    for (const Case& k : cases) {
        _ConnectionPtr c = Closed();
        SCOPED_TRACE(win::WideToUtf8(k.text));
        EXPECT_HR(k.expected, OpenWith(c, k.text));
        // A refused open must leave the connection closed, whatever the reason.
        EXPECT_EQ(adStateClosed, c.GetState());
    }
    // After all ten cases the folder still holds only the one database file. So no failed open,
    // not even the mode=rwc URI, created a file.
    EXPECT_EQ(std::vector<std::filesystem::path>{file},
              std::vector<std::filesystem::path>(std::filesystem::directory_iterator(dir.path()), {}));
}

TEST_F(AdoConnection, AFileThatIsNotADatabaseDoesNotOpen)
{
    const std::filesystem::path text = dir.path() / "notes.db";
    // The file has the same extension as a database and some content, so only what is inside it
    // can make the open fail.
    std::ofstream(text) << "not a database, only some words that go on long enough to fill a header page";
    _ConnectionPtr c = Closed();
    EXPECT_HR(E_FAIL, OpenWith(c, ConnectionString(text)));
    EXPECT_EQ(adStateClosed, c.GetState());
}

TEST_F(AdoConnection, ReadOnlyModeReadsAndRefusesEveryWrite)
{
    // The row is written directly before opening, so the read-only connection has something to
    // read.
    Sql(file, "INSERT INTO tblIR (irRptID, irPath) VALUES (1, 'a.img')");
    _ConnectionPtr c = Connect(file, adModeRead);
    long mode = 0;
    ASSERT_HR(S_OK, c->get_Mode(&mode));
    EXPECT_EQ(adModeRead, mode);
    // The mode cannot change while the connection is open, so the read-only state holds for the
    // connection's whole life.
    EXPECT_HR(adErrObjectOpen, c->put_Mode(adModeReadWrite));
    _RecordsetPtr rs = c.Execute(u"SELECT irPath FROM tblIR");
    EXPECT_EQ("a.img", Text(rs.GetCollect(0L)));
    // An insert, an update and the Jet form of delete are each refused with
    // DB_SEC_E_PERMISSIONDENIED.
    for (const char16_t* write : {u"INSERT INTO tblIR (irRptID) VALUES (2)", u"UPDATE tblIR SET irPath = 'b'",
                                  u"DELETE * FROM tblIR"}) {
        SCOPED_TRACE(win::WideToUtf8(write));
        EXPECT_HR(DB_SEC_E_PERMISSIONDENIED, Run(c, write));
    }
    // A table opened to add rows cannot add one either.
    _RecordsetPtr table;
    ASSERT_HR(S_OK, table.CreateInstance(CLSID_Recordset));
    // The table is opened keyset and optimistic, a cursor that could add rows, yet AddNew is still
    // refused.
    table.Open(CComVariant(u"tblIR"), CComVariant(static_cast<IDispatch*>(c.GetInterfacePtr())), adOpenKeyset,
               adLockOptimistic, adCmdTable);
    EXPECT_HR(DB_SEC_E_PERMISSIONDENIED, table->AddNew(CComVariant(u"irRptID"), CComVariant(3)));
    // The count is still 1, so none of the refused writes reached the file.
    EXPECT_EQ(std::vector<std::string>{"1"}, Sql(file, "SELECT count(*) FROM tblIR"));
}

TEST_F(AdoConnection, TransactionsCommitAndRollBack)
{
    _ConnectionPtr c = Connect(file);
    // The first BeginTrans reports level 1. A second one while that is open gives
    // adErrFeatureNotAvailable, so transactions do not nest.
    EXPECT_EQ(1, c.BeginTrans());
    long level = 0;
    EXPECT_HR(adErrFeatureNotAvailable, c->BeginTrans(&level));
    ASSERT_HR(S_OK, Run(c, u"INSERT INTO tblReport (rptFileName) VALUES ('rolled back')"));
    c.RollbackTrans();
    c.BeginTrans();
    ASSERT_HR(S_OK, Run(c, u"INSERT INTO tblReport (rptFileName) VALUES ('kept')"));
    c.CommitTrans();
    // CommitTrans with no transaction open gives adErrFeatureNotAvailable.
    EXPECT_HR(adErrFeatureNotAvailable, c->CommitTrans());
    // Closing in the middle of a transaction keeps nothing of it.
    c.BeginTrans();
    ASSERT_HR(S_OK, Run(c, u"INSERT INTO tblReport (rptFileName) VALUES ('open at close')"));
    c.Close();
    // Only the row committed between the rollback and the close is in the file.
    EXPECT_EQ(std::vector<std::string>{"kept"}, Sql(file, "SELECT rptFileName FROM tblReport"));
}

TEST_F(AdoConnection, ATransactionTheDatabaseRollsBackItselfRefusesEverythingUntilItIsEnded)
{
    // A spot of image 99 makes the database give up the whole transaction, as a full disk
    // or an I/O error does.
    Sql(file, "CREATE TRIGGER tFull BEFORE INSERT ON tblSpot WHEN NEW.spotIRID = 99 "
              "BEGIN SELECT RAISE(ROLLBACK, 'disk full'); END;");
    _ConnectionPtr c = Connect(file);
    // The same abort runs twice, ended once by commit and once by rollback. The second pass also
    // checks that the first left nothing behind.
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "commit" : "rollback");
        c.BeginTrans();
        ASSERT_HR(S_OK, Run(c, u"INSERT INTO tblReport (rptFileName) VALUES ('before')"));
        EXPECT_TRUE(FAILED(Run(c, u"INSERT INTO tblSpot (spotIRID) VALUES (99)")));
        // Nothing more runs in what is no transaction any more: not a write, which would
        // be kept on its own, and not a read of what is gone.
        EXPECT_HR(XACT_E_ABORTED, Run(c, u"INSERT INTO tblReport (rptFileName) VALUES ('after')"));
        // A read is refused as well as a write once the database has rolled back on its own.
        EXPECT_HR(XACT_E_ABORTED, Run(c, u"SELECT rptFileName FROM tblReport"));
        _RecordsetPtr table;
        ASSERT_HR(S_OK, table.CreateInstance(CLSID_Recordset));
        table.Open(CComVariant(u"tblIR"), CComVariant(static_cast<IDispatch*>(c.GetInterfacePtr())), adOpenKeyset,
                   adLockOptimistic, adCmdTable);
        // AddNew through a table cursor is refused the same way as text statements.
        EXPECT_HR(XACT_E_ABORTED, table->AddNew(CComVariant(u"irRptID"), CComVariant(3)));
        // Committing says the transaction is lost; rolling back is done already. Either
        // ends it.
        if (commit)
            EXPECT_HR(XACT_E_ABORTED, c->CommitTrans());
        else
            EXPECT_HR(S_OK, c->RollbackTrans());
        // After either ending no transaction is open, so a further commit is the no-transaction
        // error.
        EXPECT_HR(adErrFeatureNotAvailable, c->CommitTrans());
        // The 'before' row is gone, and tblIR got nothing from the refused AddNew.
        EXPECT_EQ(std::vector<std::string>{"0"}, Sql(file, "SELECT count(*) FROM tblReport"));
        EXPECT_EQ(std::vector<std::string>{"0"}, Sql(file, "SELECT count(*) FROM tblIR"));
    }
    // The connection goes on: a new transaction commits, and a failure that leaves the
    // transaction standing costs only its own statement.
    c.BeginTrans();
    ASSERT_HR(S_OK, Run(c, u"INSERT INTO tblReport (rptFileName) VALUES ('kept')"));
    // A constraint failure ends only its own statement. The transaction stays open, and the commit
    // keeps both other rows.
    EXPECT_HR(DB_E_INTEGRITYVIOLATION, Run(c, u"INSERT INTO tblReport (rptID) VALUES (1)"));
    ASSERT_HR(S_OK, Run(c, u"INSERT INTO tblReport (rptFileName) VALUES ('kept too')"));
    c.CommitTrans();
    EXPECT_EQ((std::vector<std::string>{"kept", "kept too"}),
              Sql(file, "SELECT rptFileName FROM tblReport ORDER BY rptID"));
    // Without a transaction a failing statement changes nothing else either.
    EXPECT_TRUE(FAILED(Run(c, u"INSERT INTO tblSpot (spotIRID) VALUES (99)")));
    EXPECT_HR(S_OK, Run(c, u"INSERT INTO tblSpot (spotIRID) VALUES (1)"));
}

TEST_F(AdoConnection, JetDeleteStarAndOneStatementPerCall)
{
    Sql(file, "INSERT INTO tblSpot (spotIRID) VALUES (7); INSERT INTO tblSpot (spotIRID) VALUES (7);"
              "INSERT INTO tblSpot (spotIRID) VALUES (8);");
    _ConnectionPtr c = Connect(file);
    long affected = 0;
    // The Jet form "DELETE *" is accepted, and the count reports both rows of image 7.
    EXPECT_HR(S_OK, Run(c, u"DELETE * FROM tblSpot WHERE spotIRID = 7", &affected));
    EXPECT_EQ(2, affected);
    // Lowercase, tabs, a newline, blanks around the statement and one trailing ";" are still
    // accepted as one statement.
    EXPECT_HR(S_OK, Run(c, u"  delete\t*\nfrom tblSpot WHERE spotIRID = 8;  ", &affected));
    EXPECT_EQ(1, affected);
    // Whatever follows the first statement fails the call; the first does not run either.
    Sql(file, "INSERT INTO tblSpot (spotIRID) VALUES (9)");
    EXPECT_HR(DB_E_ERRORSINCOMMAND, Run(c, u"DELETE FROM tblSpot; DELETE FROM tblIR"));
    EXPECT_HR(DB_E_ERRORSINCOMMAND, Run(c, u"DELETE FROM tblSpot; -- and a comment"));
    // Blanks alone are not a statement and fail like a second statement or a trailing comment.
    EXPECT_HR(DB_E_ERRORSINCOMMAND, Run(c, u"   "));
    EXPECT_EQ(std::vector<std::string>{"1"}, Sql(file, "SELECT count(*) FROM tblSpot"));
}

TEST_F(AdoConnection, OnlyRowsOfTheImageDatabaseTablesCanBeReached)
{
    _ConnectionPtr c = Connect(file);
    const char16_t* refused[] = {
        u"ATTACH DATABASE 'other.db' AS other",
        u"PRAGMA writable_schema = 1",
        u"SELECT * FROM pragma_table_info('tblIR')",
        u"SELECT sql FROM sqlite_schema",
        u"SELECT name FROM sqlite_master",
        u"CREATE TABLE tblNew (x)",
        u"DROP TABLE tblIso",
        u"ALTER TABLE tblIR ADD COLUMN extra",
        u"CREATE TEMP TABLE scratch (x)",
        u"CREATE INDEX idxMore ON tblIR (irPath)",
        u"SELECT load_extension('x')",
        u"SELECT sqlite_version()",
        u"SELECT randomblob(10)",
        u"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) SELECT x FROM n",
        u"VACUUM INTO 'copy.db'",
        u"SAVEPOINT sp",
    };
    for (const char16_t* sql : refused) {
        const HRESULT hr = Run(c, sql);
        EXPECT_TRUE(FAILED(hr)) << win::WideToUtf8(sql);
    }
    // The files named by ATTACH and VACUUM INTO were never created.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "other.db"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "copy.db"));
    // Read directly from the file, there are still 12 tables named with the tbl prefix, so the
    // DROP and CREATE had no effect.
    EXPECT_EQ(std::vector<std::string>{"12"}, Sql(file, "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name LIKE 'tbl%'"));
    // The plain functions a condition may use still work.
    _RecordsetPtr rs = c.Execute(u"SELECT upper('a') || lower('B'), abs(-2), round(2.5), coalesce(NULL, 3)");
    // Only the first column is checked, but the other functions in the row must also be allowed
    // for Execute to succeed at all.
    EXPECT_EQ("Ab", Text(rs.GetCollect(0L)));
}

TEST_F(AdoConnection, TheAuthorizerLogOfAJoinShowsReadsOnly)
{
    _ConnectionPtr c = Connect(file, adModeRead);
    // Cleared first, so the log holds only what this one join touched.
    ClearLog(c);
    c.Execute(u"SELECT DISTINCT IR.irID FROM ((tblIR AS IR) INNER JOIN (tblIR AS IRS INNER JOIN tblSpot AS SP ON "
              u"IRS.irID = SP.spotIRID) ON IR.irID = IRS.irID) WHERE (SP.spotTemp > 50);");
    const std::string log = Log(c);
    EXPECT_NE(std::string::npos, log.find("READ tblSpot.spotTemp\n")) << log;
    std::istringstream lines(log);
    // Every line is either SELECT or a READ of a tbl table's column. The aliases and nested joins
    // resolve to the real tables, and nothing else is touched.
    for (std::string line; std::getline(lines, line);)
        EXPECT_TRUE(line.rfind("READ tbl", 0) == 0 || line == "SELECT") << line;
}

TEST_F(AdoConnection, CursorLocationDecidesWhetherAForwardOnlyResultKnowsItsCount)
{
    Sql(file, "INSERT INTO tblQueryDesc (qryType, qryDesc) VALUES (2, 'a'), (2, 'b'), (1, 'c')");
    _ConnectionPtr c = Connect(file);
    long location = 0;
    ASSERT_HR(S_OK, c->get_CursorLocation(&location));
    EXPECT_EQ(adUseServer, location);
    // With the default server location, a forward-only result cannot tell its count and gives -1.
    EXPECT_EQ(-1, c.Execute(u"SELECT qryID FROM tblQueryDesc WHERE qryType = 2").GetRecordCount());
    c.PutCursorLocation(adUseClient);
    // With the client location the rows are counted, and two rows have type 2.
    EXPECT_EQ(2, c.Execute(u"SELECT qryID FROM tblQueryDesc WHERE qryType = 2").GetRecordCount());
    // 7 is not a known cursor location and is refused.
    EXPECT_HR(adErrInvalidArgument, c->put_CursorLocation(7));
}

TEST_F(AdoConnection, CommandRunsTextWithValuesAsParameters)
{
    Sql(file, "INSERT INTO tblIR (irRptID) VALUES (1); INSERT INTO tblIR (irRptID) VALUES (1);");
    _ConnectionPtr c = Connect(file);
    _CommandPtr cmd;
    ASSERT_HR(S_OK, cmd.CreateInstance(CLSID_Command));
    cmd.PutRefActiveConnection(c);
    cmd.PutCommandText(u"UPDATE tblIR SET irPath = ? WHERE irID = 2");
    cmd.PutCommandType(adCmdText);
    // A path with a quote and what would end a statement stays one value.
    const CComVariant path(u"D:\\Db\\O'Neil; DROP TABLE tblIR\\IR2.img");
    // One input parameter is bound to the single "?" marker.
    cmd.GetParameters().Append(cmd.CreateParameter(u"path", adVarWChar, adParamInput, 255, path));
    CComVariant affected;
    // adExecuteNoRecords asks for no recordset, and the count comes back as one row changed.
    cmd.Execute(&affected, nullptr, adCmdText | adExecuteNoRecords);
    EXPECT_EQ(1, affected.lVal);
    // The first row stays NULL, shown as '<null>'. The second holds the whole text, quote and
    // semicolon included, and the table still exists.
    EXPECT_EQ((std::vector<std::string>{"<null>", "D:\\Db\\O'Neil; DROP TABLE tblIR\\IR2.img"}),
              Sql(file, "SELECT ifnull(irPath, '<null>') FROM tblIR ORDER BY irID"));

    // Values given to Execute take the place of the collection's, in order.
    cmd.PutCommandText(u"SELECT irID FROM tblIR WHERE irRptID = ? AND irID > ?");
    // These two values replace the appended parameter for this call. irRptID = 1 and irID > 1
    // select only row 2.
    Array values({CComVariant(1), CComVariant(1)});
    // The client location makes GetRecordCount report 1 rather than -1.
    c.PutCursorLocation(adUseClient);
    _RecordsetPtr rs = cmd.Execute(nullptr, &values, adCmdText);
    EXPECT_EQ(1, rs.GetRecordCount());
    // The field is found by a name that differs in case from the column.
    EXPECT_EQ("2", Text(rs.GetCollect(u"irid")));
    // One value too few or too many is an error, not a NULL.
    CComVariant one(1);
    CComPtr<_Recordset> none;
    // One value for two markers gives DB_E_PARAMNOTOPTIONAL, and three values give the same error.
    EXPECT_HR(DB_E_PARAMNOTOPTIONAL, cmd->Execute(nullptr, &one, adCmdText, &none));
    Array three({CComVariant(1), CComVariant(1), CComVariant(1)});
    EXPECT_HR(DB_E_PARAMNOTOPTIONAL, cmd->Execute(nullptr, &three, adCmdText, &none));
}

TEST_F(AdoConnection, CallsOnAClosedConnectionFail)
{
    _ConnectionPtr c = Closed();
    long level = 0;
    // On a connection never opened, BeginTrans and Close both give adErrObjectClosed.
    EXPECT_HR(adErrObjectClosed, c->BeginTrans(&level));
    EXPECT_HR(adErrObjectClosed, c->Close());
    CComBSTR sql(u"SELECT 1");
    CComPtr<_Recordset> rs;
    // Execute gives adErrInvalidConnection instead.
    EXPECT_HR(adErrInvalidConnection, c->Execute(sql, nullptr, adCmdText, &rs));
    _CommandPtr cmd;
    ASSERT_HR(S_OK, cmd.CreateInstance(CLSID_Command));
    cmd.PutCommandText(u"SELECT 1");
    // A Command given no active connection fails with the same error as Execute on the closed
    // connection.
    EXPECT_HR(adErrInvalidConnection, cmd->Execute(nullptr, nullptr, adCmdText, &rs));
}

}  // namespace
