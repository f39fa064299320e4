#include "ImagePairing.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <utility>

#include "ReportItems.h"
#include "ReportPageList.h"
#include "TemplateReader.h"

namespace {

constexpr std::u16string_view kIRPrefix = u"IR_";
constexpr std::u16string_view kPhotoPrefix = u"DC_";
constexpr std::u16string_view kIRMark = u"..IR";
constexpr std::u16string_view kPhotoMark = u"..DC";

// Names are classified without regard to the case of ASCII letters; the file system may
// care, so the folded form is never handed on.
char16_t FoldLower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool BeginsWithNoCase(std::u16string_view text, std::u16string_view prefix)
{
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (FoldLower(text[i]) != FoldLower(prefix[i])) return false;
    return true;
}

// <0, 0 or >0 as a is below, equal to or above b, both folded to lower case.
int CompareNoCase(std::u16string_view a, std::u16string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const char16_t x = FoldLower(a[i]);
        const char16_t y = FoldLower(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool Contains(std::u16string_view text, std::u16string_view part) { return text.find(part) != text.npos; }

bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// The decimal integer at the start of text: blanks and a sign may lead, no digits give 0,
// and a number beyond the range of a LONG stops at its end instead of wrapping.
LONG LeadingInteger(std::u16string_view text)
{
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    constexpr std::int64_t kMax = std::numeric_limits<LONG>::max();
    constexpr std::int64_t kMin = std::numeric_limits<LONG>::min();
    std::int64_t value = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        value = value * 10 + (text[i] - u'0');
        // Past the range the value only grows; holding it just beyond keeps it from
        // overflowing while the digits go on.
        if (value > -kMin) value = -kMin;
    }
    if (negative) value = -value;
    return static_cast<LONG>(std::clamp(value, kMin, kMax));
}

// A made report page: appended, without list item and without thumbnails or pictures,
// as the sheet is never shown. Null when it could not be made.
CReportPage* MakePage(CReportPageList& list, const CTemplatePage& from)
{
    const int row = list.AddPage(from, true, false, false);
    return row < 0 ? nullptr : list.Row(row);
}

// An IR image into an IR place of a report page; a place without its item still uses up
// the image.
void PutIR(CReportPage& page, LONG place, const std::u16string& path)
{
    const size_t at = static_cast<size_t>(place);
    if (at < page.irImages.size() && page.irImages[at])
        (void)page.irImages[at]->Open(path, false, CIRImageItem::kThumbCx, CIRImageItem::kThumbCy, true);
}

// Fills the places of one kind of new pages made from `from` until the list is used up.
template <class Fill>
void FillPagesInTurn(CReportPageList& list, const CTemplatePage& from, const std::vector<std::u16string>& images,
                     LONG CReportPage::*places, Fill fill)
{
    size_t next = 0;
    while (next < images.size()) {
        CReportPage* page = MakePage(list, from);
        if (!page || page->*places <= 0) return;
        for (LONG place = 0; place < page->*places && next < images.size(); ++place) fill(*page, place, images[next++]);
    }
}

// The template page a group of `photos` photos goes on: a page with IR places and exactly
// that many photo places, else more of them, else the most (pages with none not counted),
// else any page with IR places; null when no page has an IR place.
const CTemplatePage* PageForGroup(const std::vector<std::unique_ptr<CTemplatePage>>& pages, LONG photos)
{
    const CTemplatePage* exact = nullptr;
    const CTemplatePage* more = nullptr;
    const CTemplatePage* most = nullptr;
    const CTemplatePage* anyIR = nullptr;
    for (const auto& p : pages) {
        if (!p || p->NumIR() <= 0) continue;
        if (!anyIR) anyIR = p.get();
        if (!exact && p->NumPhotos() == photos) exact = p.get();
        if (!more && p->NumPhotos() > photos) more = p.get();
        if (p->NumPhotos() > 0 && (!most || p->NumPhotos() > most->NumPhotos())) most = p.get();
    }
    if (exact) return exact;
    if (more) return more;
    if (most) return most;
    return anyIR;
}

}  // namespace

// ---- Names ------------------------------------------------------------------------------

ImagePathParts SplitImagePath(std::u16string_view path)
{
    ImagePathParts parts;
    if (path.size() >= 2 && path[1] == u':' &&
        ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z'))) {
        parts.drive = path.substr(0, 2);
        path.remove_prefix(2);
    }
    size_t nameAt = 0;
    for (size_t i = path.size(); i > 0; --i)
        if (IsSeparator(path[i - 1])) {
            nameAt = i;
            break;
        }
    parts.folder = path.substr(0, nameAt);
    const std::u16string_view name = path.substr(nameAt);
    const size_t dot = name.rfind(u'.');
    parts.baseName = dot == name.npos ? name : name.substr(0, dot);
    parts.extension = dot == name.npos ? std::u16string_view() : name.substr(dot);
    return parts;
}

// ---- Quick report -----------------------------------------------------------------------

std::u16string QRSortKey(std::u16string_view path)
{
    const ImagePathParts parts = SplitImagePath(path);
    std::u16string_view mark;
    if (BeginsWithNoCase(parts.baseName, kIRPrefix))
        mark = kIRMark;
    else if (BeginsWithNoCase(parts.baseName, kPhotoPrefix))
        mark = kPhotoMark;
    else
        return std::u16string(path);
    std::u16string key;
    key.reserve(path.size() + mark.size());
    key.append(parts.baseName.substr(3)).append(parts.extension).append(mark).append(parts.drive).append(parts.folder);
    return key;
}

void QRImageSort(std::vector<std::u16string>& paths)
{
    // The keys travel with the paths they came from: a key is never turned back into a
    // path, which would change its case and could cut a folder named with a mark.
    std::vector<std::pair<std::u16string, size_t>> keyed;
    keyed.reserve(paths.size());
    for (size_t i = 0; i < paths.size(); ++i) keyed.emplace_back(QRSortKey(paths[i]), i);
    // std::u16string compares its units as unsigned 16-bit values: ordinal order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::u16string> sorted;
    sorted.reserve(paths.size());
    for (const auto& entry : keyed) sorted.push_back(std::move(paths[entry.second]));
    paths = std::move(sorted);
}

CQuickReportImages ClassifyQuickReportImages(const std::vector<std::u16string>& sorted, const ImageTypeCheck& isIR)
{
    CQuickReportImages images;
    bool groupOpen = false;
    for (const std::u16string& path : sorted) {
        if (path.empty()) continue;
        const std::u16string_view base = ImageBaseName(path);
        if (isIR(path)) {
            groupOpen = BeginsWithNoCase(base, kIRPrefix);
            if (groupOpen)
                images.groups.push_back({path, {}});
            else
                images.otherIR.push_back(path);
        } else if (groupOpen && BeginsWithNoCase(base, kPhotoPrefix)) {
            images.groups.back().photos.push_back(path);
        } else {
            images.unpaired.push_back(path);
        }
    }
    return images;
}

void DistributeQuickReport(const std::vector<std::unique_ptr<CTemplatePage>>& templatePages,
                           CQuickReportImages images, CReportPageList& reportList)
{
    // The first page with IR places only, with both kinds, with photo places only.
    const CTemplatePage* irPage = nullptr;
    const CTemplatePage* bothPage = nullptr;
    const CTemplatePage* photoPage = nullptr;
    for (const auto& p : templatePages) {
        if (!p) continue;
        const bool ir = p->NumIR() > 0;
        const bool photos = p->NumPhotos() > 0;
        if (ir && !photos && !irPage) irPage = p.get();
        if (ir && photos && !bothPage) bothPage = p.get();
        if (!ir && photos && !photoPage) photoPage = p.get();
    }

    const auto putIR = [](CReportPage& page, LONG place, const std::u16string& path) { PutIR(page, place, path); };
    const auto putPhoto = [](CReportPage& page, LONG place, const std::u16string& path) {
        (void)page.SetPhoto(path, static_cast<int>(place), false);
    };

    bool anyPhoto = !images.unpaired.empty();
    for (const CImageGroup& g : images.groups) anyPhoto = anyPhoto || !g.photos.empty();
    const bool anyIR = !images.groups.empty() || !images.otherIR.empty();

    if (!anyPhoto || (!bothPage && !photoPage)) {
        // IR images only: the photos are not used.
        const CTemplatePage* page = irPage ? irPage : bothPage;
        std::vector<std::u16string> ir = std::move(images.otherIR);
        for (CImageGroup& g : images.groups) ir.push_back(std::move(g.irPath));
        if (page && page->NumIR() > 0) FillPagesInTurn(reportList, *page, ir, &CReportPage::numIR, putIR);
        return;
    }
    if (!anyIR) {
        const CTemplatePage* page = photoPage ? photoPage : bothPage;
        if (page && page->NumPhotos() > 0)
            FillPagesInTurn(reportList, *page, images.unpaired, &CReportPage::numPhotos, putPhoto);
        return;
    }

    // Every group on the page that suits its number of photos.
    for (const CImageGroup& group : images.groups) {
        const CTemplatePage* from = PageForGroup(templatePages, group.NumPhotos());
        if (!from) continue;
        CReportPage* page = MakePage(reportList, *from);
        if (!page || page->numIR <= 0) continue;
        PutIR(*page, 0, group.irPath);
        if (page->numPhotos <= 0) continue;  // the group's photos are not used
        size_t j = 0;
        while (j < group.photos.size() && j < static_cast<size_t>(page->numPhotos)) {
            if (!page->SetPhoto(group.photos[j], static_cast<int>(j), false)) break;
            ++j;
        }
        images.unpaired.insert(images.unpaired.end(), group.photos.begin() + static_cast<std::ptrdiff_t>(j),
                               group.photos.end());
    }

    // The rest: IR images without a group and photos without one, side by side.
    const CTemplatePage* rest = bothPage;
    if (!rest && irPage) {
        rest = irPage;
        images.unpaired.clear();
    }
    if (!rest) rest = photoPage;
    if (!rest) return;
    if (rest->NumIR() <= 0) images.otherIR.clear();
    size_t nextIR = 0;
    size_t nextPhoto = 0;
    while (nextIR < images.otherIR.size() || nextPhoto < images.unpaired.size()) {
        CReportPage* page = MakePage(reportList, *rest);
        if (!page) return;
        const size_t before = nextIR + nextPhoto;
        for (LONG place = 0; place < page->numIR && nextIR < images.otherIR.size(); ++place)
            PutIR(*page, place, images.otherIR[nextIR++]);
        for (LONG place = 0; place < page->numPhotos && nextPhoto < images.unpaired.size(); ++place)
            putPhoto(*page, place, images.unpaired[nextPhoto++]);
        // A page without a place of the kind still waiting ends the distribution.
        if (nextIR + nextPhoto == before) return;
    }
}

// ---- CImageAssigner ---------------------------------------------------------------------

CImageAssigner::CImageAssigner(CTemplatePage& templatePage, std::vector<std::u16string> irPaths,
                               std::vector<std::u16string> photoPaths)
    : m_page(templatePage), m_irPaths(std::move(irPaths)), m_photoPaths(std::move(photoPaths))
{
    Pair();
}

int CImageAssigner::NameNumber(std::u16string_view baseName, LONG& number)
{
    number = 0;
    if (!Contains(baseName, kIRPrefix) && !Contains(baseName, kPhotoPrefix)) return kNoNumber;
    // Counted from the name's start, wherever the prefix stands.
    const std::u16string_view rest = baseName.substr(3);
    if (rest.size() == 4) {
        number = LeadingInteger(rest);
        return number == 0 ? kNoNumber : kFourDigitNumber;
    }
    const size_t underscore = rest.rfind(u'_');
    if (underscore == rest.npos) return kNoNumber;
    number = LeadingInteger(rest.substr(underscore + 1));
    if (number == 0) return kNoNumber;
    return rest.front() > 64 ? kLetterNumber : kUnderscoreNumber;
}

bool CImageAssigner::ShortNameNumber(std::u16string_view baseName, std::u16string& prefix, LONG& number)
{
    if (baseName.size() != 8) return false;
    if (IsDigit(baseName[5]) && IsDigit(baseName[6]) && IsDigit(baseName[7]))
        number = (baseName[5] - u'0') * 100 + (baseName[6] - u'0') * 10 + (baseName[7] - u'0');
    else if (baseName[5] == u'-' && IsDigit(baseName[6]) && IsDigit(baseName[7]))
        number = (baseName[6] - u'0') * 10 + (baseName[7] - u'0');
    else
        return false;
    prefix.assign(baseName.substr(0, 5));
    return true;
}

void CImageAssigner::SortPhotos()
{
    struct Numbered {
        LONG number;
        std::u16string path;
    };
    struct Short {
        std::u16string prefix;
        LONG number;
        std::u16string path;
    };
    // Classes 2, 0 and 1, in the order they are listed in.
    std::vector<Numbered> byClass[3];
    std::vector<Short> shortNames;
    std::vector<std::u16string> others;
    for (std::u16string& photo : m_photoPaths) {
        const std::u16string_view base = ImageBaseName(photo);
        LONG number = 0;
        std::u16string prefix;
        if (Contains(base, kPhotoPrefix)) {
            const int c = NameNumber(base, number);
            if (c == kNoNumber) continue;
            std::vector<Numbered>& list = byClass[c == kFourDigitNumber ? 0 : (c == kUnderscoreNumber ? 1 : 2)];
            const auto at = std::find_if(list.begin(), list.end(), [&](const Numbered& e) { return e.number > number; });
            list.insert(at, {number, std::move(photo)});
        } else if (ShortNameNumber(base, prefix, number)) {
            const auto at = std::find_if(shortNames.begin(), shortNames.end(), [&](const Short& e) {
                const int order = CompareNoCase(e.prefix, prefix);
                return order > 0 || (order == 0 && e.number > number);
            });
            shortNames.insert(at, {std::move(prefix), number, std::move(photo)});
        } else {
            others.push_back(std::move(photo));
        }
    }
    m_photoPaths.clear();
    for (auto& list : byClass)
        for (Numbered& e : list) m_photoPaths.push_back(std::move(e.path));
    for (Short& e : shortNames) m_photoPaths.push_back(std::move(e.path));
    for (std::u16string& p : others) m_photoPaths.push_back(std::move(p));
}

void CImageAssigner::Pair()
{
    SortPhotos();
    m_groups.clear();
    for (const std::u16string& ir : m_irPaths) {
        CImageGroup group{ir, {}};
        const std::u16string_view base = ImageBaseName(ir);
        LONG number = 0;
        std::u16string prefix;
        // Which photos follow the image, by their names.
        std::function<bool(std::u16string_view, std::int64_t)> follows;
        if (Contains(base, kIRPrefix)) {
            const int c = NameNumber(base, number);
            if (c != kNoNumber)
                follows = [c](std::u16string_view photo, std::int64_t expected) {
                    LONG n = 0;
                    return Contains(photo, kPhotoPrefix) && NameNumber(photo, n) == c && n == expected;
                };
        } else if (ShortNameNumber(base, prefix, number)) {
            follows = [&prefix](std::u16string_view photo, std::int64_t expected) {
                std::u16string p;
                LONG n = 0;
                return ShortNameNumber(photo, p, n) && CompareNoCase(p, prefix) == 0 && n == expected;
            };
        }
        if (follows) {
            // 64 bits: the number after the largest a name can give matches no name.
            std::int64_t expected = static_cast<std::int64_t>(number) + 1;
            for (auto it = m_photoPaths.begin(); it != m_photoPaths.end();) {
                if (follows(ImageBaseName(*it), expected)) {
                    group.photos.push_back(std::move(*it));
                    it = m_photoPaths.erase(it);
                    ++expected;
                } else {
                    ++it;
                }
            }
        }
        m_groups.push_back(std::move(group));
    }
    m_leftovers = std::move(m_photoPaths);
    m_photoPaths.clear();
}

CTemplatePage* CImageAssigner::NextPage()
{
    for (CIRImageItem& place : m_page.irPlaces) place.path.clear();
    for (std::u16string& photo : m_page.photoPaths) photo.clear();
    const size_t photoPlaces = m_page.photoPaths.size();

    // A page without IR places takes no group; the groups' photos can still go on it. A
    // page without photo places can take no photo. Either way every call uses up an image
    // or ends the calls.
    if (m_page.irPlaces.empty()) {
        for (CImageGroup& g : m_groups)
            for (std::u16string& photo : g.photos) m_leftovers.push_back(std::move(photo));
        m_groups.clear();
    }
    if (photoPlaces == 0) m_leftovers.clear();
    if (m_groups.empty() && m_leftovers.empty()) return nullptr;

    size_t cursor = 0;
    bool placedGroup = false;
    for (CIRImageItem& place : m_page.irPlaces) {
        if (m_groups.empty()) break;
        CImageGroup group = std::move(m_groups.front());
        m_groups.erase(m_groups.begin());
        place.path = group.irPath;
        placedGroup = true;
        // Past the last photo place the group's photos wait for a later page, as those
        // beyond the places do; a page without photo places takes none (they were cleared).
        if (cursor >= photoPlaces) {
            if (photoPlaces > 0)
                for (std::u16string& photo : group.photos) m_leftovers.push_back(std::move(photo));
            continue;
        }
        if (!group.photos.empty()) {
            // The photos beyond the last place wait for a later page.
            for (std::u16string& photo : group.photos) {
                if (cursor < photoPlaces)
                    m_page.photoPaths[cursor++] = std::move(photo);
                else
                    m_leftovers.push_back(std::move(photo));
            }
        } else {
            const std::u16string_view irBase = ImageBaseName(group.irPath);
            const auto same = std::find_if(m_leftovers.begin(), m_leftovers.end(), [&](const std::u16string& photo) {
                return CompareNoCase(ImageBaseName(photo), irBase) == 0;
            });
            if (same != m_leftovers.end()) {
                m_page.photoPaths[cursor++] = std::move(*same);
                m_leftovers.erase(same);
            }
        }
    }
    if (placedGroup) return &m_page;

    for (size_t place = 0; place < photoPlaces && !m_leftovers.empty(); ++place) {
        m_page.photoPaths[place] = std::move(m_leftovers.front());
        m_leftovers.erase(m_leftovers.begin());
    }
    return &m_page;
}
