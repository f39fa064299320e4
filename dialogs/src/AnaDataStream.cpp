/*
 * Carries out the dialog manager's stream reader. GetCount seeks to the start and decodes only the
 * header. Records clears and reloads the whole chain on every call, and FindRecord reloads through
 * Records before it looks up the id.
 */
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

const std::vector<qel::anadata::AnaDataRecord>& CAnaDataReader::Records()
{
    reader_.Clear();
    if (stream_) reader_.Load(stream_);  // a refused stream leaves no records
    return reader_.Records();
}

const qel::anadata::AnaDataRecord* CAnaDataReader::FindRecord(LONG id)
{
    Records();
    return reader_.Find(id);
}
