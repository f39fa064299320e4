/*
 * Wraps ADO for reading the image database. A base reader owns one command and one connection,
 * opens the database file, runs one text statement into a client-side recordset and reads typed
 * column values. Three readers each check for their own columns and copy them into their row type.
 * A caller opens the database, calls Execute, then MoveFirst, and loops on IsEOF, GetData and
 * MoveNext. The row methods need an open recordset and throw CIRDBError otherwise, while creation
 * and row-type failures raise _com_error through _com_issue_error.
 */
#include "IRDBRecordset.h"

#include <memory>

#include "ole/ole2.h"

using namespace ADODB;

namespace {

constexpr std::u16string_view kConnectionPrefix = u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=";

// Creates an object by class id, runs it and takes the interface of the wrapper.
template <class Ptr, class I>
HRESULT CreateRunning(REFCLSID clsid, Ptr* out)
{
    CComPtr<IUnknown> unknown;
    // The object is created as IUnknown first, so OleRun can put it into its running state before
    // the typed interface is asked for.
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&unknown));
    if (FAILED(hr)) return hr;
    hr = OleRun(unknown);
    if (FAILED(hr)) return hr;
    I* p = nullptr;
    hr = unknown->QueryInterface(com::iid_of<I>::value, reinterpret_cast<void**>(&p));
    if (FAILED(hr)) return hr;
    *out = Ptr(p);
    // This balances the reference QueryInterface added; `unknown` drops its own reference when it
    // leaves scope.
    p->Release();
    return S_OK;
}

// A null pointer counts as closed, so cleanup can run on a reader whose construction stopped
// halfway.
long StateOf(const _ConnectionPtr& c)
{
    long state = adStateClosed;
    if (c) c->get_State(&state);
    return state;
}

long StateOf(const _RecordsetPtr& r)
{
    long state = adStateClosed;
    if (r) r->get_State(&state);
    return state;
}

// Field names go to Fields::get_Item as a BSTR variant.
CComVariant Name(const char16_t* name) { return CComVariant(name); }

}  // namespace

CIRRecord::CIRRecord(long irID_, long irRptID_, CComBSTR irPath_, CComBSTR irDate_, CComBSTR irTime_,
                     CComBSTR irTitle_, double irMax_, double irMin_, CComBSTR irCameraType_,
                     CComBSTR irCameraSerial_, CComBSTR irCameraLens_, CComBSTR irCameraFilter_, double irZoom_,
                     CComBSTR irBarCode1_, CComBSTR irBarCode2_, CComBSTR irBarCode3_, CComBSTR irBarCode4_,
                     CComBSTR irBarCode5_, double irEmis_, double irDistance_, double irAmb_, double irAtm_,
                     double irTrans_, double irRelHum_, double irRef_, long irSecCnt_, CComBSTR irDesc_,
                     long irLint1_, long irLint2_, double irDbl1_, double irDbl2_, double irDbl3_, double irDbl4_,
                     double irDbl5_)
    : irID(irID_), irRptID(irRptID_), irPath(std::move(irPath_)), irDate(std::move(irDate_)),
      irTime(std::move(irTime_)), irTitle(std::move(irTitle_)), irMax(irMax_), irMin(irMin_),
      irCameraType(std::move(irCameraType_)), irCameraSerial(std::move(irCameraSerial_)),
      irCameraLens(std::move(irCameraLens_)), irCameraFilter(std::move(irCameraFilter_)), irZoom(irZoom_),
      irBarCode1(std::move(irBarCode1_)), irBarCode2(std::move(irBarCode2_)), irBarCode3(std::move(irBarCode3_)),
      irBarCode4(std::move(irBarCode4_)), irBarCode5(std::move(irBarCode5_)), irEmis(irEmis_),
      irDistance(irDistance_), irAmb(irAmb_), irAtm(irAtm_), irTrans(irTrans_), irRelHum(irRelHum_), irRef(irRef_),
      irSecCnt(irSecCnt_), irDesc(std::move(irDesc_)), irLint1(irLint1_), irLint2(irLint2_), irDbl1(irDbl1_),
      irDbl2(irDbl2_), irDbl3(irDbl3_), irDbl4(irDbl4_), irDbl5(irDbl5_)
{
}

