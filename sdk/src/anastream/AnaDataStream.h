// The writer of the analysis data stream: `CAnaDataStream` reads and writes the header,
// heads and records of a stream on global memory; `CAnaDataStore` keeps the record chain
// of the analysis stream and its subscriptions. The byte layout is qel::anadata's.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <vector>

#include "anadata/AnaDataRecord.h"
#include "anadata/AnaDataStream.h"
#include "com/objidl.h"
#include "com/ptr.h"

// The stream layer is shared with the clients that build requests for the SDK.
using CAnaDataStream = qel::anadata::CAnaDataStream;

class CAnaDataStore : public CAnaDataStream {
public:
    using CookieSource = std::function<std::uint32_t()>;

    CAnaDataStore(std::uint32_t dataSize, std::uint32_t growthStep, CookieSource cookies = {});

    // Registers a new cookie and hands out a clone of the stream (made on the first
    // subscription). *pFirst tells the caller to add every analysis' record now.
    HRESULT Subscribe(IStream** ppStream, std::uint32_t* pCookie, bool* pFirst = nullptr);
    // 0, or E_FAIL for a cookie that is not registered (nothing changes then).
    HRESULT Unsubscribe(std::uint32_t cookie);
    bool HasSubscribers() const { return !subscriptions_.empty(); }

    HRESULT AddRecord(std::span<const std::uint8_t> data, std::uint32_t key);
    HRESULT AddRecord(const qel::anadata::AnaDataRecord& record);
    HRESULT RemoveRecord(std::uint32_t key);
    // Overwrites the data of the record with this key; 0 also when it is absent.
    HRESULT UpdateRecord(std::span<const std::uint8_t> data, std::uint32_t key);
    HRESULT UpdateRecord(const qel::anadata::AnaDataRecord& record);
    void Reset();

    std::uint32_t Capacity() const { return capacity_; }
    std::uint32_t SlotSize() const { return qel::anadata::kRecordHeadSize + header_.dataSize; }

private:
    HRESULT WriteLinkedHead(std::uint32_t offset);
    std::uint32_t StreamSizeFor(std::uint32_t capacity) const;

    CookieSource cookies_;
    std::map<std::uint32_t, std::uint32_t> subscriptions_;  // cookie -> use count
    std::map<std::uint32_t, std::uint32_t> chain_;          // offset -> key, chain order
    std::vector<std::uint32_t> freeSlots_;
    std::uint32_t growthStep_;
    std::uint32_t capacity_;
};

// The analysis stream behind SubscribeAnaData.
class CAnaValueStore : public CAnaDataStore {
public:
    explicit CAnaValueStore(CookieSource cookies = {})
        : CAnaDataStore(qel::anadata::kAnaDataRecordSize, 10, std::move(cookies)) {}
};

// The one-off transfers into a client's stream, each living for one call.
class CIRValueStore : public CAnaDataStore {
public:
    CIRValueStore() : CAnaDataStore(0, 1) {}
};

class CFreqTableStore : public CAnaDataStore {
public:
    CFreqTableStore() : CAnaDataStore(0, 1) {}
};

// GetAnaIRValues: writes the values into the client's stream. E_FAIL without a stream.
HRESULT WriteAnaIRValues(IStream* stream, std::span<const qel::anadata::AnaDataValue> values);

// GetAnaFreqTable: opens the client's stream, lets `fill` compute into the block and writes
// it back. A stream error is returned as it is; a stream without a readable first record,
// a block whose second word is not 100 or one too small for the classes it asks for gives
// 4 (QERR_FAILED) and `fill` is not called; otherwise `fill`'s result is returned, or E_FAIL
// when `fill` succeeded but the block could not be written back.
using FreqTableFill = std::function<LONG(qel::anadata::FreqTableBlock& block)>;
LONG FillAnaFreqTable(IStream* stream, const FreqTableFill& fill);
