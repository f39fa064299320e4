/*
 * Holds one COM IPicture, draws it and stores it in an archive. LoadFile reads the whole file into
 * memory, wraps it with StreamOver and passes it to LoadStream, which calls OleLoadPicture. Every
 * failure path returns through Failed, so the holder's LoadFailure rule decides whether the old
 * picture survives. Draw sizes its target from NaturalPixels and FitRect before calling
 * IPicture::Render. Write gets the bytes back through SaveAsFile and PictureRecord, and Read loads
 * them from record 1001 through the same StreamOver and LoadStream path.
 */
#include "PictureHolder.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "com/objidl.h"
#include "win/file.h"
#include "win/memory.h"
#include "win/text.h"

namespace {

// The bytes in a new stream over movable global memory that the stream frees; null when
// they do not fit one.
CComPtr<IStream> StreamOver(const std::uint8_t* bytes, std::size_t size)
{
    // The size must fit a LONG, the type of the size LoadFile later passes to LoadStream.
    if (size > static_cast<std::size_t>(std::numeric_limits<LONG>::max())) return nullptr;
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!block) return nullptr;
    // A zero-size block is neither locked nor copied into, so the stream starts empty.
    if (size) {
        void* p = GlobalLock(block);
        if (!p) {
            GlobalFree(block);
            return nullptr;
        }
        std::memcpy(p, bytes, size);
        GlobalUnlock(block);
    }
    CComPtr<IStream> stream;
    // With TRUE the stream frees the block when it is released; the block is freed here only when
    // no stream was made.
    if (FAILED(CreateStreamOnHGlobal(block, TRUE, &stream))) {
        GlobalFree(block);
        return nullptr;
    }
    return stream;
}

// The picture's file bytes as SaveAsFile gives them, through a stream over new global
// memory; false when any step fails.
bool PictureBytes(IPicture* picture, std::vector<std::uint8_t>& bytes)
{
    CComPtr<IStream> stream;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) return false;
    LONG size = 0;
    // A negative size is refused so that the comparison and copy below never get a negative count.
    if (FAILED(picture->SaveAsFile(stream, FALSE, &size)) || size < 0) return false;
    HGLOBAL block = nullptr;
    if (FAILED(GetHGlobalFromStream(stream, &block)) || !block) return false;
    // The block may be larger than what was written; only size bytes are taken, and a smaller
    // block refuses.
    if (GlobalSize(block) < static_cast<SIZE_T>(size)) return false;
    const auto* p = static_cast<const std::uint8_t*>(GlobalLock(block));
    if (!p && size) return false;
    bytes.assign(p, p + size);
    GlobalUnlock(block);
    return true;
}

}  // namespace

bool CPictureHolder::Failed()
{
    // Only a kDropOnFailure holder forgets its picture. Returning false lets every caller write
    // return Failed().
    if (m_onFailure == kDropOnFailure) m_spPicture.Release();
    return false;
}

bool CPictureHolder::LoadFile(const char16_t* path)
{
    if (!path || !*path) return Failed();
    const HANDLE file = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Failed();
    DWORD high = 0;
    const DWORD size = GetFileSize(file, &high);
    std::vector<std::uint8_t> bytes;
    // The file's size must have a zero high word and fit a LONG. A failed allocation turns into a
    // failed read rather than an exception.
    bool read = size != INVALID_FILE_SIZE && high == 0 && size <= static_cast<DWORD>(std::numeric_limits<LONG>::max());
    if (read) {
        try {
            bytes.resize(size);
        } catch (const std::bad_alloc&) {
            read = false;
        }
    }
    // An empty file skips ReadFile, and its empty stream is still passed on to LoadStream.
    if (read && size) {
        DWORD got = 0;
        read = ReadFile(file, bytes.data(), size, &got, nullptr) && got == size;
    }
    // The handle is closed on every path past CreateFileW, before the picture is loaded.
    CloseHandle(file);
    if (!read) return Failed();
    CComPtr<IStream> stream = StreamOver(bytes.data(), bytes.size());
    if (!stream) return Failed();
    return LoadStream(stream, static_cast<LONG>(bytes.size()));
}

bool CPictureHolder::LoadStream(IStream* stream, LONG size)
{
    if (!stream) return Failed();
    CComPtr<IPicture> picture;
    if (FAILED(OleLoadPicture(stream, size, FALSE, IID_IPicture, reinterpret_cast<void**>(&picture))) || !picture)
        return Failed();
    // The held picture is replaced only after OleLoadPicture succeeds.
    m_spPicture = picture;
    return true;
}

SIZE CPictureHolder::NaturalPixels(HDC dc) const
{
    if (!m_spPicture || !dc) return SIZE{0, 0};
    OLE_XSIZE_HIMETRIC w = 0;
    OLE_YSIZE_HIMETRIC h = 0;
    m_spPicture->get_Width(&w);
    m_spPicture->get_Height(&h);
    // Width and height are in HIMETRIC (0.01 mm, so 2540 to an inch). For example, 5080 at 96 dots
    // per inch gives 192 pixels.
    return SIZE{MulDiv(w, GetDeviceCaps(dc, LOGPIXELSX), 2540), MulDiv(h, GetDeviceCaps(dc, LOGPIXELSY), 2540)};
}

