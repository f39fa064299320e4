// Connection points: advising and unadvising, cookies, the container's lookup, the
// enumerators, and firing walks that sinks change while they run.
#include <functional>
#include <string>
#include <vector>

#include "com/atl.h"
#include "objbase.h"
#include "testing/support.h"

// The outgoing interface of the test source.
struct ITestEvents : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Fired(LONG value) = 0;

protected:
    ~ITestEvents() = default;
};
QEL_DECLARE_IID(ITestEvents, "B2E1D3C4-0001-4000-8000-0000000E0001")
inline constexpr IID IID_IOtherEvents = com::MakeGuid("B2E1D3C4-0002-4000-8000-0000000E0002");
// An id that no point of the source serves, used for the failed lookup.
inline constexpr IID IID_INoSuchEvents = com::MakeGuid("B2E1D3C4-0003-4000-8000-0000000E0003");

struct ISource : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Fire(LONG value) = 0;

protected:
    ~ISource() = default;
};
QEL_DECLARE_IID(ISource, "B2E1D3C4-0004-4000-8000-0000000E0004")

namespace {

// A source with two connection points; inheriting the container gives FindConnectionPoint and
// EnumConnectionPoints over those points.
class CSource : public ISource, public com::ConnectionPointContainer {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<CSource, ISource>(),
        com::Entry<CSource, IConnectionPointContainer>(),
    };

    HRESULT STDMETHODCALLTYPE Fire(LONG value) override
    {
        // ForEachSink hands each connected sink over as IUnknown*, and the cast relies on every
        // sink of the events point having been accepted for IID_ITestEvents. Per the tests below,
        // the walk calls sinks in connection order, skips sinks unadvised mid-walk, and leaves out
        // sinks added during it.
        events.ForEachSink([value](IUnknown* sink) { static_cast<ITestEvents*>(sink)->Fired(value); });
        return S_OK;
    }

    // Each point registers with its container through *this, and the two are enumerated in the
    // order they are constructed here, events first.
    com::ConnectionPoint events{*this, IID_ITestEvents};
    com::ConnectionPoint others{*this, IID_IOtherEvents};
};

using Source = com::Object<CSource>;

// A sink that logs its calls and runs an action of the test's during each.
class Sink final : public ITestEvents {
public:
    // log_ is borrowed from the fixture and must outlive the sink.
    explicit Sink(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // Only IUnknown and ITestEvents are answered; any other id leaves *ppv null and fails.
        if (riid != IID_IUnknown && riid != IID_ITestEvents) return E_NOINTERFACE;
        AddRef();
        *ppv = static_cast<ITestEvents*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count is read into left before delete, because refs no longer exists afterwards.
        const ULONG left = --refs;
        if (left == 0) {
            // The entry records the moment of destruction, so the tests can see when a connection
            // let go of the last reference.
            log_->push_back(name_ + " gone");
            delete this;
        }
        return left;
    }
    HRESULT STDMETHODCALLTYPE Fired(LONG value) override
    {
        log_->push_back(name_ + " " + std::to_string(value));
        // The test's action runs between the two log entries, so anything it causes, such as
        // another sink going, appears between them.
        if (onFired) onFired(value);
        // Still alive here even when the action disconnected this sink.
        log_->push_back(name_ + " done");
        return S_OK;
    }

    // Starts at 1 for the creator's reference; connect releases that one, so the connection holds
    // the only reference.
    ULONG refs = 1;
    // Filled by Advise.
    DWORD cookie = 0;
    std::function<void(LONG)> onFired;

private:
    std::string name_;
    std::vector<std::string>* log_;
};

class ConnectionPointTest : public ::testing::Test {
protected:
    // Every test starts with a fresh source and its events point.
    void SetUp() override
    {
        ASSERT_HR(S_OK, Source::CreateInstance(&source_));
        ASSERT_HR(S_OK, source_->FindConnectionPoint(IID_ITestEvents, &point_));
    }
    void TearDown() override
    {
        // The point is released before the source, because the point's references count on the
        // source and the source's last Release ends it.
        point_.Release();
        if (source_) source_->Release();
    }

