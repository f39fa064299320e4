// The IR viewer as an object: what it is made of and starts with, how it is created with
// its three servers (and fails without them), how its window comes and goes, how it is
// released, and the members of its interfaces.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "QELSDK.h"
#include "QelGraphics.h"
#include "QelIRDlgMgr.h"
#include "QelTables.h"
#include "TablesRig.h"
#include "ViewerTestAccess.h"
#include "ViewerTesting.h"
#include "com/bstr.h"
#include "com/combase.h"
#include "com/connpoint.h"
#include "com/dispatch_table.h"
#include "com/variant.h"
#include "ole/ole2.h"
#include "ole/site.h"
#include "testing/support.h"
#include "win/module.h"
#include "win/registry.h"
#include "win/window.h"

namespace {

using viewertest::ViewerHost;
using A = ViewerTestAccess;

// Sentinel written into an error out-parameter before a call, so a test can tell whether the
// member wrote it. DisconnectClients must leave it as it is; ConnectClients, ReplaceAndUpdate and
// the unit setters overwrite it with 0 or 4.
constexpr LONG kUntouched = 0x5EED;

// Adds nothing to ViewerTest; these tests run against the viewer's real servers, not the table
// manager double.
class ViewerObjectTest : public viewertest::ViewerTest {};

// The viewer's table manager is the double, whose journal the tests read. `tables` is a
// double of our own, for the journal and the failure switches (both per process).
class ViewerDoubleTest : public viewertest::ViewerTest {
protected:
    // Registers the table manager double once for the whole suite. The result is kept and checked
    // in every SetUp, so a failed registration fails each test on its own instead of letting them
    // run against the real server.
    static void SetUpTestSuite()
    {
        ViewerTest::SetUpTestSuite();
        // From here on, every creation of CLSID_QelTableManager in this process yields the double.
        // That includes the one the viewer makes for itself.
        doubleRegistered_ = viewertest::RegisterTableManagerDouble();
    }
    void SetUp() override
    {
        ViewerTest::SetUp();
        ASSERT_TRUE(doubleRegistered_);
        // A second instance of the double, held by the test. The journal and failure switches are
        // per process, so this instance reads and steers the same record as the one the viewer
        // holds.
        ASSERT_HR(S_OK, CoCreateInstance(CLSID_QelTableManager, nullptr, CLSCTX_ALL, IID_IUnknown,
                                         reinterpret_cast<void**>(&tables)));
        // Earlier tests in the process leave their calls in the shared journal. Clearing it here
        // makes each test's expectations count only its own calls.
        viewertest::ClearTableManagerJournal(tables);
    }
    void TearDown() override
    {
        // The failure switches outlive the test because they are per process. A SetIRSDK switch
        // left at a failing HRESULT would make every later Create fail, so all three members are
        // set back to S_OK.
        for (const char16_t* member : {u"SetIRSDK", u"UpdateTableMgr", u"ReplaceTable"})
            viewertest::FailTableManagerMember(tables, member, S_OK);
    }
    // Lines come in call order and read like "SetIRSDK sdk 0" or "ReplaceTable 0 sdk".
    std::vector<std::string> Journal() const { return viewertest::TableManagerJournal(tables); }
    void ClearJournal() { viewertest::ClearTableManagerJournal(tables); }

    CComPtr<IUnknown> tables;
    static bool doubleRegistered_;
};
bool ViewerDoubleTest::doubleRegistered_ = false;

// Spells an identifier in decimal, as the journal and event lines do, so expected lines can be
// built by concatenation.
std::string Id(LONG id) { return std::to_string(id); }

// Compares COM identities, not interface pointers. Both sides are asked for IUnknown, and the
// results must match and be non-null. Two nulls give false, because ia stays empty.
bool SameObject(IUnknown* a, IUnknown* b)
{
    CComPtr<IUnknown> ia;
    CComPtr<IUnknown> ib;
    if (a) a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ia));
    if (b) b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ib));
    // If a is null, or a does not answer IUnknown, the result is false whatever b is.
    return ia && ia.p == ib.p;
}

// ---- construction ---------------------------------------------------------------------------

TEST_F(ViewerObjectTest, StartsWithTheDefaultsOfItsDataModel)
{
    ViewerHost host;
    ASSERT_HR(S_OK, host.Create());
    CQelIRViewer& v = *host.Object();
    IQelIRViewer3* viewer = host.Viewer();

    // Each out-variable starts at 7, a value none of the expected defaults has. A getter that
    // returned S_OK without writing would therefore fail its expectation.
    OLE_COLOR colour = 7;
    LONG style = 7, width = 7;
    VARIANT_BOOL visible = 7;
    SHORT resize = 7, focus = 7, dirty = 7, created = 7;
    EXPECT_HR(S_OK, viewer->get_BorderColor(&colour));
    EXPECT_HR(S_OK, viewer->get_BorderStyle(&style));
    EXPECT_HR(S_OK, viewer->get_BorderWidth(&width));
    EXPECT_HR(S_OK, viewer->get_BorderVisible(&visible));
    // EnableResize lives on the separate IQelTracker interface, reached by QueryInterface from the
    // viewer.
    CComQIPtr<IQelTracker> tracker{viewer};
    ASSERT_TRUE(tracker);
    EXPECT_HR(S_OK, tracker->get_EnableResize(&resize));
    EXPECT_HR(S_OK, viewer->get_FocusState(&focus));
    EXPECT_HR(S_OK, viewer->get_QelDirty(&dirty));
    EXPECT_HR(S_OK, viewer->get_WindowCreated(&created));
    EXPECT_EQ(0u, colour);
    EXPECT_EQ(0, style);
    EXPECT_EQ(1, width);
    EXPECT_EQ(1, visible);  // 1 as stored, not VARIANT_TRUE
    EXPECT_EQ(1, resize);
    EXPECT_EQ(0, focus);
    EXPECT_EQ(0, dirty);
    EXPECT_EQ(0, created);

    // A new viewer has both a render and a layout pending, so its first draw composes everything.
    // It also starts with no sinks, no play timer, cursor index 0 and no back buffer.
    EXPECT_EQ(1, A::RenderPending(v));
    EXPECT_EQ(1, A::LayoutPending(v));
    EXPECT_EQ(0, A::SinksAdvised(v));
    EXPECT_EQ(0, A::IsSequence(v));
    EXPECT_EQ(0u, A::PlayTimer(v));
    EXPECT_EQ(0, A::CursorIndex(v));
    EXPECT_EQ(nullptr, A::BackBuffer(v));
    EXPECT_EQ(nullptr, A::Tracker(v));  // no window yet
    const SIZE one{1, 1};
    // Only the numerator's cx and the denominator's cy are checked; both 1 means the zoom starts
    // at 1:1.
    EXPECT_EQ(one.cx, A::ZoomNum(v).cx);
    EXPECT_EQ(one.cy, A::ZoomDen(v).cy);
    EXPECT_TRUE(A::RecomposeOnResize(v));

    // 330 x 208 pixels at 96 dots per inch, in HIMETRIC; the position rectangle that size.
    SIZEL extent{};
    ASSERT_HR(S_OK, host.Site()->GetExtent(&extent));
    // HIMETRIC is hundredths of a millimetre. 330 px × 2540 / 96 = 8731.25, kept as 8731; 208 ×
    // 2540 / 96 = 5503.33, kept as 5503.
    EXPECT_EQ(8731, extent.cx);
    EXPECT_EQ(5503, extent.cy);
    EXPECT_EQ(330, A::PositionRect(v).right - A::PositionRect(v).left);
    EXPECT_EQ(208, A::PositionRect(v).bottom - A::PositionRect(v).top);

    // Its own three servers.
    EXPECT_NE(nullptr, host.Sdk());
    // The dialog manager has no host accessor and is read from the object itself.
    EXPECT_NE(nullptr, v.DialogManager());
    EXPECT_NE(nullptr, host.TableManager());
}

