// What the IR viewer's tests share: the viewer hosted in the OLE test container with the
// real SDK, dialog manager and table manager registered into the test's registry; a
// recording add-in in the running object table; a recorder of the viewer's events; the
// table manager double (TableManagerDouble.h) in place of the real one where a test wants
// to read the calls; and the tests' window into the viewer's state (ViewerTestAccess.h).
//
//     class MyTest : public viewertest::ViewerTest {};     // registers the servers once
//     TEST_F(MyTest, Something) {
//         viewertest::ViewerHost host;
//         ASSERT_HR(S_OK, host.Create());
//         ASSERT_HR(S_OK, host.Activate());                 // the window exists now
//         viewertest::ViewerEventRecorder events;
//         ASSERT_HR(S_OK, events.Connect(host.Viewer()));
//         ...
//     }
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QELSDK.h"
#include "QelGraphics.h"
#include "QelIRViewer.h"
#include "TableManagerDouble.h"
#include "TestContainer.h"
#include "com/atl.h"
#include "ole/site.h"

namespace viewertest {

// ---- registration -----------------------------------------------------------------------

// The SDK, the dialog manager, the table manager and the viewer, registered by regsvr32
// into the current registry; true when all four were.
bool RegisterViewerServers();
// The table manager double takes the table manager's class id (a viewer made afterwards
// gets the double); true when it was registered.
bool RegisterTableManagerDouble();
// The table manager's class id is registered no more.
void UnregisterTableManager();

// A suite whose tests find the servers registered (their registry starts as a copy of the
// suite's). A suite that wants the double from the start registers it in its own
// SetUpTestSuite after this one.
class ViewerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    static bool registered_;
};

// ---- hosting --------------------------------------------------------------------------------

// One viewer in the OLE test container: created by its class id through the registry,
// given its site, initialised new and advised; activated and deactivated on demand.
class ViewerHost {
public:
    // The viewer's place in the container's window, in pixels (its default size).
    explicit ViewerHost(const RECT& place = RECT{10, 20, 340, 228});
    ~ViewerHost();
    ViewerHost(const ViewerHost&) = delete;
    ViewerHost& operator=(const ViewerHost&) = delete;

    // Creates the viewer and gives it its site (the creation's HRESULT: a viewer whose
    // servers cannot be made fails here), then InitNew and the advises.
    HRESULT Create();
    HRESULT Activate();
    HRESULT Deactivate();
    // Ends the viewer's life in the container (the host keeps no reference after it).
    void Remove();

    IQelIRViewer3* Viewer() const { return viewer_; }
    // The viewer object itself (for ViewerTestAccess), null before Create.
    CQelIRViewer* Object() const;
    ole::COleSite* Site() const { return site_; }
    oletest::Container& Container() { return container_; }
    // The viewer's window while it is active, else null.
    HWND Window() const;
    // The viewer's SDK object and table manager.
    IQelIRSDK* Sdk() const;
    IQelTableManager2* TableManager() const;

private:
    oletest::Container container_;
    CComPtr<ole::COleSite> site_;
    CComPtr<IQelIRViewer3> viewer_;
};

// ---- the add-in -------------------------------------------------------------------------------

// An add-in object in the running object table under the add-in's class id, answering
// ITavWordAddinObject and recording every ObjectCreated; out of the table again when the
// object goes.
class RecordingAddIn {
public:
    RecordingAddIn();
    ~RecordingAddIn();
    RecordingAddIn(const RecordingAddIn&) = delete;
    RecordingAddIn& operator=(const RecordingAddIn&) = delete;

    bool Registered() const { return cookie_ != 0; }
    // The objects reported, in order (each as given, with a reference).
    const std::vector<CComPtr<IUnknown>>& Reports() const;
    void Clear();

private:
    CComPtr<IUnknown> object_;
    DWORD cookie_ = 0;
};

// ---- the viewer's events ----------------------------------------------------------------------

// A sink of _IQelIRViewerEvents that writes every event as one line:
//   "Created <id>", "Destroyed <id>", "Updated <id> <nMsg> <nEvents> <wParam> <lParam>",
//   "DrawToolChanged <tool>", "SoundEnd", "Focus <id> <bFocus>"
// and keeps the locale and flags of each Invoke.
class ViewerEventRecorder : public _IQelIRViewerEventsSink {
public:
    ViewerEventRecorder() = default;
    ~ViewerEventRecorder() override;

