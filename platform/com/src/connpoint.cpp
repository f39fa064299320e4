// Connection points, their container, and the enumerators of both.
#include "com/connpoint.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>

namespace com {

namespace {

// These overloads let one Snapshot and Enumerator template serve both item kinds: a CONNECTDATA
// holds its reference through pUnk, while a connection point pointer holds it directly.
void add_ref_item(const CONNECTDATA& item) { item.pUnk->AddRef(); }
void release_item(const CONNECTDATA& item) { item.pUnk->Release(); }
void add_ref_item(IConnectionPoint* item) { item->AddRef(); }
void release_item(IConnectionPoint* item) { item->Release(); }

// The items an enumerator hands out, each holding one reference; clones share it.
template <class Item>
struct Snapshot {
    // Each item holds one reference, taken by the code that filled the snapshot. The destructor
    // drops them all once the last enumerator sharing the snapshot lets go.
    std::vector<Item> items;
    Snapshot() = default;
    // Copying is deleted because a copy would release every item a second time.
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;
    ~Snapshot()
    {
        for (const Item& item : items) release_item(item);
    }
};

// Walks a shared, unchanging snapshot from a position of its own. Clones advance independently,
// and connections made or ended after the snapshot was taken are not seen.
template <class Item, class EnumInterface>
class Enumerator final : public EnumInterface {
public:
    Enumerator(std::shared_ptr<const Snapshot<Item>> snapshot, size_t position)
        : snapshot_(std::move(snapshot)), position_(position)
    {
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != iid_of<EnumInterface>::value) return E_NOINTERFACE;
        AddRef();
        *ppv = static_cast<EnumInterface*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // acq_rel makes the writes of every other holder visible to the thread that reaches zero
        // and deletes.
        const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }

