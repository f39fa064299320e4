/*
 * Keeps the image shown to the host: the opened image file, or the logo file when none is open.
 * Every image is wired to the shared object parameters, the colour scale and the text-comment
 * list. A file is opened beside the shown one and replaces it only on success. Navigation,
 * property setters and comment edits change that state, then post one UPD_IMAGE hint whose event
 * bits are gathered from the image, the scale and the comments. The component's state is written
 * to and read from a nested archive object, and older raw streams are read item by item. Most COM
 * methods take the SDK lock, report failures through plError and return S_OK, with E_POINTER only
 * for null out-pointers.
 */
#include "QelImage.h"

#include <optional>

#include "formats/jpeg/JpegDibSource.h"
#include "formats/fff/FffFile.h"
#include "formats/jpeg/JpegFile.h"
#include "palette/PaletteSet.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <vector>

#include "QelDib.h"
#include "QelDocument.h"
#include "QelError.h"
#include "QelRecords.h"
#include "QelSound.h"
#include "comments/TextCmtList.h"
#include "image/IRImage.h"
#include "imagecomp/ColorBarRequest.h"
#include "imagecomp/ImageCompRecords.h"
#include "imagecomp/ObjParamSettings.h"
#include "imagecomp/StoredItemsSource.h"
#include "imagefile/ImageTypeDetector.h"
#include "imagefile/ImgFile.h"
#include "imagefile/LogoFile.h"
#include "isotherm/IsoList.h"
#include "radiometry/QelObjParams.h"
#include "resmodule/ValueFormatter.h"
#include "scale/QelScale.h"
#include "util/IntlSettings.h"
#include "win/memory.h"