    // A sink connected to the event point; the connection holds its only reference.
    Sink* connect(const std::string& name)
    {
        Sink* sink = new Sink(name, &log_);
        EXPECT_HR(S_OK, point_->Advise(sink, &sink->cookie));
        // Drops the creator's reference, so the returned pointer stays valid only while the sink
        // is connected.
        sink->Release();
        return sink;
    }

    // A raw pointer owning one reference, released in TearDown; SinksGoWithTheirContainer releases
    // it early and clears it.
    Source* source_ = nullptr;
    CComPtr<IConnectionPoint> point_;
    std::vector<std::string> log_;
};

TEST_F(ConnectionPointTest, ContainerFindsItsPointsByInterface)
{
    IID iid = GUID_NULL;
    ASSERT_HR(S_OK, point_->GetConnectionInterface(&iid));
    EXPECT_EQ(IID_ITestEvents, iid);
    // The point that was found is the events member itself.
    EXPECT_EQ(static_cast<IConnectionPoint*>(&source_->events), point_.p);

    IConnectionPoint* none = point_;
    // none is preset to a non-null point so the test sees the lookup clear it.
    EXPECT_HR(CONNECT_E_NOCONNECTION, source_->FindConnectionPoint(IID_INoSuchEvents, &none));
    EXPECT_EQ(nullptr, none);
    EXPECT_HR(E_POINTER, source_->FindConnectionPoint(IID_ITestEvents, nullptr));

    CComPtr<IConnectionPointContainer> container;
    ASSERT_HR(S_OK, point_->GetConnectionPointContainer(&container));
    // The container handed back is the same source.
    EXPECT_EQ(static_cast<IConnectionPointContainer*>(source_), container.p);
}

TEST_F(ConnectionPointTest, PointsCountAsTheirContainer)
{
    // The fixture holds one reference and the point one more.
    EXPECT_EQ(3u, point_->AddRef());
    // Releasing through the source gives 3 - 1 = 2, because the extra point reference is counted
    // on the source.
    EXPECT_EQ(2u, source_->Release());
    CComPtr<IUnknown> identity;
    ASSERT_HR(S_OK, point_.QueryInterface(&identity));
    // The point's IUnknown is the point itself.
    EXPECT_EQ(static_cast<IUnknown*>(static_cast<IConnectionPoint*>(point_.p)), identity.p);
    void* out = &out;
    EXPECT_HR(E_NOINTERFACE, point_->QueryInterface(IID_ISource, &out));
    EXPECT_EQ(nullptr, out);
}

TEST_F(ConnectionPointTest, EnumConnectionPointsInConstructionOrder)
{
    CComPtr<IEnumConnectionPoints> points;
    ASSERT_HR(S_OK, source_->EnumConnectionPoints(&points));
    IConnectionPoint* got[3] = {};
    ULONG fetched = 99;
    // Three are asked for but only two points exist, so the result is S_FALSE and fetched is
    // overwritten from 99 to 2.
    EXPECT_HR(S_FALSE, points->Next(3, got, &fetched));
    ASSERT_EQ(2u, fetched);
    EXPECT_EQ(static_cast<IConnectionPoint*>(&source_->events), got[0]);
    EXPECT_EQ(static_cast<IConnectionPoint*>(&source_->others), got[1]);
    got[0]->Release();
    got[1]->Release();
    ASSERT_HR(S_OK, points->Reset());
    // After Reset and Skip(1) the enumerator stands at the second point, and the clone starts from
    // that same position.
    EXPECT_HR(S_OK, points->Skip(1));
    CComPtr<IEnumConnectionPoints> clone;
    ASSERT_HR(S_OK, points->Clone(&clone));
    EXPECT_HR(S_OK, clone->Next(1, got, nullptr));
    EXPECT_EQ(static_cast<IConnectionPoint*>(&source_->others), got[0]);
    got[0]->Release();
    // The clone is now at the end, so skipping one more returns S_FALSE.
    EXPECT_HR(S_FALSE, clone->Skip(1));
    // More than one item needs somewhere to put the count.
    EXPECT_HR(E_POINTER, points->Next(2, got, nullptr));
}

