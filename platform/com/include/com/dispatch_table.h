// IDispatch from static tables. The IDL generator (platform/idl/qelidl.py) writes, for
// every dual interface and every dispatch interface, a table of its members (dispatch id,
// kind, name, thunk, argument count); the thunk unpacks DISPPARAMS (arguments in reverse
// order, as on the real platform) into a vtable call. Invoke and GetIDsOfNames are then
// one lookup in the table.
//
// A class implementing a dual interface I derives com::DualImpl<I> and writes only the
// methods of I; one whose methods come in one by one derives com::DualImpl<I, INotImpl>,
// INotImpl being the generated stub that answers E_NOTIMPL for every method of I.
//
// What the thunks accept (this is the whole calling convention of our IDispatch):
// - Positional arguments only. The one named argument is DISPID_PROPERTYPUT, the value of
//   a property put (cNamedArgs 1). Any other named argument: DISP_E_NONAMEDARGS or, for a
//   put, DISP_E_PARAMNOTFOUND. A wrong cArgs: DISP_E_BADPARAMCOUNT.
// - An [in] value is coerced to the declared type with VariantChangeType (a by-reference
//   source is read through its reference). A value that does not coerce gives
//   DISP_E_TYPEMISMATCH with *puArgErr the argument's index in rgvarg.
// - An [in] interface pointer comes as VT_UNKNOWN or VT_DISPATCH (or by reference to one),
//   and is queried for the declared interface; VT_EMPTY and a null pointer pass null.
// - [out] and [in, out] arguments must be VT_BYREF of the declared type and are written
//   through; a value the method does not write keeps what the caller put there. An [out]
//   BSTR or interface written back is owned by the caller, who frees it.
// - [out, retval] goes to pVarResult when given (and is freed when not). pVarResult is
//   set to VT_EMPTY first.
// - LONG_PTR (a pointer-sized integer: handles and pointers carried as integers) travels
//   as VT_I8; an [in] one also accepts VT_I4 (and whatever coerces). By reference it must
//   be VT_BYREF|VT_I8: a pointer written back does not fit 32 bits.
// - A failure of the method itself is returned as Invoke's result; EXCEPINFO is never
//   filled.
#pragma once

#include <type_traits>

#include "com/oleauto.h"

