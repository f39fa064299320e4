/*
 * Loads and saves FFF images: a block is a header, a directory of typed entries and the records
 * those entries point to, and a file holds one block or a sequence of equally sized blocks.
 * ReadHeader walks the first block and probes a second to decide the image count and stride, then
 * ReadImage reads one whole block into a reused buffer and LoadBlock sorts its records into the
 * camera, pixel, measurement, palette, text and sound slots, keeping unknown records whole as
 * named blocks. SetRawData accepts either such a block or a compact raw form that GetRawData
 * produces from the camera, palette and pixel slots. SaveFile builds the whole file in memory
 * through BuildFileBytes before opening the target.
 */
#include "formats/fff/FffFile.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <optional>

#include "QelRecords.h"
#include "bytes/ByteCursor.h"
#include "comments/TextCmtList.h"
#include "formats/fff/FffBlock.h"
#include "formats/fff/FffLayout.h"
#include "formats/fff/FffMeasItems.h"
#include "formats/fff/FffPng.h"
#include "formats/fixed/BlockFile.h"
#include "imagefile/ImageTypeDetector.h"
#include "util/SdkUtil.h"
#include "win/file.h"
#include "win/text.h"

using namespace qelfff;

namespace {

bool valid_handle(HANDLE h) { return h && h != INVALID_HANDLE_VALUE; }

// Reads exactly n bytes at the current position; false on a failed or short read.
bool read_exact(HANDLE h, BYTE* dst, std::size_t n)
{
    // Each system call moves at most 1 GiB, so the count always fits the DWORD that ReadFile
    // takes; the loop also continues after a partial read.
    constexpr std::size_t kChunk = std::size_t{1} << 30;
    while (n > 0) {
        const DWORD want = static_cast<DWORD>(std::min(n, kChunk));
        DWORD got = 0;
        // A zero-byte read means end of file, so a file shorter than n fails here instead of
        // looping forever.
        if (!ReadFile(h, dst, want, &got, nullptr) || got == 0) return false;
        dst += got;
        n -= got;
    }
    return true;
}

// Writes all n bytes in 1 GiB pieces, continuing after partial writes; false on a failed call or a
// write of zero bytes.
bool write_exact(HANDLE h, const BYTE* src, std::size_t n)
{
    constexpr std::size_t kChunk = std::size_t{1} << 30;
    while (n > 0) {
        const DWORD want = static_cast<DWORD>(std::min(n, kChunk));
        DWORD done = 0;
        if (!WriteFile(h, src, want, &done, nullptr) || done == 0) return false;
        src += done;
        n -= done;
    }
    return true;
}

// A failed system call's code, or 4 when the system gives none.
LONG system_error_or_failed()
{
    // A failure that left no system code still reports failure instead of success.
    const LONG code = qelsdk::MapLastError();
    return code == QERR_OK ? LONG{QERR_FAILED} : code;
}

}  // namespace

// ---- header and directory ---------------------------------------------------------------------