    // The count fetched may be left out only when one item is asked for.
    HRESULT STDMETHODCALLTYPE Next(ULONG count, Item* items, ULONG* fetched) override
    {
        if (fetched) *fetched = 0;
        // fetched is zeroed before the pointer check, so it is defined even on failure. Each item
        // handed out gets a reference of its own for the caller. Example: with 3 items at position
        // 1, Next(5) hands out 2, sets fetched to 2 and returns S_FALSE.
        if (!items || (count != 1 && !fetched)) return E_POINTER;
        const std::vector<Item>& all = snapshot_->items;
        ULONG n = 0;
        while (n < count && position_ < all.size()) {
            items[n] = all[position_++];
            add_ref_item(items[n]);
            ++n;
        }
        if (fetched) *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override
    {
        // position_ only moves by bounded steps or back to 0, so this never underflows. Example: 4
        // items at position 3, Skip(2) moves 1 and returns S_FALSE.
        const size_t left = snapshot_->items.size() - position_;
        const size_t n = std::min<size_t>(count, left);
        position_ += n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Reset() override
    {
        position_ = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(EnumInterface** ppEnum) override
    {
        // The clone shares the snapshot, and with it the references, and starts at this
        // enumerator's position.
        if (!ppEnum) return E_POINTER;
        *ppEnum = new (std::nothrow) Enumerator(snapshot_, position_);
        return *ppEnum ? S_OK : E_OUTOFMEMORY;
    }

private:
    // The destructor is private, so the object is only deleted through Release.
    ~Enumerator() = default;

    std::shared_ptr<const Snapshot<Item>> snapshot_;
    size_t position_;
    // The count starts at 1 for the reference handed to the creator's caller.
    std::atomic<ULONG> refs_{1};
};

// If allocation fails, the snapshot is dropped here and its destructor releases the references it
// holds.
template <class Item, class EnumInterface>
HRESULT make_enumerator(std::shared_ptr<Snapshot<Item>> snapshot, EnumInterface** ppEnum)
{
    *ppEnum = new (std::nothrow) Enumerator<Item, EnumInterface>(std::move(snapshot), 0);
    return *ppEnum ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

// The point registers itself with its container and removes itself on destruction.
ConnectionPoint::ConnectionPoint(ConnectionPointContainer& container, REFIID iid) : container_(container), iid_(iid)
{
    container_.points_.push_back(this);
}

ConnectionPoint::~ConnectionPoint()
{
    auto& points = container_.points_;
    points.erase(std::remove(points.begin(), points.end(), this), points.end());
    // Emptied slots hold null and are skipped. Every live sink still owns the reference taken in
    // Advise.
    for (const Connection& c : connections_) {
        if (c.sink) c.sink->Release();
    }
}

IConnectionPointContainer& ConnectionPoint::container() const noexcept
{
    return static_cast<IConnectionPointContainer&>(container_);
}

HRESULT ConnectionPoint::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IConnectionPoint) return E_NOINTERFACE;
    AddRef();
    *ppv = static_cast<IConnectionPoint*>(this);
    return S_OK;
}

// AddRef and Release forward to the container, so a reference to a point keeps the whole container
// alive. The point keeps no count of its own.
ULONG ConnectionPoint::AddRef() { return container().AddRef(); }

ULONG ConnectionPoint::Release() { return container().Release(); }

HRESULT ConnectionPoint::GetConnectionInterface(IID* pIID)
{
    if (!pIID) return E_POINTER;
    *pIID = iid_;
    return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** ppCPC)
{
    if (!ppCPC) return E_POINTER;
    // The reference goes to the caller through *ppCPC.
    container().AddRef();
    *ppCPC = &container();
    return S_OK;
}

HRESULT ConnectionPoint::Advise(IUnknown* pUnkSink, DWORD* pdwCookie)
{
    if (pdwCookie) *pdwCookie = 0;
    if (!pUnkSink || !pdwCookie) return E_POINTER;
    // The stored sink is the pointer QueryInterface returned for iid_, and its reference is kept
    // until Unadvise or destruction.
    IUnknown* sink = nullptr;
    if (FAILED(pUnkSink->QueryInterface(iid_, reinterpret_cast<void**>(&sink))) || !sink)
        return CONNECT_E_CANNOTCONNECT;
    // A unique_lock is used so the lock can be dropped before the sink is released on failure, in
    // case the sink's Release calls back into this point.
    std::unique_lock lock(mutex_);
    const DWORD cookie = nextCookie_;
    try {
        connections_.push_back({cookie, sink});
    } catch (const std::bad_alloc&) {
        lock.unlock();
        sink->Release();
        return E_OUTOFMEMORY;
    }
    // Cookies are never reused, so a stale cookie cannot end a later connection; 0 is
    // never a cookie.
    if (++nextCookie_ == 0) nextCookie_ = 1;
    *pdwCookie = cookie;
    return S_OK;
}

HRESULT ConnectionPoint::Unadvise(DWORD dwCookie)
{
    IUnknown* sink = nullptr;
    {
        std::lock_guard lock(mutex_);
        // Requiring a live sink means a second Unadvise with the same cookie, made while a walk
        // keeps the slot, gets CONNECT_E_NOCONNECTION.
        auto it = std::find_if(connections_.begin(), connections_.end(),
                               [&](const Connection& c) { return c.cookie == dwCookie && c.sink; });
        if (it == connections_.end()) return CONNECT_E_NOCONNECTION;
        sink = it->sink;
        // While a walk runs its indices must hold: the slot is emptied, not erased.
        if (walks_ > 0)
            it->sink = nullptr;
        else
            connections_.erase(it);
    }
    // Release runs outside the lock, since a sink's Release may call back into this point.
    sink->Release();
    return S_OK;
}

HRESULT ConnectionPoint::EnumConnections(IEnumConnections** ppEnum)
{
    if (!ppEnum) return E_POINTER;
    *ppEnum = nullptr;
    try {
        // If an allocation throws partway through, the snapshot's destructor releases the sinks
        // already referenced.
        auto snapshot = std::make_shared<Snapshot<CONNECTDATA>>();
        std::lock_guard lock(mutex_);
        snapshot->items.reserve(connections_.size());
        for (const Connection& c : connections_) {
            if (!c.sink) continue;
            c.sink->AddRef();
            snapshot->items.push_back({c.sink, c.cookie});
        }
        return make_enumerator(std::move(snapshot), ppEnum);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// count is fixed at the start, so sinks advised during the walk are appended beyond it and are not
// visited. Slots are only erased once no walk runs, so indices below count stay valid. Each sink
// is referenced across fn and the lock is not held during the call, so fn may Advise or Unadvise.
void ConnectionPoint::ForEachSink(const std::function<void(IUnknown* sink)>& fn)
{
    size_t count = 0;
    {
        std::lock_guard lock(mutex_);
        ++walks_;
        count = connections_.size();
    }
    // Ends the walk even when fn throws.
    struct WalkEnd {
        ConnectionPoint* self;
        ~WalkEnd()
        {
            std::lock_guard lock(self->mutex_);
            // The last walk to end erases the slots that Unadvise emptied meanwhile.
            if (--self->walks_ == 0) self->compact_locked();
        }
    } walkEnd{this};
    for (size_t i = 0; i < count; ++i) {
        IUnknown* sink = nullptr;
        {
            std::lock_guard lock(mutex_);
            sink = connections_[i].sink;
            if (sink) sink->AddRef();
        }
        if (!sink) continue;
        struct Hold {
            IUnknown* sink;
            ~Hold() { sink->Release(); }
        } hold{sink};
        fn(sink);
    }
}

// Slots emptied during a walk are not counted.
size_t ConnectionPoint::SinkCount() const
{
    std::lock_guard lock(mutex_);
    return static_cast<size_t>(
        std::count_if(connections_.begin(), connections_.end(), [](const Connection& c) { return c.sink != nullptr; }));
}

void ConnectionPoint::compact_locked()
{
    connections_.erase(std::remove_if(connections_.begin(), connections_.end(),
                                      [](const Connection& c) { return c.sink == nullptr; }),
                       connections_.end());
}

HRESULT ConnectionPointContainer::EnumConnectionPoints(IEnumConnectionPoints** ppEnum)
{
    if (!ppEnum) return E_POINTER;
    *ppEnum = nullptr;
    try {
        auto snapshot = std::make_shared<Snapshot<IConnectionPoint*>>();
        snapshot->items.reserve(points_.size());
        for (ConnectionPoint* point : points_) {
            // The reference each point takes is counted on the container.
            point->AddRef();
            snapshot->items.push_back(point);
        }
        return make_enumerator(std::move(snapshot), ppEnum);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT ConnectionPointContainer::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP)
{
    if (!ppCP) return E_POINTER;
    *ppCP = nullptr;
    // Answers the first point whose connection interface matches riid. The reference it takes is
    // counted on the container.
    for (ConnectionPoint* point : points_) {
        if (point->ConnectionIid() != riid) continue;
        point->AddRef();
        *ppCP = point;
        return S_OK;
    }
    return CONNECT_E_NOCONNECTION;
}

}  // namespace com
