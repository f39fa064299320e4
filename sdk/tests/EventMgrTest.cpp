// Hint delivery: who receives a hint, what the clients see, and the worker thread.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "SdkTestSupport.h"
#include "qeldc/QelDC.h"
#include "testing/support.h"

namespace {

using namespace sdktest;
using namespace std::chrono_literals;

// Waits until the condition holds or about ten seconds passed.
template <class Pred>
bool WaitFor(Pred pred)
{
    for (int i = 0; i < 10000; ++i) {
        if (pred()) return true;
        std::this_thread::sleep_for(1ms);
    }
    return pred();
}

class EventMgrTest : public ::testing::Test {
protected:
    EventMgrTest() : first(sdk->EventMgr()), second(sdk->EventMgr())
    {
        mgrCookie = Advise(sdk.Unknown(), IID__IQelMgrEvents, &mgrSink);
        guiCookie = Advise(sdk.Unknown(), IID__IQelGUIEvents, &guiSink);
    }
    ~EventMgrTest() override
    {
        // The worker may still be inside a delivery to the sinks (the receivers hear a hint
        // before the clients do); it ends before they go.
        (void)Itf()->put_AsynchronouslyEvents(0);
        Unadvise(sdk.Unknown(), IID__IQelMgrEvents, mgrCookie);
        Unadvise(sdk.Unknown(), IID__IQelGUIEvents, guiCookie);
    }

    CQelEventMgr& Evm() { return sdk->EventMgr(); }
    IQelEventMgr* Itf() { return static_cast<IQelEventMgr*>(&sdk->EventMgr()); }

    // Declared before the receivers, so that it goes after them.
    Sdk sdk;
    MgrEventsSink mgrSink;
    GuiEventsSink guiSink;
    RecordingReceiver first;
    RecordingReceiver second;
    DWORD mgrCookie = 0;
    DWORD guiCookie = 0;
};

TEST_F(EventMgrTest, OwnHintDoesNotReachItsSender)
{
    Evm().PostHint(&first, UPD_IMAGE, UEV_NEW_IMAGE, 0, 0);
    EXPECT_EQ(0u, first.Count());
    EXPECT_EQ(1u, second.Count());
}

TEST_F(EventMgrTest, HintWithoutSenderReachesEveryReceiver)
{
    Evm().PostHint(nullptr, UPD_PALETTE, UEV_PALETTE, -1, -1);
    EXPECT_EQ(1u, first.Count());
    EXPECT_EQ(1u, second.Count());
    EXPECT_EQ(1u, mgrSink.Count());
}

TEST_F(EventMgrTest, BitsAddedByAReceiverReachLaterReceiversAndClients)
{
    RecordingReceiver third(Evm());
    second.action = [](LONG, DWORD& nEvents) { nEvents |= UEV_ANA_DATA; };
    Evm().PostHint(nullptr, UPD_IMAGE, UEV_NEW_IMAGE, 0, 0);

    ASSERT_EQ(1u, first.Count());
    EXPECT_EQ(DWORD{UEV_NEW_IMAGE}, first.Seen()[0].nEvents) << "a receiver before the one adding sees no addition";
    ASSERT_EQ(1u, third.Count());
    EXPECT_EQ(DWORD{UEV_NEW_IMAGE | UEV_ANA_DATA}, third.Seen()[0].nEvents);
    ASSERT_EQ(1u, mgrSink.Count());
    // The change word arrives in the parameter declared wParam.
    EXPECT_EQ(LONG{UEV_NEW_IMAGE | UEV_ANA_DATA}, mgrSink.Seen()[0].wParam);
}

TEST_F(EventMgrTest, HintPostedDuringDeliveryIsDiscarded)
{
    first.action = [this](LONG nMsg, DWORD&) {
        if (nMsg == UPD_IMAGE) Evm().PostHint(&first, UPD_ANALYSIS, UEV_ANA_DATA, -1, -1);
    };
    Evm().PostHint(nullptr, UPD_IMAGE, UEV_NEW_IMAGE, 0, 0);
    ASSERT_EQ(1u, second.Count());
    EXPECT_EQ(UPD_IMAGE, second.Seen()[0].nMsg);
    EXPECT_EQ(1u, mgrSink.Count());
    // The next hint after the delivery goes through again.
    Evm().PostHint(nullptr, UPD_ANALYSIS, UEV_ANA_DATA, -1, -1);
    EXPECT_EQ(2u, second.Count());
}

TEST_F(EventMgrTest, AdviseClientsOffFiresNeitherEventButReceiversStillHear)
{
    ASSERT_HR(S_OK, Itf()->put_AdviseClients(0));
    Evm().PostHint(nullptr, UPD_IMAGE, UEV_NEW_IMAGE, 0, 0);
    EXPECT_EQ(1u, first.Count());
    EXPECT_EQ(0u, mgrSink.Count());
    EXPECT_EQ(0u, guiSink.Invalidates());
    SHORT advise = 7;
    EXPECT_HR(S_OK, Itf()->get_AdviseClients(&advise));
    EXPECT_EQ(0, advise);
}

// The clients' contract: a sink that follows the declaration (nMsg, nEvents, wParam,
// lParam) receives lParam, wParam, nEvents and nMsg of the hint.
TEST_F(EventMgrTest, UpdatedArrivesInTheContractsOrder)
{
    struct Case {
        LONG nMsg;
        DWORD nEvents;
        LONG wParam;
        LONG lParam;
        DWORD added;  // what the components add while the hint goes round
    };
    const Case cases[] = {
        {UPD_IMAGE, 0x7, 0, 0, 0},
        {UPD_ANALYSIS, UEV_ANA_ADDED, 12, 0x8000, 0},
        {UPD_ISOTHERM, UEV_ISO_CHANGED, 3, 0, 0},
        // A turned image: the measurements turn with it and report new data.
        {UPD_ANALYSIS, UEV_TURNED, -1, -1, UEV_ANA_DATA},
    };
    for (const Case& c : cases) Evm().PostHint(nullptr, c.nMsg, c.nEvents, c.wParam, c.lParam);
    const auto seen = mgrSink.Seen();
    ASSERT_EQ(std::size(cases), seen.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].lParam, seen[i].nMsg);
        EXPECT_EQ(cases[i].wParam, seen[i].nEvents);
        EXPECT_EQ(static_cast<LONG>(cases[i].nEvents | cases[i].added), seen[i].wParam);
        EXPECT_EQ(cases[i].nMsg, seen[i].lParam);
    }
    // The image-changed hint {100, 0x7, 0, 0} arrives as (0, 0, 7, 100).
    EXPECT_EQ(0, seen[0].nMsg);
    EXPECT_EQ(0, seen[0].nEvents);
    EXPECT_EQ(7, seen[0].wParam);
    EXPECT_EQ(100, seen[0].lParam);
}

