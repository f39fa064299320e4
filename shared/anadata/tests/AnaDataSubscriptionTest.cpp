#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "QELSDK.h"
#include "anadata/AnaDataSubscription.h"
#include "anadata/tests/HandBytes.h"
#include "archive/tests/TestStreams.h"
#include "com/dispatch_table.h"
#include "testing/support.h"

using namespace qel::anadata;
using anadatatest::HandBytes;
using anadatatest::StreamOf;

namespace {

constexpr std::uint32_t kSlot = 1656;
constexpr std::uint32_t Slot(std::uint32_t i) { return 28 + i * kSlot; }

// Three records as the SDK keeps them: ids 12, 5 and 40, chained in slot order.
HandBytes ThreeRecords()
{
    HandBytes h(Slot(10));
    h.header(Slot(10), 1640, 3, Slot(0), Slot(2));
    h.head(Slot(0), 12, 0, Slot(1)).minimalRecord(Slot(0) + 16, 12, 1, u"Sp1");
    h.head(Slot(1), 5, Slot(0), Slot(2)).minimalRecord(Slot(1) + 16, 5, 1, u"Ar1");
    h.head(Slot(2), 40, Slot(1), 0).minimalRecord(Slot(2) + 16, 40, 2, u"Sp2");
    return h;
}

// The analysis side of an SDK object as far as subscribing goes: it hands out a clone of
// its stream (or whatever a case asks for) and writes down the calls that reach it.
class FakeAnalysis final : public com::DualImpl<IQelAnalysis3, IQelAnalysis3NotImpl> {
public:
    CComPtr<IStream> stream;           // the SDK's own stream; subscribers get a clone
    IStream* handOut = nullptr;        // when set, handed out instead of a clone
    HRESULT subscribeResult = S_OK;
    bool throwOnSubscribe = false;
    bool throwOnUnsubscribe = false;
    LONG nextCookie = 4711;
    std::vector<std::string> calls;    // "sub" and "unsub <cookie>"

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IQelAnalysis || riid == IID_IQelAnalysis2 ||
            riid == IID_IQelAnalysis3) {
            *ppv = static_cast<IQelAnalysis3*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }  // lives on the test's stack

    HRESULT STDMETHODCALLTYPE SubscribeAnaData(LONG* cookie, IStream** out) override
    {
        calls.push_back("sub");
        if (throwOnSubscribe) throw std::runtime_error("subscribe");
        *cookie = nextCookie;
        *out = nullptr;
        if (handOut) {
            handOut->AddRef();
            *out = handOut;
        } else if (stream) {
            stream->Clone(out);
        }
        return subscribeResult;
    }
    HRESULT STDMETHODCALLTYPE UnSubscribeAnaData(LONG cookie, LONG* error) override
    {
        calls.push_back("unsub " + std::to_string(cookie));
        if (throwOnUnsubscribe) throw std::runtime_error("unsubscribe");
        *error = 0;
        return S_OK;
    }

    ULONG refs = 1;
};

// An object that answers IUnknown and nothing else.
class NoAnalysis final : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown) return E_NOINTERFACE;
        *ppv = this;
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

std::vector<LONG> WalkedIds(CAnaDataSubscription& s)
{
    std::vector<LONG> ids;
    for (const AnaDataRecord* r = s.First(); r; r = s.Next()) ids.push_back(r->id);
    return ids;
}

}  // namespace

