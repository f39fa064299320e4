#include "formats/jpeg/JpegFile.h"

#include <limits>
#include <memory>
#include <new>
#include <span>

#include "QelError.h"
#include "QelRecords.h"
#include "QelSdkTypes.h"
#include "archive/QelArchive.h"
#include "formats/jpeg/JpegAdapter.h"
#include "formats/jpeg/JpegSegments.h"
#include "imagefile/ImageTypeDetector.h"
#include "radiometry/QelObjParams.h"
#include "util/SdkUtil.h"
#include "win/file.h"

using namespace qeljpeg;

namespace {

constexpr std::uint8_t kSoi[2] = {0xFF, 0xD8};
constexpr DWORD kFocalLengthMember = 0x1000000;
constexpr int kQuality = 75;

bool valid_handle(HANDLE h) { return h && h != INVALID_HANDLE_VALUE; }

// A file's bytes, read once into a block that is not cleared first: every byte of it is
// overwritten by the read.
struct FileBytes {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t size = 0;
    std::span<const std::uint8_t> span() const { return {data.get(), size}; }
};

// The whole file from its start; false when it cannot be read.
bool read_whole(HANDLE h, FileBytes& out)
{
    LARGE_INTEGER size{};
    if (!valid_handle(h) || !GetFileSizeEx(h, &size) || size.QuadPart < 0 ||
        static_cast<std::uint64_t>(size.QuadPart) > std::numeric_limits<std::size_t>::max())
        return false;
    if (!SetFilePointerEx(h, LARGE_INTEGER{}, nullptr, FILE_BEGIN)) return false;
    try {
        out.size = static_cast<std::size_t>(size.QuadPart);
        out.data = std::make_unique_for_overwrite<std::uint8_t[]>(out.size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::size_t at = 0;
    while (at < out.size) {
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(out.size - at, std::size_t{1} << 30));
        DWORD got = 0;
        if (!ReadFile(h, out.data.get() + at, want, &got, nullptr) || got == 0) return false;
        at += got;
    }
    return true;
}

bool starts_with_soi(std::span<const std::uint8_t> bytes)
{
    return bytes.size() >= 2 && bytes[0] == kSoi[0] && bytes[1] == kSoi[1];
}

// The FFF data the APP1 payloads carry, joined in file order whatever their index bytes
// say, and the texts of an EXIF block when asked for.
struct Collected {
    Bytes fff;
    ExifTexts texts;
};

LONG collect(std::span<const std::uint8_t> jpeg, Collected& out, bool wantTexts)
{
    std::vector<Segment> segments;
    if (const LONG r = ScanApp1(jpeg, segments)) return r;
    std::size_t total = 0;
    for (const Segment& s : segments) {
        const auto payload = jpeg.subspan(s.offset, s.length);
        if (IsFffPayload(payload)) total += payload.size() - kFffHeaderSize;
    }
    try {
        out.fff.reserve(total);
        for (const Segment& s : segments) {
            const auto payload = jpeg.subspan(s.offset, s.length);
            if (IsFffPayload(payload))
                out.fff.insert(out.fff.end(), payload.begin() + kFffHeaderSize, payload.end());
            else if (wantTexts && IsExifPayload(payload))
                // A block in neither byte order gives no texts; the image is still read.
                ParseExif(payload, out.texts);
        }
    } catch (const std::bad_alloc&) {
        return QERR_NO_MEMORY;
    }
    return QERR_OK;
}

// Whether the APP1 payloads carry any FFF data; what collect would put together, without
// putting it together.
bool carries_fff(std::span<const std::uint8_t> jpeg)
{
    std::vector<Segment> segments;
    if (ScanApp1(jpeg, segments) != QERR_OK) return false;
    for (const Segment& s : segments) {
        const auto payload = jpeg.subspan(s.offset, s.length);
        if (IsFffPayload(payload) && payload.size() > kFffHeaderSize) return true;
    }
    return false;
}

// A failed system call's code, or the fallback when the system gives none.
LONG system_error_or(LONG fallback)
{
    const LONG code = qelsdk::MapLastError();
    return code == QERR_OK ? fallback : code;
}

}  // namespace

CJpegFile::CJpegFile(CQelImage* pImgComp, LONG nType) : CFffFile(pImgComp, nType) { m_strDefaultExt = u"jpg"; }

CJpegFile::~CJpegFile() = default;

void CJpegFile::Serialize(CQelArchive& ar)
{
    CFffFile::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteBeginObject();
        qelsdk::WriteBareRecord(ar, kJpegRecordTag, kJpegRecordVersion);
        // Closed, as the image component's object is, by a data record of the end's tag.
        qelsdk::WriteBareRecord(ar, TAG_END, 0);
        return;
    }
    ar.ReadObject([](const QelRecord&) {});
}

CImgFile* CreateJpegFile(LONG nType, CQelImage* pImgComp) { return new (std::nothrow) CJpegFile(pImgComp, nType); }