namespace {

// The palette the bitmap component shows, as an FFF writer stores it.
class CPaletteInForce : public IFffPaletteSource {
public:
    // Holds only a reference to the palette set. SaveImageFile keeps this object in an optional
    // that outlives the SaveFile call and takes the source back from the file afterwards.
    explicit CPaletteInForce(const CPaletteSet& palette) : m_palette(palette) {}
    bool UsesImagePalette() override { return m_palette.IsFromImage() != FALSE; }
    // The size that the palette set reports is discarded. The block vector carries the data, and
    // the palette's result code is returned unchanged.
    LONG BuildFffBlock(std::vector<BYTE>& block) override
    {
        DWORD size = 0;
        return m_palette.BuildFffBlock(&block, &size);
    }

private:
    const CPaletteSet& m_palette;
};

// The SDK lock for the duration of a method (none for a component built without one).
class SdkLock {
public:
    // A null lock makes every method run unlocked. Copying is deleted so that each Lock is matched
    // by exactly one Unlock.
    explicit SdkLock(CCritSec* lock) : m_lock(lock)
    {
        if (m_lock) m_lock->Lock();
    }
    ~SdkLock()
    {
        if (m_lock) m_lock->Unlock();
    }
    SdkLock(const SdkLock&) = delete;
    SdkLock& operator=(const SdkLock&) = delete;

private:
    CCritSec* m_lock;
};

// The component whose IDispatch is delivering a call on this thread: the methods that take
// raw buffers tell a dispatch caller, which can hand over one value at most, from a
// vtable caller.
thread_local const CQelImage* t_dispatching = nullptr;

// A null BSTR becomes an empty text. The length comes from SysStringLen, so embedded null
// characters are kept.
std::u16string TextOf(BSTR text) { return text ? std::u16string(text, SysStringLen(text)) : std::u16string(); }

// An out BSTR holding the text; null for an empty text (and when memory runs out).
BSTR BstrOf(const std::u16string& text)
{
    // Callers read a null result as "no text". An empty string therefore never allocates a BSTR.
    if (text.empty()) return nullptr;
    return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

// A null or empty text gives null. Otherwise the copy ends at the first null character.
BSTR BstrOf(const char16_t* text) { return text && *text ? SysAllocString(text) : nullptr; }

// Any non-zero BOOL becomes 1, so callers always see 0 or 1.
SHORT Flag(BOOL b) { return b ? 1 : 0; }

// A path a stored document may re-bind a sequence to: an absolute path of this machine.
// Network shares and paths that name a protocol are not followed from document input.
bool IsPlainLocalPath(const std::u16string& path)
{
    if (path.size() < 2 || path[0] != u'/' || path[1] == u'/') return false;
    if (path.find(u'\\') != std::u16string::npos) return false;
    return path.find(u"://") == std::u16string::npos;
}

// Entries of a comment list put back as they were (labels are unique in any list a file
// or a client builds).
void RestoreComments(CTextCmtList& list, const std::vector<CTextCmtList::Entry>& entries)
{
    // The list is emptied and then replayed. An entry that came from a file is first set to its
    // file value as a file entry. If the user had changed it, the current value is set on top as a
    // non-file edit. ClearChanges then drops the change bits, so the restore itself reports
    // nothing.
    list.Reset(false);
    for (const CTextCmtList::Entry& e : entries) {
        if (e.fromFile) {
            (void)list.SetByName(e.label, e.fileValue, true);
            if (e.value != e.fileValue) (void)list.SetByName(e.label, e.value, false);
        } else {
            (void)list.SetByName(e.label, e.value, false);
        }
    }
    list.ClearChanges();
}

}  // namespace

// ---- construction ------------------------------------------------------------------------

CQelImage::CQelImage(CQelDocument* doc, CCritSec* sdkLock, CQelEventMgr* evm)
    : CQelComponent(COMP_IMAGE, doc, sdkLock, evm),
      m_receiver(evm, this),
      m_pLogoFile(std::make_unique<CLogoFile>(this)),
      m_pScale(std::make_unique<CQelScale>()),
      m_pObjParams(std::make_unique<CQelObjParams>()),
      m_pTextCmts(std::make_unique<CTextCmtList>())
{
    (void)m_pObjParams->SetDistUnit(m_nDistUnit);
    // The logo file gets the comment list before Init, so whatever Init reads can land in the
    // shared list.
    m_pLogoFile->SetTextCmtList(m_pTextCmts.get());
    // Only a logo that initialised gets the settings and its picture. Otherwise the logo file's
    // image is left as Init left it.
    if (m_pLogoFile->Init() == QERR_OK) {
        CIRImage& logo = *m_pLogoFile->GetImage();
        AttachSettings(logo);
        // Without its picture the logo is an empty image; the component works all the same.
        (void)m_pLogoFile->ReloadImage();
    }
    (void)m_pScale->SetAutoScale();
    // A new SDK object has nothing to report.
    if (CIRImage* logo = m_pLogoFile->GetImage()) logo->ClearEvents();
    // Events raised while building are dropped, so the first hint a client sees reports only later
    // changes.
    m_pScale->ClearEvents();
    m_pTextCmts->ClearChanges();
}

CQelImage::~CQelImage()
{
    // The files' images refer to the scale, the parameters and the comments: they go first.
    m_pFile.reset();
    m_pLogoFile.reset();
}

// The opened file's image wins. Without a file the logo's image is returned, which is null only if
// the logo file holds none.
CIRImage* CQelImage::GetImage() const
{
    if (m_pFile) return m_pFile->GetImage();
    return m_pLogoFile ? m_pLogoFile->GetImage() : nullptr;
}

// In this file m_pLogoFile is set in the constructor and reset only in the destructor. StoreObject
// and LegacyLoad therefore use this result directly.
CImgFile* CQelImage::GetFile() const
{
    if (m_pFile) return m_pFile.get();
    return m_pLogoFile.get();
}

// Unlike GetImage, this gives null while the logo is shown.
CIRImage* CQelImage::GetCurrentImage() const { return m_pFile ? m_pFile->GetImage() : nullptr; }

CLogoImage* CQelImage::GetLogoImage() const
{
    // The cast assumes the logo file's image is a CLogoImage.
    return m_pLogoFile ? static_cast<CLogoImage*>(m_pLogoFile->GetImage()) : nullptr;
}

// ---- settings and hints ------------------------------------------------------------------

void CQelImage::AttachSettings(CIRImage& image) { ApplySettings(image, *m_pObjParams, m_pScale.get()); }

// Points the image at the given parameters and scale. OpenImageFile passes a trial copy of the
// parameters and a null scale. The logo is marked with the new-image, data and parameter events,
// so the next hint announces it as fresh. The unit and output code go through local copies, so the
// members keep their values whatever the calls do with their argument.
void CQelImage::ApplySettings(CIRImage& image, CQelObjParams& params, CQelScale* scale)
{
    if (m_pLogoFile && &image == m_pLogoFile->GetImage()) image.AddEvents(UEV_NEW_IMAGE | UEV_IMG_DATA | UEV_OBJPAR);
    image.SetScale(scale);
    image.SetObjParams(&params);
    image.SetUseImageObjParams(m_bUseObjParOfNewImg);
    LONG unit = m_nDistUnit;
    (void)image.SetDistUnit(unit);
    LONG code = m_nPrefOutputCode;
    (void)image.SetOutputType(code, FALSE);
}

// Collects and clears the pending bits of each named source only. For example, nSources =
// HINT_FROM_SCALE | HINT_FROM_COMMENTS leaves the image's bits pending for a later hint.
DWORD CQelImage::TakeEvents(DWORD nSources)
{
    DWORD bits = 0;
    if (nSources & HINT_FROM_IMAGE) {
        if (CIRImage* image = GetImage()) {
            bits |= image->GetPendingEvents();
            image->ClearEvents();
        }
    }
    if (nSources & HINT_FROM_SCALE) bits |= m_pScale->TakeEvents();
    if (nSources & HINT_FROM_COMMENTS) bits |= m_pTextCmts->TakeChanges();
    return bits;
}

void CQelImage::PostImageHint(DWORD nSources, LONG wParam, LONG lParam)
{
    // The bits are taken even when no event manager exists, so they cannot pile up for a later
    // hint.
    const DWORD bits = TakeEvents(nSources);
    if (m_pEventMgr) m_pEventMgr->PostHint(&m_receiver, UPD_IMAGE, bits, wParam, lParam);
}

void CQelImage::OnHint(LONG nMsg, DWORD& nEvents, LONG, LONG)
{
    // Only UPD_LOADED gathers bits. Everything pending from all three sources is ORed into the
    // caller's nEvents.
    if (nMsg != UPD_LOADED) return;
    nEvents |= TakeEvents(HINT_FROM_IMAGE | HINT_FROM_SCALE | HINT_FROM_COMMENTS);
}

void CQelImage::TakeObjParams(CIRImage& image)
{
    // Re-points the image at the shared parameters and marks the change. Only a loaded image
    // recomputes its range, and the scale hears of new values only when that range succeeded.
    image.SetObjParams(m_pObjParams.get());
    image.AddEvents(UEV_OBJPAR);
    if (!image.IsLoaded()) return;
    // The values follow the new parameters; the scale follows the values.
    if (image.ComputeRange() == QERR_OK) (void)m_pScale->ImageValuesChanged(image);
}

void CQelImage::ObjParamChanged(LONG nResult)
{
    // Without an image, the parameter result is neither reported nor cleared.
    CIRImage* image = GetImage();
    if (!image) return;
    if (nResult == QERR_OK) {
        TakeObjParams(*image);
        PostImageHint(HINT_FROM_IMAGE | HINT_FROM_SCALE);
        return;
    }
    // A refused value changes nothing and tells nobody.
    (void)TakeEvents(HINT_FROM_IMAGE | HINT_FROM_SCALE);
}

// ---- files -----------------------------------------------------------------------------

void CQelImage::UseLogo()
{
    // Drops the opened file before the logo takes over. The comments are reset as non-file entries
    // afterwards, so none of the closed file's comments remain.
    m_pFile.reset();
    m_pLogoFile->SetTextCmtList(m_pTextCmts.get());
    if (CIRImage* logo = m_pLogoFile->GetImage()) {
        AttachSettings(*logo);
        // The logo may have been drawn for another output code while a file was shown.
        if (logo->IsLoaded()) (void)logo->ComputeRange();
        (void)m_pScale->AttachImage(logo, TRUE);
    }
    m_pTextCmts->Reset(false);
}

LONG CQelImage::OpenImageFile(const std::u16string& path)
{
    // An empty path skips detection and keeps type 0, which selects the logo. So OpenImgFile with
    // an empty string closes the shown file.
    LONG type = 0;
    if (!path.empty()) {
        // A file no format knows, or one that cannot be read, changes nothing.
        if (const LONG r = CImageTypeDetector::DetectImageType(path.c_str(), &type)) return r;
    }
    if (type == 0) {
        UseLogo();
        // The logo follows the current choice about using parameters of a new image, just as an
        // opened file does.
        if (CIRImage* logo = GetImage()) logo->SetUseImageObjParams(m_bUseObjParOfNewImg);
        PostImageHint(HINT_FROM_IMAGE | HINT_FROM_SCALE | HINT_FROM_COMMENTS);
        return QERR_OK;
    }

    // A detected type for which no file object or image can be made is reported as an unknown
    // format. The shown image stays.
    std::unique_ptr<CImgFile> file(CreateImageFile(type, this));
    if (!file || !file->GetImage()) return QERR_UNKNOWN_FORMAT;
    CIRImage& image = *file->GetImage();
    // The file is opened beside the one shown: the image works on copies of the shared
    // parameters and without the scale until it has opened, so that a file that fails
    // half-way leaves the image shown, its measurements, parameters and scale as they were.
    CQelObjParams trialParams(*m_pObjParams);
    // The trial file works on a copy of the parameters, with no scale.
    ApplySettings(image, trialParams, nullptr);
    file->SetTextCmtList(m_pTextCmts.get());
    // A snapshot of the comments. The open writes into the shared list, so a failure restores the
    // list from this snapshot.
    const std::vector<CTextCmtList::Entry> comments = m_pTextCmts->Entries();
    image.SetUseImageObjParams(m_bUseObjParOfNewImg);

    // A non-zero result is a failure. The new file is destroyed on return, and m_pFile and the
    // scale are untouched.
    if (const LONG r = file->Open(path.c_str())) {
        RestoreComments(*m_pTextCmts, comments);
        return r;
    }

    // A structured-storage file makes the image its streams describe while it opens: the
    // image shown is the one the file holds now.
    CIRImage& opened = *file->GetImage();
    *m_pObjParams = trialParams;
    // The trial values become the shared ones, and the image is pointed at the shared parameters
    // and scale. The trial copy dies on return and must no longer be referenced.
    opened.SetObjParams(m_pObjParams.get());
    opened.SetScale(m_pScale.get());
    // The previous file is destroyed here, only after the new image stops referring to trial
    // objects.
    m_pFile = std::move(file);
    (void)m_pScale->AttachImage(&opened, TRUE);
    opened.SetUseImageObjParams(m_bUseObjParOfNewImg);
    PostImageHint(HINT_FROM_IMAGE | HINT_FROM_SCALE | HINT_FROM_COMMENTS);
    return QERR_OK;
}

LONG CQelImage::Navigate(NavMove move, LONG nArg)
{
    // GetFile returns the logo file when no file is open, so navigation also runs on the logo.
    CImgFile* file = GetFile();
    if (!file) return QERR_NO_FILE;
    if (CIRImage* image = file->GetImage()) image->SetUseImageObjParams(m_bUseObjParOfNewImg);

    // A count of 0 or less means the file does not know its length. Next, Prev and By then leave
    // the bounds check to MoveTo.
    const LONG count = file->GetNumberOfImages();
    const LONG index = file->GetCurrentIndex();
    LONG result = QERR_OK;
    switch (move) {
    case NavMove::First: result = file->MoveTo(0); break;
    case NavMove::Last: result = file->MoveTo(count - 1); break;
    case NavMove::To:
        result = file->MoveTo(nArg);
        // An index before the first is as far out of the sequence as one past the last.
        if (result == QERR_NO_PREV_IMAGE && nArg < 0) result = QERR_NO_NEXT_IMAGE;
        break;
    case NavMove::Next:
        // With count 5 and index 4, Next returns QERR_NO_NEXT_IMAGE without calling MoveTo.
        if (count <= 0) result = file->MoveTo(index + 1);
        else if (index + 1 >= count) result = QERR_NO_NEXT_IMAGE;
        else result = file->MoveTo(index + 1);
        break;
    case NavMove::Prev:
        if (count <= 0) result = file->MoveTo(index - 1);
        else if (index <= 0) result = QERR_NO_PREV_IMAGE;
        else result = file->MoveTo(index - 1);
        break;
    case NavMove::By:
        // With an unknown count, MoveTo is called with the current index, so nArg has no effect.
        if (count <= 0) {
            result = file->MoveTo(index);
        } else if ((nArg < 0 && index <= 0) || (nArg > 0 && index >= count - 1)) {
            result = QERR_NO_NEXT_IMAGE;
        } else {
            // The sum is formed in 64 bits so index + nArg cannot overflow. For example, index 2,
            // count 5 and nArg 10 clamp to 4; index 3 and nArg -10 clamp to 0.
            const LONGLONG target = std::clamp<LONGLONG>(LONGLONG{index} + nArg, 0, count - 1);
            result = file->MoveTo(static_cast<LONG>(target));
        }
        break;
    }

    // A move that failed while reading closed the file: the logo takes its place. The
    // logo itself holds no images, so every move on it brings it back anew.
    const bool closed = count > 0 && file->GetNumberOfImages() == 0;
    // Compares against the file taken at the start, which may be the logo itself.
    const bool onLogo = file == m_pLogoFile.get();
    if (closed || onLogo) UseLogo();
    // A failed move still posts a hint when the logo replaced the file or was re-shown, because
    // the shown image did change.
    if (result == QERR_OK || closed || onLogo) PostImageHint(HINT_FROM_IMAGE | HINT_FROM_SCALE | HINT_FROM_COMMENTS);
    return result;
}

// ---- the component's object --------------------------------------------------------------

void CQelImage::Serialize(CQelArchive& ar)
{
    // A single entry point for both directions. The archive says which way it runs.
    if (ar.IsStoring()) {
        StoreObject(ar);
        return;
    }
    LoadObject(ar);
}

void CQelImage::StoreObject(CQelArchive& ar)
{
    // The order is fixed: each marker record is followed by its nested object, then the settings
    // record, then the shown file's own objects. LoadObject reads the file objects right after the
    // settings record.
    ar.WriteBeginObject();
    qelsdk::WriteBareRecord(ar, imagecomp::kMarkerObjParams, imagecomp::kMarkerVersion);
    m_pObjParams->Serialize(ar);
    qelsdk::WriteBareRecord(ar, imagecomp::kMarkerScale, imagecomp::kMarkerVersion);
    m_pScale->Serialize(ar);
    qelsdk::WriteBareRecord(ar, imagecomp::kMarkerComments, imagecomp::kMarkerVersion);
    m_pTextCmts->SerializeList(ar);

    imagecomp::SettingsRecord settings;
    // Type 0 is written while the logo is shown. RecreateFile maps 0 back to the logo.
    settings.fileType = m_pFile ? static_cast<DWORD>(m_pFile->GetImageType()) : 0;
    settings.prefOutputCode = static_cast<DWORD>(m_nPrefOutputCode);
    settings.distUnit = static_cast<DWORD>(m_nDistUnit);
    // useObjParOfNewImg is the only flag stored as a SHORT. Any non-zero BOOL is narrowed as it
    // stands.
    settings.useObjParOfNewImg = static_cast<SHORT>(m_bUseObjParOfNewImg);
    settings.useAnalysisOfNewImg = static_cast<DWORD>(m_bUseAnalysisOfNewImg);
    settings.carriedState = m_nCarriedState;
    const std::vector<BYTE> record = imagecomp::MakeSettingsRecord(settings);
    ar.WriteRecord(record);

    // GetFile gives the logo file when no file is open, so the logo's objects are stored in that
    // case.
    GetFile()->Serialize(ar);
    // The object closes with a data record of the end's tag, not with an end header.
    qelsdk::WriteBareRecord(ar, imagecomp::kClosingTag, 0);
}

void CQelImage::LoadObject(CQelArchive& ar)
{
    // The file that reads the stored objects after the settings record; null when the
    // stored type has no format (its objects are then passed over).
    CImgFile* loaded = nullptr;
    bool sawSettings = false;
    // Records are handled by tag. Unknown tags are passed over, and the markers hand the archive
    // to the nested object that follows them.
    ar.ReadObject([&](const QelRecord& rec) {
        switch (rec.tag) {
        case imagecomp::kMarkerObjParams: m_pObjParams->Serialize(ar); break;
        case imagecomp::kMarkerScale: m_pScale->Serialize(ar); break;
        case imagecomp::kMarkerComments: m_pTextCmts->SerializeList(ar); break;
        case imagecomp::kSettingsTag: {
            // A settings record older than kSettingsVersion is skipped whole. No file is recreated
            // and nothing is reloaded afterwards.
            if (rec.version < imagecomp::kSettingsVersion) break;
            // The record's size is checked before any field is read from it.
            qelsdk::RequireRecordSize(rec, imagecomp::kSettingsSize);
            const imagecomp::SettingsRecord s = imagecomp::ReadSettingsRecord(rec);
            TakeStoredSettings(s.prefOutputCode, s.distUnit, s.useObjParOfNewImg, s.useAnalysisOfNewImg);
            m_nCarriedState = s.carriedState;
            // The file is recreated before its stored objects are read, so they are read into the
            // new file. When the stored type has no format, loaded is null and those objects are
            // not read.
            loaded = RecreateFile(static_cast<LONG>(s.fileType));
            sawSettings = true;
            if (loaded) loaded->Serialize(ar);
            break;
        }
        default: break;
        }
    });
    // Without a settings record, the image shown before the load stays as it is.
    if (!sawSettings) return;

    // A sequence is re-bound to its stored path only when three checks pass: the path is plain and
    // local, it still detects as a known type, and that type equals the stored one. For example,
    // "/run.seq" now detecting as another type falls through to a plain reload.
    if (m_pFile && m_pFile->IsSeqFile()) {
        const std::u16string path = m_pFile->GetPath();
        LONG type = 0;
        if (IsPlainLocalPath(path) && CImageTypeDetector::DetectImageType(path.c_str(), &type) == QERR_OK &&
            type == m_pFile->GetImageType()) {
            ReloadShownImage([&](CImgFile& file) { return file.Reattach(path.c_str()); });
            return;
        }
    }
    ReloadShownImage([](CImgFile& file) { return file.ReloadImage(); });
}

void CQelImage::ReloadShownImage(const std::function<LONG(CImgFile&)>& reload)
{
    // The state was stored: the scale keeps what it read rather than taking the reloaded
    // image's preferred scale (a reload loads the image with bKeep). An image that could
    // not be decoded again still gets the scale.
    if (reload(*GetFile()) == QERR_OK) return;
    // The scale is told with TRUE even though the image could not be decoded again.
    if (CIRImage* image = GetImage()) (void)m_pScale->NewImageArrived(*image, TRUE);
}

void CQelImage::TakeStoredSettings(DWORD nPrefCode, DWORD nDistUnit, SHORT nUseObjPar, DWORD nUseAnalysis)
{
    // Stored words outside what the properties accept leave the setting as it was.
    if (nPrefCode <= static_cast<DWORD>(qelrad::kMaxOutputCode)) m_nPrefOutputCode = static_cast<LONG>(nPrefCode);
    if (nDistUnit == DUNIT_M || nDistUnit == DUNIT_FT) {
        m_nDistUnit = static_cast<LONG>(nDistUnit);
        (void)m_pObjParams->SetDistUnit(m_nDistUnit);
    }
    // The two flags are taken as stored. Any non-zero word turns them on.
    m_bUseObjParOfNewImg = static_cast<BOOL>(nUseObjPar);
    m_bUseAnalysisOfNewImg = static_cast<BOOL>(nUseAnalysis);
}

CImgFile* CQelImage::RecreateFile(LONG nType)
{
    // The old file goes first, so the component is never left on it, even when no new file can be
    // made.
    m_pFile.reset();
    std::unique_ptr<CImgFile> file(nType != 0 ? CreateImageFile(nType, this) : nullptr);
    if (!file || !file->GetImage()) {
        // No format for the stored type: the logo is shown. Its own objects follow only
        // when the logo was stored. The comments read so far stay.
        m_pLogoFile->SetTextCmtList(m_pTextCmts.get());
        if (CIRImage* logo = m_pLogoFile->GetImage()) {
            AttachSettings(*logo);
            (void)m_pScale->AttachImage(logo, FALSE);
        }
        // The logo file is returned for type 0, so the stored logo objects are read into it. Null
        // is returned for an unknown non-zero type, so its objects are skipped.
        return nType == 0 ? m_pLogoFile.get() : nullptr;
    }
    // The new file is wired before it becomes m_pFile, and the scale attaches with FALSE, as for
    // the logo above.
    AttachSettings(*file->GetImage());
    file->SetTextCmtList(m_pTextCmts.get());
    m_pFile = std::move(file);
    (void)m_pScale->AttachImage(m_pFile->GetImage(), FALSE);
    return m_pFile.get();
}

// ---- the older raw stream ------------------------------------------------------------------

LONG CQelImage::LegacyLoad(CLegacyStream& stream)
{
    // Nothing of the component goes to a storing stream.
    if (stream.IsStoring()) return QERR_OK;
    // The fixed item header is read first. A short read or a bad header is reported as an
    // archive-format error.
    std::uint8_t header[18];
    if (stream.ReadItemHeader(header) != QERR_OK) return QERR_ARCHIVE_FORMAT;
    const LegacyHeader head = ParseLegacyHeader(header);
    const WORD id = head.id;
    // Every item of the stream carries the magic.
    if (!head.marked) return QERR_ARCHIVE_FORMAT;

    std::vector<std::uint8_t> block;
    // Each known item is a sized block, except comments, which read further blocks from the
    // stream. An empty block counts as a format error.
    switch (id) {
    case imagecomp::kLegacySettingsItem:
        if (stream.ReadSizedBlock(block) != QERR_OK || block.empty()) return QERR_ARCHIVE_FORMAT;
        return LoadLegacySettings(block);
    case imagecomp::kLegacyTextBlockItem: {
        if (stream.ReadSizedBlock(block) != QERR_OK || block.empty()) return QERR_ARCHIVE_FORMAT;
        std::span<const BYTE> data;
        BOOL fromFile = FALSE;
        if (!imagecomp::SplitLegacyTextBlock(block, data, fromFile)) return QERR_ARCHIVE_FORMAT;
        // The text block goes to the shown file, or to the logo file when none is open.
        return GetFile()->ParseTextBlock(data, fromFile);
    }
    case imagecomp::kLegacyObjParamsItem:
        if (stream.ReadSizedBlock(block) != QERR_OK || block.empty()) return QERR_ARCHIVE_FORMAT;
        // A non-zero result from the parameters is returned as it stands. On success, the
        // component's distance unit is set again after loading.
        if (const LONG rc = m_pObjParams->LoadOlderRecord(block)) return rc;
        (void)m_pObjParams->SetDistUnit(m_nDistUnit);
        return QERR_OK;
    case imagecomp::kLegacyScaleItem:
        if (stream.ReadSizedBlock(block) != QERR_OK || block.empty()) return QERR_ARCHIVE_FORMAT;
        // The image is reloaded after the scale loads, so it takes the loaded scale.
        if (const LONG rc = m_pScale->LoadLegacy(block)) return rc;
        ReloadShownImage([](CImgFile& file) { return file.ReloadImage(); });
        return QERR_OK;
    case imagecomp::kLegacyCommentsItem: return LoadLegacyComments(stream);
    default:
        // Not an item of this component: the caller learns which one it met.
        return static_cast<LONG>(id) - imagecomp::kLegacyCommentsItem;
    }
}

LONG CQelImage::LoadLegacySettings(std::span<const BYTE> block)
{
    imagecomp::LegacySettings s;
    // The settings are read from the same block whose state record is then applied to the file.
    if (const LONG rc = imagecomp::ReadLegacySettings(block, s)) return rc;
    TakeStoredSettings(s.prefOutputCode, s.distUnit, s.useObjParOfNewImg, s.useAnalysisOfNewImg);
    if (s.hasCarriedState) m_nCarriedState = s.carriedState;
    CImgFile* file = RecreateFile(static_cast<LONG>(s.fileType));
    // An unknown stored type falls back to the logo file, so the state record still has a target.
    if (!file) file = m_pLogoFile.get();
    if (const LONG rc = file->ApplyStateRecord(block)) return rc;
    // Raw image data goes only to an opened file. The logo never takes it.
    if (s.rawData.empty() || file == m_pLogoFile.get()) return QERR_OK;
    DWORD size = static_cast<DWORD>(s.rawData.size());
    // The data is handed over through a DWORD size variable, with FALSE as the last argument.
    return file->SetRawData(s.rawData.data(), size, FALSE);
}

LONG CQelImage::LoadLegacyComments(CLegacyStream& stream)
{
    std::vector<std::uint8_t> block;
    if (stream.ReadSizedBlock(block) != QERR_OK || block.empty()) return QERR_ARCHIVE_FORMAT;
    DWORD count = 0;
    BOOL fromFile = FALSE;
    if (!imagecomp::ReadLegacyCommentsHead(block, count, fromFile)) return QERR_ARCHIVE_FORMAT;
    // The list is emptied before any entry is read. A failure part-way leaves only the entries
    // read so far.
    m_pTextCmts->Reset(false);
    // Each comment is two sized blocks; a stream that ends early ends the list there.
    for (DWORD i = 0; i < count; ++i) {
        std::vector<std::uint8_t> label, value;
        if (stream.ReadSizedBlock(label) != QERR_OK || label.empty()) return QERR_ARCHIVE_FORMAT;
        if (stream.ReadSizedBlock(value) != QERR_OK || value.empty()) return QERR_ARCHIVE_FORMAT;
        std::u16string labelText, valueText;
        // Label and value must both decode as text. Otherwise the comments are left as they are at
        // that point, and a format error is reported.
        if (!imagecomp::ReadLegacyText(label, labelText) || !imagecomp::ReadLegacyText(value, valueText))
            return QERR_ARCHIVE_FORMAT;
        (void)m_pTextCmts->Add(labelText, valueText, fromFile != FALSE);
    }
    return QERR_OK;
}

// ---- IDispatch ---------------------------------------------------------------------------

HRESULT CQelImage::Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                          VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr)
{
    // Addresses of the caller's memory are not taken from a dispatch caller.
    switch (dispIdMember) {
    case IQelImage::DISPID_GetColorBar:
    case IQelImage::DISPID_GetObjectParamSettings:
    // These three members take caller addresses, so they are refused before dispatch.
    case IQelImage::DISPID_SetObjectParamSettings: return DISP_E_MEMBERNOTFOUND;
    default: break;
    }
    // The previous value is kept and put back, so a nested Invoke on another component on this
    // thread restores the outer marker.
    const CQelImage* outer = t_dispatching;
    t_dispatching = this;
    const HRESULT hr = com::DualImpl<IQelImage6>::Invoke(dispIdMember, riid, lcid, wFlags, pDispParams, pVarResult,
                                                          pExcepInfo, puArgErr);
    t_dispatching = outer;
    return hr;
}

