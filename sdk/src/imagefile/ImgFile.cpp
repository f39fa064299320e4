/*
 * Base of the image file objects: a format supplies OpenFile, ReadImage, CloseFile and the raw
 * data, and this base drives the order of calls. Open resets everything, opens the file, reads
 * image 0, attaches the file data to the image and loads it, then analyses and extras; any failure
 * resets everything again through CloseAll. MoveTo repeats the read-and-load steps for another
 * index of a sequence. Serialize writes or reads a file record (sequence flag, index, path, raw
 * data) followed by the image's own object. The base versions of palette, sound and similar
 * queries report nothing.
 */
#include "imagefile/ImgFile.h"

#include <cstring>
#include <limits>

#include "QelRecords.h"
#include "bytes/ByteCursor.h"
#include "comments/TextCmtList.h"
#include "image/IRImage.h"
#include "util/SdkUtil.h"

namespace qelsdk {

LONG OpenErrorCode()
{
    // An open that failed for a reason without a code of its own is "could not be opened".
    const LONG code = MapLastError();
    // A failed open never reports success: both QERR_OK and the generic QERR_FAILED from
    // MapLastError become QERR_OPEN_FAILED.
    return code == QERR_OK || code == QERR_FAILED ? LONG{QERR_OPEN_FAILED} : code;
}

}  // namespace qelsdk

namespace {

// Throws CQelArchiveError with QERR_ARCHIVE_FORMAT and the broken rule as its text, and never
// returns.
[[noreturn]] void refuse_record(const char* rule) { throw CQelArchiveError{QERR_ARCHIVE_FORMAT, rule}; }

}  // namespace

CImgFile::CImgFile(LONG nType, CQelImage* pImgComp) : m_pImgComp(pImgComp), m_nType(nType) {}

CImgFile::~CImgFile() = default;

// Must run before Open or Serialize can use the image; CreateImageFile calls it. The image is
// owned by m_pImage.
LONG CImgFile::Init()
{
    CIRImage* image = CreateImage();
    if (!image) return QERR_NO_MEMORY;
    m_pImage.reset(image);
    m_pImage->SetImageComponent(m_pImgComp);
    return QERR_OK;
}

// ---- persistence ---------------------------------------------------------------------------

void CImgFile::Serialize(CQelArchive& ar)
{
    // The file record comes before the image's object in both directions, so storing and loading
    // read the archive in the same order.
    if (ar.IsStoring())
        StoreFileObject(ar);
    else
        LoadFileObject(ar);
    if (m_pImage) {
        m_pImage->Serialize(ar);
    } else if (!ar.IsStoring()) {
        // No image to hand its object to: it is passed over whole.
        ar.ReadObject([](const QelRecord&) {});
    }
}

void CImgFile::StoreFileObject(CQelArchive& ar)
{
    ar.WriteBeginObject();
    // A type 0 object stores only an empty tag record; on loading, that record is skipped because
    // its tag is not kFileRecordTag.
    if (m_nType == 0) {
        qelsdk::WriteBareRecord(ar, TAG_EMPTY, 1);
        ar.WriteEndObject();
        return;
    }
    const DWORD n = GetRawDataSize();
    // The limit leaves room for the fixed fields, so the whole record stays within the archive's
    // maximum size.
    if (n > qel::kArchiveMaxBytes - kFileRecordFixedSize) refuse_record("the raw data do not fit an archive");
    std::vector<BYTE> raw(n);
    if (const LONG r = GetRawData(raw.data(), n)) throw CQelArchiveError{r, "the raw data could not be taken"};

    // Layout: u32 sequence flag, u32 index, a path field of kFileRecordPathUnits UTF-16 units, u32
    // raw size, u32 raw offset, then the raw bytes; LoadFileObject demands the same offset.
    QelRecordWriter rec(kFileRecordTag, kFileRecordVersion);
    qel::ByteWriter& out = rec.out();
    out.u32(m_bIsSequence ? 1 : 0);
    out.u32(static_cast<DWORD>(m_nCurrentIndex));
    // A path that does not fit the field is not stored at all: a cut path could bind the
    // restored image to another file.
    if (m_strPath.size() < kFileRecordPathUnits)
        out.fixedWideString(m_strPath, kFileRecordPathUnits);
    else
        out.zeros(kFileRecordPathUnits * 2);
    out.u32(n);
    out.u32(kFileRecordFixedSize);
    out.bytes(raw);
    ar.WriteRecord(rec.bytes());
    ar.WriteEndObject();
}