LONG DetectJpeg(HANDLE hFile, LONG* pFrames, LONG*)
{
    std::uint8_t head[2] = {};
    DWORD got = 0;
    if (!SetFilePointerEx(hFile, LARGE_INTEGER{}, nullptr, FILE_BEGIN) || !ReadFile(hFile, head, 2, &got, nullptr) ||
        got != 2 || !starts_with_soi(head))
        return 0;
    FileBytes bytes;
    if (!read_whole(hFile, bytes) || !carries_fff(bytes.span())) return 0;
    if (pFrames) *pFrames = 1;
    return QIMG_RJPEG;
}

LONG CJpegFile::OpenFile(LPCWSTR pszPath)
{
    // The file itself is opened when its image is read.
    CloseRead();
    m_strPath = pszPath ? pszPath : u"";
    m_nNumImages = 1;
    m_bIsSequence = FALSE;
    m_nCurrentIndex = 0;
    return QERR_OK;
}

void CJpegFile::CloseFile()
{
    Bytes().swap(m_fff);
    CFffFile::CloseFile();
}

LONG CJpegFile::ReadImage(LONG)
{
    if (!m_pImage) return QERR_NO_MEMORY;
    FileBytes bytes;
    const bool read = OpenForRead(m_strPath.c_str()) == QERR_OK && read_whole(m_hRead, bytes);
    CloseRead();
    if (!read) return QERR_BAD_FORMAT;
    if (!starts_with_soi(bytes.span())) return QERR_OPEN_FAILED;
    Collected found;
    if (const LONG r = collect(bytes.span(), found, true)) return r == QERR_NO_MEMORY ? r : LONG{QERR_BAD_FORMAT};
    if (found.fff.empty()) return QERR_NO_INFO;
    if (found.fff.size() > std::numeric_limits<DWORD>::max()) return QERR_BAD_FORMAT;
    m_fff = std::move(found.fff);
    m_strDescription = std::move(found.texts.description);
    m_strUserComment = std::move(found.texts.comment);
    DWORD size = static_cast<DWORD>(m_fff.size());
    return CFffFile::SetRawData(m_fff.data(), size, FALSE);
}

LONG CJpegFile::SaveFile(LPCWSTR pszPath)
{
    if (m_pixels.block.Empty()) return QERR_NO_IMAGE_DATA;
    if (!pszPath || !*pszPath) return QERR_EMPTY_PATH;
    if (!m_pBitmapSource || !m_pImage) return QERR_FAILED;
    // Everything is made in memory first: a failure there touches no file at all.
    Bytes fff;
    if (const LONG r = BuildFileBytes(fff)) return r;
    JpegBitmap bitmap;
    if (const LONG r = m_pBitmapSource->GetRenderedBitmap(bitmap)) return r;
    Bytes rgb;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (const LONG r = BitmapToRgb(bitmap, rgb, width, height)) return r;

    Bytes jpeg;
    try {
        std::vector<Bytes> payloads = BuildFffPayloads(fff);
        Bytes().swap(fff);
        ExifFacts facts;
        facts.camera = std::string(m_pImage->GetCamera());
        facts.description = m_strDescription;
        facts.comment = m_strUserComment;
        facts.time = ExifTimeNow();
        AnaValue lo{};
        AnaValue hi{};
        double dMin = 0.0;
        double dMax = 0.0;
        m_pImage->GetStoredScale(lo, hi, dMin, dMax);
        facts.scaleUpper = dMax;
        if (const CQelObjParams* params = m_pImage->GetObjParams()) facts.distance = params->GetDistanceInUnit();
        AnaValue focal{};
        if (m_pImage->GetImageValue(kFocalLengthMember, focal)) facts.focalLength = focal.value;
        facts.width = static_cast<std::uint32_t>(std::max<LONG>(m_pImage->GetWidth(), 0));
        facts.height = static_cast<std::uint32_t>(std::max<LONG>(m_pImage->GetHeight(), 0));
        payloads.push_back(BuildExifPayload(facts));
        std::vector<std::span<const std::uint8_t>> spans(payloads.begin(), payloads.end());
        if (const LONG r = CompressRgb(rgb, width, height, kQuality, spans, jpeg)) return r;
    } catch (const std::bad_alloc&) {
        return QERR_NO_MEMORY;
    }

    if (const LONG r = OpenForWrite(pszPath)) return r;
    std::size_t at = 0;
    while (at < jpeg.size()) {
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(jpeg.size() - at, std::size_t{1} << 30));
        DWORD done = 0;
        if (!WriteFile(m_hWrite, jpeg.data() + at, want, &done, nullptr) || done == 0) {
            const LONG r = system_error_or(QERR_OPEN_FAILED);
            DiscardWrite();
            return r;
        }
        at += done;
    }
    // The finished file takes the image and raises the saved event.
    return CloseWrite();
}
