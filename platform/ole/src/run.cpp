// Running an object before it is used.
#include "ole/ole2.h"

HRESULT OleRun(IUnknown* pUnknown)
{
    if (!pUnknown) return E_INVALIDARG;
    CComPtr<IRunnableObject> runnable;
    // An object that cannot be run on request is running already.
    if (FAILED(pUnknown->QueryInterface(IID_IRunnableObject, reinterpret_cast<void**>(&runnable))) || !runnable)
        return S_OK;
    return runnable->Run(nullptr);
}
