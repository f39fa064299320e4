#include "formats/tiff/TiffFile.h"

#include <algorithm>
#include <limits>
#include <new>

#include "QelRecords.h"
#include "anashapes/ImageAnaItem.h"
#include "anatools/AnaTool.h"
#include "bytes/ByteCursor.h"
#include "formats/aff/RecordView.h"
#include "formats/fixed/FixedFile.h"
#include "imagefile/ImageTypeDetector.h"
#include "win/file.h"

using namespace qeltiff;

namespace {

// The detector and the header reader look at this many bytes; the directory must lie in
// them.
constexpr std::size_t kHeadSize = 512;
// A camera block this close to the start, with this pattern, marks the 8-bit variant of
// the 16-bit camera even when the file carries a one-character description.
constexpr std::uint32_t kCameraPatternLimit = 385;
constexpr std::size_t kCameraPatternBytes = 26;
// The value code of a spot's value in a difference.
constexpr std::uint32_t kSpotValueCode = 2;

// Up to kHeadSize bytes from the start of the file.
bool read_head(HANDLE h, std::vector<BYTE>& head)
{
    head.assign(kHeadSize, 0);
    std::size_t got = 0;
    if (!qelsdk::ReadFileStart(h, head, got)) return false;
    head.resize(got);
    return true;
}

// The size of one frame of a type-33 sequence: the samples follow StripOffsets, and one
// byte follows them. 0 without a single StripOffsets value.
std::uint64_t frame_size(std::span<const BYTE> head)
{
    const auto strips = TiffFindTag(TAG_STRIP_OFFSETS, head, 0, false);
    if (!strips || strips->count != 1) return 0;
    const std::uint64_t offset = TiffGetInt(TAG_STRIP_OFFSETS, head, 0, false, 0);
    const std::uint64_t w = TiffGetInt(TAG_IMAGE_WIDTH, head, 0, false, 0);
    const std::uint64_t h = TiffGetInt(TAG_IMAGE_LENGTH, head, 0, false, 0);
    if (offset == 0) return 0;
    return offset + 2 * w * h + 1;
}

// A frame of a sequence is cut at the stride the first frame's layout gives. Saved on its
// own it is a file of its own, read again by its own layout: that layout must give the same
// stride, and its strip may not lie over its header or directory (stored pixels would
// rewrite them).
bool frame_fits(std::span<const BYTE> frame, std::uint64_t stride)
{
    if (stride == 0 || frame_size(frame) != stride) return false;
    constexpr std::uint64_t kTiffHeaderSize = 8;
    const std::uint64_t offset = TiffGetInt(TAG_STRIP_OFFSETS, frame, 0, false, 0);
    const std::uint64_t w = TiffGetInt(TAG_IMAGE_WIDTH, frame, 0, false, 0);
    const std::uint64_t h = TiffGetInt(TAG_IMAGE_LENGTH, frame, 0, false, 0);
    const auto dirEnd = TiffDirectoryEnd(frame, 0);
    if (offset < kTiffHeaderSize || !dirEnd) return false;
    const std::uint64_t dir = FirstDirectory(frame);
    return offset >= *dirEnd || offset + 2 * w * h <= dir;
}

}  // namespace

namespace qeltiff {

LONG DetectTiffBytes(std::span<const BYTE> head, std::uint64_t nFileSize, LONG* pFrames)
{
    if (!IsLittleEndianTiff(head)) return 0;
    LONG type = 0;
    const auto description = TiffFindTag(TAG_IMAGE_DESCRIPTION, head, 0, false);
    const auto camera = TiffFindTag(TAG_CAMERA_BLOCK, head, 0, false);
    if (description && description->count == 1 && TiffGetInt(TAG_BITS_PER_SAMPLE, head, 0, false, 0) == 8) {
        bool cameraPattern = false;
        if (camera && camera->value <= kCameraPatternLimit && camera->value + kCameraPatternBytes <= head.size()) {
            const std::size_t at = camera->value;
            cameraPattern = head[at] == 0 && head[at + 11] != 0 && head[at + 25] != 0;
        }
        if (!camera)
            type = QIMG_TIFF32;
        else if (!cameraPattern)
            type = QIMG_TIFF36;
    }
    if (type == 0 && camera && TiffFindTag(TAG_CALIBRATION_BLOCK, head, 0, false) &&
        TiffGetInt(TAG_BITS_PER_SAMPLE, head, 0, false, 0) == 16)
        type = QIMG_TIFF33;
    if (type == 0 && TiffFindTag(TAG_CAMERA_BLOCK, head, 0, true) && TiffFindTag(TAG_CALIBRATION_BLOCK, head, 0, true) &&
        TiffGetInt(TAG_BITS_PER_SAMPLE, head, 0, true, 0) == 8)
        type = QIMG_TIFF35;
    if (type != 0 && pFrames) {
        *pFrames = 1;
        if (type == QIMG_TIFF33) {
            const std::uint64_t size = frame_size(head);
            if (size != 0 && nFileSize / size > 1)
                *pFrames = static_cast<LONG>(std::min<std::uint64_t>(nFileSize / size, std::numeric_limits<LONG>::max()));
        }
    }
    return type;
}

}  // namespace qeltiff

