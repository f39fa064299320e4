/*
 * Writes a file's bytes in chunks and builds the fixed-size format's file class, whose one block
 * is the whole file. Saving writes the in-memory block unchanged through WriteFileBytes. After the
 * image is attached, LoadAnalyses builds the camera's spot and up to two isotherms from header
 * bytes, using the layout revision to choose between header fields and the header's parameter
 * text.
 */
#include "formats/fixed/FixedFile.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "QelRecords.h"
#include "anashapes/ImageAnaItem.h"
#include "anatools/AnaTool.h"
#include "formats/aff/RecordView.h"
#include "formats/fixed/FixedLayout.h"
#include "imagefile/ImageTypeDetector.h"
#include "isotherm/Isotherm.h"
#include "util/SdkUtil.h"
#include "win/file.h"

using namespace qelfixed;

namespace {

// The isotherm of the camera spans this many samples below its level.
constexpr double kIsoWidth = 10.0;
// The raw signal output code in which the camera stores isotherm levels.
constexpr LONG kSignalCode = 14;

}  // namespace

namespace qelsdk {

LONG WriteFileBytes(CRadIRImage& file, LPCWSTR pszPath, std::span<const BYTE> bytes)
{
    if (const LONG r = file.OpenForWrite(pszPath)) return r;
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD wrote = 0;
        // Chunks of at most 1 GiB keep each request within a DWORD.
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, std::size_t{1} << 30));
        if (!WriteFile(file.GetWriteHandle(), bytes.data() + done, want, &wrote, nullptr) || wrote == 0) {
            // The error is captured before DiscardWrite, whose own calls could overwrite the last
            // error, and a failure that left no error code still reports QERR_FAILED.
            const LONG code = MapLastError();
            file.DiscardWrite();
            return code == QERR_OK ? LONG{QERR_FAILED} : code;
        }
        done += wrote;
    }
    // Empty bytes skip the loop and still reach CloseWrite.
    return file.CloseWrite();
}

LONG SaveRawBlock(CRadIRImage& file, LPCWSTR pszPath)
{
    const CFileBlock& block = file.Pixels().block;
    if (block.Empty()) return QERR_NO_IMAGE_DATA;
    return WriteFileBytes(file, pszPath, std::span<const BYTE>(block.Data(), block.Size()));
}

}  // namespace qelsdk

CFixedFile::CFixedFile(CQelImage* pImgComp) : CBlockFile(QIMG_FIXED, pImgComp) { m_strDefaultExt = u"img"; }

CFixedFile::~CFixedFile() = default;

CImgFile* CreateFixedFile(LONG, CQelImage* pImgComp) { return new (std::nothrow) CFixedFile(pImgComp); }

CIRImage* CFixedFile::CreateImage() { return new (std::nothrow) CFixedImage; }

void CFixedFile::Serialize(CQelArchive& ar)
{
    CRadIRImage::Serialize(ar);
    qellegacy::SerializeEmptyObject(ar, kFixedFileRecordTag);
}

LONG CFixedFile::SaveFile(LPCWSTR pszPath) { return qelsdk::SaveRawBlock(*this, pszPath); }

LONG CFixedFile::ReadHeader()
{
    // The file is its one block.
    (void)SetImageRun(kFileSize, 0, 0, static_cast<LONGLONG>(kFileSize), 1);
    return QERR_OK;
}

LONG CFixedFile::LoadExtras() { return CRadIRImage::LoadExtras(); }

LONG CFixedFile::LoadAnalyses()
{
    auto* image = dynamic_cast<CFixedImage*>(m_pImage.get());
    if (!image) return QERR_OK;
    // From kNewerLayoutRevision on, the spot position and isotherm count are header fields, while
    // older revisions mark an isotherm only in the parameter text.
    const bool newer = image->HeaderByte(kRevision) >= kNewerLayoutRevision;
    try {
        const BYTE spotMode = image->HeaderByte(kSpotMode);
        if (spotMode != 0) {
            auto spot = std::make_unique<CImageAnaItem>();
            spot->nType = ANA_SPOT;
            spot->nNumber = 1;
            // The spot defaults to the picture's middle, which is (70, 70) for a 140-sample side.
            POINT at{static_cast<LONG>(kSide / 2), static_cast<LONG>(kSide / 2)};
            // Only modes 2 and 3 in the newer layout take the spot from the header's X and Y
            // bytes.
            if (newer && (spotMode == 2 || spotMode == 3))
                at = POINT{image->HeaderByte(kSpotX), image->HeaderByte(kSpotY)};
            spot->points.push_back(at);
            m_anaItems.push_back(std::move(spot));
        }
        const auto addIso = [&](LONG id, BYTE level) {
            auto iso = std::make_unique<CImageIsoItem>();
            iso->nId = id;
            iso->nType = ISO_INTERVAL;
            iso->nAppearance = ISO_APPEAR_SOLID;
            iso->nRampKind = 0;
            // The interval ends at the level and starts kIsoWidth below it, so a level of 100
            // gives 90 to 100 in signal code 14 before each end is converted to the image's
            // output.
            double low = level - kIsoWidth;
            double high = level;
            (void)image->ConvertValueFrom(kSignalCode, low);
            (void)image->ConvertValueFrom(kSignalCode, high);
            iso->dLow = low;
            iso->dHigh = high;
            iso->nOutputType = image->GetOutputType();
            m_isoItems.push_back(std::move(iso));
        };
        if (newer) {
            const BYTE count = image->HeaderByte(kIsoCount);
            // Any nonzero count adds the first isotherm, but only a count of exactly 2 adds the
            // second, so 3 or more still yields one.
            if (count != 0) addIso(1, image->HeaderByte(kIsoLevel1));
            if (count == 2) addIso(2, image->HeaderByte(kIsoLevel2));
        } else {
            const std::string text = image->ParamText();
            if (text.find("IsoCol=BLACK") != std::string::npos || text.find("IsoCol=WHITE") != std::string::npos)
                addIso(1, image->HeaderByte(kOldIsoLevel));
        }
    } catch (const std::bad_alloc&) {
        // Items pushed before the allocation failed stay in the lists.
        return QERR_FAILED;
    }
    return QERR_OK;
}
