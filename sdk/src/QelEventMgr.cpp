#include "QelEventMgr.h"

#include <new>

#include "QelDocument.h"
#include "QelError.h"
#include "QelGUI.h"
#include "QelRecords.h"
#include "objbase.h"

namespace {

// The event manager's record: the common head, then the asynchronous flag and the
// AdviseClients flag as 32-bit words.
constexpr DWORD kRecordTag = TAG_COMPONENT;
constexpr DWORD kRecordVersion = 1;
constexpr DWORD kRecordSize = 28;

}  // namespace

CQelEventMgr::CQelEventMgr(CQelDocument* doc, CCritSec* sdkLock, CQelGUI* gui, com::ConnectionPoint* mgrEvents)
    : CQelComponent(COMP_EVENTMGR, doc, sdkLock, this), m_element(gui, this), m_worker(this), m_pMgrEvents(mgrEvents), m_pGui(gui)
{
    m_hQueueEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!m_hQueueEvent) throw std::bad_alloc();
}

CQelEventMgr::~CQelEventMgr()
{
    m_worker.Stop();
    if (m_hQueueEvent) CloseHandle(m_hQueueEvent);
    m_queue.clear();
}

void CQelEventMgr::PostHint(CHintReceiver* sender, LONG nMsg, DWORD nEvents, LONG wParam, LONG lParam)
{
    bool deliverHere = false;
    bool overflow = false;
    {
        CCritSecLock queueLock(m_queueLock);
        // A hint posted while a delivery runs is lost: components collect their change
        // bits and post once per operation.
        if (m_bDelivering) return;
        const size_t before = m_queue.size();
        try {
            m_queue.push_back(HintQueueEntry{sender, nMsg, nEvents, wParam, lParam});
        } catch (const std::bad_alloc&) {
            return;
        }
        // Asynchronous delivery needs a running worker; without one the hint is delivered
        // here, as in synchronous mode, rather than left in the queue for nobody.
        if (IsAsynchronous() && m_worker.IsRunning()) {
            SetEvent(m_hQueueEvent);
            // A client that does not keep up loses the whole backlog.
            if (before >= kQueueLimit) {
                m_queue.clear();
                overflow = true;
            }
        } else {
            // The flag is taken in the same locked step as the append, so that two threads
            // posting at once never deliver at once.
            m_bDelivering = true;
            deliverHere = true;
        }
    }
    if (overflow) {
        m_worker.SetPriority(THREAD_PRIORITY_ABOVE_NORMAL);
        SwitchToThread();
    }
    if (!deliverHere) return;
    DeliverHints();
    CCritSecLock queueLock(m_queueLock);
    m_bDelivering = false;
}

void CQelEventMgr::DeliverHints()
{
    // While the delivering flag is set nobody appends to the queue, so it is walked as is.
    for (size_t i = 0; i < m_queue.size(); ++i) {
        HintQueueEntry hint = m_queue[i];
        for (size_t r = 0; r < m_receivers.GetCount(); ++r) {
            auto* receiver = static_cast<CHintReceiver*>(m_receivers.GetAt(r));
            if (!receiver || receiver == hint.sender) continue;
            // By reference: bits a receiver adds reach the receivers after it and the clients.
            receiver->OnHint(hint.nMsg, hint.nEvents, hint.wParam, hint.lParam);
        }
        // One repaint request per burst: the GUI component coalesces until the next Draw.
        if (m_pGui) m_pGui->InvalidateView(nullptr);
        if (GetAdviseClients() && m_pMgrEvents) {
            // The clients' contract: rgvarg[0] = nMsg, rgvarg[1] = nEvents, rgvarg[2] = wParam,
            // rgvarg[3] = lParam. The fire helper places its first argument last in rgvarg, so
            // the values go in as lParam, wParam, nEvents, nMsg, and a sink that follows the
            // declaration (nMsg, nEvents, wParam, lParam) receives lParam, wParam, nEvents, nMsg.
            Fire_Updated(*m_pMgrEvents, hint.lParam, hint.wParam, static_cast<LONG>(hint.nEvents), hint.nMsg);
        }
    }
    m_queue.clear();
}

