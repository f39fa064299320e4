// Report pages and their IR images: merging the template's comments with the file's,
// opening images through the registered SDK, pages made from template pages, photos.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FffSynth.h"
#include "PictureFiles.h"
#include "QELSDK.h"
#include "ReportItems.h"
#include "TemplateBuilder.h"
#include "TemplateReader.h"
#include "picture/PictureHolder.h"
#include "testing/support.h"
#include "win/registry.h"
#include "win/text.h"

namespace {

// Every entry gets the same id: -1 by default, or the one passed. The page test passes 17 to show
// that Create does not carry template ids over.
CTextCmtList Cmts(std::initializer_list<std::pair<const char16_t*, const char16_t*>> pairs, LONG id = -1)
{
    CTextCmtList list;
    // Entries keep the order of the initializer, so each case's expected list reads in the same
    // order as its inputs.
    for (const auto& [label, value] : pairs) list.push_back({id, label, value});
    return list;
}

// Flattens a comment list into "label=value" UTF-8 strings so that whole lists compare and print
// in one assertion. Order is kept and ids are dropped, so ids are checked separately.
std::vector<std::string> Shown(const CTextCmtList& list)
{
    std::vector<std::string> out;
    for (const CTextCmtItem& c : list) out.push_back(win::WideToUtf8(c.label) + "=" + win::WideToUtf8(c.value));
    return out;
}

std::u16string WriteBytes(const std::filesystem::path& file, const std::vector<BYTE>& bytes)
{
    // Opening the stream truncates any earlier file of that name. The tests use this both for real
    // picture bytes and for bytes no reader accepts.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Returned as UTF-16 because the item and page methods take char16_t paths.
    return win::Utf8ToWide(file.string());
}

// Ignores its coordinates, so every pixel of a picture made with it has the same colour and one
// sampled pixel is enough to check the photo.
COLORREF Teal(int, int) { return RGB(0, 128, 128); }

// The pixels of a 64 x 48 picture drawn by `draw` into a memory DC.
template <class Draw>
std::vector<COLORREF> Pixels(Draw&& draw)
{
    // Both the bitmap and the memory DC are made compatible with the display. Pixels drawn from
    // the SDK's bitmap and from the item's image list therefore come back in the same format and
    // can be compared exactly. The result is 64 * 48 = 3072 values, row by row.
    HDC screen = win::CreateDisplayDC();
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP target = CreateCompatibleBitmap(screen, 64, 48);
    HGDIOBJ old = SelectObject(dc, target);
    draw(dc);
    std::vector<COLORREF> out;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) out.push_back(GetPixel(dc, x, y));
    // The old bitmap goes back into the DC before the target is deleted, because GDI does not
    // delete a bitmap that is still selected into a DC.
    SelectObject(dc, old);
    DeleteObject(target);
    DeleteDC(dc);
    DeleteDC(screen);
    return out;
}

// What a new SDK object answers for a file: its comments and the pixels of its thumbnail
// (none when it gives no bitmap).
struct NewSdkAnswer {
    std::vector<std::string> comments;
    std::vector<COLORREF> thumbnail;
};