CIRDBRecordset::CIRDBRecordset()
{
    // The command comes first; if it fails, the connection is never made and stays null.
    HRESULT hr = CreateRunning<_CommandPtr, _Command>(CLSID_Command, std::addressof(m_pCommand));
    if (SUCCEEDED(hr)) hr = CreateRunning<_ConnectionPtr, _Connection>(CLSID_Connection, std::addressof(m_pConnection));
    // On either failure the connection is closed if it got past the closed state, then a
    // _com_error is thrown, so no reader exists without both objects.
    if (FAILED(hr)) {
        if (StateOf(m_pConnection) != adStateClosed) m_pConnection->Close();
        _com_issue_error(hr);
    }
}

CIRDBRecordset::~CIRDBRecordset()
{
    // The recordset goes before the connection it reads from; a recordset in any state other than
    // open is left as it is.
    if (StateOf(m_pRecordset) == adStateOpen) m_pRecordset->Close();
    if (StateOf(m_pConnection) != adStateClosed) m_pConnection->Close();
}

bool CIRDBRecordset::OpenDatabase(const std::u16string& path)
{
    // ADO takes a new Mode only on a closed connection, so a connection left open by an earlier
    // call is closed first.
    if (StateOf(m_pConnection) != adStateClosed) m_pConnection.Close();
    // The file comes from a user's choice or a setting: what it holds is outside input,
    // and a reader has nothing to write.
    m_pConnection.PutMode(adModeRead);
    // For C:\db\ir.mdb the string ends in "Data Source=C:\db\ir.mdb;".
    std::u16string cs(kConnectionPrefix);
    cs += path;
    cs += u";";
    CComBSTR text(cs), empty(u"");
    // User and password are empty. The call's HRESULT is not looked at; the state read below
    // decides the result.
    m_pConnection->Open(text, empty, empty, adOptionUnspecified);
    return StateOf(m_pConnection) == adStateOpen;
}

void CIRDBRecordset::Execute(const std::u16string& statement)
{
    // The command is bound to this reader's connection on each call, so a reopened connection is
    // the one used.
    m_pCommand.PutRefActiveConnection(m_pConnection);
    m_pCommand.PutCommandText(statement);
    // A client-side cursor makes RecordCount exact, which MoveFirst relies on to spot an empty
    // result.
    m_pConnection.PutCursorLocation(adUseClient);
    // Cached fields belong to the previous result and must not serve the new one.
    m_fields.clear();
    m_pRecordset = m_pCommand.Execute(nullptr, nullptr, adCmdText);
    // A result missing any needed column is closed. Every later read then throws the reader's
    // "closed" text instead of failing on a column.
    if (CheckFields() != 1 && StateOf(m_pRecordset) == adStateOpen) m_pRecordset.Close();
}

void CIRDBRecordset::RequireOpen(const char* notCreated, const char* closed) const
{
    if (!m_pRecordset) throw CIRDBError(notCreated);
    if (StateOf(m_pRecordset) != adStateOpen) throw CIRDBError(closed);
}

bool CIRDBRecordset::IsEOF()
{
    RequireOpen("qrysEOF: Recordset not created", "qrysEOF: Recordset is closed");
    return m_pRecordset.GetadoEOF();
}

HRESULT CIRDBRecordset::MoveFirst()
{
    RequireOpen("fltMoveFirst: Recordset not created", "fltMoveFirst: Recordset is closed");
    // An empty result answers E_FAIL here instead of moving, and callers stop before their first
    // IsEOF.
    if (m_pRecordset.GetRecordCount() == 0) return E_FAIL;
    return m_pRecordset->MoveFirst();
}

