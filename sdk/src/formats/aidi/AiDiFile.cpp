#include "formats/aidi/AiDiFile.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "QelRecords.h"
#include "bytes/ByteCursor.h"
#include "formats/aff/AnaBlock.h"
#include "formats/fixed/BlockFile.h"
#include "formats/fixed/FixedFile.h"
#include "formats/aidi/AiDiLayout.h"
#include "image/ImageScale.h"
#include "imagefile/ImageTypeDetector.h"
#include "radiometry/QelUnits.h"
#include "util/Saturate.h"
#include "util/SdkUtil.h"
#include "win/file.h"

using namespace qelaidi;
using qellegacy::RecordView;

namespace {

// The first 372 bytes; false when they cannot be read.
bool read_head(HANDLE h, BYTE (&head)[kHeaderSize])
{
    std::size_t got = 0;
    return qelsdk::ReadFileStart(h, head, got) && got == kHeaderSize;
}

// The size of one image as its header gives it, the header still in the order it was
// stored in: the trailer's offset and the trailer. The offset is read in the order the
// block is decoded and written in, so an "AI" block written little-endian is cut where its
// own trailer ends. Counted in 64 bits: an offset near the top cannot wrap it.
std::uint64_t aidi_image_size(std::span<const BYTE, kHeaderSize> head)
{
    qel::ByteReader in(head, StoredBigEndian(head) ? qel::Endian::Big : qel::Endian::Little);
    return std::uint64_t{in.at(kHdrTrailer, 4).u32()} + kTrailerSize;
}

// Where a version-2 header's word 360 says the analysis block lies, when an analysis block
// begins there, behind the trailer and inside the file; 0 otherwise. A block held with
// bytes behind its trailer is saved whole, its analysis block behind those bytes. The word
// and the trailer's offset are read in the order the block is decoded and written in.
std::uint64_t aidi_stated_analysis(HANDLE h, std::span<const BYTE, kHeaderSize> head, std::uint64_t fileSize)
{
    if (head[3] != '2') return 0;
    qel::ByteReader in(head, StoredBigEndian(head) ? qel::Endian::Big : qel::Endian::Little);
    const std::uint64_t trailerEnd = aidi_image_size(head);
    const std::uint64_t at = in.at(kHdrAnalysis, 4).u32();
    BYTE ana[qelana::kAnaHeaderSize];
    if (at < trailerEnd || at >= fileSize || fileSize - at < sizeof ana || !qelsdk::ReadFileAt(h, at, ana)) return 0;
    return qelana::IsAnaBlock(ana) ? at : 0;
}

bool known_id(const BYTE (&head)[kHeaderSize])
{
    const std::string id(head, head + 5);
    for (std::string_view known : kIds)
        if (id.compare(0, 4, known) == 0 && id[4] == '\0') return true;
    return false;
}

bool line21_model(std::span<const BYTE, kHeaderSize> head)
{
    const std::string model(head.begin() + kHdrCamera, head.begin() + kHdrCamera + kHdrCameraSize);
    for (std::string_view name : kLine21Models)
        if (model.compare(0, name.size(), name) == 0) return true;
    return false;
}

// The stored code of the block's isotherm levels.
LONG stored_code(std::int16_t kind)
{
    if (kind == 0) return OUT_TEMP + LONG{TUNIT_K};
    if (kind == 2) return OUT_DTEMP + LONG{TUNIT_K};
    return OUT_DOBJSIG + LONG{TUNIT_K};
}

qelana::AnaBlockContext ana_context(CAiDiImage& image, LONG storedCode)
{
    qelana::AnaBlockContext ctx;
    ctx.distUnit = image.GetDistUnit();
    ctx.imageCode = image.GetOutputType();
    CAiDiImage* img = &image;
    // Levels go through the image's conversion when the image shows another kind of value
    // than the block stores (a signal level is never taken for a level in kelvin).
    ctx.levelToImage = [img, storedCode](double v) { return img->LevelAs(v, storedCode, img->GetOutputType()); };
    ctx.levelToStored = [img, storedCode](double v) { return img->LevelAs(v, img->GetOutputType(), storedCode); };
    return ctx;
}

}  // namespace

