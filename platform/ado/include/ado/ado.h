// The data-access objects as their clients see them: Connection, Recordset and Command
// with their Fields and Parameters, in vtable order, their ids and the numbers the
// clients pass. The file behind a connection is a SQLite database; the stand-in speaks
// the few points of the Jet dialect its clients use. Every member returns an HRESULT
// and takes its out pointer last; a null out pointer is E_POINTER. Optional VARIANT
// arguments are omitted as VT_ERROR (DISP_E_PARAMNOTFOUND) or VT_EMPTY.
#pragma once

#include "com/combase.h"
#include "com/oleauto.h"

#define ADO_DECLARE_IID(Interface, text)                                \
    namespace ADODB {                                                   \
    inline constexpr IID IID_##Interface = com::MakeGuid(text);         \
    }                                                                   \
    namespace com {                                                     \
    template <>                                                         \
    struct iid_of<ADODB::Interface> {                                   \
        static constexpr const IID& value = ADODB::IID_##Interface;     \
    };                                                                  \
    }

namespace ADODB {

// CursorTypeEnum, LockTypeEnum, CommandTypeEnum, CursorLocationEnum, ObjectStateEnum,
// ConnectModeEnum, ExecuteOptionEnum, DataTypeEnum and ParameterDirectionEnum.
enum : long {
    adOpenUnspecified = -1,
    adOpenForwardOnly = 0,
    adOpenKeyset = 1,
    adOpenDynamic = 2,
    adOpenStatic = 3,
    adLockUnspecified = -1,
    adLockReadOnly = 1,
    adLockPessimistic = 2,
    adLockOptimistic = 3,
    adLockBatchOptimistic = 4,
    adCmdUnspecified = -1,
    adCmdText = 1,
    adCmdTable = 2,
    adCmdUnknown = 8,
    adCmdTableDirect = 512,
    adOptionUnspecified = -1,
    adExecuteNoRecords = 128,
    adUseServer = 2,
    adUseClient = 3,
    adStateClosed = 0,
    adStateOpen = 1,
    adModeUnknown = 0,
    adModeRead = 1,
    adModeWrite = 2,
    adModeReadWrite = 3,
    adModeShareDenyNone = 16,
    adInteger = 3,
    adDouble = 5,
    adBSTR = 8,
    adVarWChar = 202,
    adParamInput = 1,
};

// The errors the objects raise themselves: 0x800A0000 | n. What the database refuses
// comes with the provider's codes below.
constexpr HRESULT AdoError(unsigned n) { return static_cast<HRESULT>(0x800A0000u | n); }

}  // namespace ADODB

#define adErrInvalidArgument ADODB::AdoError(3001)      // an argument of the wrong kind or range
#define adErrNoCurrentRecord ADODB::AdoError(3021)      // at BOF or EOF, or the record is gone
#define adErrFeatureNotAvailable ADODB::AdoError(3251)  // the recordset cannot do this
#define adErrItemNotFound ADODB::AdoError(3265)         // no field or parameter of that name or number
#define adErrDataConversion ADODB::AdoError(3421)       // the value does not fit the column
#define adErrObjectClosed ADODB::AdoError(3704)         // the object is closed
#define adErrObjectOpen ADODB::AdoError(3705)           // the object is open
#define adErrInvalidConnection ADODB::AdoError(3709)    // no open connection to run on
// The provider's answers.
#define DB_E_ERRORSINCOMMAND static_cast<HRESULT>(0x80040E14u)   // the statement is not valid (syntax, a tail)
#define DB_E_PARAMNOTOPTIONAL static_cast<HRESULT>(0x80040E10u)  // parameters missing or too many
#define DB_SEC_E_PERMISSIONDENIED static_cast<HRESULT>(0x80040E09u)  // refused: not a row of the tables
#define DB_E_INTEGRITYVIOLATION static_cast<HRESULT>(0x80040E2Fu)    // a constraint of the table
#define DB_E_NOTABLE static_cast<HRESULT>(0x80040E37u)               // no such table
#define XACT_E_ABORTED static_cast<HRESULT>(0x8004D019u)  // the database rolled the transaction back itself

namespace ADODB {

struct _Connection;
struct _Recordset;
struct _Command;
struct Fields;
struct Field;
struct Parameters;
struct _Parameter;

#define ADO_INTERFACE_END(Name) \
protected:                      \
    ~Name() = default;          \
    }

