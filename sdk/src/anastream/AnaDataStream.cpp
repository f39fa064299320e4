/*
 * Keeps fixed-size data records in a shared memory stream that subscribers read through clones of
 * it. The stream is created on the first subscription and dropped, together with all record state,
 * when the last subscription ends. `chain_` maps each record's stream offset to its key in offset
 * order. Each record head stores the offsets of its neighbours in that order, and
 * `firstHead_`/`lastHead_` cache the ends of the chain. Freed slots are reused smallest first, and
 * the stream grows by `growthStep_` slots at a time. Two free functions write value arrays and
 * fill a frequency-table block in place.
 */
#include "anastream/AnaDataStream.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>
#include <random>

#include "QelError.h"
#include "anadata/AnaDataReader.h"

using namespace qel::anadata;

namespace {

HRESULT CloneOf(IStream* stream, IStream** clone)
{
    try {
        // A failed call, a null clone or an exception all come back as E_FAIL.
        return FAILED(stream->Clone(clone)) || !*clone ? E_FAIL : S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

// One generator for the process, seeded once: cookies drawn in quick succession differ.
std::uint32_t DrawCookie()
{
    static std::mutex lock;
    // Seeded once from random_device; the mutex serialises draws across threads.
    static std::mt19937 gen{std::random_device{}()};
    const std::lock_guard<std::mutex> hold(lock);
    return static_cast<std::uint32_t>(gen());
}

}  // namespace

// A growth step of 0 is raised to 1; the header's stream size is set for one growth step before
// any stream exists.
CAnaDataStore::CAnaDataStore(std::uint32_t dataSize, std::uint32_t growthStep, CookieSource cookies)
    : CAnaDataStream(dataSize),
      cookies_(cookies ? std::move(cookies) : CookieSource(DrawCookie)),
      growthStep_(std::max<std::uint32_t>(growthStep, 1)),
      capacity_(growthStep_)
{
    header_.streamSize = StreamSizeFor(capacity_);
}

std::uint32_t CAnaDataStore::StreamSizeFor(std::uint32_t capacity) const
{
    // Computed in 64 bits; a size above 32 bits gives 0, which callers treat as failure. Example:
    // 4 slots of 100 bytes give 400 + kStreamHeaderSize.
    const std::uint64_t size = std::uint64_t{capacity} * SlotSize() + kStreamHeaderSize;
    return size > std::numeric_limits<std::uint32_t>::max() ? 0 : static_cast<std::uint32_t>(size);
}

HRESULT CAnaDataStore::Subscribe(IStream** ppStream, std::uint32_t* pCookie, bool* pFirst)
{
    if (!ppStream || !pCookie) return E_POINTER;
    *ppStream = nullptr;
    *pCookie = 0;
    if (pFirst) *pFirst = false;

    // Two subscribers sharing a cookie would lose each other's subscription: draw until the
    // cookie is free, and give up on a source that keeps repeating itself.
    std::uint32_t cookie = 0;
    // Cookie 0 is never handed out; at most 64 draws are tried before giving up.
    for (int tries = 0; tries < 64 && (cookie == 0 || subscriptions_.contains(cookie)); ++tries) cookie = cookies_();
    if (cookie == 0 || subscriptions_.contains(cookie)) return E_FAIL;

    const bool first = subscriptions_.empty();
    // The first subscriber creates the memory stream; Reset sizes it to one growth step.
    if (!stream_) {
        CComPtr<IStream> stream;
        const HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, &stream);
        if (FAILED(hr)) return hr;
        stream_ = stream;
        Reset();
    }
    CComPtr<IStream> clone;
    if (FAILED(CloneOf(stream_, &clone))) {
        // With nobody subscribed yet, a newly created stream is dropped again so the store stays
        // empty.
        if (subscriptions_.empty()) {
            Detach();
            Reset();
        }
        return E_FAIL;
    }
    subscriptions_[cookie] = 1;
    *pCookie = cookie;
    *ppStream = clone.Detach();
    if (pFirst) *pFirst = first;
    return S_OK;
}

HRESULT CAnaDataStore::Unsubscribe(std::uint32_t cookie)
{
    const auto it = subscriptions_.find(cookie);
    // Only a known cookie, with a live stream, can be unsubscribed.
    if (!stream_ || it == subscriptions_.end() || it->second != 1) return E_FAIL;
    subscriptions_.erase(it);
    if (subscriptions_.empty()) {
        // Clients that keep their clone keep the memory; the store no longer writes it.
        Detach();
        Reset();
    }
    return S_OK;
}

void CAnaDataStore::Reset()
{
    header_.count = 0;
    firstHead_ = lastHead_ = {};
    chain_.clear();
    freeSlots_.clear();
    buffer_.clear();
    // The capacity shrinks with the stream, so that the header never states less than the
    // records written later need.
    capacity_ = growthStep_;
    header_.streamSize = StreamSizeFor(capacity_);
    // A stream is only resized when one exists; without one, only the header is set.
    if (stream_) SetStreamSize(header_.streamSize);
}

HRESULT CAnaDataStore::WriteLinkedHead(std::uint32_t offset)
{
    const auto it = chain_.find(offset);
    // An offset not in the chain writes nothing and counts as success.
    if (it == chain_.end()) return S_OK;
    RecordHead head;
    head.key = it->second;
    head.self = offset;
    // The neighbours are the next lower and next higher offsets in the chain, not the order in
    // which records were added.
    if (it != chain_.begin()) head.prev = std::prev(it)->first;
    if (const auto next = std::next(it); next != chain_.end()) head.next = next->first;
    if (it == chain_.begin()) firstHead_ = head;
    if (std::next(it) == chain_.end()) lastHead_ = head;
    return WriteRecordHead(head);
}

HRESULT CAnaDataStore::AddRecord(std::span<const std::uint8_t> data, std::uint32_t key)
{
    if (!stream_) return E_FAIL;
    if (data.size() != header_.dataSize) return E_INVALIDARG;

    std::uint32_t offset = 0;
    // The lowest freed slot is reused before the stream grows.
    if (!freeSlots_.empty()) {
        const auto smallest = std::min_element(freeSlots_.begin(), freeSlots_.end());
        offset = *smallest;
        freeSlots_.erase(smallest);
    } else {
        if (header_.count >= capacity_) {
            const std::uint32_t size = StreamSizeFor(capacity_ + growthStep_);
            if (size == 0 || capacity_ > std::numeric_limits<std::uint32_t>::max() - growthStep_)
                return E_OUTOFMEMORY;
            capacity_ += growthStep_;
            if (FAILED(SetStreamSize(size))) return E_FAIL;
        }
        // Without free slots, slots 0 to count-1 are all in use, so the new record goes after
        // them: with count 3, at kStreamHeaderSize + 3 x SlotSize.
        offset = static_cast<std::uint32_t>(kStreamHeaderSize + std::uint64_t{header_.count} * SlotSize());
    }

    const auto [it, inserted] = chain_.emplace(offset, key);
    // A slot already in the chain is refused before anything is written.
    if (!inserted) return E_FAIL;
    HRESULT hr = WriteLinkedHead(offset);
    // The new record changes the next and prev links of both neighbours, so their heads are
    // written again.
    if (it != chain_.begin() && SUCCEEDED(hr)) hr = WriteLinkedHead(std::prev(it)->first);
    if (std::next(it) != chain_.end() && SUCCEEDED(hr)) hr = WriteLinkedHead(std::next(it)->first);
    // The count goes up once the chain holds the record, even when a later write fails.
    ++header_.count;
    if (SUCCEEDED(hr)) hr = Seek(offset + kRecordHeadSize);
    if (SUCCEEDED(hr)) hr = Write(data.data(), static_cast<std::uint32_t>(data.size()));
    if (SUCCEEDED(hr)) hr = WriteHeader();
    return FAILED(hr) ? E_FAIL : S_OK;
}

HRESULT CAnaDataStore::AddRecord(const AnaDataRecord& record)
{
    const auto bytes = EncodeRecord(record);
    return AddRecord(bytes, static_cast<std::uint32_t>(record.id));
}

HRESULT CAnaDataStore::RemoveRecord(std::uint32_t key)
{
    if (!stream_) return E_FAIL;
    // Only the first record with this key, in offset order, is removed; an unknown key counts as
    // success.
    const auto it = std::find_if(chain_.begin(), chain_.end(), [key](const auto& e) { return e.second == key; });
    if (it == chain_.end()) return S_OK;

    const std::uint32_t offset = it->first;
    const std::uint32_t prev = it != chain_.begin() ? std::prev(it)->first : 0;
    const std::uint32_t next = std::next(it) != chain_.end() ? std::next(it)->first : 0;
    chain_.erase(it);
    freeSlots_.push_back(offset);
    --header_.count;
    // Removing the last record shrinks the stream back to one growth step.
    if (header_.count == 0) {
        Reset();
        return S_OK;
    }
    // The cached end heads are cleared when the removed record was at that end; rewriting the
    // neighbour below sets them again.
    if (chain_.empty() || prev == 0) firstHead_ = {};
    if (next == 0) lastHead_ = {};
    HRESULT hr = S_OK;
    if (prev != 0) hr = WriteLinkedHead(prev);
    if (next != 0 && SUCCEEDED(hr)) hr = WriteLinkedHead(next);
    if (SUCCEEDED(hr)) hr = WriteHeader();
    return FAILED(hr) ? E_FAIL : S_OK;
}

HRESULT CAnaDataStore::UpdateRecord(std::span<const std::uint8_t> data, std::uint32_t key)
{
    // The size is checked before anything else; with no stream or an unknown key, nothing is
    // written and the call still succeeds.
    if (data.size() != header_.dataSize) return E_INVALIDARG;
    if (!stream_) return S_OK;
    const auto it = std::find_if(chain_.begin(), chain_.end(), [key](const auto& e) { return e.second == key; });
    if (it == chain_.end()) return S_OK;
    if (FAILED(Seek(it->first + kRecordHeadSize))) return E_FAIL;
    // Only the data is rewritten; the record head and its links stay.
    return Write(data.data(), static_cast<std::uint32_t>(data.size()));
}

HRESULT CAnaDataStore::UpdateRecord(const AnaDataRecord& record)
{
    const auto bytes = EncodeRecord(record);
    return UpdateRecord(bytes, static_cast<std::uint32_t>(record.id));
}

// ---------------------------------------------------------------------------------------

HRESULT WriteAnaIRValues(IStream* stream, std::span<const AnaDataValue> values)
{
    if (!stream) return E_FAIL;
    CIRValueStore store;
    // The store is attached as a new one on the given stream before the array is written.
    if (FAILED(store.AttachNew(stream))) return E_FAIL;
    return store.WriteArray(values);
}

LONG FillAnaFreqTable(IStream* stream, const FreqTableFill& fill)
{
    CFreqTableStore store;
    const HRESULT hr = store.Open(stream);
    if (FAILED(hr)) return hr;
    const std::span<std::uint8_t> data = store.GetBuffer();
    FreqTableBlock block;
    // The class count comes from the client: the block must have room for every class it
    // asks for before anything is counted into it.
    if (data.empty() || !DecodeFreqTable(data, block) || block.magic != kFreqTableMagic) return QERR_FAILED;
    const std::size_t classes = block.classes.size();
    const LONG result = fill(block);
    // The class list is cut back to the count it had before the fill, so the fill cannot make the
    // block larger than the buffer.
    block.classes.resize(classes);
    // Everything up to the last class count goes back; the block's unused last word stays.
    const std::vector<std::uint8_t> bytes = EncodeFreqTable(block);
    std::copy_n(bytes.begin(), std::min(bytes.size() - 4, data.size()), data.begin());
    const HRESULT written = store.WriteBuffer();
    // A failed write is reported only when the fill itself returned 0; otherwise the fill's result
    // wins.
    if (FAILED(written) && result == 0) return written;
    return result;
}
