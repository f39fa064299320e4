// The reading side of the image database: a recordset base over one connection and one
// command, its three readers (stored queries, their filters, image rows) and the rows they
// fill. A reader opens its own connection, runs one statement, is read to its end and
// goes.
#pragma once

#include <stdexcept>
#include <string>
#include <unordered_map>

#include "ado/wrappers.h"
#include "com/bstr.h"

// A failure of a reader that is not the database's: the text names the operation and
// what was missing ("qrysEOF: Recordset not created").
class CIRDBError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The base of the rows the readers fill.
class CIRDBRow {
public:
    virtual ~CIRDBRow() = default;
};

class CQueryDesc : public CIRDBRow {
public:
    CQueryDesc() = default;
    CQueryDesc(CComBSTR desc, long id, long type) : qryDesc(std::move(desc)), qryID(id), qryType(type) {}

    CComBSTR qryDesc;
    long qryID = 0;
    long qryType = 0;
};

class CQueryFilter : public CIRDBRow {
public:
    CQueryFilter() = default;
    CQueryFilter(long id, CComBSTR label, CComBSTR op, long qryId, CComBSTR sql, long type, CComBSTR value)
        : fltID(id), fltLabel(std::move(label)), fltOp(std::move(op)), fltQryID(qryId), fltSQL(std::move(sql)),
          fltType(type), fltValue(std::move(value))
    {
    }

    long fltID = 0;
    CComBSTR fltLabel;
    CComBSTR fltOp;
    long fltQryID = 0;
    CComBSTR fltSQL;
    long fltType = 0;
    CComBSTR fltValue;
};

class CIRRecord : public CIRDBRow {
public:
    CIRRecord() = default;
    CIRRecord(long irID, long irRptID, CComBSTR irPath, CComBSTR irDate, CComBSTR irTime, CComBSTR irTitle,
              double irMax, double irMin, CComBSTR irCameraType, CComBSTR irCameraSerial, CComBSTR irCameraLens,
              CComBSTR irCameraFilter, double irZoom, CComBSTR irBarCode1, CComBSTR irBarCode2, CComBSTR irBarCode3,
              CComBSTR irBarCode4, CComBSTR irBarCode5, double irEmis, double irDistance, double irAmb, double irAtm,
              double irTrans, double irRelHum, double irRef, long irSecCnt, CComBSTR irDesc, long irLint1, long irLint2,
              double irDbl1, double irDbl2, double irDbl3, double irDbl4, double irDbl5);

    long irID = 0;
    long irRptID = 0;
    CComBSTR irPath, irDate, irTime, irTitle;
    double irMax = 0, irMin = 0;
    CComBSTR irCameraType, irCameraSerial, irCameraLens, irCameraFilter;
    double irZoom = 0;
    CComBSTR irBarCode1, irBarCode2, irBarCode3, irBarCode4, irBarCode5;
    double irEmis = 0, irDistance = 0, irAmb = 0, irAtm = 0, irTrans = 0, irRelHum = 0, irRef = 0;
    long irSecCnt = 0;
    CComBSTR irDesc;
    long irLint1 = 0, irLint2 = 0;
    double irDbl1 = 0, irDbl2 = 0, irDbl3 = 0, irDbl4 = 0, irDbl5 = 0;
};

class CIRDBRecordset {
public:
    // Creates the command and the connection; a failure raises a COM error.
    CIRDBRecordset();
    // Closes the recordset and the connection; every error is ignored.
    virtual ~CIRDBRecordset();
    CIRDBRecordset(const CIRDBRecordset&) = delete;
    CIRDBRecordset& operator=(const CIRDBRecordset&) = delete;

    // 1 when a row was read into `row` (of the reader's row type), 0 at the end.
    virtual int GetData(CIRDBRow* row) = 0;
    // 1 when the current recordset has every column the reader needs.
    virtual int CheckFields() = 0;

    // Opens the file read-only; whether the connection is then open.
    bool OpenDatabase(const std::u16string& path);
    // Runs a statement as text with a client-side cursor; a result without the reader's
    // columns is closed at once.
    void Execute(const std::u16string& statement);
    bool IsEOF();
    HRESULT MoveFirst();
    HRESULT MoveNext();

    // The connection, for what tests ask of it.
    const ADODB::_ConnectionPtr& Connection() const { return m_pConnection; }

protected:
    // Throws the reader's text when the current recordset was never made or is closed.
    void RequireOpen(const char* notCreated, const char* closed) const;
    // 1 when the recordset has all the named columns.
    int HasFields(std::initializer_list<const char16_t*> names) const;
    CComBSTR TextField(const char16_t* name) const;
    long LongField(const char16_t* name) const;
    double DoubleField(const char16_t* name) const;
    // The current record's value of a column, its field looked up once per result.
    CComVariant ValueOf(const char16_t* name) const;

    ADODB::_ConnectionPtr m_pConnection;
    ADODB::_RecordsetPtr m_pRecordset;
    ADODB::_CommandPtr m_pCommand;

private:
    // The fields of the current result by the address of the name they were asked by.
    mutable std::unordered_map<const char16_t*, ADODB::FieldPtr> m_fields;
};

class CQryRecordset : public CIRDBRecordset {
public:
    int GetData(CIRDBRow* row) override;
    int CheckFields() override;
};

class CFltRecordset : public CIRDBRecordset {
public:
    int GetData(CIRDBRow* row) override;
    int CheckFields() override;
};

class CIRRecordset : public CIRDBRecordset {
public:
    int GetData(CIRDBRow* row) override;
    int CheckFields() override;
};