namespace qelfff {

LONG ParseBlockHeader(std::span<const BYTE> bytes, BlockHeader& out)
{
    if (bytes.size() < kHeaderSize) return QERR_FAILED;
    const qel::ByteReader all(bytes);
    // The magic is read before the byte order is known, so it is checked in the reader's default
    // order.
    if (all.at(kHdrMagic, 4).u32() != kMagic) return QERR_BAD_FORMAT;
    // The byte-order word says little-endian only as the value 1; anything else is
    // big-endian.
    out.order = all.at(kHdrByteOrder, 2).u16() == kByteOrderLittle ? qel::Endian::Little : qel::Endian::Big;
    // The directory offset and entry count are the only header words read in the block's own
    // order.
    qel::ByteReader in = all.at(kHdrDirOffset, 8);
    in.setEndian(out.order);
    out.dirOffset = in.u32();
    out.entryCount = in.u32();
    return QERR_OK;
}

LONG CheckDirectoryExtent(const BlockHeader& head, std::uint64_t available)
{
    // The directory follows the header and lies inside the block.
    if (head.dirOffset < kHeaderSize || head.dirOffset > available) return QERR_BAD_FORMAT;
    // Dividing instead of multiplying avoids overflow: with available 1000 and dirOffset 200, at
    // most 800 / kEntrySize entries pass.
    if (head.entryCount > (available - head.dirOffset) / kEntrySize) return QERR_BAD_FORMAT;
    return QERR_OK;
}

// Fields are read in their on-disk order, each advancing the reader in the order it was given;
// WriteDirEntry must write the same order.
DirEntry ReadDirEntry(qel::ByteReader& in)
{
    DirEntry e;
    e.type = in.u16();
    e.subtype = in.u16();
    e.version = in.u32();
    e.index = in.u32();
    e.offset = in.u32();
    e.length = in.u32();
    e.parent = in.u32();
    e.objNum = in.u32();
    e.checksum = in.u32();
    return e;
}

// Mirrors ReadDirEntry field for field, so an entry read and written again comes out unchanged in
// the writer's order.
void WriteDirEntry(qel::ByteWriter& out, const DirEntry& e)
{
    out.u16(e.type);
    out.u16(e.subtype);
    out.u32(e.version);
    out.u32(e.index);
    out.u32(e.offset);
    out.u32(e.length);
    out.u32(e.parent);
    out.u32(e.objNum);
    out.u32(e.checksum);
}

std::vector<DirEntry> ParseDirectory(std::span<const BYTE> bytes, qel::Endian order)
{
    std::vector<DirEntry> entries;
    qel::ByteReader in(bytes, order);
    // A trailing piece shorter than one entry is ignored, not reported.
    entries.reserve(bytes.size() / kEntrySize);
    while (in.has(kEntrySize)) entries.push_back(ReadDirEntry(in));
    return entries;
}

std::uint64_t BlockExtent(const BlockHeader& head, const std::vector<DirEntry>& entries)
{
    // A block holds at least its header and its directory, and ends where its last record
    // ends; free entries hold no data.
    std::uint64_t end = std::uint64_t{head.dirOffset} + std::uint64_t{head.entryCount} * kEntrySize;
    for (const DirEntry& e : entries)
        if (e.type != REC_FREE) end = std::max(end, std::uint64_t{e.offset} + e.length);
    return end;
}

bool MarksBigEndian(std::span<const BYTE> record)
{
    // The mark is read little-endian; a value above kOrderMarkMax can only come from the mark
    // stored the other way round. Records shorter than two bytes count as little-endian.
    return record.size() >= 2 && GetU16(record, kGeoOrderMark) > kOrderMarkMax;
}

// Swaps each field of the camera record by the widths in kCameraWidths; the result of SwapByWidths
// is not used.
void ConvertCamera(std::span<BYTE> camera) { (void)SwapByWidths(camera, kCameraWidths); }

void ConvertPixels(std::span<BYTE> pixels, bool headerBig)
{
    if (pixels.size() < kGeomSize) return;
    // Width and height are read in the header's current order before SwapByWidths rewrites the
    // header, so they are still meaningful.
    qel::ByteReader dims = qel::ByteReader(pixels).at(kGeoWidth, 4);
    dims.setEndian(headerBig ? qel::Endian::Big : qel::Endian::Little);
    const std::size_t w = dims.u16();
    const std::size_t h = dims.u16();
    // The sample count is capped by the bytes present: for 320 x 240 with only 1000 bytes after
    // the header, count is 1000 / kBytesPerSample.
    const std::size_t count = std::min(w * h, (pixels.size() - kGeomSize) / kBytesPerSample);
    (void)SwapByWidths(pixels, kGeomWidths);
    // Each sample's two bytes are swapped in place after the header.
    for (std::size_t i = 0; i < count; ++i) std::swap(pixels[kGeomSize + 2 * i], pixels[kGeomSize + 2 * i + 1]);
}

void SerializeFffObject(CQelArchive& ar)
{
    // Storing writes one object holding a single empty record; loading accepts any object and
    // ignores its records, so older or richer objects still load.
    if (ar.IsStoring()) {
        ar.WriteBeginObject();
        qelsdk::WriteBareRecord(ar, kFffRecordTag, kFffRecordVersion);
        ar.WriteEndObject();
        return;
    }
    ar.ReadObject([](const QelRecord&) {});
}

}  // namespace qelfff

// ---- construction and persistence ---------------------------------------------------------------

CFffFile::CFffFile(CQelImage* pImgComp, LONG nType)
    : CRadIRImage(nType, pImgComp), m_pMeasurements(std::make_unique<CFffMeasurements>())
{
    // The extension used when a path is given without one.
    m_strDefaultExt = u"fff";
}

CFffFile::~CFffFile() = default;

void CFffFile::Serialize(CQelArchive& ar)
{
    // The base state is written or read before the FFF object, and loading relies on the same
    // order.
    CRadIRImage::Serialize(ar);
    SerializeFffObject(ar);
}

// Returns null instead of throwing when the image cannot be allocated.
CIRImage* CFffFile::CreateImage() { return new (std::nothrow) CFffImage(m_nType); }

CImgFile* CreateFffFile(LONG nType, CQelImage* pImgComp) { return new (std::nothrow) CFffFile(pImgComp, nType); }

// ---- detection and the file's header --------------------------------------------------------------

LONG DetectFff(HANDLE hFile, LONG* pFrames, LONG*)
{
    BYTE head[kHeaderSize];
    // A file shorter than a header, or unreadable, is not detected as FFF.
    if (!qelsdk::ReadFileAt(hFile, 0, head)) return 0;
    // Only the magic is checked; the first block's directory is not examined here.
    if (qel::ByteReader(head).u32() != kMagic) return 0;
    // Detection always reports one frame; ReadHeader later finds whether the file is a sequence.
    if (pFrames) *pFrames = 1;
    return 61;
}

