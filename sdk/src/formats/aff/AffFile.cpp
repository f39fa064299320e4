/*
 * Reads and writes AFF image files, in which a big-endian header points at a directory of up to
 * four entries, each giving a record's kind, offset, size, frame stride and frame count. Detection
 * and ReadHeader both go through read_directory. ReadHeader takes the first image entry, checks
 * that its frames fit in the file, hands that run to the block base class and notes where the
 * sound, analysis and text blocks lie. After loading, comments come from null-separated
 * label/value pairs, and measurements come from the analysis block or from the camera record's own
 * slots. Saving rebuilds the whole file in memory, with records at four-byte-aligned offsets after
 * the header and directory and a check word over both.
 */
#include "formats/aff/AffFile.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "QelRecords.h"
#include "anashapes/ImageAnaItem.h"
#include "anatools/AnaTool.h"
#include "bytes/ByteCursor.h"
#include "comments/TextCmtList.h"
#include "formats/aff/AffLayout.h"
#include "formats/aff/AnaBlock.h"
#include "formats/fixed/BlockFile.h"
#include "formats/fixed/FixedFile.h"
#include "image/ImageScale.h"
#include "imagefile/ImageTypeDetector.h"
#include "isotherm/Isotherm.h"
#include "radiometry/QelUnits.h"
#include "util/Saturate.h"
#include "util/SdkUtil.h"
#include "win/file.h"
#include "win/text.h"

using namespace qelaff;
using qellegacy::RecordView;

namespace {

// One directory slot as read from disk. Each slot takes eight big-endian 32-bit words on disk, and
// the last word is skipped.
struct Entry {
    std::uint32_t kind = 0, version = 0, one = 0, offset = 0, size = 0, stride = 0, frames = 0;
};

// The header and the four directory slots; false when they cannot be read or are no AFF
// header.
bool read_directory(HANDLE h, std::int32_t& scanCount, Entry (&entries)[kDirSlots])
{
    BYTE head[kHeaderSize];
    if (!qelsdk::ReadFileAt(h, 0, head)) return false;
    qel::ByteReader in(head, qel::Endian::Big);
    // The magic is the letters AFF followed by a zero byte, the same four bytes BuildFileBytes
    // writes with head.bytes("AFF", 4).
    if (head[0] != 'A' || head[1] != 'F' || head[2] != 'F' || head[3] != 0) return false;
    // The directory's position comes from the header rather than from kDirOffset, so a directory
    // stored at another offset is still found.
    const std::uint32_t dirOffset = in.at(kHdrDirOffset, 4).u32();
    scanCount = in.at(kHdrScanCount, 4).i32();
    // A directory is scanned only when it says it has entries.
    if (scanCount <= 0) return false;
    // All kDirSlots slots are read whatever scanCount says; callers limit how many they look at
    // through slots_to_scan.
    BYTE dir[kDirSlots * kEntrySize];
    if (!qelsdk::ReadFileAt(h, dirOffset, dir)) return false;
    qel::ByteReader d(dir, qel::Endian::Big);
    // Slots are read back to back in the order kind, version, one, offset, size, stride, frames,
    // unused. BuildFileBytes writes kind, version, 1, offset and size followed by twelve zero
    // bytes, so stride and frames read as 0 in the files it writes.
    for (Entry& e : entries) {
        e.kind = d.u32();
        e.version = d.u32();
        e.one = d.u32();
        e.offset = d.u32();
        e.size = d.u32();
        e.stride = d.u32();
        e.frames = d.u32();
        (void)d.u32();
    }
    return true;
}

// The directory holds four slots, whatever count the header gives (writers store one more
// than they filled).
std::size_t slots_to_scan(std::int32_t count) { return std::min<std::size_t>(static_cast<std::size_t>(count), kDirSlots); }

// Single-frame and multi-frame image kinds both give QIMG_AFF, and the two sequence kinds give
// QIMG_AFF_SEQ. Any other kind gives 0, which callers take as "not an image record".
LONG image_type_of(std::uint32_t kind)
{
    if (kind == kKindImage || kind == kKindImageFrames) return QIMG_AFF;
    if (kind == kKindSeqImage || kind == kKindSeqImageFrames) return QIMG_AFF_SEQ;
    return 0;
}

// The value code a camera entry's flags give as a difference operand.
LONG value_code(std::uint8_t flags, bool line)
{
    // The bits are tested in a fixed priority: 0x10 (lines only), then 0x2, 0x1, 0x4 and 0x8. For
    // example, flags 0x03 give 8 because 0x2 wins over 0x1, and no matching bit gives 0.
    if (line && (flags & 0x10)) return 0x40000;
    if (flags & 0x2) return 8;
    if (flags & 0x1) return 4;
    if (flags & 0x4) return 16;
    if (flags & 0x8) return 32;
    return 0;
}

// Converts a level between two output codes of the same kind by its unit alone.
}  // namespace

