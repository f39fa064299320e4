// The picture of a structured-storage file that carries no radiometric kind: 8- or 16-bit
// samples shown as signal.
#include <algorithm>
#include <cstring>
#include <new>

#include "QelError.h"
#include "QelRecords.h"
#include "bytes/ByteCursor.h"
#include "formats/stg/StgFile.h"
#include "radiometry/QelUnits.h"
#include "util/Saturate.h"

namespace {

// The 24-byte header of "Image Block" without the 10 bytes between the height and the bytes per
// sample, which are skipped on reading and written as zeros by StorePixels.
struct PictureHeader {
    std::int32_t rowLength = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t bytesPerSample = 0;
};

// The header only describes a picture when the rows it announces lie in the stream: a
// width within the row length, a positive height and one or two bytes per sample.
LONG ReadPictureHeader(std::span<const BYTE> picture, PictureHeader& head)
{
    qel::ByteReader r(picture);
    head.rowLength = r.i32();
    head.width = r.i32();
    head.height = r.i32();
    r.skip(10);
    head.bytesPerSample = r.u16();
    if (r.failed()) return QERR_BAD_FORMAT;
    if (head.width <= 0 || head.width > head.rowLength || head.height <= 0) return QERR_BAD_FORMAT;
    if (head.bytesPerSample != 1 && head.bytesPerSample != 2) return QERR_BAD_FORMAT;
    // The byte count is taken in 64 bits, so a large row length times height cannot wrap. For
    // example, row length 320, height 240 and 2 bytes per sample need 153600 bytes after the
    // 24-byte header.
    const std::uint64_t rows = std::uint64_t(head.rowLength) * std::uint64_t(head.height) * head.bytesPerSample;
    if (kStgPictureHeaderSize + rows > picture.size()) return QERR_BAD_FORMAT;
    return QERR_OK;
}

}  // namespace

CStgImage::CStgImage()
{
    // A new image is of the plain source type and shows signal with sampled equalisation until the
    // application asks for another output.
    m_nType = kStgPlainSource;
    m_nOutputCode = OUT_SIGNAL;
    m_nEqualisation = EQUALISE_SAMPLED;
}

CStgImage::~CStgImage() = default;

void CStgImage::Serialize(CQelArchive& ar)
{
    CIRImage::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteBeginObject();
        qelsdk::WriteBareRecord(ar, kStgImageRecordTag, kStgRecordVersion);
        ar.WriteEndObject();
        return;
    }
    // The object written on storing is read and its records are ignored, so nothing of the image's
    // own state comes back from an archive.
    ar.ReadObject([](const QelRecord&) {});
}

LONG CStgImage::AttachFileData(CImgFile* pFile, BOOL bNewImage)
{
    // Only files of the structured-storage kind can lend their blocks. Any of the three blocks may
    // be null when the file lacks that stream; DecodeImage then reports the missing picture.
    auto* file = dynamic_cast<CStgFile*>(pFile);
    if (!file) return QERR_NO_MEMORY;
    m_pFile = pFile;
    m_pPicture = file->FindStream(u"Image Block");
    m_pCameraDetails = file->FindStream(u"Camera Details");
    m_pTemperature = file->FindStream(u"Temperature Information");
    if (bNewImage) m_nEvents |= 0x1;
    return QERR_OK;
}

void CStgImage::ClearData()
{
    CIRImage::ClearData();
    m_pPicture = nullptr;
    m_pCameraDetails = nullptr;
    m_pTemperature = nullptr;
    m_samples16.clear();
    m_samples16.shrink_to_fit();
    m_nBytesPerSample = 0;
}

LONG CStgImage::GetSampleLayout() { return 1; }

LONG CStgImage::PrepareConversion(CConversionContext*& pContext, const CQelObjParams&)
{
    pContext = nullptr;
    return QERR_OK;
}

LONG CStgImage::RawToValue(WORD nRaw, AnaValue& out, const CConversionContext*)
{
    const LONG code = m_nOutputCode;
    // The samples are returned unchanged: with code 2, a raw 1234 gives the value 1234. With code
    // 5, QERR_FAILED comes back and `out` is left as it was.
    if (!(code >= 0 && code <= 3) && !(code >= 12 && code <= 19)) return QERR_FAILED;
    out.value = nRaw;
    out.state = 2;
    return QERR_OK;
}

// Rounds half up before the saturating cast, so 12.5 gives 13 and 12.4 gives 12.
double CStgImage::ValueToRaw(double dValue) { return qelsdk::SaturateCast<LONG>(dValue + 0.5); }