struct Field : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Name(BSTR* pbstr) = 0;
    // The current record's value: VT_NULL for a NULL, VT_I4 (VT_R8 past 32 bits) for an
    // integer, VT_R8 for a real, VT_BSTR for text. adErrNoCurrentRecord at BOF or EOF.
    virtual HRESULT STDMETHODCALLTYPE get_Value(VARIANT* pvar) = 0;
    // Stages a value for the next Update, converted to the column's declared type
    // (adErrDataConversion when it does not convert); adErrNoCurrentRecord at BOF or EOF.
    virtual HRESULT STDMETHODCALLTYPE put_Value(VARIANT val) = 0;
    // adInteger, adDouble or adVarWChar, from the column's declared type.
    virtual HRESULT STDMETHODCALLTYPE get_Type(long* pDataType) = 0;
ADO_INTERFACE_END(Field);

struct Fields : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Count(long* c) = 0;
    // By name (without regard to case) or by number from 0; adErrItemNotFound otherwise.
    virtual HRESULT STDMETHODCALLTYPE get_Item(VARIANT Index, Field** ppvObject) = 0;
ADO_INTERFACE_END(Fields);

struct _Parameter : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Name(BSTR* pbstr) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Value(VARIANT* pvar) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Value(VARIANT val) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Type(long* psDataType) = 0;
ADO_INTERFACE_END(_Parameter);

// Bound in order to the statement's "?" markers.
struct Parameters : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Count(long* c) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Item(VARIANT Index, _Parameter** ppvObject) = 0;
    // Only parameters made by a Command's CreateParameter; E_INVALIDARG otherwise.
    virtual HRESULT STDMETHODCALLTYPE Append(IDispatch* Object) = 0;
    virtual HRESULT STDMETHODCALLTYPE Delete(VARIANT Index) = 0;
ADO_INTERFACE_END(Parameters);

struct _Connection : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_State(long* plObjState) = 0;
    // Kept for the recordsets the connection makes; adUseServer until put.
    virtual HRESULT STDMETHODCALLTYPE get_CursorLocation(long* plCursorLoc) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_CursorLocation(long lCursorLoc) = 0;
    // adModeRead opens the file read-only. adErrObjectOpen while open.
    virtual HRESULT STDMETHODCALLTYPE get_Mode(long* plMode) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Mode(long lMode) = 0;
    // Exactly "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=<path>;": the path is all
    // that follows "Data Source=" up to the final ";". The file must exist and be a
    // database; it is never created. adErrObjectOpen while open, E_INVALIDARG for any
    // other string, E_FAIL for a file that does not open.
    virtual HRESULT STDMETHODCALLTYPE Open(BSTR ConnectionString, BSTR UserID, BSTR Password, long Options) = 0;
    // Rolls back a transaction still running; the connection's recordsets close.
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;
    // One statement run as text; *ppiRset an open recordset for a statement with rows,
    // a closed one otherwise, null with adExecuteNoRecords.
    virtual HRESULT STDMETHODCALLTYPE Execute(BSTR CommandText, VARIANT* RecordsAffected, long Options,
                                              _Recordset** ppiRset) = 0;
    // Level 1; adErrFeatureNotAvailable for a nested one. When the database rolls the
    // transaction back itself (a full disk, an I/O error), every later statement fails
    // with XACT_E_ABORTED and so does CommitTrans, which ends the transaction;
    // RollbackTrans then succeeds.
    virtual HRESULT STDMETHODCALLTYPE BeginTrans(long* TransactionLevel) = 0;
    virtual HRESULT STDMETHODCALLTYPE CommitTrans() = 0;
    virtual HRESULT STDMETHODCALLTYPE RollbackTrans() = 0;
ADO_INTERFACE_END(_Connection);

