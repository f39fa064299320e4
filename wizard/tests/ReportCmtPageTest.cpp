// The comments page run as a user runs it, by control id: the comments of the IR image
// under the report list's current cell, values edited in place and kept for the report,
// the edit moving on across report rows and columns, and the voice comment played,
// paused, ended by its device's notice and silenced when the user moves on.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "EditListCtrl.h"
#include "FffSynth.h"
#include "InsertImgPage.h"
#include "ReportCmtPage.h"
#include "TemplateBuilder.h"
#include "WizardSheetFixtures.h"
#include "testing/support.h"
#include "testing/uitest.h"
#include "win/text.h"

using namespace wiztest;
using win::ui::Dialog;
using win::ui::Sheet;

namespace {

using CmtTexts = std::vector<std::u16string>;

// MPEG-1 layer III frames of 32 kbit/s at 44.1 kHz, 26 ms of silence each: a voice
// comment of that length.
std::vector<std::uint8_t> SilentVoice(int frames)
{
    constexpr size_t kFrameBytes = 104;
    std::vector<std::uint8_t> bytes(kFrameBytes * static_cast<size_t>(frames), 0);
    for (int i = 0; i < frames; ++i) {
        std::uint8_t* h = bytes.data() + kFrameBytes * static_cast<size_t>(i);
        h[0] = 0xFF;
        h[1] = 0xFB;
        h[2] = 0x10;
        h[3] = 0xC4;
    }
    return bytes;
}

// An image page with two IR places and a photo, a text page between, an image page with
// two IR places: the report list shows a header column, two IR columns and a photo column.
TemplateLayout CmtTemplate()
{
    TemplateLayout t;
    t.name = u"C:/Reports/Comments.dot";
    t.pages = {PageLayout{2, 1, {}}, PageLayout{}, PageLayout{2, 0, {}}};
    return t;
}

constexpr int kHeaderCol = 0;
constexpr int kIr1Col = 1;
constexpr int kIr2Col = 2;
constexpr int kPhotoCol = 3;

class ReportCmtPageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registered_ = wizardtest::RegisterTemplateServers(); }

    void SetUp() override
    {
        ASSERT_TRUE(registered_) << "the SDK could not be registered";
        sheet = std::make_unique<FixtureSheet>(CmtTemplate());
        ASSERT_TRUE(sheet->Sdk());
        plain = Image("plain.fff", {});
        shortVoice = Image("short.fff", SilentVoice(40));
        longVoice = Image("long.fff", SilentVoice(400));
        auto& rows = sheet->ReportList().rows;
        {
            std::vector<std::unique_ptr<CIRImageItem>> items;
            items.push_back(Item(plain, {}, {}, {Cmt(u"Room", u"Lab"), Cmt(u"Note", u"warm")}));
            items.push_back(Item(shortVoice, {}, {}, {Cmt(u"Room", u"Hall")}));
            rows.push_back(Page(0, std::move(items), {u""}));
        }
        rows.push_back(Page(1, {}, {}, 1));
        {
            std::vector<std::unique_ptr<CIRImageItem>> items;
            items.push_back(Item(longVoice, {}, {}, {Cmt(u"Shot", u"7")}));
            items.push_back(Item(dir.wide("gone.fff"), {}, {}, {Cmt(u"Shot", u"8"), Cmt(u"Lens", u"wide")}));
            rows.push_back(Page(2, std::move(items), {}));
        }
    }

    std::u16string Image(const std::string& name, std::vector<std::uint8_t> voice)
    {
        fffsynth::Options options;
        options.comments = {{"Shot", name}};
        options.voice = std::move(voice);
        EXPECT_TRUE(fffsynth::WriteFile((dir / name).string(), fffsynth::BuildFff(options)));
        return dir.wide(name);
    }

    // Next until the comments page shows.
    static Dialog ToComments(Sheet& s)
    {
        for (int i = 0; i < 5 && s.page().templateId() != IDD_WIZ_COMMENTS; ++i) s.next();
        win::ui::PumpMessages();
        return s.page();
    }

    static CmtTexts Column(const Dialog& d, int column)
    {
        CmtTexts out;
        for (size_t row = 0; row < d.items(IDC_CMT_LIST).size(); ++row)
            out.push_back(d.cell(IDC_CMT_LIST, static_cast<int>(row), column));
        return out;
    }
    static std::string Voice(const Dialog& d)
    {
        std::string out;
        for (int id : {IDC_CMT_PLAY, IDC_CMT_PAUSE, IDC_CMT_STOP}) out += d.enabled(id) ? '1' : '0';
        return out;
    }

    void EditValue(Dialog& d, int row)
    {
        d.select(IDC_CMT_LIST, row);
        d.key(IDC_CMT_LIST, VK_F2);
        CEditListCtrl& list = sheet->CommentsPage().CmtList();
        ASSERT_TRUE(list.IsEditing()) << "no edit over comment " << row;
        EXPECT_EQ(row, list.EditRow());
    }

    static inline bool registered_ = false;
    qeltest::TempDir dir;
    std::unique_ptr<FixtureSheet> sheet;
    std::u16string plain, shortVoice, longVoice;
    qeltest::StrictScript script;
};