LONG CStgImage::DecodeImage(BOOL)
{
    if (!m_pPicture || m_pPicture->Empty()) return QERR_FAILED;
    const std::span<const BYTE> picture(m_pPicture->Data(), m_pPicture->Size());
    PictureHeader head;
    // The header is checked before any member changes, so a picture that does not fit leaves the
    // earlier decode's sample size and kind as they were.
    if (const LONG r = ReadPictureHeader(picture, head)) return r;
    m_nBytesPerSample = head.bytesPerSample;
    m_nSampleKind = head.bytesPerSample == 2 ? SAMPLES_16BIT : SAMPLES_8BIT;
    // The rows are as long as the row length; the header's width says how much of them is
    // picture.
    SetFrameGeometry(head.rowLength, head.height, 0, 0, head.width - 1, head.height - 1);
    m_samples16.clear();
    if (m_nSampleKind == SAMPLES_16BIT) {
        try {
            m_samples16.resize(std::size_t(head.rowLength) * std::size_t(head.height));
        } catch (const std::bad_alloc&) {
            return QERR_NO_MEMORY;
        }
        for (LONG y = 0; y < head.height; ++y) {
            // RowStart works from m_nFrameWidth, m_nFrameHeight and m_nBytesPerSample, which are
            // set above. Each row is read through a bounded cursor because the stream's 16-bit
            // samples need not be aligned. The copy comes out top-down.
            qel::ByteReader row(std::span<const BYTE>(RowStart(y), std::size_t(head.rowLength) * 2));
            WORD* out = m_samples16.data() + std::size_t(y) * std::size_t(head.rowLength);
            for (LONG x = 0; x < head.rowLength; ++x) out[x] = row.u16();
        }
        // 16-bit pictures start with the whole 16-bit range shown, the level at its middle. 8-bit
        // pictures start with the whole byte range.
        m_nStoredLow = 0;
        m_nStoredHigh = 65535;
        m_nLevel = 0x8000;
        m_nSpan = 0x7FFF;
    } else {
        m_nStoredLow = 0;
        m_nStoredHigh = 255;
        m_nLevel = 128;
        m_nSpan = 256;
    }
    m_nPixelFormat = 3;
    m_bAfterRangePending = TRUE;
    return QERR_OK;
}

const BYTE* CStgImage::RowStart(LONG y) const
{
    const std::size_t rowBytes = std::size_t(m_nFrameWidth) * m_nBytesPerSample;
    // Rows are stored bottom-up: with a frame height of 240, frame row 0 is the stream's row 239,
    // the last one after the header.
    return m_pPicture->Data() + kStgPictureHeaderSize + std::size_t(m_nFrameHeight - 1 - y) * rowBytes;
}

LONG CStgImage::AcceptOutputType(LONG nCode)
{
    // Signal codes pass as they are. Any other request keeps all but the two low bits of the
    // current code and takes only the request's two low bits.
    if (nCode >= OUT_SIGNAL && nCode <= OUT_SIGNAL + 3) return nCode;
    return (m_nOutputCode & ~3) | (nCode & 3);
}

// The conversion is redone when the output code changed since the last UpdateConversion or when
// the table is empty.
BOOL CStgImage::ConversionOutdated() { return m_nConvertedCode != m_nOutputCode || m_table.IsEmpty(); }

LONG CStgImage::UpdateConversion()
{
    m_nConvertedCode = m_nOutputCode;
    if (m_nSampleKind == SAMPLES_16BIT)
        SetCalibratedRange(0, 65535);
    else
        SetCalibratedRange(0, 255);
    SetExtension(0.0, 0.0, 1.0, 65535.0, 65535.0, 1.0);
    return QERR_OK;
}

void CStgImage::AfterRange()
{
    CIRImage::AfterRange();
    // The base's range is recomputed here: a stored range of 100 to 300 gives a span of 200 and a
    // level of 200.
    m_nSpan = m_nStoredHigh - m_nStoredLow;
    m_nLevel = (m_nStoredLow + m_nStoredHigh) / 2;
}

const WORD* CStgImage::GetRow16(POINT pt)
{
    // Frame coordinates. The pointer indexes the decoded top-down copy with the row length as its
    // stride.
    if (m_nSampleKind != SAMPLES_16BIT || m_samples16.empty() || pt.x < 0 || pt.y < 0 || pt.x >= m_nFrameWidth ||
        pt.y >= m_nFrameHeight)
        return nullptr;
    return m_samples16.data() + std::size_t(pt.y) * std::size_t(m_nFrameWidth) + std::size_t(pt.x);
}