struct _Recordset : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_State(long* plObjState) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CursorLocation(long* plCursorLoc) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_CursorLocation(long lCursorLoc) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CursorType(long* plCursorType) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_CursorType(long lCursorType) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_LockType(long* plLockType) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_LockType(long lLockType) = 0;
    // Source: a table name (adCmdTable: the columns only, no row is read), a statement
    // (adCmdText) or a Command object with its text and parameters. ActiveConnection:
    // an open Connection object (ignored for a Command, which brings its own).
    virtual HRESULT STDMETHODCALLTYPE Open(VARIANT Source, VARIANT ActiveConnection, long CursorType,
                                           long LockType, long Options) = 0;
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;
    virtual HRESULT STDMETHODCALLTYPE get_BOF(VARIANT_BOOL* pb) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_EOF(VARIANT_BOOL* pb) = 0;
    // The number of records; -1 for a forward-only cursor on the server side.
    virtual HRESULT STDMETHODCALLTYPE get_RecordCount(long* pl) = 0;
    virtual HRESULT STDMETHODCALLTYPE MoveFirst() = 0;
    virtual HRESULT STDMETHODCALLTYPE MoveLast() = 0;
    virtual HRESULT STDMETHODCALLTYPE MoveNext() = 0;
    virtual HRESULT STDMETHODCALLTYPE MovePrevious() = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Fields(Fields** ppvObject) = 0;
    // Without arguments a new record becomes current and is inserted by the next Update;
    // with a field (name, number or array of them) and its value(s) it is inserted at once.
    // A record that cannot be inserted is dropped and the recordset stands at EOF.
    virtual HRESULT STDMETHODCALLTYPE AddNew(VARIANT FieldList, VARIANT Values) = 0;
    // Writes the staged values of the current record, which is then read back (a key the
    // database assigned is there). A failure drops the staged values; the record keeps
    // what was written before.
    virtual HRESULT STDMETHODCALLTYPE Update(VARIANT Fields, VARIANT Values) = 0;
    virtual HRESULT STDMETHODCALLTYPE CancelUpdate() = 0;
    // Runs the source again; the first record becomes current.
    virtual HRESULT STDMETHODCALLTYPE Requery(long Options) = 0;
ADO_INTERFACE_END(_Recordset);

struct _Command : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_ActiveConnection(_Connection** ppvObject) = 0;
    virtual HRESULT STDMETHODCALLTYPE putref_ActiveConnection(_Connection* pCon) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CommandText(BSTR* pbstr) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_CommandText(BSTR bstr) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CommandType(long* plCmdType) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_CommandType(long lCmdType) = 0;
    // Parameters: omitted (the collection's values), one value, or a VT_ARRAY|VT_VARIANT
    // of values, bound in order. The recordset is open when the statement gave rows.
    virtual HRESULT STDMETHODCALLTYPE Execute(VARIANT* RecordsAffected, VARIANT* Parameters, long Options,
                                              _Recordset** ppiRs) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateParameter(BSTR Name, long Type, long Direction, long Size,
                                                      VARIANT Value, _Parameter** ppiprm) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Parameters(Parameters** ppvObject) = 0;
ADO_INTERFACE_END(_Command);

// What tests ask a Connection about its file: every action the database asked leave for
// since the log was last cleared, one line each ("READ tblIR.irID", "INSERT tblSpot",
// "DENIED PRAGMA table_info", ...).
struct IAdoConnectionTest : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_AuthorizerLog(BSTR* log) = 0;
    virtual HRESULT STDMETHODCALLTYPE ClearAuthorizerLog() = 0;
ADO_INTERFACE_END(IAdoConnectionTest);

// The class ids the clients create by.
inline constexpr CLSID CLSID_Connection = com::MakeGuid("00000514-0000-0010-8000-00AA006D2EA4");
inline constexpr CLSID CLSID_Recordset = com::MakeGuid("00000535-0000-0010-8000-00AA006D2EA4");
inline constexpr CLSID CLSID_Command = com::MakeGuid("00000507-0000-0010-8000-00AA006D2EA4");

}  // namespace ADODB

ADO_DECLARE_IID(Field, "4D1C7A20-5E6B-4C0F-9B8E-2A61D0C3F101")
ADO_DECLARE_IID(Fields, "4D1C7A20-5E6B-4C0F-9B8E-2A61D0C3F102")
ADO_DECLARE_IID(_Parameter, "4D1C7A20-5E6B-4C0F-9B8E-2A61D0C3F103")
ADO_DECLARE_IID(Parameters, "4D1C7A20-5E6B-4C0F-9B8E-2A61D0C3F104")
ADO_DECLARE_IID(_Connection, "4D1C7A20-5E6B-4C0F-9B8E-2A61D0C3F105")
ADO_DECLARE_IID(_Recordset, "4D1C7A20-5E6B-4C0F-9B8E-2A61D0C3F106")
ADO_DECLARE_IID(_Command, "4D1C7A20-5E6B-4C0F-9B8E-2A61D0C3F107")
ADO_DECLARE_IID(IAdoConnectionTest, "4D1C7A20-5E6B-4C0F-9B8E-2A61D0C3F1F0")