LONG DetectAiDi21(HANDLE hFile, LONG* pFrames, LONG*)
{
    BYTE head[kHeaderSize];
    if (!read_head(hFile, head) || !known_id(head) || !line21_model(head)) return 0;
    if (pFrames) *pFrames = 1;
    return QIMG_AI;
}

LONG DetectAiDi11(HANDLE hFile, LONG* pFrames, LONG*)
{
    BYTE head[kHeaderSize];
    if (!read_head(hFile, head) || !known_id(head) || line21_model(head)) return 0;
    if (pFrames) *pFrames = 1;
    return QIMG_DI;
}

CImgFile* CreateAiDiFile(LONG nType, CQelImage* pImgComp)
{
    if (nType == QIMG_AI) return new (std::nothrow) CAiDiFile21(pImgComp, nType);
    return new (std::nothrow) CAiDiFile(pImgComp, nType);
}

CAiDiFile::CAiDiFile(CQelImage* pImgComp, LONG nType) : CBlockFile(nType, pImgComp) { m_strDefaultExt = u"img"; }

CAiDiFile::~CAiDiFile() = default;

CIRImage* CAiDiFile::CreateImage()
{
    if (m_nType == QIMG_AI) return new (std::nothrow) CAiDiImage21;
    return new (std::nothrow) CAiDiImage;
}

void CAiDiFile::Serialize(CQelArchive& ar)
{
    CRadIRImage::Serialize(ar);
    qellegacy::SerializeEmptyObject(ar, kAiDiFileRecordTag);
}

LONG CAiDiFile::ReadHeader()
{
    BYTE head[kHeaderSize];
    std::uint64_t fileSize = 0;
    if (!qelsdk::IsOpenHandle(m_hRead) || !read_head(m_hRead, head) || !qelsdk::FileSizeOf(m_hRead, fileSize))
        return QERR_BAD_FORMAT;
    const bool version2 = head[3] == '2';
    const std::uint64_t imageSize = aidi_image_size(head);
    // A header that points at its analysis block inside the file is a single image, the
    // block everything before the analysis block.
    const std::uint64_t analysisAt = aidi_stated_analysis(m_hRead, head, fileSize);
    const std::uint64_t frames = analysisAt != 0 ? 1 : fileSize / imageSize;
    if (frames >= 2) {
        const auto stride = static_cast<LONGLONG>(imageSize);
        return SetImageRun(imageSize, 0, stride, stride, frames) ? QERR_OK : QERR_BAD_FORMAT;
    }
    // A file this size is beyond what one block (and the analysis behind it) may hold.
    if (fileSize > std::numeric_limits<DWORD>::max()) return QERR_BAD_FORMAT;
    // A single version-2 block may have the analysis block behind it.
    const std::uint64_t block = analysisAt != 0 ? analysisAt : frames == 1 && version2 ? imageSize : fileSize;
    (void)SetImageRun(block, 0, static_cast<LONGLONG>(block), static_cast<LONGLONG>(block), 1);
    if (block < fileSize) {
        m_analysis.size = static_cast<DWORD>(fileSize - block);
        m_analysis.position = static_cast<LONGLONG>(block);
    }
    return QERR_OK;
}

LONG CAiDiFile::ReadImage(LONG nIndex)
{
    m_order = {};
    if (const LONG r = CBlockFile::ReadImage(nIndex)) return r;
    if (!m_bIsSequence || m_pixels.block.Empty() || m_pixels.block.Size() < kHeaderSize) return QERR_OK;
    // Frames are cut at the stride the first header gives, and are of the camera line it
    // names. Saved on its own, a frame is read by its own header, which must give the same
    // size (the analysis block saved behind the frame is looked for at the end that header
    // gives) and the same line (the other line's file is another type).
    const std::span<const BYTE, kHeaderSize> head(m_pixels.block.Data(), kHeaderSize);
    if (aidi_image_size(head) != static_cast<std::uint64_t>(m_nImageStride) ||
        line21_model(head) != (m_nType == QIMG_AI))
        return QERR_BAD_FORMAT;
    return QERR_OK;
}

