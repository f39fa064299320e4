// The Recordset as the image database's writer and reader use it: tables opened to add
// rows (a first column, then one update per column), statements read with their values,
// moves and counts, Requery, and NULL that no number converts from.
#include <gtest/gtest.h>

#include "AdoTestSupport.h"

using namespace ADODB;
using namespace adotest;

namespace {

class AdoRecordset : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterAdo();
        file = MakeImageDb(dir.path());
        c = Connect(file);
    }
    // Opens a table by name (adCmdTable) with a keyset cursor. The lock defaults to optimistic so
    // that rows can be added; AReadOnlyRecordsetTakesNoValue passes adLockReadOnly to see writes
    // refused.
    _RecordsetPtr OpenTable(const char16_t* table, long lock = adLockOptimistic)
    {
        _RecordsetPtr rs;
        EXPECT_HR(S_OK, rs.CreateInstance(CLSID_Recordset));
        rs.Open(CComVariant(table), Conn(), adOpenKeyset, lock, adCmdTable);
        return rs;
    }
    // Like OpenTable, but for SQL text, with the caller choosing the cursor type and the lock
    // always optimistic.
    _RecordsetPtr OpenText(const char16_t* sql, long cursor = adOpenKeyset)
    {
        _RecordsetPtr rs;
        EXPECT_HR(S_OK, rs.CreateInstance(CLSID_Recordset));
        rs.Open(CComVariant(sql), Conn(), cursor, adLockOptimistic, adCmdText);
        return rs;
    }
    // The connection reaches Open as an IDispatch held in a VARIANT, the form Open's connection
    // argument takes here.
    CComVariant Conn() const { return CComVariant(static_cast<IDispatch*>(c.GetInterfacePtr())); }
    // Sets one field of the current record and writes it at once with an argument-less Update, one
    // update per column. It returns the first failing HRESULT, so a test can tell a failed lookup
    // or conversion (get_Item, put_Value) from a row the table refuses (Update).
    HRESULT Put(const _RecordsetPtr& rs, const char16_t* column, const CComVariant& value)
    {
        FieldPtr f;
        FieldsPtr fields = rs.GetFields();
        HRESULT hr = fields->get_Item(CComVariant(column), &f);
        if (FAILED(hr)) return hr;
        hr = f->put_Value(value);
        if (FAILED(hr)) return hr;
        return rs->Update(Missing(), Missing());
    }

    // Members are destroyed in reverse order, so the connection c goes before the temporary folder
    // that holds its file.
    qeltest::TempDir dir;
    std::filesystem::path file;
    _ConnectionPtr c;
};

TEST_F(AdoRecordset, ATableOpenedByNameHasItsColumnsAndReadsNoRow)
{
    // The rows go in past the objects under test. The recordset below still reads no row and
    // counts 0, though the table holds two.
    Sql(file, "INSERT INTO tblIso (isoIRID) VALUES (1), (2)");
    ClearLog(c);
    _RecordsetPtr rs = OpenTable(u"tblIso");
    // Columns are indexed from 0, so item 1 is the second column.
    EXPECT_EQ(4, rs.GetFields().GetCount());
    EXPECT_EQ(u"isoLabel", rs.GetFields().GetItem(1L).GetName());
    EXPECT_TRUE(rs.GetadoEOF());
    EXPECT_EQ(0, rs.GetRecordCount());
    long type = 0;
    // The upper-case name still finds the column.
    ASSERT_HR(S_OK, rs.GetFields().GetItem(u"ISOTEMP")->get_Type(&type));
    EXPECT_EQ(adDouble, type);
    _RecordsetPtr missing;
    ASSERT_HR(S_OK, missing.CreateInstance(CLSID_Recordset));
    // An unknown table fails as an error in the command.
    EXPECT_HR(DB_E_ERRORSINCOMMAND, missing->Open(CComVariant(u"tblNothing"), Conn(), adOpenKeyset, adLockOptimistic, adCmdTable));
    // The database's own schema table is refused as a permission error, not opened as a table.
    EXPECT_HR(DB_SEC_E_PERMISSIONDENIED,
              missing->Open(CComVariant(u"sqlite_schema"), Conn(), adOpenKeyset, adLockOptimistic, adCmdTable));
}

