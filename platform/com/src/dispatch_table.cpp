// IDispatch from the generated tables: name lookup and the checks every call shares
// before a member's thunk unpacks the arguments.
#include "com/dispatch_table.h"

namespace com {
namespace {

// Only ASCII A to Z are folded; every other character must match exactly.
char16_t FoldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool SameName(const char16_t* a, const char16_t* b)
{
    // Characters are compared before the terminator is checked, so when one name is a prefix of
    // the other, the match fails at the shorter one's terminator.
    for (;; ++a, ++b) {
        if (FoldAscii(*a) != FoldAscii(*b)) return false;
        if (*a == 0) return true;
    }
}

// A linear search in which both dispid and kind must match, since a get and a put of one property
// can share a dispid.
const DispMember* FindMember(const DispTable& table, DISPID id, WORD kind)
{
    for (UINT i = 0; i < table.count; ++i) {
        const DispMember& m = table.members[i];
        if (m.dispid == id && m.kind == kind) return &m;
    }
    return nullptr;
}

}  // namespace

// Only the member name, rgszNames[0], is looked up, and the first table entry that matches wins.
// Every slot left unresolved stays DISPID_UNKNOWN.
HRESULT DispTableGetIDsOfNames(const DispTable& table, LPOLESTR* rgszNames, UINT cNames, DISPID* rgDispId)
{
    if (cNames == 0) return E_INVALIDARG;
    if (!rgszNames || !rgDispId) return E_POINTER;
    for (UINT i = 0; i < cNames; ++i) rgDispId[i] = DISPID_UNKNOWN;
    HRESULT hr = DISP_E_UNKNOWNNAME;
    if (rgszNames[0]) {
        for (UINT i = 0; i < table.count; ++i) {
            if (SameName(table.members[i].name, rgszNames[0])) {
                rgDispId[0] = table.members[i].dispid;
                hr = S_OK;
                break;
            }
        }
    }
    // Argument names are not resolved: the members take positional arguments only.
    if (cNames > 1) hr = DISP_E_UNKNOWNNAME;
    return hr;
}

HRESULT DispTableInvoke(const DispTable& table, IDispatch* self, DISPID dispIdMember, WORD wFlags,
                        DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* /*pExcepInfo*/, UINT* puArgErr)
{
    const DispMember* member = nullptr;
    // Kinds are tried in the order method, get, put. A call flagged both DISPATCH_METHOD and
    // DISPATCH_PROPERTYGET therefore reaches a method with that dispid before a property get.
    for (const WORD kind : {WORD(DISPATCH_METHOD), WORD(DISPATCH_PROPERTYGET), WORD(DISPATCH_PROPERTYPUT)}) {
        if ((wFlags & kind) && (member = FindMember(table, dispIdMember, kind))) break;
    }
    if (!member) return DISP_E_MEMBERNOTFOUND;
    if (!pDispParams) return E_INVALIDARG;
    DISPPARAMS& params = *pDispParams;
    if (params.cArgs > 0 && !params.rgvarg) return E_INVALIDARG;
    if (params.cNamedArgs > 0 && !params.rgdispidNamedArgs) return E_INVALIDARG;

    // The named-argument rules are checked before the count.
    if (member->kind == DISPATCH_PROPERTYPUT) {
        // The value of a put is the one argument, named DISPID_PROPERTYPUT.
        if (params.cNamedArgs != 1 || params.rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
            return DISP_E_PARAMNOTFOUND;
    } else if (params.cNamedArgs != 0) {
        return DISP_E_NONAMEDARGS;
    }
    // For a put, the count includes the value itself.
    if (params.cArgs != member->cArgs) return DISP_E_BADPARAMCOUNT;

    // The result slot is set to VT_EMPTY before the thunk fills it; VariantInit does not free
    // anything it held.
    if (pVarResult) VariantInit(pVarResult);
    return member->thunk(self, pDispParams, pVarResult, puArgErr);
}

namespace disp {

// Copies the interface pointer out of the variant with no AddRef, so the caller gets no reference
// of its own. VT_EMPTY, or a VT_UNKNOWN or VT_DISPATCH holding null, gives null with S_OK.
HRESULT BorrowUnknown(const VARIANT& v, IUnknown** out)
{
    *out = nullptr;
    switch (v.vt) {
    case VT_EMPTY:
        return S_OK;
    case VT_UNKNOWN:
        *out = v.punkVal;
        return S_OK;
    case VT_DISPATCH:
        *out = v.pdispVal;
        return S_OK;
    case VT_BYREF | VT_UNKNOWN:
        if (!v.ppunkVal) return DISP_E_TYPEMISMATCH;
        *out = *v.ppunkVal;
        return S_OK;
    case VT_BYREF | VT_DISPATCH:
        if (!v.ppdispVal) return DISP_E_TYPEMISMATCH;
        *out = *v.ppdispVal;
        return S_OK;
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

// Stores the failing argument's index in argErr and reports every failure except E_OUTOFMEMORY as
// DISP_E_TYPEMISMATCH.
HRESULT ArgFailed(HRESULT hr, UINT index, UINT* argErr)
{
    if (argErr) *argErr = index;
    return hr == E_OUTOFMEMORY ? hr : DISP_E_TYPEMISMATCH;
}

HRESULT Coerce(const VARIANT& v, VARTYPE vt, VARIANT* out)
{
    VariantInit(out);
    // The conversion uses no flags. On failure, out is reset to VT_EMPTY so the caller can clear
    // it either way.
    const HRESULT hr = VariantChangeType(out, &v, 0, vt);
    if (FAILED(hr)) VariantInit(out);
    return hr;
}

// Returns the sink's IDispatch, holding the reference QueryInterface added, for the caller to
// release. It returns null for a null sink or one without IDispatch.
IDispatch* SinkDispatch(IUnknown* sink)
{
    if (!sink) return nullptr;
    IDispatch* disp = nullptr;
    if (FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&disp)))) return nullptr;
    return disp;
}

}  // namespace disp
}  // namespace com
