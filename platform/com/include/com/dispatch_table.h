// IDispatch from static tables. The IDL generator writes, for every dual interface and
// every dispatch interface, a table of its members (dispatch id, kind, name, thunk); the
// thunk unpacks DISPPARAMS (arguments in reverse order, as on the real platform) into a
// vtable call. Invoke and GetIDsOfNames are then one lookup in the table.
#pragma once

#include "com/oleauto.h"

namespace com {

// Calls the member on `self` (the interface the table belongs to) with the arguments of
// `params`; writes the out value of a [retval] or property get into `result` when given.
using DispThunk = HRESULT (*)(IDispatch* self, DISPPARAMS* params, VARIANT* result, UINT* argErr);

struct DispMember {
    DISPID dispid;
    WORD kind;            // DISPATCH_METHOD, DISPATCH_PROPERTYGET or DISPATCH_PROPERTYPUT
    const char16_t* name;
    DispThunk thunk;
};

struct DispTable {
    const IID* iid;
    const DispMember* members;
    UINT count;
};

// Names are matched without regard to case; DISP_E_UNKNOWNNAME for an unknown one.
HRESULT DispTableGetIDsOfNames(const DispTable& table, LPOLESTR* rgszNames, UINT cNames, DISPID* rgDispId);
// DISP_E_MEMBERNOTFOUND when no member has the id and one of the kinds in wFlags.
HRESULT DispTableInvoke(const DispTable& table, IDispatch* self, DISPID dispIdMember, WORD wFlags,
                        DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr);

}  // namespace com