// ---- IQelImage: files and sequences --------------------------------------------------------

HRESULT CQelImage::OpenImgFile(BSTR sPath, LONG* plError)
{
    // A null sPath opens nothing and shows the logo, as an empty path does. Running out of memory
    // becomes QERR_NO_MEMORY in plError.
    if (!plError) return E_POINTER;
    SdkLock lock(m_pSdkLock);
    try {
        *plError = OpenImageFile(TextOf(sPath));
    } catch (const std::bad_alloc&) {
        *plError = QERR_NO_MEMORY;
    }
    return S_OK;
}

// Each move method only locks and maps the call onto Navigate.
HRESULT CQelImage::MoveFirst(LONG* plError)
{
    if (!plError) return E_POINTER;
    SdkLock lock(m_pSdkLock);
    *plError = Navigate(NavMove::First, 0);
    return S_OK;
}

HRESULT CQelImage::MoveNext(LONG* plError)
{
    if (!plError) return E_POINTER;
    SdkLock lock(m_pSdkLock);
    *plError = Navigate(NavMove::Next, 0);
    return S_OK;
}

HRESULT CQelImage::MovePrev(LONG* plError)
{
    if (!plError) return E_POINTER;
    SdkLock lock(m_pSdkLock);
    *plError = Navigate(NavMove::Prev, 0);
    return S_OK;
}

