// Objects behind the generated sample interfaces: each records what reached it, so a test
// can see which method a dispatch call ended in and with which arguments.
#pragma once

#include <string>
#include <vector>

#include "Sample.h"

namespace idltest {

// A null BSTR gives an empty string; SysStringLen takes the stored length, so embedded nulls are
// kept.
inline std::u16string Text(BSTR b) { return b ? std::u16string(b, SysStringLen(b)) : std::u16string(); }

// Each char becomes one char16_t, which leaves ASCII text unchanged.
inline std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A reference count that never deletes: the tests' objects live on the stack.
template <class Self>
class StackRefs {
public:
    // Lets a test check an object's count after a call, e.g. that a stream is back to 1.
    ULONG refs() const { return refs_; }

protected:
    // These are protected so that only the derived class's AddRef and Release move the count.
    ULONG add() { return ++refs_; }
    ULONG release() { return --refs_; }

private:
    // Starts at 1, the reference held by the stack owner; release never deletes.
    ULONG refs_ = 1;
};

// A stream that does nothing but count references and say who it is.
class FakeStream final : public IStream, public StackRefs<FakeStream> {
public:
    // The tag identifies which stream reached a method; Streams logs it.
    explicit FakeStream(int tag) : tag(tag) {}
    const int tag;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        // IStream derives from ISequentialStream, so all three ids give back the same IStream
        // pointer and add one reference.
        if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream) {
            *ppv = static_cast<IStream*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return add(); }
    ULONG STDMETHODCALLTYPE Release() override { return release(); }
    // Every stream operation answers E_NOTIMPL; the tests use only the stream's identity and its
    // references.
    HRESULT STDMETHODCALLTYPE Read(void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }
};