TEST_F(ViewerObjectTest, EachViewerDrawsItsOwnRandomIdentifier)
{
    // Three viewers made one after another must give three distinct positive identifiers. A set of
    // size 3 shows that none repeated.
    std::set<LONG> seen;
    for (int i = 0; i < 3; ++i) {
        ViewerHost host;
        ASSERT_HR(S_OK, host.Create());
        LONG id = 0;
        ASSERT_HR(S_OK, host.Viewer()->get_IRIdentifier(&id));
        EXPECT_GT(id, 0);  // 31 bits, never 0
        seen.insert(id);
    }
    EXPECT_EQ(3u, seen.size());
}

TEST_F(ViewerObjectTest, VersionIsTheResourceLibrarysText)
{
    ViewerHost host;
    ASSERT_HR(S_OK, host.Create());
    // The library found beside the dialog manager's server.
    const HMODULE resources = A::ResourceModule(*host.Object()).Handle();
    ASSERT_NE(nullptr, resources);
    char16_t expected[256] = {};
    // LoadStringW returns the number of characters copied. A positive count shows the string with
    // that id exists, so an empty version cannot pass by matching an empty expectation.
    ASSERT_GT(LoadStringW(resources, 2166, expected, 256), 0);
    CComBSTR version;
    ASSERT_HR(S_OK, host.Viewer()->GetVersion(&version));
    // The BSTR is compared by its own length, not up to a terminator, so trailing content would be
    // noticed.
    EXPECT_EQ(std::u16string(expected), std::u16string(version.m_str, version.Length()));
    // A null out-pointer is refused with E_POINTER, not dereferenced.
    EXPECT_HR(E_POINTER, host.Viewer()->GetVersion(nullptr));
}

// ---- creation and release --------------------------------------------------------------

TEST_F(ViewerObjectTest, CreationFailsWithTheHresultOfAMissingServer)
{
    struct Case {
        const char* what;
        CLSID clsid;
    };
    // One case per server the viewer creates at construction. Each case removes exactly one and
    // expects creation to fail with that server's HRESULT.
    const Case cases[] = {
        {"SDK", CLSID_QelIRSDK},
        {"dialog manager", CLSID_QelIRDlg},
        {"table manager", CLSID_QelTableManager},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The scoped registry is undone at the end of each iteration. The key deleted for one case
        // is therefore back for the next.
        qeltest::ScopedRegistry registry;  // every case from its own copy of the servers
        ASSERT_TRUE(viewertest::RegisterViewerServers());
        char16_t guid[64] = {};
        // StringFromGUID2 writes the braced form that names the subkey under CLSID. A 64-character
        // buffer holds it with room to spare.
        StringFromGUID2(c.clsid, guid, 64);
        // Deleting the whole tree leaves the class unregistered, so creating it gives
        // REGDB_E_CLASSNOTREG.
        ASSERT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_CLASSES_ROOT, (u"CLSID\\" + std::u16string(guid)).c_str()));
        ViewerHost host;
        // Releasing the half-made viewer touches none of the servers it lacks (a call on a
        // missing table manager would not survive the sanitizer).
        EXPECT_HR(REGDB_E_CLASSNOTREG, host.Create());
        // A failed creation leaves the host without a viewer interface.
        EXPECT_EQ(nullptr, host.Viewer());
    }
}

TEST_F(ViewerDoubleTest, TableManagerIsGivenTheSdkAtCreationAndLetsGoAtRelease)
{
    // Read inside the scope while the viewer exists, because the release entry carries this
    // identifier.
    LONG id = 0;
    {
        ViewerHost host;
        ASSERT_HR(S_OK, host.Create());
        ASSERT_HR(S_OK, host.Viewer()->get_IRIdentifier(&id));
        // At creation the table manager receives the SDK with 0 in the identifier field, not the
        // viewer's identifier.
        EXPECT_EQ(std::vector<std::string>{"SetIRSDK sdk 0"}, Journal());
        // Cleared so the only line left after the scope is the release's call.
        ClearJournal();
        // Activating makes the release below happen while the viewer is in place with a window.
        ASSERT_HR(S_OK, host.Activate());
    }
    // Released while in place: the window went first, then the table manager heard of it.
    EXPECT_EQ(std::vector<std::string>{"SetIRSDK null " + Id(id)}, Journal());
}

TEST_F(ViewerDoubleTest, FailingSetIrsdkFailsCreationAndTheHalfMadeViewerStillLetsGo)
{
    // SetIRSDK now fails for the viewer's table manager too, since the switch is shared across the
    // process.
    viewertest::FailTableManagerMember(tables, u"SetIRSDK", E_ACCESSDENIED);
    ViewerHost host;
    EXPECT_HR(E_ACCESSDENIED, host.Create());
    const std::vector<std::string> journal = Journal();
    // Exactly two calls: the failed hand-over at creation, then the half-made viewer withdrawing
    // the SDK during its release.
    ASSERT_EQ(2u, journal.size());
    EXPECT_EQ("SetIRSDK sdk 0", journal[0]);
    // rfind with position 0 is a starts-with test. Only the prefix is checked, because the
    // identifier cannot be read when Create has failed.
    EXPECT_EQ(0u, journal[1].rfind("SetIRSDK null ", 0)) << journal[1];
}