// Returns QIMG_AFF for the first single-frame or multi-frame image entry among the scanned slots,
// and 0 otherwise; sequence kinds are not matched here. pFrames gets 1 for a single image, or else
// the entry's frame count clamped to 1 … INT32_MAX, so a stored 0 reads as one frame. pKind is
// written only for the multi-frame kind and is left untouched otherwise.
LONG DetectAff(HANDLE hFile, LONG* pFrames, LONG* pKind)
{
    std::int32_t count = 0;
    Entry entries[kDirSlots];
    if (!read_directory(hFile, count, entries)) return 0;
    for (std::size_t i = 0; i < slots_to_scan(count); ++i) {
        const Entry& e = entries[i];
        if (e.kind == kKindImage) {
            if (pFrames) *pFrames = 1;
            return QIMG_AFF;
        }
        if (e.kind == kKindImageFrames) {
            if (pFrames) *pFrames = static_cast<LONG>(std::clamp<std::uint32_t>(e.frames, 1, INT32_MAX));
            if (pKind) *pKind = QIMG_AFF_SEQ;
            return QIMG_AFF;
        }
    }
    return 0;
}

// New files of this class take "img" as their default extension.
CAffFile::CAffFile(CQelImage* pImgComp, LONG nType) : CBlockFile(nType, pImgComp) { m_strDefaultExt = u"img"; }

CAffFile::~CAffFile() = default;

// The nothrow new makes a failed allocation return null instead of throwing.
CImgFile* CreateAffFile(LONG nType, CQelImage* pImgComp) { return new (std::nothrow) CAffFile(pImgComp, nType); }

// Only the two AFF types have an image class; any other type gives null.
CIRImage* CAffFile::CreateImage()
{
    if (m_nType == QIMG_AFF) return new (std::nothrow) CAffImage;
    if (m_nType == QIMG_AFF_SEQ) return new (std::nothrow) CAffSeqImage;
    return nullptr;
}

void CAffFile::Serialize(CQelArchive& ar)
{
    // The base image state goes first, then an empty tagged object for this file class. A reader
    // has to take them in the same order.
    CRadIRImage::Serialize(ar);
    qellegacy::SerializeEmptyObject(ar, kAffFileRecordTag);
}

// ---- the directory --------------------------------------------------------------------------------