// Builds the reference answer from a freshly created SDK object on every call, so nothing opened
// earlier can shape it. The item under test is then compared against this answer.
NewSdkAnswer AskNewSdk(const std::u16string& path)
{
    NewSdkAnswer answer;
    CComPtr<IQelImage> image;
    // EXPECT_HR only records a failure and carries on; a null object is handled just below by
    // returning an empty answer.
    EXPECT_HR(S_OK, CoCreateInstance(CLSID_QelIRSDK, nullptr, CLSCTX_ALL, IID_IQelImage,
                                     reinterpret_cast<void**>(&image)));
    CComQIPtr<IQelDib> dib{static_cast<IUnknown*>(image.p)};
    // If either interface is missing, both the comments and the thumbnail stay empty.
    if (!image || !dib) return answer;
    LONG error = 0;
    image->OpenImgFile(CComBSTR(path), &error);
    // Comments are read only when the open reports error 0. A failed open still goes on to ask for
    // a thumbnail.
    if (error == 0) {
        LONG count = 0;
        image->GetNumberOfTextCmts(&count);
        for (LONG i = 0; i < count; ++i) {
            CComBSTR label;
            CComBSTR value;
            LONG e = 0;
            image->GetTextCmt(i, &label, &value, &e);
            // A null BSTR becomes an empty string, so a missing label or value gives "label=" or
            // "=value" rather than constructing a u16string from a null pointer.
            answer.comments.push_back(win::WideToUtf8(std::u16string(label.m_str ? label.m_str : u"")) + "=" +
                                      win::WideToUtf8(std::u16string(value.m_str ? value.m_str : u"")));
        }
    }
    LONG_PTR handle = 0;
    // The thumbnail is requested whatever the open returned; a zero handle means the SDK gave no
    // bitmap and the thumbnail stays empty.
    dib->GetThumbNail(64, 48, &handle);
    if (HBITMAP bitmap = reinterpret_cast<HBITMAP>(handle)) {
        answer.thumbnail = Pixels([&](HDC dc) {
            HDC source = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(source, bitmap);
            // Copies the SDK's bitmap into the 64 x 48 target so its pixels can be compared with
            // the item's image list drawn through the same helper.
            BitBlt(dc, 0, 0, 64, 48, source, 0, 0, SRCCOPY);
            SelectObject(source, old);
            DeleteDC(source);
        });
        // This function deletes the bitmap once its pixels have been copied.
        DeleteObject(bitmap);
    }
    return answer;
}

}  // namespace

// ---- MergeComments ------------------------------------------------------------------------------

TEST(MergeComments, TheTemplateFixesTheOrderAndTheFileFillsAndFollows)
{
    // Each case gives the template comments, the file comments and the expected shown list. In
    // "labels of both", template Object (empty) matches file OBJECT regardless of case. It stays
    // in the template's place under the template's spelling and takes the value Pump. Note, absent
    // from the template, follows at the end: Location=Roof, Object=Pump, Note=x.
    const struct {
        const char* name;
        CTextCmtList templateCmts;
        CTextCmtList fileCmts;
        std::vector<std::string> shown;
    } cases[] = {
        {"labels of both", Cmts({{u"Location", u"Roof"}, {u"Object", u""}}),
         Cmts({{u"OBJECT", u"Pump"}, {u"Note", u"x"}}), {"Location=Roof", "Object=Pump", "Note=x"}},
        {"template only", Cmts({{u"Location", u"Roof"}}), {}, {"Location=Roof"}},
        {"file only", {}, Cmts({{u"B", u"2"}, {u"A", u"1"}}), {"B=2", "A=1"}},
        {"a shorter label is another label", Cmts({{u"Object", u""}}), Cmts({{u"Obj", u"Pump"}}),
         {"Object=", "Obj=Pump"}},
        {"the last file value of a label wins", Cmts({{u"Note", u""}}), Cmts({{u"note", u"a"}, {u"NOTE", u"b"}}),
         {"Note=b"}},
        {"a file label twice without a template label", {}, Cmts({{u"Note", u"a"}, {u"note", u"b"}}),
         {"Note=b"}},
        // Labels compare on their 8-bit forms: outside the code page both read "??".
        {"8-bit forms", Cmts({{u"\u6E29\u5EA6", u""}}), Cmts({{u"\u6E7F\u5EA6", u"55%"}}),
         {"\xE6\xB8\xA9\xE5\xBA\xA6=55%"}},
    };
    // A fresh item per case, so no merged state carries from one case into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CIRImageItem item;
        item.templateCmts = c.templateCmts;
        item.fileCmts = c.fileCmts;
        item.MergeComments();
        EXPECT_EQ(c.shown, Shown(item.shownCmts));
        // Every shown entry must carry id -1.
        for (const CTextCmtItem& s : item.shownCmts) EXPECT_EQ(-1, s.id);
    }
}

// ---- items over the registered SDK -------------------------------------------------------------

class ReportItems : public ::testing::Test {
protected:
    // Registration runs once for the whole suite. The result is kept in a static so that each
    // SetUp stops with one clear message instead of every test failing inside SDK calls.
    static void SetUpTestSuite() { registered_ = wizardtest::RegisterTemplateServers(); }
    void SetUp() override { ASSERT_TRUE(registered_) << "regsvr32 could not register the SDK"; }

