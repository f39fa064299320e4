// Wrapper pointers for the data-access objects in the style of generated type-library
// wrappers: each holds one interface pointer, offers Get<Property>/Put<Property> and the
// methods with optional arguments defaulted to "omitted", and throws _com_error when a
// call fails. Text comes back as std::u16string.
#pragma once

#include <string>
#include <string_view>

#include "ado/ado.h"
#include "com/comerror.h"
#include "com/ptr.h"
#include "com/variant.h"

namespace ADODB {

// Turns every failing HRESULT into a thrown _com_error, so the wrapper classes below report
// failure as an exception instead of a return code. AdoPtr keeps one interface pointer, and each
// subclass adds calls for one interface. Each call passes a local out value and returns it, and
// getters that return an object fill a new, empty wrapper through its operator&. A typical path
// opens a _ConnectionPtr, runs Execute on it or opens a _RecordsetPtr on it, and reads values
// through GetCollect.
inline void CheckHr(HRESULT hr)
{
    if (FAILED(hr)) _com_issue_error(hr);
}

// An omitted optional argument.
inline CComVariant Missing()
{
    // The interfaces read VT_ERROR holding DISP_E_PARAMNOTFOUND as an omitted optional argument,
    // and the defaults of AddNew and Update below depend on that.
    CComVariant v;
    v.vt = VT_ERROR;
    v.scode = DISP_E_PARAMNOTFOUND;
    return v;
}

// Holds at most one interface pointer. An empty wrapper is a valid state, and operator bool tests
// for it.
template <class I>
class AdoPtr {
public:
    AdoPtr() = default;
    AdoPtr(I* p) : p_(p) {}
    // Creates an object of the class through the registry.
    HRESULT CreateInstance(REFCLSID clsid)
    {
        // Releases the object held before, so calling this a second time does not keep the first
        // object alive.
        p_.Release();
        return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, com::iid_of<I>::value, reinterpret_cast<void**>(&p_));
    }
    I* operator->() const
    {
        // An empty wrapper throws E_POINTER here rather than dereferencing null. The subclass
        // methods below call through p_ directly, not through this operator.
        if (!p_) _com_issue_error(E_POINTER);
        return p_;
    }
    I* GetInterfacePtr() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // Exposes the stored pointer's address so that an interface getter can write a new reference
    // into it. In this file it is only used on newly constructed, empty wrappers, so no held
    // reference is overwritten.
    I** operator&() { return &p_; }
    void Release() { p_.Release(); }

protected:
    CComPtr<I> p_;
};

class FieldPtr : public AdoPtr<Field> {
public:
    using AdoPtr::AdoPtr;
    CComVariant GetValue() const
    {
        CComVariant v;
        CheckHr(p_->get_Value(&v));
        return v;
    }
    void PutValue(const VARIANT& v) const { CheckHr(p_->put_Value(v)); }
    std::u16string GetName() const
    {
        BSTR b = nullptr;
        CheckHr(p_->get_Name(&b));
        // Copies by SysStringLen instead of stopping at the first NUL, so embedded NULs are kept.
        // A null BSTR gives an empty string, and the caller frees the returned BSTR.
        std::u16string s(b ? b : u"", b ? SysStringLen(b) : 0);
        SysFreeString(b);
        return s;
    }
};

class FieldsPtr : public AdoPtr<Fields> {
public:
    using AdoPtr::AdoPtr;
    long GetCount() const
    {
        long c = 0;
        CheckHr(p_->get_Count(&c));
        return c;
    }
    // The index is a name, matched without regard to case, or a number counted from 0. An unknown
    // index throws adErrItemNotFound.
    FieldPtr GetItem(const CComVariant& index) const
    {
        FieldPtr f;
        CheckHr(p_->get_Item(index, &f));
        return f;
    }
};

class _ParameterPtr : public AdoPtr<_Parameter> {
public:
    using AdoPtr::AdoPtr;
};

class ParametersPtr : public AdoPtr<Parameters> {
public:
    using AdoPtr::AdoPtr;
    // The collection accepts only parameters made by a Command's CreateParameter. Any other object
    // throws E_INVALIDARG.
    void Append(const _ParameterPtr& p) const { CheckHr(p_->Append(p.GetInterfacePtr())); }
    long GetCount() const
    {
        long c = 0;
        CheckHr(p_->get_Count(&c));
        return c;
    }
};