namespace com {

// Calls the member on `self` (the interface the table belongs to) with the arguments of
// `params`; writes the out value of a [retval] or property get into `result` when given.
// The caller (DispTableInvoke) has checked the argument count and the named arguments.
using DispThunk = HRESULT (*)(IDispatch* self, DISPPARAMS* params, VARIANT* result, UINT* argErr);

struct DispMember {
    DISPID dispid;
    WORD kind;            // DISPATCH_METHOD, DISPATCH_PROPERTYGET or DISPATCH_PROPERTYPUT
    const char16_t* name;
    DispThunk thunk;
    UINT cArgs;           // positional arguments the member takes ([retval] not counted)
};

struct DispTable {
    const IID* iid;
    const DispMember* members;
    UINT count;
};

// Names are matched without regard to (ASCII) case; DISP_E_UNKNOWNNAME for an unknown
// one. Only the member name is resolved: argument names (rgszNames[1..]) get
// DISPID_UNKNOWN and DISP_E_UNKNOWNNAME, since Invoke takes no named arguments.
HRESULT DispTableGetIDsOfNames(const DispTable& table, LPOLESTR* rgszNames, UINT cNames, DISPID* rgDispId);
// DISP_E_MEMBERNOTFOUND when no member has the id and one of the kinds in wFlags (a
// method is looked for first, then a property get, then a property put).
HRESULT DispTableInvoke(const DispTable& table, IDispatch* self, DISPID dispIdMember, WORD wFlags,
                        DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr);

// Specialised by every generated header for each dual interface:
// static constexpr const DispTable& value.
template <class I>
struct disp_table_of;

// IDispatch for a dual interface I from its generated table. Base is I itself or a class
// deriving I (the generated INotImpl stub); the table is I's either way.
template <class I, class Base = I>
class DualImpl : public Base {
    static_assert(std::is_base_of_v<IDispatch, I>, "a dual interface derives IDispatch");
    static_assert(std::is_base_of_v<I, Base>, "Base must derive the interface");

public:
    using Base::Base;

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override
    {
        if (!pctinfo) return E_POINTER;
        *pctinfo = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override
    {
        if (ppTInfo) *ppTInfo = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID,
                                            DISPID* rgDispId) override
    {
        if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
        return DispTableGetIDsOfNames(disp_table_of<I>::value, rgszNames, cNames, rgDispId);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID, WORD wFlags, DISPPARAMS* pDispParams,
                                     VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override
    {
        if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
        IDispatch* self = static_cast<I*>(this);
        return DispTableInvoke(disp_table_of<I>::value, self, dispIdMember, wFlags, pDispParams, pVarResult,
                               pExcepInfo, puArgErr);
    }

protected:
    ~DualImpl() = default;
};

// Argument decoding for the generated thunks and event firing. Not for hand-written code.
namespace disp {

// The automation types of the IDL subset: the C++ type, the VARTYPE, and the union field.
struct I2 {
    using type = SHORT;
    static constexpr VARTYPE vt = VT_I2;
    static type Read(const VARIANT& v) { return v.iVal; }
    static void Write(VARIANT& v, type x) { v.iVal = x; }
};
struct I4 {
    using type = LONG;
    static constexpr VARTYPE vt = VT_I4;
    static type Read(const VARIANT& v) { return v.lVal; }
    static void Write(VARIANT& v, type x) { v.lVal = x; }
};
struct UI4 {
    using type = ULONG;
    static constexpr VARTYPE vt = VT_UI4;
    static type Read(const VARIANT& v) { return v.ulVal; }
    static void Write(VARIANT& v, type x) { v.ulVal = x; }
};
struct R4 {
    using type = FLOAT;
    static constexpr VARTYPE vt = VT_R4;
    static type Read(const VARIANT& v) { return v.fltVal; }
    static void Write(VARIANT& v, type x) { v.fltVal = x; }
};
struct R8 {
    using type = DOUBLE;
    static constexpr VARTYPE vt = VT_R8;
    static type Read(const VARIANT& v) { return v.dblVal; }
    static void Write(VARIANT& v, type x) { v.dblVal = x; }
};
struct Bool {
    using type = VARIANT_BOOL;
    static constexpr VARTYPE vt = VT_BOOL;
    static type Read(const VARIANT& v) { return v.boolVal; }
    static void Write(VARIANT& v, type x) { v.boolVal = x; }
};
// A pointer-sized integer, carried as VT_I8.
struct Ptr {
    using type = LONG_PTR;
    static constexpr VARTYPE vt = VT_I8;
    static type Read(const VARIANT& v) { return static_cast<type>(v.llVal); }
    static void Write(VARIANT& v, type x) { v.llVal = x; }
};
struct Bstr {
    using type = BSTR;
    static constexpr VARTYPE vt = VT_BSTR;
};
struct Var {
    using type = VARIANT;
    static constexpr VARTYPE vt = VT_VARIANT;
};
template <class Itf>
struct Iface {
    using type = Itf*;
    static constexpr bool isDispatch = std::is_base_of_v<IDispatch, Itf>;
    static constexpr VARTYPE vt = isDispatch ? VT_DISPATCH : VT_UNKNOWN;
};

template <class T>
struct is_scalar_tag : std::bool_constant<std::is_same_v<T, I2> || std::is_same_v<T, I4> || std::is_same_v<T, UI4> ||
                                          std::is_same_v<T, R4> || std::is_same_v<T, R8> ||
                                          std::is_same_v<T, Bool> || std::is_same_v<T, Ptr>> {};

// Out-of-line helpers (dispatch_table.cpp).
// The IUnknown carried by v (VT_UNKNOWN, VT_DISPATCH, by reference to either, or VT_EMPTY
// for null), not AddRef'd; DISP_E_TYPEMISMATCH for anything else.
HRESULT BorrowUnknown(const VARIANT& v, IUnknown** out);
// The failure of argument `index`: *argErr set, a coercion failure reported as
// DISP_E_TYPEMISMATCH (E_OUTOFMEMORY passes as it is).
HRESULT ArgFailed(HRESULT hr, UINT index, UINT* argErr);
// A coerced copy of a scalar: the value of v converted to vt, or a failure.
HRESULT Coerce(const VARIANT& v, VARTYPE vt, VARIANT* out);

// An [in] argument by value.
template <class Tag>
class In {
    static_assert(is_scalar_tag<Tag>::value, "no decoder for this type");

public:
    HRESULT Load(const VARIANT& v)
    {
        if (v.vt == Tag::vt) {
            value_ = Tag::Read(v);
            return S_OK;
        }
        if constexpr (std::is_same_v<Tag, Ptr>) {
            if (v.vt == VT_I4) {
                value_ = static_cast<LONG_PTR>(v.lVal);
                return S_OK;
            }
        }
        VARIANT tmp;
        const HRESULT hr = Coerce(v, Tag::vt, &tmp);
        if (FAILED(hr)) return hr;
        if constexpr (std::is_same_v<Tag, Ptr> && sizeof(LONG_PTR) < sizeof(LONGLONG)) {
            if (tmp.llVal != static_cast<LONGLONG>(static_cast<LONG_PTR>(tmp.llVal))) return DISP_E_OVERFLOW;
        }
        value_ = Tag::Read(tmp);
        return S_OK;
    }
    typename Tag::type get() const { return value_; }

private:
    typename Tag::type value_{};
};

template <>
class In<Bstr> {
public:
    In() { VariantInit(&own_); }
    ~In() { VariantClear(&own_); }
    In(const In&) = delete;
    In& operator=(const In&) = delete;

    HRESULT Load(const VARIANT& v)
    {
        if (v.vt == VT_BSTR) {
            value_ = v.bstrVal;
            return S_OK;
        }
        if (v.vt == (VT_BYREF | VT_BSTR) && v.pbstrVal) {
            value_ = *v.pbstrVal;
            return S_OK;
        }
        const HRESULT hr = VariantChangeType(&own_, &v, 0, VT_BSTR);
        if (FAILED(hr)) return hr;
        value_ = own_.bstrVal;
        return S_OK;
    }
    BSTR get() const { return value_; }

private:
    VARIANT own_;
    BSTR value_ = nullptr;
};

template <>
class In<Var> {
public:
    HRESULT Load(const VARIANT& v)
    {
        if (v.vt == (VT_BYREF | VT_VARIANT)) {
            if (!v.pvarVal) return DISP_E_TYPEMISMATCH;
            value_ = *v.pvarVal;
        } else {
            value_ = v;
        }
        return S_OK;
    }
    // The caller's VARIANT, not copied: the method must not change or free it.
    VARIANT get() const { return value_; }

private:
    VARIANT value_{};
};

template <class Itf>
class In<Iface<Itf>> {
public:
    In() = default;
    ~In()
    {
        if (owned_) value_->Release();
    }
    In(const In&) = delete;
    In& operator=(const In&) = delete;

    HRESULT Load(const VARIANT& v)
    {
        IUnknown* unk = nullptr;
        const HRESULT hr = BorrowUnknown(v, &unk);
        if (FAILED(hr)) return hr;
        if (!unk) return S_OK;
        if constexpr (std::is_same_v<Itf, IUnknown>) {
            value_ = unk;
        } else {
            Itf* p = nullptr;
            if (FAILED(unk->QueryInterface(iid_of<Itf>::value, reinterpret_cast<void**>(&p))) || !p)
                return DISP_E_TYPEMISMATCH;
            value_ = p;
            owned_ = true;
        }
        return S_OK;
    }
    Itf* get() const { return value_; }

private:
    Itf* value_ = nullptr;
    bool owned_ = false;
};

// An [out] or [in, out] argument: VT_BYREF of the declared type, written through.
template <class Tag, bool kInOut = false>
class Ref {
public:
    HRESULT Load(VARIANT& v)
    {
        if (v.vt != (VT_BYREF | Tag::vt) || !v.byref) return DISP_E_TYPEMISMATCH;
        p_ = static_cast<typename Tag::type*>(v.byref);
        return S_OK;
    }
    typename Tag::type* ptr() const { return p_; }
    void Commit() {}

private:
    typename Tag::type* p_ = nullptr;
};

// By reference a pointer-sized integer lives in a LONGLONG; the method sees a LONG_PTR.
template <bool kInOut>
class Ref<Ptr, kInOut> {
public:
    HRESULT Load(VARIANT& v)
    {
        if (v.vt != (VT_BYREF | VT_I8) || !v.pllVal) return DISP_E_TYPEMISMATCH;
        slot_ = v.pllVal;
        value_ = static_cast<LONG_PTR>(*slot_);
        return S_OK;
    }
    LONG_PTR* ptr() { return &value_; }
    void Commit()
    {
        if (slot_) *slot_ = value_;
    }

private:
    LONGLONG* slot_ = nullptr;
    LONG_PTR value_ = 0;
};

// An interface by reference. IUnknown** and IDispatch** are handed through as they are;
// another interface goes through a local pointer that is queried from the caller's (in,
// out) and stored back into the caller's slot afterwards, the caller's old reference
// released (in, out) or overwritten ([out], whose slot holds nothing of value).
template <class Itf, bool kInOut>
class Ref<Iface<Itf>, kInOut> {
    static constexpr bool kDirect = std::is_same_v<Itf, IUnknown> || std::is_same_v<Itf, IDispatch>;

public:
    Ref() = default;
    ~Ref()
    {
        if (local_) local_->Release();
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    HRESULT Load(VARIANT& v)
    {
        if constexpr (kDirect) {
            if (v.vt != (VT_BYREF | Iface<Itf>::vt) || !v.byref) return DISP_E_TYPEMISMATCH;
            direct_ = static_cast<Itf**>(v.byref);
            return S_OK;
        } else {
            if (v.vt == (VT_BYREF | VT_UNKNOWN) && v.ppunkVal) {
                unkSlot_ = v.ppunkVal;
            } else if (Iface<Itf>::isDispatch && v.vt == (VT_BYREF | VT_DISPATCH) && v.ppdispVal) {
                dispSlot_ = v.ppdispVal;
            } else {
                return DISP_E_TYPEMISMATCH;
            }
            if constexpr (kInOut) {
                IUnknown* in = unkSlot_ ? *unkSlot_ : static_cast<IUnknown*>(*dispSlot_);
                if (in && (FAILED(in->QueryInterface(iid_of<Itf>::value, reinterpret_cast<void**>(&local_))) || !local_))
                    return DISP_E_TYPEMISMATCH;
            }
            return S_OK;
        }
    }
    Itf** ptr()
    {
        if constexpr (kDirect)
            return direct_;
        else
            return &local_;
    }
    void Commit()
    {
        if constexpr (!kDirect) {
            if (unkSlot_) {
                if (kInOut && *unkSlot_) (*unkSlot_)->Release();
                *unkSlot_ = local_;
            } else if (dispSlot_) {
                if (kInOut && *dispSlot_) (*dispSlot_)->Release();
                if constexpr (Iface<Itf>::isDispatch) *dispSlot_ = local_;
            }
            local_ = nullptr;
        }
    }

private:
    Itf** direct_ = nullptr;
    IUnknown** unkSlot_ = nullptr;
    IDispatch** dispSlot_ = nullptr;
    Itf* local_ = nullptr;
};

// An [out, retval] argument: a local the method writes, moved into pVarResult.
template <class Tag>
class RetVal {
public:
    using T = typename Tag::type;
    RetVal() = default;
    ~RetVal() { Free(); }
    RetVal(const RetVal&) = delete;
    RetVal& operator=(const RetVal&) = delete;

    T* ptr() { return &value_; }
    void Store(VARIANT* result)
    {
        if (!result) return;
        if constexpr (std::is_same_v<Tag, Var>) {
            *result = value_;
            VariantInit(&value_);
        } else if constexpr (std::is_same_v<Tag, Bstr>) {
            result->vt = VT_BSTR;
            result->bstrVal = value_;
            value_ = nullptr;
        } else if constexpr (is_scalar_tag<Tag>::value) {
            result->vt = Tag::vt;
            Tag::Write(*result, value_);
        } else {
            result->vt = Tag::vt;
            if constexpr (Tag::isDispatch)
                result->pdispVal = value_;
            else
                result->punkVal = value_;
            value_ = nullptr;
        }
    }

private:
    void Free()
    {
        if constexpr (std::is_same_v<Tag, Var>) {
            VariantClear(&value_);
        } else if constexpr (std::is_same_v<Tag, Bstr>) {
            SysFreeString(value_);
        } else if constexpr (!is_scalar_tag<Tag>::value) {
            if (value_) value_->Release();
        }
    }

    T value_{};
};

// Puts an event argument into the argument array. Nothing is copied: a BSTR or
// interface stays the caller's, the sink must not free it.
template <class Tag>
void Put(VARIANT& v, typename Tag::type x)
{
    VariantInit(&v);
    if constexpr (std::is_same_v<Tag, Var>) {
        v = x;
    } else if constexpr (std::is_same_v<Tag, Bstr>) {
        v.vt = VT_BSTR;
        v.bstrVal = x;
    } else if constexpr (is_scalar_tag<Tag>::value) {
        v.vt = Tag::vt;
        Tag::Write(v, x);
    } else {
        v.vt = Tag::vt;
        if constexpr (Tag::isDispatch)
            v.pdispVal = x;
        else
            v.punkVal = x;
    }
}

// The sink's IDispatch for event firing: queried from the connected IUnknown, null when
// the sink answers no IDispatch. Release it after the call.
IDispatch* SinkDispatch(IUnknown* sink);

}  // namespace disp
}  // namespace com
