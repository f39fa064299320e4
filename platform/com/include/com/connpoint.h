// Connection points: the outgoing (event) interfaces of an object and the sinks that
// clients connect to them.
//
// An object that fires events derives com::ConnectionPointContainer (which implements
// IConnectionPointContainer) and holds one com::ConnectionPoint member per outgoing
// interface, constructed with the container and the interface id:
//
//     class CSample : public IQelIRSDK, public com::ConnectionPointContainer {
//         com::ConnectionPoint mgrEvents_{*this, DIID__IQelMgrEvents};
//         ...
//     };
//
// The connection points are part of their container: their references are the
// container's references, and FindConnectionPoint and EnumConnectionPoints list them in
// the order of their construction.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "com/ocidl.h"

namespace com {

class ConnectionPointContainer;

class ConnectionPoint final : public IConnectionPoint {
public:
    ConnectionPoint(ConnectionPointContainer& container, REFIID iid);
    ~ConnectionPoint();
    ConnectionPoint(const ConnectionPoint&) = delete;
    ConnectionPoint& operator=(const ConnectionPoint&) = delete;

    // IUnknown: answers IUnknown and IConnectionPoint; AddRef and Release are the
    // container's.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* pIID) override;
    HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override;
    // The sink is asked for the connection's interface (CONNECT_E_CANNOTCONNECT when it
    // has none) and that pointer is kept. Cookies start at 1 and are never reused.
    HRESULT STDMETHODCALLTYPE Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override;
    // CONNECT_E_NOCONNECTION for a cookie that is not connected.
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD dwCookie) override;
    HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** ppEnum) override;

    // Calls fn for every connected sink in the order of connection. The pointer given is
    // the one the sink answered for the connection's interface id, so for an event
    // (dispatch) interface it is the sink's IDispatch. Each sink is referenced during its
    // call. A sink disconnected during the walk, even by itself or by another sink, is
    // not called after that; sinks connected during the walk are called from the next
    // walk on. Walks may nest (a sink that fires again).
    void ForEachSink(const std::function<void(IUnknown* sink)>& fn);

    const IID& ConnectionIid() const noexcept { return iid_; }
    // How many sinks are connected now.
    size_t SinkCount() const;

private:
    struct Connection {
        DWORD cookie;
        IUnknown* sink;  // null once disconnected during a walk
    };

    IConnectionPointContainer& container() const noexcept;
    void compact_locked();

    ConnectionPointContainer& container_;
    const IID iid_;
    mutable std::mutex mutex_;
    std::vector<Connection> connections_;
    DWORD nextCookie_ = 1;
    int walks_ = 0;
};

class ConnectionPointContainer : public IConnectionPointContainer {
public:
    // The connection points in the order of their construction.
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override;
    // CONNECT_E_NOCONNECTION when no connection point has the id.
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;

protected:
    ConnectionPointContainer() = default;
    ~ConnectionPointContainer() = default;
    ConnectionPointContainer(const ConnectionPointContainer&) = delete;
    ConnectionPointContainer& operator=(const ConnectionPointContainer&) = delete;

private:
    friend class ConnectionPoint;
    std::vector<ConnectionPoint*> points_;
};

}  // namespace com
