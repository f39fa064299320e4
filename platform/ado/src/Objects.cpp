/*
 * Implements the ADO-style Connection, Command, Parameter(s), Recordset and Field(s) objects on
 * top of Database. A connection parses its connection string and holds a shared Database, which
 * every recordset opened on it shares too. Closing the connection therefore closes the file under
 * those recordsets, and they then report themselves closed. Connection::Execute and
 * Command::Execute both go through ExecuteOn, which prepares the text once. A statement giving
 * rows is handed, already prepared, to a new recordset through OpenOn; any other statement is
 * bound, run and answered with its change count. A recordset reads all its rows into one ResultSet
 * that its Records point into. Values set through Field or AddNew/Update are staged per record,
 * written as an INSERT or an UPDATE by rowid, and read back into the result. Fields and Field
 * objects hold a reference to their recordset and reach its data through it.
 */
#include "Objects.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Database.h"
#include "com/object.h"
#include "com/vtable_dispatch.h"
#include "com/ptr.h"
#include "com/variant.h"
#include "win/text.h"

namespace ado {

using namespace ADODB;

namespace {

// Ids answered only inside this module, to reach the class behind an interface pointer.
constexpr IID kSelfConnection = com::MakeGuid("4D1C7A20-5E6B-4C0F-9B8E-2A61D0C3F1A1");
constexpr IID kSelfCommand = com::MakeGuid("4D1C7A20-5E6B-4C0F-9B8E-2A61D0C3F1A2");
constexpr IID kSelfParameter = com::MakeGuid("4D1C7A20-5E6B-4C0F-9B8E-2A61D0C3F1A3");

template <class I>
using Disp = com::VtableDispatch<I>;
using com::Guard;

// Automation callers mark a left-out optional argument either as VT_EMPTY or as VT_ERROR carrying
// DISP_E_PARAMNOTFOUND; both count as omitted.
bool omitted(const VARIANT& v)
{
    return v.vt == VT_EMPTY || (v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND);
}

// Follows one level of VT_BYREF|VT_VARIANT, the way script callers pass variables. A null
// reference pointer, and every other by-reference kind, comes back unchanged.
const VARIANT& deref(const VARIANT& v)
{
    if (v.vt == (VT_BYREF | VT_VARIANT) && v.pvarVal) return *v.pvarVal;
    return v;
}

// A null BSTR reads as the empty string. The length comes from SysStringLen, so embedded nulls are
// kept.
std::u16string text_of(BSTR b) { return b ? std::u16string(b, SysStringLen(b)) : std::u16string(); }

// Folds only ASCII a to z to upper case: "Name" equals "NAME", while any other character must
// match exactly.
bool equal_nocase(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
        if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
        if (x != y) return false;
    }
    return true;
}

// Doubles each embedded double quote inside the surrounding quotes, so a"b becomes "a""b" and the
// whole name stays one SQL identifier.
std::u16string quote_identifier(std::u16string_view name)
{
    std::u16string q = u"\"";
    for (char16_t c : name) {
        q += c;
        if (c == u'"') q += u'"';
    }
    q += u'"';
    return q;
}

// The variants of an argument that is one value or an array of them.
bool values_of(const VARIANT& arg, std::vector<CComVariant>* out)
{
    // A list comes only from a one-dimensional SAFEARRAY of VARIANT, held by value or by
    // reference. Any other array shape is refused, and a value that is not an array becomes a list
    // of one.
    const VARIANT& v = deref(arg);
    out->clear();
    if (v.vt == (VT_ARRAY | VT_VARIANT) || v.vt == (VT_BYREF | VT_ARRAY | VT_VARIANT)) {
        // By reference, the variant holds a pointer to the SAFEARRAY pointer, and either pointer
        // may be null.
        SAFEARRAY* sa = (v.vt & VT_BYREF) ? (v.byref ? *static_cast<SAFEARRAY**>(v.byref) : nullptr) : v.parray;
        if (!sa || sa->cDims != 1) return false;
        const VARIANT* items = static_cast<const VARIANT*>(sa->pvData);
        // Items are copied in memory order from pvData, for cElements entries; the array's lower
        // bound plays no part.
        for (ULONG i = 0; i < sa->rgsabound[0].cElements; ++i) out->emplace_back(items[i]);
        return true;
    }
    out->emplace_back(v);
    return true;
}

// A value converted for a column of the declared type.
HRESULT value_for(ColumnType type, const VARIANT& in, Value* out)
{
    // Converts by the column's affinity, so a mismatch surfaces as adErrDataConversion before any
    // SQL is run.
    const VARIANT& v = deref(in);
    *out = Value();
    // Empty and null give a NULL value whatever the column type.
    if (v.vt == VT_EMPTY || v.vt == VT_NULL) return S_OK;
    CComVariant c;
    // A known affinity coerces the variant to that type; Integer goes through 32 bits. For
    // example, the string "12" becomes 12, while "abc" fails.
    switch (type) {
    case ColumnType::Integer:
        if (FAILED(VariantChangeType(&c, &v, 0, VT_I4))) return adErrDataConversion;
        out->kind = Value::Integer;
        out->integer = c.lVal;
        return S_OK;
    case ColumnType::Real:
        if (FAILED(VariantChangeType(&c, &v, 0, VT_R8))) return adErrDataConversion;
        out->kind = Value::Real;
        out->real = c.dblVal;
        return S_OK;
    case ColumnType::Text:
        if (FAILED(VariantChangeType(&c, &v, 0, VT_BSTR))) return adErrDataConversion;
        out->kind = Value::Text;
        out->text = text_of(c.bstrVal);
        return S_OK;
    case ColumnType::Other: break;
    }
    // With no affinity the variant keeps its own kind: strings are stored as text, floats and
    // dates as reals (a DATE as its double), and everything else is coerced to a 64-bit integer.
    if (v.vt == VT_BSTR) {
        out->kind = Value::Text;
        out->text = text_of(v.bstrVal);
    } else if (v.vt == VT_R4 || v.vt == VT_R8 || v.vt == VT_DATE) {
        if (FAILED(VariantChangeType(&c, &v, 0, VT_R8))) return adErrDataConversion;
        out->kind = Value::Real;
        out->real = c.dblVal;
    } else {
        if (FAILED(VariantChangeType(&c, &v, 0, VT_I8))) return adErrDataConversion;
        out->kind = Value::Integer;
        out->integer = c.llVal;
    }
    return S_OK;
}

// Copies the raw VARIANT into out's storage, so out takes ownership of any BSTR it holds. On
// failure out stays VT_EMPTY.
CComVariant variant_of(const Value& v)
{
    CComVariant out;
    VARIANT raw;
    if (SUCCEEDED(v.ToVariant(&raw))) {
        static_cast<VARIANT&>(out) = raw;
    }
    return out;
}

// ---------------------------------------------------------------------------------------

class CConnection : public Disp<_Connection>, public IAdoConnectionTest {
public:
    // The last entry answers kSelfConnection with the _Connection pointer, which From casts back
    // to this class.
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<CConnection, _Connection>(),
        com::Entry<CConnection, _Connection, IDispatch>(),
        com::Entry<CConnection, IAdoConnectionTest>(),
        com::EntryForId<CConnection, _Connection>(kSelfConnection),
    };