LONG CAffFile::ReadHeader()
{
    // The file size is needed to bound the image run checked below.
    std::uint64_t fileSize = 0;
    if (!qelsdk::FileSizeOf(m_hRead, fileSize)) return QERR_BAD_FORMAT;
    std::int32_t count = 0;
    Entry entries[kDirSlots];
    if (!read_directory(m_hRead, count, entries)) return QERR_BAD_FORMAT;
    const std::size_t slots = slots_to_scan(count);
    const Entry* image = nullptr;
    // The first slot of any image kind is chosen even when it is of the other AFF type. The check
    // that follows then refuses the file instead of searching further.
    for (std::size_t i = 0; i < slots && !image; ++i)
        if (image_type_of(entries[i].kind) != 0) image = &entries[i];
    // The file's image records are of the kind this file reads.
    if (!image || image_type_of(image->kind) != m_nType) return QERR_BAD_FORMAT;
    // Only the frame kinds carry a frame count, and a stored count of 0 is taken as 1.
    const bool multi = image->kind == kKindImageFrames || image->kind == kKindSeqImageFrames;
    const std::uint64_t frames = multi ? std::max<std::uint32_t>(image->frames, 1) : 1;
    // A zero stride means the frames are packed back to back, one record size apart.
    const std::uint64_t stride = image->stride != 0 ? image->stride : image->size;
    // Every frame lies inside the file.
    if (image->size == 0 || image->offset > fileSize || image->size > fileSize - image->offset) return QERR_BAD_FORMAT;
    // The division keeps the check free of overflow. With a file size of 1000, offset 100, size
    // 200 and stride 250, (1000 − 100 − 200) / 250 = 2, so at most three frames fit. A stride
    // below the record size would make frames overlap, so it is refused.
    if (frames > 1 && (stride < image->size || (fileSize - image->offset - image->size) / stride < frames - 1))
        return QERR_BAD_FORMAT;
    (void)SetImageRun(image->size, image->offset, static_cast<LONGLONG>(stride), static_cast<LONGLONG>(stride), frames);

    // A second pass over the same slots maps the other record kinds to their blocks. Image and
    // unknown kinds are skipped, and a later entry of the same kind overwrites an earlier one.
    for (std::size_t i = 0; i < slots; ++i) {
        const Entry& e = entries[i];
        RadBlockSlot* slot = nullptr;
        DWORD blockSize = e.size;
        BOOL perImage = FALSE;
        if (e.kind == kKindSound) {
            slot = &m_sound;
            m_bHasSound = TRUE;
        } else if (e.kind == kKindAnalysis) {
            slot = &m_analysis;
        } else if (e.kind == kKindText) {
            slot = &m_text;
            // A text record of each frame has its size at 24.
            if (m_nType == QIMG_AFF && e.stride != 0 && e.frames != 0) {
                blockSize = e.frames;
                perImage = TRUE;
            }
        }
        if (!slot) continue;
        slot->size = blockSize;
        slot->position = e.offset;
        slot->perImage = perImage;
        if (perImage) slot->position = static_cast<LONGLONG>(e.offset);
    }
    // A sound entry of size 0 counts as no sound, so saving leaves it out.
    if (m_bHasSound && m_sound.size == 0) m_bHasSound = FALSE;
    return QERR_OK;
}

LONG CAffFile::ReadImage(LONG nIndex)
{
    // Clearing m_order before delegating keeps the byte order decided for earlier data from
    // carrying over to the new frame.
    m_order = {};
    return CBlockFile::ReadImage(nIndex);
}

LONG CAffFile::SetRawData(const BYTE* pData, DWORD& nSize, BOOL bReload)
{
    // m_order is reset here for the same reason as in ReadImage, since the new data may come in
    // another byte order.
    m_order = {};
    return CBlockFile::SetRawData(pData, nSize, bReload);
}

// Gives an empty vector, with true, when the record is not known to be big-endian or no pixel
// block exists. Otherwise it copies the block and passes the copy through ConvertRecord for width
// × height pixels, both read from the record itself. It returns false only when the copy cannot be
// allocated.
bool CAffFile::RecordInStoredOrder(std::vector<BYTE>& out) const
{
    out.clear();
    if (!m_order.decided || !m_order.big || m_pixels.block.Empty()) return true;
    try {
        out.assign(m_pixels.block.Data(), m_pixels.block.Data() + m_pixels.block.Size());
    } catch (const std::bad_alloc&) {
        return false;
    }
    const RecordView rec(out);
    // Widening to size_t before multiplying keeps large values from overflowing, e.g. 65535 ×
    // 65535.
    ConvertRecord(out, std::size_t{rec.u16(kRecWidth)} * rec.u16(kRecHeight));
    return true;
}

LONG CAffFile::GetRawData(BYTE* pOut, DWORD nSize)
{
    std::vector<BYTE> stored;
    if (!RecordInStoredOrder(stored)) return QERR_NO_MEMORY;
    // An empty result means the block base class can hand out the data as it is.
    if (stored.empty()) return CBlockFile::GetRawData(pOut, nSize);
    // A null or short buffer is refused before anything is written.
    if (!pOut || nSize < stored.size()) return QERR_FAILED;
    std::copy(stored.begin(), stored.end(), pOut);
    return QERR_OK;
}

// ---- text comments ------------------------------------------------------------------------------