LONG CAiDiFile::SetRawData(const BYTE* pData, DWORD& nSize, BOOL bReload)
{
    m_order = {};
    return CBlockFile::SetRawData(pData, nSize, bReload);
}

void CAiDiFile::ToStoredOrder(std::span<BYTE> bytes) const
{
    if (!m_order.decided || !m_order.big) return;
    // The block is in host order: its trailer offset and size are read so.
    const RecordView b(bytes);
    if (b.size() < kHeaderSize) return;
    const std::uint64_t p = b.u32(kHdrTrailer);
    const std::int64_t w = b.i16(kHdrWidth);
    const std::int64_t h = b.i16(kHdrHeight);
    if (w <= 0 || h <= 0 || kSamples + 2 * static_cast<std::uint64_t>(w * h) > p || p + kTrailerSize > b.size()) return;
    ConvertBlock(bytes, static_cast<std::size_t>(p), static_cast<std::size_t>(w * h), false);
}

LONG CAiDiFile::GetRawData(BYTE* pOut, DWORD nSize)
{
    const DWORD size = std::min<DWORD>(GetRawDataSize(), m_pixels.block.Empty() ? 0 : m_pixels.block.Size());
    if (size == 0) return QERR_OK;
    if (!pOut || nSize < size) return QERR_FAILED;
    std::memcpy(pOut, m_pixels.block.Data(), size);
    ToStoredOrder(std::span<BYTE>(pOut, size));
    return QERR_OK;
}

LONG CAiDiFile::LoadAnalyses()
{
    auto* image = dynamic_cast<CAiDiImage*>(m_pImage.get());
    if (!image || m_analysis.block.Empty()) return QERR_OK;
    const auto ctx = ana_context(*image, stored_code(image->Conversion().kind));
    return qelana::ReadAnaBlock(std::span<const BYTE>(m_analysis.block.Data(), m_analysis.block.Size()), ctx,
                                m_anaItems, m_isoItems);
}

LONG CAiDiFile::StoreAnalyses(const StoredItemList& anaItems, const StoredItemList& isoItems)
{
    auto* image = dynamic_cast<CAiDiImage*>(m_pImage.get());
    if (!image) return QERR_NO_MEMORY;
    const auto ctx = ana_context(*image, stored_code(image->Conversion().kind));
    // The lists are reordered in place, as the block stores them.
    auto& ana = const_cast<StoredItemList&>(anaItems);
    auto& iso = const_cast<StoredItemList&>(isoItems);
    return qelana::StoreAnaBlock(ana, iso, ctx, m_analysis);
}

LONG CAiDiFile::StoreScale()
{
    auto* image = dynamic_cast<CAiDiImage*>(m_pImage.get());
    if (!image || !image->GetScale()) return QERR_FAILED;
    const RecordView t = image->Trailer();
    if (t.empty()) return QERR_FAILED;
    double lo = 0.0, hi = 0.0;
    image->GetScale()->GetMinMax(lo, hi);
    const LONG code = image->GetOutputType();
    const std::int64_t d = qelsdk::SaturateCast<std::int32_t>(image->ValueToRaw(lo, code));
    const std::int64_t e = qelsdk::SaturateCast<std::int32_t>(image->ValueToRaw(hi, code));
    t.put16(kTrlLevel, static_cast<std::uint16_t>(d + (e - d) / 2));
    t.put16(kTrlSpan, static_cast<std::uint16_t>(e - d));
    return QERR_OK;
}