TEST_F(AdoRecordset, AddNewWithTheFirstColumnThenOneUpdatePerColumn)
{
    _RecordsetPtr rs = OpenTable(u"tblIR");
    rs.AddNew(CComVariant(u"irRptID"), CComVariant(4));
    // The key the database gave is there at once, and in the file.
    const CComVariant id = rs.GetCollect(u"irID");
    ASSERT_EQ(VT_I4, id.vt);
    // The first key given in an empty table is 1.
    EXPECT_EQ(1, id.lVal);
    EXPECT_HR(S_OK, Put(rs, u"irDate", CComVariant(u"12/15/2026")));
    // A value that does not fit its column fails that column alone.
    EXPECT_HR(adErrDataConversion, Put(rs, u"irSecCnt", CComVariant(u"not a number")));
    EXPECT_HR(S_OK, Put(rs, u"irMax", CComVariant(37.5)));
    // A value the table refuses, too: the staged value goes, the row keeps the rest.
    EXPECT_HR(DB_E_INTEGRITYVIOLATION, Put(rs, u"irZoom", Null()));
    EXPECT_HR(S_OK, Put(rs, u"irZoom", CComVariant(2.0)));
    EXPECT_EQ("12/15/2026", Text(rs.GetCollect(u"irDate")));
    // irSecCnt reads 0 because its failed Put stored nothing. irZoom holds its second Put, so the
    // one row is 1|4|12/15/2026|0|37.5|2.0.
    EXPECT_EQ((std::vector<std::string>{"1|4|12/15/2026|0|37.5|2.0"}),
              Sql(file, "SELECT irID || '|' || irRptID || '|' || irDate || '|' || irSecCnt || '|' || irMax || '|' || irZoom FROM tblIR"));
}

TEST_F(AdoRecordset, AnEmptyNewRecordIsInsertedByItsFirstUpdate)
{
    _RecordsetPtr rs = OpenTable(u"tblIR");
    // AddNew with no arguments only stages a record: the file still counts 0 rows until a field is
    // written.
    rs.AddNew();
    EXPECT_EQ(VT_NULL, rs.GetCollect(u"irID").vt);  // not written yet
    EXPECT_EQ(std::vector<std::string>{"0"}, Sql(file, "SELECT count(*) FROM tblIR"));
    // This first Update inserts the row, and the record then reads back its key and the columns'
    // defaults.
    EXPECT_HR(S_OK, Put(rs, u"irRptID", CComVariant(9)));
    EXPECT_EQ(1, rs.GetCollect(u"irID").lVal);
    EXPECT_EQ(0.0, rs.GetCollect(u"irMax").dblVal);  // the column's default, read back
    // Requery reads the table again and finds no row, though the file now holds the one with
    // irRptID 9.
    rs.Requery();
    EXPECT_TRUE(rs.GetadoEOF());
    EXPECT_EQ(std::vector<std::string>{"9"}, Sql(file, "SELECT irRptID FROM tblIR"));
}

TEST_F(AdoRecordset, ARecordThatCannotBeAddedTakesNoFurtherColumn)
{
    Sql(file, "INSERT INTO tblIR (irRptID) VALUES (1)");
    _RecordsetPtr rs = OpenText(u"SELECT * FROM tblIR");
    // A NULL the table refuses in irRptID fails AddNew itself, leaving the file with its one
    // earlier row.
    EXPECT_HR(DB_E_INTEGRITYVIOLATION, rs->AddNew(CComVariant(u"irRptID"), Null()));
    // The recordset stands at its end: a value set now reaches no other record.
    EXPECT_TRUE(rs.GetadoEOF());
    FieldPtr f = rs.GetFields().GetItem(u"irPath");
    // Both the staged value and the Update fail, so irPath of the existing row stays NULL.
    EXPECT_HR(adErrNoCurrentRecord, f->put_Value(CComVariant(u"elsewhere")));
    EXPECT_HR(adErrNoCurrentRecord, rs->Update(Missing(), Missing()));
    EXPECT_EQ(std::vector<std::string>{"1|<null>"}, Sql(file, "SELECT irRptID || '|' || ifnull(irPath, '<null>') FROM tblIR"));
}

