// A test double of the IR viewer, as far as the result tables meet it: the viewer connects
// a sink to the SDK object's `_IQelMgrEvents` and passes every `Updated` on to the table
// manager (`UpdateTableMgr(nID, lParam, wParam, nEvents, nMsg)`), which passes it on to each
// result table (`OnViewerUpdate(nID, lParam, wParam, nEvents, nMsg)`).
//
// The SDK fires `Updated` with its argument array filled kind first and lParam last, so a
// sink that follows the declared order (nMsg, nEvents, wParam, lParam) receives lParam,
// wParam, the change flags and the kind, in that order. The double passes the four values
// on exactly in the order received, as the viewer does; the receiver's parameter names
// then match what the values are.
//
//     tablestest::ViewerDouble viewer(rig.Sdk(), 7, [&](long id, long lParam, long wParam, long events, long kind) {
//         table.OnViewerUpdate(id, lParam, wParam, events, kind);
//     });
#pragma once

#include <functional>
#include <vector>

#include "QELSDK.h"

namespace tablestest {

// One update as the viewer passes it on.
struct ViewerUpdate {
    long lParam = 0;
    long wParam = 0;
    long events = 0;  // the change flags
    long kind = 0;    // UPD_IMAGE 100, UPD_ANALYSIS 101, ... UPD_LOADED 105
    bool operator==(const ViewerUpdate&) const = default;
};

class ViewerDouble : private _IQelMgrEventsSink {
public:
    using Receiver = std::function<void(long nID, long lParam, long wParam, long nEvents, long nMsg)>;

    // Connects to the SDK object's update events; every update goes to `receiver` (may be
    // empty) with the viewer's id `viewerId`, and is also kept in Seen().
    ViewerDouble(IUnknown* sdk, long viewerId, Receiver receiver = {});
    ~ViewerDouble();
    ViewerDouble(const ViewerDouble&) = delete;
    ViewerDouble& operator=(const ViewerDouble&) = delete;

    bool Connected() const { return cookie_ != 0; }
    void Disconnect();
    void SetReceiver(Receiver receiver) { receiver_ = std::move(receiver); }

    // Every update passed on since the last Clear, in order.
    const std::vector<ViewerUpdate>& Seen() const { return seen_; }
    void Clear() { seen_.clear(); }
    // The change flags of every update of that kind, or'ed together.
    long EventsOf(long kind) const;

private:
    void Updated(LONG first, LONG second, LONG third, LONG fourth) override;

    IUnknown* sdk_ = nullptr;
    long viewerId_ = 0;
    Receiver receiver_;
    DWORD cookie_ = 0;
    std::vector<ViewerUpdate> seen_;
};

}  // namespace tablestest