TEST_F(ViewerObjectTest, ReleaseDisconnectsTheSdkSinks)
{
    // Held outside the scope so the SDK outlives the viewer and its connections can still be
    // listed after the release.
    CComPtr<IQelIRSDK> sdk;
    // Kept only as addresses to count in the lists after release; they are never called through.
    const IUnknown* mgrSink = nullptr;
    const IUnknown* guiSink = nullptr;
    {
        ViewerHost host;
        ASSERT_HR(S_OK, host.Create());
        ASSERT_HR(S_OK, host.Activate());
        sdk = host.Sdk();
        mgrSink = viewertest::IdentityOf(A::MgrSink(*host.Object()));
        guiSink = viewertest::IdentityOf(A::GuiSink(*host.Object()));
        const std::vector<const IUnknown*> mgr = viewertest::ConnectedIdentities(sdk, IID__IQelMgrEvents);
        // Before release the manager sink is connected exactly once, not zero or twice.
        ASSERT_EQ(1, std::count(mgr.begin(), mgr.end(), mgrSink));
    }
    // Released while in place; the SDK lives on (we hold it) and keeps no sink of the viewer.
    const std::vector<const IUnknown*> mgr = viewertest::ConnectedIdentities(sdk, IID__IQelMgrEvents);
    const std::vector<const IUnknown*> gui = viewertest::ConnectedIdentities(sdk, IID__IQelGUIEvents);
    EXPECT_EQ(0, std::count(mgr.begin(), mgr.end(), mgrSink));
    EXPECT_EQ(0, std::count(gui.begin(), gui.end(), guiSink));
}

// An SDK object of its two event sources only, whose GUI events refuse every sink: the rest
// of the SDK answers E_NOTIMPL or not at all. It lives in the test.
class RefusingSdk final : public com::DualImpl<IQelIRSDK, IQelIRSDKNotImpl>, public com::ConnectionPointContainer {
public:
    // IUnknown, IDispatch and IQelIRSDK all return the same IQelIRSDK face, giving the object a
    // single identity. Anything other than these and the connection point container is
    // E_NOINTERFACE.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IQelIRSDK)
            *ppv = static_cast<IQelIRSDK*>(this);
        else if (riid == IID_IConnectionPointContainer)
            *ppv = static_cast<IConnectionPointContainer*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    // The counters only track references and never delete: the object lives on the test's stack.
    // refs returning to 0 shows the viewer gave back every reference it took.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    // Only the GUI events get the refusing point. Every other interface, the manager events among
    // them, is left to the base container.
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override
    {
        // A null ppCP skips this branch and falls through to the base container's own handling.
        if (ppCP && riid == IID__IQelGUIEvents) {
            *ppCP = &gui;
            return S_OK;
        }
        return com::ConnectionPointContainer::FindConnectionPoint(riid, ppCP);
    }

    // A connection point that refuses every Advise. Its AddRef and Release return constants and
    // count nothing, because its lifetime is its owner's.
    struct Refusing final : IConnectionPoint {
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
        {
            if (!ppv) return E_POINTER;
            *ppv = nullptr;
            if (riid != IID_IUnknown && riid != IID_IConnectionPoint) return E_NOINTERFACE;
            *ppv = static_cast<IConnectionPoint*>(this);
            return S_OK;
        }
        ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
        ULONG STDMETHODCALLTYPE Release() override { return 1; }
        // The comma expression writes the GUI events IID into *iid, then returns S_OK.
        HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override { return *iid = IID__IQelGUIEvents, S_OK; }
        HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer**) override { return E_NOTIMPL; }
        // Each Advise is counted, leaves cookie 0 and fails with CONNECT_E_ADVISELIMIT, so the
        // caller never holds a connection to undo.
        HRESULT STDMETHODCALLTYPE Advise(IUnknown*, DWORD* cookie) override
        {
            ++refusals;
            if (cookie) *cookie = 0;
            return CONNECT_E_ADVISELIMIT;
        }
        // Since nothing is ever connected, every Unadvise answers that there is no such
        // connection.
        HRESULT STDMETHODCALLTYPE Unadvise(DWORD) override { return CONNECT_E_NOCONNECTION; }
        HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections**) override { return E_NOTIMPL; }
        int refusals = 0;
    };

    // The manager events point is an ordinary one. That lets a test count how many sinks remain on
    // it after the GUI advise fails.
    com::ConnectionPoint mgr{*this, IID__IQelMgrEvents};
    Refusing gui;
    ULONG refs = 0;
};

TEST_F(ViewerObjectTest, AnSdkThatRefusesTheSecondSinkKeepsNeitherSink)
{
    ViewerHost host;
    ASSERT_HR(S_OK, host.Create());
    CQelIRViewer& v = *host.Object();
    RefusingSdk fake;
    // The viewer's own SDK is saved through the accessor, which gives a reference to the member,
    // so it can be put back afterwards.
    CComPtr<IQelIRSDK> real = A::Sdk(v);
    A::Sdk(v) = &fake;
    // Connects the manager sink and then the GUI sink, against the fake.
    const HRESULT hr = A::AdviseSdkSinks(v);
    // Restored before any expectation can return early. The host's release must meet the real SDK,
    // not a fake that goes away at the end of the scope.
    A::Sdk(v) = real;
    // The refusal's own HRESULT is passed through unchanged.
    EXPECT_HR(CONNECT_E_ADVISELIMIT, hr);
    // One attempt only: the viewer does not retry a refused GUI advise.
    EXPECT_EQ(1, fake.gui.refusals);
    // The manager's sink was connected first and is gone again.
    EXPECT_EQ(0u, fake.mgr.SinkCount());
    EXPECT_EQ(0u, fake.refs);
}

// ---- the window's life ------------------------------------------------------------------------