TEST(AnaDataSubscription, ReadsWalksAndFindsWhatTheSdkHolds)
{
    FakeAnalysis sdk;
    sdk.stream = StreamOf(ThreeRecords().b);
    CAnaDataSubscription sub;
    ASSERT_HR(S_OK, sub.Subscribe(&sdk));
    EXPECT_TRUE(sub.IsSubscribed());
    // Nothing is read before it is asked for.
    EXPECT_TRUE(sub.Records().empty());
    EXPECT_EQ(nullptr, sub.First());

    ASSERT_HR(S_OK, sub.Read());
    EXPECT_EQ((std::vector<LONG>{12, 5, 40}), WalkedIds(sub));
    EXPECT_EQ(nullptr, sub.Next()) << "the walk stays at its end";
    ASSERT_NE(nullptr, sub.Find(40));
    EXPECT_EQ(u"Sp2", sub.Find(40)->label);
    EXPECT_EQ(nullptr, sub.Find(41));
    // A walk can restart, and a find does not disturb it.
    ASSERT_NE(nullptr, sub.First());
    (void)sub.Find(40);
    const AnaDataRecord* second = sub.Next();
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(5, second->id);
}

TEST(AnaDataSubscription, EachReadSeesWhatTheSdkWroteSinceAndRestartsTheWalk)
{
    FakeAnalysis sdk;
    sdk.stream = StreamOf(ThreeRecords().b);
    CAnaDataSubscription sub;
    ASSERT_HR(S_OK, sub.Subscribe(&sdk));
    ASSERT_HR(S_OK, sub.Read());
    ASSERT_NE(nullptr, sub.First());

    // The SDK drops the last record and relabels the first, in its own stream's memory.
    HandBytes now = ThreeRecords();
    now.header(Slot(10), 1640, 2, Slot(0), Slot(1));
    now.u32(Slot(1) + 8, 0);
    now.wide(Slot(0) + 16 + 16, u"Hot");
    ASSERT_HR(S_OK, SeekTo(sdk.stream, 0));
    ULONG put = 0;
    ASSERT_HR(S_OK, sdk.stream->Write(now.b.data(), static_cast<ULONG>(now.b.size()), &put));

    // The earlier reading stands until the next one.
    EXPECT_EQ(3u, sub.Records().size());
    ASSERT_HR(S_OK, sub.Read());
    EXPECT_EQ((std::vector<LONG>{12, 5}), WalkedIds(sub));
    EXPECT_EQ(u"Hot", sub.Find(12)->label);
    EXPECT_EQ(nullptr, sub.Find(40));
}

TEST(AnaDataSubscription, AStreamWithoutRecordsReadsEmpty)
{
    FakeAnalysis sdk;
    HandBytes h(Slot(10));
    h.header(Slot(10), 1640, 0, 0, 0);
    sdk.stream = StreamOf(h.b);
    CAnaDataSubscription sub;
    ASSERT_HR(S_OK, sub.Subscribe(&sdk));
    EXPECT_HR(S_OK, sub.Read());
    EXPECT_EQ(nullptr, sub.First());
}