TEST_F(ReportCmtPageTest, TheCommentsFollowTheCurrentCell)
{
    struct Pick {
        int row;
        int column;
        CmtTexts labels;
        CmtTexts values;
        std::string voice;  // Play, Pause, Stop enabled
    };
    const Pick picks[] = {
        {0, kIr1Col, {u"Room", u"Note"}, {u"Lab", u"warm"}, "000"},  // no voice comment
        {0, kPhotoCol, {}, {}, "000"},                             // a photo cell
        {2, kIr1Col, {u"Shot"}, {u"7"}, "100"},                     // a voice comment
        {1, kIr1Col, {}, {}, "000"},                                // a header row
        {2, kIr2Col, {u"Shot", u"Lens"}, {u"8", u"wide"}, "000"},   // a file that is gone
        {2, kHeaderCol, {}, {}, "000"},
        // The same image again after nothing was shown: its comments come back.
        {2, kIr2Col, {u"Shot", u"Lens"}, {u"8", u"wide"}, "000"},
        {0, kIr2Col, {u"Room"}, {u"Hall"}, "100"},
    };
    script.sheet([&](Sheet& s) {
        Dialog d = ToComments(s);
        // The list starts on its first row and the header column: nothing to show.
        EXPECT_EQ(0, d.selection(IDC_CMT_REPORT_LIST));
        EXPECT_EQ(CmtTexts{}, Column(d, 0));
        EXPECT_EQ("000", Voice(d));
        for (const Pick& pick : picks) {
            SCOPED_TRACE(testing::Message() << "row " << pick.row << " column " << pick.column);
            d.clickCell(IDC_CMT_REPORT_LIST, pick.row, pick.column);
            EXPECT_EQ(pick.labels, Column(d, 0));
            EXPECT_EQ(pick.values, Column(d, 1));
            EXPECT_EQ(pick.voice, Voice(d));
        }
        s.cancel();
    });
    EXPECT_EQ(0, sheet->DoModal(nullptr));
}

// The rows may go while the user is on another page; coming back to an empty list, the
// page holds on to no image of them.
TEST_F(ReportCmtPageTest, ComingBackToAnEmptiedListShowsNothingAndKeepsNoImage)
{
    script.sheet([&](Sheet& s) {
        Dialog d = ToComments(s);
        d.clickCell(IDC_CMT_REPORT_LIST, 0, kIr1Col);
        ASSERT_NE(nullptr, sheet->CommentsPage().CurrentImage());
        s.back();
        sheet->ReportList().RemoveAll();
        s.next();
        d = s.page();
        ASSERT_EQ(IDD_WIZ_COMMENTS, d.templateId());
        EXPECT_EQ(nullptr, sheet->CommentsPage().CurrentImage());
        EXPECT_EQ(CmtTexts{}, Column(d, 0));
        EXPECT_EQ("000", Voice(d));
        s.cancel();
    });
    EXPECT_EQ(0, sheet->DoModal(nullptr));
}

