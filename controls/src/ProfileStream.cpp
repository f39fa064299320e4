// The profile's records and its older layout, read and written field by field (several
// fields stand unaligned, and the stored text is UTF-16 whatever wchar_t is here).
#include "ProfileStream.h"

#include <algorithm>

#include "bytes/ByteCursor.h"

namespace qelprofile {

namespace {

// ---- reading the stream as it is ----------------------------------------------------------

// Reads up to size bytes; the count read, which is short only where the stream ends or
// fails.
ULONG ReadSome(IStream* stream, void* bytes, ULONG size)
{
    auto* out = static_cast<std::uint8_t*>(bytes);
    ULONG done = 0;
    while (done < size) {
        ULONG got = 0;
        const HRESULT hr = stream->Read(out + done, size - done, &got);
        if (FAILED(hr) || got == 0) break;
        done += std::min(got, size - done);
    }
    return done;
}

// Reads and drops up to n bytes; false when the stream ended first.
bool Discard(IStream* stream, std::uint64_t n)
{
    std::uint8_t scratch[16 * 1024];
    while (n > 0) {
        const ULONG piece = static_cast<ULONG>(std::min<std::uint64_t>(n, sizeof scratch));
        const ULONG got = ReadSome(stream, scratch, piece);
        n -= got;
        if (got < piece) return false;
    }
    return true;
}

// The most of a legacy block any reader here looks at: the plot block of version 2 is
// 198 bytes long; whatever a block holds beyond is read past, never kept.
constexpr std::uint32_t kLegacyBlockKept = 256;

// One item of the older layout: its 18-byte header (type at 4) and its sized block, whose
// first word counts the whole block. The block is kept up to kLegacyBlockKept bytes and
// only as far as the stream holds it. False at the end of the items: no whole header, no
// length word, or a length too small to count itself.
bool ReadLegacyItem(IStream* stream, WORD& type, std::vector<std::uint8_t>& block)
{
    std::uint8_t header[18] = {};
    if (ReadSome(stream, header, sizeof header) != sizeof header) return false;
    type = static_cast<WORD>(header[4] | (header[5] << 8));
    std::uint8_t word[4] = {};
    if (ReadSome(stream, word, sizeof word) != sizeof word) return false;
    const std::uint32_t length = qel::ByteReader(word).u32();
    if (length < sizeof word) return false;
    const std::uint32_t body = length - static_cast<std::uint32_t>(sizeof word);
    const std::uint32_t kept = std::min(body, kLegacyBlockKept - static_cast<std::uint32_t>(sizeof word));
    block.assign(word, word + sizeof word);
    block.resize(sizeof word + kept);
    const ULONG got = ReadSome(stream, block.data() + sizeof word, kept);
    block.resize(sizeof word + got);
    if (got == kept) Discard(stream, body - kept);
    return true;
}

HRESULT ReadWord(IStream* stream, std::uint32_t& value)
{
    std::uint8_t word[4] = {};
    ULONG got = 0;
    const HRESULT hr = stream->Read(word, sizeof word, &got);
    if (FAILED(hr)) return hr;
    if (got != sizeof word && ReadSome(stream, word + got, sizeof word - got) + got != sizeof word) return E_FAIL;
    value = qel::ByteReader(word).u32();
    return S_OK;
}

// A field of a legacy block at its offset, when the block holds it whole.
std::optional<LONG> I32At(std::span<const std::uint8_t> block, std::size_t offset)
{
    if (block.size() < offset + 4) return std::nullopt;
    return static_cast<LONG>(qel::ByteReader(block.subspan(offset, 4)).i32());
}

std::optional<COLORREF> ColorAt(std::span<const std::uint8_t> block, std::size_t offset)
{
    if (block.size() < offset + 4) return std::nullopt;
    return static_cast<COLORREF>(qel::ByteReader(block.subspan(offset, 4)).u32());
}

}  // namespace

// ---- the archive's records -------------------------------------------------------------------

std::vector<std::uint8_t> IdentifiersRecord(const Identifiers& ids)
{
    QelRecordWriter writer(kIdentifiersTag, 1);
    writer.out().i32(ids.irIdentifier);
    writer.out().i32(ids.identifier);
    return writer.bytes();
}

bool ReadIdentifiersRecord(const QelRecord& record, Identifiers& ids)
{
    if (record.version < 1) return false;
    qel::ByteReader in = record.fields();
    Identifiers read;
    read.irIdentifier = in.i32();
    read.identifier = in.i32();
    if (in.failed()) throw CQelArchiveError{36, "record 1000 is shorter than its 28 bytes"};
    ids = read;
    return true;
}

std::vector<std::uint8_t> LineRecord(const LineRecordFields& line)
{
    QelRecordWriter writer(kLineTag, kLineVersion);
    qel::ByteWriter& out = writer.out();
    out.u32(line.color);
    out.i32(line.style);
    out.i32(line.active);
    out.i32(line.reversed);
    out.i32(line.key);
    return writer.bytes();
}

std::optional<LineRecordFields> ReadLineRecord(const QelRecord& record)
{
    if (record.version < 1) return std::nullopt;
    qel::ByteReader in = record.fields();
    LineRecordFields line;
    line.color = in.u32();
    line.style = in.i32();
    line.active = in.i32();
    line.reversed = in.i32();
    if (record.version >= 2) line.key = in.i32();
    if (in.failed()) throw CQelArchiveError{36, "record 1003 is shorter than the fields of its version"};
    // Without a key the appearance belongs to no line.
    if (record.version < 2) return std::nullopt;
    return line;
}

std::vector<std::uint8_t> MarkerRecord(DWORD tag) { return QelRecordWriter(tag, 0).bytes(); }

// ---- the older layout --------------------------------------------------------------------------

std::optional<LegacyLine> ParseLegacyLine(std::span<const std::uint8_t> block)
{
    const std::optional<LONG> version = I32At(block, 4);
    if (!version || *version < 1) return std::nullopt;
    LegacyLine line;
    line.reversed = I32At(block, 8);
    line.color = ColorAt(block, 12);
    line.style = I32At(block, 20);
    line.active = I32At(block, 24);
    return line;
}

HRESULT ReadLegacyStream(IStream* stream, LegacyVisitor& visitor)
{
    if (!stream) return E_POINTER;
    std::uint32_t version = 0;
    HRESULT hr = ReadWord(stream, version);
    if (FAILED(hr)) return hr;
    if (version > kLegacyMaxVersion) return E_FAIL;
    std::uint32_t cx = 0, cy = 0, irIdentifier = 0;
    if (FAILED(ReadWord(stream, cx)) || FAILED(ReadWord(stream, cy)) || FAILED(ReadWord(stream, irIdentifier)))
        return E_FAIL;
    LegacyHead head;
    head.version = version;
    head.extentWidth = static_cast<LONG>(cx);
    head.extentHeight = static_cast<LONG>(cy);
    head.irIdentifier = static_cast<LONG>(irIdentifier);
    visitor.Head(head);

    int lines = 0;
    WORD type = 0;
    std::vector<std::uint8_t> block;
    while (ReadLegacyItem(stream, type, block)) {
        if (type == kLegacyPlotType) {
            visitor.Plot(block);
        } else if (type == kLegacyLineType) {
            const int n = lines++;
            if (const std::optional<LegacyLine> line = ParseLegacyLine(block)) visitor.Line(n, *line);
        }
    }
    return S_OK;
}

}  // namespace qelprofile
