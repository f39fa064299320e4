// Reads the records of an analysis data stream. The stream is copied once (a client's clone
// shares memory the SDK keeps writing), then its chain is walked from the first record to
// the last; a stream whose header, heads or chain do not add up is refused as a whole.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "anadata/AnaDataRecord.h"
#include "com/objidl.h"

namespace qel::anadata {

class CAnaDataReader {
public:
    // Reads the stream from its start (its seek position is left at the end of the data).
    // S_OK, E_POINTER without a stream, E_FAIL when reading fails or the bytes are refused;
    // on failure the reader holds no records.
    HRESULT Load(IStream* stream);
    // The same from bytes already in hand.
    HRESULT Load(std::span<const std::uint8_t> bytes);
    void Clear();

    const StreamHeader& Header() const { return header_; }
    std::uint32_t Count() const { return static_cast<std::uint32_t>(records_.size()); }
    // In chain order, first to last.
    const std::vector<AnaDataRecord>& Records() const { return records_; }
    const AnaDataRecord* At(std::uint32_t index) const;
    // The record of an analysis id, or null.
    const AnaDataRecord* Find(std::int32_t id) const;
    // The first record whose kind bits share one with the mask and whose object number
    // (the number the user sees in its label) is that one, or null.
    const AnaDataRecord* FindRecord(std::int32_t kindMask, std::int32_t number) const;

private:
    StreamHeader header_;
    std::vector<AnaDataRecord> records_;
};

// Reads every byte a stream holds, from its start. E_POINTER, E_FAIL on a failed call.
HRESULT ReadWholeStream(IStream* stream, std::vector<std::uint8_t>& out);

// Exactly `size` bytes at the stream's position, however the stream cuts them into pieces.
// S_OK, or E_FAIL when a call fails, throws or the stream ends first.
HRESULT ReadExactly(IStream* stream, void* buffer, std::uint32_t size);
HRESULT WriteExactly(IStream* stream, const void* buffer, std::uint32_t size);
// Seeks from the beginning; E_FAIL when the call fails or throws.
HRESULT SeekTo(IStream* stream, std::uint64_t offset);
// The stream's size (its position moves to the end); E_FAIL when that cannot be told.
HRESULT StreamLength(IStream* stream, std::uint64_t& size);

}  // namespace qel::anadata
