// The file dialogs of the dialog manager: the filters, the folders they open in and
// remember, the extension rules of Save, and the Save As proposals.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "FileDlg.h"
#include "settings/SettingsKey.h"
#include "testing/support.h"
#include "testing/uitest.h"
#include "win/text.h"

namespace {

std::string folder_of(QelSettingsKind kind)
{
    CSettingsKeyA key(kind);
    return key.GetValue();
}

// BuildFilter lays out each description and its patterns as NUL-ended strings and closes the list
// with one more NUL, so the whole buffer has to be compared with an explicit length; std::strlen
// would stop at the first separator.
TEST(FileDlgTest, FilterHasZeroSeparatorsAndEndsTheList)
{
    CFileDlg dlg(false, nullptr);
    ASSERT_TRUE(dlg.BuildFilter(FILTER_IR_IMAGES));
    // sizeof expected - 1 drops only the literal's own terminator, so the compared span still
    // covers the two NULs that close the list.
    const char expected[] = "IR images\0*.jpg;*.img\0All files\0*.*\0\0";
    EXPECT_EQ(std::string(dlg.Filter(), sizeof expected - 1), std::string(expected, sizeof expected - 1));
    ASSERT_TRUE(dlg.BuildFilter(FILTER_PHOTOS));
    // EXPECT_STREQ stops at the first NUL, so this checks only the first description of the photo
    // filter.
    EXPECT_STREQ(dlg.Filter(), "Photos");
}

TEST(FileDlgTest, FilterTooLongForTheBufferIsLeftOut)
{
    CFileDlg dlg(false, nullptr);
    ASSERT_TRUE(dlg.BuildFilter(FILTER_IR_SEQUENCES));  // 2046 characters: fits
    EXPECT_EQ(std::strlen(dlg.Filter()), 2041u);  // up to the first separator, after "All files"
    ASSERT_TRUE(dlg.BuildFilter(FILTER_AVI));  // 2047: does not
    // BuildFilter still reports success when the filter does not fit, so the empty first entry is
    // the only sign that it was left out.
    EXPECT_EQ(dlg.Filter()[0], '\0');
}

TEST(FileDlgTest, KindOutsideTheTableShowsNothing)
{
    qeltest::StrictScript script;  // any dialog would be a step too many
    CFileDlg dlg(true, nullptr);
    // Save is given a proposal so that it has a name to offer; what the path holds afterwards is
    // not checked.
    std::string path = "x.img";
    // None of these kinds is in the filter table, so Open and Save both have to return false
    // before any file request reaches the script.
    for (LONG kind : {2L, 5L, -1L, 9L}) {
        EXPECT_FALSE(dlg.Open(kind, nullptr, path)) << kind;
        EXPECT_FALSE(dlg.Save(nullptr, path, kind)) << kind;
    }
}

TEST(FileDlgTest, OpenStartsInTheKindsFolderAndRemembersTheChoice)
{
    qeltest::TempDir dir;
    std::filesystem::create_directories(dir / "photos");
    std::ofstream(dir / "photos" / "p.jpg") << "x";
    const std::string chosen = (dir / "photos" / "p.jpg").string();
    {
        CSettingsKeyA photos(SK_OPENED_PHOTO_PATH);
        // Stored folders end in a separator, and the folder written back below is expected in the
        // same form.
        photos.SetFolder(dir.path().string() + "/");
    }
    qeltest::StrictScript script;
    // The callback runs inside Open: its EXPECTs check the request that Open built, and the path
    // it returns is what Open reports as the choice.
    script.openFile([&](const win::ui::FileRequest& r) {
        EXPECT_EQ(r.initialDir, win::Utf8ToWide(dir.path().string() + "/"));
        EXPECT_EQ(r.flags, 0x81804u);
        EXPECT_EQ(r.filterIndex, 1u);
        EXPECT_EQ(r.bufferSize, 260u);
        EXPECT_EQ(r.filters.front().first, u"Photos");
        return win::ui::FileAnswer::Path(win::Utf8ToWide(chosen));
    });
    std::string path;
    {
        // The dialog lives in its own block, so the folder is read back only after the dialog is
        // destroyed.
        CFileDlg dlg(true, nullptr);
        ASSERT_TRUE(dlg.Open(FILTER_PHOTOS, nullptr, path));
    }
    EXPECT_EQ(path, chosen);
    // What is stored is the chosen file's directory plus a trailing '/', not the folder the dialog
    // started in.
    EXPECT_EQ(folder_of(SK_OPENED_PHOTO_PATH), (dir / "photos").string() + "/");
}

// Images and sequences share the image folder, photos have their own: each kind starts in
// its folder and stores the chosen one there, leaving the other as it was.
TEST(FileDlgTest, OpenKindsRememberTheirOwnFolder)
{
    const struct {
        LONG kind;
        QelSettingsKind folder, other;
    } cases[] = {{FILTER_IR_IMAGES, SK_OPENED_IMAGE_PATH, SK_OPENED_PHOTO_PATH},
                 {FILTER_IR_SEQUENCES, SK_OPENED_IMAGE_PATH, SK_OPENED_PHOTO_PATH},
                 {FILTER_PHOTOS, SK_OPENED_PHOTO_PATH, SK_OPENED_IMAGE_PATH}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        qeltest::TempDir dir;
        std::filesystem::create_directories(dir / "picked");
        std::ofstream(dir / "picked" / "a.img") << "x";
        // The mine and theirs folders are never created on disk; only their strings are compared.
        const std::string mine = dir.path().string() + "/mine/", theirs = dir.path().string() + "/theirs/";
        {
            // The keys are set inside a block so they are gone before the dialog reads the same
            // settings.
            CSettingsKeyA folder(c.folder), other(c.other);
            folder.SetFolder(mine);
            other.SetFolder(theirs);
        }
        qeltest::StrictScript script;
        script.openFile([&](const win::ui::FileRequest& r) {
            EXPECT_EQ(r.initialDir, win::Utf8ToWide(mine));
            return win::ui::FileAnswer::Path(win::Utf8ToWide((dir / "picked" / "a.img").string()));
        });
        std::string path;
        {
            CFileDlg dlg(true, nullptr);
            ASSERT_TRUE(dlg.Open(c.kind, nullptr, path));
        }
        EXPECT_EQ(folder_of(c.folder), (dir / "picked").string() + "/");
        // The folder of the other kind must still hold exactly what was set before Open.
        EXPECT_EQ(folder_of(c.other), theirs);
    }
}

TEST(FileDlgTest, CancelledOpenIsFalse)
{
    qeltest::StrictScript script;
    script.openFile([](const win::ui::FileRequest&) { return win::ui::FileAnswer::Cancel(); });
    CFileDlg dlg(true, nullptr);
    std::string path = "before";
    EXPECT_FALSE(dlg.Open(FILTER_IR_IMAGES, nullptr, path));
    // A cancelled request leaves the caller's path untouched.
    EXPECT_EQ(path, "before");
}

TEST(FileDlgTest, SaveOffersTheProposalsExtensionFirst)
{
    qeltest::StrictScript script;
    script.saveFile([](const win::ui::FileRequest& r) {
        // The IR image filter is "*.jpg;*.img" (as BuildFilter shows above), and it reaches the
        // request reordered because the proposal ends in .img.
        EXPECT_EQ(r.filters.front().second, u"*.img;*.jpg");
        EXPECT_EQ(r.defExt, u"img");
        // The proposal goes in unchanged as the dialog's initial file name.
        EXPECT_EQ(r.file, u"pipe.v2.img");
        EXPECT_EQ(r.flags, 0x80006u);
        return win::ui::FileAnswer::Path(u"/data/pipe.v2.img");
    });
    CFileDlg dlg(false, nullptr);
    std::string path = "pipe.v2.img";
    ASSERT_TRUE(dlg.Save(nullptr, path, FILTER_IR_IMAGES));
    // The extension is the name's last one: nothing is added twice.
    EXPECT_EQ(path, "/data/pipe.v2.img");
}

TEST(FileDlgTest, SavedNameGetsTheDefaultExtensionUnlessItHasIt)
{
    struct Case {
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"x.jpg", "x.jpg.img"},
        {"SCAN.IMG", "SCAN.IMG"},
        {"scan.img", "scan.img"},
        {"/d.x/scan", "/d.x/scan.img"},
        {"scan.", "scan..img"},
    };
    // The extension compare ignores case, so "SCAN.IMG" is kept. Any other extension is kept and
    // the default is added after it ("x.jpg" → "x.jpg.img"). A dot in a folder name does not
    // count, and a trailing dot is an empty extension, so "scan." becomes "scan..img".
    for (const Case& c : cases) EXPECT_EQ(CFileDlg::WithExtension(c.name, "img"), c.expected) << c.name;
}