// ISample2 in full, through com::DualImpl.
class SampleObject final : public com::DualImpl<ISample2>, public StackRefs<SampleObject> {
public:
    std::vector<std::string> calls;     // "Order(1,2,3)" and the like
    LONG level = 0;
    OLE_COLOR tint = 0;
    std::u16string name;
    IStream* handOut = nullptr;         // what Streams gives back in ppOut and ppBoth
    // The value Nothing returns, so a test can make that call fail.
    HRESULT nothingResult = S_OK;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_ISample || riid == IID_ISample2) {
            *ppv = static_cast<ISample2*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return add(); }
    ULONG STDMETHODCALLTYPE Release() override { return release(); }

    HRESULT STDMETHODCALLTYPE Combine(SHORT a, LONG b, DOUBLE c, BSTR s, BSTR* pResult) override
    {
        // std::to_string prints a double with six decimals, so Combine(1, 2, 0.5, "x") gives
        // "1|2|0.500000|x".
        const std::string text = std::to_string(a) + "|" + std::to_string(b) + "|" + std::to_string(c) + "|";
        calls.push_back("Combine");
        const std::u16string out = Wide(text) + Text(s);
        *pResult = SysAllocStringLen(out.data(), static_cast<UINT>(out.size()));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Order(LONG first, LONG second, LONG third, LONG* pCode) override
    {
        calls.push_back("Order(" + std::to_string(first) + "," + std::to_string(second) + "," +
                        std::to_string(third) + ")");
        *pCode = first * 100 + second * 10 + third;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Level(LONG* pVal) override
    {
        calls.push_back("get_Level");
        *pVal = level;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Level(LONG newVal) override
    {
        calls.push_back("put_Level(" + std::to_string(newVal) + ")");
        level = newVal;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Exchange(LONG* pCount, BSTR* pText, DOUBLE* pValue) override
    {
        calls.push_back("Exchange");
        *pCount *= 2;
        const std::u16string old = Text(*pText);
        SysFreeString(*pText);
        const std::u16string fresh = old + u"!";
        *pText = SysAllocStringLen(fresh.data(), static_cast<UINT>(fresh.size()));
        *pValue = 2.5;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Handle(LONG_PTR h, LONG_PTR* ph, LONG_PTR* pOld) override
    {
        calls.push_back("Handle");
        *pOld = *ph;
        *ph = h;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Flags(VARIANT_BOOL b, FLOAT f, ULONG u, VARIANT* pv) override
    {
        // A VARIANT_BOOL prints as -1 for true, so Flags(VARIANT_TRUE, 1.5, 7) logs
        // "Flags(-1,1.500000,7)" and gives back 3.0 as a VT_R8.
        calls.push_back("Flags(" + std::to_string(b) + "," + std::to_string(f) + "," + std::to_string(u) + ")");
        pv->vt = VT_R8;
        pv->dblVal = f * 2;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Streams(IStream* pIn, IStream** ppOut, IStream** ppBoth) override
    {
        // Only FakeStream objects may be passed here, since the casts read their tag without a
        // check; null logs as tag 0.
        const FakeStream* in = static_cast<FakeStream*>(pIn);
        const FakeStream* both = static_cast<FakeStream*>(*ppBoth);
        calls.push_back("Streams(" + std::to_string(in ? in->tag : 0) + "," + std::to_string(both ? both->tag : 0) +
                        ")");
        *ppOut = handOut;
        if (handOut) handOut->AddRef();
        // ppBoth is in and out: the reference to the incoming stream is released and replaced by
        // handOut plus another AddRef, so a non-null handOut gains two references in all.
        if (*ppBoth) (*ppBoth)->Release();
        *ppBoth = handOut;
        if (handOut) handOut->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Nothing() override
    {
        calls.push_back("Nothing");
        return nothingResult;
    }
    HRESULT STDMETHODCALLTYPE Later(LONG x, LONG* py) override
    {
        // Gives x + 1, whereas PartialObject gives x * 3, so a test can tell which object
        // answered.
        calls.push_back("Later(" + std::to_string(x) + ")");
        *py = x + 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Name(BSTR* pName) override
    {
        calls.push_back("get_Name");
        *pName = SysAllocStringLen(name.data(), static_cast<UINT>(name.size()));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Name(BSTR newVal) override
    {
        calls.push_back("put_Name");
        // The text is copied; newVal stays the caller's.
        name = Text(newVal);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Peer(ISample* pOther, ISample** ppSame) override
    {
        calls.push_back(pOther ? "Peer(object)" : "Peer(null)");
        *ppSame = pOther;
        if (pOther) pOther->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Tint(OLE_COLOR* pColor) override
    {
        calls.push_back("get_Tint");
        *pColor = tint;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Tint(OLE_COLOR newVal) override
    {
        calls.push_back("put_Tint(" + std::to_string(newVal) + ")");
        tint = newVal;
        return S_OK;
    }
};

// Only Later is written; the rest comes from the generated stub.
class PartialObject final : public com::DualImpl<ISample2, ISample2NotImpl>, public StackRefs<PartialObject> {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_ISample || riid == IID_ISample2) {
            *ppv = static_cast<ISample2*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return add(); }
    ULONG STDMETHODCALLTYPE Release() override { return release(); }
    HRESULT STDMETHODCALLTYPE Later(LONG x, LONG* py) override
    {
        *py = x * 3;
        return S_OK;
    }
};

// Builds DISPPARAMS from values given in declared order: it stores them reversed, as a
// caller of IDispatch does. The VARIANTs are cleared with the object.
class Args {
public:
    Args() = default;
    // values_ owns BSTRs and interface references, so a copy would clear them a second time.
    Args(const Args&) = delete;
    Args& operator=(const Args&) = delete;
    ~Args()
    {
        // Clears the BSTRs that Str allocated and releases the references Unk took; Ref entries
        // point into caller storage, which VariantClear leaves alone.
        for (VARIANT& v : values_) VariantClear(&v);
    }

    Args& I2(SHORT x) { return add(VT_I2, [&](VARIANT& v) { v.iVal = x; }); }
    Args& I4(LONG x) { return add(VT_I4, [&](VARIANT& v) { v.lVal = x; }); }
    Args& I8(LONGLONG x) { return add(VT_I8, [&](VARIANT& v) { v.llVal = x; }); }
    Args& R4(FLOAT x) { return add(VT_R4, [&](VARIANT& v) { v.fltVal = x; }); }
    Args& R8(DOUBLE x) { return add(VT_R8, [&](VARIANT& v) { v.dblVal = x; }); }
    Args& Bool(VARIANT_BOOL x) { return add(VT_BOOL, [&](VARIANT& v) { v.boolVal = x; }); }
    Args& Str(const char16_t* s) { return add(VT_BSTR, [&](VARIANT& v) { v.bstrVal = SysAllocString(s); }); }
    // The AddRef here balances the release that VariantClear performs in the destructor.
    Args& Unk(IUnknown* p) { return add(VT_UNKNOWN, [&](VARIANT& v) { v.punkVal = p; if (p) p->AddRef(); }); }
    // Points at the caller's storage, which must outlive the call; for example Ref(VT_I4, &n) lets
    // the callee write n.
    Args& Ref(VARTYPE vt, void* p) { return add(VARTYPE(VT_BYREF | vt), [&](VARIANT& v) { v.byref = p; }); }
    Args& Empty() { return add(VT_EMPTY, [](VARIANT&) {}); }

    // Marks the call a property put: one named argument, DISPID_PROPERTYPUT.
    Args& Put()
    {
        // The single named argument is DISPID_PROPERTYPUT, as IDispatch requires for a property
        // put.
        named_ = DISPID_PROPERTYPUT;
        hasNamed_ = true;
        return *this;
    }

    DISPPARAMS* params()
    {
        // Rebuilt on each call from values_, reversed: I4(1).I4(2).I4(3) gives rgvarg {3, 2, 1};
        // the copies are shallow, and values_ stays the owner.
        reversed_.assign(values_.rbegin(), values_.rend());
        // With no arguments, rgvarg is null and cArgs is 0.
        params_.rgvarg = reversed_.empty() ? nullptr : reversed_.data();
        params_.cArgs = static_cast<UINT>(reversed_.size());
        params_.rgdispidNamedArgs = hasNamed_ ? &named_ : nullptr;
        params_.cNamedArgs = hasNamed_ ? 1 : 0;
        // The pointer refers into this object, so the Args must outlive the Invoke that uses it.
        return &params_;
    }
    // The argument that the call sees in rgvarg[i] after params() (for by-value results).
    VARIANT& arg(UINT i) { return reversed_[i]; }

private:
    template <class F>
    Args& add(VARTYPE vt, F fill)
    {
        VARIANT v;
        // Each VARIANT starts out empty; then add sets its type and runs fill, which writes the
        // matching union member right away, while the captured argument is still alive.
        VariantInit(&v);
        v.vt = vt;
        fill(v);
        values_.push_back(v);
        return *this;
    }

    std::vector<VARIANT> values_;    // owned, declared order
    std::vector<VARIANT> reversed_;  // shallow copies, rgvarg order
    DISPPARAMS params_{};
    DISPID named_ = 0;
    // Set only by Put; a params() call without it sends no named arguments.
    bool hasNamed_ = false;
};

}  // namespace idltest