    std::u16string Image(const wizardtest::Comments& comments)
    {
        // Writes a new commented image into this test's temporary directory and returns its path.
        return wizardtest::WriteCommentedImage(dir.path(), comments);
    }
    // A built thumbnail is an image list with exactly one image, at the 64 x 48 size these tests
    // pass to Open.
    static void ExpectThumbnail(const CIRImageItem& item)
    {
        ASSERT_NE(nullptr, item.thumbnail);
        EXPECT_EQ(1, ImageList_GetImageCount(item.thumbnail));
        int cx = 0;
        int cy = 0;
        ASSERT_TRUE(ImageList_GetIconSize(item.thumbnail, &cx, &cy));
        EXPECT_EQ(64, cx);
        EXPECT_EQ(48, cy);
    }

    static inline bool registered_ = false;
    // A temporary directory per test, so files written by one test never meet another's.
    qeltest::TempDir dir;
};

TEST_F(ReportItems, OpenReadsTheFilesCommentsMergesThemAndMakesTheThumbnail)
{
    CIRImageItem item;
    item.templateCmts = Cmts({{u"Location", u"Roof"}, {u"Object", u""}});
    const std::u16string path = Image({{"OBJECT", "Pump"}, {"Note", "x"}});

    // Open returns 1 and keeps the path as given.
    EXPECT_EQ(1, item.Open(path, true, 64, 48, true));
    EXPECT_EQ(win::WideToUtf8(path), win::WideToUtf8(item.path));
    // fileCmts keep the file's own spelling (OBJECT), while shownCmts use the template's label
    // (Object) with the file's value.
    EXPECT_EQ((std::vector<std::string>{"OBJECT=Pump", "Note=x"}), Shown(item.fileCmts));
    EXPECT_EQ((std::vector<std::string>{"Location=Roof", "Object=Pump", "Note=x"}), Shown(item.shownCmts));
    ExpectThumbnail(item);
}

TEST_F(ReportItems, ReplacingTheImageRereadsItsCommentsAndLosesEdits)
{
    CIRImageItem item;
    item.templateCmts = Cmts({{u"Object", u""}});
    ASSERT_EQ(1, item.Open(Image({{"Object", "Pump"}, {"Note", "old"}}), true, 64, 48, true));
    // A user edit to the shown list. Reopening with comments re-reads the new file and merges
    // again, so both the edit and the old Note disappear.
    item.shownCmts[0].value = u"edited by the user";

    ASSERT_EQ(1, item.Open(Image({{"Object", "Valve"}}), true, 64, 48, true));
    EXPECT_EQ((std::vector<std::string>{"Object=Valve"}), Shown(item.fileCmts));
    EXPECT_EQ((std::vector<std::string>{"Object=Valve"}), Shown(item.shownCmts));
    ExpectThumbnail(item);
}

TEST_F(ReportItems, AFileTheSdkCannotOpenKeepsItsPathAndTheTemplatesComments)
{
    CIRImageItem item;
    item.templateCmts = Cmts({{u"Location", u"Roof"}});
    item.fileCmts = Cmts({{u"stale", u"1"}});
    // Three paths the SDK cannot read: a file that does not exist, 100 bytes of one repeated
    // value, and an empty path.
    const std::u16string missing = dir.wide("missing.fff");
    const std::u16string garbage = WriteBytes(dir / "garbage.fff", std::vector<BYTE>(100, 0x5A));
    for (const std::u16string& path : {missing, garbage, std::u16string()}) {
        SCOPED_TRACE(win::WideToUtf8(path));
        // Open still answers 1 and stores the path. The stale file comments are cleared, and the
        // shown list equals the template's, as in the "template only" merge case.
        EXPECT_EQ(1, item.Open(path, false, 64, 48, true));
        EXPECT_EQ(win::WideToUtf8(path), win::WideToUtf8(item.path));
        EXPECT_TRUE(item.fileCmts.empty());
        EXPECT_EQ(item.templateCmts, item.shownCmts);
    }
}

TEST_F(ReportItems, WithoutReadingCommentsTheStoredListsStayAndTheThumbnailIsRebuilt)
{
    CIRImageItem item;
    item.templateCmts = Cmts({{u"Object", u""}});
    item.fileCmts = Cmts({{u"Object", u"stored"}});
    item.shownCmts = Cmts({{u"Object", u"edited"}});
    // With the last argument false, Open neither reads nor merges comments. The stored file list
    // and the user's edit survive even though the file says "in the file", and only the thumbnail
    // is rebuilt.
    ASSERT_EQ(1, item.Open(Image({{"Object", "in the file"}}), true, 64, 48, false));
    EXPECT_EQ((std::vector<std::string>{"Object=stored"}), Shown(item.fileCmts));
    EXPECT_EQ((std::vector<std::string>{"Object=edited"}), Shown(item.shownCmts));
    ExpectThumbnail(item);
}