LONG CFffFile::ReadHeadAndDirectory(std::uint64_t nStart, std::uint64_t nAvailable, BlockHeader& head,
                                    std::vector<DirEntry>& entries)
{
    // Reads one block's header at nStart and its directory, with nAvailable the bytes from nStart
    // to the end of the file.
    BYTE bytes[kHeaderSize];
    if (nAvailable < kHeaderSize || !qelsdk::ReadFileAt(m_hRead, nStart, bytes))
        return QERR_FAILED;
    if (const LONG r = ParseBlockHeader(bytes, head)) return r;
    if (const LONG r = CheckDirectoryExtent(head, nAvailable)) return r;
    std::vector<BYTE> dir;
    try {
        // CheckDirectoryExtent has already bounded entryCount by the available bytes, so this size
        // cannot exceed the bytes left in the file.
        dir.resize(std::size_t{head.entryCount} * kEntrySize);
        if (!qelsdk::ReadFileAt(m_hRead, nStart + head.dirOffset, dir))
            return QERR_FAILED;
        entries = ParseDirectory(dir, head.order);
    } catch (const std::bad_alloc&) {
        return QERR_NO_MEMORY;
    }
    return QERR_OK;
}

LONG CFffFile::ReadHeader()
{
    LARGE_INTEGER size{};
    // A negative size from the system is refused so the conversion below cannot produce a huge
    // unsigned value.
    if (!valid_handle(m_hRead) || !GetFileSizeEx(m_hRead, &size) || size.QuadPart < 0) return QERR_FAILED;
    const auto fileSize = static_cast<std::uint64_t>(size.QuadPart);

    BlockHeader head;
    std::vector<DirEntry> entries;
    if (const LONG r = ReadHeadAndDirectory(0, fileSize, head, entries)) return r;
    const std::uint64_t first = BlockExtent(head, entries);
    // The first block's records lie inside the file.
    if (first > fileSize) return QERR_BAD_FORMAT;
    // The first block's extent is both its length and the offset of a second block; a lone image
    // uses it as its stride too.
    m_nFirstImageOffset = static_cast<LONGLONG>(first);
    m_nImageStride = static_cast<LONGLONG>(first);
    m_nNumImages = 1;
    m_bIsSequence = FALSE;

    // Further blocks of one size make a sequence; a second block that is not one leaves a
    // single image.
    BlockHeader second;
    std::vector<DirEntry> secondEntries;
    // Any failure in reading a second block is not an error: the file is read as a single image.
    if (fileSize - first < kHeaderSize || ReadHeadAndDirectory(first, fileSize - first, second, secondEntries) != 0)
        return QERR_OK;
    // The second block must be an image itself: it has pixels and a camera record.
    const auto has = [&](std::uint16_t type) {
        return std::any_of(secondEntries.begin(), secondEntries.end(),
                           [type](const DirEntry& e) { return e.type == type && e.length != 0; });
    };
    // The stride is the second block's extent, and every later block is assumed to have the same
    // size.
    const std::uint64_t stride = BlockExtent(second, secondEntries);
    if (!has(REC_PIXELS) || !has(REC_CAMERA) || stride < kHeaderSize || stride > fileSize - first) return QERR_OK;
    // The count includes the first block: a 10000-byte file with a first block of 2000 and a
    // stride of 2000 gives 8000 / 2000 + 1 = 5 images.
    const std::uint64_t count = (fileSize - first) / stride + 1;
    m_nImageStride = static_cast<LONGLONG>(stride);
    // Clamped so an enormous file cannot overflow the LONG image count.
    m_nNumImages = static_cast<LONG>(std::min<std::uint64_t>(count, std::numeric_limits<LONG>::max()));
    m_bIsSequence = TRUE;
    return QERR_OK;
}

// ---- reading a block ------------------------------------------------------------------------------

LONG CFffFile::ReadImage(LONG nIndex)
{
    if (!valid_handle(m_hRead)) return QERR_FAILED;
    if (!m_pImage) return QERR_NO_MEMORY;
    // Index 0 is allowed even when m_nNumImages is 0, so the first block can always be read.
    if (nIndex < 0 || (nIndex > 0 && nIndex >= m_nNumImages)) return QERR_FAILED;
    // Block 0 has its own length; every other block is one stride long.
    const auto length = static_cast<std::uint64_t>(nIndex == 0 ? m_nFirstImageOffset : m_nImageStride);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(m_hRead, &size)) return QERR_FAILED;
    // A malformed position from SeekImage is reported as a plain failure to read.
    if (const LONG r = SeekImage(nIndex, 0)) return r == QERR_BAD_FORMAT ? LONG{QERR_FAILED} : r;
    LARGE_INTEGER here{};
    // Moving by zero from the current position only queries where SeekImage left the file pointer.
    if (!SetFilePointerEx(m_hRead, LARGE_INTEGER{}, &here, FILE_CURRENT)) return QERR_FAILED;
    // The block must be in the file to be read.
    if (here.QuadPart > size.QuadPart || static_cast<std::uint64_t>(size.QuadPart - here.QuadPart) < length ||
        length > std::numeric_limits<std::size_t>::max())
        return QERR_FAILED;
    const auto n = static_cast<std::size_t>(length);
    // The buffer is replaced when too small, or when more than twice the size (a small
    // image after a large one does not keep the large area).
    if (n > m_nReadCapacity || n < m_nReadCapacity / 2 || !m_pReadBuffer) {
        // The old buffer is freed before the new one is allocated, so the two are never held
        // together; a failed allocation leaves capacity 0.
        m_pReadBuffer.reset();
        m_nReadCapacity = 0;
        // At least one byte is allocated so a zero-length block still yields a valid buffer. With
        // capacity 1000, a 600-byte block reuses it and a 400-byte one replaces it.
        m_pReadBuffer.reset(new (std::nothrow) BYTE[std::max<std::size_t>(n, 1)]);
        if (!m_pReadBuffer) return QERR_NO_MEMORY;
        m_nReadCapacity = std::max<std::size_t>(n, 1);
    }
    const std::span<BYTE> block(m_pReadBuffer.get(), n);
    if (!read_exact(m_hRead, block.data(), block.size())) return QERR_FAILED;
    // LoadBlock checks everything in the block again, so a short or damaged stride is refused
    // there.
    return LoadBlock(block);
}

