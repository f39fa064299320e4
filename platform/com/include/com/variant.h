// CComVariant: a VARIANT that clears itself. Copies go through VariantCopy (text
// duplicated, interfaces referenced once more); a failed copy leaves VT_ERROR with the
// failure's code in scode, so the failure is visible to whoever reads the value.
#pragma once

#include <utility>

#include "com/bstr.h"
#include "com/oleauto.h"

class CComVariant : public VARIANT {
public:
    CComVariant() noexcept { VariantInit(this); }
    ~CComVariant() { VariantClear(this); }

    CComVariant(const VARIANT& src) noexcept
    {
        VariantInit(this);
        InternalCopy(&src);
    }
    CComVariant(const CComVariant& src) noexcept : CComVariant(static_cast<const VARIANT&>(src)) {}
    CComVariant(CComVariant&& src) noexcept
    {
        static_cast<VARIANT&>(*this) = src;
        VariantInit(&src);
    }

    CComVariant(bool value) noexcept { Set(VT_BOOL).boolVal = value ? VARIANT_TRUE : VARIANT_FALSE; }
    CComVariant(BYTE value) noexcept { Set(VT_UI1).bVal = value; }
    CComVariant(SHORT value) noexcept { Set(VT_I2).iVal = value; }
    CComVariant(USHORT value) noexcept { Set(VT_UI2).uiVal = value; }
    // An int is VT_I4 unless the caller names VT_INT.
    CComVariant(int value, VARTYPE vt = VT_I4) noexcept
    {
        if (vt == VT_INT)
            Set(VT_INT).intVal = value;
        else
            Set(VT_I4).lVal = value;
    }
    CComVariant(unsigned int value, VARTYPE vt = VT_UI4) noexcept
    {
        if (vt == VT_UINT)
            Set(VT_UINT).uintVal = value;
        else
            Set(VT_UI4).ulVal = value;
    }
    CComVariant(LONGLONG value) noexcept { Set(VT_I8).llVal = value; }
    CComVariant(ULONGLONG value) noexcept { Set(VT_UI8).ullVal = value; }
    CComVariant(float value) noexcept { Set(VT_R4).fltVal = value; }
    CComVariant(double value, VARTYPE vt = VT_R8) noexcept
    {
        if (vt == VT_DATE)
            Set(VT_DATE).date = value;
        else
            Set(VT_R8).dblVal = value;
    }
    CComVariant(LPCOLESTR text) noexcept { SetText(SysAllocString(text), text != nullptr); }
    CComVariant(const CComBSTR& text) noexcept { SetText(text.Copy(), text.m_str != nullptr); }
    CComVariant(IDispatch* pdisp) noexcept;
    CComVariant(IUnknown* punk) noexcept
    {
        Set(VT_UNKNOWN).punkVal = punk;
        if (punk) punk->AddRef();
    }

    CComVariant& operator=(const CComVariant& src) noexcept { return *this = static_cast<const VARIANT&>(src); }
    CComVariant& operator=(const VARIANT& src) noexcept
    {
        if (&src != this) InternalCopy(&src);
        return *this;
    }
    CComVariant& operator=(CComVariant&& src) noexcept
    {
        if (&src != this) {
            VariantClear(this);
            static_cast<VARIANT&>(*this) = src;
            VariantInit(&src);
        }
        return *this;
    }

    HRESULT Clear() noexcept { return VariantClear(this); }
    HRESULT Copy(const VARIANT* src) noexcept { return VariantCopy(this, src); }
    // Copies into an uninitialised (or cleared) VARIANT the caller owns.
    HRESULT CopyTo(VARIANT* dest) const noexcept
    {
        if (!dest) return E_POINTER;
        VariantInit(dest);
        return VariantCopy(dest, this);
    }
    // Takes over the value of src, which is left VT_EMPTY.
    HRESULT Attach(VARIANT* src) noexcept
    {
        if (!src) return E_INVALIDARG;
        const HRESULT hr = VariantClear(this);
        if (FAILED(hr)) return hr;
        static_cast<VARIANT&>(*this) = *src;
        VariantInit(src);
        return S_OK;
    }
    // Hands the value to dest (cleared first); this one is left VT_EMPTY.
    HRESULT Detach(VARIANT* dest) noexcept
    {
        if (!dest) return E_POINTER;
        const HRESULT hr = VariantClear(dest);
        if (FAILED(hr)) return hr;
        *dest = *this;
        VariantInit(this);
        return S_OK;
    }
    // Converts in place, or from src into this one.
    HRESULT ChangeType(VARTYPE vtNew, const VARIANT* src = nullptr) noexcept
    {
        return VariantChangeType(this, src ? src : this, 0, vtNew);
    }

private:
    VARIANT& Set(VARTYPE vt) noexcept
    {
        VariantInit(this);
        this->vt = vt;
        return *this;
    }
    void SetText(BSTR text, bool wanted) noexcept
    {
        if (wanted && !text) {
            Set(VT_ERROR).scode = E_OUTOFMEMORY;
            return;
        }
        Set(VT_BSTR).bstrVal = text;
    }
    void InternalCopy(const VARIANT* src) noexcept
    {
        const HRESULT hr = VariantCopy(this, src);
        if (FAILED(hr)) {
            VariantClear(this);
            this->vt = VT_ERROR;
            this->scode = hr;
        }
    }
};

inline CComVariant::CComVariant(IDispatch* pdisp) noexcept
{
    Set(VT_DISPATCH).pdispVal = pdisp;
    if (pdisp) pdisp->AddRef();
}