HRESULT CIRDBRecordset::MoveNext()
{
    RequireOpen("fltMoveNext: Recordset not created", "fltMoveNext: Recordset is closed");
    // Past the last row, MoveNext gives E_FAIL instead of calling ADO.
    if (m_pRecordset.GetadoEOF()) return E_FAIL;
    return m_pRecordset->MoveNext();
}

int CIRDBRecordset::HasFields(std::initializer_list<const char16_t*> names) const
{
    // Any state but open counts as missing columns.
    if (StateOf(m_pRecordset) != adStateOpen) return 0;
    FieldsPtr fields = m_pRecordset.GetFields();
    for (const char16_t* name : names) {
        FieldPtr field;
        // The first name that get_Item cannot find, or finds as null, makes the answer 0; an empty
        // name list gives 1.
        if (FAILED(fields->get_Item(Name(name), &field)) || !field) return 0;
    }
    return 1;
}

CComVariant CIRDBRecordset::ValueOf(const char16_t* name) const
{
    // The key is the pointer, not the text. The same literal hits the cache, while an equal text
    // at another address adds a second entry for the same field.
    auto it = m_fields.find(name);
    if (it == m_fields.end()) it = m_fields.emplace(name, m_pRecordset.GetFields().GetItem(Name(name))).first;
    // The value is read from the field on each call, so it follows the current record after
    // MoveNext.
    return it->second.GetValue();
}

CComBSTR CIRDBRecordset::TextField(const char16_t* name) const
{
    CComVariant v = ValueOf(name);
    // A column without text reads as an empty text.
    if (v.vt != VT_BSTR || !v.bstrVal) return CComBSTR(u"");
    // Attach takes the string over, and setting VT_EMPTY stops the variant's destructor from
    // freeing it as well, so the string is handed out without a copy.
    CComBSTR text;
    text.Attach(v.bstrVal);
    v.vt = VT_EMPTY;
    return text;
}

long CIRDBRecordset::LongField(const char16_t* name) const
{
    const CComVariant v = ValueOf(name);
    // Other types go through VariantChangeType; a VT_R8 of 7.0, for example, comes back as 7.
    if (v.vt == VT_I4) return v.lVal;
    CComVariant n;
    CheckHr(VariantChangeType(&n, &v, 0, VT_I4));
    return n.lVal;
}

double CIRDBRecordset::DoubleField(const char16_t* name) const
{
    const CComVariant v = ValueOf(name);
    if (v.vt == VT_R8) return v.dblVal;
    CComVariant n;
    CheckHr(VariantChangeType(&n, &v, 0, VT_R8));
    return n.dblVal;
}

// --- stored queries ---------------------------------------------------------------------

int CQryRecordset::CheckFields() { return HasFields({u"qryID", u"qryType", u"qryDesc"}); }

// A row of another type raises E_INVALIDARG. At the end the method returns 0 and leaves the row
// untouched. Fields are read into locals first, so a read that throws leaves *out as it was.
int CQryRecordset::GetData(CIRDBRow* row)
{
    RequireOpen("qryGetData: Recordset not created", "qryGetData: Recordset is closed");
    CQueryDesc* out = dynamic_cast<CQueryDesc*>(row);
    if (!out) _com_issue_error(E_INVALIDARG);
    if (m_pRecordset.GetadoEOF()) return 0;
    CComBSTR desc = TextField(u"qryDesc");
    const long id = LongField(u"qryID");
    const long type = LongField(u"qryType");
    *out = CQueryDesc(std::move(desc), id, type);
    return 1;
}

// --- their filters ----------------------------------------------------------------------

int CFltRecordset::CheckFields()
{
    return HasFields({u"fltType", u"fltLabel", u"fltOp", u"fltValue", u"fltSQL", u"fltID", u"fltQryID"});
}

