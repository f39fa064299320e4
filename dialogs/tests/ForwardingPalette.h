// The palette interface of a real SDK object behind a wrapper that passes every call on and
// writes down what was put, in order; the high-resolution flag, which the SDK keeps from the
// palette file and does not take from a put, can be made to read as a test needs it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "QELSDK.h"

namespace dlgtest {

class ForwardingPalette final : public IQelPalette {
public:
    explicit ForwardingPalette(IUnknown* real)
    {
        real->QueryInterface(IID_IQelPalette, reinterpret_cast<void**>(&real_));
    }
    ~ForwardingPalette()
    {
        if (real_) real_->Release();
    }
    IUnknown* Unknown() { return static_cast<IQelPalette*>(this); }

    std::vector<std::pair<std::string, SHORT>> puts;  // every put, with its value
    std::optional<SHORT> highResolution;               // what get_HighResolution answers, when set

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IQelPalette) {
            *ppv = static_cast<IQelPalette*>(this);
            AddRef();
            return S_OK;
        }
        return real_->QueryInterface(riid, ppv);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs_; }  // owned by the test

    HRESULT STDMETHODCALLTYPE LoadFromFile(BSTR a0, LONG* a1) override { return real_->LoadFromFile(a0, a1); }
    HRESULT STDMETHODCALLTYPE get_Invert(SHORT* a0) override { return real_->get_Invert(a0); }
    HRESULT STDMETHODCALLTYPE put_Invert(SHORT a0) override { return Put("Invert", a0, &IQelPalette::put_Invert); }
    HRESULT STDMETHODCALLTYPE get_HighResolution(SHORT* a0) override
    {
        if (!highResolution) return real_->get_HighResolution(a0);
        if (!a0) return E_POINTER;
        *a0 = *highResolution;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_HighResolution(SHORT a0) override
    {
        return Put("HighResolution", a0, &IQelPalette::put_HighResolution);
    }
    HRESULT STDMETHODCALLTYPE get_PresentationOfUf(SHORT* a0) override { return real_->get_PresentationOfUf(a0); }
    HRESULT STDMETHODCALLTYPE put_PresentationOfUf(SHORT a0) override
    {
        return Put("PresentationOfUf", a0, &IQelPalette::put_PresentationOfUf);
    }
    HRESULT STDMETHODCALLTYPE get_SourceSaturation(SHORT* a0) override { return real_->get_SourceSaturation(a0); }
    HRESULT STDMETHODCALLTYPE put_SourceSaturation(SHORT a0) override
    {
        return Put("SourceSaturation", a0, &IQelPalette::put_SourceSaturation);
    }
    HRESULT STDMETHODCALLTYPE get_UsePalFromNewImg(SHORT* a0) override { return real_->get_UsePalFromNewImg(a0); }
    HRESULT STDMETHODCALLTYPE put_UsePalFromNewImg(SHORT a0) override
    {
        return Put("UsePalFromNewImg", a0, &IQelPalette::put_UsePalFromNewImg);
    }
    HRESULT STDMETHODCALLTYPE GetFileName(BSTR* a0, LONG* a1) override { return real_->GetFileName(a0, a1); }
    HRESULT STDMETHODCALLTYPE GetPalLUT(LONG_PTR a0, LONG* a1) override { return real_->GetPalLUT(a0, a1); }
    HRESULT STDMETHODCALLTYPE GetSpecialColorLUT(LONG_PTR a0, LONG* a1) override
    {
        return real_->GetSpecialColorLUT(a0, a1);
    }
    HRESULT STDMETHODCALLTYPE get_NumberOfColors(LONG* a0) override { return real_->get_NumberOfColors(a0); }

private:
    HRESULT Put(const char* name, SHORT value, HRESULT (STDMETHODCALLTYPE IQelPalette::*put)(SHORT))
    {
        puts.emplace_back(name, value);
        return (real_->*put)(value);
    }

    IQelPalette* real_ = nullptr;
    ULONG refs_ = 1;
};

}  // namespace dlgtest