// The image under the current cell replaced on the insert-images page (another file opened
// into the same item): back on this page the new file's comments show, an edit goes into
// them, and its voice comment can be played.
TEST_F(ReportCmtPageTest, AnImageReplacedOnTheInsertPageShowsItsOwnCommentsOnReturn)
{
    script.sheet([&](Sheet& s) {
        Dialog d = ToComments(s);
        d.clickCell(IDC_CMT_REPORT_LIST, 0, kIr1Col);
        const CIRImageItem* shown = sheet->CommentsPage().CurrentImage();
        ASSERT_EQ((CmtTexts{u"Room", u"Note"}), Column(d, 0));
        ASSERT_EQ("000", Voice(d));
        for (int i = 0; i < 5 && s.page().templateId() != IDD_WIZ_INSERT; ++i) s.back();
        Dialog insert = s.page();
        ASSERT_EQ(IDD_WIZ_INSERT, insert.templateId());
        insert.clickCell(IDC_INSERT_REPORT_LIST, 0, kIr1Col);
        insert.click(IDC_INSERT_REPLACE);
        CIRImageItem& replaced = *sheet->ReportList().Row(0)->irImages[0];
        ASSERT_EQ(shown, &replaced) << "the item was not replaced in place";
        ASSERT_EQ(shortVoice, replaced.path);
        CmtTexts labels;
        for (const CTextCmtItem& cmt : replaced.shownCmts) labels.push_back(cmt.label);
        ASSERT_NE((CmtTexts{u"Room", u"Note"}), labels);

        d = ToComments(s);
        EXPECT_EQ(labels, Column(d, 0));
        EXPECT_EQ("100", Voice(d)) << "the new image's voice comment";
        EditValue(d, 0);
        d.typeFocused(u"edited");
        d.keyFocused(VK_RETURN);
        EXPECT_EQ(u"edited", replaced.shownCmts[0].value);
        s.cancel();
    });
    script.openFile([&](const win::ui::FileRequest&) { return win::ui::FileAnswer::Path(shortVoice); });
    script.messageBox(IDNO);
    EXPECT_EQ(0, sheet->DoModal(nullptr));
}

TEST_F(ReportCmtPageTest, AnEditedSecondCommentIsWhatTheReportGetsAfterFinish)
{
    script.sheet([&](Sheet& s) {
        Dialog d = ToComments(s);
        d.clickCell(IDC_CMT_REPORT_LIST, 0, kIr1Col);
        EditValue(d, 1);
        d.typeFocused(u"hot spot near the door");
        d.keyFocused(VK_RETURN);
        EXPECT_EQ((CmtTexts{u"Lab", u"hot spot near the door"}), Column(d, 1));
        // A value takes at most 63 units.
        d.clickCell(IDC_CMT_REPORT_LIST, 2, kIr2Col);
        EditValue(d, 0);
        d.typeFocused(std::u16string(70, u'x'));
        d.keyFocused(VK_RETURN);
        EXPECT_TRUE(sheet->HasUnsavedChanges());
        s.finish();
    });
    EXPECT_EQ(1, sheet->DoModal(nullptr));
    const CReportPageList& list = sheet->ReportList();
    EXPECT_EQ((CTextCmtList{Cmt(u"Room", u"Lab"), Cmt(u"Note", u"hot spot near the door")}),
              list.Row(0)->irImages[0]->shownCmts);
    EXPECT_EQ(std::u16string(63, u'x'), list.Row(2)->irImages[1]->shownCmts[0].value);
    EXPECT_EQ(u"wide", list.Row(2)->irImages[1]->shownCmts[1].value);
}

