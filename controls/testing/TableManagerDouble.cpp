// The table manager double's server (see TableManagerDouble.h).
#include "TableManagerDouble.h"

#include <map>
#include <string>
#include <vector>

#include "QELSDK.h"
#include "QelGraphics.h"
#include "QelTables.h"
#include "com/atl.h"
#include "com/dispatch_table.h"
#include "com/server.h"
#include "win/text.h"

namespace {

// A function-local static gives one journal per process, built on first use and shared by every
// double instance, so calls made through the viewer's double can be read through a double the test
// created itself.
std::vector<std::string>& Journal()
{
    static std::vector<std::string> journal;
    return journal;
}

// Member name to the HRESULT that member answers; a name that is absent answers S_OK. It is per
// process, like the journal.
std::map<std::string, HRESULT>& Failures()
{
    static std::map<std::string, HRESULT> failures;
    return failures;
}

// The call is journaled before Answer is consulted, so a failing member still leaves its line. For
// example, after FailMember("ReplaceTable", E_FAIL) a ReplaceTable call is recorded and returns
// E_FAIL.
HRESULT Answer(const std::string& member)
{
    const auto it = Failures().find(member);
    return it == Failures().end() ? S_OK : it->second;
}

// IQelIRSDK is tried before IQelIRViewer, so an object that answers both is reported as "sdk".
std::string Kind(IUnknown* object)
{
    if (!object) return "null";
    if (CComQIPtr<IQelIRSDK> sdk{object}) return "sdk";
    if (CComQIPtr<IQelIRViewer> viewer{object}) return "viewer";
    return "other";
}

class CTableManagerDouble : public com::DualImpl<IQelTableManager2, IQelTableManager2NotImpl>,
                            public viewertest::ITableManagerJournal {
public:
    // IQelTableManager and IDispatch are both served through the IQelTableManager2 implementation,
    // so the three interfaces resolve to one object.
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<CTableManagerDouble, IQelTableManager2>(),
        com::Entry<CTableManagerDouble, IQelTableManager2, IQelTableManager>(),
        com::Entry<CTableManagerDouble, IQelTableManager2, IDispatch>(),
        com::Entry<CTableManagerDouble, viewertest::ITableManagerJournal>(),
    };

    HRESULT STDMETHODCALLTYPE SetIRSDK(IUnknown* newVal, LONG lViewerID) override
    {
        Journal().push_back("SetIRSDK " + Kind(newVal) + " " + std::to_string(lViewerID));
        return Answer("SetIRSDK");
    }
    HRESULT STDMETHODCALLTYPE UpdateTableMgr(LONG nID, LONG lParam, LONG wParam, LONG nEvents, LONG nMsg) override
    {
        Journal().push_back("UpdateTableMgr " + std::to_string(nID) + " " + std::to_string(lParam) + " " +
                            std::to_string(wParam) + " " + std::to_string(nEvents) + " " + std::to_string(nMsg));
        return Answer("UpdateTableMgr");
    }
    HRESULT STDMETHODCALLTYPE ReplaceTable(LONG nOldID, IUnknown* pViewer, LONG* nNewID) override
    {
        Journal().push_back("ReplaceTable " + std::to_string(nOldID) + " " + Kind(pViewer));
        // The fixed new id is written before Answer picks the result, so a caller gets 4711 even
        // when ReplaceTable is set to fail.
        if (nNewID) *nNewID = 4711;
        return Answer("ReplaceTable");
    }

    HRESULT STDMETHODCALLTYPE get_Journal(BSTR* lines) override
    {
        if (!lines) return E_POINTER;
        std::string text;
        // Each line is ended by "\n" and the UTF-8 text is widened for the BSTR. An empty journal
        // gives an allocated string of length 0, not a null BSTR.
        for (const std::string& line : Journal()) text += line + "\n";
        const std::u16string wide = win::Utf8ToWide(text);
        *lines = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ClearJournal() override
    {
        Journal().clear();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE FailMember(BSTR member, HRESULT hr) override
    {
        // A null BSTR becomes the empty name, which no member looks up.
        const std::string name = member ? win::WideToUtf8(std::u16string(member, SysStringLen(member))) : "";
        // S_OK removes the entry so the member answers S_OK again. Any other value, including a
        // success code such as S_FALSE, is stored and returned from then on.
        if (hr == S_OK)
            Failures().erase(name);
        else
            Failures()[name] = hr;
        return S_OK;
    }
};

// The class is registered under CLSID_QelTableManager with apartment threading, so whoever creates
// the table manager after registration gets this double.
constexpr com::ServerClass kClasses[] = {
    {&CLSID_QelTableManager, u"Table manager double", nullptr, nullptr, u"Apartment", nullptr,
     &com::CreatorOf<CTableManagerDouble>},
};

com::ServerModule g_module({kClasses, nullptr, {}, {}});

}  // namespace

QEL_SERVER_ENTRY_POINTS(g_module)
