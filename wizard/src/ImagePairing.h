// Pairing IR images with the photos taken with them, by their file names.
//
// A camera names an IR image "IR_" and a number and the photo it takes along "DC_" and the
// next number, so a photo belongs to the IR image whose number precedes its own. Two users
// of that rule live here:
// - the quick report, which sorts the files the add-in hands over, types them through the
//   SDK, and spreads IR images with their photos over report pages made from the
//   template's pages without showing the wizard;
// - `CImageAssigner`, which pairs the IR images and photos dropped on one template page
//   of the insert-images page and fills as many copies of that page as they need.
//
// Paths are handed on exactly as given: names are compared without regard to case only to
// classify them, never rebuilt, so a file opens on a case-sensitive file system too.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "objbase.h"

class CReportPageList;
class CTemplatePage;

// An IR image with the photos that belong to it, in order.
struct CImageGroup {
    std::u16string irPath;
    std::vector<std::u16string> photos;

    LONG NumPhotos() const { return static_cast<LONG>(photos.size()); }
    bool operator==(const CImageGroup&) const = default;
};

// ---- Names ------------------------------------------------------------------------------

// The parts of a path: a drive ("C:") when it starts with a letter and a colon, the folder
// up to its last separator ("/" or "\"), the base name, and the extension from the base
// name's last dot on. Views into the path.
struct ImagePathParts {
    std::u16string_view drive;
    std::u16string_view folder;
    std::u16string_view baseName;
    std::u16string_view extension;
};
ImagePathParts SplitImagePath(std::u16string_view path);

// The file's name without folder and extension.
inline std::u16string_view ImageBaseName(std::u16string_view path) { return SplitImagePath(path).baseName; }

// ---- Quick report -----------------------------------------------------------------------

// The sort key of a path: for a base name beginning with "IR_" or "DC_" (in any case) the
// rest of the base name, the extension, "..IR" or "..DC", the drive and the folder; any
// other path is its own key.
std::u16string QRSortKey(std::u16string_view path);

// Sorts the paths by their keys, ordinally on UTF-16 code units; paths of equal keys keep
// their order. The paths themselves are not changed. So the images of one folder follow
// each other by number and extension, a "DC_" file before the "IR_" file of the same
// number and extension, and a photo follows the IR image it was taken with.
void QRImageSort(std::vector<std::u16string>& paths);

// What the typing of a quick report's images leaves.
struct CQuickReportImages {
    // One group per IR image whose base name begins with "IR_", in list order.
    std::vector<CImageGroup> groups;
    // The IR images that start no group.
    std::vector<std::u16string> otherIR;
    // The photos that belong to no group.
    std::vector<std::u16string> unpaired;
};

// Whether the file at a path is an IR image; throws to end the quick report.
using ImageTypeCheck = std::function<bool(const std::u16string& path)>;

// Types every non-empty path of the sorted list and groups the photos whose base name
// begins with "DC_" with the "IR_" image before them; an IR image without that prefix
// closes the open group, a photo without it does not.
CQuickReportImages ClassifyQuickReportImages(const std::vector<std::u16string>& sorted, const ImageTypeCheck& isIR);

// Spreads the images over report pages appended to the list, made from the template's
// pages: IR images only, photos only, or the groups each on the page that suits its
// number of photos and then the rest. An IR image is opened in its place (comments read,
// no thumbnail); a photo place takes the path only.
void DistributeQuickReport(const std::vector<std::unique_ptr<CTemplatePage>>& templatePages,
                           CQuickReportImages images, CReportPageList& reportList);

// ---- Images dropped on a template page --------------------------------------------------

class CImageAssigner {
public:
    // The classes NameNumber gives: none, a number after the last "_", the same for a name
    // going on with a letter, and a four-character number.
    static constexpr int kNoNumber = -1;
    static constexpr int kUnderscoreNumber = 0;
    static constexpr int kLetterNumber = 1;
    static constexpr int kFourDigitNumber = 2;

    // Copies the paths and pairs them at once. The template page serves as the fill of
    // every page NextPage gives; it must outlive the assigner.
    CImageAssigner(CTemplatePage& templatePage, std::vector<std::u16string> irPaths,
                   std::vector<std::u16string> photoPaths);

    // The template page filled for the next report page, or null when no image is left.
    // Every call uses up a group or a photo, so the calls end: on a page without IR places
    // the groups' IR images are dropped and their photos join the leftovers; on a page
    // without photo places the photos are dropped. A group placed after the last photo
    // place was taken, or one whose photos outnumber the places left, leaves its photos
    // (or the rest of them) among the leftovers for a later page.
    CTemplatePage* NextPage();

    // The class of a base name containing "IR_" or "DC_" and, unless it is kNoNumber, the
    // number in it (saturated to the range of a LONG).
    static int NameNumber(std::u16string_view baseName, LONG& number);
    // For an 8-character base name ending in three digits or in "-" and two: its first
    // five characters and the number at its end.
    static bool ShortNameNumber(std::u16string_view baseName, std::u16string& prefix, LONG& number);

    // Orders the photo list: the "DC_" photos by class (four-character numbers, then
    // numbers after "_", then those going on with a letter), each class by number; then
    // the short names by prefix and number; then the others as given. "DC_" photos
    // without a number are left out.
    void SortPhotos();
    // Sorts the photos, then makes a group per IR image, in the caller's order, taking the
    // photos whose numbers follow the image's; the photos no group takes are leftovers.
    void Pair();

    const std::vector<std::u16string>& IRPaths() const { return m_irPaths; }
    const std::vector<std::u16string>& Photos() const { return m_photoPaths; }
    const std::vector<CImageGroup>& Groups() const { return m_groups; }
    const std::vector<std::u16string>& Leftovers() const { return m_leftovers; }

private:
    CTemplatePage& m_page;
    std::vector<std::u16string> m_irPaths;
    std::vector<std::u16string> m_photoPaths;
    std::vector<CImageGroup> m_groups;
    std::vector<std::u16string> m_leftovers;
};
