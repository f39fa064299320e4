/*
 * Reads an analysis data stream into memory and checks it as a chain of records before keeping any
 * of it. The free helpers wrap IStream calls so that short reads and writes, failed calls and
 * thrown exceptions all become E_FAIL. ReadWholeStream copies the stream from offset 0.
 * Load(IStream*) hands that copy to Load(span), which walks the chain from the header's first
 * offset along each head's next offset and decodes every record. Only a stream that passes every
 * check replaces the header and records; a failure leaves the reader cleared.
 */
#include "anadata/AnaDataReader.h"

#include <algorithm>
#include <limits>

namespace qel::anadata {

// Loops because a stream may return fewer bytes than asked per call; a zero-byte read means the
// stream ended early, and a count above what was asked is refused so size never underflows.
HRESULT ReadExactly(IStream* stream, void* buffer, std::uint32_t size)
{
    if (!stream) return E_FAIL;
    auto* out = static_cast<std::uint8_t*>(buffer);
    try {
        while (size > 0) {
            ULONG got = 0;
            if (FAILED(stream->Read(out, size, &got)) || got == 0 || got > size) return E_FAIL;
            out += got;
            size -= got;
        }
    } catch (...) {
        return E_FAIL;
    }
    return S_OK;
}

// The same loop for writing; a call that writes nothing is refused rather than retried forever.
HRESULT WriteExactly(IStream* stream, const void* buffer, std::uint32_t size)
{
    if (!stream) return E_FAIL;
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    try {
        while (size > 0) {
            ULONG put = 0;
            if (FAILED(stream->Write(in, size, &put)) || put == 0 || put > size) return E_FAIL;
            in += put;
            size -= put;
        }
    } catch (...) {
        return E_FAIL;
    }
    return S_OK;
}

// Seek takes a signed LONGLONG, so an offset past its maximum is refused instead of turning
// negative.
HRESULT SeekTo(IStream* stream, std::uint64_t offset)
{
    if (!stream || offset > static_cast<std::uint64_t>(std::numeric_limits<LONGLONG>::max())) return E_FAIL;
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(offset);
    try {
        return FAILED(stream->Seek(to, STREAM_SEEK_SET, nullptr)) ? E_FAIL : S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT StreamLength(IStream* stream, std::uint64_t& size)
{
    if (!stream) return E_FAIL;
    LARGE_INTEGER zero{};
    ULARGE_INTEGER end{};
    try {
        // The seek to the end reports the size and leaves the position there, so callers must seek
        // back before reading.
        if (FAILED(stream->Seek(zero, STREAM_SEEK_END, &end))) return E_FAIL;
    } catch (...) {
        return E_FAIL;
    }
    size = end.QuadPart;
    return S_OK;
}

HRESULT ReadWholeStream(IStream* stream, std::vector<std::uint8_t>& out)
{
    out.clear();
    if (!stream) return E_POINTER;
    std::uint64_t size = 0;
    // The 4 GB cap follows from ReadExactly taking a 32-bit size.
    if (FAILED(StreamLength(stream, size)) || size > std::numeric_limits<std::uint32_t>::max()) return E_FAIL;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    // Rewinds because StreamLength left the position at the end.
    if (FAILED(SeekTo(stream, 0)) || FAILED(ReadExactly(stream, bytes.data(), static_cast<std::uint32_t>(size))))
        return E_FAIL;
    // out is filled only once every byte arrived, so on failure it stays empty.
    out = std::move(bytes);
    return S_OK;
}

void CAnaDataReader::Clear()
{
    header_ = {};
    records_.clear();
}

HRESULT CAnaDataReader::Load(IStream* stream)
{
    Clear();
    std::vector<std::uint8_t> bytes;
    const HRESULT hr = ReadWholeStream(stream, bytes);
    if (FAILED(hr)) return hr;
    return Load(bytes);
}

HRESULT CAnaDataReader::Load(std::span<const std::uint8_t> bytes)
{
    // Cleared first so that every early return leaves no header or records.
    Clear();
    StreamHeader h;
    if (!DecodeHeader(bytes, h)) return E_FAIL;
    // dataSize may exceed the 1640 bytes a record needs; only the first 1640 bytes of each slot
    // are decoded.
    if (h.headSize != kRecordHeadSize || h.dataSize < kAnaDataRecordSize) return E_FAIL;
    // An empty stream needs count, first and last all zero; a header that is only partly empty is
    // refused.
    if (h.count == 0 || h.first == 0) {
        if (h.count != 0 || h.first != 0 || h.last != 0) return E_FAIL;
        header_ = h;
        return S_OK;
    }

    // Example: dataSize 1640 gives a 1656-byte slot, so with first at 28 a second record sits at
    // 1684 or beyond and the bytes must reach at least 3340.
    const std::uint64_t slot = std::uint64_t{kRecordHeadSize} + h.dataSize;
    std::vector<AnaDataRecord> records;
    // Room for every record at once: a record is 1.7 KB, and growing the list step by step
    // would copy them over and over on every reading. The count is only believed as far as
    // the bytes can hold that many records.
    records.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(h.count, bytes.size() / slot)));
    std::uint32_t offset = h.first;
    std::uint32_t previous = 0;
    while (offset != 0) {
        // The chain ascends, so it ends; a count that runs out first is a lie as well.
        if (records.size() >= h.count) return E_FAIL;
        // Refuses an offset inside the 28-byte header or a slot running past the bytes; the sum is
        // done in 64 bits, so it cannot wrap.
        if (offset < kStreamHeaderSize || offset + slot > bytes.size()) return E_FAIL;
        RecordHead head;
        if (!DecodeHead(bytes.subspan(offset, kRecordHeadSize), head)) return E_FAIL;
        // Each head must name its own offset and point back to the record read before it, or to 0
        // for the first.
        if (head.self != offset || head.prev != previous) return E_FAIL;
        if (head.next != 0 && head.next <= offset) return E_FAIL;
        if (!DecodeRecord(bytes.subspan(offset + kRecordHeadSize, kAnaDataRecordSize), records.emplace_back()))
            return E_FAIL;
        previous = offset;
        offset = head.next;
    }
    // The walk must have found exactly count records and ended at the header's last offset.
    if (records.size() != h.count || previous != h.last) return E_FAIL;

    header_ = h;
    records_ = std::move(records);
    return S_OK;
}

const AnaDataRecord* CAnaDataReader::At(std::uint32_t index) const
{
    return index < records_.size() ? &records_[index] : nullptr;
}

const AnaDataRecord* CAnaDataReader::Find(std::int32_t id) const
{
    // Linear scan; if ids repeat, the first in chain order wins.
    for (const AnaDataRecord& r : records_)
        if (r.id == id) return &r;
    return nullptr;
}

const AnaDataRecord* CAnaDataReader::FindRecord(std::int32_t kindMask, std::int32_t number) const
{
    for (const AnaDataRecord& r : records_)
        if ((r.type & kindMask) != 0 && r.number == number) return &r;
    return nullptr;
}

}  // namespace qel::anadata
