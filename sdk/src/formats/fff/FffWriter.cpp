// The FFF writer: the current block as a file of its own, header and directory big-endian,
// records as held, but the camera and pixel records in the order they came in.
#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "bytes/ByteCursor.h"
#include "comments/TextCmtList.h"
#include "formats/fff/FffBlock.h"
#include "formats/fff/FffFile.h"
#include "formats/fff/FffLayout.h"
#include "formats/fff/FffPng.h"
#include "util/Saturate.h"

using namespace qelfff;

namespace {

// The PNG stream of a saved pixel record favours speed.
constexpr int kPngLevel = 1;

DirEntry written_entry(std::uint16_t type, std::uint16_t subtype, std::uint32_t version)
{
    DirEntry e;
    e.type = type;
    e.subtype = subtype;
    e.version = version;
    e.index = kEntryIndexWritten;
    return e;
}

}  // namespace

LONG CFffFile::BuildPixelRecord(std::vector<BYTE>& out)
{
    const std::span<const BYTE> held(m_pixels.block.Data(), m_pixels.block.Size());
    if (held.size() < kGeomSize) return QERR_FAILED;
    bool host = m_pixelOrder.HeldInHostOrder();
    qel::ByteReader dims = qel::ByteReader(held).at(kGeoWidth, 4);
    dims.setEndian(host ? qel::Endian::Little : qel::Endian::Big);
    std::uint32_t w = dims.u16();
    std::uint32_t h = dims.u16();
    const std::uint64_t sampleBytes = std::uint64_t{w} * h * kBytesPerSample;
    if (held.size() - kGeomSize < sampleBytes) return QERR_FAILED;
    out.assign(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(kGeomSize + sampleBytes));

    // A doubled image goes back to the samples it was doubled from: the sample at the even
    // column and even row of every 2 x 2 cell. An image whose size no longer halves keeps
    // its full size. Halving works on host order.
    if (m_bDoubled && !host) {
        ConvertPixels(out, true);
        host = true;
    }
    if (m_bDoubled && w % 2 == 0 && h % 2 == 0 && w > 0 && h > 0) {
        const std::uint32_t hw = w / 2;
        const std::uint32_t hh = h / 2;
        std::vector<BYTE> half(kGeomSize + std::size_t{hw} * hh * kBytesPerSample);
        std::memcpy(half.data(), out.data(), kGeomSize);
        for (std::uint32_t y = 0; y < hh; ++y)
            for (std::uint32_t x = 0; x < hw; ++x) {
                const std::size_t from = kGeomSize + (std::size_t{2 * y} * w + 2 * x) * kBytesPerSample;
                const std::size_t to = kGeomSize + (std::size_t{y} * hw + x) * kBytesPerSample;
                half[to] = out[from];
                half[to + 1] = out[from + 1];
            }
        const std::span<BYTE> hdr(half.data(), kGeomSize);
        PutU16(hdr, kGeoWidth, static_cast<std::uint16_t>(hw));
        PutU16(hdr, kGeoHeight, static_cast<std::uint16_t>(hh));
        for (std::size_t f : {kGeoFirstCol, kGeoLastCol, kGeoFirstRow, kGeoLastRow})
            PutU16(hdr, f, static_cast<std::uint16_t>(GetU16(hdr, f) / 2));
        PutU16(hdr, kGeoHalfRes, 1);
        out.swap(half);
        w = hw;
        h = hh;
    }
    // The record goes out in the order it came in.
    if (m_pixelOrder.big && host) ConvertPixels(out, false);
    if (!m_bPng) return QERR_OK;
    std::vector<BYTE> stream;
    if (const LONG r = EncodePng16(std::span<const BYTE>(out).subspan(kGeomSize), w, h, kPngLevel, stream)) return r;
    out.resize(kGeomSize);
    out.insert(out.end(), stream.begin(), stream.end());
    return QERR_OK;
}