void CImgFile::LoadFileObject(CQelArchive& ar)
{
    // The callback runs for each record of the object.
    ar.ReadObject([this](const QelRecord& rec) {
        if (rec.tag != kFileRecordTag) return;
        qelsdk::RequireRecordSize(rec, kFileRecordFixedSize);
        qel::ByteReader in = rec.fields();
        const DWORD sequence = in.u32();
        const DWORD index = in.u32();
        // The path is read from a sub-reader of the full field width, so the size and offset after
        // it are read at the same place whatever the path's length.
        qel::ByteReader pathField = in.sub(kFileRecordPathUnits * 2);
        const std::u16string path = pathField.fixedWideString(kFileRecordPathUnits);
        const DWORD n = in.u32();
        const DWORD offset = in.u32();
        if (in.failed() || pathField.failed()) refuse_record("the file record is shorter than its fields");
        // The path field holds the path and its terminating 0.
        if (path.size() >= kFileRecordPathUnits) refuse_record("the stored path has no terminating 0");
        // The raw data follow the fixed fields directly and lie inside the record.
        if (offset != kFileRecordFixedSize) refuse_record("the raw data do not start after the fixed fields");
        // The sum is taken in 64 bits: with n = 0xFFFFFFFF, a DWORD sum would wrap to a small
        // number and pass the check.
        if (std::uint64_t{kFileRecordFixedSize} + n > rec.bytes.size())
            refuse_record("the raw data run past the end of the record");
        // An index above the largest LONG would turn negative in the cast below.
        if (index > static_cast<DWORD>(std::numeric_limits<LONG>::max()))
            refuse_record("the image index is not a number of images");

        DWORD size = n;
        // Empty raw data are handed over as a null pointer with size 0.
        const BYTE* data = n ? rec.bytes.data() + kFileRecordFixedSize : nullptr;
        // SetRawData runs before any member is assigned, so a refused record leaves the path, flag
        // and index as they were.
        if (const LONG r = SetRawData(data, size, FALSE)) throw CQelArchiveError{r, "the raw data were not taken"};
        m_strPath = path;
        m_bIsSequence = sequence ? TRUE : FALSE;
        m_nCurrentIndex = static_cast<LONG>(index);
    });
}

// ---- opening and moving ------------------------------------------------------------------

LONG CImgFile::GetImageType() { return m_nType; }

LONG CImgFile::Open(LPCWSTR pszPath)
{
    // Clearing first keeps a previous file's state from surviving an open that fails.
    CloseAll();
    LONG r = OpenFile(pszPath);
    if (r == QERR_OK) r = ReadImage(0);
    // Without a successful Init there is no image, and this is reported as QERR_NO_MEMORY.
    if (r == QERR_OK) r = m_pImage ? m_pImage->AttachFileData(this, TRUE) : LONG{QERR_NO_MEMORY};
    if (r == QERR_OK) r = m_pImage->LoadImage(FALSE);
    if (r == QERR_OK) r = LoadAnalyses();
    if (r == QERR_OK) r = LoadExtras();
    if (r != QERR_OK) {
        CloseAll();
        return r;
    }
    // A single image lives on in its blocks; only a sequence needs the file for MoveTo.
    if (!m_bIsSequence) CloseFile();
    return QERR_OK;
}

LONG CImgFile::SaveFile(LPCWSTR) { return QERR_FAILED; }

BOOL CImgFile::IsSeqFile() { return m_bIsSequence; }

LONG CImgFile::MoveTo(LONG nIndex)
{
    // Moving needs a named file whose image is loaded; CloseAll and ClearStoredItems both leave
    // the object in a state this check refuses.
    if (m_strPath.empty() || m_nNumImages <= 0 || !m_pImage || !m_pImage->IsLoaded()) return QERR_NO_FILE;
    if (m_nNumImages == 1) return QERR_SINGLE_IMAGE;
    if (nIndex >= m_nNumImages) return QERR_NO_NEXT_IMAGE;
    // Before the first image there is nothing to read either.
    if (nIndex < 0) return QERR_NO_PREV_IMAGE;
    // The previous image's stored items go before the new index is read.
    ClearStoredItems();
    m_nCurrentIndex = nIndex;
    LONG r = ReadImage(nIndex);
    if (r == QERR_OK) r = m_pImage->AttachFileData(this, FALSE);
    if (r == QERR_OK) r = m_pImage->LoadImage(FALSE);
    if (r == QERR_OK) r = LoadAnalyses();
    if (r == QERR_OK) r = LoadExtras();
    // A failed move resets everything, so m_nCurrentIndex set above falls back to 0.
    if (r != QERR_OK) CloseAll();
    return r;
}

