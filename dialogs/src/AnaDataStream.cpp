#include "AnaDataStream.h"

#include <array>

ULONG CAnaDataReader::GetCount()
{
    if (!stream_) return 0;
    std::array<std::uint8_t, qel::anadata::kStreamHeaderSize> bytes{};
    qel::anadata::StreamHeader header;
    if (FAILED(qel::anadata::SeekTo(stream_, 0)) ||
        FAILED(qel::anadata::ReadExactly(stream_, bytes.data(), static_cast<std::uint32_t>(bytes.size()))) ||
        !qel::anadata::DecodeHeader(bytes, header))
        return 0;
    return header.count;
}

const qel::anadata::AnaDataRecord* CAnaDataReader::FindRecord(LONG id)
{
    reader_.Clear();
    if (!stream_ || FAILED(reader_.Load(stream_))) return nullptr;
    return reader_.Find(id);
}
