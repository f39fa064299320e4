/*
 * Keeps a client's IStream attached and reads or rewrites its header and records in place. Open
 * reads the header and, when the stream really holds the first record, copies that record's head
 * and data into a buffer. Callers edit the buffer through GetBuffer and store it back with
 * WriteBuffer. WriteHeader takes the header's first and last offsets from the cached first and
 * last heads, AttachNew starts a stream with an empty header, and WriteArray replaces the whole
 * content with an IR-values stream.
 */
#include "anadata/AnaDataStream.h"

#include <limits>

#include "anadata/AnaDataReader.h"

namespace qel::anadata {

// Streams come from clients: a failing or throwing call is an E_FAIL like any other.
HRESULT ResizeStream(IStream* stream, std::uint64_t size)
{
    // Callers check stream_ for null before calling this.
    ULARGE_INTEGER n{};
    n.QuadPart = size;
    try {
        return FAILED(stream->SetSize(n)) ? E_FAIL : S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

CAnaDataStream::CAnaDataStream(std::uint32_t dataSize)
{
    // The head size is fixed at 16; the other header fields stay zero until they are read or
    // written.
    header_.headSize = kRecordHeadSize;
    header_.dataSize = dataSize;
}

CAnaDataStream::~CAnaDataStream() = default;

void CAnaDataStream::Detach()
{
    stream_ = nullptr;
    buffer_.clear();
}

HRESULT CAnaDataStream::Seek(std::uint32_t offset)
{
    return SeekTo(stream_, offset);
}

HRESULT CAnaDataStream::Read(void* buffer, std::uint32_t size)
{
    return ReadExactly(stream_, buffer, size);
}

HRESULT CAnaDataStream::Write(const void* buffer, std::uint32_t size)
{
    return WriteExactly(stream_, buffer, size);
}

HRESULT CAnaDataStream::ReadHeader()
{
    std::array<std::uint8_t, kStreamHeaderSize> bytes{};
    if (FAILED(Seek(0)) || FAILED(Read(bytes.data(), kStreamHeaderSize))) return E_FAIL;
    // Cannot fail here, because exactly 28 bytes were read.
    DecodeHeader(bytes, header_);
    return S_OK;
}

HRESULT CAnaDataStream::WriteHeader()
{
    if (!stream_) return E_FAIL;
    // The header's first and last offsets follow the cached heads, so those must be set before
    // writing.
    header_.first = firstHead_.self;
    header_.last = lastHead_.self;
    const auto bytes = EncodeHeader(header_);
    if (FAILED(Seek(0))) return E_FAIL;
    return Write(bytes.data(), kStreamHeaderSize);
}

RecordHead CAnaDataStream::ReadHead(std::uint32_t offset)
{
    std::array<std::uint8_t, kRecordHeadSize> bytes{};
    RecordHead head;
    // A failed read yields an all-zero head, and WriteRecordHead treats its self of 0 as no
    // record.
    if (FAILED(Seek(offset)) || FAILED(Read(bytes.data(), kRecordHeadSize))) return {};
    DecodeHead(bytes, head);
    return head;
}

HRESULT CAnaDataStream::WriteRecordHead(const RecordHead& head)
{
    if (head.self == 0) return S_OK;
    const auto bytes = EncodeHead(head);
    if (FAILED(Seek(head.self))) return E_FAIL;
    return Write(bytes.data(), kRecordHeadSize);
}

HRESULT CAnaDataStream::Open(IStream* stream)
{
    Detach();
    firstHead_ = lastHead_ = {};
    if (!stream) return E_FAIL;
    stream_ = stream;
    if (FAILED(ReadHeader())) return E_FAIL;
    // A stream without records is opened with no buffer, and GetBuffer then returns an empty span.
    if (header_.headSize == 0 || header_.dataSize == 0 || header_.first == 0) return S_OK;
    // The client wrote this header: take a record only when the stream really holds it.
    std::uint64_t size = 0;
    if (FAILED(StreamLength(stream_, size))) return E_FAIL;
    // Computed in 64 bits so that header values cannot wrap. Example: first at 28 with dataSize
    // 1640 needs a stream of at least 1684 bytes.
    const std::uint64_t end = std::uint64_t{header_.first} + kRecordHeadSize + header_.dataSize;
    if (header_.headSize != kRecordHeadSize || end > size) return S_OK;
    std::vector<std::uint8_t> buffer(kRecordHeadSize + std::size_t{header_.dataSize});
    if (FAILED(Seek(header_.first)) || FAILED(Read(buffer.data(), static_cast<std::uint32_t>(buffer.size()))))
        return E_FAIL;
    // The buffer starts with the 16-byte head, which is decoded into firstHead_.
    DecodeHead(buffer, firstHead_);
    buffer_ = std::move(buffer);
    return S_OK;
}

HRESULT CAnaDataStream::AttachNew(IStream* stream)
{
    Detach();
    stream_ = stream;
    header_ = {};
    firstHead_ = lastHead_ = {};
    return WriteHeader();
}

std::span<std::uint8_t> CAnaDataStream::GetBuffer()
{
    if (buffer_.size() <= kRecordHeadSize) return {};
    // Skips the 16-byte head, leaving only the record's data.
    return std::span<std::uint8_t>(buffer_).subspan(kRecordHeadSize);
}

HRESULT CAnaDataStream::WriteBuffer()
{
    if (buffer_.empty() || !stream_) return E_FAIL;
    // Writes the head and the data back together at the first record's offset.
    if (FAILED(Seek(header_.first))) return E_FAIL;
    return Write(buffer_.data(), static_cast<std::uint32_t>(buffer_.size()));
}

HRESULT CAnaDataStream::SetStreamSize(std::uint32_t size)
{
    if (!stream_) return E_FAIL;
    header_.streamSize = size;
    if (FAILED(ResizeStream(stream_, size))) return E_FAIL;
    return WriteHeader();
}

HRESULT CAnaDataStream::WriteArray(std::span<const AnaDataValue> values)
{
    if (!stream_ || FAILED(ReadHeader())) return E_FAIL;
    // Keeps 36 + 16 x n within 32 bits for the size and the Write call below.
    if (values.size() > (std::numeric_limits<std::uint32_t>::max() - 36) / 16) return E_INVALIDARG;
    const std::vector<std::uint8_t> bytes = EncodeIrValues(values);
    DecodeHeader(bytes, header_);
    // This is 28 when there are values and 0 otherwise, matching the header EncodeIrValues built.
    firstHead_.self = lastHead_.self = header_.first;
    if (FAILED(ResizeStream(stream_, bytes.size())) || FAILED(Seek(0))) return E_FAIL;
    return Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

}  // namespace qel::anadata