    // Recovers the concrete connection behind any pointer to one, or null for a null or foreign
    // object. The QueryInterface reference is released at once, so the result lives only as long
    // as the caller's own reference.
    static CConnection* From(IUnknown* p)
    {
        if (!p) return nullptr;
        _Connection* c = nullptr;
        if (FAILED(p->QueryInterface(kSelfConnection, reinterpret_cast<void**>(&c))) || !c) return nullptr;
        c->Release();  // the caller holds the object already
        return static_cast<CConnection*>(c);
    }

    // The same Database is held by every recordset opened on this connection.
    const std::shared_ptr<Database>& db() const { return db_; }
    long cursorLocation() const { return cursorLocation_; }

    HRESULT STDMETHODCALLTYPE get_State(long* p) override
    {
        if (!p) return E_POINTER;
        *p = db_ && db_->IsOpen() ? adStateOpen : adStateClosed;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_CursorLocation(long* p) override
    {
        if (!p) return E_POINTER;
        *p = cursorLocation_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_CursorLocation(long v) override
    {
        // Only the two ADO locations are accepted. The value is passed on to recordsets that
        // ExecuteOn creates.
        if (v != adUseServer && v != adUseClient) return adErrInvalidArgument;
        cursorLocation_ = v;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Mode(long* p) override
    {
        if (!p) return E_POINTER;
        *p = mode_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Mode(long v) override
    {
        // The mode decides read-only at Open, so it cannot change while the file is open.
        if (db_ && db_->IsOpen()) return adErrObjectOpen;
        mode_ = v;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Open(BSTR cs, BSTR, BSTR, long) override
    {
        return Guard([&]() -> HRESULT {
            if (db_ && db_->IsOpen()) return adErrObjectOpen;
            // The string must begin with exactly this text, with the same case and spacing.
            static constexpr std::u16string_view kPrefix = u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=";
            const std::u16string s = text_of(cs);
            // The path is whatever stands between the key and the final ";": a path
            // may hold ";" and blanks itself, and no other key is understood.
            if (s.size() <= kPrefix.size() || s.compare(0, kPrefix.size(), kPrefix) != 0 || s.back() != u';')
                return E_INVALIDARG;
            // Strips the prefix and the last ";": "…Data Source=C:\a;b.db;" gives the path
            // "C:\a;b.db".
            const std::u16string path = s.substr(kPrefix.size(), s.size() - kPrefix.size() - 1);
            // Read-only only when the read bit is set without the write bit. adModeUnknown (0),
            // adModeWrite or adModeReadWrite open the file for writing.
            return Database::Open(path, (mode_ & adModeReadWrite) == adModeRead, &db_);
        });
    }
    // Closes the shared file first, so recordsets still holding it see it closed, then drops this
    // connection's share.
    HRESULT STDMETHODCALLTYPE Close() override
    {
        if (!db_ || !db_->IsOpen()) return adErrObjectClosed;
        db_->Close();
        db_.reset();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Execute(BSTR text, VARIANT* affected, long options, _Recordset** out) override;
    // The level is reported only when Begin succeeded.
    HRESULT STDMETHODCALLTYPE BeginTrans(long* level) override
    {
        if (!db_ || !db_->IsOpen()) return adErrObjectClosed;
        const HRESULT hr = db_->Begin();
        if (SUCCEEDED(hr) && level) *level = db_->TransactionLevel();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE CommitTrans() override
    {
        if (!db_ || !db_->IsOpen()) return adErrObjectClosed;
        return db_->Commit();
    }
    HRESULT STDMETHODCALLTYPE RollbackTrans() override
    {
        if (!db_ || !db_->IsOpen()) return adErrObjectClosed;
        return db_->Rollback();
    }

    HRESULT STDMETHODCALLTYPE get_AuthorizerLog(BSTR* log) override
    {
        if (!log) return E_POINTER;
        std::string all;
        // Each logged line is followed by a newline. With no database, the log is empty.
        if (db_)
            for (const std::string& line : db_->Log()) all += line + "\n";
        *log = SysAllocString(win::Utf8ToWide(all).c_str());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ClearAuthorizerLog() override
    {
        if (db_) db_->ClearLog();
        return S_OK;
    }

private:
    std::shared_ptr<Database> db_;
    long cursorLocation_ = adUseServer;
    long mode_ = adModeUnknown;
};

// ---------------------------------------------------------------------------------------

class CParameter : public Disp<_Parameter> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<CParameter, _Parameter>(),
        com::Entry<CParameter, _Parameter, IDispatch>(),
        com::EntryForId<CParameter, _Parameter>(kSelfParameter),
    };
    CParameter(std::u16string name, long type, const VARIANT& value) : name_(std::move(name)), type_(type), value_(value) {}

    const CComVariant& value() const { return value_; }

    HRESULT STDMETHODCALLTYPE get_Name(BSTR* p) override
    {
        if (!p) return E_POINTER;
        *p = SysAllocStringLen(name_.data(), static_cast<UINT>(name_.size()));
        return *p ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE get_Value(VARIANT* p) override
    {
        if (!p) return E_POINTER;
        VariantInit(p);
        return VariantCopy(p, &value_);
    }
    // A by-reference argument is stored as the value it points at, copied, so later changes to the
    // caller's variable do not reach the parameter.
    HRESULT STDMETHODCALLTYPE put_Value(VARIANT v) override
    {
        value_ = deref(v);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Type(long* p) override
    {
        if (!p) return E_POINTER;
        *p = type_;
        return S_OK;
    }

private:
    std::u16string name_;
    long type_;
    CComVariant value_;
};

class CParameters : public Disp<Parameters> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<CParameters, Parameters>(),
        com::Entry<CParameters, Parameters, IDispatch>(),
    };

    // The current values in append order. Bind matches them to the statement's markers by
    // position, and names play no part. The cast holds because Append admits only this module's
    // parameters.
    std::vector<CComVariant> values() const
    {
        std::vector<CComVariant> out;
        for (const auto& p : items_) out.push_back(static_cast<CParameter*>(p.p)->value());
        return out;
    }

    HRESULT STDMETHODCALLTYPE get_Count(long* c) override
    {
        if (!c) return E_POINTER;
        *c = static_cast<long>(items_.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Item(VARIANT index, _Parameter** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        const long i = find(index);
        if (i < 0) return adErrItemNotFound;
        *out = items_[static_cast<size_t>(i)];
        (*out)->AddRef();
        return S_OK;
    }
    // Accepts only objects that answer kSelfParameter, so every item is a CParameter.
    HRESULT STDMETHODCALLTYPE Append(IDispatch* object) override
    {
        return Guard([&]() -> HRESULT {
            if (!object) return E_INVALIDARG;
            _Parameter* p = nullptr;
            if (FAILED(object->QueryInterface(kSelfParameter, reinterpret_cast<void**>(&p))) || !p) return E_INVALIDARG;
            // The reference QueryInterface added is adopted by Attach rather than added again, so
            // the collection holds exactly one.
            CComPtr<_Parameter> held;
            held.Attach(p);
            items_.push_back(held);
            return S_OK;
        });
    }
    // Removing an item shifts every later index down by one.
    HRESULT STDMETHODCALLTYPE Delete(VARIANT index) override
    {
        const long i = find(index);
        if (i < 0) return adErrItemNotFound;
        items_.erase(items_.begin() + i);
        return S_OK;
    }

private:
    // A string is looked up as a name (ASCII case folded, first match wins). Anything else is
    // coerced to a zero-based 32-bit index, and -1 means no match. So the string "1" is a name,
    // not index 1.
    long find(const VARIANT& arg) const
    {
        const VARIANT& v = deref(arg);
        if (v.vt == VT_BSTR) {
            for (size_t i = 0; i < items_.size(); ++i) {
                BSTR name = nullptr;
                items_[i]->get_Name(&name);
                const bool same = equal_nocase(text_of(name), text_of(v.bstrVal));
                SysFreeString(name);
                if (same) return static_cast<long>(i);
            }
            return -1;
        }
        CComVariant n;
        if (FAILED(VariantChangeType(&n, &v, 0, VT_I4))) return -1;
        if (n.lVal < 0 || static_cast<size_t>(n.lVal) >= items_.size()) return -1;
        return n.lVal;
    }

    std::vector<CComPtr<_Parameter>> items_;
};

// ---------------------------------------------------------------------------------------

class CCommand : public Disp<_Command> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<CCommand, _Command>(),
        com::Entry<CCommand, _Command, IDispatch>(),
        com::EntryForId<CCommand, _Command>(kSelfCommand),
    };

    // Every command owns one Parameters collection from creation, which is what get_Parameters and
    // parameterValues rely on.
    HRESULT FinalConstruct() { return com::Object<CParameters>::CreateInstance(IID_Parameters, reinterpret_cast<void**>(&params_)); }

    // Same recovery as CConnection::From: the returned pointer is borrowed, not owned.
    static CCommand* From(IUnknown* p)
    {
        if (!p) return nullptr;
        _Command* c = nullptr;
        if (FAILED(p->QueryInterface(kSelfCommand, reinterpret_cast<void**>(&c))) || !c) return nullptr;
        c->Release();
        return static_cast<CCommand*>(c);
    }
    // Null when no connection is set or when it is not of this module.
    CConnection* connection() const { return CConnection::From(connection_); }
    const CComPtr<_Connection>& connectionPtr() const { return connection_; }
    const std::u16string& text() const { return text_; }
    long type() const { return type_; }
    std::vector<CComVariant> parameterValues() const { return static_cast<CParameters*>(params_.p)->values(); }

    HRESULT STDMETHODCALLTYPE get_ActiveConnection(_Connection** p) override
    {
        if (!p) return E_POINTER;
        *p = connection_;
        if (*p) (*p)->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE putref_ActiveConnection(_Connection* c) override
    {
        // Only a connection of this module is accepted; null clears the connection.
        if (c && !CConnection::From(c)) return E_INVALIDARG;
        connection_ = c;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_CommandText(BSTR* p) override
    {
        if (!p) return E_POINTER;
        *p = SysAllocStringLen(text_.data(), static_cast<UINT>(text_.size()));
        return *p ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE put_CommandText(BSTR b) override
    {
        return Guard([&] {
            text_ = text_of(b);
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE get_CommandType(long* p) override
    {
        if (!p) return E_POINTER;
        *p = type_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_CommandType(long v) override
    {
        // Only text, table, table-direct and unknown are accepted; the type then picks table
        // reading in Recordset::Open and Execute.
        if (v != adCmdText && v != adCmdTable && v != adCmdUnknown && v != adCmdTableDirect) return adErrInvalidArgument;
        type_ = v;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Execute(VARIANT* affected, VARIANT* parameters, long options, _Recordset** out) override;
    // Size and direction are ignored. The parameter is not appended, so the caller must still
    // Append it for it to be bound.
    HRESULT STDMETHODCALLTYPE CreateParameter(BSTR name, long type, long, long, VARIANT value, _Parameter** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        return Guard([&] {
            return com::Object<CParameter>::CreateInstance(IID__Parameter, reinterpret_cast<void**>(out), text_of(name),
                                                           type, deref(value));
        });
    }
    HRESULT STDMETHODCALLTYPE get_Parameters(Parameters** p) override
    {
        if (!p) return E_POINTER;
        *p = params_;
        (*p)->AddRef();
        return S_OK;
    }

private:
    CComPtr<_Connection> connection_;
    std::u16string text_;
    long type_ = adCmdUnknown;
    CComPtr<Parameters> params_;
};

// ---------------------------------------------------------------------------------------

// A record of the recordset: its values are a row of the recordset's result.
struct Record {
    // Index into the recordset's ResultSet; several records never share a row.
    size_t row = 0;
    std::optional<int64_t> rowid;  // known for a record this recordset inserted
    // Made by AddNew and not yet written. Its row stays all NULL until Write succeeds.
    bool pendingInsert = false;
    // Column index and converted value set by Stage, one entry per column in first-set order.
    // Cleared by Write, CancelUpdate or a failed Update.
    std::vector<std::pair<size_t, Value>> staged;
};

class CRecordset : public Disp<_Recordset> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<CRecordset, _Recordset>(),
        com::Entry<CRecordset, _Recordset, IDispatch>(),
    };

    // Opens on the connection's file. A table source reads the columns only.
    HRESULT OpenOn(const CComPtr<_Connection>& connection, std::u16string source, bool table,
                   std::vector<CComVariant> params, long cursorType, long lockType, Statement* prepared = nullptr)
    {
        // The connection must be of this module and its file open, and this recordset must be
        // closed.
        CConnection* c = CConnection::From(connection);
        if (!c || !c->db() || !c->db()->IsOpen()) return adErrInvalidConnection;
        if (open_) return adErrObjectOpen;
        connection_ = connection;
        db_ = c->db();
        source_ = std::move(source);
        table_ = table;
        params_ = std::move(params);
        // Unspecified cursor and lock types fall back to forward-only and read-only.
        cursorType_ = cursorType == adOpenUnspecified ? adOpenForwardOnly : cursorType;
        lockType_ = lockType == adLockUnspecified ? adLockReadOnly : lockType;
        // Load takes over the prepared statement when one is given, so ExecuteOn's statement is
        // not prepared twice.
        const HRESULT hr = Load(prepared);
        if (FAILED(hr)) {
            // After a failed load the recordset is closed and holds no connection.
            Reset();
            return hr;
        }
        open_ = true;
        return S_OK;
    }
    // Unlike put_CursorLocation, this has no open check; ExecuteOn calls it before OpenOn.
    void SetCursorLocation(long v) { cursorLocation_ = v; }

    // Field access for the Fields and Field objects.
    size_t ColumnCount() const { return columns_.size(); }
    // No range check: callers pass indices that come from FindColumn or from a field made through
    // it.
    const Column& ColumnAt(size_t i) const { return columns_[i]; }
    // Same lookup rules as CParameters::find, applied to the result columns' names.
    long FindColumn(const VARIANT& arg) const
    {
        const VARIANT& v = deref(arg);
        if (v.vt == VT_BSTR) {
            const std::u16string name = text_of(v.bstrVal);
            for (size_t i = 0; i < columns_.size(); ++i)
                if (equal_nocase(columns_[i].name, name)) return static_cast<long>(i);
            return -1;
        }
        CComVariant n;
        if (FAILED(VariantChangeType(&n, &v, 0, VT_I4))) return -1;
        if (n.lVal < 0 || static_cast<size_t>(n.lVal) >= columns_.size()) return -1;
        return n.lVal;
    }
    // A staged value wins over the stored row, so a value set but not yet written reads back as
    // set. The file is checked too, because the connection may have closed it.
    HRESULT ValueAt(size_t column, VARIANT* out) const
    {
        VariantInit(out);
        if (!open_) return adErrObjectClosed;
        if (!db_->IsOpen()) return adErrObjectClosed;
        const Record* r = Current();
        if (!r) return adErrNoCurrentRecord;
        for (const auto& [col, value] : r->staged)
            if (col == column) return value.ToVariant(out);
        return rows_.ToVariant(r->row, column, out);
    }
    // Conversion happens here, by the column's affinity, so a bad value fails on assignment rather
    // than at Write. Setting a column again replaces its staged value.
    HRESULT Stage(size_t column, const VARIANT& v)
    {
        if (!open_ || !db_->IsOpen()) return adErrObjectClosed;
        Record* r = Current();
        if (!r) return adErrNoCurrentRecord;
        if (lockType_ == adLockReadOnly || updatableTable_.empty()) return adErrFeatureNotAvailable;
        Value value;
        const HRESULT hr = value_for(columns_[column].type, v, &value);
        if (FAILED(hr)) return hr;
        auto it = std::find_if(r->staged.begin(), r->staged.end(), [&](const auto& s) { return s.first == column; });
        if (it != r->staged.end())
            it->second = std::move(value);
        else
            r->staged.emplace_back(column, std::move(value));
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE get_State(long* p) override
    {
        if (!p) return E_POINTER;
        *p = open_ && db_->IsOpen() ? adStateOpen : adStateClosed;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_CursorLocation(long* p) override
    {
        if (!p) return E_POINTER;
        *p = cursorLocation_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_CursorLocation(long v) override
    {
        if (open_) return adErrObjectOpen;
        if (v != adUseServer && v != adUseClient) return adErrInvalidArgument;
        cursorLocation_ = v;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_CursorType(long* p) override
    {
        if (!p) return E_POINTER;
        *p = cursorType_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_CursorType(long v) override
    {
        if (open_) return adErrObjectOpen;
        cursorType_ = v;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_LockType(long* p) override
    {
        if (!p) return E_POINTER;
        *p = lockType_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_LockType(long v) override
    {
        if (open_) return adErrObjectOpen;
        lockType_ = v;
        return S_OK;
    }
    // The source is either a Command of this module, whose connection, text, type and parameter
    // values are used while activeConnection is ignored, or a string run on activeConnection.
    HRESULT STDMETHODCALLTYPE Open(VARIANT source, VARIANT activeConnection, long cursorType, long lockType,
                                   long options) override
    {
        return Guard([&]() -> HRESULT {
            if (open_) return adErrObjectOpen;
            const VARIANT& src = deref(source);
            // Unspecified arguments take the properties set before opening.
            if (cursorType == adOpenUnspecified) cursorType = cursorType_;
            if (lockType == adLockUnspecified) lockType = lockType_;
            if (src.vt == VT_DISPATCH || src.vt == VT_UNKNOWN) {
                CCommand* command = CCommand::From(src.vt == VT_DISPATCH ? static_cast<IUnknown*>(src.pdispVal) : src.punkVal);
                if (!command) return adErrInvalidArgument;
                return OpenOn(command->connectionPtr(), command->text(), command->type() == adCmdTable,
                              command->parameterValues(), cursorType, lockType);
            }
            if (src.vt != VT_BSTR) return adErrInvalidArgument;
            const VARIANT& cv = deref(activeConnection);
            IUnknown* cu = cv.vt == VT_DISPATCH ? static_cast<IUnknown*>(cv.pdispVal) : cv.vt == VT_UNKNOWN ? cv.punkVal : nullptr;
            CConnection* c = CConnection::From(cu);
            if (!c) return adErrInvalidConnection;
            const std::u16string text = text_of(src.bstrVal);
            // With no explicit kind, a bare word of letters, digits and underscores is a table:
            // "Orders" reads the table, while "SELECT 1" runs as a statement.
            const long kind = options & ~adExecuteNoRecords;
            const bool table = kind == adCmdTable || kind == adCmdTableDirect ||
                               ((kind == adCmdUnknown || kind == adCmdUnspecified) && IsName(text));
            return OpenOn(CComPtr<_Connection>(static_cast<_Connection*>(c)), text, table, {}, cursorType, lockType);
        });
    }
    HRESULT STDMETHODCALLTYPE Close() override
    {
        if (!open_) return adErrObjectClosed;
        Reset();
        return S_OK;
    }
    // pos_ starts at 0, so an empty recordset is at both BOF and EOF.
    HRESULT STDMETHODCALLTYPE get_BOF(VARIANT_BOOL* p) override
    {
        if (!p) return E_POINTER;
        if (!open_ || !db_->IsOpen()) return adErrObjectClosed;
        *p = pos_ < 0 || records_.empty() ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_EOF(VARIANT_BOOL* p) override
    {
        if (!p) return E_POINTER;
        if (!open_ || !db_->IsOpen()) return adErrObjectClosed;
        *p = pos_ >= static_cast<long>(records_.size()) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_RecordCount(long* p) override
    {
        if (!p) return E_POINTER;
        if (!open_ || !db_->IsOpen()) return adErrObjectClosed;
        // A forward-only cursor on the server does not know its count ahead.
        *p = cursorLocation_ == adUseServer && cursorType_ == adOpenForwardOnly ? -1 : static_cast<long>(records_.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE MoveFirst() override { return MoveTo(0); }
    // On an empty recordset MoveTo refuses before the index of -1 matters.
    HRESULT STDMETHODCALLTYPE MoveLast() override { return MoveTo(static_cast<long>(records_.size()) - 1); }
    // Any unwritten new record is discarded before moving, and the move from the last record lands
    // on EOF.
    HRESULT STDMETHODCALLTYPE MoveNext() override
    {
        if (!open_ || !db_->IsOpen()) return adErrObjectClosed;
        if (pos_ >= static_cast<long>(records_.size())) return adErrNoCurrentRecord;
        DropPendingInsert();
        ++pos_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE MovePrevious() override
    {
        if (!open_ || !db_->IsOpen()) return adErrObjectClosed;
        if (pos_ < 0) return adErrNoCurrentRecord;
        DropPendingInsert();
        --pos_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Fields(Fields** out) override;
    // A pending new record is written before another is started. Without a field list the new
    // record stays pending for Field values and Update; with lists it is staged and written at
    // once, and dropped if either step fails.
    HRESULT STDMETHODCALLTYPE AddNew(VARIANT fieldList, VARIANT values) override
    {
        return Guard([&]() -> HRESULT {
            if (!open_ || !db_->IsOpen()) return adErrObjectClosed;
            if (lockType_ == adLockReadOnly || updatableTable_.empty()) return adErrFeatureNotAvailable;
            if (Record* r = Current(); r && r->pendingInsert) {
                const HRESULT hr = Write();
                if (FAILED(hr)) return hr;
            }
            Record fresh;
            // Its row is appended all NULL, so ValueAt has a row to fall back on before any write.
            fresh.row = rows_.AddRow();
            fresh.pendingInsert = true;
            records_.push_back(std::move(fresh));
            pos_ = static_cast<long>(records_.size()) - 1;
            if (omitted(deref(fieldList))) return S_OK;
            HRESULT hr = StageLists(fieldList, values);
            if (SUCCEEDED(hr)) hr = Write();
            if (FAILED(hr)) DropPendingInsert();
            return hr;
        });
    }
    HRESULT STDMETHODCALLTYPE Update(VARIANT fields, VARIANT values) override
    {
        return Guard([&]() -> HRESULT {
            if (!open_ || !db_->IsOpen()) return adErrObjectClosed;
            if (!Current()) return adErrNoCurrentRecord;
            if (!omitted(deref(fields))) {
                const HRESULT hr = StageLists(fields, values);
                // On a staging failure every staged value of the record is cleared, not only those
                // from these lists.
                if (FAILED(hr)) {
                    Current()->staged.clear();
                    return hr;
                }
            }
            return Write();
        });
    }
    HRESULT STDMETHODCALLTYPE CancelUpdate() override
    {
        if (!open_) return adErrObjectClosed;
        Record* r = Current();
        if (!r) return S_OK;
        // A pending new record is removed entirely; an existing one just loses its staged values.
        if (r->pendingInsert)
            DropPendingInsert();
        else
            r->staged.clear();
        return S_OK;
    }
    // Reloads the source with the same parameters. Records, staged values, unwritten inserts and
    // position are all replaced by the fresh load.
    HRESULT STDMETHODCALLTYPE Requery(long) override
    {
        return Guard([&]() -> HRESULT {
            if (!open_ || !db_->IsOpen()) return adErrObjectClosed;
            return Load();
        });
    }

private:
    // Letters, digits and underscore only: any blank or punctuation makes the text a statement.
    static bool IsName(std::u16string_view s)
    {
        if (s.empty()) return false;
        return std::all_of(s.begin(), s.end(), [](char16_t c) {
            return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
        });
    }

    // Null at BOF (pos_ of -1) and at EOF (pos_ of records_.size()).
    Record* Current()
    {
        if (pos_ < 0 || pos_ >= static_cast<long>(records_.size())) return nullptr;
        return &records_[static_cast<size_t>(pos_)];
    }
    const Record* Current() const { return const_cast<CRecordset*>(this)->Current(); }

    // Cursor location, cursor type and lock type survive, so a reopen keeps them.
    void Reset()
    {
        open_ = false;
        records_.clear();
        rows_ = ResultSet();
        columns_.clear();
        pos_ = 0;
        db_.reset();
        connection_.Release();
        updatableTable_.clear();
    }

    HRESULT MoveTo(long index)
    {
        if (!open_ || !db_->IsOpen()) return adErrObjectClosed;
        if (records_.empty()) return adErrNoCurrentRecord;
        DropPendingInsert();
        // Clamped into the records: index 5 on three records goes to 2.
        pos_ = std::clamp(index, 0L, static_cast<long>(records_.size()) - 1);
        return S_OK;
    }

    // A new record never written leaves when the recordset moves away from it.
    void DropPendingInsert()
    {
        Record* r = Current();
        if (!r || !r->pendingInsert) return;
        // Truncate drops rows only from the end, so the row is removed only while it is still the
        // last one.
        if (r->row + 1 == rows_.Rows()) rows_.Truncate(r->row);
        records_.erase(records_.begin() + pos_);
        // The recordset is left at EOF.
        pos_ = static_cast<long>(records_.size());
    }

    std::u16string SourceStatement() const
    {
        // A table source becomes SELECT * FROM the quoted name, so any characters in the name stay
        // part of one identifier.
        return table_ ? u"SELECT * FROM " + quote_identifier(source_) : source_;
    }

    // Runs the source: the columns and, for a statement, its rows.
    HRESULT Load(Statement* prepared = nullptr)
    {
        Statement s;
        HRESULT hr = S_OK;
        if (prepared)
            s = std::move(*prepared);
        else
            hr = db_->Prepare(SourceStatement(), &s);
        if (FAILED(hr)) return hr;
        hr = db_->Bind(s, params_);
        if (FAILED(hr)) return hr;
        std::vector<Column> columns = db_->ColumnsOf(s);
        ResultSet rows(columns.size());
        // A table source gets its columns only, so it opens with no records.
        if (!table_) {
            hr = db_->Run(s, &rows, nullptr);
            if (FAILED(hr)) return hr;
        }
        columns_ = std::move(columns);
        // Records can be added and written where every column comes from one table.
        updatableTable_.clear();
        if (!columns_.empty()) {
            const std::string& t = columns_[0].table;
            const bool one = std::all_of(columns_.begin(), columns_.end(),
                                         [&](const Column& c) { return !c.table.empty() && c.table == t && !c.origin.empty(); });
            if (one) updatableTable_ = t;
        }
        records_.clear();
        // Records map one to one onto rows, and none has a rowid, so loaded records cannot be
        // updated: Write refuses them.
        records_.resize(rows.Rows());
        for (size_t i = 0; i < records_.size(); ++i) records_[i].row = i;
        rows_ = std::move(rows);
        pos_ = 0;
        return S_OK;
    }

    // Names and values pair by position and must be equally long. A failure partway leaves the
    // earlier columns staged.
    HRESULT StageLists(const VARIANT& fieldList, const VARIANT& values)
    {
        std::vector<CComVariant> names, vals;
        if (!values_of(fieldList, &names) || !values_of(values, &vals) || names.size() != vals.size())
            return adErrInvalidArgument;
        for (size_t i = 0; i < names.size(); ++i) {
            const long column = FindColumn(names[i]);
            if (column < 0) return adErrItemNotFound;
            const HRESULT hr = Stage(static_cast<size_t>(column), vals[i]);
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    }

    // Writes the current record's staged values: an insert for a new record, an update
    // of its row otherwise; then reads the row back.
    HRESULT Write()
    {
        Record* r = Current();
        if (!r) return adErrNoCurrentRecord;
        // An existing record with nothing staged has nothing to write.
        if (!r->pendingInsert && r->staged.empty()) return S_OK;
        // Only records this recordset inserted know their rowid; any other record loses its staged
        // values and is refused.
        if (!r->pendingInsert && !r->rowid) {
            r->staged.clear();
            return adErrFeatureNotAvailable;
        }
        const std::u16string table = quote_identifier(win::Utf8ToWide(updatableTable_));
        std::u16string sql;
        std::vector<CComVariant> binds;
        // Binds follow staged order, matching the order of the names or SET items built below.
        for (const auto& [col, value] : r->staged) binds.push_back(variant_of(value));
        if (r->pendingInsert) {
            if (r->staged.empty()) {
                // A new record with nothing staged inserts a row of the table's defaults.
                sql = u"INSERT INTO " + table + u" DEFAULT VALUES";
            } else {
                std::u16string names, marks;
                for (const auto& [col, value] : r->staged) {
                    if (!names.empty()) names += u", ", marks += u", ";
                    names += quote_identifier(win::Utf8ToWide(columns_[col].origin));
                    marks += u"?";
                }
                sql = u"INSERT INTO " + table + u" (" + names + u") VALUES (" + marks + u")";
            }
        } else {
            std::u16string sets;
            for (const auto& [col, value] : r->staged) {
                if (!sets.empty()) sets += u", ";
                sets += quote_identifier(win::Utf8ToWide(columns_[col].origin)) + u" = ?";
            }
            sql = u"UPDATE " + table + u" SET " + sets + u" WHERE rowid = ?";
            // The rowid is bound last, to match the final marker in WHERE.
            binds.emplace_back(static_cast<LONGLONG>(*r->rowid));
        }
        // Staged values are cleared before running, so a failed write loses them, and a failed
        // insert also drops the record.
        r->staged.clear();
        Statement s;
        HRESULT hr = db_->Prepare(sql, &s);
        if (SUCCEEDED(hr)) hr = db_->Bind(s, binds);
        if (SUCCEEDED(hr)) hr = db_->Run(s, nullptr, nullptr);
        if (FAILED(hr)) {
            if (r->pendingInsert) DropPendingInsert();
            return hr;
        }
        if (r->pendingInsert) {
            // Read right after the insert runs, before any other statement on the connection can
            // change it.
            r->rowid = db_->LastInsertRowid();
            r->pendingInsert = false;
        }
        return ReadBack(*r);
    }

    // Reads the written row back by rowid through the columns' origin names, so default values and
    // conversions made by the file show in the record.
    HRESULT ReadBack(Record& r)
    {
        std::u16string names;
        for (const Column& c : columns_) {
            if (!names.empty()) names += u", ";
            names += quote_identifier(win::Utf8ToWide(c.origin));
        }
        const std::u16string sql =
            u"SELECT " + names + u" FROM " + quote_identifier(win::Utf8ToWide(updatableTable_)) + u" WHERE rowid = ?";
        Statement s;
        HRESULT hr = db_->Prepare(sql, &s);
        if (SUCCEEDED(hr)) hr = db_->Bind(s, {CComVariant(static_cast<LONGLONG>(*r.rowid))});
        ResultSet rows(columns_.size());
        if (SUCCEEDED(hr)) hr = db_->Run(s, &rows, nullptr);
        if (FAILED(hr)) return hr;
        // No row, because it was deleted or its rowid changed, leaves the record without fresh
        // values.
        if (rows.Rows() != 1) return adErrNoCurrentRecord;
        // The row read back takes the place of the record's own when that is the last one,
        // so that a record written column by column does not leave a row per write.
        if (r.row + 1 == rows_.Rows()) rows_.Truncate(r.row);
        // The record now points at the appended row. An earlier row that was not last stays in the
        // result, unreferenced.
        r.row = rows_.AppendRow(rows, 0);
        return S_OK;
    }

    bool open_ = false;
    CComPtr<_Connection> connection_;
    std::shared_ptr<Database> db_;
    std::u16string source_;
    bool table_ = false;
    std::vector<CComVariant> params_;
    std::vector<Column> columns_;
    // Positions count records, not rows, and records point into rows_.
    std::vector<Record> records_;
    ResultSet rows_;
    // Empty when the recordset cannot add or write records.
    std::string updatableTable_;
    // -1 is BOF, records_.size() is EOF, and anything between is a current record.
    long pos_ = 0;
    long cursorType_ = adOpenForwardOnly;
    long lockType_ = adLockReadOnly;
    long cursorLocation_ = adUseServer;
};

// ---------------------------------------------------------------------------------------

class CField : public Disp<Field> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<CField, Field>(),
        com::Entry<CField, Field, IDispatch>(),
    };
    // Holds a reference to the recordset so it stays alive while the field does. The column index
    // is fixed at creation.
    CField(_Recordset* rs, size_t column) : rs_(rs), column_(column) {}

    HRESULT STDMETHODCALLTYPE get_Name(BSTR* p) override
    {
        if (!p) return E_POINTER;
        const std::u16string& n = self()->ColumnAt(column_).name;
        *p = SysAllocStringLen(n.data(), static_cast<UINT>(n.size()));
        return *p ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE get_Value(VARIANT* p) override
    {
        if (!p) return E_POINTER;
        return self()->ValueAt(column_, p);
    }
    HRESULT STDMETHODCALLTYPE put_Value(VARIANT v) override
    {
        return Guard([&] { return self()->Stage(column_, v); });
    }
    HRESULT STDMETHODCALLTYPE get_Type(long* p) override
    {
        if (!p) return E_POINTER;
        // Integer and Real affinities map to adInteger and adDouble; Text and every other affinity
        // report adVarWChar.
        switch (self()->ColumnAt(column_).type) {
        case ColumnType::Integer: *p = adInteger; break;
        case ColumnType::Real: *p = adDouble; break;
        default: *p = adVarWChar; break;
        }
        return S_OK;
    }

private:
    // Fields come only from CFields, which are made only by this module's recordsets, so the cast
    // holds.
    CRecordset* self() const { return static_cast<CRecordset*>(rs_.p); }
    CComPtr<_Recordset> rs_;
    size_t column_;
};

class CFields : public Disp<Fields> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<CFields, Fields>(),
        com::Entry<CFields, Fields, IDispatch>(),
    };
    explicit CFields(_Recordset* rs) : rs_(rs) {}

    HRESULT STDMETHODCALLTYPE get_Count(long* c) override
    {
        if (!c) return E_POINTER;
        *c = static_cast<long>(self()->ColumnCount());
        return S_OK;
    }
    // Each call makes a new Field object for the column found.
    HRESULT STDMETHODCALLTYPE get_Item(VARIANT index, Field** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        const long column = self()->FindColumn(index);
        if (column < 0) return adErrItemNotFound;
        return Guard([&] {
            return com::Object<CField>::CreateInstance(IID_Field, reinterpret_cast<void**>(out), rs_.p,
                                                       static_cast<size_t>(column));
        });
    }

private:
    CRecordset* self() const { return static_cast<CRecordset*>(rs_.p); }
    CComPtr<_Recordset> rs_;
};

// Each call makes a new collection holding a reference to this recordset.
HRESULT CRecordset::get_Fields(Fields** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!open_) return adErrObjectClosed;
    return Guard([&] {
        return com::Object<CFields>::CreateInstance(IID_Fields, reinterpret_cast<void**>(out), static_cast<_Recordset*>(this));
    });
}

// Runs one statement on a connection for Execute: an open recordset when it gives rows.
HRESULT ExecuteOn(const CComPtr<_Connection>& connection, const std::u16string& text, bool table,
                  std::vector<CComVariant> params, VARIANT* affected, long options, _Recordset** out)
{
    if (out) *out = nullptr;
    CConnection* c = CConnection::From(connection);
    if (!c || !c->db() || !c->db()->IsOpen()) return adErrInvalidConnection;
    const std::shared_ptr<Database>& db = c->db();
    // A table name is wrapped the same way as SourceStatement does.
    std::u16string sql = table ? u"SELECT * FROM " + quote_identifier(text) : text;
    Statement s;
    HRESULT hr = db->Prepare(sql, &s);
    if (FAILED(hr)) return hr;
    // Having result columns counts as giving rows: a SELECT does, an INSERT does not.
    const bool rows = !db->ColumnsOf(s).empty();
    // With adExecuteNoRecords, a row-giving statement falls through and is only run.
    if (rows && !(options & adExecuteNoRecords)) {
        com::Object<CRecordset>* rs = nullptr;
        hr = com::Object<CRecordset>::CreateInstance(&rs);
        if (FAILED(hr)) return hr;
        rs->SetCursorLocation(c->cursorLocation());
        // The prepared statement is handed over, and the recordset binds and runs it itself. It is
        // opened as a statement, not as a table, so its rows are read.
        hr = rs->OpenOn(connection, sql, false, std::move(params), adOpenForwardOnly, adLockReadOnly, &s);
        if (FAILED(hr)) {
            rs->Release();
            return hr;
        }
        // A query's affected count is reported as -1.
        if (affected) {
            VariantClear(affected);
            affected->vt = VT_I4;
            affected->lVal = -1;
        }
        // CreateInstance left one reference, which either goes to the caller or is released here.
        if (out)
            *out = rs;
        else
            rs->Release();
        return S_OK;
    }
    hr = db->Bind(s, params);
    if (FAILED(hr)) return hr;
    long changes = 0;
    hr = db->Run(s, nullptr, &changes);
    if (FAILED(hr)) return hr;
    if (affected) {
        VariantClear(affected);
        affected->vt = VT_I4;
        affected->lVal = changes;
    }
    if (out && !(options & adExecuteNoRecords))
        return com::Object<CRecordset>::CreateInstance(IID__Recordset, reinterpret_cast<void**>(out));
    return S_OK;
}

HRESULT CConnection::Execute(BSTR text, VARIANT* affected, long options, _Recordset** out)
{
    // Only adCmdTable, after masking adExecuteNoRecords, reads a table; anything else runs as
    // statement text, with no parameters.
    return Guard([&] {
        return ExecuteOn(CComPtr<_Connection>(static_cast<_Connection*>(this)), text_of(text),
                         (options & ~adExecuteNoRecords) == adCmdTable, {}, affected, options, out);
    });
}

HRESULT CCommand::Execute(VARIANT* affected, VARIANT* parameters, long options, _Recordset** out)
{
    return Guard([&]() -> HRESULT {
        std::vector<CComVariant> values;
        // Values passed here replace the Parameters collection for this run only.
        if (parameters && !omitted(deref(*parameters))) {
            if (!values_of(*parameters, &values)) return adErrInvalidArgument;
        } else {
            values = parameterValues();
        }
        // adOptionUnspecified takes the command's own type and passes 0 as options, so none of its
        // bits is read as adExecuteNoRecords.
        const long kind = options == adOptionUnspecified ? type_ : (options & ~adExecuteNoRecords);
        return ExecuteOn(connection_, text_, kind == adCmdTable || kind == adCmdTableDirect, std::move(values), affected,
                         options == adOptionUnspecified ? 0 : options, out);
    });
}

}  // namespace

// Each factory makes one object and answers riid on it.
HRESULT CreateConnection(REFIID riid, void** ppv) { return com::Object<CConnection>::CreateInstance(riid, ppv); }
HRESULT CreateRecordset(REFIID riid, void** ppv) { return com::Object<CRecordset>::CreateInstance(riid, ppv); }
HRESULT CreateCommand(REFIID riid, void** ppv) { return com::Object<CCommand>::CreateInstance(riid, ppv); }

}  // namespace ado