void CQelEventMgr::SetAsynchronous(SHORT bAsync)
{
    m_nAsync.store(bAsync);
    if (bAsync) {
        if (!m_worker.IsRunning()) (void)m_worker.Start();
        return;
    }
    // The worker waits for the SDK lock together with its stop event, so stopping it
    // here, under that lock, cannot wait forever; on the worker itself this only signals.
    m_worker.Stop();
}

bool CQelEventMgr::DeliverOnWorker(HANDLE stopEvent)
{
    // Lock order: the SDK lock first, the queue lock second. The SDK lock is polled so that
    // a Stop asked by its holder is seen while waiting.
    while (!m_pSdkLock->TryLock()) {
        if (WaitForSingleObject(stopEvent, 1) == WAIT_OBJECT_0) return false;
    }
    {
        CCritSecLock queueLock(m_queueLock);
        // A delivery inside a posting call on another thread empties the queue itself.
        if (!m_bDelivering) {
            m_bDelivering = true;
            DeliverHints();
            m_bDelivering = false;
        }
    }
    m_pSdkLock->Unlock();
    return true;
}

DWORD CQelEventMgr::CDeliveryThread::Run()
{
    (void)CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const HANDLE stop = GetStopEvent();
    const HANDLE events[2] = {stop, m_pMgr->m_hQueueEvent};
    for (;;) {
        const DWORD w = WaitForMultipleObjects(2, events, FALSE, INFINITE);
        // A failed wait ends the thread: hints are then delivered inside the posting call.
        if (w != WAIT_OBJECT_0 + 1) break;
        if (!m_pMgr->DeliverOnWorker(stop)) break;
    }
    CoUninitialize();
    return 0;
}

void CQelEventMgr::Serialize(CQelArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteBeginObject();
        QelRecordWriter w(kRecordTag, kRecordVersion);
        w.out().i32(m_nAsync.load());
        w.out().i32(m_nAdviseClients.load());
        const auto bytes = w.bytes();
        ar.WriteRecord(bytes);
        ar.WriteEndObject();
        return;
    }
    ar.ReadObject([&](const QelRecord& rec) {
        if (rec.tag != kRecordTag || rec.version < kRecordVersion) return;
        qelsdk::RequireRecordSize(rec, kRecordSize);
        qel::ByteReader r = rec.fields();
        const auto async = static_cast<SHORT>(r.i32());
        const auto advise = static_cast<SHORT>(r.i32());
        if (r.failed()) qelsdk::ThrowArchiveFormat();
        m_nAdviseClients.store(advise);
        SetAsynchronous(async);
    });
}

HRESULT CQelEventMgr::get_AsynchronouslyEvents(SHORT* pbAsync)
{
    if (!pbAsync) return E_POINTER;
    CCritSecLock lock(*m_pSdkLock);
    *pbAsync = m_nAsync.load();
    return S_OK;
}

HRESULT CQelEventMgr::put_AsynchronouslyEvents(SHORT bAsync)
{
    CCritSecLock lock(*m_pSdkLock);
    SetAsynchronous(bAsync);
    return S_OK;
}

HRESULT CQelEventMgr::get_AdviseClients(SHORT* pbAdvise)
{
    if (!pbAdvise) return E_POINTER;
    CCritSecLock lock(*m_pSdkLock);
    *pbAdvise = m_nAdviseClients.load();
    return S_OK;
}

HRESULT CQelEventMgr::put_AdviseClients(SHORT bAdvise)
{
    CCritSecLock lock(*m_pSdkLock);
    CCritSecLock queueLock(m_queueLock);
    m_nAdviseClients.store(bAdvise);
    return S_OK;
}
