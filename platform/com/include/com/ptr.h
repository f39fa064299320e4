// Interface pointers that hold one reference: CComPtr<T> and CComQIPtr<T>.
//
// A CComPtr takes a reference when it is given a raw pointer or copied, and drops it
// when it is cleared or goes. Its address (&p) is for out parameters only, so it must
// be empty when taken: a pointer it still held would leak.
#pragma once

#include <cassert>
#include <cstddef>
#include <memory>
#include <utility>

#include "com/combase.h"
#include "com/unknown.h"

template <class T>
class CComPtr {
public:
    CComPtr() noexcept = default;
    CComPtr(std::nullptr_t) noexcept {}
    CComPtr(T* lp) noexcept : p(lp)
    {
        if (p) p->AddRef();
    }
    CComPtr(const CComPtr& other) noexcept : CComPtr(other.p) {}
    CComPtr(CComPtr&& other) noexcept : p(std::exchange(other.p, nullptr)) {}
    ~CComPtr() { Release(); }

    CComPtr& operator=(T* lp) noexcept
    {
        if (lp) lp->AddRef();
        T* old = std::exchange(p, lp);
        if (old) old->Release();
        return *this;
    }
    CComPtr& operator=(const CComPtr& other) noexcept { return *this = other.p; }
    CComPtr& operator=(CComPtr&& other) noexcept
    {
        if (this != std::addressof(other)) {
            T* old = std::exchange(p, std::exchange(other.p, nullptr));
            if (old) old->Release();
        }
        return *this;
    }
    CComPtr& operator=(std::nullptr_t) noexcept
    {
        Release();
        return *this;
    }

    operator T*() const noexcept { return p; }
    T& operator*() const noexcept
    {
        assert(p);
        return *p;
    }
    T* operator->() const noexcept
    {
        assert(p);
        return p;
    }
    // For out parameters: the pointer must be empty, or its reference would be lost.
    T** operator&() noexcept
    {
        assert(p == nullptr);
        return &p;
    }
    bool operator!() const noexcept { return p == nullptr; }

    void Release() noexcept
    {
        if (T* old = std::exchange(p, nullptr)) old->Release();
    }
    // Takes over a reference the caller owns.
    void Attach(T* lp) noexcept
    {
        T* old = std::exchange(p, lp);
        if (old) old->Release();
    }
    // Hands the reference to the caller.
    T* Detach() noexcept { return std::exchange(p, nullptr); }
    // A new reference for an out parameter.
    HRESULT CopyTo(T** ppT) const noexcept
    {
        if (!ppT) return E_POINTER;
        *ppT = p;
        if (p) p->AddRef();
        return S_OK;
    }
    template <class Q>
    HRESULT QueryInterface(Q** pp) const noexcept
    {
        if (!pp) return E_POINTER;
        *pp = nullptr;
        if (!p) return E_POINTER;
        return p->QueryInterface(com::iid_of<Q>::value, reinterpret_cast<void**>(pp));
    }
    // Two pointers are the same object when their IUnknown pointers are equal.
    bool IsEqualObject(IUnknown* other) const noexcept
    {
        if (!p || !other) return p == nullptr && other == nullptr;
        IUnknown* a = nullptr;
        IUnknown* b = nullptr;
        p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
        other->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
        const bool same = a != nullptr && a == b;
        if (a) a->Release();
        if (b) b->Release();
        return same;
    }
    HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter = nullptr, DWORD dwClsContext = CLSCTX_ALL) noexcept
    {
        assert(p == nullptr);
        return ::CoCreateInstance(rclsid, pUnkOuter, dwClsContext, com::iid_of<T>::value, reinterpret_cast<void**>(&p));
    }
    HRESULT CoCreateInstance(LPCOLESTR szProgID, IUnknown* pUnkOuter = nullptr, DWORD dwClsContext = CLSCTX_ALL) noexcept
    {
        CLSID clsid;
        const HRESULT hr = CLSIDFromProgID(szProgID, &clsid);
        if (FAILED(hr)) return hr;
        return CoCreateInstance(clsid, pUnkOuter, dwClsContext);
    }

    T* p = nullptr;
};

// A CComPtr that asks for its interface (QueryInterface) when it is given another one.
template <class T>
class CComQIPtr : public CComPtr<T> {
public:
    CComQIPtr() noexcept = default;
    CComQIPtr(std::nullptr_t) noexcept {}
    CComQIPtr(T* lp) noexcept : CComPtr<T>(lp) {}
    CComQIPtr(const CComQIPtr& other) noexcept : CComPtr<T>(other.p) {}
    CComQIPtr(IUnknown* lp) noexcept { query(lp); }

    CComQIPtr& operator=(T* lp) noexcept
    {
        CComPtr<T>::operator=(lp);
        return *this;
    }
    CComQIPtr& operator=(const CComQIPtr& other) noexcept
    {
        CComPtr<T>::operator=(other.p);
        return *this;
    }
    CComQIPtr& operator=(IUnknown* lp) noexcept
    {
        CComPtr<T>::Release();
        query(lp);
        return *this;
    }

private:
    void query(IUnknown* lp) noexcept
    {
        if (lp) lp->QueryInterface(com::iid_of<T>::value, reinterpret_cast<void**>(&this->p));
    }
};

// Querying IUnknown is the identity rule, not a conversion: a CComQIPtr<IUnknown>
// holds the object's own IUnknown pointer.
template <>
class CComQIPtr<IUnknown> : public CComPtr<IUnknown> {
public:
    CComQIPtr() noexcept = default;
    CComQIPtr(IUnknown* lp) noexcept { query(lp); }
    CComQIPtr(const CComQIPtr& other) noexcept : CComPtr<IUnknown>(other.p) {}
    CComQIPtr& operator=(IUnknown* lp) noexcept
    {
        CComPtr<IUnknown>::Release();
        query(lp);
        return *this;
    }
    CComQIPtr& operator=(const CComQIPtr& other) noexcept
    {
        CComPtr<IUnknown>::operator=(other.p);
        return *this;
    }

private:
    void query(IUnknown* lp) noexcept
    {
        if (lp) lp->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&this->p));
    }
};