const BYTE* CStgImage::GetRow8(POINT pt)
{
    // 8-bit rows are read straight from the picture block through RowStart, so they follow the
    // block if it is replaced.
    if (m_nSampleKind != SAMPLES_8BIT || !m_pPicture || m_nBytesPerSample != 1 || pt.x < 0 || pt.y < 0 ||
        pt.x >= m_nFrameWidth || pt.y >= m_nFrameHeight)
        return nullptr;
    return RowStart(pt.y) + pt.x;
}

const WORD* CStgImage::GetSample16(POINT pt)
{
    // Image coordinates are checked against the image's size, then shifted by its origin (m_x0,
    // m_y0) into the frame.
    if (pt.x < 0 || pt.y < 0 || pt.x >= m_nWidth || pt.y >= m_nHeight) return nullptr;
    return GetRow16(POINT{m_x0 + pt.x, m_y0 + pt.y});
}

const BYTE* CStgImage::GetSample8(POINT pt)
{
    if (pt.x < 0 || pt.y < 0 || pt.x >= m_nWidth || pt.y >= m_nHeight) return nullptr;
    return GetRow8(POINT{m_x0 + pt.x, m_y0 + pt.y});
}

LONG CStgImage::StorePixels(LONG nMode, const void* pSamples, std::size_t nBytes, LONG nWidth, LONG nHeight, LONG x0,
                            LONG y0, LONG x1, LONG y1)
{
    if (!m_pPicture) return QERR_FAILED;
    if (nWidth <= 0 || nHeight <= 0 ||
        std::uint64_t(nWidth) * std::uint64_t(nHeight) != std::uint64_t(m_nFrameWidth) * std::uint64_t(m_nFrameHeight))
        return QERR_SIZE_MISMATCH;
    if (nMode != SAMPLES_8BIT && nMode != SAMPLES_16BIT) return QERR_FAILED;
    // A zero corner always means the last column or row. For example, x0 = 0 with x1 = 0 selects
    // the whole width, not column 0.
    if (x1 == 0) x1 = nWidth - 1;
    if (y1 == 0) y1 = nHeight - 1;
    // The rectangle comes from a client: it must lie in the frame it cuts from.
    if (!pSamples || x0 < 0 || y0 < 0 || x1 < x0 || y1 < y0 || x1 >= nWidth || y1 >= nHeight)
        return QERR_OUT_OF_RANGE;
    const std::size_t inBps = nMode == SAMPLES_16BIT ? 2 : 1;
    // The byte count is divided instead of multiplied, so the comparison cannot overflow.
    if (nBytes / inBps < std::size_t(nWidth) * std::size_t(nHeight)) return QERR_SIZE_MISMATCH;
    const std::size_t bps = inBps;
    const LONG width = x1 - x0 + 1;
    const LONG height = y1 - y0 + 1;
    // Rows are padded to a multiple of 4 samples: width 7 gives 8, width 10 gives 12. A 10 × 5
    // rectangle of 16-bit samples therefore takes 24 + 12 × 5 × 2 = 144 bytes.
    const LONG rowLength = (width + 3) / 4 * 4;
    const std::size_t total = kStgPictureHeaderSize + std::size_t(rowLength) * std::size_t(height) * bps;
    // The block's allocation takes a DWORD size.
    if (total > 0xFFFFFFFFu) return QERR_NO_MEMORY;
    std::vector<BYTE> picture(total, 0);
    qel::ByteWriter head;
    head.i32(rowLength);
    head.i32(width);
    head.i32(height);
    head.zeros(10);
    head.u16(static_cast<std::uint16_t>(bps));
    std::memcpy(picture.data(), head.data().data(), kStgPictureHeaderSize);
    const auto* in = static_cast<const BYTE*>(pSamples);
    for (LONG y = 0; y < height; ++y) {
        // Stored bottom-up: the rectangle's first row is the picture's last.
        BYTE* out = picture.data() + kStgPictureHeaderSize + std::size_t(height - 1 - y) * std::size_t(rowLength) * bps;
        const BYTE* src = in + (std::size_t(y0 + y) * std::size_t(nWidth) + std::size_t(x0)) * inBps;
        std::memcpy(out, src, std::size_t(width) * bps);
    }
    // The block keeps its kind. Decoding again rebuilds the frame and the 16-bit copy from the new
    // bytes.
    BYTE* data = m_pPicture->Alloc(static_cast<DWORD>(total), m_pPicture->Id(), 0);
    if (!data) return QERR_NO_MEMORY;
    std::memcpy(data, picture.data(), total);
    return DecodeImage(FALSE);
}