TEST_F(AdoRecordset, RequeryFindsAReportAddedThroughAParameterisedLookup)
{
    // The apostrophe and semicolon reach the database as parameter data, never as SQL text, and
    // must come back unchanged.
    const std::u16string name = u"/home/o'neil/Reports/Roof; North.doc";
    _CommandPtr cmd;
    ASSERT_HR(S_OK, cmd.CreateInstance(CLSID_Command));
    cmd.PutRefActiveConnection(c);
    cmd.PutCommandText(u"SELECT * FROM tblReport WHERE rptFileName = ?");
    cmd.PutCommandType(adCmdText);
    cmd.GetParameters().Append(cmd.CreateParameter(u"name", adVarWChar, adParamInput, 255, CComVariant(CComBSTR(name))));
    _RecordsetPtr rs;
    ASSERT_HR(S_OK, rs.CreateInstance(CLSID_Recordset));
    // The command is the source and the connection argument is Missing, so the recordset runs on
    // the command's connection.
    rs.Open(CComVariant(static_cast<IDispatch*>(cmd.GetInterfacePtr())), Missing(), adOpenKeyset, adLockOptimistic, adCmdText);
    EXPECT_TRUE(rs.GetadoEOF());
    rs.AddNew(CComVariant(u"rptFileName"), CComVariant(CComBSTR(name)));
    EXPECT_HR(S_OK, Put(rs, u"rptSecCnt", CComVariant(1700000000)));
    // Requery runs the parameterised statement again, and it now finds the row added through this
    // recordset.
    rs.Requery();
    ASSERT_FALSE(rs.GetadoEOF());
    EXPECT_EQ(1, rs.GetRecordCount());
    EXPECT_EQ(1, rs.GetCollect(u"rptID").lVal);
    EXPECT_EQ(1700000000, rs.GetCollect(u"rptSecCnt").lVal);

    // Text compares without regard to case, as the file name is looked up.
    Sql(file, "INSERT INTO tblReport (rptFileName) VALUES ('other')");
    _RecordsetPtr again;
    ASSERT_HR(S_OK, again.CreateInstance(CLSID_Recordset));
    cmd.PutCommandText(u"SELECT rptID FROM tblReport WHERE rptFileName = ?");
    CComVariant upper(CComBSTR(u"/HOME/O'NEIL/REPORTS/ROOF; NORTH.DOC"));
    c.PutCursorLocation(adUseClient);
    // The upper-case name is the parameter value; a count of 1 shows that it matched the stored
    // name and not the row 'other'.
    _RecordsetPtr found = cmd.Execute(nullptr, &upper, adCmdText);
    EXPECT_EQ(1, found.GetRecordCount());
}

TEST_F(AdoRecordset, KeysAreNeverReused)
{
    _RecordsetPtr rs = OpenTable(u"tblIR");
    rs.AddNew(CComVariant(u"irRptID"), CComVariant(1));
    rs.AddNew(CComVariant(u"irRptID"), CComVariant(1));
    // Deleting key 2 leaves the highest key given so far at 2.
    c.Execute(u"DELETE * FROM tblIR WHERE irID = 2");
    rs.AddNew(CComVariant(u"irRptID"), CComVariant(1));
    // Keys 1 and 2 were given, and 2 was deleted; the next row gets 3, not 2 again.
    EXPECT_EQ(3, rs.GetCollect(u"irID").lVal);
}

