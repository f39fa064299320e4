// Files and folders dropped on the template list of the insert-images page, through a drag
// source's data object: what is accepted, what the page is told, and the report pages the
// distribution makes of it.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DropData.h"
#include "InsertPageFixtures.h"
#include "ole/ole2.h"

using namespace inserttest;
using wiztest::PageLayout;
using wiztest::TemplateLayout;

namespace {

// A page of one IR place and one photo place, then a page of two photo places.
TemplateLayout DropTemplate()
{
    // The first PageLayout holds one IR place and one photo place. The second holds no IR place
    // and two photo places.
    TemplateLayout t;
    t.name = u"C:/Reports/Drop.dot";
    t.pages = {PageLayout{1, 1}, PageLayout{0, 2}};
    return t;
}


// The centre of a template item, in screen coordinates.
POINTL ItemPoint(HWND list, int item)
{
    // LVM_GETITEMRECT reads which rectangle to return from rc.left, so LVIR_BOUNDS must be set
    // before sending.
    RECT rc{LVIR_BOUNDS, 0, 0, 0};
    SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&rc));
    POINT at{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    // The drop points of IDropTarget are in screen coordinates, so the item centre is converted
    // from list client coordinates.
    ClientToScreen(list, &at);
    return POINTL{at.x, at.y};
}

// Compares paths as sets of Slashed strings, so the order of acceptance or placement does not
// matter.
std::set<std::string> Utf8Set(const std::vector<std::u16string>& paths)
{
    std::set<std::string> out;
    for (const auto& p : paths) out.insert(Slashed(p));
    return out;
}

// The IR and photo paths of every report row.
std::set<std::string> ReportPaths(const CReportPageList& list)
{
    // Skips empty paths, so places left unfilled in a report row add nothing.
    std::set<std::string> out;
    for (const auto& row : list.rows) {
        for (const auto& image : row->irImages)
            if (!image->path.empty()) out.insert(Slashed(image->path));
        for (const auto& photo : row->photoPaths)
            if (!photo.empty()) out.insert(Slashed(photo));
    }
    return out;
}

class TemplateDrop : public ::testing::Test {
protected:
    // An ASSERT failure in SetUp ends the test before its body runs.
    void SetUp() override { ASSERT_TRUE(wizardtest::RegisterTemplateServers()); }

    // Drops the paths on a template item while the page shows; how often the page was told.
    int Drop(InsertSheet& sheet, const std::vector<std::u16string>& paths, int item,
             const std::function<void(Dialog&)>& after = {})
    {
        // Stays -1 if the page callback never runs, so any expectation of 0 or 1 then fails.
        int told = -1;
        qeltest::StrictScript script;
        OnInsertPage(sheet, script, [&](Sheet&, Dialog& page) {
            const HWND list = page.item(kTemplateList);
            auto data = oletest::DropData::Make();
            data->files = paths;
            // Counts the WM_TEMPLATE_DROP messages the page receives while it exists, that is,
            // during the drop.
            MessageCounter counter(page.hwnd(), WM_TEMPLATE_DROP);
            // The played drop is expected to report DROPEFFECT_NONE whether files were accepted or
            // not.
            EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_NONE), ole::PlayDrop(list, data, ItemPoint(list, item)));
            // Every storage medium the data object handed out must have been released by the end
            // of the drop.
            EXPECT_EQ(0, data->OutstandingMedia());
            told = counter.count;
            // Runs while the page is still shown, so callers can inspect it after the drop.
            if (after) after(page);
        });
        return told;
    }

    qeltest::ScopedRegistry registry;
    qeltest::TempDir dir;
    // Must be declared after dir, because members are built in declaration order and files uses
    // dir.path().
    Files files{dir.path()};
};