LONG DetectTiff(HANDLE hFile, LONG* pFrames, LONG*)
{
    std::uint64_t size = 0;
    if (!qelsdk::FileSizeOf(hFile, size)) return 0;
    std::vector<BYTE> head;
    if (!read_head(hFile, head)) return 0;
    return DetectTiffBytes(head, size, pFrames);
}

CImgFile* CreateTiffFile(LONG nType, CQelImage* pImgComp) { return new (std::nothrow) CTiffFile(pImgComp, nType); }

CTiffFile::CTiffFile(CQelImage* pImgComp, LONG nType) : CBlockFile(nType, pImgComp) { m_strDefaultExt = u"tif"; }

CTiffFile::~CTiffFile() = default;

void CTiffFile::Serialize(CQelArchive& ar)
{
    CRadIRImage::Serialize(ar);
    qellegacy::SerializeEmptyObject(ar, kTiffFileRecordTag);
}

LONG CTiffFile::SaveFile(LPCWSTR pszPath) { return qelsdk::SaveRawBlock(*this, pszPath); }

CIRImage* CTiffFile::CreateImage() { return CreateTiffImage(m_nType); }

CIRImage* CreateTiffImage(LONG nType)
{
    switch (nType) {
    case QIMG_TIFF32: return new (std::nothrow) CTiffImage32;
    case QIMG_TIFF33: return new (std::nothrow) CTiffImage33;
    case QIMG_TIFF35: {
        auto* image = new (std::nothrow) CTiffImage35;
        if (image) image->SetLinearTagSearch(true);
        return image;
    }
    case QIMG_TIFF36: return new (std::nothrow) CTiffImage36;
    default: return nullptr;
    }
}

LONG CTiffFile::ReadHeader()
{
    std::vector<BYTE> head;
    if (!read_head(m_hRead, head) || head.size() < kHeadSize) return QERR_BAD_FORMAT;
    std::uint64_t fileSize = 0;
    if (!qelsdk::FileSizeOf(m_hRead, fileSize)) return QERR_BAD_FORMAT;
    const bool linear = m_nType == QIMG_TIFF35;
    const auto strips = TiffFindTag(TAG_STRIP_OFFSETS, head, 0, linear);
    if (!strips || (strips->count == 1 && TiffGetInt(TAG_STRIP_OFFSETS, head, 0, linear, 0) == 0))
        return QERR_FAILED;

    const std::uint64_t frame = m_nType == QIMG_TIFF33 ? frame_size(head) : 0;
    if (frame != 0 && fileSize / frame > 1) {
        // Every frame is a whole TIFF of the same layout, one after the other.
        const auto stride = static_cast<LONGLONG>(frame);
        return SetImageRun(frame, 0, stride, stride, fileSize / frame) ? QERR_OK : QERR_BAD_FORMAT;
    }
    // The image is the whole file (a single frame's closing byte may be missing).
    if (fileSize <= kHeadSize || !SetImageRun(fileSize, 0, 0, static_cast<LONGLONG>(fileSize), 1))
        return QERR_BAD_FORMAT;
    return QERR_OK;
}

LONG CTiffFile::ReadImage(LONG nIndex)
{
    if (const LONG r = CBlockFile::ReadImage(nIndex)) return r;
    if (m_bIsSequence && !m_pixels.block.Empty() &&
        !frame_fits(std::span<const BYTE>(m_pixels.block.Data(), m_pixels.block.Size()),
                    static_cast<std::uint64_t>(m_nImageStride)))
        return QERR_BAD_FORMAT;
    return QERR_OK;
}

LONG CTiffFile::LoadAnalyses()
{
    auto* image = dynamic_cast<CTiffImage33*>(m_pImage.get());
    if (!image) return QERR_OK;
    try {
        POINT spots[2]{};
        const bool has[2] = {image->Spot1Position(spots[0]), image->Spot2Position(spots[1])};
        for (int i = 0; i < 2; ++i) {
            if (!has[i]) continue;
            auto spot = std::make_unique<CImageAnaItem>();
            spot->nType = ANA_SPOT;
            spot->nNumber = i + 1;
            spot->points.push_back(spots[i]);
            m_anaItems.push_back(std::move(spot));
        }
        if (has[0] && has[1]) {
            auto diff = std::make_unique<CImageAnaItem>();
            diff->nType = ANA_DIFF;
            diff->nNumber = 1;
            diff->points.push_back(POINT{(spots[0].x + spots[1].x) / 2, (spots[0].y + spots[1].y) / 2});
            qel::ByteWriter ops;
            ops.u32(0);  // relative
            ops.u32(1);  // both operands are analyses
            ops.u32(1);
            ops.u32(ANA_SPOT);
            ops.u32(ANA_SPOT);
            ops.u32(1);
            ops.u32(2);
            ops.u32(kSpotValueCode);
            ops.u32(kSpotValueCode);
            std::copy(ops.data().begin(), ops.data().end(), diff->operandBlock.begin());
            m_anaItems.push_back(std::move(diff));
        }
    } catch (const std::bad_alloc&) {
        return QERR_FAILED;
    }
    return QERR_OK;
}