// This follows the same contract as the stored-query reader, over the seven filter columns.
int CFltRecordset::GetData(CIRDBRow* row)
{
    RequireOpen("fltGetData: Recordset not created", "fltGetData: Recordset is closed");
    CQueryFilter* out = dynamic_cast<CQueryFilter*>(row);
    if (!out) _com_issue_error(E_INVALIDARG);
    if (m_pRecordset.GetadoEOF()) return 0;
    const long id = LongField(u"fltID");
    CComBSTR label = TextField(u"fltLabel");
    CComBSTR op = TextField(u"fltOp");
    const long qryId = LongField(u"fltQryID");
    CComBSTR sql = TextField(u"fltSQL");
    const long type = LongField(u"fltType");
    CComBSTR value = TextField(u"fltValue");
    *out = CQueryFilter(id, std::move(label), std::move(op), qryId, std::move(sql), type, std::move(value));
    return 1;
}

// --- image rows -------------------------------------------------------------------------

int CIRRecordset::CheckFields()
{
    return HasFields({u"irID",          u"irRptID",       u"irPath",       u"irDate",       u"irTime",
                      u"irTitle",       u"irMax",         u"irMin",        u"irCameraType", u"irCameraSerial",
                      u"irCameraLens",  u"irCameraFilter", u"irZoom",      u"irBarCode1",   u"irBarCode2",
                      u"irBarCode3",    u"irBarCode4",    u"irBarCode5",   u"irEmis",       u"irDistance",
                      u"irAmb",         u"irAtm",         u"irTrans",      u"irRelHum",     u"irRef",
                      u"irSecCnt",      u"irDesc",        u"irLint1",      u"irLint2",      u"irDbl1",
                      u"irDbl2",        u"irDbl3",        u"irDbl4",       u"irDbl5"});
}

// All 34 columns are read into a local record before it replaces *out, so a field read that throws
// partway leaves the caller's row unchanged.
int CIRRecordset::GetData(CIRDBRow* row)
{
    RequireOpen("irGetData: Recordset not created", "irGetData: Recordset is closed");
    CIRRecord* out = dynamic_cast<CIRRecord*>(row);
    if (!out) _com_issue_error(E_INVALIDARG);
    if (m_pRecordset.GetadoEOF()) return 0;
    CIRRecord r;
    r.irID = LongField(u"irID");
    r.irRptID = LongField(u"irRptID");
    r.irPath = TextField(u"irPath");
    r.irDate = TextField(u"irDate");
    r.irTime = TextField(u"irTime");
    r.irTitle = TextField(u"irTitle");
    r.irMax = DoubleField(u"irMax");
    r.irMin = DoubleField(u"irMin");
    r.irCameraType = TextField(u"irCameraType");
    r.irCameraSerial = TextField(u"irCameraSerial");
    r.irCameraLens = TextField(u"irCameraLens");
    r.irCameraFilter = TextField(u"irCameraFilter");
    r.irZoom = DoubleField(u"irZoom");
    r.irBarCode1 = TextField(u"irBarCode1");
    r.irBarCode2 = TextField(u"irBarCode2");
    r.irBarCode3 = TextField(u"irBarCode3");
    r.irBarCode4 = TextField(u"irBarCode4");
    r.irBarCode5 = TextField(u"irBarCode5");
    r.irEmis = DoubleField(u"irEmis");
    r.irDistance = DoubleField(u"irDistance");
    r.irAmb = DoubleField(u"irAmb");
    r.irAtm = DoubleField(u"irAtm");
    r.irTrans = DoubleField(u"irTrans");
    r.irRelHum = DoubleField(u"irRelHum");
    r.irRef = DoubleField(u"irRef");
    r.irSecCnt = LongField(u"irSecCnt");
    r.irDesc = TextField(u"irDesc");
    r.irLint1 = LongField(u"irLint1");
    r.irLint2 = LongField(u"irLint2");
    r.irDbl1 = DoubleField(u"irDbl1");
    r.irDbl2 = DoubleField(u"irDbl2");
    r.irDbl3 = DoubleField(u"irDbl3");
    r.irDbl4 = DoubleField(u"irDbl4");
    r.irDbl5 = DoubleField(u"irDbl5");
    *out = std::move(r);
    return 1;
}