class _RecordsetPtr : public AdoPtr<_Recordset> {
public:
    using AdoPtr::AdoPtr;
    void Open(const CComVariant& source, const CComVariant& activeConnection, long cursorType, long lockType,
              long options) const
    {
        CheckHr(p_->Open(source, activeConnection, cursorType, lockType, options));
    }
    void Close() const { CheckHr(p_->Close()); }
    long GetState() const
    {
        long s = 0;
        CheckHr(p_->get_State(&s));
        return s;
    }
    // Any nonzero VARIANT_BOOL counts as true, not only VARIANT_TRUE (-1).
    bool GetadoEOF() const
    {
        VARIANT_BOOL b = 0;
        CheckHr(p_->get_EOF(&b));
        return b != 0;
    }
    bool GetBOF() const
    {
        VARIANT_BOOL b = 0;
        CheckHr(p_->get_BOF(&b));
        return b != 0;
    }
    // Returns -1 for a forward-only cursor on the server side, so in that case the value is not a
    // count.
    long GetRecordCount() const
    {
        long c = 0;
        CheckHr(p_->get_RecordCount(&c));
        return c;
    }
    void MoveFirst() const { CheckHr(p_->MoveFirst()); }
    void MoveNext() const { CheckHr(p_->MoveNext()); }
    FieldsPtr GetFields() const
    {
        FieldsPtr f;
        CheckHr(p_->get_Fields(&f));
        return f;
    }
    // The value of a field of the current record, by name or number.
    CComVariant GetCollect(const CComVariant& index) const { return GetFields().GetItem(index).GetValue(); }
    // Only stages the value on the current record, and nothing is written until Update. The
    // interface converts the value to the column's declared type or throws adErrDataConversion.
    void PutCollect(const CComVariant& index, const VARIANT& v) const { GetFields().GetItem(index).PutValue(v); }
    // With both arguments omitted, a new empty record becomes current and the next Update inserts
    // it. With a field list and values, the record is inserted at once.
    void AddNew(const CComVariant& fieldList = Missing(), const CComVariant& values = Missing()) const
    {
        CheckHr(p_->AddNew(fieldList, values));
    }
    void Update(const CComVariant& fields = Missing(), const CComVariant& values = Missing()) const
    {
        CheckHr(p_->Update(fields, values));
    }
    // adOptionUnspecified (-1) passes no option. The source runs again and the first record
    // becomes current.
    void Requery(long options = adOptionUnspecified) const { CheckHr(p_->Requery(options)); }
};

class _ConnectionPtr : public AdoPtr<_Connection> {
public:
    using AdoPtr::AdoPtr;
    void Open(std::u16string_view connectionString, std::u16string_view user = u"",
              std::u16string_view password = u"", long options = adOptionUnspecified) const
    {
        // Each view is copied into a BSTR that lives only for the duration of the call.
        CComBSTR cs(connectionString), u(user), pw(password);
        CheckHr(p_->Open(cs, u, pw, options));
    }
    void Close() const { CheckHr(p_->Close()); }
    long GetState() const
    {
        long s = 0;
        CheckHr(p_->get_State(&s));
        return s;
    }
    void PutCursorLocation(long v) const { CheckHr(p_->put_CursorLocation(v)); }
    void PutMode(long v) const { CheckHr(p_->put_Mode(v)); }
    // Always returns 1 when it succeeds, because a nested BeginTrans fails with
    // adErrFeatureNotAvailable.
    long BeginTrans() const
    {
        long level = 0;
        CheckHr(p_->BeginTrans(&level));
        return level;
    }
    // If the database rolled the transaction back by itself, this throws XACT_E_ABORTED but still
    // ends the transaction, and a following RollbackTrans succeeds.
    void CommitTrans() const { CheckHr(p_->CommitTrans()); }
    void RollbackTrans() const { CheckHr(p_->RollbackTrans()); }
    // recordsAffected may be null to skip the count. With adExecuteNoRecords the returned wrapper
    // is empty, so test it before use.
    _RecordsetPtr Execute(std::u16string_view text, VARIANT* recordsAffected = nullptr, long options = adCmdText) const
    {
        CComBSTR t(text);
        _RecordsetPtr rs;
        CheckHr(p_->Execute(t, recordsAffected, options, &rs));
        return rs;
    }
};

class _CommandPtr : public AdoPtr<_Command> {
public:
    using AdoPtr::AdoPtr;
    // A recordset opened from this command runs on this connection and ignores its own
    // ActiveConnection argument.
    void PutRefActiveConnection(const _ConnectionPtr& c) const { CheckHr(p_->putref_ActiveConnection(c.GetInterfacePtr())); }
    void PutCommandText(std::u16string_view text) const
    {
        CComBSTR t(text);
        CheckHr(p_->put_CommandText(t));
    }
    void PutCommandType(long v) const { CheckHr(p_->put_CommandType(v)); }
    ParametersPtr GetParameters() const
    {
        ParametersPtr p;
        CheckHr(p_->get_Parameters(&p));
        return p;
    }
    _ParameterPtr CreateParameter(std::u16string_view name, long type, long direction, long size,
                                  const CComVariant& value) const
    {
        CComBSTR n(name);
        _ParameterPtr p;
        CheckHr(p_->CreateParameter(n, type, direction, size, value, &p));
        return p;
    }
    // parameters may be omitted to use the collection's values, or it may hold one value or a
    // VT_ARRAY|VT_VARIANT, bound in order to the ? markers.
    _RecordsetPtr Execute(VARIANT* recordsAffected, VARIANT* parameters, long options) const
    {
        _RecordsetPtr rs;
        CheckHr(p_->Execute(recordsAffected, parameters, options, &rs));
        return rs;
    }
};

}  // namespace ADODB