// The window's end stops at its first failing step, but the drop target goes all the same:
// the window is gone and so must be what the platform holds for it.
TEST_F(ViewerObjectTest, TheDropTargetIsRevokedAlsoWhenAnEarlierStepOfTheWindowsEndFails)
{
    ViewerHost host;
    ASSERT_HR(S_OK, host.Create());
    ASSERT_HR(S_OK, host.Activate());
    CQelIRViewer& v = *host.Object();
    // Activation registered the window as a drop target; the test needs that registration before
    // ending the window.
    ASSERT_EQ(1, A::DropTargetRegistered(v));
    viewertest::ViewerEventRecorder events;
    ASSERT_HR(S_OK, events.Connect(host.Viewer()));
    // Without the SDK's GUI the step that tells it of the window's end fails.
    RefusingSdk fake;
    CComPtr<IQelIRSDK> real = A::Sdk(v);
    // While the fake is in place, the window's end meets the refusing GUI connection point, and
    // the step that tells the SDK of the end fails.
    A::Sdk(v) = &fake;
    const HRESULT hr = host.Deactivate();
    A::Sdk(v) = real;
    // Deactivation itself still reports S_OK, although a step inside the window's end failed.
    EXPECT_HR(S_OK, hr);
    EXPECT_EQ(0u, events.Count("Destroyed"));  // the handler did stop early
    // The drop target was revoked even though an earlier step of the handler stopped it.
    EXPECT_EQ(0, A::DropTargetRegistered(v));
    EXPECT_EQ(0u, fake.refs);
}


TEST_F(ViewerObjectTest, EachWindowCreationRepeatsTheWholeSequence)
{
    // The recording add-in collects each viewer that reports its new window. Registered() guards
    // the test against running without it.
    viewertest::RecordingAddIn addIn;
    ASSERT_TRUE(addIn.Registered());
    ViewerHost host;
    ASSERT_HR(S_OK, host.Create());
    CQelIRViewer& v = *host.Object();
    viewertest::ViewerEventRecorder events;
    ASSERT_HR(S_OK, events.Connect(host.Viewer()));
    LONG id = 0;
    ASSERT_HR(S_OK, host.Viewer()->get_IRIdentifier(&id));
    // Read once before the rounds. The same sink objects must be reconnected each round, not new
    // ones made per window.
    IDispatch* mgrSink = A::MgrSink(v);
    IDispatch* guiSink = A::GuiSink(v);

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        // Baseline for this round, so the later check shows that this activation sent at least one
        // data change to the container.
        const int dataChanges = host.Container().dataChanges;
        ASSERT_HR(S_OK, host.Activate());
        const HWND window = host.Window();
        ASSERT_NE(nullptr, window);
        SHORT created = 0;
        EXPECT_HR(S_OK, host.Viewer()->get_WindowCreated(&created));
        EXPECT_EQ(1, created);
        // The sinks, each connected exactly once while the window exists.
        EXPECT_EQ(1, A::SinksAdvised(v));
        EXPECT_EQ(1, viewertest::ConnectionsOf(host.Sdk(), IID__IQelMgrEvents, mgrSink));
        EXPECT_EQ(1, viewertest::ConnectionsOf(host.Sdk(), IID__IQelGUIEvents, guiSink));
        // The drop target is the window's.
        EXPECT_EQ(1, A::DropTargetRegistered(v));
        // A second registration for the same window is refused with DRAGDROP_E_ALREADYREGISTERED.
        // That proves the platform already holds a target for this window.
        EXPECT_HR(DRAGDROP_E_ALREADYREGISTERED, RegisterDragDrop(window, static_cast<IDropTarget*>(&v)));
        // The tracker over the client area; the container told to fetch a new picture.
        ASSERT_NE(nullptr, A::Tracker(v));
        RECT client{};
        GetClientRect(window, &client);
        // Only right and bottom are compared; the client rectangle's left and top are 0, so
        // matching them means the tracker covers the whole client area.
        EXPECT_EQ(client.right, A::Tracker(v)->m_rect.right);
        EXPECT_EQ(client.bottom, A::Tracker(v)->m_rect.bottom);
        EXPECT_EQ(72u, A::Tracker(v)->m_nStyle);  // handles inside, inert middle
        EXPECT_GT(host.Container().dataChanges, dataChanges);
        // The pointer cursors: the hand (the platform is not Windows NT 4.0, whose cross
        // is never taken here).
        EXPECT_EQ(LoadCursorW(nullptr, IDC_HAND), A::PointerCursor(v, 0));
        EXPECT_EQ(LoadCursorW(nullptr, IDC_HAND), A::PointerCursor(v, 1));
        // The Created count equals the round number, so each activation fires exactly one Created
        // event.
        EXPECT_EQ(static_cast<size_t>(round), events.Count("Created"));
        ASSERT_EQ(static_cast<size_t>(round), addIn.Reports().size());
        // Each window's report to the add-in names this viewer. The latest report is checked
        // against it by identity.
        EXPECT_TRUE(SameObject(addIn.Reports().back(), host.Viewer()));

        ASSERT_HR(S_OK, host.Deactivate());
        EXPECT_EQ(nullptr, host.Window());
        EXPECT_HR(S_OK, host.Viewer()->get_WindowCreated(&created));
        EXPECT_EQ(0, created);
        // Deactivation undoes every step of creation: sinks disconnected, drop target revoked and
        // tracker gone.
        EXPECT_EQ(0, A::SinksAdvised(v));
        EXPECT_EQ(0, viewertest::ConnectionsOf(host.Sdk(), IID__IQelMgrEvents, mgrSink));
        EXPECT_EQ(0, viewertest::ConnectionsOf(host.Sdk(), IID__IQelGUIEvents, guiSink));
        EXPECT_EQ(0, A::DropTargetRegistered(v));
        EXPECT_EQ(nullptr, A::Tracker(v));
        EXPECT_EQ(static_cast<size_t>(round), events.Count("Destroyed"));
    }
    // Created and Destroyed alternate, and all four events carry the same identifier: a new window
    // does not change the viewer's identifier.
    const std::vector<std::string> expected{"Created " + Id(id), "Destroyed " + Id(id), "Created " + Id(id),
                                            "Destroyed " + Id(id)};
    EXPECT_EQ(expected, events.Lines());
    EXPECT_EQ(2u, addIn.Reports().size());
}

