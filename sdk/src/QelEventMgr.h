// The event manager (component 1): every change inside an SDK object ends as a hint
// posted here. A hint reaches every other component, then the host is asked once to
// repaint, then `Updated` goes to the clients of `_IQelMgrEvents`. Delivery happens inside
// the posting call, or on a worker thread while a client asks for asynchronous delivery.
#pragma once

#include <atomic>
#include <vector>

#include "Client.h"
#include "CritSec.h"
#include "GuiElement.h"
#include "QELSDK.h"
#include "QelComponent.h"
#include "WorkerThread.h"
#include "com/connpoint.h"
#include "com/dispatch_table.h"

class CQelDocument;
class CQelGUI;

// One hint, as queued.
struct HintQueueEntry {
    CHintReceiver* sender;
    LONG nMsg;
    DWORD nEvents;
    LONG wParam;
    LONG lParam;
};

class CQelEventMgr : public CQelComponent, public com::DualImpl<IQelEventMgr> {
public:
    // `gui` and `mgrEvents` may be null (nothing is then repainted or fired).
    CQelEventMgr(CQelDocument* doc, CCritSec* sdkLock, CQelGUI* gui, com::ConnectionPoint* mgrEvents);
    ~CQelEventMgr() override;

    // Posts a hint. `sender` is the receiver of the component that posts it (it does not
    // receive its own hint), or null. A hint posted while a delivery runs is discarded.
    virtual void PostHint(CHintReceiver* sender, LONG nMsg, DWORD nEvents, LONG wParam, LONG lParam);

    CClientList* GetReceiverList() { return &m_receivers; }
    // Nothing is fired or repainted once the connection point is gone.
    void DetachEvents()
    {
        m_pMgrEvents = nullptr;
        m_pGui = nullptr;
    }
    bool GetAdviseClients() const { return m_nAdviseClients.load() != 0; }
    bool IsAsynchronous() const { return m_nAsync.load() != 0; }
    // Switches asynchronous delivery on (starting the worker) or off (stopping it).
    void SetAsynchronous(SHORT bAsync);
    // Ends the worker thread, if one runs (the SDK object's final release does this first).
    void StopWorker() { m_worker.Stop(); }
    const CWorkerThread& GetWorker() const { return m_worker; }
    CWorkerThread& GetWorker() { return m_worker; }

    // The record {28, 1000, 1, 0, 0, asynchronous flag, AdviseClients flag}.
    void Serialize(CQelArchive& ar) override;

    // IQelEventMgr
    HRESULT STDMETHODCALLTYPE get_AsynchronouslyEvents(SHORT* pbAsync) override;
    HRESULT STDMETHODCALLTYPE put_AsynchronouslyEvents(SHORT bAsync) override;
    HRESULT STDMETHODCALLTYPE get_AdviseClients(SHORT* pbAdvise) override;
    HRESULT STDMETHODCALLTYPE put_AdviseClients(SHORT bAdvise) override;

    static constexpr size_t kQueueLimit = 500;

private:
    class CDeliveryThread : public CWorkerThread {
    public:
        explicit CDeliveryThread(CQelEventMgr* mgr) : m_pMgr(mgr) {}
        ~CDeliveryThread() override { Stop(); }
        DWORD Run() override;

    private:
        CQelEventMgr* m_pMgr;
    };

    // Hands every queued hint to the receivers and the clients; called by whoever set the
    // delivering flag.
    void DeliverHints();
    // One delivery on the worker thread; false when a stop was asked while it waited for
    // the SDK lock.
    bool DeliverOnWorker(HANDLE stopEvent);

    CClientList m_receivers;
    CGuiElement m_element;
    CDeliveryThread m_worker;
    std::vector<HintQueueEntry> m_queue;
    std::atomic<SHORT> m_nAdviseClients{1};
    bool m_bDelivering = false;  // guarded by the queue lock
    std::atomic<SHORT> m_nAsync{0};
    CCritSec m_queueLock;
    HANDLE m_hQueueEvent = nullptr;
    com::ConnectionPoint* m_pMgrEvents;
    CQelGUI* m_pGui;
};

// A component's receiver: forwards hints to its owner's OnHint.
template <class Owner>
class CHintReceiverOf : public CHintReceiver {
public:
    CHintReceiverOf(CQelEventMgr* evm, Owner* owner) : CHintReceiver(evm->GetReceiverList(), owner), m_pOwner(owner) {}
    void OnHint(LONG nMsg, DWORD& nEvents, LONG wParam, LONG lParam) override
    {
        m_pOwner->OnHint(nMsg, nEvents, wParam, lParam);
    }

private:
    Owner* m_pOwner;
};