HRESULT CQelImage::MoveLast(LONG* plError)
{
    if (!plError) return E_POINTER;
    SdkLock lock(m_pSdkLock);
    *plError = Navigate(NavMove::Last, 0);
    return S_OK;
}

HRESULT CQelImage::MoveTo(LONG lImage, LONG* plError)
{
    if (!plError) return E_POINTER;
    SdkLock lock(m_pSdkLock);
    *plError = Navigate(NavMove::To, lImage);
    return S_OK;
}

HRESULT CQelImage::MoveNumImages(LONG lNumImages, LONG* plError)
{
    if (!plError) return E_POINTER;
    SdkLock lock(m_pSdkLock);
    *plError = Navigate(NavMove::By, lNumImages);
    return S_OK;
}

HRESULT CQelImage::SaveImgFile(BSTR sPath, SHORT nFileType, LONG* plError)
{
    if (!plError) return E_POINTER;
    SdkLock lock(m_pSdkLock);
    const std::u16string path = TextOf(sPath);
    // An unknown nFileType stays QERR_FAILED. The bitmap types succeed only when the bitmap
    // component exists and reports success.
    LONG result = QERR_FAILED;
    try {
        switch (nFileType) {
        case SAVE_RADIOMETRIC: result = SaveImageFile(path); break;
        case SAVE_BITMAP:
        case SAVE_BITMAP_ALT:
        case SAVE_BITMAP_WITH_SCALE: {
            CQelDib* dib = FindDib();
            // SAVE_BITMAP and SAVE_BITMAP_ALT save the same way. Only SAVE_BITMAP_WITH_SCALE adds
            // the scale.
            const BOOL withScale = nFileType == SAVE_BITMAP_WITH_SCALE;
            if (dib && dib->SaveBitmapFile(path.c_str(), TRUE, withScale)) result = QERR_OK;
            break;
        }
        default: break;
        }
    } catch (const std::bad_alloc&) {
        result = QERR_NO_MEMORY;
    }
    *plError = result;
    // A successful save posts all three sources, since saving may change the file's stored state.
    if (result == QERR_OK) PostImageHint(HINT_FROM_IMAGE | HINT_FROM_SCALE | HINT_FROM_COMMENTS);
    return S_OK;
}

LONG CQelImage::SaveImageFile(const std::u16string& path)
{
    // The logo is not an image file.
    if (!m_pFile) return QERR_FAILED;
    // Analyses come from the analysis component and isotherms from the bitmap component. Either
    // list stays empty when its component is absent.
    StoredItemList anaItems;
    StoredItemList isoItems;
    if (auto* source = m_pDoc ? dynamic_cast<IStoredAnalysesSource*>(m_pDoc->FindComponent(COMP_ANALYSIS)) : nullptr)
        source->ExportToImage(anaItems);
    if (CQelDib* dib = FindDib()) {
        if (CIsoList* isoList = dib->GetIsoList()) (void)isoList->ExportToImage(isoItems);
    }
    // The analyses and the scale are stored in the file first. A failure in either stops the save
    // before the palette or picture sources are set.
    if (const LONG r = m_pFile->StoreAnalyses(anaItems, isoItems)) return r;
    if (const LONG r = m_pFile->StoreScale()) return r;
    CQelDib* dib = FindDib();
    // An FFF file (a radiometric JPEG carries one too) stores the palette in force.
    auto* fff = dynamic_cast<CFffFile*>(m_pFile.get());
    std::optional<CPaletteInForce> palette;
    if (fff) {
        if (dib) palette.emplace(*dib->GetPaletteSet());
        fff->SetPaletteSource(palette ? &*palette : nullptr);
    }
    // A radiometric JPEG carries the picture as the bitmap component renders it.
    auto* jpeg = dynamic_cast<CJpegFile*>(m_pFile.get());
    std::optional<CDibBitmapSource> picture;
    if (jpeg) {
        if (dib) picture.emplace(static_cast<IQelDib3*>(dib));
        jpeg->SetBitmapSource(picture ? &*picture : nullptr);
    }
    const LONG result = m_pFile->SaveFile(path.c_str());
    // Both sources are taken back after saving, since they point into optionals that die when this
    // method returns.
    if (jpeg) jpeg->SetBitmapSource(nullptr);
    if (fff) fff->SetPaletteSource(nullptr);
    return result;
}

HRESULT CQelImage::IsSeqFile(SHORT* pbIsSeqFile)
{
    if (!pbIsSeqFile) return E_POINTER;
    SdkLock lock(m_pSdkLock);
    CImgFile* file = GetFile();
    *pbIsSeqFile = file ? Flag(file->IsSeqFile()) : 0;
    return S_OK;
}

HRESULT CQelImage::GetNumberOfImages(LONG* plNumImages)
{
    if (!plNumImages) return E_POINTER;
    SdkLock lock(m_pSdkLock);
    CImgFile* file = GetFile();
    *plNumImages = file ? file->GetNumberOfImages() : 0;
    return S_OK;
}

HRESULT CQelImage::GetCurImgSeqPos(LONG* plImage)
{
    if (!plImage) return E_POINTER;
    SdkLock lock(m_pSdkLock);
    CImgFile* file = GetFile();
    *plImage = file ? file->GetCurrentIndex() : 0;
    return S_OK;
}

HRESULT CQelImage::GetImageType(BSTR sPath, LONG* pImageType, LONG* plError)
{
    if (!pImageType || !plError) return E_POINTER;
    SdkLock lock(m_pSdkLock);
    const std::u16string path = TextOf(sPath);
    // A non-empty path probes that file without opening it. An empty path reports the shown file's
    // type, including the logo's.
    if (!path.empty()) {
        LONG type = 0;
        *plError = CImageTypeDetector::DetectImageType(path.c_str(), &type);
        *pImageType = *plError == QERR_OK ? type : 0;
        return S_OK;
    }
    CImgFile* file = GetFile();
    *pImageType = file ? file->GetImageType() : 0;
    *plError = file ? LONG{QERR_OK} : LONG{QERR_FAILED};
    return S_OK;
}

HRESULT CQelImage::GetDefExtension(BSTR* pstrVal, LONG* plError)
{
    if (!pstrVal || !plError) return E_POINTER;
    SdkLock lock(m_pSdkLock);
    CImgFile* file = GetFile();
    *pstrVal = file ? BstrOf(file->GetDefaultExtension()) : nullptr;
    *plError = file ? LONG{QERR_OK} : LONG{QERR_NO_INFO};
    return S_OK;
}

HRESULT CQelImage::HasSound(SHORT* pbSound, LONG* plError)
{
    if (!pbSound || !plError) return E_POINTER;
    SdkLock lock(m_pSdkLock);
    const auto* sound = m_pDoc ? dynamic_cast<const CQelSound*>(m_pDoc->FindComponent(COMP_SOUND)) : nullptr;
    // Only MP3 and the second ADPCM format count, and only with sound data present.
    const bool known = sound && (sound->GetSoundFormat() == qelsdk::SOUND_MP3 ||
                                 sound->GetSoundFormat() == qelsdk::SOUND_ADPCM2);
    *pbSound = known && !sound->GetSoundData().empty() ? 1 : 0;
    *plError = QERR_OK;
    return S_OK;
}

// ---- IQelImage: output, units and scale ------------------------------------------------------