TEST(AnaDataSubscription, SubscribingFailsCleanly)
{
    NoAnalysis plain;
    CAnaDataSubscription sub;
    EXPECT_HR(E_POINTER, sub.Subscribe(nullptr));
    EXPECT_HR(E_NOINTERFACE, sub.Subscribe(&plain));
    EXPECT_FALSE(sub.IsSubscribed());

    const struct {
        const char* name;
        std::function<void(FakeAnalysis&)> setup;
        HRESULT expected;
        std::vector<std::string> calls;
    } cases[] = {
        {"the SDK's failure is passed on", [](FakeAnalysis& f) { f.subscribeResult = E_OUTOFMEMORY; }, E_OUTOFMEMORY,
         {"sub"}},
        // The SDK did subscribe: that subscription is ended at once.
        {"success without a stream", [](FakeAnalysis& f) { f.stream = nullptr; }, E_FAIL, {"sub", "unsub 4711"}},
        {"a throwing SDK", [](FakeAnalysis& f) { f.throwOnSubscribe = true; }, E_FAIL, {"sub"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeAnalysis sdk;
        sdk.stream = StreamOf(ThreeRecords().b);
        c.setup(sdk);
        {
            CAnaDataSubscription failed;
            EXPECT_HR(c.expected, failed.Subscribe(&sdk));
            EXPECT_FALSE(failed.IsSubscribed());
            EXPECT_HR(E_FAIL, failed.Read());
            EXPECT_TRUE(failed.Records().empty());
        }
        // Nothing is left subscribed, and nothing is ended twice; every reference is given back.
        EXPECT_EQ(c.calls, sdk.calls);
        EXPECT_EQ(1u, sdk.refs);
    }
}

TEST(AnaDataSubscription, AStreamThatDoesNotReadGivesAnEmptyReading)
{
    const HandBytes good = ThreeRecords();
    std::vector<std::uint8_t> cut(good.b.begin(), good.b.begin() + Slot(1) + 100);
    HandBytes badChain = ThreeRecords();
    badChain.u32(Slot(1) + 8, Slot(0));  // the chain turns back

    const struct {
        const char* name;
        std::function<void(archivetest::VectorStream&)> setup;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"a stream shorter than its header says", {}, cut},
        {"fewer bytes than a header", {}, std::vector<std::uint8_t>(20, 0)},
        {"an empty stream", {}, {}},
        {"a chain that turns back", {}, badChain.b},
        {"a read that fails midway", [](archivetest::VectorStream& s) { s.readBudget = 2000; }, good.b},
        {"a read that throws", [](archivetest::VectorStream& s) { s.throwOnRead = true; }, good.b},
        {"a seek that fails", [](archivetest::VectorStream& s) { s.failSeek = true; }, good.b},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // First a good reading, so that a failure is seen to drop it.
        archivetest::VectorStream goodStream(good.b);
        archivetest::VectorStream stream(c.bytes);
        if (c.setup) c.setup(stream);
        FakeAnalysis sdk;
        sdk.handOut = &goodStream;
        CAnaDataSubscription sub;
        ASSERT_HR(S_OK, sub.Subscribe(&sdk));
        ASSERT_HR(S_OK, sub.Read());
        ASSERT_EQ(3u, sub.Records().size());
        sdk.handOut = &stream;
        ASSERT_HR(S_OK, sub.Subscribe(&sdk));

        EXPECT_HR(E_FAIL, sub.Read());
        EXPECT_TRUE(sub.Records().empty());
        EXPECT_EQ(nullptr, sub.First());
        EXPECT_EQ(nullptr, sub.Find(12));
    }
}

TEST(AnaDataSubscription, EndsItsSubscriptionExactlyOnce)
{
    FakeAnalysis sdk;
    sdk.stream = StreamOf(ThreeRecords().b);
    {
        CAnaDataSubscription sub;
        ASSERT_HR(S_OK, sub.Subscribe(&sdk));
        ASSERT_HR(S_OK, sub.Read());
        // Subscribing again ends the first subscription before the second begins.
        sdk.nextCookie = 99;
        ASSERT_HR(S_OK, sub.Subscribe(&sdk));
        EXPECT_EQ((std::vector<std::string>{"sub", "unsub 4711", "sub"}), sdk.calls);
        EXPECT_TRUE(sub.Records().empty()) << "the reading of the ended subscription is dropped";

        sub.Unsubscribe();
        EXPECT_FALSE(sub.IsSubscribed());
        EXPECT_HR(E_FAIL, sub.Read());
        sub.Unsubscribe();
    }
    EXPECT_EQ((std::vector<std::string>{"sub", "unsub 4711", "sub", "unsub 99"}), sdk.calls)
        << "neither a second Unsubscribe nor the destructor ends it again";
    EXPECT_EQ(1u, sdk.refs);

    // The destructor ends a subscription still held, and an SDK that throws on it is
    // passed over.
    sdk.calls.clear();
    sdk.throwOnUnsubscribe = true;
    {
        CAnaDataSubscription sub;
        ASSERT_HR(S_OK, sub.Subscribe(&sdk));
    }
    EXPECT_EQ((std::vector<std::string>{"sub", "unsub 99"}), sdk.calls);
    EXPECT_EQ(1u, sdk.refs);
}