LONG CAffFile::ParseTextBlock(std::span<const BYTE> data, BOOL)
{
    // Without a comment list nothing is parsed. Reset empties the list before the block's pairs
    // are added.
    if (!m_pTextCmts) return QERR_FAILED;
    m_pTextCmts->Reset(false);
    std::size_t at = 0;
    // Reads one null-terminated string starting at at, then moves at past the terminator. On
    // false, at stays unchanged.
    const auto next = [&](std::string& out) {
        const auto begin = data.begin() + static_cast<std::ptrdiff_t>(at);
        // When at equals the block size, begin is already the end, so find returns end and the
        // read fails.
        const auto end = std::find(begin, data.end(), BYTE{0});
        // A string runs to its terminator inside the block.
        if (end == data.end()) return false;
        out.assign(begin, end);
        at = static_cast<std::size_t>(end - data.begin()) + 1;
        return true;
    };
    std::string label;
    std::string value;
    // As an example, the bytes a\0b\0\0x\0 give the pair (a, b), and then an empty label whose
    // value x is read and dropped.
    while (at < data.size()) {
        if (!next(label)) break;
        // A pair whose value would start at or past the end ends the walk.
        if (at >= data.size() || !next(value)) break;
        if (label.empty()) continue;
        m_pTextCmts->SetByName(win::AnsiToWide(label), win::AnsiToWide(value), true);
    }
    // The entries just read are marked as unchanged.
    m_pTextCmts->ClearChanges();
    return QERR_OK;
}

LONG CAffFile::LoadExtras()
{
    // Without a comment list or a text block, the base class's extras are loaded instead.
    if (!m_pTextCmts || m_text.block.Empty()) return CRadIRImage::LoadExtras();
    // The block ends with a terminator whatever its last byte was.
    m_text.block.Data()[m_text.block.Size() - 1] = 0;
    return ParseTextBlock(std::span<const BYTE>(m_text.block.Data(), m_text.block.Size()), TRUE);
}

// ---- measurements ---------------------------------------------------------------------------------

struct CAffFile::AnaContextHolder {
    // Builds the conversions between the unit code stored in the analysis block and the image's
    // current output type. levelToImage tries a unit-only conversion and otherwise falls back to
    // ConvertValueFrom. levelToStored tries the unit conversion the other way, and otherwise goes
    // through the raw value, which only a CAffImage can map to the stored code. If that also
    // fails, the value passes through unchanged.
    static qelana::AnaBlockContext Make(CIRImage& image, LONG storedCode)
    {
        qelana::AnaBlockContext ctx;
        ctx.distUnit = image.GetDistUnit();
        ctx.imageCode = image.GetOutputType();
        // Both lambdas hold this image pointer, so the context must not outlive the image.
        CIRImage* img = &image;
        ctx.levelToImage = [img, storedCode](double v) {
            double out = v;
            if (!qelana::ConvertLevelUnit(out, storedCode, img->GetOutputType())) (void)img->ConvertValueFrom(storedCode, out);
            return out;
        };
        ctx.levelToStored = [img, storedCode](double v) {
            double out = v;
            if (qelana::ConvertLevelUnit(out, img->GetOutputType(), storedCode)) return out;
            // Another kind of value goes by its raw value.
            const double raw = img->ValueToRaw(v, img->GetOutputType());
            AnaValue value;
            if (auto* aff = dynamic_cast<CAffImage*>(img))
                if (aff->RawToValueAs(qelsdk::SaturateCast<WORD>(raw), storedCode, value, nullptr) == QERR_OK)
                    return value.value;
            return v;
        };
        return ctx;
    }
};

namespace {

// Single AFF images store levels as Kelvin temperatures. Sequences store them in the sequence's
// scale output code, or as signal when the image is not a CAffSeqImage, in each case combined with
// the Kelvin unit.
LONG stored_code(CIRImage& image, LONG type)
{
    if (type == QIMG_AFF) return OUT_TEMP + LONG{TUNIT_K};
    auto* seq = dynamic_cast<CAffSeqImage*>(&image);
    const LONG kind = seq ? seq->ScaleOutputCode() : OUT_SIGNAL;
    return kind + LONG{TUNIT_K};
}

}  // namespace