// No add-in is registered in this test, so the report step has nobody to reach, yet the window,
// its Created event and its cursor still appear.
TEST_F(ViewerObjectTest, WithoutARunningAddInTheWindowIsMadeAllTheSame)
{
    ViewerHost host;
    ASSERT_HR(S_OK, host.Create());
    viewertest::ViewerEventRecorder events;
    ASSERT_HR(S_OK, events.Connect(host.Viewer()));
    ASSERT_HR(S_OK, host.Activate());
    EXPECT_EQ(1u, events.Count("Created"));
    EXPECT_EQ(LoadCursorW(nullptr, IDC_HAND), A::PointerCursor(*host.Object(), 0));
}

TEST_F(ViewerObjectTest, WithoutEnableResizeTheWindowGetsNoTracker)
{
    ViewerHost host;
    ASSERT_HR(S_OK, host.Create());
    CComQIPtr<IQelTracker> tracker{host.Viewer()};
    // Set before activation, so the window comes up without a tracker.
    ASSERT_HR(S_OK, tracker->put_EnableResize(0));
    ASSERT_HR(S_OK, host.Activate());
    EXPECT_EQ(nullptr, A::Tracker(*host.Object()));
    // Turned on while a window exists, the tracker is made at once rather than at the next
    // activation.
    ASSERT_HR(S_OK, tracker->put_EnableResize(1));
    ASSERT_NE(nullptr, A::Tracker(*host.Object()));
    SHORT value = 0;
    ASSERT_HR(S_OK, tracker->get_EnableResize(&value));
    EXPECT_EQ(1, value);
    ASSERT_HR(S_OK, tracker->put_EnableResize(0));
    EXPECT_EQ(nullptr, A::Tracker(*host.Object()));
    // Without a window the value is kept and no tracker is made.
    ASSERT_HR(S_OK, host.Deactivate());
    // Without a window a nonzero value is stored as given, 5 here, not reduced to 1. The next
    // activation treats it as enabled.
    ASSERT_HR(S_OK, tracker->put_EnableResize(5));
    EXPECT_EQ(nullptr, A::Tracker(*host.Object()));
    ASSERT_HR(S_OK, tracker->get_EnableResize(&value));
    EXPECT_EQ(5, value);
    ASSERT_HR(S_OK, host.Activate());
    EXPECT_NE(nullptr, A::Tracker(*host.Object()));

    // The tracker interface's own dispatch answers its own ids.
    VARIANT got;
    VariantInit(&got);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // Invoked on IQelTracker's own dispatch with its own DISPID. The property comes back as VT_I2
    // holding the stored 5.
    ASSERT_HR(S_OK, tracker->Invoke(IQelTracker::DISPID_EnableResize, IID_NULL, LOCALE_USER_DEFAULT,
                                    DISPATCH_PROPERTYGET, &none, &got, nullptr, nullptr));
    EXPECT_EQ(VT_I2, got.vt);
    EXPECT_EQ(5, got.iVal);
}

// ---- the interfaces ------------------------------------------------------------------------------

TEST_F(ViewerObjectTest, AnswersItsInterfacesWithOneIdentity)
{
    ViewerHost host;
    ASSERT_HR(S_OK, host.Create());
    IUnknown* viewer = host.Viewer();
    // Every one of these must answer S_OK and resolve to the same COM identity as the viewer, per
    // the standard identity rule.
    const IID answered[] = {IID_IQelIRViewer3,
                            IID_IQelIRViewer2,
                            IID_IQelIRViewer,
                            IID_IDispatch,
                            IID_IViewObjectEx,
                            IID_IViewObject2,
                            IID_IViewObject,
                            IID_IOleInPlaceObjectWindowless,
                            IID_IOleInPlaceObject,
                            IID_IOleWindow,
                            IID_IOleInPlaceActiveObject,
                            IID_IOleControl,
                            IID_IOleObject,
                            IID_IPersistStreamInit,
                            IID_IPersist,
                            IID_IConnectionPointContainer,
                            IID_ISpecifyPropertyPages,
                            IID_IQuickActivate,
                            IID_IPersistStorage,
                            IID_IDataObject,
                            IID_IProvideClassInfo,
                            IID_IProvideClassInfo2,
                            IID_IDropTarget,
                            IID_IQelTracker};
    for (const IID& iid : answered) {
        CComPtr<IUnknown> p;
        EXPECT_HR(S_OK, viewer->QueryInterface(iid, reinterpret_cast<void**>(&p)));
        EXPECT_TRUE(SameObject(p, viewer));
    }
    CComPtr<IUnknown> identity;
    ASSERT_HR(S_OK, viewer->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
    // The identity is the IQelIRViewer3 pointer itself, not a separate IUnknown face.
    EXPECT_EQ(static_cast<IUnknown*>(host.Viewer()), identity.p);
    // IDispatch is the viewer's own, not the tracker's.
    CComPtr<IDispatch> dispatch;
    ASSERT_HR(S_OK, viewer->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)));
    // IDispatch is the IQelIRViewer3 pointer, so late-bound calls reach the viewer's own dispatch
    // table and not the tracker's.
    EXPECT_EQ(static_cast<IDispatch*>(host.Viewer()), dispatch.p);
    CComPtr<IUnknown> none;
    // The viewer holds a table manager but does not answer its interface; it is handed out only
    // through get_IQelTableMgr.
    EXPECT_HR(E_NOINTERFACE, viewer->QueryInterface(IID_IQelTableManager, reinterpret_cast<void**>(&none)));

    // Two connection points, in this order; the events are the default source.
    CComQIPtr<IConnectionPointContainer> container{viewer};
    CComPtr<IConnectionPoint> point;
    EXPECT_HR(S_OK, container->FindConnectionPoint(IID_IPropertyNotifySink, &point));
    // Emptied so the pointer is null before it is reused as an out-parameter, and the first
    // point's reference is not kept.
    point.Release();
    EXPECT_HR(S_OK, container->FindConnectionPoint(IID__IQelIRViewerEvents, &point));
    CComQIPtr<IProvideClassInfo2> classInfo{viewer};
    GUID source{};
    // Per the existing comment, the viewer's events are its default source, as IProvideClassInfo2
    // reports.
    ASSERT_HR(S_OK, classInfo->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source));
    EXPECT_EQ(IID__IQelIRViewerEvents, source);
    CLSID clsid{};
    CComQIPtr<IPersist> persist{viewer};
    ASSERT_HR(S_OK, persist->GetClassID(&clsid));
    EXPECT_EQ(CLSID_QelIRViewer, clsid);
}