TEST_F(AdoRecordset, NullReadsAsNullFromWhichNoNumberConverts)
{
    // Only spotIRID and spotLabel are given, and all three columns read below come back as
    // VT_NULL.
    Sql(file, "INSERT INTO tblSpot (spotIRID, spotLabel) VALUES (1, NULL)");
    _RecordsetPtr rs = OpenText(u"SELECT spotTemp, spotLabel, spotX FROM tblSpot");
    // Columns are read by position: spotTemp, spotLabel, spotX.
    for (long column : {0L, 1L, 2L}) {
        const CComVariant v = rs.GetCollect(column);
        EXPECT_EQ(VT_NULL, v.vt);
        CComVariant n;
        EXPECT_TRUE(FAILED(VariantChangeType(&n, &v, 0, VT_I4))) << column;
        EXPECT_TRUE(FAILED(VariantChangeType(&n, &v, 0, VT_R8))) << column;
    }
}

TEST_F(AdoRecordset, ValuesComeBackInTheirTypes)
{
    // irDesc is given as UTF-8 bytes and is read back below as one UTF-16 character.
    Sql(file, "INSERT INTO tblIR (irRptID, irPath, irMax, irSecCnt, irDesc) VALUES "
              "(1, 'D:\\Db\\IR1.img', 31.25, 1700000000, 'caf\xc3\xa9')");
    // For irID 1 the last column is 5000000000, past the long maximum of 2147483647.
    _RecordsetPtr rs = OpenText(u"SELECT irRptID, irPath, irMax, irSecCnt, irDesc, irID * 5000000000 FROM tblIR");
    EXPECT_EQ(VT_I4, rs.GetCollect(0L).vt);
    EXPECT_EQ(u"D:\\Db\\IR1.img", std::u16string(rs.GetCollect(1L).bstrVal));
    EXPECT_EQ(VT_R8, rs.GetCollect(2L).vt);
    EXPECT_EQ(31.25, rs.GetCollect(2L).dblVal);
    EXPECT_EQ(1700000000, rs.GetCollect(3L).lVal);
    EXPECT_EQ(u"caf\u00e9", std::u16string(rs.GetCollect(4L).bstrVal));
    // Past 32 bits no long comes out of it.
    const CComVariant big = rs.GetCollect(5L);
    CComVariant n;
    EXPECT_TRUE(FAILED(VariantChangeType(&n, &big, 0, VT_I4)));
}

TEST_F(AdoRecordset, EveryRecordKeepsItsOwnValuesWhileOthersAreAddedAndWritten)
{
    Sql(file, "INSERT INTO tblQueryDesc (qryType, qryDesc) VALUES (2, 'first query'), (3, NULL), (2, 'third query')");
    _RecordsetPtr rs = OpenText(u"SELECT * FROM tblQueryDesc");
    // The fourth record is written by the Put below; the fifth gets only qryDesc, and its qryType
    // reads 0 in the loop.
    rs.AddNew(CComVariant(u"qryDesc"), CComVariant(u"added fourth"));
    EXPECT_HR(S_OK, Put(rs, u"qryType", CComVariant(4)));
    rs.AddNew(CComVariant(u"qryDesc"), CComVariant(u"added fifth"));
    // A record not the last one written again, and a new one left unwritten.
    ASSERT_HR(S_OK, rs->MovePrevious());
    EXPECT_HR(S_OK, Put(rs, u"qryDesc", CComVariant(u"fourth, rewritten")));
    // This empty record is never written. It is absent from the walk below, which sees five
    // records, and from the count of 5.
    rs.AddNew();
    ASSERT_HR(S_OK, rs->MoveFirst());
    std::vector<std::string> seen;
    for (; !rs.GetadoEOF(); rs.MoveNext()) {
        const CComVariant desc = rs.GetCollect(u"qryDesc");
        seen.push_back(std::to_string(rs.GetCollect(u"qryType").lVal) + " " +
                       (desc.vt == VT_NULL ? std::string("<null>") : Text(desc)));
    }
    EXPECT_EQ((std::vector<std::string>{"2 first query", "3 <null>", "2 third query", "4 fourth, rewritten",
                                        "0 added fifth"}),
              seen);
    EXPECT_EQ(5, rs.GetRecordCount());
}

