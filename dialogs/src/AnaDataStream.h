// The dialog manager's reader of the SDK's analysis data stream: the record count of the
// header, the record of one analysis, and every record in chain order.
#pragma once

#include <vector>

#include "anadata/AnaDataReader.h"
#include "com/ptr.h"

class CAnaDataReader {
public:
    // Takes its own reference to the stream (null is allowed: nothing is read).
    explicit CAnaDataReader(IStream* stream) : stream_(stream) {}

    // The record count of the stream's header, read from its start; 0 without a stream or
    // when the header cannot be read.
    ULONG GetCount();
    // The record of that analysis id, walked along the record chain from the first; null
    // when the id is not in the chain or the stream cannot be read or does not add up.
    // It stays valid until the next call.
    const qel::anadata::AnaDataRecord* FindRecord(LONG id);
    // Every record, walked along the chain from the first, read again from the start; empty
    // without a stream or when the stream cannot be read or does not add up. It stays valid
    // until the next call.
    const std::vector<qel::anadata::AnaDataRecord>& Records();

private:
    CComPtr<IStream> stream_;
    qel::anadata::CAnaDataReader reader_;
};