TEST_F(ViewerObjectTest, SdkInterfaceGettersHandOutTheViewersOwnSdk)
{
    ViewerHost host;
    ASSERT_HR(S_OK, host.Create());
    IQelIRViewer3* v = host.Viewer();
    using Getter = HRESULT (STDMETHODCALLTYPE IQelIRViewer3::*)(IUnknown**);
    struct Case {
        const char* what;
        Getter get;
        IID iid;
    };
    const Case cases[] = {
        {"IQelAnalysis", &IQelIRViewer3::get_IQelAnalysis, IID_IQelAnalysis},
        {"IQelDib", &IQelIRViewer3::get_IQelDib, IID_IQelDib},
        {"IQelEventMgr", &IQelIRViewer3::get_IQelEventMgr, IID_IQelEventMgr},
        {"IQelImage", &IQelIRViewer3::get_IQelImage, IID_IQelImage},
        {"IQelSound", &IQelIRViewer3::get_IQelSound, IID_IQelSound},
        {"IQelPalette", &IQelIRViewer3::get_IQelPalette, IID_IQelPalette},
        {"IQelIsotherm", &IQelIRViewer3::get_IQelIsotherm, IID_IQelIsotherm},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CComPtr<IUnknown> got;
        // Each getter must give exactly the pointer the SDK's own QueryInterface gives for that
        // IID: the same interface, not just the same object.
        ASSERT_HR(S_OK, (v->*c.get)(&got));
        CComPtr<IUnknown> expected;
        ASSERT_HR(S_OK, host.Sdk()->QueryInterface(c.iid, reinterpret_cast<void**>(&expected)));
        EXPECT_EQ(expected.p, got.p);
        // Checked per getter: a null out-pointer answers E_POINTER.
        EXPECT_HR(E_POINTER, (v->*c.get)(nullptr));
    }
    CComPtr<IUnknown> tables;
    ASSERT_HR(S_OK, v->get_IQelTableMgr(&tables));
    EXPECT_TRUE(SameObject(tables, host.TableManager()));
    CComQIPtr<IQelTableManager> manager{tables.p};
    // The IUnknown handed out is already the IQelTableManager pointer, since querying it for that
    // interface gives the same address.
    EXPECT_EQ(static_cast<IUnknown*>(manager.p), tables.p);
    CComPtr<IUnknown> dialogs;
    ASSERT_HR(S_OK, v->get_IQelIRDlgMgr(&dialogs));
    // The dialog manager handed out is the same COM object the viewer holds.
    EXPECT_TRUE(SameObject(dialogs, host.Object()->DialogManager()));
    EXPECT_HR(E_POINTER, v->get_IQelTableMgr(nullptr));
    EXPECT_HR(E_POINTER, v->get_IQelIRDlgMgr(nullptr));
}

TEST_F(ViewerObjectTest, OutPointersMustNotBeNull)
{
    ViewerHost host;
    ASSERT_HR(S_OK, host.Create());
    IQelIRViewer3* v = host.Viewer();
    EXPECT_HR(E_POINTER, v->get_IRIdentifier(nullptr));
    EXPECT_HR(E_POINTER, v->SetDrawTool(1, nullptr));
    EXPECT_HR(E_POINTER, v->CreateNewIdentifier(nullptr));
    EXPECT_HR(E_POINTER, v->get_QelDirty(nullptr));
    EXPECT_HR(E_POINTER, v->get_FocusState(nullptr));
    EXPECT_HR(E_POINTER, v->get_BorderColor(nullptr));
    EXPECT_HR(E_POINTER, v->get_BorderStyle(nullptr));
    EXPECT_HR(E_POINTER, v->get_BorderWidth(nullptr));
    EXPECT_HR(E_POINTER, v->get_BorderVisible(nullptr));
    EXPECT_HR(E_POINTER, v->ConnectClients(nullptr));
    EXPECT_HR(E_POINTER, v->SetTemperatureUnit(0, nullptr));
    EXPECT_HR(E_POINTER, v->SetDistanceUnit(0, nullptr));
    EXPECT_HR(E_POINTER, v->ReplaceAndUpdate(nullptr));
    EXPECT_HR(E_POINTER, v->get_WindowCreated(nullptr));
    CComQIPtr<IQelTracker> tracker{v};
    EXPECT_HR(E_POINTER, tracker->get_EnableResize(nullptr));
}

TEST_F(ViewerObjectTest, SetDrawToolAnswersThePreviousTool)
{
    ViewerHost host;
    ASSERT_HR(S_OK, host.Create());
    SHORT old = -1;
    // The first call only sets tool 4; its previous value is not checked.
    ASSERT_HR(S_OK, host.Viewer()->SetDrawTool(4, &old));
    SHORT previous = -1;
    ASSERT_HR(S_OK, host.Viewer()->SetDrawTool(1, &previous));
    // The out-parameter gets the tool in force before the call.
    EXPECT_EQ(4, previous);
    CComQIPtr<IQelAnalysis> analysis{host.Sdk()};
    LONG tool = 0;
    // The SDK's analysis interface reports the new tool, so the setter reaches the SDK and not
    // only the viewer.
    ASSERT_HR(S_OK, analysis->GetDrawTool(&tool));
    EXPECT_EQ(1, tool);
}

TEST_F(ViewerObjectTest, CreateNewIdentifierStoresItAndMarksTheViewerDirty)
{
    ViewerHost host;
    ASSERT_HR(S_OK, host.Create());
    LONG before = 0;
    ASSERT_HR(S_OK, host.Viewer()->get_IRIdentifier(&before));
    LONG fresh = 0;
    ASSERT_HR(S_OK, host.Viewer()->CreateNewIdentifier(&fresh));
    EXPECT_NE(before, fresh);
    EXPECT_GT(fresh, 0);
    LONG now = 0;
    ASSERT_HR(S_OK, host.Viewer()->get_IRIdentifier(&now));
    EXPECT_EQ(fresh, now);
    // A new identifier marks the viewer as needing to be saved; the site's IsDirty answers S_OK.
    EXPECT_HR(S_OK, host.Site()->IsDirty());
}