TEST_F(EventMgrTest, OneRepaintRequestPerDraw)
{
    IQelGUI* gui = &sdk->Gui();
    Evm().PostHint(nullptr, UPD_IMAGE, UEV_NEW_IMAGE, 0, 0);
    Evm().PostHint(nullptr, UPD_PALETTE, UEV_PALETTE, -1, -1);
    EXPECT_EQ(1u, guiSink.Invalidates());
    EXPECT_EQ(2u, mgrSink.Count());

    LONG error = -1;
    CQelDC dc;
    ASSERT_HR(S_OK, gui->Draw(reinterpret_cast<LONG_PTR>(&dc), 0, 0, 100, 100, &error));
    EXPECT_EQ(0, error);
    Evm().PostHint(nullptr, UPD_IMAGE, UEV_NEW_IMAGE, 0, 0);
    EXPECT_EQ(2u, guiSink.Invalidates());
}

TEST_F(EventMgrTest, ReceiversFollowConstructionOrder)
{
    const CClientList& list = *Evm().GetReceiverList();
    const LONG expected[] = {COMP_IMAGE, COMP_DIB, COMP_SCALESLIDER, COMP_ANALYSIS, COMP_SOUND};
    ASSERT_EQ(std::size(expected) + 2, list.GetCount()) << "the components' receivers and the test's two";
    for (size_t i = 0; i < std::size(expected); ++i) {
        ASSERT_NE(nullptr, list.GetAt(i)->GetOwner());
        EXPECT_EQ(expected[i], list.GetAt(i)->GetOwner()->GetComponentId()) << i;
    }
}