TEST_F(AdoRecordset, MovesCountsAndTheirEnds)
{
    Sql(file, "INSERT INTO tblQueryDesc (qryType, qryDesc) VALUES (2, 'a'), (2, 'b'), (2, 'c')");
    _RecordsetPtr rs = OpenText(u"SELECT qryDesc FROM tblQueryDesc ORDER BY qryID");
    // The count is known as soon as the statement is opened, before any move.
    EXPECT_EQ(3, rs.GetRecordCount());
    std::string seen;
    for (rs.MoveFirst(); !rs.GetadoEOF(); rs.MoveNext()) seen += Text(rs.GetCollect(0L));
    EXPECT_EQ("abc", seen);
    // Past the last record, both a further move and a field read fail with no current record.
    EXPECT_HR(adErrNoCurrentRecord, rs->MoveNext());
    CComVariant v;
    FieldPtr f = rs.GetFields().GetItem(0L);
    EXPECT_HR(adErrNoCurrentRecord, f->get_Value(&v));
    ASSERT_HR(S_OK, rs->MoveLast());
    EXPECT_EQ("c", Text(rs.GetCollect(0L)));
    ASSERT_HR(S_OK, rs->MovePrevious());
    EXPECT_EQ("b", Text(rs.GetCollect(0L)));

    // An empty result stands at both EOF and BOF, and MoveFirst fails.
    _RecordsetPtr empty = OpenText(u"SELECT qryDesc FROM tblQueryDesc WHERE qryType = 9");
    EXPECT_EQ(0, empty.GetRecordCount());
    EXPECT_TRUE(empty.GetadoEOF());
    EXPECT_TRUE(empty.GetBOF());
    EXPECT_HR(adErrNoCurrentRecord, empty->MoveFirst());
    FieldPtr none;
    // Only qryDesc was selected, so qryID is not found, nor is position 5 of a single column.
    EXPECT_HR(adErrItemNotFound, empty.GetFields()->get_Item(CComVariant(u"qryID"), &none));
    EXPECT_HR(adErrItemNotFound, empty.GetFields()->get_Item(CComVariant(5), &none));
}

TEST_F(AdoRecordset, ARecordsetClosedOrOnAClosedConnectionAnswersClosed)
{
    _RecordsetPtr rs = OpenText(u"SELECT irID FROM tblIR");
    rs.Close();
    // state starts at a value other than adStateClosed, so the check shows get_State writing
    // closed.
    long state = 1;
    ASSERT_HR(S_OK, rs->get_State(&state));
    EXPECT_EQ(adStateClosed, state);
    VARIANT_BOOL eof = 0;
    EXPECT_HR(adErrObjectClosed, rs->get_EOF(&eof));
    EXPECT_HR(adErrObjectClosed, rs->MoveFirst());
    // A second Close fails on the recordset already closed.
    EXPECT_HR(adErrObjectClosed, rs->Close());

    _RecordsetPtr other = OpenTable(u"tblIR");
    // Closing the connection leaves a recordset opened on it closed as well, answering
    // adErrObjectClosed.
    c.Close();
    EXPECT_HR(adErrObjectClosed, other->get_EOF(&eof));
    EXPECT_HR(adErrObjectClosed, other->AddNew(CComVariant(u"irRptID"), CComVariant(1)));
    ASSERT_HR(S_OK, other->get_State(&state));
    EXPECT_EQ(adStateClosed, state);
}

TEST_F(AdoRecordset, AReadOnlyRecordsetTakesNoValue)
{
    Sql(file, "INSERT INTO tblIR (irRptID) VALUES (1)");
    _RecordsetPtr rs = OpenTable(u"tblIR", adLockReadOnly);
    // With a read-only lock, AddNew is refused as a feature not available.
    EXPECT_HR(adErrFeatureNotAvailable, rs->AddNew(Missing(), Missing()));
    // A result returned by Execute also refuses a value put into its field.
    _RecordsetPtr result = c.Execute(u"SELECT irRptID FROM tblIR");
    FieldPtr f = result.GetFields().GetItem(0L);
    EXPECT_HR(adErrFeatureNotAvailable, f->put_Value(CComVariant(2)));
}

}  // namespace
