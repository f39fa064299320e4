// A control for container tests: the shape of the system's controls (client site first,
// stream or storage persistence, a real window while in place, a metafile picture of a
// filled rectangle, a view) with none of their content, and a journal of every call a
// container makes on it. It is built on the control base (ole/control.h), as the system's
// controls are; "GetWindowContext" in the journal marks the base taking the site's window
// context, right before it makes the window.
//
// Two classes: "QelTest.FakeControl.1" answers IPersistStreamInit and IPersistStorage;
// "QelTest.FakeStorageControl.1" only IPersistStorage. Both keep their state in one stream
// "Contents": "FKC1", u32 colour (COLORREF), u32 identifier, u32 n, n UTF-16 units of tag.
// The journal is one per process: lines "#<serial> <call>", serials counted from 1 in
// creation order. On WM_CREATE a control reports itself to the recording add-in when that
// one is running (AddInReport.h).
#pragma once

#include "com/combase.h"
#include "com/oleauto.h"
#include "com/unknown.h"

namespace faketest {

inline constexpr CLSID CLSID_FakeControl = com::MakeGuid("6B1E2F40-57A1-4C0E-9A10-0D57A7E0C001");
inline constexpr CLSID CLSID_FakeStorageControl = com::MakeGuid("6B1E2F40-57A1-4C0E-9A10-0D57A7E0C002");
inline constexpr const char16_t* kFakeControlProgId = u"QelTest.FakeControl.1";
inline constexpr const char16_t* kFakeStorageControlProgId = u"QelTest.FakeStorageControl.1";

// The control's primary interface (what a container hands out as its IDispatch).
struct IFakeControl : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Journal(BSTR* lines) = 0;
    virtual HRESULT STDMETHODCALLTYPE ClearJournal() = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Serial(long* serial) = 0;
    // The state: a put marks the control dirty and tells its data and view sinks.
    virtual HRESULT STDMETHODCALLTYPE get_Colour(long* colour) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Colour(long colour) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Tag(BSTR* tag) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Tag(BSTR tag) = 0;
    // Given at InitNew, kept in the state: a loaded copy carries its source's.
    virtual HRESULT STDMETHODCALLTYPE get_Identifier(long* id) = 0;
    // Resizes itself as the system's controls do: OnPosRectChange to the site, then its
    // client size is read back and journalled ("client <w> <h>"), then its extent set.
    virtual HRESULT STDMETHODCALLTYPE RequestResize(long cx, long cy) = 0;
    // The control's window while in place, else null.
    virtual HRESULT STDMETHODCALLTYPE get_Window(LONG_PTR* hwnd) = 0;

protected:
    ~IFakeControl() = default;
};

inline constexpr IID IID_IFakeControl = com::MakeGuid("6B1E2F40-57A1-4C0E-9A10-0D57A7E0C101");

}  // namespace faketest

template <>
struct com::iid_of<faketest::IFakeControl> {
    static constexpr const IID& value = faketest::IID_IFakeControl;
};