TEST_F(EventMgrTest, AsynchronousDeliveryRunsOnTheWorker)
{
    ASSERT_HR(S_OK, Itf()->put_AsynchronouslyEvents(1));
    ASSERT_TRUE(Evm().GetWorker().IsRunning());
    Evm().PostHint(nullptr, UPD_IMAGE, UEV_NEW_IMAGE, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return mgrSink.Count() == 1; }));
    EXPECT_NE(GetCurrentThreadId(), first.Seen()[0].threadId);
    EXPECT_EQ(1u, second.Count());
}

TEST_F(EventMgrTest, SwitchingOnTwiceStartsOneThread)
{
    ASSERT_HR(S_OK, Itf()->put_AsynchronouslyEvents(1));
    Evm().PostHint(nullptr, UPD_IMAGE, UEV_NEW_IMAGE, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return first.Count() == 1; }));
    const DWORD worker = first.Seen()[0].threadId;
    ASSERT_HR(S_OK, Itf()->put_AsynchronouslyEvents(1));
    Evm().PostHint(nullptr, UPD_IMAGE, UEV_NEW_IMAGE, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return first.Count() == 2; }));
    EXPECT_EQ(worker, first.Seen()[1].threadId) << "the second switch must not replace the thread";
    SHORT async = 0;
    EXPECT_HR(S_OK, Itf()->get_AsynchronouslyEvents(&async));
    EXPECT_EQ(1, async);
}

TEST_F(EventMgrTest, SwitchingOffWhileNoneRunsDoesNothing)
{
    ASSERT_HR(S_OK, Itf()->put_AsynchronouslyEvents(0));
    EXPECT_FALSE(Evm().GetWorker().IsRunning());
    Evm().PostHint(nullptr, UPD_IMAGE, UEV_NEW_IMAGE, 0, 0);
    ASSERT_EQ(1u, first.Count());
    EXPECT_EQ(GetCurrentThreadId(), first.Seen()[0].threadId);
}

TEST_F(EventMgrTest, NullOutPointersAreRefused)
{
    EXPECT_HR(E_POINTER, Itf()->get_AsynchronouslyEvents(nullptr));
    EXPECT_HR(E_POINTER, Itf()->get_AdviseClients(nullptr));
}

// Asynchronous delivery switched on while no worker runs (it ended, or could not start):
// hints are delivered inside the posting call instead of waiting for nobody.
TEST_F(EventMgrTest, AsynchronousWithoutAWorkerDeliversAtOnce)
{
    ASSERT_HR(S_OK, Itf()->put_AsynchronouslyEvents(1));
    Evm().StopWorker();
    ASSERT_TRUE(Evm().IsAsynchronous());
    Evm().PostHint(nullptr, UPD_IMAGE, UEV_NEW_IMAGE, 0, 0);
    ASSERT_EQ(1u, first.Count());
    EXPECT_EQ(GetCurrentThreadId(), first.Seen()[0].threadId);
}

// The worker waits for the SDK lock; switching asynchronous delivery off under that lock
// must not wait for it forever.
TEST_F(EventMgrTest, SwitchingOffWhileTheWorkerWaitsForTheLockReturns)
{
    ASSERT_HR(S_OK, Itf()->put_AsynchronouslyEvents(1));
    {
        CCritSecLock lock(sdk->Document().GetLock());
        Evm().PostHint(nullptr, UPD_IMAGE, UEV_NEW_IMAGE, 0, 0);
        std::this_thread::sleep_for(20ms);  // the worker is now waiting for the lock
        ASSERT_HR(S_OK, Itf()->put_AsynchronouslyEvents(0));
        EXPECT_FALSE(Evm().GetWorker().IsRunning());
    }
    EXPECT_EQ(0u, first.Count()) << "the stopped worker delivered nothing";
}