HRESULT CQelImage::get_PrefOutputType(SHORT* pOutputType)
{
    if (!pOutputType) return E_POINTER;
    SdkLock lock(m_pSdkLock);
    *pOutputType = static_cast<SHORT>(qelrad::OutputTypeOf(m_nPrefOutputCode));
    return S_OK;
}

HRESULT CQelImage::put_PrefOutputType(SHORT newVal)
{
    SdkLock lock(m_pSdkLock);
    // Out-of-range values are ignored silently.
    if (newVal < 0 || newVal > qelrad::kMaxOutputCode) return S_OK;
    // The new output type keeps the temperature unit that the preferred code already holds.
    m_nPrefOutputCode = qelrad::OutputTypeOf(newVal) | qelrad::TempUnitOf(m_nPrefOutputCode);
    CIRImage* image = GetImage();
    if (!image) return S_OK;
    LONG code = m_nPrefOutputCode;
    // The image writes through a local copy, and a hint is posted only when it accepts the code.
    if (image->SetOutputType(code, TRUE) == QERR_OK) PostImageHint(HINT_FROM_IMAGE);
    return S_OK;
}

HRESULT CQelImage::get_TempUnit(SHORT* pnTempUnit)
{
    if (!pnTempUnit) return E_POINTER;
    SdkLock lock(m_pSdkLock);
    *pnTempUnit = static_cast<SHORT>(qelrad::TempUnitOf(m_nPrefOutputCode));
    return S_OK;
}

HRESULT CQelImage::put_TempUnit(SHORT newVal)
{
    SdkLock lock(m_pSdkLock);
    // The same unit, or one outside the Celsius to Kelvin range, changes nothing.
    if (newVal < TUNIT_C || newVal > TUNIT_K || newVal == qelrad::TempUnitOf(m_nPrefOutputCode)) return S_OK;
    m_nPrefOutputCode = qelrad::OutputTypeOf(m_nPrefOutputCode) | newVal;
    CIRImage* image = GetImage();
    if (!image) return S_OK;
    // The image keeps its current output type and only takes the new unit. Its type can differ
    // from the preferred one.
    LONG code = qelrad::OutputTypeOf(image->GetOutputType()) | newVal;
    if (image->SetOutputType(code, TRUE) == QERR_OK) PostImageHint(HINT_FROM_IMAGE);
    return S_OK;
}

HRESULT CQelImage::get_CurOutputTypeAndTUnit(SHORT* pVal)
{
    if (!pVal) return E_POINTER;
    CIRImage* image = GetImage();
    *pVal = image ? static_cast<SHORT>(image->GetOutputType()) : 0;
    return S_OK;
}

HRESULT CQelImage::get_DistUnit(SHORT* pnUnit)
{
    if (!pnUnit) return E_POINTER;
    SdkLock lock(m_pSdkLock);
    *pnUnit = static_cast<SHORT>(m_nDistUnit);
    return S_OK;
}

HRESULT CQelImage::put_DistUnit(SHORT newVal)
{
    SdkLock lock(m_pSdkLock);
    // Only metres or feet are taken. A repeat of the current unit is ignored.
    if ((newVal != DUNIT_M && newVal != DUNIT_FT) || newVal == m_nDistUnit) return S_OK;
    m_nDistUnit = newVal;
    CIRImage* image = GetImage();
    LONG unit = m_nDistUnit;
    // The parameters take the unit even without an image. The hint waits for an image that
    // accepted it.
    const LONG r = image ? image->SetDistUnit(unit) : LONG{QERR_NO_IMAGE_DATA};
    (void)m_pObjParams->SetDistUnit(m_nDistUnit);
    if (r == QERR_OK) PostImageHint(HINT_FROM_IMAGE);
    return S_OK;
}

HRESULT CQelImage::get_OutputUnitStr(BSTR* str)
{
    if (!str) return E_POINTER;
    SdkLock lock(m_pSdkLock);
    CIRImage* image = GetImage();
    CValueFormatterW formatter;
    formatter.Init(false, true, 0, true);
    *str = image ? BstrOf(formatter.UnitText(static_cast<int>(image->GetOutputType()))) : nullptr;
    return S_OK;
}

HRESULT CQelImage::get_TempUnitStr(BSTR* str)
{
    if (!str) return E_POINTER;
    SdkLock lock(m_pSdkLock);
    CValueFormatterW formatter;
    formatter.Init(false, true, 0, true);
    *str = BstrOf(formatter.UnitText(static_cast<int>(qelrad::TempUnitOf(m_nPrefOutputCode))));
    return S_OK;
}

HRESULT CQelImage::get_DistUnitStr(BSTR* str)
{
    if (!str) return E_POINTER;
    SdkLock lock(m_pSdkLock);
    *str = BstrOf(qelsdk::GetDistUnitText(m_nDistUnit));
    return S_OK;
}

HRESULT CQelImage::SetScale(FLOAT fMin, FLOAT fMax, SHORT nScaleType, LONG* plError)
{
    if (!plError) return E_POINTER;
    SdkLock lock(m_pSdkLock);
    LONG r;
    // Any type other than from-image or auto is treated as fixed. Only then are fMin and fMax
    // used.
    if (nScaleType == SCALE_FROM_IMAGE) r = m_pScale->SetScaleFromImage();
    else if (nScaleType == SCALE_AUTO) r = m_pScale->SetAutoScale();
    else r = m_pScale->SetFixedScale(fMin, fMax);
    *plError = r;
    // The scale's own result goes to plError, and the hint follows only success.
    if (r == QERR_OK) PostImageHint(HINT_FROM_SCALE);
    return S_OK;
}

HRESULT CQelImage::GetScale(FLOAT* pfMin, FLOAT* pfMax, SHORT* pnScaleType, LONG* plError)
{
    if (!pfMin || !pfMax || !pnScaleType || !plError) return E_POINTER;
    SdkLock lock(m_pSdkLock);
    AnaValue minRec, maxRec;
    LONG type = 0;
    // The records are narrowed to FLOAT, and the state parts of AnaValue are not returned.
    m_pScale->GetScale(minRec, maxRec, type);
    *pfMin = static_cast<FLOAT>(minRec.value);
    *pfMax = static_cast<FLOAT>(maxRec.value);
    *pnScaleType = static_cast<SHORT>(type);
    *plError = QERR_OK;
    return S_OK;
}

HRESULT CQelImage::get_ColorDistr(SHORT* pVal)
{
    if (!pVal) return E_POINTER;
    SdkLock lock(m_pSdkLock);
    *pVal = static_cast<SHORT>(m_pScale->GetColorDistr());
    return S_OK;
}

HRESULT CQelImage::put_ColorDistr(SHORT newVal)
{
    SdkLock lock(m_pSdkLock);
    const bool known = newVal >= DISTR_OUTPUT_LINEAR && newVal <= DISTR_SIGNAL_LINEAR;
    // An unknown mode becomes output-linear rather than being refused.
    const LONG mode = known ? LONG{newVal} : LONG{DISTR_OUTPUT_LINEAR};
    if (m_pScale->SetColorDistr(mode) == QERR_OK) PostImageHint(HINT_FROM_SCALE);
    return S_OK;
}

HRESULT CQelImage::get_PrefScaleType(SHORT* pnScaleType)
{
    if (!pnScaleType) return E_POINTER;
    SdkLock lock(m_pSdkLock);
    *pnScaleType = static_cast<SHORT>(m_pScale->GetPrefScaleType());
    return S_OK;
}

HRESULT CQelImage::put_PrefScaleType(SHORT newVal)
{
    SdkLock lock(m_pSdkLock);
    // An unknown value becomes from-image, and the hint is posted whatever the scale did.
    m_pScale->SetPrefScaleType(newVal == SCALE_AUTO || newVal == SCALE_FIXED ? LONG{newVal} : LONG{SCALE_FROM_IMAGE});
    PostImageHint(HINT_FROM_SCALE);
    return S_OK;
}

HRESULT CQelImage::SetPrefScale(FLOAT fMin, FLOAT fMax, SHORT nPrefScaleType, LONG* plError)
{
    if (!plError) return E_POINTER;
    SdkLock lock(m_pSdkLock);
    // fMin and fMax are used only for SCALE_FIXED. Every other value selects from-image, and
    // plError is always QERR_OK.
    if (nPrefScaleType == SCALE_AUTO) m_pScale->SetPrefScaleType(SCALE_AUTO);
    else if (nPrefScaleType == SCALE_FIXED) m_pScale->SetPrefScale(fMin, fMax);
    else m_pScale->SetPrefScaleType(SCALE_FROM_IMAGE);
    PostImageHint(HINT_FROM_SCALE);
    *plError = QERR_OK;
    return S_OK;
}

HRESULT CQelImage::GetPrefScale(FLOAT* pfMin, FLOAT* pfMax, SHORT* pnPrefScaleType, LONG* plError)
{
    if (!pfMin || !pfMax || !pnPrefScaleType || !plError) return E_POINTER;
    SdkLock lock(m_pSdkLock);
    AnaValue minRec, maxRec;
    LONG type = 0;
    m_pScale->GetPrefScale(minRec, maxRec, type);
    *pfMin = static_cast<FLOAT>(minRec.value);
    *pfMax = static_cast<FLOAT>(maxRec.value);
    *pnPrefScaleType = static_cast<SHORT>(type);
    *plError = QERR_OK;
    return S_OK;
}

HRESULT CQelImage::get_ScaleSliderSpanLock(SHORT* pbSpanLock)
{
    SdkLock lock(m_pSdkLock);
    // A null pointer is tolerated here: only the lock is taken.
    if (pbSpanLock) *pbSpanLock = Flag(m_pScale->GetSpanLock());
    return S_OK;
}

HRESULT CQelImage::put_ScaleSliderSpanLock(SHORT newVal)
{
    SdkLock lock(m_pSdkLock);
    m_pScale->SetSpanLock(newVal);
    return S_OK;
}

HRESULT CQelImage::get_UseColorsOfNewImg(SHORT* pbUse)
{
    if (!pbUse) return E_POINTER;
    SdkLock lock(m_pSdkLock);
    *pbUse = Flag(m_pScale->GetDistrFromImage());
    return S_OK;
}