TEST_F(ViewerObjectTest, QelDirtyTakesTheLowestBitAndTellsTheContainer)
{
    ViewerHost host;
    ASSERT_HR(S_OK, host.Create());
    struct Case {
        SHORT put;
        SHORT got;
    };
    // Only the lowest bit is kept. 2 (…10) gives 0, 3 (…11) gives 1, -1 (all bits set) gives 1 and
    // -2 (…1110) gives 0.
    const Case cases[] = {{1, 1}, {2, 0}, {3, 1}, {0, 0}, {-1, 1}, {-2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.put);
        const int dataChanges = host.Container().dataChanges;
        ASSERT_HR(S_OK, host.Viewer()->put_QelDirty(c.put));
        SHORT dirty = -7;
        ASSERT_HR(S_OK, host.Viewer()->get_QelDirty(&dirty));
        EXPECT_EQ(c.got, dirty);
        // IsDirty answers S_OK exactly when the stored bit is 1, otherwise S_FALSE.
        EXPECT_HR(c.got ? S_OK : S_FALSE, host.Site()->IsDirty());
        // The container hears of a data change on every put, including those that leave the flag
        // at 0.
        EXPECT_GT(host.Container().dataChanges, dataChanges);
    }
}

TEST_F(ViewerObjectTest, QelDirtyRedrawsAWindowAsAnInvalidateDoes)
{
    ViewerHost host;
    ASSERT_HR(S_OK, host.Create());
    ASSERT_HR(S_OK, host.Activate());
    viewertest::MessageCounter paints(host.Window(), WM_PAINT);
    // The pending render flag is cleared first. The paint counted next then follows from the put
    // alone, not from the flag set at creation.
    A::RenderPending(*host.Object()) = 0;
    ASSERT_HR(S_OK, host.Viewer()->put_QelDirty(1));
    // By the time the put returns, exactly one WM_PAINT has reached the window.
    EXPECT_EQ(1, paints.Count());
}

TEST_F(ViewerObjectTest, BorderPutsStoreTheirValuesAndLeaveTheViewerClean)
{
    ViewerHost host;
    ASSERT_HR(S_OK, host.Create());
    IQelIRViewer3* v = host.Viewer();
    ASSERT_HR(S_OK, v->put_BorderColor(0x00336699));
    ASSERT_HR(S_OK, v->put_BorderStyle(2));
    ASSERT_HR(S_OK, v->put_BorderWidth(7));
    OLE_COLOR colour = 0;
    LONG style = 0, width = 0;
    ASSERT_HR(S_OK, v->get_BorderColor(&colour));
    ASSERT_HR(S_OK, v->get_BorderStyle(&style));
    ASSERT_HR(S_OK, v->get_BorderWidth(&width));
    EXPECT_EQ(0x00336699u, colour);
    EXPECT_EQ(2, style);
    EXPECT_EQ(7, width);

    struct Case {
        VARIANT_BOOL put;
        LONG stored;
    };
    // VARIANT_TRUE is stored as -1, sign-extended from its 16 bits.
    const Case cases[] = {{VARIANT_TRUE, -1}, {VARIANT_FALSE, 0}, {1, 1}, {static_cast<VARIANT_BOOL>(-2), -2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.put);
        ASSERT_HR(S_OK, v->put_BorderVisible(c.put));
        EXPECT_EQ(c.stored, A::BorderVisible(*host.Object()));
        VARIANT_BOOL visible = 0;
        ASSERT_HR(S_OK, v->get_BorderVisible(&visible));
        EXPECT_EQ(c.put, visible);
    }
    // Border puts change the look only: the viewer is not marked as needing to be saved.
    EXPECT_HR(S_FALSE, host.Site()->IsDirty());
}

TEST_F(ViewerObjectTest, BorderPutAsksAnActiveViewersWindowToBeRedrawn)
{
    ViewerHost host;
    ASSERT_HR(S_OK, host.Create());
    ASSERT_HR(S_OK, host.Activate());
    const HWND window = host.Window();
    // UpdateWindow paints whatever is pending, so the following check starts from an empty update
    // region.
    UpdateWindow(window);
    RECT update{};
    ASSERT_FALSE(GetUpdateRect(window, &update, FALSE));
    ASSERT_HR(S_OK, host.Viewer()->put_BorderWidth(3));
    // The put leaves an update region behind, showing that it invalidated the window.
    EXPECT_TRUE(GetUpdateRect(window, &update, FALSE));
}

TEST_F(ViewerObjectTest, BorderVisibleGoesThroughDispatchAsVariantTrue)
{
    ViewerHost host;
    ASSERT_HR(S_OK, host.Create());
    CComPtr<IDispatch> dispatch;
    ASSERT_HR(S_OK, host.Viewer()->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)));
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BOOL;
    value.boolVal = VARIANT_TRUE;
    DISPID named = DISPID_PROPERTYPUT;
    // A property put through IDispatch carries one argument, named DISPID_PROPERTYPUT, with one
    // named argument.
    DISPPARAMS put{&value, &named, 1, 1};
    ASSERT_HR(S_OK, dispatch->Invoke(IQelIRViewer3::DISPID_BorderVisible, IID_NULL, LOCALE_USER_DEFAULT,
                                     DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr));
    // Through dispatch, VARIANT_TRUE arrives as the 16-bit -1 and is stored sign-extended as -1.
    EXPECT_EQ(-1, A::BorderVisible(*host.Object()));
    VARIANT id;
    VariantInit(&id);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    ASSERT_HR(S_OK, dispatch->Invoke(IQelIRViewer::DISPID_IRIdentifier, IID_NULL, LOCALE_USER_DEFAULT,
                                     DISPATCH_PROPERTYGET, &none, &id, nullptr, nullptr));
    EXPECT_EQ(VT_I4, id.vt);
    // The identifier comes back through dispatch as VT_I4 holding the value the object keeps.
    EXPECT_EQ(host.Object()->Identifier(), id.lVal);
}

TEST_F(ViewerObjectTest, WindowCreatedIsOneNotVariantTrue)
{
    ViewerHost host;
    ASSERT_HR(S_OK, host.Create());
    SHORT created = -7;
    ASSERT_HR(S_OK, host.Viewer()->get_WindowCreated(&created));
    EXPECT_EQ(0, created);
    ASSERT_HR(S_OK, host.Activate());
    ASSERT_HR(S_OK, host.Viewer()->get_WindowCreated(&created));
    // With a window the getter reports 1, not VARIANT_TRUE (-1).
    EXPECT_EQ(1, created);
}

// ---- the table manager's members -----------------------------------------------------------

