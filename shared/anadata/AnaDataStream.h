// The record store's stream as both its writer (the SDK) and a client that hands the SDK a
// request (the graph controls) use it: the 28-byte header, the 16-byte record heads and the
// first record's bytes over a stream on global memory. The byte layout is AnaDataRecord.h's.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "anadata/AnaDataRecord.h"
#include "com/objidl.h"
#include "com/ptr.h"

namespace qel::anadata {

class CAnaDataStream {
public:
    CAnaDataStream(std::uint32_t dataSize);
    virtual ~CAnaDataStream();
    CAnaDataStream(const CAnaDataStream&) = delete;
    CAnaDataStream& operator=(const CAnaDataStream&) = delete;

    IStream* Stream() const { return stream_; }
    const StreamHeader& Header() const { return header_; }
    std::uint32_t DataSize() const { return header_.dataSize; }

    HRESULT Seek(std::uint32_t offset);
    // Exactly size bytes at the current position; E_FAIL otherwise.
    HRESULT Read(void* buffer, std::uint32_t size);
    HRESULT Write(const void* buffer, std::uint32_t size);
    HRESULT ReadHeader();
    HRESULT WriteHeader();
    // A zero head when the head cannot be read.
    RecordHead ReadHead(std::uint32_t offset);
    HRESULT WriteRecordHead(const RecordHead& head);
    // Keeps the stream and reads its header; reads the first record when the header names
    // one whose head and data the stream really holds.
    HRESULT Open(IStream* stream);
    // Keeps the stream and writes a cleared header to it.
    HRESULT AttachNew(IStream* stream);
    // The data part of the record read by Open (empty without one).
    std::span<std::uint8_t> GetBuffer();
    // Writes head and data back at the first-record offset.
    HRESULT WriteBuffer();
    HRESULT SetStreamSize(std::uint32_t size);
    // The IR-values stream for these values.
    HRESULT WriteArray(std::span<const AnaDataValue> values);
    void Detach();

protected:
    CComPtr<IStream> stream_;
    StreamHeader header_;
    RecordHead firstHead_;
    RecordHead lastHead_;
    std::vector<std::uint8_t> buffer_;  // head and data
};

// The stream's size as a client's stream takes it: E_FAIL when the call fails or throws.
HRESULT ResizeStream(IStream* stream, std::uint64_t size);

}  // namespace qel::anadata