TEST_F(ConnectionPointTest, AdviseAndUnadvise)
{
    Sink* a = connect("a");
    Sink* b = connect("b");
    // Cookies count up from 1 on each point.
    EXPECT_EQ(1u, a->cookie);
    EXPECT_EQ(2u, b->cookie);
    // The connection holds a's only reference.
    EXPECT_EQ(1u, a->refs);
    EXPECT_EQ(2u, source_->events.SinkCount());

    // Both 0 and an unknown cookie are refused.
    EXPECT_HR(CONNECT_E_NOCONNECTION, point_->Unadvise(0));
    EXPECT_HR(CONNECT_E_NOCONNECTION, point_->Unadvise(99));
    ASSERT_HR(S_OK, point_->Unadvise(1));
    // Unadvising releases the connection's reference, which is the last one, so a is destroyed at
    // once.
    EXPECT_EQ(std::vector<std::string>{"a gone"}, log_);
    EXPECT_HR(CONNECT_E_NOCONNECTION, point_->Unadvise(1));

    // Cookies are not reused.
    Sink* c = connect("c");
    // Cookie 1 is free again, but c gets 3.
    EXPECT_EQ(3u, c->cookie);
    ASSERT_HR(S_OK, point_->Unadvise(b->cookie));
    ASSERT_HR(S_OK, point_->Unadvise(c->cookie));
    EXPECT_EQ(0u, source_->events.SinkCount());
}

TEST_F(ConnectionPointTest, AdviseRefusals)
{
    DWORD cookie = 77;
    EXPECT_HR(E_POINTER, point_->Advise(nullptr, &cookie));
    // A refused Advise still resets the cookie to 0.
    EXPECT_EQ(0u, cookie);
    Sink* sink = new Sink("s", &log_);
    EXPECT_HR(E_POINTER, point_->Advise(sink, nullptr));
    // A sink without the point's interface cannot connect.
    cookie = 77;
    EXPECT_HR(CONNECT_E_CANNOTCONNECT, source_->others.Advise(sink, &cookie));
    EXPECT_EQ(0u, cookie);
    // A refused sink keeps no extra reference; the test's own reference is released next.
    EXPECT_EQ(1u, sink->refs);
    sink->Release();
}

TEST_F(ConnectionPointTest, EnumConnectionsListsCookiesAndSinks)
{
    Sink* a = connect("a");
    Sink* b = connect("b");
    CComPtr<IEnumConnections> connections;
    ASSERT_HR(S_OK, point_->EnumConnections(&connections));
    CONNECTDATA data[3] = {};
    ULONG fetched = 0;
    EXPECT_HR(S_FALSE, connections->Next(3, data, &fetched));
    ASSERT_EQ(2u, fetched);
    EXPECT_EQ(1u, data[0].dwCookie);
    EXPECT_EQ(static_cast<IUnknown*>(a), data[0].pUnk);
    EXPECT_EQ(2u, data[1].dwCookie);
    EXPECT_EQ(static_cast<IUnknown*>(b), data[1].pUnk);
    // The enumerator and each handed-out item hold references.
    EXPECT_EQ(3u, a->refs);
    data[0].pUnk->Release();
    data[1].pUnk->Release();
    connections.Release();
    // Releasing the items and the enumerator returns a to the connection's single reference.
    EXPECT_EQ(1u, a->refs);
}

