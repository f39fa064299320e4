// IUnknown and IClassFactory. Interfaces are abstract classes whose virtual functions
// stand in vtable order; every interface names its id in a constant IID_<name> and in
// the trait com::iid_of<I>.
#pragma once

#include "com/guid.h"

namespace com {
template <class I>
struct iid_of;  // specialised for every interface: static constexpr const IID& value
}

#define QEL_DECLARE_IID(Interface, text)                          \
    inline constexpr IID IID_##Interface = com::MakeGuid(text);   \
    namespace com {                                               \
    template <>                                                   \
    struct iid_of<Interface> {                                    \
        static constexpr const IID& value = IID_##Interface;      \
    };                                                            \
    }

struct IUnknown {
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;

protected:
    ~IUnknown() = default;
};
QEL_DECLARE_IID(IUnknown, "00000000-0000-0000-C000-000000000046")

struct IClassFactory : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
    virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) = 0;

protected:
    ~IClassFactory() = default;
};
QEL_DECLARE_IID(IClassFactory, "00000001-0000-0000-C000-000000000046")