// A client that switches asynchronous delivery off from inside an event runs on the worker
// itself, which cannot wait for its own end.
TEST_F(EventMgrTest, SwitchingOffFromInsideAnEventOnTheWorkerReturns)
{
    ASSERT_HR(S_OK, Itf()->put_AsynchronouslyEvents(1));
    std::atomic<bool> switched{false};
    mgrSink.action = [&] {
        (void)Itf()->put_AsynchronouslyEvents(0);
        switched = true;
    };
    Evm().PostHint(nullptr, UPD_IMAGE, UEV_NEW_IMAGE, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return switched.load(); }));
    ASSERT_TRUE(WaitFor([&] { return !Evm().GetWorker().IsRunning(); }));
    mgrSink.action = nullptr;
    Evm().PostHint(nullptr, UPD_IMAGE, UEV_NEW_IMAGE, 0, 0);
    ASSERT_EQ(2u, first.Count());
    EXPECT_EQ(GetCurrentThreadId(), first.Seen()[1].threadId);
    // And on again: a fresh worker delivers.
    ASSERT_HR(S_OK, Itf()->put_AsynchronouslyEvents(1));
    Evm().PostHint(nullptr, UPD_IMAGE, UEV_NEW_IMAGE, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return first.Count() == 3; }));
    EXPECT_NE(GetCurrentThreadId(), first.Seen()[2].threadId);
}

// A backlog of 500 undelivered hints is dropped whole, the new hint with it.
TEST_F(EventMgrTest, FullQueueIsDroppedWhole)
{
    ASSERT_HR(S_OK, Itf()->put_AsynchronouslyEvents(1));
    {
        CCritSecLock lock(sdk->Document().GetLock());
        for (LONG i = 1; i <= 502; ++i) Evm().PostHint(nullptr, UPD_ANALYSIS, UEV_ANA_DATA, i, 0);
    }
    ASSERT_TRUE(WaitFor([&] { return first.Count() >= 1; }));
    std::this_thread::sleep_for(20ms);
    const auto seen = first.Seen();
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(502, seen[0].wParam) << "hints 1 to 501 went with the full queue";
}

TEST(EventMgrDestroyTest, WorkerStopsBeforeAnyComponentGoes)
{
    Sdk sdk;
    IQelEventMgr* evm = &sdk->EventMgr();
    ASSERT_HR(S_OK, evm->put_AsynchronouslyEvents(1));
    ASSERT_TRUE(sdk->EventMgr().GetWorker().IsRunning());
    std::vector<LONG> gone;
    bool workerRanWhenFirstWent = true;
    CQelEventMgr* mgr = &sdk->EventMgr();
    sdk->Document().SetDestroyWatcher([&](LONG id) {
        if (gone.empty()) workerRanWhenFirstWent = mgr->GetWorker().IsRunning();
        gone.push_back(id);
    });
    sdk.Reset();
    EXPECT_FALSE(workerRanWhenFirstWent);
    const std::vector<LONG> order = {COMP_SOUND, COMP_ANALYSIS, COMP_SCALESLIDER, COMP_DIB,
                                     COMP_IMAGE, COMP_EVENTMGR, COMP_GUI};
    EXPECT_EQ(order, gone);
}

// Asynchronous delivery switched on and off while another thread posts: every switch
// returns, and the test ends in bounded time.
TEST(EventMgrStressTest, TogglingWhileAnotherThreadPostsNeverHangs)
{
    Sdk sdk;
    MgrEventsSink sink;
    const DWORD cookie = Advise(sdk.Unknown(), IID__IQelMgrEvents, &sink);
    std::atomic<bool> done{false};
    std::atomic<bool> finished{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 600 && !finished; ++i) std::this_thread::sleep_for(100ms);
        if (!finished) {
            ADD_FAILURE() << "toggling asynchronous delivery hung";
            std::abort();
        }
    });
    {
        RecordingReceiver receiver(sdk->EventMgr());
        std::thread poster([&] {
            LONG n = 0;
            while (!done) sdk->EventMgr().PostHint(nullptr, UPD_PALETTE, UEV_PALETTE, ++n, 0);
        });
        IQelEventMgr* evm = &sdk->EventMgr();
        for (int i = 0; i < 300; ++i) {
            ASSERT_HR(S_OK, evm->put_AsynchronouslyEvents(static_cast<SHORT>(i % 2 == 0)));
            if (i % 7 == 0) std::this_thread::yield();
        }
        ASSERT_HR(S_OK, evm->put_AsynchronouslyEvents(0));
        done = true;
        poster.join();
        EXPECT_GT(receiver.Count(), 0u);
    }
    Unadvise(sdk.Unknown(), IID__IQelMgrEvents, cookie);
    sdk.Reset();
    finished = true;
    watchdog.join();
}

}  // namespace
