// The add-in's control sinks over fake controls whose identifiers, draws and failures the
// tests choose: the clash rules of each connection, graphs joining their viewer, focus and
// the active controls, destroyed controls' sinks deleted through the hidden window, and the
// disconnection that leaves no sink behind.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ControlSinks.h"
#include "QelTables.h"
#include "RandomId.h"
#include "TavWordAddinObject.h"
#include "com/atl.h"
#include "com/connpoint.h"
#include "random/RandomId.h"
#include "SinkTestSupport.h"
#include "testing/support.h"
#include "win/window.h"

using namespace AddInDesignerObjects;

namespace {

using sinktest::Connections;
using sinktest::Pump;
using Log = std::vector<std::string>;

// A viewer's table manager: counts its resets and keeps the application it was given.
class FakeTables : public com::DualImpl<IQelTableManager3, IQelTableManager3NotImpl> {
public:
    // Checks the add-in's sink bookkeeping against in-process COM objects whose identifiers,
    // identifier draws, windows and failures each test sets directly. Each of these objects
    // implements its version-3 control interface with the older versions and IDispatch. Each also
    // exposes an event connection point through which the test fires focus and destroyed events,
    // so the sinks run without a document. The fixture creates the add-in with temperature unit 2
    // and distance unit 1 under a scoped registry, and disconnects it as a host shutdown.
    // Connecting files a sink under the control's identifier; a destroyed event moves that sink to
    // pending until the hidden window's message deletes it.
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<FakeTables, IQelTableManager3>(),
        com::Entry<FakeTables, IQelTableManager3, IQelTableManager2>(),
        com::Entry<FakeTables, IQelTableManager3, IQelTableManager>(),
        com::Entry<FakeTables, IQelTableManager3, IDispatch>(),
    };
    // Counted so the tests can tell how often the add-in reset a copied viewer's tables: one reset
    // per identifier draw.
    HRESULT STDMETHODCALLTYPE Reset() override
    {
        ++resets;
        return S_OK;
    }
    // Keeps the application it was given, so a test can check that one was handed over.
    HRESULT STDMETHODCALLTYPE put_WordApplication(IUnknown* app) override
    {
        application = app;
        return S_OK;
    }
    int resets = 0;
    CComPtr<IUnknown> application;
};