LONG CImgFile::Reattach(LPCWSTR pszPath)
{
    if (!m_pImage) return QERR_NO_MEMORY;
    // When a sequence cannot be reopened, it is treated as a single image and only its current
    // image is reattached.
    if (m_bIsSequence && OpenFile(pszPath) != QERR_OK) {
        CloseFile();
        m_bIsSequence = FALSE;
    }
    if (const LONG r = m_pImage->AttachFileData(this, FALSE)) return r;
    return m_pImage->LoadImage(TRUE);
}

LONG CImgFile::ReloadImage()
{
    if (!m_pImage) return QERR_NO_MEMORY;
    // Treats the file as a single image from here on, then reattaches and reloads the image as
    // Reattach does.
    m_bIsSequence = FALSE;
    if (const LONG r = m_pImage->AttachFileData(this, FALSE)) return r;
    return m_pImage->LoadImage(TRUE);
}

LONG CImgFile::ApplyStateRecord(std::span<const BYTE> record)
{
    if (!m_pImage) return QERR_NO_MEMORY;
    const std::span<const BYTE> state = qelsdk::OlderStatePart(record);
    // The path starts this many bytes into the state part and is read only when at least one whole
    // UTF-16 unit follows. With pathAt = 10, a state of 12 bytes reads one unit; a state of 11
    // bytes keeps the current path, as an empty path does.
    const std::size_t pathAt = qelsdk::kOlderStateViewEnd - qelsdk::kOlderStateStart;
    if (state.size() > pathAt + 1) {
        qel::ByteReader r(state.subspan(pathAt));
        std::u16string path = r.fixedWideString(r.size() / 2);
        if (!path.empty()) m_strPath = std::move(path);
    }
    return m_pImage->ApplyFileRecord(record);
}

// ---- blocks the base does not have ---------------------------------------------------------

LONG CImgFile::ParseTextBlock(std::span<const BYTE>, BOOL) { return QERR_OK; }

LONG CImgFile::GetPaletteType(LONG& nType)
{
    nType = 0;
    return QERR_OK;
}

LONG CImgFile::GetPaletteSize(DWORD& nSize)
{
    nSize = 0;
    return QERR_OK;
}

LONG CImgFile::GetPalette(BYTE*, DWORD) { return QERR_OK; }

BOOL CImgFile::HasSoundBlock() { return FALSE; }

LONG CImgFile::GetSoundSize() { return 0; }

LONG CImgFile::GetSound(BYTE* pOut, DWORD nSize)
{
    // The caller's buffer is zero-filled even though there is no sound to give.
    if (pOut && nSize) std::memset(pOut, 0, nSize);
    return QERR_NO_SOUND;
}

LONG CImgFile::GetSoundFormat() { return 0; }

LONG CImgFile::SetSound(const BYTE*, DWORD) { return QERR_NO_SOUND; }

LONG CImgFile::StoreAnalyses(const StoredItemList&, const StoredItemList&) { return QERR_OK; }

LONG CImgFile::StoreScale() { return QERR_OK; }

LONG CImgFile::OpenFile(LPCWSTR) { return QERR_FAILED; }

void CImgFile::CloseFile() {}

LONG CImgFile::ReadImage(LONG) { return QERR_FAILED; }

void CImgFile::CloseAll()
{
    // Clears the image data first, then closes the file and resets the counters and strings.
    if (m_pImage) m_pImage->ClearData();
    m_bIsSequence = FALSE;
    CloseFile();
    m_nCurrentIndex = 0;
    m_nNumImages = 0;
    m_strPath.clear();
    m_strDescription.clear();
    m_strUserComment.clear();
    ClearStoredItems();
}

void CImgFile::ClearStoredItems()
{
    m_anaItems.clear();
    m_isoItems.clear();
    // Marking the image unloaded makes MoveTo refuse until a load succeeds again.
    if (m_pImage) m_pImage->MarkUnloaded();
}

LONG CImgFile::LoadExtras()
{
    // A file without comments of its own shows none, and that is no change to report.
    if (m_pTextCmts) {
        m_pTextCmts->Reset(false);
        m_pTextCmts->ClearChanges();
    }
    return QERR_OK;
}

// The base has no analyses to load.
LONG CImgFile::LoadAnalyses() { return QERR_OK; }