LONG CFffFile::BuildFileBytes(std::vector<BYTE>& out)
{
    if (m_pixels.block.Empty()) return QERR_NO_IMAGE_DATA;
    struct Record {
        DirEntry entry;
        std::span<const BYTE> data;
    };
    const auto held = [](const CFileBlock& b) { return std::span<const BYTE>(b.Data(), b.Empty() ? 0 : b.Size()); };
    std::vector<Record> records;
    std::vector<BYTE> pixels;
    std::vector<BYTE> camera;
    std::vector<BYTE> palette;
    std::vector<BYTE> text;
    try {
        if (const LONG r = BuildPixelRecord(pixels)) return r;
        records.push_back({written_entry(REC_PIXELS, m_bPng ? PIX_PNG : PIX_PLAIN, kPixelsVersion), pixels});
        if (!m_camera.block.Empty())
            records.push_back({written_entry(REC_CAMERA, kWrittenSubtype, kCameraVersion), CameraAsStored(camera)});
        // The palette shown is saved: the image's own record when it is the one in force
        // (none when the file had none), otherwise one built from the current palette.
        std::span<const BYTE> pal = held(m_palette.block);
        if (m_pPaletteSource && !m_pPaletteSource->UsesImagePalette()) {
            if (const LONG r = m_pPaletteSource->BuildFffBlock(palette)) return r;
            pal = palette;
        }
        if (!pal.empty()) records.push_back({written_entry(REC_PALETTE, kWrittenSubtype, kPaletteVersion), pal});
        // Measurements only when the record holds more than its header.
        if (m_analysis.block.Size() > kMeasureHeaderSize)
            records.push_back({written_entry(REC_MEASURE, kWrittenSubtype, kMeasureVersion), held(m_analysis.block)});
        std::span<const BYTE> txt = held(m_text.block);
        if (m_pTextCmts) {
            text = qelsdk::BuildFffCmtRecord(*m_pTextCmts);
            txt = text;
        }
        if (!txt.empty()) records.push_back({written_entry(REC_TEXT, kWrittenSubtype, kTextVersion), txt});
        if (m_bHasSound && !m_sound.block.Empty())
            records.push_back({written_entry(REC_VOICE, kWrittenSubtype, kVoiceVersion), held(m_sound.block)});
        for (const CFileBlock* b : ForeignRecords()) {
            qel::ByteReader in(std::span<const BYTE>(b->Data(), b->Size()));
            const DirEntry e = ReadDirEntry(in);
            records.push_back({e, in.bytes(in.remaining())});
        }

        // Every record written has its entry; a long directory gets spare entries.
        const std::size_t entries =
            records.size() >= kSpareEntriesFrom ? records.size() + kSpareEntries : records.size();
        std::uint64_t at = kHeaderSize + std::uint64_t{entries} * kEntrySize;
        for (Record& rec : records) {
            at = (at + kRecordAlign - 1) / kRecordAlign * kRecordAlign;
            rec.entry.offset = static_cast<std::uint32_t>(std::min<std::uint64_t>(at, UINT32_MAX));
            rec.entry.length = static_cast<std::uint32_t>(rec.data.size());
            at += rec.data.size();
        }
        // Offsets and lengths are 32-bit fields.
        if (at > std::numeric_limits<std::uint32_t>::max()) return QERR_NO_MEMORY;

        qel::ByteWriter w(qel::Endian::Big);
        w.bytes("FFF", 4);
        w.fixedString(kCreator, kCreatorSize);
        w.u32(kFormatVersion);
        w.u32(kHeaderSize);
        w.u32(static_cast<std::uint32_t>(entries));
        w.u32(kNextIndex);
        w.u16(kByteOrderWritten);
        w.zeros(kHeaderSize - w.size());
        for (const Record& rec : records) WriteDirEntry(w, rec.entry);
        w.zeros((entries - records.size()) * kEntrySize);
        for (const Record& rec : records) {
            w.zeros(rec.entry.offset - w.size());
            w.bytes(rec.data);
        }
        out = w.take();
    } catch (const std::bad_alloc&) {
        return QERR_NO_MEMORY;
    }
    return QERR_OK;
}

LONG CFffFile::StoreScale()
{
    IImageScale* scale = m_pImage ? m_pImage->GetScale() : nullptr;
    if (!scale) return QERR_FAILED;
    const std::span<BYTE> camera(m_camera.block.Data(), m_camera.block.Empty() ? 0 : m_camera.block.Size());
    // The camera record must be there, whole and in host order.
    if (camera.size() < kCameraSize || !m_cameraOrder.HeldInHostOrder()) return QERR_FAILED;
    double dMin = 0.0;
    double dMax = 0.0;
    scale->GetMinMax(dMin, dMax);
    const LONG code = m_pImage->GetOutputType();
    const auto lo = std::int64_t{qelsdk::SaturateCast<std::int32_t>(m_pImage->ValueToRaw(dMin, code))};
    const auto hi = std::int64_t{qelsdk::SaturateCast<std::int32_t>(m_pImage->ValueToRaw(dMax, code))};
    const std::int64_t span = hi - lo;
    const std::int64_t level = lo + span / 2;
    // Both are 32-bit fields; a span beyond them is held at their limit.
    const auto field = [](std::int64_t v) {
        constexpr std::int64_t lowest = std::numeric_limits<std::int32_t>::min();
        constexpr std::int64_t highest = std::numeric_limits<std::int32_t>::max();
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(std::clamp(v, lowest, highest)));
    };
    PutU32(camera, kCamLevel, field(level));
    PutU32(camera, kCamSpan, field(span));
    return QERR_OK;
}