TEST_F(ViewerDoubleTest, ConnectClientsGivesTheSdkWithTheIdentifier)
{
    ViewerHost host;
    ASSERT_HR(S_OK, host.Create());
    ClearJournal();
    const LONG id = host.Object()->Identifier();
    // Preset so the expectation below shows the member wrote 0 on success, not that it left the
    // variable alone.
    LONG error = kUntouched;
    ASSERT_HR(S_OK, host.Viewer()->ConnectClients(&error));
    EXPECT_EQ(0, error);
    // Unlike at creation, ConnectClients passes the viewer's identifier along with the SDK.
    EXPECT_EQ(std::vector<std::string>{"SetIRSDK sdk " + Id(id)}, Journal());

    viewertest::FailTableManagerMember(tables, u"SetIRSDK", E_FAIL);
    error = kUntouched;
    ASSERT_HR(S_OK, host.Viewer()->ConnectClients(&error));
    // The call still returns S_OK. The table manager's failure shows only as 4 in the error
    // out-parameter.
    EXPECT_EQ(4, error);
}

TEST_F(ViewerDoubleTest, DisconnectClientsDoesNothingAndLeavesPlErrorAlone)
{
    ViewerHost host;
    ASSERT_HR(S_OK, host.Create());
    ClearJournal();
    LONG error = kUntouched;
    ASSERT_HR(S_OK, host.Viewer()->DisconnectClients(&error));
    // Neither the error nor the journal is touched: the member does nothing with its argument.
    EXPECT_EQ(kUntouched, error);
    EXPECT_TRUE(Journal().empty());
}

TEST_F(ViewerDoubleTest, ReplaceAndUpdateRenumbersTheTablesOfThisSdk)
{
    ViewerHost host;
    ASSERT_HR(S_OK, host.Create());
    ClearJournal();
    LONG error = kUntouched;
    ASSERT_HR(S_OK, host.Viewer()->ReplaceAndUpdate(&error));
    EXPECT_EQ(0, error);
    // One ReplaceTable call with 0 and this viewer's SDK.
    EXPECT_EQ(std::vector<std::string>{"ReplaceTable 0 sdk"}, Journal());

    viewertest::FailTableManagerMember(tables, u"ReplaceTable", E_FAIL);
    error = kUntouched;
    ASSERT_HR(S_OK, host.Viewer()->ReplaceAndUpdate(&error));
    // As with ConnectClients, the failure reaches the caller only as 4 in the error out-parameter.
    EXPECT_EQ(4, error);
}

// The unit setters: without a window the tables hear of the change from the viewer itself;
// with one, from the SDK's own update event.
TEST_F(ViewerDoubleTest, UnitSettersChangeTheImageAndUpdateTheTables)
{
    using Setter = HRESULT (STDMETHODCALLTYPE IQelIRViewer3::*)(SHORT, LONG*);
    using Reader = HRESULT (STDMETHODCALLTYPE IQelImage::*)(SHORT*);
    struct Case {
        const char* what;
        Setter set;
        Reader read;
        SHORT a;
        SHORT b;
    };
    const Case cases[] = {
        {"temperature", &IQelIRViewer3::SetTemperatureUnit, &IQelImage::get_TempUnit, tablestest::kCelsius,
         tablestest::kKelvin},
        {"distance", &IQelIRViewer3::SetDistanceUnit, &IQelImage::get_DistUnit, tablestest::kMetre,
         tablestest::kFoot},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ViewerHost host;
        ASSERT_HR(S_OK, host.Create());
        tablestest::TablesRig rig(host.Sdk());
        const LONG id = host.Object()->Identifier();
        CComQIPtr<IQelImage> image{host.Sdk()};
        SHORT current = -1;
        ASSERT_HR(S_OK, (image.p->*c.read)(&current));
        // Picks whichever of the two units is not in force. If current is Celsius, other is
        // Kelvin; if current is neither, other is a.
        const SHORT other = current == c.a ? c.b : c.a;

        // The unit already set: nothing to do.
        ClearJournal();
        LONG error = kUntouched;
        // Setting the unit already in force returns error 0 and makes no table call.
        ASSERT_HR(S_OK, (host.Viewer()->*c.set)(current, &error));
        EXPECT_EQ(0, error);
        EXPECT_TRUE(Journal().empty());

        // No window: the viewer tells the tables itself.
        ASSERT_HR(S_OK, (host.Viewer()->*c.set)(other, &error));
        EXPECT_EQ(0, error);
        SHORT now = -1;
        ASSERT_HR(S_OK, (image.p->*c.read)(&now));
        EXPECT_EQ(other, now);
        // One update call carrying this viewer's identifier followed by fixed arguments.
        EXPECT_EQ(std::vector<std::string>{"UpdateTableMgr " + Id(id) + " 0 0 16 100"}, Journal());

        // With a window the SDK's own update reaches the tables through the viewer's
        // routing, once per update; the viewer adds no update of its own.
        ASSERT_HR(S_OK, host.Activate());
        viewertest::ViewerEventRecorder events;
        ASSERT_HR(S_OK, events.Connect(host.Viewer()));
        ClearJournal();
        ASSERT_HR(S_OK, (host.Viewer()->*c.set)(current, &error));
        EXPECT_EQ(0, error);
        EXPECT_GE(events.Count("Updated"), 1u);
        // Each Updated event matches exactly one journal line. The viewer adds no call of its own
        // beside the SDK-driven ones.
        EXPECT_EQ(events.Count("Updated"), Journal().size());
        // Disconnected before deactivating, so the recorder is not still connected when the window
        // ends.
        events.Disconnect();
        ASSERT_HR(S_OK, host.Deactivate());

        // A failing table update is reported as 4; the unit is set all the same.
        viewertest::FailTableManagerMember(tables, u"UpdateTableMgr", E_FAIL);
        error = kUntouched;
        ASSERT_HR(S_OK, (host.Viewer()->*c.set)(other, &error));
        EXPECT_EQ(4, error);
        ASSERT_HR(S_OK, (image.p->*c.read)(&now));
        // A failing table update does not undo the unit change.
        EXPECT_EQ(other, now);
        // Switched back inside the loop, because the next case runs in the same test and TearDown
        // resets only at its end.
        viewertest::FailTableManagerMember(tables, u"UpdateTableMgr", S_OK);
    }
}

}  // namespace
