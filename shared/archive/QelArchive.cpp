#include "archive/QelArchive.h"

#include <algorithm>
#include <array>
#include <limits>
#include <new>

#include <zlib.h>

#include "QelError.h"

namespace {

using qel::ByteReader;
using qel::ByteWriter;

constexpr std::size_t kHeaderBytes = 10;
constexpr std::size_t kRecordHeadBytes = 20;
constexpr std::size_t kZInfoBytes = 32;
constexpr std::size_t kInitialCapacity = 200000;
// The compressed bytes arrive in pieces of this size, so that memory grows with what the
// target really delivers, not with what a damaged size claims.
constexpr std::size_t kReadPiece = 64 * 1024;
constexpr std::uint8_t kTag[4] = {'W', 'R', 'O', 'M'};
constexpr DWORD kZlibMethod = 1;
constexpr int kCompressionLevel = 9;

// The archive's one way out for bytes that break a rule of the format: code 36 and the
// rule, in the format's words.
[[noreturn]] void Corrupt(const char* rule) { throw CQelArchiveError{QERR_ARCHIVE_FORMAT, rule}; }

// Use out of turn: the archive reads or writes nothing.
[[noreturn]] void Misuse(const char* what) { throw CQelArchiveError{QERR_FAILED, what}; }

// A record header: u16 kind, the tag "WROM", u32 payload length, little-endian. Built on
// the stack, since every record written makes one.
std::array<std::uint8_t, kHeaderBytes> MakeHeader(WORD kind, DWORD length)
{
    return {static_cast<std::uint8_t>(kind),         static_cast<std::uint8_t>(kind >> 8),
            kTag[0],                                 kTag[1],
            kTag[2],                                 kTag[3],
            static_cast<std::uint8_t>(length),       static_cast<std::uint8_t>(length >> 8),
            static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
}

void PutHeader(ByteWriter& out, WORD kind, DWORD length) { out.bytes(MakeHeader(kind, length)); }

struct Header {
    WORD kind = 0;
    bool tagged = false;  // carries "WROM"
    DWORD length = 0;
};

Header ParseHeader(std::span<const std::uint8_t> bytes)
{
    ByteReader r(bytes);
    Header h;
    h.kind = r.u16();
    const auto tag = r.bytes(4);
    h.tagged = tag.size() == 4 && std::equal(tag.begin(), tag.end(), kTag);
    h.length = r.u32();
    return h;
}

// Target stream calls never let an exception through: a stream that throws has failed.
HRESULT SafeRead(IStream* s, void* p, ULONG n, ULONG* got)
{
    *got = 0;
    try {
        return s->Read(p, n, got);
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT SafeWrite(IStream* s, const void* p, ULONG n, ULONG* written)
{
    *written = 0;
    try {
        return s->Write(p, n, written);
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT SafeSeek(IStream* s, LONGLONG move, DWORD origin)
{
    LARGE_INTEGER li;
    li.QuadPart = move;
    try {
        return s->Seek(li, origin, nullptr);
    } catch (...) {
        return E_FAIL;
    }
}

// Reads up to n bytes, accepting a stream that delivers them in several calls. Returns
// how many arrived; fewer than n means the stream failed or ended.
std::size_t ReadUpTo(IStream* s, std::uint8_t* p, std::size_t n)
{
    std::size_t done = 0;
    while (done < n) {
        const ULONG ask = static_cast<ULONG>(std::min<std::size_t>(n - done, std::numeric_limits<LONG>::max()));
        ULONG got = 0;
        const HRESULT hr = SafeRead(s, p + done, ask, &got);
        got = std::min(got, ask);
        done += got;
        if (FAILED(hr) || got == 0) break;
    }
    return done;
}

void ReadExact(IStream* s, std::uint8_t* p, std::size_t n, const char* rule)
{
    if (ReadUpTo(s, p, n) != n) Corrupt(rule);
}

}  // namespace

// QelRecord

qel::ByteReader QelRecord::fields() const
{
    if (bytes.size() < kRecordHeadBytes) {
        ByteReader failed;
        failed.fail();
        return failed;
    }
    return ByteReader(bytes.subspan(kRecordHeadBytes));
}

// QelRecordWriter

QelRecordWriter::QelRecordWriter(DWORD tag, DWORD version, DWORD reserved1, DWORD reserved2)
{
    out_.u32(0);  // the size, filled in by bytes()
    out_.u32(tag);
    out_.u32(version);
    out_.u32(reserved1);
    out_.u32(reserved2);
}

std::vector<std::uint8_t> QelRecordWriter::bytes()
{
    out_.patchU32(0, static_cast<std::uint32_t>(out_.size()));
    return out_.data();
}

// CQelArchive

struct CQelArchive::Impl {
    bool storing = false;
    bool attached = false;
    bool finished = false;
    bool compressed = false;  // the stream read began with a compressed container head
    IStream* target = nullptr;  // borrowed
    // The uncompressed archive: collected while storing, decompressed while loading.
    std::vector<std::uint8_t> data;
    std::size_t readPos = 0;
    // The record handed out for a begin or end header.
    std::array<std::uint8_t, kRecordHeadBytes> pseudo{};

    void RequireWritable() const
    {
        if (!storing) Misuse("a loading archive is not written to");
        if (!attached) Misuse("the archive is not attached");
        if (finished) Misuse("the archive is finished");
    }

    void RequireReadable() const
    {
        if (storing) Misuse("a storing archive is not read from");
        if (!attached) Misuse("the archive is not attached");
    }

    void Append(std::span<const std::uint8_t> head, std::span<const std::uint8_t> body)
    {
        const std::size_t n = head.size() + body.size();
        // An archive holds at most kArchiveMaxBytes, so that every archive written can be read.
        if (n > qel::kArchiveMaxBytes - data.size()) Corrupt("an archive holds at most 1 GiB");
        try {
            data.insert(data.end(), head.begin(), head.end());
            data.insert(data.end(), body.begin(), body.end());
        } catch (const std::bad_alloc&) {
            Corrupt("the archive cannot grow");
        }
    }

    QelRecord Pseudo(DWORD tag)
    {
        // {20, tag, 0, 0, 0}, little-endian; the tag is 100 or 101.
        pseudo.fill(0);
        pseudo[0] = static_cast<std::uint8_t>(kRecordHeadBytes);
        pseudo[4] = static_cast<std::uint8_t>(tag);
        QelRecord r;
        r.bytes = pseudo;
        r.size = kRecordHeadBytes;
        r.tag = tag;
        return r;
    }

    bool AttachForLoading(IStream* stream);
};

CQelArchive::CQelArchive(bool bStoring, const char* /*name: not stored, not written*/) : impl_(std::make_unique<Impl>())
{
    impl_->storing = bStoring;
}

CQelArchive::~CQelArchive() = default;

bool CQelArchive::IsStoring() const { return impl_->storing; }

bool CQelArchive::Attach(IStream* target)
{
    if (impl_->attached) Misuse("the archive is attached already");
    if (target == nullptr) return false;
    if (impl_->storing) {
        impl_->target = target;
        impl_->attached = true;
        impl_->data.clear();
        impl_->data.reserve(kInitialCapacity);
        return true;
    }
    return impl_->AttachForLoading(target);
}

bool CQelArchive::Impl::AttachForLoading(IStream* stream)
{
    // A look at the first header decides between an archive and something else; the
    // stream goes back to where it was either way.
    std::uint8_t peek[kHeaderBytes];
    const std::size_t got = ReadUpTo(stream, peek, sizeof peek);
    if (got != 0 && FAILED(SafeSeek(stream, -static_cast<LONGLONG>(got), STREAM_SEEK_CUR)))
        Corrupt("the stream goes back to the archive's start");
    if (got != sizeof peek) return false;
    const Header first = ParseHeader(peek);
    if (!first.tagged) return false;
    compressed = first.kind == REC_ZBLOCK;
    // An archive is stored only in compressed form.
    if (!compressed) Corrupt("an archive begins with a compressed container head");

    std::uint8_t headBytes[kHeaderBytes];
    ReadExact(stream, headBytes, sizeof headBytes, "the container head is 10 bytes");
    // The head announces exactly the 32-byte information record.
    if (ParseHeader(headBytes).length != kZInfoBytes) Corrupt("the container head announces 32 bytes");

    std::uint8_t infoBytes[kZInfoBytes];
    ReadExact(stream, infoBytes, sizeof infoBytes, "the information record is 32 bytes");
    ByteReader info(infoBytes);
    const DWORD infoSize = info.u32();
    const DWORD infoTag = info.u32();
    info.skip(12);  // version and reserved words
    const DWORD method = info.u32();
    const DWORD compressedSize = info.u32();
    const DWORD uncompressedSize = info.u32();
    if (infoSize != kZInfoBytes) Corrupt("the information record is 32 bytes");
    if (infoTag != TAG_ZINFO) Corrupt("the information record has tag 108");
    if (method != kZlibMethod) Corrupt("the container is compressed by method 1");
    if (compressedSize == 0) Corrupt("the compressed bytes are one zlib stream");
    if (compressedSize > compressBound(qel::kArchiveMaxBytes)) Corrupt("an archive holds at most 1 GiB");
    if (uncompressedSize == 0) Corrupt("an archive holds at least one byte");
    if (uncompressedSize > qel::kArchiveMaxBytes) Corrupt("an archive holds at most 1 GiB");
    // zlib cannot expand its input more than kZlibMaxRatio-fold.
    if (std::uint64_t{uncompressedSize} > std::uint64_t{compressedSize} * qel::kZlibMaxRatio)
        Corrupt("the uncompressed size is within zlib's reach");

    std::vector<std::uint8_t> packed;
    try {
        while (packed.size() < compressedSize) {
            const std::size_t piece = std::min<std::size_t>(kReadPiece, compressedSize - packed.size());
            const std::size_t before = packed.size();
            packed.resize(before + piece);
            if (ReadUpTo(stream, packed.data() + before, piece) != piece)
                Corrupt("the compressed bytes are all in the stream");
        }
    } catch (const std::bad_alloc&) {
        Corrupt("the archive cannot grow");
    }

    std::vector<std::uint8_t> plain;
    try {
        plain.resize(uncompressedSize);
    } catch (const std::bad_alloc&) {
        Corrupt("the archive cannot grow");
    }
    uLongf plainSize = uncompressedSize;
    uLong packedSize = compressedSize;
    const int z = uncompress2(plain.data(), &plainSize, packed.data(), &packedSize);
    // The compressed bytes are exactly one zlib stream that inflates to the declared size.
    if (z != Z_OK || plainSize != uncompressedSize || packedSize != compressedSize)
        Corrupt("the compressed bytes inflate to the declared size");

    std::uint8_t endBytes[kHeaderBytes];
    ReadExact(stream, endBytes, sizeof endBytes, "the container ends with an end header");
    const Header end = ParseHeader(endBytes);
    if (end.kind != REC_ZEND || !end.tagged || end.length != 0) Corrupt("the container ends with an end header");

    data = std::move(plain);
    readPos = 0;
    target = stream;
    attached = true;
    return true;
}

void CQelArchive::WriteBeginObject()
{
    impl_->RequireWritable();
    impl_->Append(MakeHeader(REC_BEGIN, 0), {});
}

void CQelArchive::WriteEndObject()
{
    impl_->RequireWritable();
    impl_->Append(MakeHeader(REC_END, 0), {});
}

void CQelArchive::WriteRecord(std::span<const std::uint8_t> record)
{
    impl_->RequireWritable();
    // A data record is at least its 20-byte common head, and its first word is its size.
    if (record.size() < kRecordHeadBytes) Corrupt("a data record is at least 20 bytes");
    if (record.size() > qel::kArchiveMaxBytes) Corrupt("an archive holds at most 1 GiB");
    if (ByteReader(record).u32() != record.size()) Corrupt("a record's size word equals its length");
    impl_->Append(MakeHeader(REC_DATA, static_cast<DWORD>(record.size())), record);
}

std::vector<std::uint8_t> qel::PackArchive(std::span<const std::uint8_t> plain)
{
    if (plain.empty()) Corrupt("an archive holds at least one byte");
    if (plain.size() > qel::kArchiveMaxBytes) Corrupt("an archive holds at most 1 GiB");

    const uLong bound = compressBound(static_cast<uLong>(plain.size()));
    std::vector<std::uint8_t> container;
    uLongf packedSize = bound;
    try {
        container.resize(kHeaderBytes + kZInfoBytes + bound + kHeaderBytes);
    } catch (const std::bad_alloc&) {
        Corrupt("the archive cannot grow");
    }
    std::uint8_t* packed = container.data() + kHeaderBytes + kZInfoBytes;
    if (compress2(packed, &packedSize, plain.data(), static_cast<uLong>(plain.size()), kCompressionLevel) != Z_OK)
        Corrupt("the archive compresses");

    ByteWriter front;
    PutHeader(front, REC_ZBLOCK, kZInfoBytes);
    front.u32(kZInfoBytes);
    front.u32(TAG_ZINFO);
    front.u32(1);  // version
    front.u32(0);
    front.u32(0);
    front.u32(kZlibMethod);
    front.u32(static_cast<std::uint32_t>(packedSize));
    front.u32(static_cast<std::uint32_t>(plain.size()));
    std::copy(front.data().begin(), front.data().end(), container.begin());
    ByteWriter back;
    PutHeader(back, REC_ZEND, 0);
    std::copy(back.data().begin(), back.data().end(), packed + packedSize);
    container.resize(kHeaderBytes + kZInfoBytes + packedSize + kHeaderBytes);
    return container;
}

void CQelArchive::Finish()
{
    impl_->RequireWritable();
    impl_->finished = true;
    std::vector<std::uint8_t>& plain = impl_->data;
    const std::vector<std::uint8_t> container = qel::PackArchive(plain);

    // One write of the whole container, so that a target sees all of it or a failure.
    ULONG written = 0;
    const HRESULT hr = SafeWrite(impl_->target, container.data(), static_cast<ULONG>(container.size()), &written);
    if (FAILED(hr) || written != container.size()) Corrupt("the container is written whole");

    plain.clear();
    plain.shrink_to_fit();
}

QelRecord CQelArchive::ReadRecord(bool bFirst)
{
    impl_->RequireReadable();
    const std::vector<std::uint8_t>& data = impl_->data;
    for (;;) {
        std::size_t& pos = impl_->readPos;
        if (data.size() - pos < kHeaderBytes) Corrupt("a record header is 10 bytes");
        const Header h = ParseHeader(std::span(data).subspan(pos, kHeaderBytes));
        if (!h.tagged) Corrupt("every header carries the tag WROM");
        pos += kHeaderBytes;
        switch (h.kind) {
        case REC_BEGIN:
        case REC_END:
            // Begin and end headers carry no payload.
            if (h.length != 0) Corrupt("begin and end headers carry no payload");
            if (h.kind == REC_BEGIN && bFirst) continue;
            return impl_->Pseudo(h.kind == REC_BEGIN ? TAG_BEGIN : TAG_END);
        case REC_DATA: {
            if (h.length < kRecordHeadBytes) Corrupt("a data record is at least 20 bytes");
            if (h.length > data.size() - pos) Corrupt("a data record lies inside the archive");
            QelRecord r;
            r.bytes = std::span(data).subspan(pos, h.length);
            ByteReader head(r.bytes);
            r.size = head.u32();
            r.tag = head.u32();
            r.version = head.u32();
            r.reserved1 = head.u32();
            r.reserved2 = head.u32();
            if (r.size != h.length) Corrupt("a record's size word equals its length");
            pos += h.length;
            return r;
        }
        default:
            // Inside an archive only begin, end and data headers stand; a nested container
            // head is as foreign as an unknown kind.
            Corrupt("a header inside an archive is a begin, an end or a data header");
        }
    }
}

void CQelArchive::SkipObject()
{
    impl_->RequireReadable();
    // Counted, not recursive: however deep the nesting, the walk ends at the record that
    // closes the object or at the archive's end (a short read throws).
    std::size_t depth = 0;
    for (;;) {
        const QelRecord r = ReadRecord(false);
        if (r.tag == TAG_BEGIN) {
            ++depth;
        } else if (r.tag == TAG_END) {
            if (depth == 0) return;
            --depth;
        }
    }
}

// Shared records

namespace qel {

namespace {

constexpr std::size_t kStringFixed = kRecordHeadBytes + 2;  // head and the closing 0
constexpr std::size_t kRectBytes = 40;
constexpr std::size_t kPointBytes = 32;

}  // namespace

std::vector<std::uint8_t> CStringRecord::Bytes() const
{
    if (text_.size() > (kArchiveMaxBytes - kStringFixed) / 2) Corrupt("an archive holds at most 1 GiB");
    QelRecordWriter w(TAG_STRING, 1);
    w.out().wideChars(text_);
    w.out().u16(0);
    return w.bytes();
}

CStringRecord CStringRecord::FromRecord(const QelRecord& record)
{
    if (record.tag != TAG_STRING) Corrupt("a text record has tag 103");
    // A text record is 2n + 22 bytes: n is taken from the size, not found by a search.
    if (record.bytes.size() < kStringFixed || (record.bytes.size() - kStringFixed) % 2 != 0)
        Corrupt("a text record is 2n + 22 bytes");
    const std::size_t units = (record.bytes.size() - kStringFixed) / 2;
    ByteReader fields = record.fields();
    std::u16string text = fields.wideChars(units);
    if (fields.failed()) Corrupt("a text record is 2n + 22 bytes");
    const auto zero = text.find(u'\0');
    if (zero != std::u16string::npos) text.resize(zero);
    return CStringRecord(std::move(text));
}

std::vector<std::uint8_t> MakeRectRecord(const RECT& rect)
{
    QelRecordWriter w(TAG_RECT, 1);
    w.out().u32(1);
    w.out().i32(rect.left);
    w.out().i32(rect.top);
    w.out().i32(rect.right);
    w.out().i32(rect.bottom);
    return w.bytes();
}

RECT ReadRectRecord(const QelRecord& record)
{
    if (record.tag != TAG_RECT) Corrupt("a rectangle record has tag 105");
    // Longer records of later versions are read by the fields known here.
    if (record.bytes.size() < kRectBytes) Corrupt("a rectangle record is 40 bytes");
    ByteReader fields = record.fields();
    fields.skip(4);
    RECT rect;
    rect.left = fields.i32();
    rect.top = fields.i32();
    rect.right = fields.i32();
    rect.bottom = fields.i32();
    return rect;
}

std::vector<std::uint8_t> MakePointRecord(const POINT& point)
{
    QelRecordWriter w(TAG_POINT, 1);
    w.out().u32(1);
    w.out().i32(point.x);
    w.out().i32(point.y);
    return w.bytes();
}

POINT ReadPointRecord(const QelRecord& record)
{
    if (record.tag != TAG_POINT) Corrupt("a point record has tag 111");
    // Longer records of later versions are read by the fields known here.
    if (record.bytes.size() < kPointBytes) Corrupt("a point record is 32 bytes");
    ByteReader fields = record.fields();
    fields.skip(4);
    POINT point;
    point.x = fields.i32();
    point.y = fields.i32();
    return point;
}

}  // namespace qel