LONG CFffFile::LoadBlock(std::span<const BYTE> block)
{
    BlockHeader head;
    if (const LONG r = ParseBlockHeader(block, head)) return r;
    // After this check the directory lies inside the block, so the subspan below is in range.
    if (const LONG r = CheckDirectoryExtent(head, block.size())) return r;

    struct Table {
        // One entry per known kind, plus every unknown record in directory order.
        std::optional<DirEntry> pixels, camera, measure, palette, text, voice;
        std::vector<DirEntry> foreign;
        std::uint64_t foreignBytes = 0;
    } t;
    try {
        // Entries that lie outside the block make the whole block fail, before any of the object's
        // state changes.
        const auto entries = ParseDirectory(block.subspan(head.dirOffset, std::size_t{head.entryCount} * kEntrySize),
                                            head.order);
        for (const DirEntry& e : entries) {
            if (e.type == REC_FREE) continue;
            // Every record lies inside its block.
            if (std::uint64_t{e.offset} + e.length > block.size()) return QERR_BAD_FORMAT;
            // A later entry of a kind replaces an earlier one; an empty record is none.
            switch (e.type) {
            case REC_PIXELS: t.pixels = e; break;
            case REC_CAMERA: t.camera = e; break;
            case REC_MEASURE:
                // Measurement records below kMeasureMinVersion are skipped as if absent.
                if (e.version >= kMeasureMinVersion) t.measure = e;
                break;
            case REC_PALETTE: t.palette = e; break;
            case REC_TEXT: t.text = e; break;
            case REC_VOICE: t.voice = e; break;
            default:
                t.foreign.push_back(e);
                // Lengths are summed in 64 bits; each was already checked to lie inside the block.
                t.foreignBytes += e.length;
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        return QERR_NO_MEMORY;
    }
    // A block without pixels or without its camera record is no image.
    if (!t.pixels || t.pixels->length == 0 || !t.camera || t.camera->length == 0) return QERR_OPEN_FAILED;
    // Foreign records are kept in memory; together they cannot be larger than their block.
    if (t.foreignBytes > block.size()) return QERR_BAD_FORMAT;

    const auto bytesOf = [&](const std::optional<DirEntry>& e) {
        // A missing entry gives an empty span, which TakeRecord treats as releasing the slot.
        return e ? block.subspan(e->offset, e->length) : std::span<const BYTE>{};
    };
    // A damaged measurement record costs the measurements, not the picture: it is refused
    // whole, and the block reads as one whose camera stored none (nothing of it is taken,
    // not even its pixel-format word).
    if (t.measure) {
        MeasRecord parsed;
        // The parse only validates; the parsed result is discarded and the measurements are loaded
        // later from the stored record.
        const LONG r = ParseMeasRecord(bytesOf(t.measure), parsed);
        if (r == QERR_NO_MEMORY) return r;
        if (r != QERR_OK) t.measure.reset();
    }
    // Up to here no state of the object has changed; from here the previous block's records are
    // replaced.
    ClearForeign();
    // The measurements kept for types without tools belong to the block they came from.
    m_pMeasurements->Clear();
    m_bDoubled = FALSE;
    m_cameraOrder = m_pixelOrder = {};
    m_nPixelSubtype = t.pixels->subtype;
    m_bPng = m_nPixelSubtype == PIX_PNG ? TRUE : FALSE;
    const std::span<const BYTE> pixels = bytesOf(t.pixels);
    // A PNG pixel record is decoded into samples, while any other subtype is kept as stored.
    if (const LONG r = m_bPng ? TakePngPixels(pixels) : TakeRecord(m_pixels, BLOCK_PIXELS, pixels)) return r;
    const struct {
        RadBlockSlot* slot;
        LONG id;
        const std::optional<DirEntry>* entry;
    } records[] = {{&m_camera, BLOCK_CAMERA, &t.camera}, {&m_analysis, BLOCK_ANALYSIS, &t.measure},
                   {&m_palette, BLOCK_PALETTE, &t.palette}, {&m_text, BLOCK_TEXT, &t.text},
                   {&m_sound, BLOCK_SOUND, &t.voice}};
    for (const auto& rec : records) {
        if (const LONG r = TakeRecord(*rec.slot, rec.id, bytesOf(*rec.entry))) return r;
        // Each slot remembers its record's offset within the block, or 0 when the block has none.
        rec.slot->position = *rec.entry ? (*rec.entry)->offset : 0;
    }
    // Run after the slots are filled, since it reads the byte-order marks from the held camera and
    // pixel records.
    DecideRecordOrders();
    m_pixels.position = t.pixels->offset;
    m_nMeasureVersion = t.measure ? t.measure->version : 0;
    m_bHasSound = m_sound.block.Empty() ? FALSE : TRUE;
    m_nPaletteType = t.palette ? t.palette->subtype : 0;

    try {
        for (const DirEntry& e : t.foreign) {
            // A kept record and its entry fit one block.
            if (e.length > std::numeric_limits<DWORD>::max() - kEntrySize) return QERR_BAD_FORMAT;
            auto kept = std::make_unique<CFileBlock>();
            BYTE* p = kept->Alloc(static_cast<DWORD>(kEntrySize + e.length), 0, 0);
            if (!p) return QERR_NO_MEMORY;
            qel::ByteWriter entry;
            WriteDirEntry(entry, e);
            // The entry is written in the writer's default order, whatever order the block used.
            std::memcpy(p, entry.data().data(), kEntrySize);
            if (e.length) std::memcpy(p + kEntrySize, block.data() + e.offset, e.length);
            // The name marks the block as foreign so ClearForeign and ForeignRecords can find it
            // among other named blocks.
            kept->m_strName = kForeignName;
            m_namedBlocks.push_back(std::move(kept));
        }
    } catch (const std::bad_alloc&) {
        return QERR_NO_MEMORY;
    }
    return QERR_OK;
}

// Copies a record into a slot, replacing what it held; an empty record empties the slot, and a
// failed allocation leaves size 0.
LONG CFffFile::TakeRecord(RadBlockSlot& slot, LONG nId, std::span<const BYTE> bytes)
{
    // Set even when the record is empty.
    slot.perImage = TRUE;
    if (bytes.empty()) {
        slot.block.Release();
        slot.size = 0;
        return QERR_OK;
    }
    BYTE* p = slot.block.Alloc(static_cast<DWORD>(bytes.size()), nId, 0);
    if (!p) {
        slot.size = 0;
        return QERR_NO_MEMORY;
    }
    std::memcpy(p, bytes.data(), bytes.size());
    slot.size = static_cast<DWORD>(bytes.size());
    return QERR_OK;
}

LONG CFffFile::TakePngPixels(std::span<const BYTE> record)
{
    // The pixel header comes first, in the order its first word marks.
    if (record.size() < kGeomSize) return QERR_FAILED;
    const qel::ByteReader all(record);
    // The order mark decides the order of the width and height words, as MarksBigEndian does for
    // held records.
    const bool big = all.at(kGeoOrderMark, 2).u16() > kOrderMarkMax;
    qel::ByteReader dims = all.at(kGeoWidth, 4);
    dims.setEndian(big ? qel::Endian::Big : qel::Endian::Little);
    const std::uint32_t w = dims.u16();
    const std::uint32_t h = dims.u16();
    const std::span<const BYTE> stream = record.subspan(kGeomSize);
    // Zero dimensions, or a stream PngCouldHold rejects for these dimensions, fail before any
    // allocation.
    if (w == 0 || h == 0 || !PngCouldHold(stream.size(), w, h)) return QERR_FAILED;
    // The decoded record is the header plus w * h samples: 640 x 480 needs kGeomSize + 307200 *
    // kBytesPerSample bytes, computed in 64 bits.
    const std::uint64_t need = kGeomSize + std::uint64_t{w} * h * kBytesPerSample;
    if (need > std::numeric_limits<DWORD>::max()) return QERR_FAILED;
    BYTE* p = m_pixels.block.Alloc(static_cast<DWORD>(need), BLOCK_PIXELS, 0);
    if (!p) {
        m_pixels.size = 0;
        return QERR_NO_MEMORY;
    }
    // The header is kept as stored, so its order mark still describes it.
    std::memcpy(p, record.data(), kGeomSize);
    const std::span<BYTE> samples(p + kGeomSize, static_cast<std::size_t>(need) - kGeomSize);
    const LONG r = DecodePng16(stream, w, h, samples);
    if (r != QERR_OK) {
        // A failed decode leaves the pixel slot empty instead of half filled.
        m_pixels.block.Release();
        m_pixels.size = 0;
        return r;
    }
    m_pixels.size = static_cast<DWORD>(need);
    return QERR_OK;
}

// Records each held record's byte order from its mark; converted always starts false here.
void CFffFile::DecideRecordOrders()
{
    const auto held = [](const CFileBlock& b) { return std::span<const BYTE>(b.Data(), b.Empty() ? 0 : b.Size()); };
    m_cameraOrder = {MarksBigEndian(held(m_camera.block)), false};
    m_pixelOrder = {MarksBigEndian(held(m_pixels.block)), false};
}

std::span<const BYTE> CFffFile::CameraAsStored(std::vector<BYTE>& copy) const
{
    const std::span<const BYTE> held(m_camera.block.Data(), m_camera.block.Empty() ? 0 : m_camera.block.Size());
    // The held bytes are returned unless they are big-endian and were converted; then a copy is
    // converted back. The result may point into copy, so copy must outlive it.
    if (!m_cameraOrder.big || !m_cameraOrder.converted) return held;
    copy.assign(held.begin(), held.end());
    ConvertCamera(copy);
    return copy;
}

std::span<const BYTE> CFffFile::PixelsAsStored(std::vector<BYTE>& copy) const
{
    const std::span<const BYTE> held(m_pixels.block.Data(), m_pixels.block.Empty() ? 0 : m_pixels.block.Size());
    if (!m_pixelOrder.big || !m_pixelOrder.converted) return held;
    copy.assign(held.begin(), held.end());
    // The pixel header is passed as little-endian since a converted record holds it in host order.
    ConvertPixels(copy, false);
    return copy;
}

void CFffFile::ClearForeign()
{
    // Only foreign records are removed; other named blocks stay.
    std::erase_if(m_namedBlocks, [](const std::unique_ptr<CFileBlock>& b) { return b->m_strName == kForeignName; });
}

std::vector<const CFileBlock*> CFffFile::ForeignRecords() const
{
    std::vector<const CFileBlock*> out;
    for (const auto& b : m_namedBlocks)
        if (b->m_strName == kForeignName && b->Size() >= kEntrySize) out.push_back(b.get());
    return out;
}

void CFffFile::CloseAll()
{
    // The base state closes first; the FFF state is then reset to what a new object has.
    CRadIRImage::CloseAll();
    m_bPng = FALSE;
    m_bDoubled = FALSE;
    m_nPixelSubtype = PIX_PLAIN;
    m_nMeasureVersion = 0;
    m_cameraOrder = m_pixelOrder = {};
    m_pMeasurements->Clear();
    ClearForeign();
}

// ---- the raw-data form ------------------------------------------------------------------------------

DWORD CFffFile::GetRawDataSize()
{
    // Without pixels there is no raw form at all, whatever else is held.
    if (m_pixels.block.Empty()) return 0;
    // Summed in 64 bits so three large records cannot wrap before the check below.
    const std::uint64_t n = kRawFormHeaderSize + std::uint64_t{m_camera.block.Size()} + m_palette.block.Size() +
                            m_pixels.block.Size();
    // A form too large for its own 32-bit fields is not made.
    return n > std::numeric_limits<DWORD>::max() ? 0 : static_cast<DWORD>(n);
}

LONG CFffFile::GetRawData(BYTE* pOut, DWORD nSize)
{
    const DWORD size = GetRawDataSize();
    // No pixels means nothing to copy, which is not an error.
    if (size == 0) return QERR_OK;
    if (!pOut || nSize < size) return QERR_FAILED;
    const DWORD cam = m_camera.block.Size();
    const DWORD pal = m_palette.block.Size();
    const DWORD pix = m_pixels.block.Size();
    qel::ByteWriter head;
    // Header words: mark, then offset and length of camera, palette and pixels in that order, then
    // the PNG and doubled flags, padded with zeros to kRawFormHeaderSize.
    head.u32(kRawFormMark);
    head.u32(kRawFormHeaderSize);
    head.u32(cam);
    head.u32(kRawFormHeaderSize + cam);
    head.u32(pal);
    head.u32(kRawFormHeaderSize + cam + pal);
    head.u32(pix);
    head.u16(m_bPng ? 1 : 0);
    head.u16(m_bDoubled ? 1 : 0);
    head.zeros(kRawFormHeaderSize - head.size());
    // The camera record and the pixels go as they came in, so that a stored state decodes
    // as the file did.
    std::vector<BYTE> cameraCopy;
    std::vector<BYTE> pixelCopy;
    // The parts follow the header in the order of their offsets: camera, palette, pixels.
    std::span<const BYTE> parts[3];
    try {
        parts[0] = CameraAsStored(cameraCopy);
        parts[2] = PixelsAsStored(pixelCopy);
    } catch (const std::bad_alloc&) {
        return QERR_NO_MEMORY;
    }
    // The palette is copied as held, with no order handling.
    parts[1] = std::span<const BYTE>(m_palette.block.Data(), m_palette.block.Empty() ? 0 : pal);
    BYTE* at = pOut;
    std::memcpy(at, head.data().data(), kRawFormHeaderSize);
    at += kRawFormHeaderSize;
    for (const std::span<const BYTE> part : parts) {
        if (part.empty()) continue;
        std::memcpy(at, part.data(), part.size());
        at += part.size();
    }
    return QERR_OK;
}

LONG CFffFile::SetRawForm(std::span<const BYTE> data)
{
    qel::ByteReader in(data);
    // Reads the header GetRawData writes; the offsets are taken as written, not recomputed.
    if (!in.has(kRawFormHeaderSize) || in.u32() != kRawFormMark) return QERR_BAD_FORMAT;
    struct Part {
        std::uint32_t offset;
        std::uint32_t length;
    };
    const Part cam{in.u32(), in.u32()};
    const Part pal{in.u32(), in.u32()};
    const Part pix{in.u32(), in.u32()};
    const std::uint16_t png = in.u16();
    const std::uint16_t half = in.u16();
    // Each part lies inside the data.
    for (const Part& p : {cam, pal, pix})
        if (std::uint64_t{p.offset} + p.length > data.size()) return QERR_BAD_FORMAT;
    const auto bytesOf = [&](const Part& p) { return data.subspan(p.offset, p.length); };
    // Orders are reset before the records are taken, then decided again from the new records.
    m_cameraOrder = m_pixelOrder = {};
    if (const LONG r = TakeRecord(m_camera, BLOCK_CAMERA, bytesOf(cam))) return r;
    if (const LONG r = TakeRecord(m_palette, BLOCK_PALETTE, bytesOf(pal))) return r;
    if (const LONG r = TakeRecord(m_pixels, BLOCK_PIXELS, bytesOf(pix))) return r;
    DecideRecordOrders();
    // The form carries nothing else of the block.
    for (RadBlockSlot* slot : {&m_analysis, &m_text}) {
        slot->block.Release();
        slot->size = 0;
    }
    ClearForeign();
    m_pMeasurements->Clear();
    m_nMeasureVersion = 0;
    m_bPng = png ? TRUE : FALSE;
    // The subtype follows the flag alone, since the form does not store it.
    m_nPixelSubtype = m_bPng ? PIX_PNG : PIX_PLAIN;
    m_bDoubled = half ? TRUE : FALSE;
    return QERR_OK;
}

LONG CFffFile::SetRawData(const BYTE* pData, DWORD& nSize, BOOL bReload)
{
    // Only a reload of an object opened from a path first closes everything.
    if (bReload && !m_strPath.empty()) CloseAll();
    if (!m_pImage) return QERR_NO_MEMORY;
    // An empty input is handled by the base class.
    if (nSize == 0) return CRadIRImage::SetRawData(pData, nSize, bReload);
    if (!pData) return QERR_FAILED;
    const std::span<const BYTE> data(pData, nSize);
    // Data that starts with the magic is read as a whole block; anything else must be a raw form.
    const bool wholeBlock = data.size() >= 4 && qel::ByteReader(data).u32() == kMagic;
    if (const LONG r = wholeBlock ? LoadBlock(data) : SetRawForm(data)) return r;
    if (!bReload) return QERR_OK;
    // With bReload the image is reattached and reloaded from the new records.
    if (const LONG r = m_pImage->AttachFileData(this, FALSE)) return r;
    return m_pImage->LoadImage(FALSE);
}

// ---- text comments, sound, measurements --------------------------------------------------------------

LONG CFffFile::ParseTextBlock(std::span<const BYTE> data, BOOL)
{
    // The comment list is reset before parsing, so a block that yields no pairs leaves it empty.
    if (!m_pTextCmts) return QERR_FAILED;
    m_pTextCmts->Reset(true);
    qel::ByteReader in(data);
    // One entry: {u32 kind, 4 bytes, the text and its terminating 0}; false when the block
    // ends before the terminator.
    const auto entry = [&in](std::u16string& text) {
        // Each entry starts with eight bytes: the kind and four unused bytes.
        if (!in.has(8)) return false;
        const std::uint32_t kind = in.u32();
        in.skip(4);
        text.clear();
        // Kind 0 holds UTF-16 text; every other kind holds a byte string converted from the ANSI
        // code page.
        if (kind == 0) {
            for (;;) {
                if (!in.has(2)) return false;
                const char16_t c = in.u16();
                if (c == 0) return true;
                text.push_back(c);
            }
        }
        const std::span<const BYTE> rest = in.bytes(in.remaining());
        const auto end = std::find(rest.begin(), rest.end(), BYTE{0});
        if (end == rest.end()) return false;
        const std::size_t n = static_cast<std::size_t>(end - rest.begin());
        text = win::AnsiToWide(std::string(rest.begin(), end));
        // Taking the rest moved the reader to its end; subtracting rest.size() returns to the
        // text's start, and n + 1 steps past the terminator. Text at 40 reading abc gives n = 3
        // and a seek to 44.
        in.seek(in.offset() - rest.size() + n + 1);
        return true;
    };
    std::u16string label;
    std::u16string value;
    while (entry(label) && entry(value)) m_pTextCmts->SetByName(label, value, false);
    return QERR_OK;
}

LONG CFffFile::LoadExtras()
{
    // A file without a text record shows no comments.
    if (!m_pTextCmts || m_text.block.Empty()) return CRadIRImage::LoadExtras();
    // The text record is read by ReadFffCmtRecord here, not by ParseTextBlock.
    return qelsdk::ReadFffCmtRecord(*m_pTextCmts,
                                    std::span<const std::uint8_t>(m_text.block.Data(), m_text.block.Size()));
}

LONG CFffFile::LoadAnalyses()
{
    // Lists and measurements are cleared first, so a block without an analysis record loads none.
    m_anaItems.clear();
    m_isoItems.clear();
    m_pMeasurements->Clear();
    if (!m_pImage || m_analysis.block.Empty()) return QERR_OK;
    return m_pMeasurements->Load(std::span<const BYTE>(m_analysis.block.Data(), m_analysis.block.Size()), *m_pImage,
                                 m_anaItems, m_isoItems);
}

LONG CFffFile::StoreAnalyses(const StoredItemList& anaItems, const StoredItemList& isoItems)
{
    if (!m_pImage) return QERR_NO_MEMORY;
    std::vector<BYTE> record;
    // The record is built completely before the slot is touched; a failure keeps the old record.
    if (const LONG r = m_pMeasurements->Build(anaItems, isoItems, *m_pImage, record)) return r;
    if (record.size() > std::numeric_limits<DWORD>::max()) return QERR_NO_MEMORY;
    BYTE* p = m_analysis.block.Alloc(static_cast<DWORD>(record.size()), BLOCK_ANALYSIS, 0);
    if (!p) return QERR_NO_MEMORY;
    std::memcpy(p, record.data(), record.size());
    m_analysis.size = static_cast<DWORD>(record.size());
    // A stored record always carries the current measurement version.
    m_nMeasureVersion = kMeasureVersion;
    return QERR_OK;
}

LONG CFffFile::GetSoundSize()
{
    // A sound record shorter than its header counts as no sound.
    if (!m_bHasSound || m_sound.block.Size() < kVoiceHeaderSize) return 0;
    return static_cast<LONG>(m_sound.block.Size() - kVoiceHeaderSize);
}

LONG CFffFile::GetSound(BYTE* pOut, DWORD nSize)
{
    const LONG n = GetSoundSize();
    // Without sound of its own the request goes to the base class.
    if (n <= 0) return CImgFile::GetSound(pOut, nSize);
    if (!pOut || nSize < static_cast<DWORD>(n)) return QERR_FAILED;
    // The sound bytes are a stream of their own; the record's order mark concerns only its
    // header.
    std::memcpy(pOut, m_sound.block.Data() + kVoiceHeaderSize, static_cast<std::size_t>(n));
    return QERR_OK;
}

LONG CFffFile::SetSound(const BYTE* pData, DWORD nSize)
{
    if (nSize == 0) return CRadIRImage::SetSound(pData, nSize);
    if (!pData) return QERR_FAILED;
    // Keeps nSize plus the header within a DWORD for the allocation below.
    if (nSize > std::numeric_limits<DWORD>::max() - kVoiceHeaderSize) return QERR_NO_MEMORY;
    // A sound that did not come from a file gets a voice header of its own: the order mark
    // and the sound's length.
    qel::ByteWriter head;
    head.u16(kRecordMark);
    // The second header word is written as zero.
    head.u16(0);
    head.u32(nSize);
    BYTE* p = m_sound.block.Alloc(nSize + static_cast<DWORD>(kVoiceHeaderSize), BLOCK_SOUND, 0);
    if (!p) return QERR_NO_MEMORY;
    std::memcpy(p, head.data().data(), kVoiceHeaderSize);
    std::memcpy(p + kVoiceHeaderSize, pData, nSize);
    // The slot size includes the voice header, which GetSoundSize subtracts again.
    m_sound.size = m_sound.block.Size();
    m_bHasSound = TRUE;
    return QERR_OK;
}

// ---- saving -------------------------------------------------------------------------------------------

LONG CFffFile::SaveFile(LPCWSTR pszPath)
{
    // A file is saved only when pixels are held.
    if (m_pixels.block.Empty()) return QERR_NO_IMAGE_DATA;
    if (!pszPath || !*pszPath) return QERR_EMPTY_PATH;
    // The whole file is made in memory first: a failure there touches no file at all.
    std::vector<BYTE> bytes;
    if (const LONG r = BuildFileBytes(bytes)) return r;
    if (const LONG r = OpenForWrite(pszPath)) return r;
    if (!write_exact(m_hWrite, bytes.data(), bytes.size())) {
        // The error is taken before DiscardWrite runs, while the last error still belongs to the
        // failed write.
        const LONG r = system_error_or_failed();
        DiscardWrite();
        return r;
    }
    // Closing completes the save; its result is the result of SaveFile.
    return CloseWrite();
}