HRESULT CQelImage::put_UseColorsOfNewImg(SHORT newVal)
{
    SdkLock lock(m_pSdkLock);
    m_pScale->SetDistrFromImage(newVal);
    return S_OK;
}

HRESULT CQelImage::get_UseObjParOfNewImg(SHORT* pbUse)
{
    if (!pbUse) return E_POINTER;
    SdkLock lock(m_pSdkLock);
    *pbUse = Flag(m_bUseObjParOfNewImg);
    return S_OK;
}

HRESULT CQelImage::put_UseObjParOfNewImg(SHORT newVal)
{
    SdkLock lock(m_pSdkLock);
    // Only stored. It takes effect on the next open or navigation, through SetUseImageObjParams.
    m_bUseObjParOfNewImg = newVal;
    return S_OK;
}

HRESULT CQelImage::get_UseAnalysisOfNewImg(SHORT* pbUse)
{
    if (!pbUse) return E_POINTER;
    SdkLock lock(m_pSdkLock);
    *pbUse = Flag(m_bUseAnalysisOfNewImg);
    return S_OK;
}

HRESULT CQelImage::put_UseAnalysisOfNewImg(SHORT newVal)
{
    SdkLock lock(m_pSdkLock);
    m_bUseAnalysisOfNewImg = newVal;
    return S_OK;
}

HRESULT CQelImage::CvtToNewScaleIRVal(SHORT oldOutput, DOUBLE* pdblScaleMin, DOUBLE* pdblScaleMax,
                                      DOUBLE* pdblArrIRVal, LONG lArrItems, SHORT bSetToLSifFailure, LONG* plError)
{
    if (!pdblScaleMin || !pdblScaleMax || !plError) return E_POINTER;
    // The array may be null only when no items are passed.
    if (lArrItems > 0 && !pdblArrIRVal) return E_POINTER;
    SdkLock lock(m_pSdkLock);
    // A dispatch caller hands over a single value, never an array.
    const LONG most = t_dispatching == this ? 1 : std::numeric_limits<LONG>::max();
    if (lArrItems < 0 || lArrItems > most) {
        *plError = QERR_FAILED;
        return S_OK;
    }
    CIRImage* image = GetImage();
    if (!image) {
        *plError = QERR_NO_IMAGE_DATA;
        return S_OK;
    }
    // The scale bounds are passed by reference for the conversion. A zero result becomes
    // QERR_NUM_INVALID.
    const LONG converted = image->ConvertValues(oldOutput, *pdblScaleMin, *pdblScaleMax, pdblArrIRVal,
                                                static_cast<std::size_t>(lArrItems), bSetToLSifFailure);
    *plError = converted ? LONG{QERR_OK} : LONG{QERR_NUM_INVALID};
    return S_OK;
}

// ---- IQelImage: information --------------------------------------------------------------

HRESULT CQelImage::GetImageInfoAsString(SHORT nInfo, BSTR* pstrVal, LONG* plError)
{
    if (!pstrVal || !plError) return E_POINTER;
    SdkLock lock(m_pSdkLock);
    *pstrVal = nullptr;
    CIRImage* image = GetImage();
    if (!image) {
        *plError = QERR_NO_INFO;
        return S_OK;
    }
    std::u16string text;
    *plError = image->GetInfoAsString(nInfo, text);
    // The BSTR is made only on success. An empty text still comes back as null.
    if (*plError == QERR_OK) *pstrVal = BstrOf(text);
    return S_OK;
}

HRESULT CQelImage::GetImageInfoAsDouble(SHORT nInfo, DOUBLE* pDblVal, LONG* plError)
{
    if (!pDblVal || !plError) return E_POINTER;
    SdkLock lock(m_pSdkLock);
    *pDblVal = 0.0;
    CIRImage* image = GetImage();
    if (!image) {
        *plError = QERR_NO_INFO;
        return S_OK;
    }
    double value = 0.0;
    *plError = image->GetInfoAsDouble(nInfo, value);
    *pDblVal = *plError == QERR_OK ? value : 0.0;
    return S_OK;
}

HRESULT CQelImage::GetImageInfoAsLong(SHORT nInfo, LONG* plVal, LONG* plError)
{
    if (!plVal || !plError) return E_POINTER;
    SdkLock lock(m_pSdkLock);
    *plVal = 0;
    CIRImage* image = GetImage();
    if (!image) {
        *plError = QERR_NO_INFO;
        return S_OK;
    }
    LONG value = 0;
    *plError = image->GetInfoAsLong(nInfo, value);
    if (*plError == QERR_OK) *plVal = value;
    return S_OK;
}

HRESULT CQelImage::GetImageInfoAsOutput(SHORT nInfo, DOUBLE* pVal, SHORT* pState, LONG* plError)
{
    if (!pVal || !pState || !plError) return E_POINTER;
    SdkLock lock(m_pSdkLock);
    *pVal = 0.0;
    *pState = VSTATE_NONE;
    CIRImage* image = GetImage();
    if (!image) {
        *plError = QERR_NO_INFO;
        return S_OK;
    }
    double value = 0.0;
    LONG state = VSTATE_NONE;
    *plError = image->GetInfoAsOutput(nInfo, value, state);
    if (*plError == QERR_OK) {
        *pVal = value;
        *pState = static_cast<SHORT>(state);
    }
    return S_OK;
}

HRESULT CQelImage::GetImageBarCode(SHORT, BSTR* pstrVal, LONG* lError)
{
    if (!pstrVal || !lError) return E_POINTER;
    SdkLock lock(m_pSdkLock);
    // No image carries a bar code.
    *pstrVal = nullptr;
    *lError = QERR_NO_INFO;
    return S_OK;
}

HRESULT CQelImage::get_SeqFreq(FLOAT* pfFreq)
{
    if (!pfFreq) return E_POINTER;
    SdkLock lock(m_pSdkLock);
    double value = 0.0;
    CIRImage* image = GetImage();
    // 0 is returned when no image exists or the lookup fails. The method itself always succeeds.
    if (!image || image->GetInfoAsDouble(9, value) != QERR_OK) value = 0.0;
    *pfFreq = static_cast<FLOAT>(value);
    return S_OK;
}

HRESULT CQelImage::put_DisableItems(LONG newVal)
{
    // The items go to the document without the SDK lock. The hint has no receiver and carries
    // newVal as wParam.
    if (m_pDoc) m_pDoc->SetDisabledItems(static_cast<DWORD>(newVal));
    if (m_pEventMgr) m_pEventMgr->PostHint(nullptr, UPD_DISABLEITEMS, UEV_DISABLEITEMS, newVal, 0);
    return S_OK;
}

// ---- IQelImage: object parameters ----------------------------------------------------------

LONG CQelImage::ImageOutputCode() const
{
    const CIRImage* image = GetImage();
    // The parameters' unit-dependent values follow the shown image's output code. Without an image
    // the preferred code is used.
    return image ? image->GetOutputType() : m_nPrefOutputCode;
}

template <class Get>
HRESULT CQelImage::GetParam(DOUBLE* pVal, Get&& get)
{
    if (!pVal) return E_POINTER;
    SdkLock lock(m_pSdkLock);
    *pVal = get(*m_pObjParams, ImageOutputCode());
    return S_OK;
}

template <class Set>
HRESULT CQelImage::PutParam(Set&& set)
{
    SdkLock lock(m_pSdkLock);
    // The setter's result decides, through ObjParamChanged, whether the image recomputes and a
    // hint is posted.
    ObjParamChanged(set(*m_pObjParams, ImageOutputCode()));
    return S_OK;
}

HRESULT CQelImage::get_Emissivity(DOUBLE* pVal)
{
    return GetParam(pVal, [](const CQelObjParams& p, LONG) { return double{p.GetEmissivity()}; });
}

HRESULT CQelImage::put_Emissivity(DOUBLE newVal)
{
    // The value is narrowed to float before the parameters check it.
    return PutParam([=](CQelObjParams& p, LONG) { return p.SetEmissivity(static_cast<float>(newVal)); });
}

HRESULT CQelImage::get_ObjectDistance(DOUBLE* pVal)
{
    return GetParam(pVal, [](const CQelObjParams& p, LONG) { return p.GetDistanceInUnit(); });
}

HRESULT CQelImage::put_ObjectDistance(DOUBLE newVal)
{
    return PutParam([=](CQelObjParams& p, LONG) { return p.SetDistanceInUnit(newVal); });
}

HRESULT CQelImage::get_AmbTemp(DOUBLE* pVal)
{
    return GetParam(pVal, [](const CQelObjParams& p, LONG code) { return p.GetAmbTempInUnit(code); });
}

HRESULT CQelImage::put_AmbTemp(DOUBLE newVal)
{
    // Temperatures are read in the unit of ImageOutputCode and converted by the parameters.
    return PutParam([=](CQelObjParams& p, LONG code) { return p.SetAmbTempInUnit(code, newVal); });
}

HRESULT CQelImage::get_AtmTemp(DOUBLE* pVal)
{
    return GetParam(pVal, [](const CQelObjParams& p, LONG code) { return p.GetAtmTempInUnit(code); });
}

HRESULT CQelImage::put_AtmTemp(DOUBLE newVal)
{
    return PutParam([=](CQelObjParams& p, LONG code) { return p.SetAtmTempInUnit(code, newVal); });
}

HRESULT CQelImage::get_ComputedTransmission(DOUBLE* pVal)
{
    return GetParam(pVal, [](const CQelObjParams& p, LONG) { return double{p.GetComputedTransmission()}; });
}

HRESULT CQelImage::get_RelHum(DOUBLE* pVal)
{
    return GetParam(pVal, [](const CQelObjParams& p, LONG) { return double{p.GetRelHum()}; });
}

HRESULT CQelImage::put_RelHum(DOUBLE newVal)
{
    return PutParam([=](CQelObjParams& p, LONG) { return p.SetRelHum(static_cast<float>(newVal)); });
}

HRESULT CQelImage::get_RefTemp(DOUBLE* pVal)
{
    return GetParam(pVal, [](const CQelObjParams& p, LONG code) { return p.GetRefTempInUnit(code); });
}