// An analysis block takes precedence. Only single-image files without one fall back to the camera
// record's slots, and a missing image counts as success with nothing loaded.
LONG CAffFile::LoadAnalyses()
{
    if (!m_pImage) return QERR_OK;
    if (!m_analysis.block.Empty()) {
        const auto ctx = AnaContextHolder::Make(*m_pImage, stored_code(*m_pImage, m_nType));
        return qelana::ReadAnaBlock(std::span<const BYTE>(m_analysis.block.Data(), m_analysis.block.Size()), ctx,
                                    m_anaItems, m_isoItems);
    }
    if (m_nType == QIMG_AFF) return AnalysesFromCamera();
    return QERR_OK;
}

LONG CAffFile::AnalysesFromCamera()
{
    auto* image = dynamic_cast<CAffImage*>(m_pImage.get());
    if (!image) return QERR_OK;
    const RecordView rec = image->Record();
    // A record too short for its header, or one whose analysis flag is 0, adds nothing and still
    // returns success.
    if (rec.size() < kRecHeaderSize || rec.u16(kRecHasAnalyses) == 0) return QERR_OK;
    // Record coordinates are shifted by the valid window's top-left corner so that items lie in
    // image coordinates.
    const RECT window = image->GetValidWindow();
    const LONG x0 = window.left, y0 = window.top;
    const LONG width = image->GetWidth(), height = image->GetHeight();
    const AffCalibration cal = AffCalibration::From(rec);
    const LONG isoAppearance = rec.u16(kRecIsoAppearance) == 3 ? ISO_APPEAR_RAMP : ISO_APPEAR_SOLID;
    // Each active spot, area and line is remembered with its type, number and value code as a
    // possible operand of the difference measurement.
    struct Operand {
        LONG type, number, code;
    };
    std::vector<Operand> spots, areas, lines;
    LONG spotCount = 0, areaCount = 0, lineCount = 0, isoCount = 0;
    // Turns a linear record value into a raw value, then converts it from signal in Kelvin into
    // the image's output type.
    const auto level = [&](std::int32_t lin) {
        double v = LinToRaw(cal, lin);
        (void)image->ConvertValueFrom(OUT_SIGNAL + LONG{TUNIT_K}, v);
        return v;
    };
    try {
        // A slot is active when its first word is 2. The counters also advance for inactive slots,
        // so numbers follow slot position: an inactive first spot followed by an active second
        // spot gives the active one number 2.
        for (std::size_t k = 0; k < kRecAnalysisCount; ++k) {
            const std::size_t at = kRecAnalyses + kRecAnalysisSize * k;
            const bool active = rec.u16(at) == 2;
            const std::uint16_t kind = rec.u16(at + 2);
            const LONG x = rec.u16(at + 4), y = rec.u16(at + 6);
            const LONG w = rec.u16(at + 8), h = rec.u16(at + 10);
            const std::uint8_t flags = rec.u8(at + 12);
            auto item = std::make_unique<CImageAnaItem>();
            switch (kind) {
            case 0:
                ++spotCount;
                if (!active) continue;
                item->nType = ANA_SPOT;
                item->nNumber = spotCount;
                item->points = {POINT{x - x0, y - y0}};
                // Spots always use value code 2 as a difference operand.
                spots.push_back({ANA_SPOT, spotCount, 2});
                break;
            case 1:
            case 2:
                ++areaCount;
                if (!active) continue;
                item->nNumber = areaCount;
                if (kind == 1) {
                    item->nType = ANA_BOX;
                    // Widths and heights below 1 count as 1, so a box covers at least one pixel; x
                    // = 10 and w = 5 give columns 10 … 14.
                    item->points = {POINT{x - x0, y - y0},
                                    POINT{x - x0 + std::max<LONG>(w, 1) - 1, y - y0 + std::max<LONG>(h, 1) - 1}};
                } else {
                    item->nType = ANA_ELLIPSE;
                    // For an ellipse, w is the radius plus one around (x, y); w = 4 gives r = 3
                    // and a bounding box from x − 3 to x + 3.
                    const LONG r = std::max<LONG>(w, 1) - 1;
                    item->points = {POINT{x - x0 - r, y - y0 - r}, POINT{x - x0 + r, y - y0 + r}};
                }
                areas.push_back({item->nType, areaCount, value_code(flags, false)});
                break;
            case 3:
                ++lineCount;
                if (!active) continue;
                item->nType = ANA_LINE;
                item->nNumber = lineCount;
                item->bCursor = 1;
                // A non-zero w gives a horizontal line across the full width at y, with the cursor
                // at x. Otherwise the line is vertical at x, with the cursor at y.
                if (w != 0) {
                    item->points = {POINT{0, y - y0}, POINT{width - 1, y - y0}};
                    item->nCursorIndex = x - x0;
                } else {
                    item->points = {POINT{x - x0, 0}, POINT{x - x0, height - 1}};
                    item->nCursorIndex = y - y0;
                }
                lines.push_back({ANA_LINE, lineCount, value_code(flags, true)});
                break;
            case 4: {
                // isoCount advances for every isotherm slot, active or not, and again before some
                // of the items, so ids depend on earlier slots. A first active slot of form 1 gets
                // id 2, while form 5 gives ids 1 and 2.
                ++isoCount;
                if (!active) continue;
                // The two levels are read as signed 32-bit values at offsets 4 and 8, the same
                // bytes the other kinds read as x, y, w and h.
                const double first = level(rec.i32(at + 4));
                const double second = level(rec.i32(at + 8));
                const auto iso = [&](LONG id, LONG type, LONG appearance, LONG ramp, double lo, double hi) {
                    auto x = std::make_unique<CImageIsoItem>();
                    x->nId = id;
                    x->nType = type;
                    x->nAppearance = appearance;
                    x->nRampKind = ramp;
                    x->nColorCount = 1;
                    x->bDefaultColor = 1;
                    x->dLow = lo;
                    x->dHigh = hi;
                    x->nOutputType = image->GetOutputType();
                    m_isoItems.push_back(std::move(x));
                };
                // The low nibble picks the form. Values 1 to 3 make one below, above or interval
                // item spanning both levels, while 5 and 6 each make two ramp items with one level
                // each. Any other value makes nothing.
                const std::uint8_t isoKind = flags & 0x0F;
                if (isoKind >= 1 && isoKind <= 3) {
                    ++isoCount;
                    const LONG type = isoKind == 1 ? ISO_BELOW : isoKind == 2 ? ISO_ABOVE : ISO_INTERVAL;
                    iso(isoCount, type, isoAppearance, 0, first, second);
                } else if (isoKind == 5) {
                    iso(isoCount, ISO_BELOW, ISO_APPEAR_RAMP, 2, first, first);
                    ++isoCount;
                    iso(isoCount, ISO_BELOW, ISO_APPEAR_RAMP, 3, second, second);
                } else if (isoKind == 6) {
                    iso(isoCount, ISO_ABOVE, ISO_APPEAR_RAMP, 1, second, second);
                    ++isoCount;
                    iso(isoCount, ISO_ABOVE, ISO_APPEAR_RAMP, 3, first, first);
                }
                // The isotherms have already gone to m_isoItems, so the unused analysis item is
                // dropped here instead of being added to m_anaItems.
                continue;
            }
            default: continue;
            }
            m_anaItems.push_back(std::move(item));
        }
        // The camera's difference measurement takes the first two active items.
        if ((rec.u8(kRecDiffFlags) & 1) != 0) {
            // Operands are ordered spots first, then areas, then lines, whatever their slot order,
            // and the first two in this order form the difference.
            std::vector<Operand> all = spots;
            all.insert(all.end(), areas.begin(), areas.end());
            all.insert(all.end(), lines.begin(), lines.end());
            if (all.size() >= 2) {
                auto diff = std::make_unique<CImageAnaItem>();
                diff->nType = ANA_DIFF;
                diff->nNumber = 1;
                // The difference item is placed at the image's centre.
                diff->points = {POINT{width / 2, height / 2}};
                // The operand block holds the words 0, 1 and 1, then the two types, the two
                // numbers and the two codes. Its 36 bytes are copied into operandBlock, which must
                // be at least that long.
                qel::ByteWriter ops;
                ops.u32(0);
                ops.u32(1);
                ops.u32(1);
                ops.u32(static_cast<std::uint32_t>(all[0].type));
                ops.u32(static_cast<std::uint32_t>(all[1].type));
                ops.u32(static_cast<std::uint32_t>(all[0].number));
                ops.u32(static_cast<std::uint32_t>(all[1].number));
                ops.u32(static_cast<std::uint32_t>(all[0].code));
                ops.u32(static_cast<std::uint32_t>(all[1].code));
                std::copy(ops.data().begin(), ops.data().end(), diff->operandBlock.begin());
                m_anaItems.push_back(std::move(diff));
            }
        }
    } catch (const std::bad_alloc&) {
        return QERR_FAILED;
    }
    return QERR_OK;
}

