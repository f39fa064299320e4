// What a control tells a running add-in when its window is created, as the system's
// controls tell theirs: the add-in enters the running object table under its class id
// while it is connected, and a control looks it up there on WM_CREATE and reports itself
// through a private interface. Shared by the fake control and the word processor's
// recording add-in.
#pragma once

#include "com/combase.h"
#include "com/unknown.h"

namespace faketest {

// The recording add-in ("QelWordTest.RecordingAddIn") and the one that refuses to connect.
inline constexpr CLSID CLSID_RecordingAddIn = com::MakeGuid("6B1E2F40-57A1-4C0E-9A10-0D57A7E0C011");
inline constexpr CLSID CLSID_RefusingAddIn = com::MakeGuid("6B1E2F40-57A1-4C0E-9A10-0D57A7E0C012");

struct IAddInReport : IUnknown {
    // A control whose window has just been created; `control` is its primary interface.
    virtual HRESULT STDMETHODCALLTYPE ObjectCreated(IUnknown* control) = 0;

protected:
    ~IAddInReport() = default;
};

inline constexpr IID IID_IAddInReport = com::MakeGuid("6B1E2F40-57A1-4C0E-9A10-0D57A7E0C111");

}  // namespace faketest

template <>
struct com::iid_of<faketest::IAddInReport> {
    static constexpr const IID& value = faketest::IID_IAddInReport;
};