HRESULT CQelImage::put_RefTemp(DOUBLE newVal)
{
    return PutParam([=](CQelObjParams& p, LONG code) { return p.SetRefTempInUnit(code, newVal); });
}

HRESULT CQelImage::get_ExtOptTemp(DOUBLE* pVal)
{
    return GetParam(pVal, [](const CQelObjParams& p, LONG code) { return p.GetExtOptTempInUnit(code); });
}

HRESULT CQelImage::put_ExtOptTemp(DOUBLE newVal)
{
    return PutParam([=](CQelObjParams& p, LONG code) { return p.SetExtOptTempInUnit(code, newVal); });
}

HRESULT CQelImage::get_ExtOptTrans(DOUBLE* pVal)
{
    return GetParam(pVal, [](const CQelObjParams& p, LONG) { return double{p.GetExtOptTrans()}; });
}

HRESULT CQelImage::put_ExtOptTrans(DOUBLE newVal)
{
    return PutParam([=](CQelObjParams& p, LONG) { return p.SetExtOptTrans(static_cast<float>(newVal)); });
}

HRESULT CQelImage::get_EstimatedAtmTransmission(DOUBLE* pVal)
{
    return GetParam(pVal, [](const CQelObjParams& p, LONG) { return double{p.GetEstTransmission()}; });
}

HRESULT CQelImage::put_EstimatedAtmTransmission(DOUBLE newVal)
{
    return PutParam([=](CQelObjParams& p, LONG) { return p.SetEstTransmission(static_cast<float>(newVal)); });
}

HRESULT CQelImage::get_UseExtOpt(SHORT* pbUse)
{
    if (!pbUse) return E_POINTER;
    SdkLock lock(m_pSdkLock);
    *pbUse = m_pObjParams->GetUseExtOpt() ? 1 : 0;
    return S_OK;
}

HRESULT CQelImage::get_UseEstTransmission(SHORT* pbUse)
{
    if (!pbUse) return E_POINTER;
    SdkLock lock(m_pSdkLock);
    *pbUse = m_pObjParams->GetUseEstTransmission() ? 1 : 0;
    return S_OK;
}

HRESULT CQelImage::put_UseEstTransmission(SHORT newVal)
{
    SdkLock lock(m_pSdkLock);
    // Treated as always accepted, so the image recomputes and a hint follows.
    imagecomp::StoreUseEstTransmission(*m_pObjParams, newVal);
    ObjParamChanged(QERR_OK);
    return S_OK;
}

HRESULT CQelImage::GetRefValue(DOUBLE* pRefVal, SHORT* pState, LONG* plError)
{
    if (!pRefVal || !pState || !plError) return E_POINTER;
    SdkLock lock(m_pSdkLock);
    *pRefVal = 0.0;
    *pState = VSTATE_NONE;
    CIRImage* image = GetImage();
    if (!image) {
        *plError = QERR_FAILED;
        return S_OK;
    }
    double value = 0.0;
    LONG state = VSTATE_NONE;
    *plError = image->GetInfoAsOutput(7, value, state);
    *pRefVal = value;
    *pState = static_cast<SHORT>(state);
    return S_OK;
}

HRESULT CQelImage::SetRefValue(DOUBLE dRefVal, LONG* plError)
{
    if (!plError) return E_POINTER;
    SdkLock lock(m_pSdkLock);
    // A shown image is required, although the parameters exist without one.
    if (!GetImage()) {
        *plError = QERR_FAILED;
        return S_OK;
    }
    *plError = m_pObjParams->SetRefTempInUnit(ImageOutputCode(), dRefVal);
    ObjParamChanged(*plError);
    return S_OK;
}

// The limits in the units the record and the getters use.
template <class Get>
HRESULT CQelImage::GetLimits(DOUBLE* pdMin, DOUBLE* pdMax, LONG* plError, bool bNeedsImage, Get&& get)
{
    if (!pdMin || !pdMax || !plError) return E_POINTER;
    SdkLock lock(m_pSdkLock);
    // Only the temperature limits need an image, because they depend on its output code.
    if (bNeedsImage && !GetImage()) {
        *pdMin = *pdMax = 0.0;
        *plError = QERR_NO_IMAGE_DATA;
        return S_OK;
    }
    double lo = 0.0, hi = 0.0;
    get(*m_pObjParams, ImageOutputCode(), lo, hi);
    *pdMin = lo;
    *pdMax = hi;
    *plError = QERR_OK;
    return S_OK;
}

namespace {

void BoundsOf(const QelBoundedValue& b, double& lo, double& hi)
{
    // Copies the two bounds as they are held, with no unit conversion.
    lo = b.min;
    hi = b.max;
}

}  // namespace

HRESULT CQelImage::GetMinMaxEmissivity(DOUBLE* pdMin, DOUBLE* pdMax, LONG* plError)
{
    return GetLimits(pdMin, pdMax, plError, false, [](const CQelObjParams& p, LONG, double& lo, double& hi) {
        BoundsOf(p.EmissivityLimits(), lo, hi);
    });
}

HRESULT CQelImage::GetMinMaxAmbientTemp(DOUBLE* pdMin, DOUBLE* pdMax, LONG* plError)
{
    return GetLimits(pdMin, pdMax, plError, true, [](const CQelObjParams& p, LONG code, double& lo, double& hi) {
        p.GetAmbTempLimitsInUnit(code, lo, hi);
    });
}

HRESULT CQelImage::GetMinMaxDistance(DOUBLE* pdMin, DOUBLE* pdMax, LONG* plError)
{
    return GetLimits(pdMin, pdMax, plError, false, [](const CQelObjParams& p, LONG, double& lo, double& hi) {
        p.GetDistanceLimitsInUnit(lo, hi);
    });
}

HRESULT CQelImage::GetMinMaxTransmission(DOUBLE* pdMin, DOUBLE* pdMax, LONG* plError)
{
    return GetLimits(pdMin, pdMax, plError, false, [](const CQelObjParams& p, LONG, double& lo, double& hi) {
        BoundsOf(p.TransmissionLimits(), lo, hi);
    });
}

HRESULT CQelImage::GetMinMaxExtOptTemp(DOUBLE* pdMin, DOUBLE* pdMax, LONG* plError)
{
    return GetLimits(pdMin, pdMax, plError, true, [](const CQelObjParams& p, LONG code, double& lo, double& hi) {
        p.GetExtOptTempLimitsInUnit(code, lo, hi);
    });
}

HRESULT CQelImage::GetMinMaxExtOptTrans(DOUBLE* pdMin, DOUBLE* pdMax, LONG* plError)
{
    return GetLimits(pdMin, pdMax, plError, false, [](const CQelObjParams& p, LONG, double& lo, double& hi) {
        BoundsOf(p.ExtOptTransLimits(), lo, hi);
    });
}

HRESULT CQelImage::GetMinMaxRelHum(DOUBLE* pdMin, DOUBLE* pdMax, LONG* plError)
{
    return GetLimits(pdMin, pdMax, plError, false, [](const CQelObjParams& p, LONG, double& lo, double& hi) {
        BoundsOf(p.RelHumLimits(), lo, hi);
    });
}

HRESULT CQelImage::GetMinMaxAtmTemp(DOUBLE* pdMin, DOUBLE* pdMax, LONG* plError)
{
    return GetLimits(pdMin, pdMax, plError, true, [](const CQelObjParams& p, LONG code, double& lo, double& hi) {
        p.GetAtmTempLimitsInUnit(code, lo, hi);
    });
}

HRESULT CQelImage::GetMinMaxRefTemp(DOUBLE* pdMin, DOUBLE* pdMax, LONG* plError)
{
    // Kelvin as stored, whatever the image's unit.
    return GetLimits(pdMin, pdMax, plError, false, [](const CQelObjParams& p, LONG, double& lo, double& hi) {
        BoundsOf(p.RefTempLimits(), lo, hi);
    });
}

HRESULT CQelImage::GetObjectParamSettings(LONG_PTR* ppObjectParamSettings, LONG* plError)
{
    if (!ppObjectParamSettings || !plError) return E_POINTER;
    SdkLock lock(m_pSdkLock);
    *ppObjectParamSettings = 0;
    if (!GetImage()) {
        *plError = QERR_NO_IMAGE_DATA;
        return S_OK;
    }
    const std::vector<BYTE> bytes = imagecomp::MakeObjParamSettings(*m_pObjParams, ImageOutputCode());
    // The record is in its own committed pages and is handed to the caller as an integer. plError
    // holds QERR_NO_MEMORY when the allocation fails.
    void* record = VirtualAlloc(nullptr, bytes.size(), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!record) {
        *plError = QERR_NO_MEMORY;
        return S_OK;
    }
    std::memcpy(record, bytes.data(), bytes.size());
    *ppObjectParamSettings = reinterpret_cast<LONG_PTR>(record);
    *plError = QERR_OK;
    return S_OK;
}

HRESULT CQelImage::SetObjectParamSettings(LONG_PTR pObjectParamSettings, LONG* plError)
{
    // A null address is refused as E_POINTER, like a missing plError.
    if (!pObjectParamSettings || !plError) return E_POINTER;
    SdkLock lock(m_pSdkLock);
    if (!GetImage()) {
        *plError = QERR_NO_IMAGE_DATA;
        return S_OK;
    }
    // The caller's record is 128 bytes, as GetObjectParamSettings hands it out.
    const auto* record = reinterpret_cast<const BYTE*>(pObjectParamSettings);
    bool changed = false;
    *plError = imagecomp::ApplyObjParamSettings(*m_pObjParams, ImageOutputCode(),
                                                std::span<const BYTE>(record, imagecomp::kObjParamSettingsSize),
                                                changed);
    // A record whose every value was taken, or some of whose values were refused, tells
    // of what did change.
    if (changed) {
        TakeObjParams(*GetImage());
        PostImageHint(HINT_FROM_IMAGE | HINT_FROM_SCALE);
    } else {
        (void)TakeEvents(HINT_FROM_IMAGE | HINT_FROM_SCALE);
    }
    return S_OK;
}