LONG CAiDiFile::BuildFileBytes(std::vector<BYTE>& out)
{
    if (m_pixels.block.Empty()) return QERR_NO_IMAGE_DATA;
    const std::size_t size = std::min<std::size_t>(GetRawDataSize(), m_pixels.block.Size());
    try {
        out.assign(m_pixels.block.Data(), m_pixels.block.Data() + size);
    } catch (const std::bad_alloc&) {
        return QERR_NO_MEMORY;
    }
    const std::span<BYTE> bytes(out);
    const RecordView b(bytes);
    const bool hasAnalysis = !m_analysis.block.Empty();
    if (b.size() >= kHeaderSize) {
        bytes[3] = hasAnalysis ? '2' : '1';
        // A block not decoded yet is still in the order it came in.
        const bool stillBig = !m_order.decided && StoredBigEndian(bytes);
        if (hasAnalysis) {
            const auto at = static_cast<std::uint32_t>(size);
            b.put32(kHdrAnalysis, stillBig ? (at >> 24 | (at >> 8 & 0xFF00) | (at << 8 & 0xFF0000) | at << 24) : at);
        }
    }
    // A block that came big-endian goes out big-endian; the copy is converted, the block
    // held stays as it is.
    ToStoredOrder(bytes);
    if (hasAnalysis) out.insert(out.end(), m_analysis.block.Data(), m_analysis.block.Data() + m_analysis.block.Size());
    return QERR_OK;
}

LONG CAiDiFile::SaveFile(LPCWSTR pszPath)
{
    std::vector<BYTE> bytes;
    if (const LONG r = BuildFileBytes(bytes)) return r;
    return WriteSavedBytes(pszPath, bytes);
}

// ---- type 21 ----------------------------------------------------------------------------------------

CAiDiFile21::CAiDiFile21(CQelImage* pImgComp, LONG nType) : CAiDiFile(pImgComp, nType) {}

void CAiDiFile21::Serialize(CQelArchive& ar)
{
    CRadIRImage::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteBeginObject();
        QelRecordWriter rec(kAiDi21FileRecordTag, kAiDi21FileRecordVersion);
        rec.out().u32(m_nRawSize);
        ar.WriteRecord(rec.bytes());
        ar.WriteEndObject();
        return;
    }
    ar.ReadObject([this](const QelRecord& rec) {
        if (rec.tag != kAiDi21FileRecordTag) return;
        if (rec.version < 2) {
            m_nRawSize = m_pixels.block.Empty() ? 0 : m_pixels.block.Size();
            return;
        }
        qel::ByteReader in = rec.fields();
        const std::uint32_t n = in.u32();
        if (in.failed()) qelsdk::ThrowArchiveFormat();
        // A raw size beyond the block held is none.
        m_nRawSize = n <= (m_pixels.block.Empty() ? 0 : m_pixels.block.Size()) ? n : 0;
    });
}

DWORD CAiDiFile21::GetRawDataSize()
{
    const DWORD whole = CRadIRImage::GetRawDataSize();
    return m_nRawSize != 0 && m_nRawSize <= whole ? m_nRawSize : whole;
}

LONG CAiDiFile21::ReadImage(LONG nIndex)
{
    // A raw size is the resampled size of the block it was set for.
    m_nRawSize = 0;
    return CAiDiFile::ReadImage(nIndex);
}

LONG CAiDiFile21::SetRawData(const BYTE* pData, DWORD& nSize, BOOL bReload)
{
    m_nRawSize = 0;
    return CAiDiFile::SetRawData(pData, nSize, bReload);
}

void CAiDiFile21::CloseAll()
{
    m_nRawSize = 0;
    CAiDiFile::CloseAll();
}

LONG CAiDiFile21::SetRawDataSize(DWORD nSize)
{
    if (m_pixels.block.Empty() || nSize > m_pixels.block.Size()) return 0;
    m_nRawSize = nSize;
    return 1;
}