    // Connects to the viewer's _IQelIRViewerEvents connection point.
    HRESULT Connect(IUnknown* viewer);
    void Disconnect();

    const std::vector<std::string>& Lines() const { return lines_; }
    // The lines that start with prefix (an event's name).
    std::vector<std::string> LinesOf(const std::string& prefix) const;
    size_t Count(const std::string& prefix) const { return LinesOf(prefix).size(); }
    void Clear();
    const std::vector<LCID>& Locales() const { return locales_; }
    const std::vector<WORD>& Flags() const { return flags_; }
    // Called with every line as it is recorded (inside the event), when set.
    std::function<void(const std::string& line)> onEvent;

    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                                     VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;
    void Updated(LONG nID, LONG nMsg, LONG nEvents, LONG wParam, LONG lParam) override;
    void Destroyed(LONG nID) override;
    void Created(LONG nID) override;
    void DrawToolChanged(SHORT newTool) override;
    void SoundEnd() override;
    void Focus(LONG nID, LONG bFocus) override;

private:
    void record(const std::string& line);

    CComPtr<IConnectionPoint> point_;
    DWORD cookie_ = 0;
    std::vector<std::string> lines_;
    std::vector<LCID> locales_;
    std::vector<WORD> flags_;
};

// ---- the SDK's events as the viewer receives them ---------------------------------------------

// Calls a dispatch sink as the SDK calls its sinks: the arguments in the standard reversed
// order (the first declared argument last), DISPATCH_METHOD.
HRESULT InvokeSink(IDispatch* sink, DISPID dispid, const std::vector<VARIANT>& declaredOrder);
// The manager sink's Updated with the four values in the order the sink declares them.
HRESULT FireSdkUpdated(IDispatch* mgrSink, LONG a1, LONG a2, LONG a3, LONG a4);
HRESULT FireQelInvalidate(IDispatch* guiSink);
HRESULT FireSetQelMouseCursor(IDispatch* guiSink, SHORT cursor);
HRESULT FireSetMouseCapture(IDispatch* guiSink);
HRESULT FireReleaseMouseCapture(IDispatch* guiSink);

// ---- messages ---------------------------------------------------------------------------------

// Counts the messages of one kind that reach a window (its window procedure is wrapped for
// the counter's life; one counter per window at a time).
class MessageCounter {
public:
    MessageCounter(HWND window, UINT message);
    ~MessageCounter();
    MessageCounter(const MessageCounter&) = delete;
    MessageCounter& operator=(const MessageCounter&) = delete;

    int Count() const { return count_; }
    void Reset() { count_ = 0; }

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    HWND window_;
    UINT message_;
    WNDPROC previous_ = nullptr;
    int count_ = 0;
};

// ---- the table manager double ---------------------------------------------------------------

// How many sinks are connected to the source's connection point of iid (-1: no such point).
int ConnectionCount(IUnknown* source, REFIID iid);
// How many of those connections are the given sink's (by its IUnknown identity).
int ConnectionsOf(IUnknown* source, REFIID iid, IUnknown* sink);
// The IUnknown identities of the sinks connected there, as addresses only (for comparing
// with an identity taken earlier, also of a sink that is gone since).
std::vector<const IUnknown*> ConnectedIdentities(IUnknown* source, REFIID iid);
// An object's IUnknown identity, as an address only.
const IUnknown* IdentityOf(IUnknown* object);

// The double's journal lines (read through any double), and its clearing.
std::vector<std::string> TableManagerJournal(IUnknown* tableManagerDouble);
void ClearTableManagerJournal(IUnknown* tableManagerDouble);
void FailTableManagerMember(IUnknown* tableManagerDouble, const std::u16string& member, HRESULT hr);

// The lines of a text, without their line ends.
std::vector<std::string> SplitLines(const std::u16string& text);

// ---- an active viewer over the double --------------------------------------------------------

// An active viewer whose table manager is the double (its journal cleared), its events
// recorded; a test adds what it needs in its own SetUp after this one's.
class ActiveViewerTest : public ViewerTest {
protected:
    static void SetUpTestSuite();
    void SetUp() override;

    CQelIRViewer& V() { return *host.Object(); }
    std::vector<std::string> Journal() const { return TableManagerJournal(tables); }

    CComPtr<IUnknown> tables;
    ViewerHost host;
    ViewerEventRecorder events;
    LONG id = 0;
    static bool doubleRegistered_;
};

}  // namespace viewertest