TEST(FileDlgTest, ProposalOf260CharactersShowsNoDialog)
{
    qeltest::StrictScript script;
    CFileDlg dlg(false, nullptr);
    // 256 'a's plus ".img" makes 260 characters, and at that length Save returns false with no
    // dialog shown.
    std::string path(256, 'a');
    path += ".img";
    EXPECT_FALSE(dlg.Save(nullptr, path, FILTER_IR_IMAGES));
}

TEST(FileDlgTest, PatternsMoveOnlyWhenOneContainsTheExtension)
{
    // The pattern matching the extension moves to the front and the others keep their order.
    // Nothing moves when no pattern matches, when there is only one, or when the extension is
    // empty.
    EXPECT_EQ(CFileDlg::FrontPattern("*.jpg;*.img;*.bmp", "img"), "*.img;*.jpg;*.bmp");
    EXPECT_EQ(CFileDlg::FrontPattern("*.jpg;*.bmp", "img"), "*.jpg;*.bmp");
    EXPECT_EQ(CFileDlg::FrontPattern("*.img", "img"), "*.img");
    EXPECT_EQ(CFileDlg::FrontPattern("*.jpg;*.img", ""), "*.jpg;*.img");
}

TEST(FileDlgTest, SaveAsProposalsReplaceOnlyTheFileNamesExtension)
{
    struct Case {
        const char* path;
        const char* withFolder;
        const char* fileName;
    };
    // Only the last component's final extension is replaced. Dots in folder names ("run1.2",
    // "data.d") are left alone, both kinds of slash end a folder, "pipe.v2.j" keeps ".v2", and a
    // name with no extension gets one added.
    const Case cases[] = {
        {"D:\\IR\\pipe.img", "D:\\IR\\pipe.img", "pipe.img"},
        {"D:\\IR\\run1.2\\pipe.img", "D:\\IR\\run1.2\\pipe.img", "pipe.img"},
        {"/data/pipe.jpeg", "/data/pipe.img", "pipe.img"},
        {"/data/pipe.v2.j", "/data/pipe.v2.img", "pipe.v2.img"},
        {"/data.d/noext", "/data.d/noext.img", "noext.img"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SaveProposalWithFolder(c.path, "img"), c.withFolder) << c.path;
        EXPECT_EQ(SaveProposalFileName(c.path, "img"), c.fileName) << c.path;
    }
}

}  // namespace