LONG CAffFile::StoreAnalyses(const StoredItemList& anaItems, const StoredItemList& isoItems)
{
    if (!m_pImage) return QERR_NO_MEMORY;
    const auto ctx = AnaContextHolder::Make(*m_pImage, stored_code(*m_pImage, m_nType));
    // The lists are reordered in place, as the block stores them.
    auto& ana = const_cast<StoredItemList&>(anaItems);
    auto& iso = const_cast<StoredItemList&>(isoItems);
    // The result goes into m_analysis, which BuildFileBytes writes as the analysis record.
    return qelana::StoreAnaBlock(ana, iso, ctx, m_analysis);
}

// Writes the scale's current minimum and maximum back into the camera record as span and level in
// linear units. Each end is converted to raw and then to linear, and clamped to the record's outer
// bounds. The level is the midpoint, so low 1000 and high 3000 give span 2000 and level 2000.
LONG CAffFile::StoreScale()
{
    auto* image = dynamic_cast<CAffImage*>(m_pImage.get());
    if (!image || !image->GetScale()) return QERR_FAILED;
    double lo = 0.0, hi = 0.0;
    image->GetScale()->GetMinMax(lo, hi);
    const RecordView rec = image->Record();
    const AffCalibration cal = AffCalibration::From(rec);
    const CAffConversion& c = image->Conversion();
    const auto lin = [&](double v) {
        const std::int32_t l = RawToLin(cal, image->ValueToRaw(v, image->GetOutputType()));
        return std::clamp(l, std::min(c.outerLower, c.outerUpper), c.outerUpper);
    };
    // The span is computed in 64 bits so the difference of two 32-bit values cannot overflow.
    const std::int64_t low = lin(lo);
    const std::int64_t span = std::int64_t{lin(hi)} - low;
    rec.put32(kRecSpan, static_cast<std::uint32_t>(span));
    rec.put32(kRecLevel, static_cast<std::uint32_t>(low + span / 2));
    return QERR_OK;
}

