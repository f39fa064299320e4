// A table manager double for the viewer's tests: a server module (ViewerTableManagerDouble.so)
// that registers itself under the table manager's class id, so a viewer creates it as its
// own table manager. It answers IQelTableManager2 and keeps one journal per process of the
// calls it receives, which a test reads through ITableManagerJournal on any double:
//   "SetIRSDK <sdk|null> <viewer id>"
//   "UpdateTableMgr <nID> <lParam> <wParam> <nEvents> <nMsg>"
//   "ReplaceTable <old id> <sdk|viewer|null>"
// ("sdk" when the object given answers IQelIRSDK, "viewer" when it answers IQelIRViewer).
// Every other member answers E_NOTIMPL.
#pragma once

#include "com/combase.h"
#include "com/oleauto.h"
#include "com/unknown.h"

namespace viewertest {

struct ITableManagerJournal : IUnknown {
    // The journal since the last clear, one line per call, each ended by "\n".
    virtual HRESULT STDMETHODCALLTYPE get_Journal(BSTR* lines) = 0;
    virtual HRESULT STDMETHODCALLTYPE ClearJournal() = 0;
    // Makes the named member ("SetIRSDK", "UpdateTableMgr", "ReplaceTable") answer hr from
    // now on (S_OK: work again). The setting is per process, as the journal.
    virtual HRESULT STDMETHODCALLTYPE FailMember(BSTR member, HRESULT hr) = 0;

protected:
    ~ITableManagerJournal() = default;
};

inline constexpr IID IID_ITableManagerJournal = com::MakeGuid("6B1E2F40-57A1-4C0E-9A10-0D57A7E0C201");

}  // namespace viewertest

template <>
struct com::iid_of<viewertest::ITableManagerJournal> {
    static constexpr const IID& value = viewertest::IID_ITableManagerJournal;
};