RECT CPictureHolder::FitRect(const RECT& rect, LONG a, LONG b, bool centre)
{
    const long long w = static_cast<long long>(rect.right) - rect.left;
    const long long h = static_cast<long long>(rect.bottom) - rect.top;
    // Example: a 200×100 rectangle and a 400:100 picture give picture 40000 > room 20000, so
    // height = 200·100/400 = 50. Centred, top is 25 and the result is {0, 25, 200, 75}.
    if (h == 0 || a <= 0 || b <= 0 || w < 0 || h < 0) return rect;
    // a / b against w / h, compared as products so that nothing is rounded.
    const long long picture = static_cast<long long>(a) * h;
    const long long room = w * b;
    if (picture > room) {
        const long long height = w * b / a;
        const long long top = centre ? (h - height) / 2 : 0;
        return RECT{0, static_cast<LONG>(top), static_cast<LONG>(w), static_cast<LONG>(top + height)};
    }
    if (picture < room) {
        const long long width = h * a / b;
        const long long left = centre ? (w - width) / 2 : 0;
        return RECT{static_cast<LONG>(left), 0, static_cast<LONG>(left + width), static_cast<LONG>(h)};
    }
    return rect;
}

bool CPictureHolder::Draw(HDC dc, const RECT& rect, unsigned flags) const
{
    if (!m_spPicture || !dc) return false;
    const SIZE natural = NaturalPixels(dc);
    RECT target = rect;
    if (flags & kFit) {
        // FitRect works relative to (0, 0), so its result is shifted back by the rectangle's
        // top-left.
        const RECT room{0, 0, rect.right - rect.left, rect.bottom - rect.top};
        const RECT fit = FitRect(room, natural.cx, natural.cy, (flags & kCentre) != 0);
        target = RECT{rect.left + fit.left, rect.top + fit.top, rect.left + fit.right, rect.top + fit.bottom};
    } else if (flags & kCentre) {
        // A picture larger than the rectangle gets negative offsets and overhangs both sides
        // equally.
        const LONG left = rect.left + (rect.right - rect.left - natural.cx) / 2;
        const LONG top = rect.top + (rect.bottom - rect.top - natural.cy) / 2;
        target = RECT{left, top, left + natural.cx, top + natural.cy};
    }
    OLE_XSIZE_HIMETRIC w = 0;
    OLE_YSIZE_HIMETRIC h = 0;
    m_spPicture->get_Width(&w);
    m_spPicture->get_Height(&h);
    // The whole picture, top-down: from its top edge (h) downwards (-h).
    return SUCCEEDED(m_spPicture->Render(dc, target.left, target.top, target.right - target.left,
                                         target.bottom - target.top, 0, h, w, -h, &rect));
}

std::vector<std::uint8_t> CPictureHolder::PictureRecord(std::span<const std::uint8_t> bytes)
{
    // The bytes plus the 32 bytes before the data must not exceed what an archive may hold.
    if (bytes.size() > qel::kArchiveMaxBytes - kPictureDataOffset)
        throw CQelArchiveError{36, "the picture is larger than an archive may hold"};
    QelRecordWriter record(kPictureTag, 1);
    // The fields come in the order Read takes them: valid, data offset, data size, then the bytes.
    record.out().u32(1);  // valid
    record.out().u32(kPictureDataOffset);
    record.out().u32(static_cast<std::uint32_t>(bytes.size()));
    record.out().bytes(bytes);
    return record.bytes();
}

void CPictureHolder::Write(CQelArchive& archive) const
{
    archive.WriteBeginObject();
    archive.WriteRecord(QelRecordWriter(kHeadTag, 1).bytes());
    if (m_spPicture) {
        std::vector<std::uint8_t> bytes;
        // Throwing stops Write from silently leaving out record 1001.
        if (!PictureBytes(m_spPicture, bytes)) throw CQelArchiveError{36, "the picture's bytes cannot be had"};
        archive.WriteRecord(PictureRecord(bytes));
    }
    archive.WriteEndObject();
}

void CPictureHolder::Read(CQelArchive& archive)
{
    archive.ReadObject([&](const QelRecord& record) {
        // Other records, such as the head record 1000, are passed over.
        if (record.tag != kPictureTag || record.version < 1) return;
        qel::ByteReader in = record.fields();
        const std::uint32_t valid = in.u32();
        const std::uint32_t offset = in.u32();
        const std::uint32_t size = in.u32();
        if (in.failed()) throw CQelArchiveError{36, "record 1001 is shorter than its 32 bytes"};
        // A record marked not valid, or one with offset 0, leaves the held picture as it is.
        if (!valid || offset == 0) return;
        // The data must lie inside the record: a document cannot send the read elsewhere.
        const std::uint64_t end = static_cast<std::uint64_t>(offset) + size;
        if (offset < kPictureDataOffset || end > record.bytes.size()) return;
        CComPtr<IStream> stream = StreamOver(record.bytes.data() + offset, size);
        // Size 0 lets OleLoadPicture read to the stream's end, which holds exactly the data. A
        // failed load is handled by Failed under the holder's rule.
        if (stream) (void)LoadStream(stream, 0);
    });
}