// Whatever the items opened before, each Open answers as a new SDK object does for the
// file: the same comments, in the same order, and the same thumbnail.
TEST_F(ReportItems, EachOpenAnswersAsANewSdkObjectWould)
{
    // Synthesised files that differ in pattern, temperatures, emissivity, size and comments. hot's
    // three comments are deliberately not in alphabetical order, so the test also checks that
    // their order is kept.
    fffsynth::Options hot;
    hot.pattern = fffsynth::Pattern::HotSpot;
    hot.spotK = 400.0;
    hot.camera.emissivity = 0.5f;
    hot.comments = {{"Note", "old"}, {"Object", "Pump"}, {"Extra", "1"}};
    hot.measurements.push_back({});
    fffsynth::Options cool;
    cool.pattern = fffsynth::Pattern::Gradient;
    cool.backgroundK = 280.0;
    cool.camera.emissivity = 0.95f;
    cool.comments = {{"Object", "Valve"}};
    fffsynth::Options plain;
    plain.width = 64;
    plain.height = 48;
    plain.spotK = 350.0;
    const auto write = [&](const char* name, const fffsynth::Options& o) {
        const std::filesystem::path file = dir / name;
        EXPECT_TRUE(fffsynth::WriteFile(file.string(), fffsynth::BuildFff(o)));
        return win::Utf8ToWide(file.string());
    };
    // Valid, garbage and missing files are interleaved, and hot and cool each appear twice. An
    // answer that depended on an earlier open would then differ from the fresh-object reference.
    const std::vector<std::u16string> files = {
        write("hot.fff", hot), write("cool.fff", cool), WriteBytes(dir / "garbage.fff", std::vector<BYTE>(64, 7)),
        write("plain.fff", plain), write("hot-again.fff", hot), dir.wide("missing.fff"), write("cool-again.fff", cool),
    };
    CIRImageItem keeper;  // the items of a wizard live on between the calls
    for (const std::u16string& file : files) {
        SCOPED_TRACE(win::WideToUtf8(file));
        CIRImageItem item;
        // A new item opens each file and answers 1 even for the garbage and missing ones.
        ASSERT_EQ(1, item.Open(file, true, 64, 48, true));
        const NewSdkAnswer expected = AskNewSdk(file);
        EXPECT_EQ(expected.comments, Shown(item.fileCmts));
        // When a fresh object gives no bitmap, the item must have no thumbnail either. Otherwise
        // the image list, drawn through the same helper, must match the reference pixel for pixel.
        if (expected.thumbnail.empty()) {
            EXPECT_EQ(nullptr, item.thumbnail);
        } else {
            ASSERT_NE(nullptr, item.thumbnail);
            EXPECT_TRUE(expected.thumbnail ==
                        Pixels([&](HDC dc) { ImageList_Draw(item.thumbnail, 0, dc, 0, 0, ILD_NORMAL); }));
        }
    }
}

TEST_F(ReportItems, WithoutTheSdkOpenFailsAndKeepsThePath)
{
    char16_t clsid[64] = {};
    // StringFromGUID2 returns the number of characters written including the terminator, and 0
    // when the buffer is too small; 64 is ample.
    ASSERT_LT(0, StringFromGUID2(CLSID_QelIRSDK, clsid, 64));
    const std::u16string key = u"CLSID\\" + std::u16string(clsid);
    // Deleting the class's CLSID tree under HKEY_CLASSES_ROOT leaves the SDK unregistered, so
    // creating it inside Open fails.
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str()));

    CIRImageItem item;
    item.templateCmts = Cmts({{u"Object", u""}});
    const std::u16string path = dir.wide("image.fff");
    // Without the SDK, Open answers 0 but still records the path and builds no thumbnail.
    EXPECT_EQ(0, item.Open(path, true, 64, 48, true));
    EXPECT_EQ(win::WideToUtf8(path), win::WideToUtf8(item.path));
    EXPECT_EQ(nullptr, item.thumbnail);
}

