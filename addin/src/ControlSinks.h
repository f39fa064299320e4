// The add-in's event sinks on the four display controls: one sink per connected control,
// made and deleted by the add-in object alone. A sink counts no references (AddRef and
// Release answer 1); whoever holds its pointer in a map or in the list of sinks waiting for
// deletion owns it. Events reach the add-in object with the control the sink holds.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "QelGraphics.h"
#include "com/atl.h"
#include "com/ocidl.h"

class CTavWordAddinObject;

namespace tavaddin {

// What the four sinks share: the event interface's identity, the connection to the
// control's connection point and the one reference on the control.
template <class SinkBase, class Events, class Control>
class CControlSinkCore : public SinkBase {
public:
    // The library and version the event interfaces belong to.
    static constexpr const GUID& kLibrary = LIBID_QELGRAPHICSLib;
    static constexpr WORD kMajorVersion = 1;
    static constexpr WORD kMinorVersion = 0;
    static constexpr const IID& kEvents = com::iid_of<Events>::value;

    // Holds the control as the sink's interface; a control without it leaves the sink
    // empty. E_NOINTERFACE is not an error of the construction; any other failure is, and
    // leaves the sink empty too (Result() tells).
    CControlSinkCore(IUnknown* control, CTavWordAddinObject* owner) : m_owner(owner)
    {
        if (!control) return;
        const HRESULT hr = control->QueryInterface(com::iid_of<Control>::value, reinterpret_cast<void**>(&m_control));
        if (FAILED(hr)) {
            m_control.Release();
            if (hr != E_NOINTERFACE) m_result = hr;
        }
    }
    ~CControlSinkCore() override
    {
        // A control still connected would call a sink that is gone.
        if (m_advised) DisconnectPoint();
    }
    CControlSinkCore(const CControlSinkCore&) = delete;
    CControlSinkCore& operator=(const CControlSinkCore&) = delete;

    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    // Connects to the control's connection point of the sink's event interface when a
    // control is held and the sink is not connected yet.
    HRESULT Advise()
    {
        if (!m_control || m_advised) return S_OK;
        CComPtr<IConnectionPointContainer> container;
        HRESULT hr = m_control->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
        if (FAILED(hr)) return hr;
        if (!container) return E_NOINTERFACE;
        CComPtr<IConnectionPoint> point;
        hr = container->FindConnectionPoint(kEvents, &point);
        if (FAILED(hr)) return hr;
        if (!point) return CONNECT_E_NOCONNECTION;
        DWORD cookie = 0;
        hr = point->Advise(static_cast<IDispatch*>(this), &cookie);
        if (FAILED(hr)) return hr;
        m_point = point;
        m_cookie = cookie;
        m_advised = true;
        return S_OK;
    }
    // Disconnects when connected; on success the control is let go.
    HRESULT Unadvise()
    {
        if (!m_advised) return S_OK;
        const HRESULT hr = DisconnectPoint();
        if (SUCCEEDED(hr)) LetGoOfControl();
        return hr;
    }

    Control* Held() const { return m_control; }
    CTavWordAddinObject* Owner() const { return m_owner; }
    bool Advised() const { return m_advised; }
    DWORD Cookie() const { return m_cookie; }
    HRESULT Result() const { return m_result; }
    // Whether the sink holds that object (by COM identity).
    bool Holds(IUnknown* object) const
    {
        if (!m_control || !object) return false;
        CComPtr<IUnknown> mine, theirs;
        if (FAILED(m_control->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&mine)))) return false;
        if (FAILED(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&theirs)))) return false;
        return mine == theirs;
    }

protected:
    // What the sink does before it lets go of its control (the viewer's clients).
    virtual void BeforeLetGo() {}
    void LetGoOfControl()
    {
        if (!m_control) return;
        BeforeLetGo();
        m_control.Release();
    }

    CTavWordAddinObject* m_owner = nullptr;

private:
    HRESULT DisconnectPoint()
    {
        CComPtr<IConnectionPoint> point;
        point.Attach(m_point.Detach());
        const DWORD cookie = m_cookie;
        m_cookie = 0;
        m_advised = false;
        return point ? point->Unadvise(cookie) : S_OK;
    }

    CComPtr<Control> m_control;
    CComPtr<IConnectionPoint> m_point;
    DWORD m_cookie = 0;
    bool m_advised = false;
    HRESULT m_result = S_OK;
};

// The IR viewer's events: its focus, its draw tool and its end reach the add-in.
class CIRViewerSink final : public CControlSinkCore<_IQelIRViewerEventsSink, _IQelIRViewerEvents, IQelIRViewer3> {
public:
    using CControlSinkCore::CControlSinkCore;
    ~CIRViewerSink() override;

    void Destroyed(LONG nID) override;
    void DrawToolChanged(SHORT newTool) override;
    void Focus(LONG nID, LONG bFocus) override;

protected:
    void BeforeLetGo() override;
};

// The profile's events: a request to be joined to a viewer again, its end, its focus.
class CProfileSink final : public CControlSinkCore<_IQelProfileEventsSink, _IQelProfileEvents, IQelProfile2> {
public:
    using CControlSinkCore::CControlSinkCore;
    void ReConnect() override;
    void Destroyed(LONG nID) override;
    void Focus(LONG nID, LONG bFocus) override;
};

class CHistogramSink final : public CControlSinkCore<_IQelHistogramEventsSink, _IQelHistogramEvents, IQelHistogram2> {
public:
    using CControlSinkCore::CControlSinkCore;
    void ReConnect() override;
    void Destroyed(LONG nID) override;
    void Focus(LONG nID, LONG bFocus) override;
};

class CPhotoSink final : public CControlSinkCore<_IQelPhotoEventsSink, _IQelPhotoEvents, IQelPhoto2> {
public:
    using CControlSinkCore::CControlSinkCore;
    void Focus(LONG nID, LONG bFocus) override;
    void Destroyed(LONG nID) override;
};

// The sinks of one kind: filed by the control's identifier while connected, or waiting
// for the hidden window's message that deletes them. Owns every sink it lists.
template <class Sink>
struct SinkBook {
    std::map<LONG, std::unique_ptr<Sink>> filed;
    std::vector<std::unique_ptr<Sink>> pending;

    // The filed entry whose sink holds that control, or end.
    typename std::map<LONG, std::unique_ptr<Sink>>::iterator FindHolder(IUnknown* control)
    {
        for (auto it = filed.begin(); it != filed.end(); ++it)
            if (it->second && it->second->Holds(control)) return it;
        return filed.end();
    }
    // Takes the sink out of the waiting list and deletes it; false when it is not there.
    bool DeletePending(const Sink* sink)
    {
        for (auto it = pending.begin(); it != pending.end(); ++it) {
            if (it->get() != sink) continue;
            std::unique_ptr<Sink> gone = std::move(*it);
            pending.erase(it);
            return true;
        }
        return false;
    }
};

}  // namespace tavaddin

using tavaddin::CHistogramSink;
using tavaddin::CIRViewerSink;
using tavaddin::CPhotoSink;
using tavaddin::CProfileSink;
