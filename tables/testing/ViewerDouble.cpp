/*
 * Connects a sink to the SDK object's _IQelMgrEvents connection point, keeps every Updated call in
 * arrival order and forwards it with the viewer's id. The cookie from Advise is what Connected
 * reads; Disconnect, also run by the destructor, unadvises once and sets it back to 0.
 */
#include "ViewerDouble.h"

#include <gtest/gtest.h>

#include "com/atl.h"
#include "com/ocidl.h"

namespace tablestest {

ViewerDouble::ViewerDouble(IUnknown* sdk, long viewerId, Receiver receiver)
    : sdk_(sdk), viewerId_(viewerId), receiver_(std::move(receiver))
{
    // Without an SDK object no reference is taken and the cookie stays 0, so Connected is false
    // and the destructor has nothing to release.
    if (!sdk_) {
        ADD_FAILURE() << "the viewer double needs an SDK object";
        return;
    }
    // This reference is released in the destructor only after Disconnect, so the connection point
    // can still be reached to unadvise.
    sdk_->AddRef();
    CComPtr<IConnectionPointContainer> container;
    EXPECT_EQ(S_OK, sdk_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)));
    if (!container) return;
    CComPtr<IConnectionPoint> point;
    EXPECT_EQ(S_OK, container->FindConnectionPoint(IID__IQelMgrEvents, &point));
    if (!point) return;
    EXPECT_EQ(S_OK, point->Advise(static_cast<IDispatch*>(this), &cookie_));
}

ViewerDouble::~ViewerDouble()
{
    Disconnect();
    if (sdk_) sdk_->Release();
}

void ViewerDouble::Disconnect()
{
    // A zero cookie means never advised or already disconnected, so a second call, or the
    // destructor's after an explicit one, does nothing.
    if (!sdk_ || cookie_ == 0) return;
    CComPtr<IConnectionPointContainer> container;
    if (SUCCEEDED(sdk_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)))) {
        CComPtr<IConnectionPoint> point;
        if (SUCCEEDED(container->FindConnectionPoint(IID__IQelMgrEvents, &point))) {
            EXPECT_EQ(S_OK, point->Unadvise(cookie_));
        }
    }
    cookie_ = 0;
}

long ViewerDouble::EventsOf(long kind) const
{
    long events = 0;
    // The flags of every kept update of that kind are or'ed: flags 0x1 and 0x4 of two analysis
    // updates give 0x5.
    for (const ViewerUpdate& u : seen_)
        if (u.kind == kind) events |= u.events;
    return events;
}

// The parameters are named by position: the declared names (nMsg, nEvents, wParam, lParam)
// are not what arrives in them.
void ViewerDouble::Updated(LONG first, LONG second, LONG third, LONG fourth)
{
    seen_.push_back(ViewerUpdate{first, second, third, fourth});
    if (receiver_) receiver_(viewerId_, first, second, third, fourth);
}

}  // namespace tablestest