// ---- report pages --------------------------------------------------------------------------------

TEST_F(ReportItems, APageMadeFromATemplatePageOpensItsPlacesWithTheTemplatesComments)
{
    // A template page with id 3 and two IR places: the first has comments carrying id 17 plus an
    // image, the second is left empty. It also has two photo paths, an empty one and a BMP.
    CTemplatePage templatePage;
    templatePage.id = 3;
    templatePage.irPlaces.emplace_back();
    templatePage.irPlaces[0].templateCmts = Cmts({{u"Location", u"Hall"}, {u"Object", u""}}, 17);
    templatePage.irPlaces[0].path = Image({{"Object", "Pump"}});
    templatePage.irPlaces.emplace_back();
    templatePage.photoPaths = {u"", WriteBytes(dir / "p.bmp", picturetest::MakeBmp(10, 5, Teal))};

    CReportPage page;
    // numIR and numPhotos count every place, empty ones included: 2 and 2 here.
    ASSERT_EQ(1, page.Create(templatePage, true));
    EXPECT_TRUE(page.created);
    EXPECT_EQ(2, page.numIR);
    EXPECT_EQ(2, page.numPhotos);
    EXPECT_EQ(3, page.templateId);
    EXPECT_EQ(0, page.isHeader);
    ASSERT_EQ(2u, page.irImages.size());
    const CIRImageItem& first = *page.irImages[0];
    // Template comments copied into the item get id -1 whatever the template page held (17 here).
    for (const CTextCmtItem& c : first.templateCmts) EXPECT_EQ(-1, c.id);
    EXPECT_EQ((std::vector<std::string>{"Location=Hall", "Object=Pump"}), Shown(first.shownCmts));
    ExpectThumbnail(first);
    EXPECT_TRUE(page.irImages[1]->path.empty());
    EXPECT_TRUE(page.irImages[1]->shownCmts.empty());
    EXPECT_EQ(templatePage.photoPaths, page.photoPaths);
    ASSERT_EQ(2u, page.pictures.size());
    // One picture per photo path, in order; the empty path yields an empty picture.
    EXPECT_TRUE(page.pictures[0]->IsEmpty());
    EXPECT_FALSE(page.pictures[1]->IsEmpty());

    // A page is filled once.
    CTemplatePage other;
    other.isHeader = 1;
    // Create on a page that is already filled answers 0 and changes nothing, not even isHeader.
    EXPECT_EQ(0, page.Create(other, true));
    EXPECT_EQ(2u, page.irImages.size());
    EXPECT_EQ(3, page.templateId);
    EXPECT_EQ(0, page.isHeader);
}

TEST_F(ReportItems, APageMadeFromAHeaderPageHasNothingToFill)
{
    CTemplatePage header;
    header.id = 0;
    header.isHeader = 1;
    CReportPage page;
    // A header page has no places and no photos; Create succeeds with empty lists and copies
    // isHeader.
    ASSERT_EQ(1, page.Create(header, true));
    EXPECT_TRUE(page.irImages.empty());
    EXPECT_TRUE(page.photoPaths.empty());
    EXPECT_TRUE(page.pictures.empty());
    EXPECT_EQ(1, page.isHeader);
}

TEST_F(ReportItems, WithoutThumbnailsNoPictureIsLoaded)
{
    CTemplatePage templatePage;
    templatePage.irPlaces.emplace_back();
    templatePage.irPlaces[0].path = Image({});
    templatePage.photoPaths = {u""};
    CReportPage page;
    // With false, the IR place is opened without a thumbnail, and no picture list is built even
    // though one photo path exists.
    ASSERT_EQ(1, page.Create(templatePage, false));
    EXPECT_EQ(nullptr, page.irImages[0]->thumbnail);
    EXPECT_TRUE(page.pictures.empty());
}