// A viewer whose identifier draws come from a script (the last one repeats).
class FakeViewer : public com::DualImpl<IQelIRViewer3, IQelIRViewer3NotImpl>, public com::ConnectionPointContainer {
public:
    // The version-2, version-1 and IDispatch entries all resolve through the IQelIRViewer3 base,
    // so a query for an older version lands on the same object.
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<FakeViewer, IQelIRViewer3>(),
        com::Entry<FakeViewer, IQelIRViewer3, IQelIRViewer2>(),
        com::Entry<FakeViewer, IQelIRViewer3, IQelIRViewer>(),
        com::Entry<FakeViewer, IQelIRViewer3, IDispatch>(),
        com::Entry<FakeViewer, IConnectionPointContainer>(),
    };
    // Each viewer owns one table manager made with it; if making it fails, the viewer itself fails
    // to construct.
    HRESULT FinalConstruct() { return com::Object<FakeTables>::CreateInstance(&tables); }
    void FinalRelease()
    {
        // tables stays null when FinalConstruct failed, so only a manager that was made is
        // released.
        if (tables) tables->Release();
    }

    HRESULT STDMETHODCALLTYPE get_WindowCreated(SHORT* created) override
    {
        *created = window ? 1 : 0;
        return S_OK;
    }
    // Writes the identifier even when set to fail, so only the HRESULT tells the add-in that the
    // value cannot be used.
    HRESULT STDMETHODCALLTYPE get_IRIdentifier(LONG* value) override
    {
        *value = id;
        return failIdentifier ? E_FAIL : S_OK;
    }
    // Takes the front of draws and keeps the last entry. So {200, 100, 300} gives 200, then 100,
    // then 300 on every later call, and an empty script leaves id unchanged. drawn counts every
    // call, scripted or not.
    HRESULT STDMETHODCALLTYPE CreateNewIdentifier(LONG* value) override
    {
        if (!draws.empty()) {
            id = draws.front();
            if (draws.size() > 1) draws.pop_front();
        }
        ++drawn;
        *value = id;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IQelTableMgr(IUnknown** value) override
    {
        // Hands out the manager's IUnknown through QueryInterface, which adds the reference the
        // caller owns.
        return tables->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(value));
    }
    // Each call is logged, so the tests can check the order in which the add-in calls the viewer.
    HRESULT STDMETHODCALLTYPE SetTemperatureUnit(SHORT unit, LONG* error) override
    {
        log.push_back("SetTemperatureUnit " + std::to_string(unit));
        *error = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetDistanceUnit(SHORT unit, LONG* error) override
    {
        log.push_back("SetDistanceUnit " + std::to_string(unit));
        *error = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ConnectClients(LONG* error) override
    {
        log.push_back("ConnectClients");
        *error = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DisconnectClients(LONG* error) override
    {
        log.push_back("DisconnectClients");
        *error = 0;
        return S_OK;
    }
    // Logged even when set to fail, so a failing tool change still shows in the log.
    HRESULT STDMETHODCALLTYPE SetDrawTool(SHORT tool, SHORT* old) override
    {
        log.push_back("SetDrawTool " + std::to_string(tool));
        *old = 0;
        return failDrawTool ? E_FAIL : S_OK;
    }

    // Sends the viewer's current identifier with 1 for a gain and 0 for a loss to every advised
    // sink.
    void FireFocus(bool on) { _IQelIRViewerEvents::Fire_Focus(events, id, on ? 1 : 0); }
    void FireDestroyed() { _IQelIRViewerEvents::Fire_Destroyed(events, id); }

    bool window = true;
    bool failIdentifier = false;
    bool failDrawTool = false;
    LONG id = 0;
    std::deque<LONG> draws;
    int drawn = 0;
    Log log;
    // Owned through the reference taken in FinalConstruct and given back in FinalRelease.
    com::Object<FakeTables>* tables = nullptr;
    com::ConnectionPoint events{*this, IID__IQelIRViewerEvents};
};

// A profile or a histogram: both identifiers settable, the viewer it was joined to.
template <class I3, class NotImpl, class I2, class I1, class Events>
class FakeGraph : public com::DualImpl<I3, NotImpl>, public com::ConnectionPointContainer {
public:
    // Same layout as the viewer's table, built on the graph's own interface versions and its own
    // event interface.
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<FakeGraph, I3>(),
        com::Entry<FakeGraph, I3, I2>(),
        com::Entry<FakeGraph, I3, I1>(),
        com::Entry<FakeGraph, I3, IDispatch>(),
        com::Entry<FakeGraph, IConnectionPointContainer>(),
    };
    HRESULT STDMETHODCALLTYPE get_WindowCreated(SHORT* created) override
    {
        *created = window ? 1 : 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Identifier(LONG* value) override
    {
        *value = id;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Identifier(LONG value) override
    {
        if (frozen) return S_OK;  // keeps its identifier whatever it is given
        id = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IRIdentifier(LONG* value) override
    {
        *value = irId;
        return S_OK;
    }
    // Unlike put_Identifier this has no freeze, so a copy's link to its viewer can always be
    // cleared.
    HRESULT STDMETHODCALLTYPE put_IRIdentifier(LONG value) override
    {
        irId = value;
        return S_OK;
    }
    // Keeps the viewer the graph was joined to; the tests compare its IUnknown identity with the
    // viewer's.
    HRESULT STDMETHODCALLTYPE SetIRViewer(IUnknown* viewer) override
    {
        joined = viewer;
        return S_OK;
    }
    void FireFocus(bool on) { Events::Fire_Focus(events, id, on ? 1 : 0); }
    void FireDestroyed() { Events::Fire_Destroyed(events, id); }
    void FireReConnect() { Events::Fire_ReConnect(events); }

    bool window = true;
    bool frozen = false;
    LONG id = 0;
    LONG irId = 0;
    CComPtr<IUnknown> joined;
    com::ConnectionPoint events{*this, com::iid_of<Events>::value};
};
using FakeProfile = FakeGraph<IQelProfile3, IQelProfile3NotImpl, IQelProfile2, IQelProfile, _IQelProfileEvents>;
using FakeHistogram =
    FakeGraph<IQelHistogram3, IQelHistogram3NotImpl, IQelHistogram2, IQelHistogram, _IQelHistogramEvents>;

// A photo always reports a window and has no viewer link; frozen makes it keep its identifier
// whatever it is given.
class FakePhoto : public com::DualImpl<IQelPhoto3, IQelPhoto3NotImpl>, public com::ConnectionPointContainer {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<FakePhoto, IQelPhoto3>(),
        com::Entry<FakePhoto, IQelPhoto3, IQelPhoto2>(),
        com::Entry<FakePhoto, IQelPhoto3, IQelPhoto>(),
        com::Entry<FakePhoto, IQelPhoto3, IDispatch>(),
        com::Entry<FakePhoto, IConnectionPointContainer>(),
    };
    HRESULT STDMETHODCALLTYPE get_WindowCreated(SHORT* created) override
    {
        *created = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Identifier(LONG* value) override
    {
        *value = id;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Identifier(LONG value) override
    {
        if (!frozen) id = value;
        return S_OK;
    }
    void FireFocus(bool on) { _IQelPhotoEvents::Fire_Focus(events, id, on ? 1 : 0); }
    void FireDestroyed() { _IQelPhotoEvents::Fire_Destroyed(events, id); }

    bool frozen = false;
    LONG id = 0;
    com::ConnectionPoint events{*this, IID__IQelPhotoEvents};
};

// Attach adopts the created pointer without an extra AddRef, so the reference that CreateInstance
// handed out is the one the returned pointer releases.
template <class T>
CComPtr<com::Object<T>> Make()
{
    com::Object<T>* made = nullptr;
    EXPECT_HR(S_OK, com::Object<T>::CreateInstance(&made));
    CComPtr<com::Object<T>> held;
    held.Attach(made);
    return held;
}

// What RandomId gives after the generator was seeded so: three 15-bit draws a, b, c as
// (a + b) OR (c << 16).
DWORD ExpectedRandomId(std::uint32_t seed)
{
    qel::SeedRandomId(seed);
    const DWORD a = qel::DrawRandom15();
    const DWORD b = qel::DrawRandom15();
    const DWORD c = qel::DrawRandom15();
    // Each draw must be below 32768, that is 15 bits. So a + b is at most 65534 and never reaches
    // bit 16, where c starts, and the result stays below 2^31. For example a = 3, b = 5, c = 1
    // gives 8 | 65536 = 65544.
    EXPECT_LT(a, 32768u);
    EXPECT_LT(b, 32768u);
    EXPECT_LT(c, 32768u);
    return (a + b) | (c << 16);
}

class ControlSinks : public ::testing::Test {
protected:
    // Non-default units, so the viewer's log shows the add-in passing the values it holds.
    void SetUp() override
    {
        ASSERT_HR(S_OK, com::Object<CTavWordAddinObject>::CreateInstance(IID_ITavWordAddinObject,
                                                                          reinterpret_cast<void**>(&addIn)));
        object = static_cast<CTavWordAddinObject*>(addIn.p);
        object->Units().m_tempUnit = 2;
        object->Units().m_distUnit = 1;
    }
    void TearDown() override
    {
        Custom custom;
        // A host-shutdown disconnection on every test, so filed and pending sinks never outlive
        // the add-in.
        object->OnDisconnection(ext_dm_HostShutdown, custom.get());
        object = nullptr;
        addIn.Release();
    }
    CComPtr<com::Object<FakeViewer>> viewer(LONG id)
    {
        auto v = Make<FakeViewer>();
        v->id = id;
        return v;
    }
    // id is the graph's own identifier; irId is the identifier of the viewer it follows, with 0
    // for none.
    template <class Graph>
    CComPtr<com::Object<Graph>> graph(LONG id, LONG irId)
    {
        auto g = Make<Graph>();
        g->id = id;
        g->irId = irId;
        return g;
    }
    // Lists the keys in the map's iteration order, which the expectations below spell out.
    std::vector<LONG> viewerKeys() const { return Keys(object->ViewerSinks().filed); }
    template <class Map>
    static std::vector<LONG> Keys(const Map& map)
    {
        std::vector<LONG> keys;
        for (const auto& [key, sink] : map) keys.push_back(key);
        return keys;
    }
    // Holds the null custom array that OnDisconnection receives by address.
    struct Custom {
        SAFEARRAY* array = nullptr;
        SAFEARRAY** get() { return &array; }
    };

    // Lives for the whole test, so anything the add-in writes to the registry is scoped to it.
    qeltest::ScopedRegistry registry;
    CComPtr<ITavWordAddinObject> addIn;
    CTavWordAddinObject* object = nullptr;
};

// ---------------------------------------------------------------------------------------
// Connection

TEST_F(ControlSinks, AViewerIsFiledAdvisedGivenTheUnitsAndTheApplicationThenItsClients)
{
    auto v = viewer(100);
    object->ConnectIRViewer(v);
    EXPECT_EQ((std::vector<LONG>{100}), viewerKeys());
    EXPECT_EQ(1, Connections(v, IID__IQelIRViewerEvents));
    // The units are sent before ConnectClients; a viewer whose identifier is free has its tables
    // left untouched.
    EXPECT_EQ((Log{"SetTemperatureUnit 2", "SetDistanceUnit 1", "ConnectClients"}), v->log);
    EXPECT_EQ(0, v->tables->resets);
    CIRViewerSink& sink = *object->ViewerSinks().filed.at(100);
    EXPECT_TRUE(sink.Advised());
    // A non-zero cookie shows the advise succeeded, and Holds confirms the sink kept this viewer.
    EXPECT_NE(0u, sink.Cookie());
    EXPECT_TRUE(sink.Holds(static_cast<IQelIRViewer3*>(v.p)));
}

TEST_F(ControlSinks, ACopiedViewerDrawsUntilFreeResettingItsTablesOncePerDraw)
{
    auto first = viewer(100);
    auto second = viewer(200);
    object->ConnectIRViewer(first);
    object->ConnectIRViewer(second);
    // The copy of the first draws the second's identifier, then the first's, then one of its own.
    auto copy = viewer(100);
    // 200 clashes with the second viewer and 100 with the first, and only 300 is free. That makes
    // three draws, each resetting the copy's own tables, while the first viewer is left alone.
    copy->draws = {200, 100, 300};
    object->ConnectIRViewer(copy);
    EXPECT_EQ((std::vector<LONG>{100, 200, 300}), viewerKeys());
    EXPECT_EQ(3, copy->drawn);
    EXPECT_EQ(3, copy->tables->resets);
    EXPECT_EQ(0, first->tables->resets);
    EXPECT_EQ(0, first->drawn);
    EXPECT_EQ(1, Connections(copy, IID__IQelIRViewerEvents));
}

TEST_F(ControlSinks, ADrawThatKeepsClashingEndsThatConnectionOnly)
{
    auto first = viewer(100);
    object->ConnectIRViewer(first);
    auto stuck = viewer(100);
    // Every draw gives 100 again, so the add-in gives up after more than one draw and at most
    // 1000. It files nothing and calls nothing on the viewer.
    stuck->draws = {100};
    object->ConnectIRViewer(stuck);
    EXPECT_EQ((std::vector<LONG>{100}), viewerKeys());
    EXPECT_EQ(0, Connections(stuck, IID__IQelIRViewerEvents));
    EXPECT_TRUE(stuck->log.empty());
    EXPECT_GT(stuck->drawn, 1);
    EXPECT_LE(stuck->drawn, 1000);

    // Graphs and photos whose new identifiers do not take end the same way.
    auto profile = graph<FakeProfile>(7, 100);
    object->ConnectProfile(static_cast<IQelProfile3*>(profile.p));
    auto copy = graph<FakeProfile>(7, 100);
    // A frozen copy keeps 7 whatever identifier it is given, so its clash is never resolved and it
    // stays unconnected.
    copy->frozen = true;
    object->ConnectProfile(static_cast<IQelProfile3*>(copy.p));
    EXPECT_EQ((std::vector<LONG>{7}), Keys(object->ProfileSinks().filed));
    EXPECT_EQ(0, Connections(copy, IID__IQelProfileEvents));
    auto photo = Make<FakePhoto>();
    photo->id = 9;
    auto photoCopy = Make<FakePhoto>();
    photoCopy->id = 9;
    photoCopy->frozen = true;
    object->ConnectPhoto(static_cast<IQelPhoto3*>(photo.p));
    object->ConnectPhoto(static_cast<IQelPhoto3*>(photoCopy.p));
    EXPECT_EQ((std::vector<LONG>{9}), Keys(object->PhotoSinks().filed));
    EXPECT_EQ(0, Connections(photoCopy, IID__IQelPhotoEvents));
}

TEST_F(ControlSinks, AControlWithoutItsWindowIsNotConnected)
{
    auto v = viewer(100);
    v->window = false;
    object->ConnectIRViewer(v);
    auto p = graph<FakeProfile>(5, 100);
    p->window = false;
    object->ConnectProfile(static_cast<IQelProfile3*>(p.p));
    // Neither control reports a window, so nothing is filed, advised or called.
    EXPECT_TRUE(object->ViewerSinks().filed.empty());
    EXPECT_TRUE(object->ProfileSinks().filed.empty());
    EXPECT_EQ(0, Connections(v, IID__IQelIRViewerEvents));
    EXPECT_TRUE(v->log.empty());
}

TEST_F(ControlSinks, GraphsJoinTheirViewerWhicheverIsConnectedFirst)
{
    auto early = graph<FakeProfile>(1, 100);
    auto earlyHistogram = graph<FakeHistogram>(2, 100);
    // stranger follows 555, which no viewer has, so it never joins.
    auto stranger = graph<FakeProfile>(3, 555);
    object->ConnectProfile(static_cast<IQelProfile3*>(early.p));
    object->ConnectHistogram(static_cast<IQelHistogram3*>(earlyHistogram.p));
    object->ConnectProfile(static_cast<IQelProfile3*>(stranger.p));
    // Graphs connected before their viewer stay unjoined until it connects.
    EXPECT_FALSE(early->joined);
    EXPECT_FALSE(earlyHistogram->joined);

    auto v = viewer(100);
    object->ConnectIRViewer(v);
    CComPtr<IUnknown> identity;
    // Joins are compared through IUnknown identity, since a graph may hold the viewer through
    // another interface.
    ASSERT_HR(S_OK, v->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
    EXPECT_EQ(identity, CComQIPtr<IUnknown>(early->joined.p));
    EXPECT_EQ(identity, CComQIPtr<IUnknown>(earlyHistogram->joined.p));
    EXPECT_FALSE(stranger->joined);

    auto late = graph<FakeHistogram>(4, 100);
    object->ConnectHistogram(static_cast<IQelHistogram3*>(late.p));
    // A histogram connected after its viewer joins at once and is advised.
    EXPECT_EQ(identity, CComQIPtr<IUnknown>(late->joined.p));
    EXPECT_EQ(1, Connections(late, IID__IQelHistogramEvents));
}

TEST_F(ControlSinks, ACopiedProfileFollowsNoViewerUnderTheNextRandomIdentifier)
{
    auto v = viewer(100);
    object->ConnectIRViewer(v);
    auto original = graph<FakeProfile>(7, 100);
    object->ConnectProfile(static_cast<IQelProfile3*>(original.p));
    const DWORD expected = ExpectedRandomId(1234);
    qel::SeedRandomId(1234);
    auto copy = graph<FakeProfile>(7, 100);
    // The copy clashes with the original's 7. It takes the next RandomId value, and its viewer
    // link is cleared to 0, so it joins nothing, while the original keeps following 100.
    object->ConnectProfile(static_cast<IQelProfile3*>(copy.p));
    EXPECT_EQ(static_cast<LONG>(expected), copy->id);
    EXPECT_EQ(0, copy->irId);
    EXPECT_FALSE(copy->joined);
    EXPECT_EQ(100, original->irId);
    EXPECT_EQ((std::vector<LONG>{7, copy->id}), Keys(object->ProfileSinks().filed));
}

TEST_F(ControlSinks, RandomIdPutsThreeFifteenBitDrawsTogetherFromOneGenerator)
{
    // Seed 0 and the largest seed are included; every result stays below 0x80000000 because c has
    // only 15 bits.
    for (std::uint32_t seed : {0u, 1u, 99u, 0xFFFFFFFFu}) {
        const DWORD expected = ExpectedRandomId(seed);
        qel::SeedRandomId(seed);
        const DWORD id = RandomId();
        EXPECT_EQ(expected, id) << seed;
        EXPECT_LT(id, 0x80000000u);
    }
    // Seeded once, the following draws go on: a loop that draws again gets another value.
    qel::SeedRandomId(5);
    const DWORD first = RandomId();
    EXPECT_NE(first, RandomId());
}

TEST_F(ControlSinks, AControlReportedAgainUnderANewIdentifierKeepsOneSink)
{
    auto v = viewer(100);
    object->ConnectIRViewer(v);
    // The sink is found by the viewer object, not by its old key, so it is refiled under 101
    // without a draw or a second advise.
    v->id = 101;  // a relinking drew it another identifier before it reported again
    object->ConnectIRViewer(v);
    EXPECT_EQ((std::vector<LONG>{101}), viewerKeys());
    EXPECT_EQ(1, Connections(v, IID__IQelIRViewerEvents));
    EXPECT_EQ(0, v->drawn);

    auto p = graph<FakeProfile>(5, 0);
    object->ConnectProfile(static_cast<IQelProfile3*>(p.p));
    object->ConnectProfile(static_cast<IQelProfile3*>(p.p));
    EXPECT_EQ((std::vector<LONG>{5}), Keys(object->ProfileSinks().filed));
    EXPECT_EQ(5, p->id);  // not a clash with its own sink
    EXPECT_EQ(1, Connections(p, IID__IQelProfileEvents));
}

// ---------------------------------------------------------------------------------------
// The sinks themselves

TEST_F(ControlSinks, ASinkAnswersItsEventInterfaceAndCountsNoReferences)
{
    auto v = viewer(100);
    // A sink on the stack, so its lifetime does not depend on reference counts.
    CIRViewerSink sink(static_cast<IQelIRViewer3*>(v.p), object);
    struct Case {
        const IID* iid;
        HRESULT hr;
    } cases[] = {{&IID_IUnknown, S_OK},
                 {&IID_IDispatch, S_OK},
                 {&IID__IQelIRViewerEvents, S_OK},
                 {&IID__IQelProfileEvents, E_NOINTERFACE},
                 {&IID_IQelIRViewer3, E_NOINTERFACE}};
    for (const Case& c : cases) {
        // Preset to a non-null value, so a failed query must clear it to pass.
        void* answer = reinterpret_cast<void*>(1);
        EXPECT_HR(c.hr, sink.QueryInterface(*c.iid, &answer));
        EXPECT_EQ(c.hr == S_OK ? static_cast<void*>(static_cast<IDispatch*>(&sink)) : nullptr, answer);
    }
    // AddRef and Release both return 1 every time: the sink does not count references, so Release
    // never deletes it.
    EXPECT_EQ(1u, sink.AddRef());
    EXPECT_EQ(1u, sink.Release());
    EXPECT_EQ(1u, sink.Release());
    // Not advised until asked; a dispid outside the table is passed over.
    EXPECT_FALSE(sink.Advised());
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // Dispid 99 is not in the sink's table, so Invoke returns a failure instead of dispatching.
    EXPECT_NE(S_OK, sink.Invoke(99, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr));
    // A control without the sink's interface leaves it empty, without an error.
    auto p = graph<FakeProfile>(1, 0);
    // Built on a profile, which lacks the viewer interface, so it holds nothing. Advising it then
    // succeeds without connecting anything.
    CIRViewerSink empty(static_cast<IQelProfile3*>(p.p), object);
    EXPECT_EQ(nullptr, empty.Held());
    EXPECT_HR(S_OK, empty.Result());
    EXPECT_HR(S_OK, empty.Advise());
    EXPECT_FALSE(empty.Advised());
}

TEST_F(ControlSinks, UnadviseLetsGoOfTheViewerAfterItsClients)
{
    auto v = viewer(100);
    {
        CIRViewerSink sink(static_cast<IQelIRViewer3*>(v.p), object);
        ASSERT_HR(S_OK, sink.Advise());
        EXPECT_EQ(1, Connections(v, IID__IQelIRViewerEvents));
        ASSERT_HR(S_OK, sink.Unadvise());
        EXPECT_EQ(0, Connections(v, IID__IQelIRViewerEvents));
        EXPECT_EQ(nullptr, sink.Held());
        EXPECT_EQ(0u, sink.Cookie());
        // Unadvising also tells the viewer to disconnect its clients before the sink lets it go.
        EXPECT_EQ((Log{"DisconnectClients"}), v->log);
    }
    // Deleted while still connected: disconnected, clients let go, no call reaches it later.
    v->log.clear();
    {
        CIRViewerSink sink(static_cast<IQelIRViewer3*>(v.p), object);
        // Leaves the scope still advised, so the destructor must unadvise.
        ASSERT_HR(S_OK, sink.Advise());
    }
    EXPECT_EQ(0, Connections(v, IID__IQelIRViewerEvents));
    EXPECT_EQ((Log{"DisconnectClients"}), v->log);
    // Fired after the sink is gone: no connection remains, so nothing reaches it.
    v->FireFocus(true);
}

// ---------------------------------------------------------------------------------------
// Focus

TEST_F(ControlSinks, FocusMakesTheActiveControlOfItsKindAndALossClearsIt)
{
    auto a = viewer(1);
    auto b = viewer(2);
    auto p = graph<FakeProfile>(3, 1);
    auto h = graph<FakeHistogram>(4, 1);
    auto photo = Make<FakePhoto>();
    photo->id = 5;
    object->ConnectIRViewer(a);
    object->ConnectIRViewer(b);
    object->ConnectProfile(static_cast<IQelProfile3*>(p.p));
    object->ConnectHistogram(static_cast<IQelHistogram3*>(h.p));
    object->ConnectPhoto(static_cast<IQelPhoto3*>(photo.p));
    // The stored tool is handed to a viewer when it gains the focus, as the log check below shows.
    object->SetCurrentDrawTool(6);

    a->FireFocus(true);
    EXPECT_EQ(static_cast<IQelIRViewer3*>(a.p), object->ActiveViewer());
    EXPECT_EQ("SetDrawTool 6", a->log.back());
    // The gain of the other viewer, then the first one's loss: no viewer is active.
    b->FireFocus(true);
    EXPECT_EQ(static_cast<IQelIRViewer3*>(b.p), object->ActiveViewer());
    // In this order, the first viewer's loss after the second's gain clears the active viewer.
    a->FireFocus(false);
    EXPECT_EQ(nullptr, object->ActiveViewer());
    // The loss first, then the gain: the gaining viewer is active.
    a->FireFocus(true);
    b->FireFocus(false);
    EXPECT_EQ(nullptr, object->ActiveViewer());
    b->FireFocus(true);
    EXPECT_EQ(static_cast<IQelIRViewer3*>(b.p), object->ActiveViewer());

    p->FireFocus(true);
    h->FireFocus(true);
    photo->FireFocus(true);
    EXPECT_EQ(static_cast<IQelProfile3*>(p.p), object->ActiveProfile());
    EXPECT_EQ(static_cast<IQelHistogram3*>(h.p), object->ActiveHistogram());
    EXPECT_EQ(static_cast<IQelPhoto3*>(photo.p), object->ActivePhoto());
    p->FireFocus(false);
    h->FireFocus(false);
    photo->FireFocus(false);
    EXPECT_EQ(nullptr, object->ActiveProfile());
    EXPECT_EQ(nullptr, object->ActiveHistogram());
    EXPECT_EQ(nullptr, object->ActivePhoto());

    // While busy nothing changes; a viewer refusing its tool does not become active.
    object->SetBusy(true);
    a->FireFocus(true);
    p->FireFocus(true);
    EXPECT_EQ(static_cast<IQelIRViewer3*>(b.p), object->ActiveViewer());
    EXPECT_EQ(nullptr, object->ActiveProfile());
    object->SetBusy(false);
    // A viewer whose SetDrawTool fails on a gain does not become active, and the previous one
    // stays.
    a->failDrawTool = true;
    a->FireFocus(true);
    EXPECT_EQ(static_cast<IQelIRViewer3*>(b.p), object->ActiveViewer());
}

// ---------------------------------------------------------------------------------------
// Destruction

TEST_F(ControlSinks, ADestroyedControlsSinkIsDeletedOnlyWhenTheMessageArrives)
{
    auto a = viewer(1);
    auto b = viewer(2);
    object->ConnectIRViewer(a);
    object->ConnectIRViewer(b);
    a->FireFocus(true);
    // No hidden window exists until the first destroyed control needs a message posted.
    EXPECT_EQ(nullptr, object->HiddenWindowIfMade());

    // The inactive one goes: the active viewer stays.
    b->FireDestroyed();
    EXPECT_EQ(static_cast<IQelIRViewer3*>(a.p), object->ActiveViewer());
    EXPECT_EQ((std::vector<LONG>{1}), viewerKeys());
    ASSERT_EQ(1u, object->ViewerSinks().pending.size());
    // It let go of its viewer inside the event, and is gone when the loop runs.
    EXPECT_EQ(nullptr, object->ViewerSinks().pending[0]->Held());
    EXPECT_EQ(0, Connections(b, IID__IQelIRViewerEvents));
    EXPECT_EQ("DisconnectClients", b->log.back());
    Pump();
    EXPECT_TRUE(object->ViewerSinks().pending.empty());

    // The active one goes: cleared at once.
    a->FireDestroyed();
    EXPECT_EQ(nullptr, object->ActiveViewer());
    EXPECT_TRUE(object->ViewerSinks().filed.empty());
    EXPECT_EQ(1u, object->ViewerSinks().pending.size());
    Pump();
    EXPECT_TRUE(object->ViewerSinks().pending.empty());

    // The window the messages went to: hidden, captioned, without parent.
    HWND window = object->HiddenWindowIfMade();
    ASSERT_NE(nullptr, window);
    char16_t caption[64] = {};
    GetWindowTextW(window, caption, 64);
    EXPECT_EQ(std::u16string(u"Dummy Addin Window"), caption);
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_EQ(nullptr, GetParent(window));
    EXPECT_NE(0, GetWindowLongPtrW(window, GWL_STYLE) & static_cast<LONG_PTR>(WS_CAPTION));
    // A message whose sink is not waiting deletes nothing.
    EXPECT_EQ(0, SendMessageW(window, CTavWordAddinObject::WM_TAV_RELEASE_VIEWERSINK, 0, 0x1234));
}

TEST_F(ControlSinks, EachKindPostsItsOwnMessageAndEachMessageDeletesItsOwnSink)
{
    auto v = viewer(1);
    auto p = graph<FakeProfile>(2, 1);
    auto h = graph<FakeHistogram>(3, 1);
    auto photo = Make<FakePhoto>();
    photo->id = 4;
    object->ConnectIRViewer(v);
    object->ConnectProfile(static_cast<IQelProfile3*>(p.p));
    object->ConnectHistogram(static_cast<IQelHistogram3*>(h.p));
    object->ConnectPhoto(static_cast<IQelPhoto3*>(photo.p));
    p->FireFocus(true);
    h->FireFocus(true);
    photo->FireFocus(true);
    p->FireDestroyed();
    h->FireDestroyed();
    photo->FireDestroyed();
    EXPECT_EQ(nullptr, object->ActiveProfile());
    EXPECT_EQ(nullptr, object->ActiveHistogram());
    EXPECT_EQ(nullptr, object->ActivePhoto());
    EXPECT_EQ(1u, object->ProfileSinks().pending.size());
    EXPECT_EQ(1u, object->HistogramSinks().pending.size());
    EXPECT_EQ(1u, object->PhotoSinks().pending.size());

    // Each message finds only its kind's sink.
    HWND window = object->HiddenWindowIfMade();
    ASSERT_NE(nullptr, window);
    // The profile sink's own address is the message parameter. The photo message with it finds no
    // photo sink and leaves the profile sink in place.
    const LPARAM profileSink = reinterpret_cast<LPARAM>(object->ProfileSinks().pending[0].get());
    SendMessageW(window, CTavWordAddinObject::WM_TAV_RELEASE_PHOTOSINK, 0, profileSink);
    EXPECT_EQ(1u, object->ProfileSinks().pending.size());
    SendMessageW(window, CTavWordAddinObject::WM_TAV_RELEASE_PROFILESINK, 0, profileSink);
    EXPECT_TRUE(object->ProfileSinks().pending.empty());
    Pump();
    EXPECT_TRUE(object->HistogramSinks().pending.empty());
    EXPECT_TRUE(object->PhotoSinks().pending.empty());
    // The viewer had no event fired, so it alone stays filed.
    EXPECT_EQ((std::vector<LONG>{1}), viewerKeys());
}

TEST_F(ControlSinks, ADestroyedControlIsFoundByItsSinkWhenItsIdentifierChangedSinceFiling)
{
    auto a = viewer(1);
    auto b = viewer(2);
    object->ConnectIRViewer(a);
    object->ConnectIRViewer(b);
    // The first now answers the second's identifier: the second keeps its sink.
    a->id = 2;
    a->FireDestroyed();
    EXPECT_EQ((std::vector<LONG>{2}), viewerKeys());
    EXPECT_EQ(1, Connections(b, IID__IQelIRViewerEvents));
    EXPECT_EQ(0, Connections(a, IID__IQelIRViewerEvents));
    // An identifier that cannot be read posts nothing; the sink still lets go.
    b->failIdentifier = true;
    b->FireDestroyed();
    EXPECT_EQ((std::vector<LONG>{2}), viewerKeys());
    EXPECT_EQ(0, Connections(b, IID__IQelIRViewerEvents));
    Pump();
    EXPECT_TRUE(object->ViewerSinks().pending.empty());
}

TEST_F(ControlSinks, DisconnectionDeletesFiledAndWaitingSinksBeforeTheWindowGoes)
{
    auto a = viewer(1);
    auto b = viewer(2);
    auto p = graph<FakeProfile>(3, 1);
    object->ConnectIRViewer(a);
    object->ConnectIRViewer(b);
    object->ConnectProfile(static_cast<IQelProfile3*>(p.p));
    a->FireFocus(true);
    b->FireDestroyed();
    p->FireDestroyed();
    HWND window = object->HiddenWindowIfMade();
    ASSERT_NE(nullptr, window);
    Custom custom;
    // Filed and pending sinks are deleted before the hidden window is destroyed, and the active
    // viewer is cleared.
    object->OnDisconnection(ext_dm_UserClosed, custom.get());
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(nullptr, object->HiddenWindowIfMade());
    EXPECT_EQ(nullptr, object->ActiveViewer());
    // Checks both books of the viewer sinks; for profiles only pending is checked below.
    for (auto* book : {&object->ViewerSinks()}) {
        EXPECT_TRUE(book->filed.empty());
        EXPECT_TRUE(book->pending.empty());
    }
    EXPECT_TRUE(object->ProfileSinks().pending.empty());
    EXPECT_EQ(0, Connections(a, IID__IQelIRViewerEvents));
    // The messages still queued find no window and delete nothing twice.
    Pump();
}

}  // namespace
