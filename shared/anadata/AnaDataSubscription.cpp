#include "anadata/AnaDataSubscription.h"

#include "QELSDK.h"

namespace qel::anadata {

CAnaDataSubscription::~CAnaDataSubscription() { Unsubscribe(); }

HRESULT CAnaDataSubscription::Subscribe(IUnknown* sdk)
{
    Unsubscribe();
    if (!sdk) return E_POINTER;

    CComPtr<IQelAnalysis3> analysis;
    LONG cookie = 0;
    IStream* stream = nullptr;
    HRESULT hr = S_OK;
    try {
        hr = sdk->QueryInterface(IID_IQelAnalysis3, reinterpret_cast<void**>(&analysis));
        if (FAILED(hr) || !analysis) return FAILED(hr) ? hr : E_NOINTERFACE;
        hr = analysis->SubscribeAnaData(&cookie, &stream);
    } catch (...) {
        hr = E_FAIL;
    }
    if (FAILED(hr)) {
        // A stream handed out with a failure is still ours to release.
        if (stream) stream->Release();
        return hr;
    }
    if (!stream) {
        // Subscribed without a stream to read: the SDK would go on writing for nobody.
        LONG error = 0;
        try {
            (void)analysis->UnSubscribeAnaData(cookie, &error);
        } catch (...) {
        }
        return E_FAIL;
    }
    analysis_ = std::move(analysis);
    stream_.Attach(stream);
    cookie_ = cookie;
    return S_OK;
}

void CAnaDataSubscription::Unsubscribe()
{
    if (analysis_ && stream_) {
        LONG error = 0;
        try {
            (void)analysis_->UnSubscribeAnaData(cookie_, &error);
        } catch (...) {
        }
    }
    // The clone would keep the SDK's memory alive while nobody writes it any more.
    stream_.Release();
    analysis_.Release();
    cookie_ = 0;
    reader_.Clear();
    cursor_ = 0;
}

HRESULT CAnaDataSubscription::Read()
{
    cursor_ = 0;
    if (!stream_) {
        reader_.Clear();
        return E_FAIL;
    }
    // The reader is left empty on any failure; a missing stream is the only E_POINTER it
    // knows, which cannot happen here.
    return SUCCEEDED(reader_.Load(stream_.p)) ? S_OK : E_FAIL;
}

const AnaDataRecord* CAnaDataSubscription::First()
{
    cursor_ = 0;
    return Next();
}

const AnaDataRecord* CAnaDataSubscription::Next()
{
    const AnaDataRecord* record = reader_.At(static_cast<std::uint32_t>(cursor_));
    if (record) ++cursor_;
    return record;
}

}  // namespace qel::anadata