TEST_F(TemplateDrop, AFolderIsAcceptedAtAnyDepthAndThePageIsToldOnce)
{
    InsertSheet sheet(DropTemplate());
    // The uppercase extensions .FFF and .JPG are accepted too. Images three levels deep are found.
    const std::vector<std::u16string> images = {files.ir("drop/a.fff"), files.ir("drop/sub/b.fff"),
                                                files.ir("drop/sub/deeper/c.FFF"),
                                                files.photo("drop/sub/deeper/d.JPG")};
    files.text("drop/sub/notes.txt");
    // One folder holding four images produces a single message, not one per file.
    EXPECT_EQ(1, Drop(sheet, {files.folder("drop")}, 0));
    EXPECT_EQ(Utf8Set(images), Utf8Set(sheet.TemplateList()->accepted));
    // Every image reached the report, the IR images in their places, the photo in one.
    EXPECT_EQ(Utf8Set(images), ReportPaths(sheet.ReportList()));
    // IR images and photos are sorted into separate lists as well as the accepted one.
    EXPECT_EQ(Utf8Set({images[0], images[1], images[2]}), Utf8Set(sheet.TemplateList()->irFiles));
    EXPECT_EQ(Utf8Set({images[3]}), Utf8Set(sheet.TemplateList()->photoFiles));
    EXPECT_TRUE(sheet.InsertImgPage().changed);
}

TEST_F(TemplateDrop, FilesThatAreNoImagesOrOffAnItemTellThePageNothing)
{
    InsertSheet sheet(DropTemplate());
    // Neither a text file nor a folder that does not exist adds anything or sends a message.
    EXPECT_EQ(0, Drop(sheet, {files.text("notes.txt"), files.folder("missing.bmpx")}, 0));
    EXPECT_TRUE(sheet.TemplateList()->accepted.empty());
    EXPECT_TRUE(sheet.ReportList().rows.empty());
    EXPECT_FALSE(sheet.InsertImgPage().changed);
}

TEST_F(TemplateDrop, DragOverAnswersCopyOnlyOnAnItemAndLeaveForgetsTheFiles)
{
    InsertSheet sheet(DropTemplate());
    qeltest::StrictScript script;
    OnInsertPage(sheet, script, [&](Sheet&, Dialog& page) {
        const HWND list = page.item(kTemplateList);
        CComPtr<IDropTarget> target = ole::DropTargetOf(list);
        ASSERT_TRUE(target);
        auto data = oletest::DropData::Make();
        data->files = std::vector<std::u16string>{files.ir("a.fff")};
        DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
        // Offered copy or move over an item, the target narrows the effect to copy alone.
        EXPECT_EQ(S_OK, target->DragEnter(data, MK_LBUTTON, ItemPoint(list, 0), &effect));
        EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_COPY), effect);
        effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
        EXPECT_EQ(S_OK, target->DragOver(MK_LBUTTON, ItemPoint(list, 1), &effect));
        EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_COPY), effect);
        RECT client{};
        GetClientRect(list, &client);
        // A point two pixels inside the bottom-right corner of the client area, used as a spot
        // beside the items.
        POINT off{client.right - 2, client.bottom - 2};
        ClientToScreen(list, &off);
        effect = DROPEFFECT_COPY;
        EXPECT_EQ(S_OK, target->DragOver(MK_LBUTTON, POINTL{off.x, off.y}, &effect));
        EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_NONE), effect);
        // Seeds a file so that clearing it can be observed.
        sheet.TemplateList()->accepted = {u"left over"};
        EXPECT_EQ(S_OK, target->DragLeave());
        EXPECT_TRUE(sheet.TemplateList()->accepted.empty());
        effect = DROPEFFECT_COPY;
        // A drop without a data object is refused with E_POINTER.
        EXPECT_EQ(E_POINTER, target->Drop(nullptr, 0, ItemPoint(list, 0), &effect));
        // A drop beside the items accepts nothing and tells nobody.
        MessageCounter counter(page.hwnd(), WM_TEMPLATE_DROP);
        ole::PlayDrop(list, data, POINTL{off.x, off.y});
        EXPECT_EQ(0, counter.count);
    });
}

