// The text comment and voice page against a real SDK object: the list, the Add and Edit
// dialogs, editing in place, and the comments Apply writes.
#include <gtest/gtest.h>

#include "FormulaTestSupport.h"
#include "ImageSettingsSheet.h"
#include "SdkRig.h"
#include "TextCmtPage.h"
#include "win/mci.h"
#include "win/text.h"

namespace {

// The text page's index, used as the start page in Show and in the changed checks.
constexpr int kTextTab = 2;
using Comments = std::vector<std::pair<std::string, std::string>>;

// What the list does once its parent accepts a text.
void SetCell(win::ui::Dialog& page, int row, int column, std::u16string text)
{
    // The text is taken by value, so pszText points at a writable buffer that lives through the
    // synchronous SendMessageW. wParam carries the row and iSubItem the column.
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text.data();
    SendMessageW(page.item(IDC_TC_LIST), LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

class TextCmtPageTest : public ::testing::Test {
protected:
    // Start -1 opens the page with nothing started. The tests pass 0 to start the voice and 1 to
    // start editing the first label. The result is 1 after OK and 0 after Cancel.
    INT_PTR Show(dlgtest::SdkRig& rig, long start = -1)
    {
        return ShowImageSettingsSheet(rig.Unknown(), nullptr, kTextTab, start);
    }
    Comments Held(dlgtest::SdkRig& rig)
    {
        Comments out;
        CComQIPtr<IQelImage> image(rig.Unknown());
        LONG n = 0;
        image->GetNumberOfTextCmts(&n);
        for (LONG i = 0; i < n; ++i) {
            CComBSTR label, value;
            LONG error = 0;
            image->GetTextCmt(i, &label, &value, &error);
            // A BSTR can hold a null m_str for an empty string, so null is read as empty before
            // Length is applied.
            out.emplace_back(win::WideToAnsi(std::u16string(label.m_str ? label.m_str : u"", label.Length())),
                             win::WideToAnsi(std::u16string(value.m_str ? value.m_str : u"", value.Length())));
        }
        return out;
    }

    qeltest::TempDir dir;
    qeltest::StrictScript script;
};

TEST_F(TextCmtPageTest, ShowsTheCommentsAndNoVoiceButtonsWithoutAVoice)
{
    dlgtest::SdkRig rig(Comments{{"Site", "Plant 4"}, {"Unit", "Pump B"}});
    script.sheet([&](win::ui::Sheet& s) {
        win::ui::Dialog page = s.page();
        EXPECT_EQ(page.cell(IDC_TC_LIST, 0, 0), u"Site");
        EXPECT_EQ(page.cell(IDC_TC_LIST, 1, 1), u"Pump B");
        EXPECT_EQ(page.selection(IDC_TC_LIST), 0);
        // With no voice in the image, play, pause and stop all stay disabled while the first row
        // is selected.
        for (int id : {IDC_TC_PLAY, IDC_TC_PAUSE, IDC_TC_STOP}) EXPECT_FALSE(page.enabled(id)) << id;
        EXPECT_TRUE(page.enabled(IDC_TC_EDIT));
        dlgtest::DrawDialog(page.hwnd(), "textcmt-page", dir.path().string());
        s.cancel();
    });
    // Asked to play an image without a voice, the page does nothing.
    EXPECT_EQ(Show(rig, 0), 0);
}

TEST_F(TextCmtPageTest, VoiceButtonsFollowPlayback)
{
    // Twenty silent frames, 2080 bytes, give the image a voice comment the page can play.
    dlgtest::SdkRig rig(Comments{}, dlgtest::SdkRig::Voice{dlgtest::SilentVoice(20)});
    script.sheet([&](win::ui::Sheet& s) {
        win::ui::Dialog page = s.page();
        const auto buttons = [&] {
            return std::vector<bool>{page.enabled(IDC_TC_PLAY), page.enabled(IDC_TC_PAUSE), page.enabled(IDC_TC_STOP)};
        };
        // Started by the voice icon: playing.
        EXPECT_EQ(buttons(), (std::vector<bool>{false, true, true}));
        // The buttons are read in the order play, pause, stop. Pausing enables play and keeps stop
        // enabled.
        page.click(IDC_TC_PAUSE);
        EXPECT_EQ(buttons(), (std::vector<bool>{true, false, true}));
        page.click(IDC_TC_PLAY);
        EXPECT_EQ(buttons(), (std::vector<bool>{false, true, true}));
        // The end of playback.
        SendMessageW(page.hwnd(), MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, 0);
        EXPECT_EQ(buttons(), (std::vector<bool>{true, false, false}));
        s.cancel();
    });
    EXPECT_EQ(Show(rig, 0), 0);
}

TEST_F(TextCmtPageTest, AddRefusesATakenLabelAndOpensAgainWithTheTypedTexts)
{
    dlgtest::SdkRig rig(Comments{{"Site", "Plant 4"}});
    script.sheet([&](win::ui::Sheet& s) {
        win::ui::Dialog page = s.page();
        script.dialog(IDD_TEXTCMT_EDIT, [&](win::ui::Dialog& d) {
            EXPECT_EQ(d.caption(), u"Add Text Comment");
            // The label edit takes at most 63 characters.
            EXPECT_EQ(SendMessageW(d.item(IDC_TE_LABEL), EM_GETLIMITTEXT, 0, 0), 63);
            // Labels are compared without case, so SITE is refused against the held Site, and the
            // dialog comes back with both typed texts.
            d.setText(IDC_TE_LABEL, u"SITE");
            d.setText(IDC_TE_VALUE, u"Hall");
            d.click(IDOK);
        });
        script.messageBox([&](const win::ui::MessageBoxRecord& box) {
            EXPECT_EQ(box.text, u"That label is taken.");
            return IDOK;
        });
        script.dialog(IDD_TEXTCMT_EDIT, [&](win::ui::Dialog& d) {
            EXPECT_EQ(d.text(IDC_TE_LABEL), u"SITE");
            EXPECT_EQ(d.text(IDC_TE_VALUE), u"Hall");
            // An empty label shows its own box and leaves the dialog open, so the same dialog can
            // go on to take Room.
            d.setText(IDC_TE_LABEL, u"");
            script.messageBox([&](const win::ui::MessageBoxRecord& box) {
                EXPECT_EQ(box.text, u"A text comment needs a label.");
                return IDOK;
            });
            d.click(IDOK);
            EXPECT_TRUE(d.isOpen());
            d.setText(IDC_TE_LABEL, u"Room");
            d.click(IDOK);
        });
        page.click(IDC_TC_ADD);
        // The added comment becomes the selected second row and marks the page changed. OK then
        // writes it after the held one.
        EXPECT_EQ(page.selection(IDC_TC_LIST), 1);
        EXPECT_TRUE(s.changed(kTextTab));
        s.ok();
    });
    EXPECT_EQ(Show(rig), 1);
    EXPECT_EQ(Held(rig), (Comments{{"Site", "Plant 4"}, {"Room", "Hall"}}));
}

TEST_F(TextCmtPageTest, EditingInPlaceChecksLabelsOnly)
{
    dlgtest::SdkRig rig(Comments{{"Site", "Plant 4"}, {"Unit", "Pump B"}});
    script.sheet([&](win::ui::Sheet& s) {
        win::ui::Dialog page = s.page();
        // Row 1 is selected first so the in-place edit opens on its label. The edit control has
        // the focus afterwards.
        page.select(IDC_TC_LIST, 1);
        SendMessageW(page.hwnd(), WM_BEGIN_TEXT_EDIT, 0, 0);
        const HWND edit = GetFocus();
        ASSERT_NE(edit, nullptr);
        // An empty label and a taken one are refused; the edit goes on.
        const struct {
            const char16_t* text;
            const char16_t* message;
        } refused[] = {{u"", u"A text comment needs a label."}, {u"site", u"That label is taken."}};
        for (const auto& r : refused) {
            SetWindowTextW(edit, r.text);
            script.messageBox([&](const win::ui::MessageBoxRecord& box) {
                EXPECT_EQ(box.text, r.message);
                return IDOK;
            });
            // Each refused text shows its box and the focus stays in the edit. The lowercase site
            // is refused against Site in row 0.
            SendMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
            EXPECT_EQ(GetFocus(), edit);
        }
        SetWindowTextW(edit, u"Machine");
        SendMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
        EXPECT_EQ(page.cell(IDC_TC_LIST, 1, 0), u"Machine");
        // A value may say what another row's label says: the list asks, and no box shows.
        EXPECT_EQ(SendMessageW(page.hwnd(), WM_INPLACE_END, MAKEWPARAM(1, 1), reinterpret_cast<LPARAM>("Site")), 0);
        // The page only answered the question. The cell text is written here as the list would
        // write it after that answer.
        SetCell(page, 1, 1, u"Site");
        s.ok();
    });
    EXPECT_EQ(Show(rig), 1);
    EXPECT_EQ(Held(rig), (Comments{{"Site", "Plant 4"}, {"Machine", "Site"}}));
}

TEST_F(TextCmtPageTest, StartParameterOneStartsEditingTheFirstLabel)
{
    dlgtest::SdkRig rig(Comments{{"Site", "Plant 4"}});
    script.sheet([&](win::ui::Sheet& s) {
        win::ui::Dialog page = s.page();
        // With start 1 the sheet opens with an edit control already focused inside the list, on
        // the first row's label.
        const HWND edit = GetFocus();
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(GetParent(edit), page.item(IDC_TC_LIST));
        SetWindowTextW(edit, u"Place");
        SendMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
        s.ok();
    });
    EXPECT_EQ(Show(rig, 1), 1);
    EXPECT_EQ(Held(rig), (Comments{{"Place", "Plant 4"}}));
}

TEST_F(TextCmtPageTest, DeletingEveryRowThenApplyLeavesNoComment)
{
    dlgtest::SdkRig rig(Comments{{"Site", "Plant 4"}, {"Unit", "Pump B"}});
    script.sheet([&](win::ui::Sheet& s) {
        win::ui::Dialog page = s.page();
        // The Delete button removes the selected first row, and the Delete key in the list removes
        // the one left. With no rows, Edit and Delete are disabled.
        page.click(IDC_TC_DELETE);
        EXPECT_EQ(page.cell(IDC_TC_LIST, 0, 0), u"Unit");
        page.key(IDC_TC_LIST, VK_DELETE);
        EXPECT_TRUE(page.items(IDC_TC_LIST).empty());
        EXPECT_FALSE(page.enabled(IDC_TC_EDIT));
        EXPECT_FALSE(page.enabled(IDC_TC_DELETE));
        // Apply writes the empty list to the SDK at once, before the sheet closes.
        s.apply();
        EXPECT_TRUE(Held(rig).empty());
        s.ok();
    });
    EXPECT_EQ(Show(rig), 1);
}

TEST_F(TextCmtPageTest, EditDialogReplacesTheSelectedComment)
{
    dlgtest::SdkRig rig(Comments{{"Site", "Plant 4"}, {"Unit", "Pump B"}});
    script.sheet([&](win::ui::Sheet& s) {
        win::ui::Dialog page = s.page();
        script.dialog(IDD_TEXTCMT_EDIT, [&](win::ui::Dialog& d) {
            EXPECT_EQ(d.caption(), u"Edit Text Comment");
            EXPECT_EQ(d.text(IDC_TE_LABEL), u"Site");
            d.setText(IDC_TE_LABEL, u"Unit");
            d.click(IDOK);
        });
        // Renaming row 0 to Unit, the other row's label, shows a box and leaves the page
        // unchanged.
        script.messageBox(IDOK);
        page.click(IDC_TC_EDIT);
        EXPECT_FALSE(s.changed(kTextTab));
        script.dialog(IDD_TEXTCMT_EDIT, [&](win::ui::Dialog& d) {
            d.setText(IDC_TE_LABEL, u"SITE");  // the same label in other case is its own
            d.setText(IDC_TE_VALUE, u"Plant 5");
            d.click(IDOK);
        });
        // This time SITE is accepted for the same row, and OK writes both the new label and the
        // new value.
        page.click(IDC_TC_EDIT);
        s.ok();
    });
    EXPECT_EQ(Show(rig), 1);
    EXPECT_EQ(Held(rig), (Comments{{"SITE", "Plant 5"}, {"Unit", "Pump B"}}));
}

TEST_F(TextCmtPageTest, TheEditButtonAndF2BothOpenTheEditDialog)
{
    const struct {
        const char* name;
        bool f2;
    } cases[] = {{"button", false}, {"F2 in the list", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dlgtest::SdkRig rig(Comments{{"Site", "Plant 4"}, {"Unit", "Pump B"}});
        script.sheet([&](win::ui::Sheet& s) {
            win::ui::Dialog page = s.page();
            page.select(IDC_TC_LIST, 1);
            script.dialog(IDD_TEXTCMT_EDIT, [&](win::ui::Dialog& d) {
                EXPECT_EQ(d.caption(), u"Edit Text Comment");
                EXPECT_EQ(d.text(IDC_TE_LABEL), u"Unit");
                EXPECT_EQ(d.text(IDC_TE_VALUE), u"Pump B");
                d.setText(IDC_TE_VALUE, u"Pump C");
                d.click(IDOK);
            });
            // F2 goes to the list as its virtual-key code. It must open the same Edit dialog on
            // selected row 1 as the button does.
            if (c.f2)
                page.key(IDC_TC_LIST, 0x71 /* F2 */);
            else
                page.click(IDC_TC_EDIT);
            EXPECT_EQ(script.stepsLeft(), 0u) << "no Edit dialog";
            EXPECT_EQ(page.cell(IDC_TC_LIST, 1, 1), u"Pump C");
            s.ok();
        });
        EXPECT_EQ(Show(rig), 1);
        EXPECT_EQ(Held(rig), (Comments{{"Site", "Plant 4"}, {"Unit", "Pump C"}}));
    }
}

}  // namespace