HRESULT CQelImage::GetColorBar(LONG_PTR pIsoData, LONG_PTR pPalette, LONG_PTR* pDibPixels, LONG* plError)
{
    // The pixel buffer's address must be set, not just the pointer that holds it.
    if (!pIsoData || !pPalette || !pDibPixels || !*pDibPixels || !plError) return E_POINTER;
    SdkLock lock(m_pSdkLock);
    CIRImage* image = GetImage();
    if (!image) {
        *plError = QERR_NO_IMAGE_DATA;
        return S_OK;
    }
    imagecomp::ColorBarRequest request;
    const auto* header = reinterpret_cast<const BYTE*>(pIsoData);
    // The header fixes the isotherm count, the colours, the table size, the rows, the columns, the
    // fill bytes and the pixel bytes. Every later span is sized from it.
    if (const LONG rc = imagecomp::ReadColorBarHeader(std::span<const BYTE>(header, imagecomp::kColorBarHeaderSize),
                                                       request)) {
        *plError = rc;
        return S_OK;
    }
    // For example, a header that announces 2 isotherms gives a span of 2 times kColorBarEntrySize
    // bytes right after the header.
    const std::span<const BYTE> entries(header + imagecomp::kColorBarHeaderSize,
                                        static_cast<std::size_t>(request.isotherms) * imagecomp::kColorBarEntrySize);
    std::vector<ScaleIsoMap> maps;
    if (const LONG rc = imagecomp::ReadColorBarIsotherms(entries, request, image->GetOutputType(), maps)) {
        *plError = rc;
        return S_OK;
    }
    try {
        // The strip is drawn on a copy: the component's scale stays as it is.
        CQelScale scale(*m_pScale);
        (void)scale.ComputeColorDistr(request.colours);
        // The pointers are taken only after maps is filled, so they stay valid while the isotherms
        // are applied.
        std::vector<ScaleIsoMap*> mapPointers;
        for (ScaleIsoMap& m : maps) mapPointers.push_back(&m);
        std::vector<IsoIndexMap> indexMaps;
        // Without isotherms, no index maps are built and the strip uses the plain distribution.
        if (!maps.empty()) {
            (void)scale.ApplyIsotherms(mapPointers);
            for (const ScaleIsoMap& m : maps) indexMaps.push_back(m.IndexMap());
        }
        // The palette holds three bytes for each table entry.
        const std::span<const BYTE> colours(reinterpret_cast<const BYTE*>(pPalette),
                                            static_cast<std::size_t>(request.tableEntries) * 3);
        const std::span<BYTE> pixels(reinterpret_cast<BYTE*>(*pDibPixels), request.pixelBytes);
        *plError = scale.RenderColorBar(pixels, colours, request.colours, request.rows, request.columns,
                                        request.fillBytes, indexMaps);
    } catch (const std::bad_alloc&) {
        *plError = QERR_NO_MEMORY;
    }
    return S_OK;
}

// ---- IQelImage: text comments ---------------------------------------------------------------

HRESULT CQelImage::GetTextCmtByName(BSTR sLabel, BSTR* sValue, LONG* plError)
{
    if (!sValue || !plError) return E_POINTER;
    SdkLock lock(m_pSdkLock);
    *sValue = nullptr;
    std::u16string value;
    *plError = m_pTextCmts->GetByName(TextOf(sLabel), value);
    if (*plError == QERR_OK) *sValue = BstrOf(value);
    return S_OK;
}

HRESULT CQelImage::GetTextCmt(LONG lIndex, BSTR* sLabel, BSTR* sValue, LONG* plError)
{
    if (!sLabel || !sValue || !plError) return E_POINTER;
    SdkLock lock(m_pSdkLock);
    *sLabel = nullptr;
    *sValue = nullptr;
    std::u16string label, value;
    *plError = m_pTextCmts->GetAt(lIndex, label, value);
    if (*plError == QERR_OK) {
        *sLabel = BstrOf(label);
        *sValue = BstrOf(value);
    }
    return S_OK;
}

HRESULT CQelImage::GetNumberOfTextCmts(LONG* plNum)
{
    if (!plNum) return E_POINTER;
    SdkLock lock(m_pSdkLock);
    *plNum = m_pTextCmts->GetCount();
    return S_OK;
}

HRESULT CQelImage::SetTextCmtByName(BSTR sLabel, BSTR sValue, LONG* plError)
{
    // Sends the event, as the Ex form does with bSendEvent 1.
    return SetTextCmtByNameEx(sLabel, sValue, 1, plError);
}

HRESULT CQelImage::AddTextCmt(BSTR sLabel, BSTR sValue, LONG* plError)
{
    return AddTextCmtEx(sLabel, sValue, 1, plError);
}

HRESULT CQelImage::SetTextCmtByNameEx(BSTR sLabel, BSTR sValue, SHORT bSendEvent, LONG* plError)
{
    if (!plError) return E_POINTER;
    SdkLock lock(m_pSdkLock);
    // While the logo is shown, comments count as the file's own.
    const bool fromFile = !m_pFile;
    *plError = m_pTextCmts->SetByName(TextOf(sLabel), TextOf(sValue), fromFile);
    if (bSendEvent && *plError == QERR_OK) PostImageHint(HINT_FROM_COMMENTS);
    return S_OK;
}

HRESULT CQelImage::AddTextCmtEx(BSTR sLabel, BSTR sValue, SHORT bSendEvent, LONG* plError)
{
    if (!plError) return E_POINTER;
    SdkLock lock(m_pSdkLock);
    const bool fromFile = !m_pFile;
    *plError = m_pTextCmts->Add(TextOf(sLabel), TextOf(sValue), fromFile);
    // lParam tells clients whether the new comment counts as the file's own: 1 while the logo is
    // shown.
    if (bSendEvent && *plError == QERR_OK) PostImageHint(HINT_FROM_COMMENTS, 0, fromFile ? 1 : 0);
    return S_OK;
}

HRESULT CQelImage::DeleteTextCmt(BSTR sLabel, BSTR sValue, LONG* plError)
{
    if (!plError) return E_POINTER;
    SdkLock lock(m_pSdkLock);
    *plError = m_pTextCmts->Delete(TextOf(sLabel), TextOf(sValue));
    if (*plError == QERR_OK) PostImageHint(HINT_FROM_COMMENTS);
    return S_OK;
}

HRESULT CQelImage::DeleteAllTextCmt(SHORT bSendEvent)
{
    // Runs without the SDK lock, and the hint is optional.
    m_pTextCmts->Reset(false);
    if (bSendEvent) PostImageHint(HINT_FROM_COMMENTS);
    return S_OK;
}

// ---- IQelImage4 to IQelImage6 --------------------------------------------------------------

HRESULT CQelImage::get_ImageDescription(BSTR* pstrDesc)
{
    if (!pstrDesc) return E_POINTER;
    SdkLock lock(m_pSdkLock);
    *pstrDesc = m_pFile ? BstrOf(m_pFile->GetDescription()) : nullptr;
    return S_OK;
}

HRESULT CQelImage::put_ImageDescription(BSTR newVal)
{
    SdkLock lock(m_pSdkLock);
    if (m_pFile) m_pFile->SetDescription(TextOf(newVal));
    // The hint is posted even when no file took the text.
    PostImageHint(HINT_FROM_IMAGE | HINT_FROM_SCALE);
    return S_OK;
}

HRESULT CQelImage::get_UserComment(BSTR* pstrComment)
{
    if (!pstrComment) return E_POINTER;
    SdkLock lock(m_pSdkLock);
    *pstrComment = m_pFile ? BstrOf(m_pFile->GetUserComment()) : nullptr;
    return S_OK;
}

HRESULT CQelImage::put_UserComment(BSTR newVal)
{
    SdkLock lock(m_pSdkLock);
    if (m_pFile) m_pFile->SetUserComment(TextOf(newVal));
    PostImageHint(HINT_FROM_IMAGE | HINT_FROM_SCALE);
    return S_OK;
}

HRESULT CQelImage::get_Rotate(LONG* plRotate)
{
    if (!plRotate) return E_POINTER;
    SdkLock lock(m_pSdkLock);
    *plRotate = 0;
    return S_OK;
}

HRESULT CQelImage::put_Rotate(LONG)
{
    SdkLock lock(m_pSdkLock);
    return S_OK;
}

CQelDib* CQelImage::FindDib() const
{
    // A lookup through the document, so the result is null when no document or bitmap component
    // exists.
    return m_pDoc ? dynamic_cast<CQelDib*>(m_pDoc->FindComponent(COMP_DIB)) : nullptr;
}

HRESULT CQelImage::get_Alignment(LONG* plAlignment)
{
    if (!plAlignment) return E_POINTER;
    const CQelDib* dib = FindDib();
    *plAlignment = dib ? dib->GetAlignment() : 0;
    return S_OK;
}

HRESULT CQelImage::put_Alignment(LONG newVal)
{
    SdkLock lock(m_pSdkLock);
    if (CQelDib* dib = FindDib()) dib->SetAlignment(newVal);
    return S_OK;
}

HRESULT CQelImage::get_BackgroundColor(ULONG* plColor)
{
    if (!plColor) return E_POINTER;
    const CQelDib* dib = FindDib();
    *plColor = dib ? static_cast<ULONG>(dib->GetBackgroundColor()) : 0;
    return S_OK;
}

HRESULT CQelImage::put_BackgroundColor(ULONG newVal)
{
    SdkLock lock(m_pSdkLock);
    if (CQelDib* dib = FindDib()) dib->SetBackgroundColor(static_cast<COLORREF>(newVal));
    return S_OK;
}

HRESULT CQelImage::Turn(LONG lTurn, LONG* plError)
{
    if (!plError) return E_POINTER;
    SdkLock lock(m_pSdkLock);
    CIRImage* image = GetImage();
    *plError = image ? image->Turn(lTurn) : LONG{QERR_NO_IMAGE_DATA};
    if (*plError == QERR_OK) PostImageHint(HINT_FROM_IMAGE, lTurn);
    return S_OK;
}