TEST_F(TemplateDrop, AFolderLinkedBackUpTheTreeIsNotFollowed)
{
    InsertSheet sheet(DropTemplate());
    const std::u16string image = files.ir("tree/x.fff");
    std::filesystem::create_directories(dir / "tree/sub");
    // The link "up" points back to the folder that contains it. Following it would revisit the
    // tree without end.
    std::filesystem::create_directory_symlink(dir / "tree", dir / "tree/sub/up");
    // A linked file is an image like any other.
    std::filesystem::create_symlink(dir / "tree/x.fff", dir / "tree/sub/linked.fff");
    EXPECT_EQ(1, Drop(sheet, {files.folder("tree")}, 0));
    // The image is accepted once under its own path, and the linked file under the link's path.
    EXPECT_EQ(Utf8Set({image, files.folder("tree/sub/linked.fff")}), Utf8Set(sheet.TemplateList()->accepted));
}

TEST_F(TemplateDrop, IRImagesOnAPageOfPhotosAloneMakeNoReportPage)
{
    InsertSheet sheet(DropTemplate());
    // Item 1 is the page of two photo places. IR images dropped there are neither kept as IR files
    // nor turned into a report page.
    EXPECT_EQ(1, Drop(sheet, {files.ir("a.fff"), files.ir("b.fff")}, 1));
    EXPECT_TRUE(sheet.TemplateList()->irFiles.empty());
    EXPECT_TRUE(sheet.ReportList().rows.empty());
}

TEST_F(TemplateDrop, AnImageNamedInLowerCaseIsPlacedAndOpenedByItsOwnName)
{
    InsertSheet sheet(DropTemplate());
    // The IR image carries a "Name" comment of "lower", which the test later finds among the shown
    // comments.
    const std::u16string ir = files.ir("case/ir_0005.fff", {{"Name", "lower"}});
    const std::u16string photo = files.photo("case/dc_0006.jpg");
    EXPECT_EQ(1, Drop(sheet, {ir, photo}, 0));
    ASSERT_EQ(1u, sheet.ReportList().rows.size());
    const CReportPage& row = *sheet.ReportList().rows[0];
    EXPECT_EQ(Slashed(ir), Slashed(row.irImages[0]->path));
    EXPECT_EQ(Slashed(photo), Slashed(row.photoPaths[0]));
    // The image opened: its thumbnail made, its comment read.
    EXPECT_NE(nullptr, row.irImages[0]->thumbnail);
    ASSERT_FALSE(row.irImages[0]->shownCmts.empty());
    EXPECT_EQ(u"lower", row.irImages[0]->shownCmts.back().value);
    ASSERT_EQ(1u, row.pictures.size());
    EXPECT_FALSE(row.pictures[0]->IsEmpty());
}

// Twenty-two cases, fourteen of them accepted extensions. The match uses only the text after the
// last dot of the last path element, in any case. So "a.jpg.txt", "a.", "jpg" and "dir.jpg\file"
// are refused, while "x/.png" is accepted.
TEST(TemplatePageListFiles, TheFourteenImageExtensionsAreAcceptedInAnyCase)
{
    auto list = CTemplatePageList::Make();
    const struct {
        const char16_t* path;
        bool accepted;
    } cases[] = {
        {u"a.jpg", true},          {u"a.IMG", true},        {u"a.Bmp", true},      {u"a.seq", true},
        {u"a.tif", true},          {u"a.TIFF", true},       {u"a.jpeg", true},     {u"a.jfif", true},
        {u"a.jpe", true},          {u"a.png", true},        {u"a.gif", true},      {u"a.tgw", true},
        {u"a.tmw", true},          {u"C:\\x\\a.FFF", true}, {u"", false},          {u"a.txt", false},
        {u"a.jpgx", false},        {u"jpg", false},         {u"a.", false},        {u"dir.jpg\\file", false},
        {u"a.jpg.txt", false},     {u"x/.png", true},
    };
    for (const auto& c : cases) {
        // Cleared before each case, so the size shows that exactly one path was added, or none.
        list->accepted.clear();
        EXPECT_EQ(c.accepted, list->AcceptFile(c.path)) << Slashed(c.path);
        EXPECT_EQ(c.accepted ? 1u : 0u, list->accepted.size()) << Slashed(c.path);
    }
}

}  // namespace
