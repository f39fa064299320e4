// What the sink tests share: the message loop run as the word processor's would run it
// between two gestures, and the count of a control's event connections.
#pragma once

#include "com/atl.h"
#include "com/ocidl.h"
#include "win/window.h"

namespace sinktest {

inline void Pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// How many sinks are connected to the object's connection point of iid (-1: no such point).
inline int Connections(IConnectionPointContainer* container, REFIID iid)
{
    CComPtr<IConnectionPoint> point;
    if (!container || FAILED(container->FindConnectionPoint(iid, &point))) return -1;
    CComPtr<IEnumConnections> list;
    if (FAILED(point->EnumConnections(&list))) return -1;
    int n = 0;
    CONNECTDATA data{};
    while (list->Next(1, &data, nullptr) == S_OK) {
        data.pUnk->Release();
        ++n;
    }
    return n;
}

inline int Connections(IUnknown* object, REFIID iid)
{
    CComQIPtr<IConnectionPointContainer> container{object};
    return Connections(container.p, iid);
}

}  // namespace sinktest