TEST_F(ReportCmtPageTest, TheEditMovesOnAcrossColumnsAndRowsButNotBeyondTheFirstPage)
{
    script.sheet([&](Sheet& s) {
        Dialog d = ToComments(s);
        CEditListCtrl& cmts = sheet->CommentsPage().CmtList();
        d.clickCell(IDC_CMT_REPORT_LIST, 0, kIr1Col);

        // Up from the first comment of the first page: the edit stays where it is.
        EditValue(d, 0);
        d.keyFocused(VK_UP);
        EXPECT_TRUE(cmts.IsEditing());
        EXPECT_EQ(0, cmts.EditRow());
        EXPECT_EQ(0, d.selection(IDC_CMT_REPORT_LIST));
        EXPECT_EQ((CmtTexts{u"Room", u"Note"}), Column(d, 0));
        d.keyFocused(VK_ESCAPE);

        // Into the next column with the page's own navigation: the second image's comments.
        SendMessageW(d.hwnd(), WM_INPLACE_NAVIGATE, 0, kNavigateRight);
        EXPECT_EQ(kIr2Col, sheet->ReportList().currentColumn);
        EXPECT_EQ((CmtTexts{u"Room"}), Column(d, 0));
        EXPECT_EQ(0, d.selection(IDC_CMT_LIST));

        // Down from the last comment: the next report row, here a header page.
        EXPECT_EQ(1, SendMessageW(d.hwnd(), WM_INPLACE_NAVIGATE, 0, kNavigateDown));
        EXPECT_EQ(1, d.selection(IDC_CMT_REPORT_LIST));
        EXPECT_EQ(CmtTexts{}, Column(d, 0));
        EXPECT_EQ(1, SendMessageW(d.hwnd(), WM_INPLACE_NAVIGATE, 0, kNavigateDown));
        EXPECT_EQ((CmtTexts{u"Shot", u"Lens"}), Column(d, 0));
        // Nothing below the last row, nothing right of the last column.
        EXPECT_EQ(0, SendMessageW(d.hwnd(), WM_INPLACE_NAVIGATE, 0, kNavigateDown));
        EXPECT_EQ(1, SendMessageW(d.hwnd(), WM_INPLACE_NAVIGATE, 0, kNavigateRight));
        EXPECT_EQ(kPhotoCol, sheet->ReportList().currentColumn);
        EXPECT_EQ(0, SendMessageW(d.hwnd(), WM_INPLACE_NAVIGATE, 0, kNavigateRight));
        // Up again: the previous row, its last comment selected.
        d.clickCell(IDC_CMT_REPORT_LIST, 2, kIr1Col);
        EXPECT_EQ(1, SendMessageW(d.hwnd(), WM_INPLACE_NAVIGATE, 0, kNavigateUp));
        EXPECT_EQ(1, d.selection(IDC_CMT_REPORT_LIST));
        s.cancel();
    });
    // The edit that Up ended counts as a change, even with its text as it was.
    script.messageBox(IDNO);
    EXPECT_EQ(0, sheet->DoModal(nullptr));
}

TEST_F(ReportCmtPageTest, PlayPauseResumeAndTheDevicesNoticeEndsPlayback)
{
    script.sheet([&](Sheet& s) {
        Dialog d = ToComments(s);
        CReportCmtPage& page = sheet->CommentsPage();
        d.clickCell(IDC_CMT_REPORT_LIST, 2, kIr1Col);
        ASSERT_EQ("100", Voice(d));
        d.click(IDC_CMT_PLAY);
        EXPECT_EQ("011", Voice(d));
        d.click(IDC_CMT_PAUSE);
        EXPECT_EQ("101", Voice(d));
        EXPECT_TRUE(page.Paused());
        d.click(IDC_CMT_PLAY);  // resumes
        EXPECT_EQ("011", Voice(d));
        EXPECT_FALSE(page.Paused());
        d.click(IDC_CMT_STOP);
        EXPECT_EQ("100", Voice(d));

        // The short comment plays to its end: the device's notice gives Play back.
        d.clickCell(IDC_CMT_REPORT_LIST, 0, kIr2Col);
        ASSERT_EQ("100", Voice(d));
        d.click(IDC_CMT_PLAY);
        EXPECT_EQ("011", Voice(d));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (Voice(d) != "100" && std::chrono::steady_clock::now() < until) {
            win::ui::PumpMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ("100", Voice(d));
        EXPECT_TRUE(page.HasSound());

        // Next while the long comment plays silences it, and the page lets the image go.
        d.clickCell(IDC_CMT_REPORT_LIST, 2, kIr1Col);
        d.click(IDC_CMT_PLAY);
        ASSERT_EQ("011", Voice(d));
        s.next();
        EXPECT_EQ("000", Voice(d));
        EXPECT_FALSE(page.HasSound());
        EXPECT_EQ(nullptr, page.CurrentImage());
        EXPECT_FALSE(page.Paused());
        // The stopped device posts no notice.
        for (int i = 0; i < 20; ++i) win::ui::PumpMessages();
        EXPECT_EQ("000", Voice(d));
        // Back on the page, the same cell's voice comment can be played again.
        s.back();
        ASSERT_EQ(IDD_WIZ_COMMENTS, s.page().templateId());
        EXPECT_EQ("100", Voice(d));
        d.click(IDC_CMT_PLAY);
        EXPECT_EQ("011", Voice(d));
        s.cancel();
    });
    EXPECT_EQ(0, sheet->DoModal(nullptr));
}

}  // namespace