// ---- saving -------------------------------------------------------------------------------------

LONG CAffFile::BuildFileBytes(std::vector<BYTE>& out)
{
    // Without a pixel record there is nothing to save.
    if (m_pixels.block.Empty()) return QERR_NO_IMAGE_DATA;
    std::vector<BYTE> text;
    // The text block holds label\0value\0 pairs, the layout ParseTextBlock reads. Comments that
    // cannot be fetched, or that have empty labels, are left out.
    if (m_pTextCmts) {
        for (LONG i = 0; i < m_pTextCmts->GetCount(); ++i) {
            std::u16string label, value;
            if (m_pTextCmts->GetAt(i, label, value) != QERR_OK || label.empty()) continue;
            for (const std::u16string* s : {&label, &value}) {
                const std::string ansi = win::WideToAnsi(*s);
                text.insert(text.end(), ansi.begin(), ansi.end());
                text.push_back(0);
            }
        }
    }
    struct Record {
        std::uint32_t kind;
        std::span<const BYTE> bytes;
    };
    // A record that came big-endian goes out big-endian: in host order its first word may
    // read above 16, and a reader would take it for big-endian and convert it again.
    std::vector<BYTE> stored;
    if (!RecordInStoredOrder(stored)) return QERR_NO_MEMORY;
    std::vector<Record> records;
    // The image record always comes first, so its entry is the first one ReadHeader finds. The
    // analysis, sound and text records follow, each only when present.
    records.push_back({m_nType == QIMG_AFF_SEQ ? kKindSeqImage : kKindImage,
                       stored.empty() ? std::span<const BYTE>(m_pixels.block.Data(), m_pixels.block.Size())
                                      : std::span<const BYTE>(stored)});
    if (!m_analysis.block.Empty())
        records.push_back({kKindAnalysis, std::span<const BYTE>(m_analysis.block.Data(), m_analysis.block.Size())});
    if (m_bHasSound && !m_sound.block.Empty())
        records.push_back({kKindSound, std::span<const BYTE>(m_sound.block.Data(), m_sound.block.Size())});
    if (!text.empty()) records.push_back({kKindText, text});

    qel::ByteWriter dir(qel::Endian::Big);
    // Records start at kFirstRecord, and each following offset rounds the previous size up to a
    // multiple of four; a 10-byte record moves the offset by 12.
    std::uint64_t offset = kFirstRecord;
    std::vector<std::uint64_t> offsets;
    for (const Record& r : records) {
        offsets.push_back(offset);
        dir.u32(r.kind);
        // Image entries carry their own version word. Every entry then holds 1, its offset and its
        // size, followed by twelve zero bytes.
        dir.u32(r.kind == kKindImage || r.kind == kKindSeqImage ? kImageEntryVersion : kOtherEntryVersion);
        dir.u32(1);
        dir.u32(static_cast<std::uint32_t>(offset));
        dir.u32(static_cast<std::uint32_t>(r.bytes.size()));
        dir.zeros(12);
        offset += (r.bytes.size() + 3) / 4 * 4;
    }
    // The file's 32-bit offsets reach every record.
    if (offset > std::numeric_limits<std::uint32_t>::max()) return QERR_FAILED;
    // The directory is padded to all kDirSlots entries, so it always has the same size.
    dir.zeros(kDirSlots * kEntrySize - dir.size());

    qel::ByteWriter head(qel::Endian::Big);
    head.bytes("AFF", 4);
    head.fixedString(kCreator, 16);
    head.u32(kVersion);
    head.u32(static_cast<std::uint32_t>(kDirOffset));
    head.u32(static_cast<std::uint32_t>(records.size()));
    // The scan count is one more than the number of records, e.g. 3 for 2 records; readers cap it
    // at kDirSlots through slots_to_scan.
    head.i32(static_cast<std::int32_t>(records.size() + 1));
    head.zeros(24);
    // The check word: XOR of the header's first fifteen words and the directory's words, as
    // they are stored.
    std::uint32_t check = 0;
    // The memcpy reads the bytes in host order, so the check covers the words exactly as they sit
    // in the buffers.
    const auto word = [](const std::vector<BYTE>& b, std::size_t at) {
        std::uint32_t w = 0;
        std::memcpy(&w, b.data() + at, 4);
        return w;
    };
    for (std::size_t i = 0; i < 15; ++i) check ^= word(head.data(), 4 * i);
    for (std::size_t i = 0; i < 32; ++i) check ^= word(dir.data(), 4 * i);
    qel::ByteWriter tail;
    tail.u32(check);
    head.bytes(tail.data());

    try {
        out.clear();
        // The final offset is the total file size, so one reservation covers the whole output.
        out.reserve(static_cast<std::size_t>(offset));
        out.insert(out.end(), head.data().begin(), head.data().end());
        out.insert(out.end(), dir.data().begin(), dir.data().end());
        for (std::size_t i = 0; i < records.size(); ++i) {
            // Since offsets only grow, each resize zero-fills the gap up to the next record's
            // aligned offset.
            out.resize(static_cast<std::size_t>(offsets[i]), 0);
            out.insert(out.end(), records[i].bytes.begin(), records[i].bytes.end());
        }
    } catch (const std::bad_alloc&) {
        return QERR_NO_MEMORY;
    }
    return QERR_OK;
}

LONG CAffFile::SaveFile(LPCWSTR pszPath)
{
    std::vector<BYTE> bytes;
    // Any non-zero result from BuildFileBytes is returned as it is, and the file is written only
    // once every byte has been built.
    if (const LONG r = BuildFileBytes(bytes)) return r;
    return WriteSavedBytes(pszPath, bytes);
}
