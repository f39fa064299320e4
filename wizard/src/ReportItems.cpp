#include "ReportItems.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "QELSDK.h"
#include "TemplateReader.h"
#include "com/bstr.h"
#include "com/ptr.h"
#include "picture/PictureHolder.h"
#include "win/text.h"

namespace {

std::u16string TakeBstr(BSTR& b)
{
    std::u16string text = b ? std::u16string(b, SysStringLen(b)) : std::u16string();
    SysFreeString(b);
    b = nullptr;
    return text;
}

char FoldAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Labels match as the comment lists always matched them: their 8-bit forms of equal
// length, equal without regard to the case of the ASCII letters.
bool SameLabel(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

// The SDK object the items open their images with. Making one costs about as much as
// opening an image in it, so one object serves the Open calls while any item lives and
// goes with the last item. It is given out only as a new object would answer: its comment
// list emptied (the SDK merges a new image's comments into the list it holds), and an
// object whose open failed is not given out again, as it may still show the image before.
class CItemSdk {
public:
    static void AddUser()
    {
        std::lock_guard guard(lock());
        ++users();
    }
    static void RemoveUser()
    {
        CComPtr<IQelImage2> last;
        {
            std::lock_guard guard(lock());
            if (--users() == 0) last.Attach(kept().Detach());
        }
    }
    // The kept object, made when there is none, with no comments; null when none can be
    // made.
    static CComPtr<IQelImage2> Take()
    {
        CComPtr<IQelImage2> image;
        {
            std::lock_guard guard(lock());
            if (!kept()) kept() = Create();
            image = kept();
        }
        if (image && FAILED(image->DeleteAllTextCmt(0))) {
            Drop(image);
            image = Create();
        }
        return image;
    }
    // The object is not given out again.
    static void Drop(IQelImage2* image)
    {
        CComPtr<IQelImage2> dropped;
        std::lock_guard guard(lock());
        if (kept() == image) dropped.Attach(kept().Detach());
    }
    static CComPtr<IQelImage2> Create()
    {
        CComPtr<IQelImage2> image;
        if (FAILED(CoCreateInstance(CLSID_QelIRSDK, nullptr, CLSCTX_ALL, IID_IQelImage2,
                                    reinterpret_cast<void**>(&image))))
            image.Release();
        return image;
    }

private:
    static std::mutex& lock()
    {
        static std::mutex m;
        return m;
    }
    static long& users()
    {
        static long n = 0;
        return n;
    }
    // Never destroyed with the module's statics: the last item releases the object.
    static CComPtr<IQelImage2>& kept()
    {
        static auto* object = new CComPtr<IQelImage2>;
        return *object;
    }
};

}  // namespace

// ---- CIRImageItem ---------------------------------------------------------------------------

CIRImageItem::CIRImageItem() { CItemSdk::AddUser(); }

CIRImageItem::~CIRImageItem()
{
    DestroyThumbnail();
    CItemSdk::RemoveUser();
}

CIRImageItem::CIRImageItem(CIRImageItem&& other) noexcept
    : path(std::move(other.path)),
      templateCmts(std::move(other.templateCmts)),
      fileCmts(std::move(other.fileCmts)),
      shownCmts(std::move(other.shownCmts)),
      thumbnail(std::exchange(other.thumbnail, nullptr))
{
    CItemSdk::AddUser();
}

CIRImageItem& CIRImageItem::operator=(CIRImageItem&& other) noexcept
{
    if (this != &other) {
        DestroyThumbnail();
        path = std::move(other.path);
        templateCmts = std::move(other.templateCmts);
        fileCmts = std::move(other.fileCmts);
        shownCmts = std::move(other.shownCmts);
        thumbnail = std::exchange(other.thumbnail, nullptr);
    }
    return *this;
}

void CIRImageItem::DestroyThumbnail()
{
    if (thumbnail) ImageList_Destroy(thumbnail);
    thumbnail = nullptr;
}

int CIRImageItem::Open(std::u16string_view newPath, bool makeThumbnail, int cx, int cy, bool readCmts)
{
    path.assign(newPath);
    if (readCmts) {
        fileCmts.clear();
        shownCmts.clear();
    }

    // Without an image to open the object must hold none: a new one.
    CComPtr<IQelImage2> image = path.empty() ? CItemSdk::Create() : CItemSdk::Take();
    if (!image) return 0;

    if (!path.empty()) {
        CComBSTR file(path);
        LONG error = 0;
        if (FAILED(image->OpenImgFile(file, &error))) {
            CItemSdk::Drop(image);
            return 0;
        }
        if (error != 0) {
            // The thumbnail is what a new object gives after the failed open.
            CItemSdk::Drop(image);
            image = CItemSdk::Create();
            if (!image || FAILED(image->OpenImgFile(file, &error))) return 0;
        }
        if (error == 0 && readCmts) {
            LONG count = 0;
            if (FAILED(image->GetNumberOfTextCmts(&count))) return 0;
            for (LONG i = 0; i < count; ++i) {
                BSTR label = nullptr;
                BSTR value = nullptr;
                LONG cmtError = 0;
                const HRESULT hr = image->GetTextCmt(i, &label, &value, &cmtError);
                CTextCmtItem item{-1, TakeBstr(label), TakeBstr(value)};
                if (FAILED(hr)) return 0;
                fileCmts.push_back(std::move(item));
            }
        }
        if (readCmts) MergeComments();
    } else if (readCmts) {
        MergeComments();
    }

    if (makeThumbnail) {
        CComPtr<IQelDib> dib;
        if (FAILED(image->QueryInterface(IID_IQelDib, reinterpret_cast<void**>(&dib))) || !dib) return 0;
        LONG_PTR handle = 0;
        const SHORT thumbCx = static_cast<SHORT>(std::clamp(cx, 0, 0x7FFF));
        const SHORT thumbCy = static_cast<SHORT>(std::clamp(cy, 0, 0x7FFF));
        if (FAILED(dib->GetThumbNail(thumbCx, thumbCy, &handle))) return 0;
        DestroyThumbnail();
        if (HBITMAP bitmap = reinterpret_cast<HBITMAP>(handle)) {
            thumbnail = ImageList_Create(cx, cy, ILC_COLOR24, 1, 1);
            if (thumbnail) ImageList_Add(thumbnail, bitmap, nullptr);
            DeleteObject(bitmap);
        }
    }
    return 1;
}

void CIRImageItem::MergeComments()
{
    shownCmts.insert(shownCmts.end(), templateCmts.begin(), templateCmts.end());
    std::vector<std::string> shownLabels;
    shownLabels.reserve(shownCmts.size() + fileCmts.size());
    for (const CTextCmtItem& s : shownCmts) shownLabels.push_back(win::WideToAnsi(s.label));
    for (const CTextCmtItem& f : fileCmts) {
        const std::string label = win::WideToAnsi(f.label);
        const auto match = std::find_if(shownLabels.begin(), shownLabels.end(),
                                        [&](const std::string& s) { return SameLabel(s, label); });
        if (match != shownLabels.end()) {
            shownCmts[static_cast<size_t>(match - shownLabels.begin())].value = f.value;
        } else {
            shownCmts.push_back(f);
            shownLabels.push_back(label);
        }
    }
}

// ---- CReportPage ----------------------------------------------------------------------------

CReportPage::CReportPage() = default;

CReportPage::~CReportPage() = default;

int CReportPage::Create(const CTemplatePage& templatePage, bool makeThumbnails)
{
    if (created) return 0;
    created = true;
    numIR = templatePage.NumIR();
    numPhotos = templatePage.NumPhotos();
    templateId = templatePage.id;
    for (const CIRImageItem& place : templatePage.irPlaces) {
        auto item = std::make_unique<CIRImageItem>();
        for (const CTextCmtItem& c : place.templateCmts) item->templateCmts.push_back({-1, c.label, c.value});
        item->Open(place.path, makeThumbnails, CIRImageItem::kThumbCx, CIRImageItem::kThumbCy, true);
        irImages.push_back(std::move(item));
    }
    if (numPhotos > 0) {
        photoPaths.insert(photoPaths.end(), templatePage.photoPaths.begin(), templatePage.photoPaths.end());
        if (makeThumbnails) LoadPictures();
    }
    isHeader = templatePage.isHeader;
    return 1;
}

int CReportPage::LoadPictures()
{
    // One picture per photo path, also when pictures were loaded before.
    pictures.clear();
    for (const std::u16string& photo : photoPaths) {
        auto picture = std::make_unique<CPictureHolder>(CPictureHolder::kDropOnFailure);
        if (!photo.empty()) picture->LoadFile(photo.c_str());
        pictures.push_back(std::move(picture));
    }
    return 1;
}

int CReportPage::SetPhoto(std::u16string_view newPath, int index, bool reload)
{
    if (index < 0 || static_cast<size_t>(index) >= photoPaths.size()) return 0;
    const size_t i = static_cast<size_t>(index);
    photoPaths[i].assign(newPath);
    if (reload) {
        if (i >= pictures.size() || !pictures[i]) return 0;
        pictures[i]->LoadFile(photoPaths[i].c_str());
    }
    return 1;
}

void CReportPage::ReleaseImages()
{
    pictures.clear();
    for (const auto& item : irImages)
        if (item) item->DestroyThumbnail();
}

void CReportPage::DeleteItems()
{
    irImages.clear();
    pictures.clear();
}
