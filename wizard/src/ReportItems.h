// The items of a report in the making: a text comment, one IR image with its comments
// and thumbnail, and one report page with its IR images and photos.
//
// Every IR-image place of a template page is a CIRImageItem too; there its path is the
// image a distribution assigned to it, empty otherwise.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "objbase.h"
#include "win/commctrl.h"

class CPictureHolder;
class CQelArchive;
class CTemplatePage;

// One text comment. The wizard always sets `id` to -1; a document property reuses the
// record with `id` as the property's type.
struct CTextCmtItem {
    LONG id = -1;
    std::u16string label;
    std::u16string value;

    bool operator==(const CTextCmtItem&) const = default;
};

using CTextCmtList = std::vector<CTextCmtItem>;

class CIRImageItem {
public:
    // The size of the thumbnails the report lists show.
    static constexpr int kThumbCx = 64;
    static constexpr int kThumbCy = 48;

    CIRImageItem();
    ~CIRImageItem();
    CIRImageItem(const CIRImageItem&) = delete;
    CIRImageItem& operator=(const CIRImageItem&) = delete;
    CIRImageItem(CIRImageItem&& other) noexcept;
    CIRImageItem& operator=(CIRImageItem&& other) noexcept;

    // Assigns the image at path and opens it in the SDK: with readCmts the file's comments
    // are read anew and merged with the template's, with makeThumbnail a cx x cy thumbnail
    // replaces the old one. 1 when done, 0 when a COM call failed on the way (the path is
    // taken in either case). A file the SDK cannot open is no failure. Each call answers as
    // a new SDK object would, whatever was opened before.
    int Open(std::u16string_view newPath, bool makeThumbnail, int cx, int cy, bool readCmts);

    // Appends the template's comments to shownCmts, then lets each file comment fill the
    // value of the first shown comment with its label (compared without regard to case
    // on their 8-bit forms) or follow them. Callers empty shownCmts first.
    void MergeComments();

    // Destroys the thumbnail; path and comments stay.
    void DestroyThumbnail();

    // The stored form of the wizard file.
    void Serialize(CQelArchive& ar);

    std::u16string path;
    CTextCmtList templateCmts;
    CTextCmtList fileCmts;
    CTextCmtList shownCmts;
    // One 24-bit image of the thumbnail size, or none; owned.
    HIMAGELIST thumbnail = nullptr;
};

class CReportPage {
public:
    CReportPage();
    virtual ~CReportPage();
    CReportPage(const CReportPage&) = delete;
    CReportPage& operator=(const CReportPage&) = delete;

    // Fills the page from a template page: its IR places as new items carrying the
    // template's comments (opened, with thumbnails when asked), its photo places as paths
    // (their pictures loaded when asked). 0 when the page was filled before, else 1.
    int Create(const CTemplatePage& templatePage, bool makeThumbnails);

    // A picture per photo path, loaded from its file when the path is not empty; a file
    // that cannot be read leaves its picture empty. Always 1.
    int LoadPictures();

    // Puts path in the photo place at index and, with reload, loads it into that place's
    // picture. 0 when index is out of range or there is no picture to reload, else 1.
    int SetPhoto(std::u16string_view newPath, int index, bool reload);

    // Deletes the pictures and the thumbnails of the IR images; paths and comments stay.
    void ReleaseImages();

    // Deletes the IR items and the pictures (before a page is read from a file).
    void DeleteItems();

    // The stored form of the wizard file.
    void Serialize(CQelArchive& ar);

    std::vector<std::unique_ptr<CIRImageItem>> irImages;
    std::vector<std::unique_ptr<CPictureHolder>> pictures;
    std::vector<std::u16string> photoPaths;
    LONG numIR = 0;
    LONG numPhotos = 0;
    LONG templateId = 0;
    LONG isHeader = 0;
    bool created = false;
};
