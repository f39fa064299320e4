// What the profile's tests share: the tests' window into the control's state, a profile made
// in the process (for its stream), a profile hosted in the OLE test container next to a
// hosted viewer, and a recorder of the profile's events.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QelProfile.h"
#include "TestContainer.h"
#include "com/object.h"
#include "ole/site.h"
#include "testing/support.h"

// Static accessors into CQelProfile's private members. The ones returning references (Extent,
// EnableResize, Saved, Lines) let a test both read and overwrite the control's state. The rest
// hand back a copy of a flag, a ratio or a handle, or a plain interface pointer.
struct ProfileTestAccess {
    static SIZEL& Extent(CQelProfile& p) { return p.m_sizeExtent; }
    static SHORT& EnableResize(CQelProfile& p) { return p.m_nEnableResize; }
    static ProfileLineSettingsMap& Saved(CQelProfile& p) { return p.m_savedSettings; }
    static ProfileLineList& Lines(CQelProfile& p) { return p.m_lines; }
    static LONG SinkAdvised(CQelProfile& p) { return p.m_bSinkAdvised; }
    static IQelAnalysis* Analysis(CQelProfile& p) { return p.m_spAnalysis; }
    static IQelIRViewer* Viewer(CQelProfile& p) { return p.m_spViewer; }
    static LONG CursorDrag(CQelProfile& p) { return p.m_bCursorDrag; }
    static float MouseRatioX(CQelProfile& p) { return p.m_fMouseX; }
    static float MouseRatioY(CQelProfile& p) { return p.m_fMouseY; }
    static HBITMAP BackBuffer(CQelProfile& p) { return p.m_hBackBuffer; }
    // Runs a command by its id through the control's own handler, the same entry the control uses
    // for its menu.
    static void RunMenuCommand(CQelProfile& p, UINT id) { p.RunMenuCommand(id); }
    static int AddLines(CQelProfile& p, LONG id) { return p.AddLines(id); }
    static int RemoveLines(CQelProfile& p, LONG id) { return p.RemoveLines(id); }
};

namespace profiletest {

// A profile made in the process, without a container.
inline CComPtr<IQelProfile3> NewProfile()
{
    CComPtr<IQelProfile3> profile;
    // EXPECT rather than ASSERT, because an ASSERT cannot be used in a function that returns a
    // value; on failure the test goes on and the caller receives an empty pointer.
    EXPECT_EQ(S_OK, com::Object<CQelProfile>::CreateInstance(IID_IQelProfile3, reinterpret_cast<void**>(&profile)));
    return profile;
}

// The static_cast is only valid for a profile made by this module in this process, since it takes
// the interface pointer to be the CQelProfile object itself.
inline CQelProfile& Of(IQelProfile3* profile) { return *static_cast<CQelProfile*>(profile); }

// One profile in its own OLE test container, created by its class id through the registry.
class ProfileHost {
public:
    // The rectangle is only copied into the container here; it takes effect when Create inserts
    // the control, so a different place must be given before Create.
    explicit ProfileHost(const RECT& place = RECT{10, 240, 340, 405}) { container_.place = place; }
    ~ProfileHost() { Remove(); }
    ProfileHost(const ProfileHost&) = delete;
    ProfileHost& operator=(const ProfileHost&) = delete;

    // Any earlier control is removed first. Then the control is created by class id, its
    // IQelProfile3 is taken, it starts from a fresh state, and the site advises. The first failing
    // step's HRESULT is returned and whatever was set up stays held until Remove or the
    // destructor.
    HRESULT Create()
    {
        Remove();
        ole::COleSite* site = nullptr;
        HRESULT hr = ole::COleSite::Create(CLSID_QelProfile, &container_, &site);
        if (FAILED(hr)) return hr;
        // Attach takes over the reference that COleSite::Create returned without adding another.
        site_.Attach(site);
        hr = site_->Object()->QueryInterface(IID_IQelProfile3, reinterpret_cast<void**>(&profile_));
        if (FAILED(hr)) return hr;
        hr = site_->InitNew();
        if (FAILED(hr)) return hr;
        return site_->Advise();
    }
    // Before Create or after Remove there is no site, so both return E_UNEXPECTED instead of
    // dereferencing null.
    HRESULT Activate() { return site_ ? site_->Activate() : E_UNEXPECTED; }
    HRESULT Deactivate() { return site_ ? site_->Deactivate() : E_UNEXPECTED; }
    void Remove()
    {
        // The host lets go of its profile reference before the site removes the control, so it
        // holds nothing of the control while the control is torn down.
        profile_.Release();
        if (site_) site_->Remove();
        site_.Release();
    }

    IQelProfile3* Profile() const { return profile_; }
    // Only meaningful after a successful Create, because it casts the held IQelProfile3.
    CQelProfile& Object() const { return Of(profile_); }
    ole::COleSite* Site() const { return site_; }
    oletest::Container& Container() { return container_; }
    // Null when no site is held.
    HWND Window() const { return site_ ? site_->ControlWindow() : nullptr; }

private:
    oletest::Container container_;
    CComPtr<ole::COleSite> site_;
    CComPtr<IQelProfile3> profile_;
};

// A sink of _IQelProfileEvents writing "ReConnect", "Destroyed <id>", "Focus <id> <b>",
// with the locale of every call.
class ProfileEventRecorder : public _IQelProfileEventsSink {
public:
    // Unadvising on destruction keeps the connection point from holding on to a destroyed
    // recorder.
    ~ProfileEventRecorder() override { Disconnect(); }

    // Replaces any earlier connection. An object without connection points gives E_NOINTERFACE.
    HRESULT Connect(IUnknown* profile)
    {
        Disconnect();
        CComQIPtr<IConnectionPointContainer> container{profile};
        if (!container) return E_NOINTERFACE;
        HRESULT hr = container->FindConnectionPoint(IID__IQelProfileEvents, &point_);
        if (FAILED(hr)) return hr;
        hr = point_->Advise(static_cast<_IQelProfileEvents*>(this), &cookie_);
        // Dropping the point when Advise fails means Disconnect will not unadvise a cookie that
        // was never issued.
        if (FAILED(hr)) point_.Release();
        return hr;
    }
    void Disconnect()
    {
        // When not connected this only resets the fields, so Connect and the destructor can both
        // call it.
        if (point_) point_->Unadvise(cookie_);
        point_.Release();
        cookie_ = 0;
    }

    // The locale is recorded before the base dispatches to the handlers below. That puts one entry
    // in locales for each call, even one that the base then rejects.
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                                     VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override
    {
        locales.push_back(lcid);
        return _IQelProfileEventsSink::Invoke(dispIdMember, riid, lcid, wFlags, pDispParams, pVarResult, pExcepInfo,
                                              puArgErr);
    }
    void ReConnect() override { lines.push_back("ReConnect"); }
    void Destroyed(LONG nID) override { lines.push_back("Destroyed " + std::to_string(nID)); }
    void Focus(LONG nID, LONG bFocus) override
    {
        lines.push_back("Focus " + std::to_string(nID) + " " + std::to_string(bFocus));
    }

    // Entries stay in call order, so a test can compare whole sequences.
    std::vector<std::string> lines;
    std::vector<LCID> locales;

private:
    CComPtr<IConnectionPoint> point_;
    // Zero whenever no connection is held.
    DWORD cookie_ = 0;
};

}  // namespace profiletest
