// clsComDlg over the 8-bit open and save dialogs: the flags and buffers it sets up, and
// what it takes back out of the answer.
#include <gtest/gtest.h>

#include <fstream>

#include "ComDlg.h"
#include "testing/support.h"
#include "testing/uitest.h"
#include "win/commdlg.h"
#include "win/text.h"

namespace {

using win::ui::FileAnswer;
using win::ui::FileRequest;

// Flags on every request in these tests except when the read-only box is shown, which drops
// OFN_HIDEREADONLY.
constexpr DWORD kAlways = OFN_HIDEREADONLY | OFN_EXPLORER | OFN_LONGNAMES;

TEST(ComDlg, FlagsAndBuffersFollowTheMembers)
{
    struct Case {
        const char* what;
        bool save;
        bool multi;
        bool boxVisible;
        bool boxSelected;
        bool restore;
        DWORD exist;
        DWORD flags;
        DWORD buffer;
    };
    const Case cases[] = {
        {"plain open", false, false, false, false, false, 0, kAlways, 261},
        {"multiple selection", false, true, false, false, false, 0, kAlways | OFN_ALLOWMULTISELECT, 13001},
        {"read-only box shown and ticked", false, false, true, true, false, 0,
         OFN_EXPLORER | OFN_LONGNAMES | OFN_READONLY, 261},
        {"keep the current folder", false, false, false, false, true, 0, kAlways | OFN_NOCHANGEDIR, 261},
        {"exist flags", false, false, false, false, false, 6144, kAlways | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST, 261},
        {"save clears multiple selection", true, true, false, false, false, 0,
         kAlways | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT, 261},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clsComDlg dlg;
        dlg.AllowMultiSelect(c.multi);
        dlg.CheckBoxVisible(c.boxVisible);
        dlg.CheckBoxSelected(c.boxSelected);
        dlg.RestoreCurDir(c.restore);
        dlg.ExistFlags(c.exist);
        qeltest::StrictScript script;
        auto step = [&](const FileRequest& r) {
            EXPECT_EQ(r.save, c.save);
            EXPECT_EQ(r.flags, c.flags);
            EXPECT_EQ(r.bufferSize, c.buffer);
            // Cancel makes each Show return false, checked below.
            return FileAnswer::Cancel();
        };
        if (c.save)
            script.saveFile(step);
        else
            script.openFile(step);
        EXPECT_FALSE(c.save ? dlg.ShowSave() : dlg.ShowOpen());
    }
}

TEST(ComDlg, SetsUpTitleFolderNameFilterAndExtension)
{
    clsComDlg dlg;
    dlg.DialogTitle(u"Pick");
    dlg.Directory(u"/srv/t");
    dlg.Filename(u"start.txt");
    dlg.Filter(u"Text (*.txt)|*.txt|All|*.*");
    dlg.FilterIndex(2);
    // The default extension comes out as "tex": leading dot dropped, lower-cased and cut to three
    // characters.
    dlg.Extension(u".TeXTS");
    qeltest::StrictScript script;
    script.openFile([](const FileRequest& r) {
        EXPECT_EQ(r.title, u"Pick");
        EXPECT_EQ(r.initialDir, u"/srv/t");
        EXPECT_EQ(r.file, u"start.txt");
        using Pair = std::pair<std::u16string, std::u16string>;
        EXPECT_EQ(r.filters, (std::vector<Pair>{{u"Text (*.txt)", u"*.txt"}, {u"All", u"*.*"}}));
        EXPECT_EQ(r.filterIndex, 2u);
        EXPECT_EQ(r.defExt, u"tex");
        return FileAnswer::Cancel();
    });
    EXPECT_FALSE(dlg.ShowOpen());
    // Filter() reads back the single description|pattern pair at the 1-based FilterIndex, here the
    // second.
    EXPECT_EQ(dlg.Filter(), u"All|*.*");

    // An array of parts is joined as one list.
    clsComDlg joined;
    // The parts are joined with '|' into one list before indexing, so index 2 picks the second
    // part.
    joined.Filter(std::vector<std::u16string>{u"A|*.a", u"B|*.b"});
    joined.FilterIndex(2);
    EXPECT_EQ(joined.Filter(), u"B|*.b");
}

TEST(ComDlg, AnInitialNameLongerThanAPathIsIgnored)
{
    clsComDlg dlg;
    // 261 characters cannot fit the 261-character buffer with its terminating NUL, so the name is
    // not passed at all; 260 below fits exactly.
    dlg.Filename(std::u16string(261, u'n'));
    qeltest::StrictScript script;
    script.openFile([](const FileRequest& r) {
        EXPECT_EQ(r.file, u"");
        return FileAnswer::Cancel();
    });
    EXPECT_FALSE(dlg.ShowOpen());
    clsComDlg fits;
    fits.Filename(std::u16string(260, u'n'));
    script.openFile([](const FileRequest& r) {
        EXPECT_EQ(r.file.size(), 260u);
        return FileAnswer::Cancel();
    });
    EXPECT_FALSE(fits.ShowOpen());
}

TEST(ComDlg, TheChosenFileComesBackWithoutTheTailOfALongerInitialName)
{
    qeltest::TempDir dir;
    clsComDlg dlg;
    // The initial name is longer than the answer, so any characters left in the buffer past the
    // chosen path would show up in Filename.
    dlg.Filename(dir.wide("a-much-longer-initial-name.ksm"));
    qeltest::StrictScript script;
    script.saveFile([&](const FileRequest&) { return FileAnswer::Path(dir.wide("b.ksm")); });
    ASSERT_TRUE(dlg.ShowSave());
    EXPECT_EQ(dlg.Filename(), dir.wide("b.ksm"));
    EXPECT_EQ(dlg.FileTitle(), u"b.ksm");
    // Directory is the folder without its trailing separator; dir.wide("") ends in one, hence the
    // last character dropped.
    EXPECT_EQ(dlg.Directory(), dir.wide("").substr(0, dir.wide("").size() - 1));
    // Extension comes back without its dot.
    EXPECT_EQ(dlg.Extension(), u"ksm");
    EXPECT_EQ(dlg.FileNames(), std::vector<std::u16string>{dir.wide("b.ksm")});
}

TEST(ComDlg, AMultipleSelectionGivesEveryPathAndName)
{
    qeltest::TempDir dir;
    for (const char* name : {"one.img", "two.img"}) std::ofstream(dir / name) << "x";
    clsComDlg dlg;
    dlg.AllowMultiSelect(true);
    dlg.CheckBoxVisible(true);
    qeltest::StrictScript script;
    script.openFile([&](const FileRequest&) {
        FileAnswer answer;
        answer.paths = {dir.wide("one.img"), dir.wide("two.img")};
        return answer;
    });
    ASSERT_TRUE(dlg.ShowOpen());
    const std::u16string folder = win::Utf8ToWide(dir.path().string());
    // With several files the folder and each title come back apart, and every full name is the
    // folder joined to a title with '/'.
    EXPECT_EQ(dlg.Directory(), folder);
    EXPECT_EQ(dlg.FileNames(), (std::vector<std::u16string>{folder + u"/one.img", folder + u"/two.img"}));
    EXPECT_EQ(dlg.FileTitles(), (std::vector<std::u16string>{u"one.img", u"two.img"}));
    // The answer does not tick the read-only box, so the shown box reads back unticked.
    EXPECT_FALSE(dlg.CheckBoxSelected());
}

TEST(ComDlg, ADriveAloneGetsItsBackslash)
{
    clsComDlg dlg;
    qeltest::StrictScript script;
    script.saveFile([](const FileRequest&) { return FileAnswer::Path(u"C:\\report.ksm"); });
    ASSERT_TRUE(dlg.ShowSave());
    // A drive alone keeps its backslash, since "C:" without it names that drive's current folder
    // rather than its root.
    EXPECT_EQ(dlg.Directory(), u"C:\\");
    EXPECT_EQ(dlg.FileTitle(), u"report.ksm");
}

}  // namespace