TEST_F(ConnectionPointTest, FiringCallsEverySinkInConnectionOrder)
{
    connect("a");
    connect("b");
    connect("c");
    ASSERT_HR(S_OK, source_->Fire(7));
    // Each sink's call ends, with its done entry, before the next sink is called.
    const std::vector<std::string> expected = {"a 7", "a done", "b 7", "b done", "c 7", "c done"};
    EXPECT_EQ(expected, log_);
}

TEST_F(ConnectionPointTest, SinkUnadvisingItselfAndAnotherDuringAFiring)
{
    Sink* a = connect("a");
    Sink* b = connect("b");
    Sink* c = connect("c");
    // b ends its own connection and c's while it is being called.
    const DWORD cCookie = c->cookie;
    // b's action removes b itself and c, then finds c's cookie already gone.
    b->onFired = [this, b, cCookie](LONG) {
        EXPECT_HR(S_OK, point_->Unadvise(b->cookie));
        EXPECT_HR(S_OK, point_->Unadvise(cCookie));
        EXPECT_HR(CONNECT_E_NOCONNECTION, point_->Unadvise(cCookie));
    };
    ASSERT_HR(S_OK, source_->Fire(1));
    // c goes at once because no call holds it, and since c was unadvised before its turn it is
    // never called. b's gone entry comes only after b done, so the walk holds a reference to the
    // sink it is calling.
    const std::vector<std::string> expected = {"a 1", "a done", "b 1", "c gone", "b done", "b gone"};
    EXPECT_EQ(expected, log_);
    // Only a remains.
    EXPECT_EQ(1u, source_->events.SinkCount());

    // The emptied slots are gone after the walk; a is still connected alone.
    log_.clear();
    ASSERT_HR(S_OK, source_->Fire(2));
    EXPECT_EQ((std::vector<std::string>{"a 2", "a done"}), log_);
    // The walk gave back its extra references, so a has only the connection's.
    EXPECT_EQ(1u, a->refs);
}

TEST_F(ConnectionPointTest, SinkConnectedDuringAFiringIsCalledFromTheNextOne)
{
    Sink* a = connect("a");
    a->onFired = [this, a](LONG value) {
        // Connects a new sink during the first firing only.
        if (value == 1) connect("late");
        (void)a;
    };
    ASSERT_HR(S_OK, source_->Fire(1));
    // The sink added during the walk is not called by that walk.
    EXPECT_EQ((std::vector<std::string>{"a 1", "a done"}), log_);
    log_.clear();
    ASSERT_HR(S_OK, source_->Fire(2));
    EXPECT_EQ((std::vector<std::string>{"a 2", "a done", "late 2", "late done"}), log_);
}

TEST_F(ConnectionPointTest, NestedFiring)
{
    Sink* a = connect("a");
    connect("b");
    // a fires the source again from inside its own call, then unadvises itself.
    a->onFired = [this, a](LONG value) {
        // The inner walk may remove a; the outer walk then skips nothing it should call.
        if (value == 1) {
            ASSERT_HR(S_OK, source_->Fire(2));
            ASSERT_HR(S_OK, point_->Unadvise(a->cookie));
        }
    };
    ASSERT_HR(S_OK, source_->Fire(1));
    // The expected order is the outer a 1, then the inner walk's a 2 and b 2, then the outer a
    // done. a is gone once the outer walk releases it, and the outer walk still reaches b.
    const std::vector<std::string> expected = {"a 1", "a 2", "a done", "b 2", "b done", "a done", "a gone",
                                               "b 1", "b done"};
    EXPECT_EQ(expected, log_);
    // Only b remains.
    EXPECT_EQ(1u, source_->events.SinkCount());
}

TEST_F(ConnectionPointTest, SinksGoWithTheirContainer)
{
    connect("a");
    point_.Release();
    // The source's last reference goes, taking its connections with it and so the sink's only
    // reference.
    source_->Release();
    source_ = nullptr;
    EXPECT_EQ(std::vector<std::string>{"a gone"}, log_);
}

}  // namespace
