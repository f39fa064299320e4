// A client's subscription to an SDK object's analysis data: the stream the SDK keeps up to
// date with one record per measurement, read on demand. The walk and the search work on the
// last reading, so one reading serves a whole update however many rows it writes.
#pragma once

#include <vector>

#include "anadata/AnaDataReader.h"
#include "com/ptr.h"

struct IQelAnalysis3;

namespace qel::anadata {

class CAnaDataSubscription {
public:
    CAnaDataSubscription() = default;
    ~CAnaDataSubscription();
    CAnaDataSubscription(const CAnaDataSubscription&) = delete;
    CAnaDataSubscription& operator=(const CAnaDataSubscription&) = delete;

    // Subscribes through the object's IQelAnalysis3 (ending a subscription held before).
    // E_POINTER for null, E_NOINTERFACE without the interface, or the SDK's failure; the
    // subscription is then empty.
    HRESULT Subscribe(IUnknown* sdk);
    // Ends the subscription and drops the last reading; failures of the SDK are passed over.
    void Unsubscribe();
    bool IsSubscribed() const { return stream_ != nullptr; }

    // Reads the records as the SDK holds them now (the whole stream, once). Without a subscription, or when the
    // stream cannot be read or does not add up, the reading is empty and E_FAIL returned.
    HRESULT Read();

    // The last reading, in stream order.
    const std::vector<AnaDataRecord>& Records() const { return reader_.Records(); }
    // Stream-order walk over the last reading: null past the last record. A new reading
    // starts the walk again; Next without First begins at the first record.
    const AnaDataRecord* First();
    const AnaDataRecord* Next();
    // The first record of the last reading with that measurement id, or null.
    const AnaDataRecord* Find(LONG id) const { return reader_.Find(id); }
    // The first record of the last reading of a kind in the mask with that object number.
    const AnaDataRecord* FindRecord(LONG kindMask, LONG number) const { return reader_.FindRecord(kindMask, number); }

private:
    CComPtr<IQelAnalysis3> analysis_;
    CComPtr<IStream> stream_;
    LONG cookie_ = 0;
    CAnaDataReader reader_;
    std::size_t cursor_ = 0;
};

}  // namespace qel::anadata