TEST_F(ReportItems, EachPhotoPathHasOnePictureThatUnreadableFilesLeaveEmpty)
{
    CReportPage page;
    // The BMP, JPEG and GIF are readable. The empty path, the missing file and a 4-byte truncated
    // JPEG start are not.
    page.photoPaths = {
        WriteBytes(dir / "a.bmp", picturetest::MakeBmp(100, 50, Teal)),
        WriteBytes(dir / "a.jpg", picturetest::MakeJpeg(100, 50, Teal)),
        WriteBytes(dir / "a.gif", picturetest::MakeGif({100, 50, {RGB(0, 128, 128)}, [](int, int) { return 0; }})),
        u"",
        dir.wide("missing.jpg"),
        WriteBytes(dir / "broken.jpg", std::vector<BYTE>{0xFF, 0xD8, 0xFF, 0x00}),
    };
    EXPECT_EQ(1, page.LoadPictures());
    // Loading again still gives one picture per path.
    EXPECT_EQ(1, page.LoadPictures());
    // The second load replaced the pictures rather than appending to them, so there are still six.
    ASSERT_EQ(page.photoPaths.size(), page.pictures.size());
    const std::vector<bool> loaded = {!page.pictures[0]->IsEmpty(), !page.pictures[1]->IsEmpty(),
                                      !page.pictures[2]->IsEmpty(), !page.pictures[3]->IsEmpty(),
                                      !page.pictures[4]->IsEmpty(), !page.pictures[5]->IsEmpty()};
    EXPECT_EQ((std::vector<bool>{true, true, true, false, false, false}), loaded);
}

TEST_F(ReportItems, SetPhotoReplacesAPathInRangeAndReloadsItsPicture)
{
    const std::u16string bmp = WriteBytes(dir / "b.bmp", picturetest::MakeBmp(4, 4, Teal));
    const std::u16string jpg = WriteBytes(dir / "b.jpg", picturetest::MakeJpeg(4, 4, Teal));
    CReportPage page;
    // The page starts as [empty path, BMP], loaded into [empty picture, filled picture].
    page.photoPaths = {u"", bmp};
    page.LoadPictures();

    // An index must lie in [0, count): 2 and -1 answer 0 and leave the paths alone. The cases run
    // in order on one page. After "path only", path 0 is the JPEG but its picture stays empty.
    // "path and picture" then sets path 1 to the JPEG and reloads, so picture 1 stays filled.
    const struct {
        const char* name;
        int index;
        bool reload;
        int result;
        std::vector<std::u16string> paths;
    } cases[] = {
        {"index equal to the count", 2, true, 0, {u"", bmp}},
        {"negative index", -1, true, 0, {u"", bmp}},
        {"path only", 0, false, 1, {jpg, bmp}},
        {"path and picture", 1, true, 1, {jpg, jpg}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, page.SetPhoto(jpg, c.index, c.reload));
        EXPECT_EQ(c.paths, page.photoPaths);
    }
    EXPECT_TRUE(page.pictures[0]->IsEmpty());  // replaced without reloading
    EXPECT_FALSE(page.pictures[1]->IsEmpty());

    // Without pictures there is nothing to reload: the path is taken, the answer is 0.
    page.ReleaseImages();
    // After ReleaseImages there are no pictures: SetPhoto still stores the path at index 0 but
    // answers 0.
    EXPECT_EQ(0, page.SetPhoto(bmp, 0, true));
    EXPECT_EQ(bmp, page.photoPaths[0]);
}

TEST_F(ReportItems, ReleasingImagesKeepsPathsAndComments)
{
    CTemplatePage templatePage;
    templatePage.irPlaces.emplace_back();
    templatePage.irPlaces[0].path = Image({{"Object", "Pump"}});
    templatePage.photoPaths = {WriteBytes(dir / "c.bmp", picturetest::MakeBmp(4, 4, Teal))};
    CReportPage page;
    ASSERT_EQ(1, page.Create(templatePage, true));
    ASSERT_NE(nullptr, page.irImages[0]->thumbnail);

    // Only images are dropped: the pictures and each IR thumbnail. Paths and comments stay, which
    // is what lets LoadPictures rebuild the pictures from the paths afterwards.
    page.ReleaseImages();
    EXPECT_TRUE(page.pictures.empty());
    EXPECT_EQ(nullptr, page.irImages[0]->thumbnail);
    EXPECT_EQ(templatePage.irPlaces[0].path, page.irImages[0]->path);
    EXPECT_EQ((std::vector<std::string>{"Object=Pump"}), Shown(page.irImages[0]->shownCmts));
    EXPECT_EQ(templatePage.photoPaths, page.photoPaths);

    // The pictures come back on demand.
    page.LoadPictures();
    ASSERT_EQ(1u, page.pictures.size());
    EXPECT_FALSE(page.pictures[0]->IsEmpty());
}
