// The colour-picker button: the popup's geometry and keys, and what the parent is told when
// the user picks, cancels or goes to the colour dialog, by keys and by mouse.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include "ColorPicker.h"
#include "testing/png.h"
#include "testing/support.h"
#include "testing/uitest.h"
#include "win/commdlg.h"
#include "win/text.h"

namespace {

namespace cp = colorpicker;

// Each case checks ComputeLayout against fixed numbers: cells are 18 pixels square with at most
// eight columns, so 3 entries give one row of 54 by 18 and 9 entries give 8 columns by 2 rows, 144
// by 36; with a 13-pixel text the default and custom entries each add a band of 23 pixels, above
// and below the grid.
TEST(ColorPickerLayoutTest, ColumnsRowsAndEntries)
{
    const struct {
        int count;
        bool hasDefault, hasCustom;
        int columns, rows;
        SIZE size;
    } cases[] = {
        {3, false, false, 3, 1, {54, 18}},
        {9, false, false, 8, 2, {144, 36}},
        {40, true, true, 8, 5, {144, 23 + 90 + 23}},
        {40, true, false, 8, 5, {144, 23 + 90}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        // The 60-pixel text is narrower than the 144-pixel grid, so it leaves the width alone;
        // with neither entry there is no text to measure.
        const SIZE text{c.hasDefault || c.hasCustom ? 60 : 0, 13};
        const cp::Layout l = cp::ComputeLayout(c.count, c.hasDefault, c.hasCustom, text);
        EXPECT_EQ(c.columns, l.columns);
        EXPECT_EQ(c.rows, l.rows);
        EXPECT_EQ(c.size.cx, l.size.cx);
        EXPECT_EQ(c.size.cy, l.size.cy);
    }
    // A text wider than the grid widens the popup; the grid stays centred.
    const cp::Layout wide = cp::ComputeLayout(3, true, true, {200, 13});
    // A 200-pixel text makes the popup 210 wide, 10 more than the text, and the 54-pixel grid then
    // starts at (210 - 54) / 2 = 78, just below the 23-pixel default band.
    EXPECT_EQ(210, wide.size.cx);
    EXPECT_EQ((210 - 54) / 2, wide.cells.left);
    EXPECT_EQ(23, wide.cells.top);

    // With 9 entries and both texts the default band covers y 0 to 23, the grid 23 to 59 and the
    // custom band 59 to 82; (20, 42) would be cell 9, which does not exist, and (5, 90) lies below
    // the custom band.
    const cp::Layout l = cp::ComputeLayout(9, true, true, {60, 13});
    const struct {
        POINT pt;
        int entry;
    } hits[] = {
        {{5, 5}, cp::kDefault},  {{1, 24}, 0},          {{143, 24}, 7},  {{1, 42}, 8},
        {{20, 42}, cp::kNone},   {{5, 60}, cp::kCustom}, {{5, 90}, cp::kNone}, {{-1, 30}, cp::kNone},
    };
    // HitTest is given the entry count, so a point in the last grid row past that count answers
    // kNone.
    for (const auto& h : hits) EXPECT_EQ(h.entry, l.HitTest(h.pt, 9)) << h.pt.x << "," << h.pt.y;
    // Entry 9 sits in the second row and second column, so its left edge is one cell width, 18;
    // only the left edge is compared.
    EXPECT_EQ((RECT{18, 23 + 18, 36, 23 + 36}.left), l.Cell(9).left);
}

// Navigate walks the default entry, cells 0 to 39 and the custom entry: from kNone a forward step
// lands on the first entry there is and a backward step on the last; a step before cell 0 lands on
// the default entry, or without it wraps to the last cell; a step past the last row lands on the
// custom entry, or without it wraps to cell 0; the two text entries step straight to each other.
TEST(ColorPickerLayoutTest, Navigation)
{
    const struct {
        int entry, step;
        bool hasDefault, hasCustom;
        int next;
    } cases[] = {
        {cp::kNone, 1, true, true, cp::kDefault},
        {cp::kNone, -1, true, true, cp::kCustom},
        {cp::kDefault, 1, true, true, 0},
        {cp::kDefault, -8, true, true, cp::kCustom},
        {cp::kCustom, -1, true, true, 39},
        {cp::kCustom, 8, true, true, cp::kDefault},
        {0, -1, true, true, cp::kDefault},
        {3, -8, true, true, cp::kDefault},
        {12, -8, true, true, 4},
        {12, 8, true, true, 20},
        {35, 8, true, true, cp::kCustom},
        {39, 1, true, true, cp::kCustom},
        // Entries without a text are passed over.
        {39, 1, false, true, cp::kCustom},
        {cp::kCustom, 1, false, true, 0},
        {0, -1, false, true, 39},
        {39, 1, true, false, 0},
        {cp::kNone, -1, true, false, 39},
        {cp::kNone, 1, false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.entry << " by " << c.step);
        EXPECT_EQ(c.next, cp::Navigate(c.entry, c.step, 40, c.hasDefault, c.hasCustom));
    }
}

TEST(ColorPickerLayoutTest, EntryOfColourShadeAndPlacement)
{
    const auto table = DefaultColorTable();
    ASSERT_EQ(40u, table.size());
    EXPECT_EQ(RGB(165, 42, 0), table[1].color);
    EXPECT_STREQ("Pale green ", table[35].name);
    // EntryOfColor maps the default colour to kDefault, or to kCustom when only the custom entry
    // has a text; a colour missing from the table goes to kCustom, or to kNone when there is no
    // custom entry.
    EXPECT_EQ(cp::kDefault, cp::EntryOfColor(CLR_DEFAULT_COLOR, table, true, true));
    EXPECT_EQ(cp::kCustom, cp::EntryOfColor(CLR_DEFAULT_COLOR, table, false, true));
    EXPECT_EQ(13, cp::EntryOfColor(RGB(0, 0, 255), table, true, true));
    EXPECT_EQ(cp::kCustom, cp::EntryOfColor(RGB(1, 2, 3), table, true, true));
    EXPECT_EQ(cp::kNone, cp::EntryOfColor(RGB(1, 2, 3), table, true, false));

    // ShadeColor mixes 207/256 of the first colour with 48/256 of the second per channel,
    // truncating: red (207 * 240 + 0) / 256 = 194, green 55440 / 256 = 216, blue 60000 / 256 =
    // 234.
    EXPECT_EQ(RGB((207 * 240 + 48 * 0) / 256, (207 * 240 + 48 * 120) / 256, (207 * 240 + 48 * 215) / 256),
              cp::ShadeColor(RGB(240, 240, 240), RGB(0, 120, 215)));

    // PlacePopup puts the 144 by 100 popup 2 pixels right of and 2 below the button's lower-left
    // corner, then pulls it onto the screen: 750 + 2 + 144 would pass 800, so x becomes 800 - 144
    // = 656; -50 + 2 becomes 0; near the bottom 572 + 100 would pass 600, so the popup goes above
    // at 550 - 2 - 100 = 448.
    const RECT screen{0, 0, 800, 600};
    const struct {
        RECT button;
        POINT at;
    } places[] = {
        {{100, 100, 180, 120}, {102, 122}},  // below the lower-left corner
        {{750, 100, 790, 120}, {656, 122}},  // kept inside the right edge
        {{-50, 100, 10, 120}, {0, 122}},     // and the left edge
        {{100, 550, 180, 570}, {102, 548 - 100}},  // above the button near the bottom
    };
    for (const auto& p : places) {
        const POINT at = cp::PlacePopup(p.button, {144, 100}, screen);
        EXPECT_EQ(p.at.x, at.x) << p.button.left;
        EXPECT_EQ(p.at.y, at.y) << p.button.top;
    }
}

// ---- the button in a dialog ------------------------------------------------------------

std::vector<NMCOLORPICKER> g_notes;

// Keeps a copy of every notification from control 310, since lParam only points at the structure
// while the message is handled; answers TRUE to WM_NOTIFY and WM_INITDIALOG and FALSE to
// everything else.
INT_PTR CALLBACK RecordingProc(HWND, UINT message, WPARAM, LPARAM lParam)
{
    if (message == WM_NOTIFY) {
        const auto* nm = reinterpret_cast<const NMCOLORPICKER*>(lParam);
        if (nm->hdr.idFrom == 310) g_notes.push_back(*nm);
        return TRUE;
    }
    return message == WM_INITDIALOG;
}

class ColorPickerButtonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // g_notes is shared by every test, so it is emptied first; the texts set below give the
        // popup both the default and the custom entry, and LayoutNow must measure these same
        // texts.
        g_notes.clear();
        dialog_ = CreateDialogIndirectParamW(nullptr, &kTable, nullptr, &RecordingProc, 0);
        ASSERT_NE(nullptr, dialog_);
        button_ = GetDlgItem(dialog_, 310);
        ASSERT_TRUE(picker_.SubclassWindow(button_));
        picker_.SetDefaultText("Automatic");
        picker_.SetCustomText("More colours...");
    }
    void TearDown() override { DestroyWindow(dialog_); }

    // The keys are only posted, so they wait in the thread's queue until the popup opened by a
    // later BM_CLICK runs its own loop; that is why each test posts its input before sending the
    // click.
    void Keys(std::initializer_list<UINT> keys)
    {
        for (const UINT vk : keys) {
            PostMessageW(button_, WM_KEYDOWN, vk, 0);
            PostMessageW(button_, WM_KEYUP, vk, 0);
        }
    }
    // A point of the button's client area that lies in the popup's entry.
    POINT AtEntry(int entry) const
    {
        RECT rc;
        GetWindowRect(button_, &rc);
        const cp::Layout l = LayoutNow();
        // The popup's origin is worked out as PlacePopup would place it on a 1920 by 1080 screen,
        // and the centre of the entry's rectangle is returned relative to the button's window
        // rectangle, for mouse messages posted to the button.
        const POINT origin = cp::PlacePopup(rc, l.size, {0, 0, 1920, 1080});
        const RECT cell = entry == cp::kDefault ? l.defaultEntry : entry == cp::kCustom ? l.customEntry : l.Cell(entry);
        return {origin.x + (cell.left + cell.right) / 2 - rc.left, origin.y + (cell.top + cell.bottom) / 2 - rc.top};
    }
    cp::Layout LayoutNow() const
    {
        // The texts' extent as the popup measures them.
        const HDC dc = GetDC(nullptr);
        const HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        SIZE a{}, b{}, line{};
        GetTextExtentPoint32W(dc, u"Automatic", 9, &a);
        GetTextExtentPoint32W(dc, u"More colours...", 15, &b);
        GetTextExtentPoint32W(dc, u"Ag", 2, &line);
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
        return cp::ComputeLayout(40, true, true, {std::max(a.cx, b.cx), line.cy});
    }
    std::vector<UINT> Codes() const
    {
        std::vector<UINT> codes;
        for (const NMCOLORPICKER& n : g_notes) codes.push_back(n.hdr.code);
        return codes;
    }

    // One visible button with id 310, the id RecordingProc filters on and SetUp looks up.
    static constexpr DLGCONTROL kControls[] = {
        {310, WC_BUTTONW, 10, 10, 60, 14, u"", 0, WS_VISIBLE | WS_TABSTOP, 0},
    };
    static constexpr DLGTABLE kTable = {1, 200, 120, WS_POPUP, u"", 0, nullptr, 0, kControls, 1};
    HWND dialog_ = nullptr;
    HWND button_ = nullptr;
    // Gives scripted answers to dialogs the picker opens, such as the colour dialog in
    // CustomEntryAsksTheColourDialog.
    qeltest::StrictScript script_;
    CColorPickerBtn picker_;
};

// BM_CLICK opens the popup and returns only after it closes, so the keys posted before it are used
// up by then and every notification has been recorded when the expectations run.
TEST_F(ColorPickerButtonTest, KeysPickACellOrCancel)
{
    ASSERT_EQ(CLR_DEFAULT_COLOR, picker_.GetColor());
    // From the default entry: Right to Black, Right to Brown, Down a row to Orange.
    Keys({VK_RIGHT, VK_RIGHT, VK_DOWN, VK_RETURN});
    SendMessageW(button_, BM_CLICK, 0, 0);
    EXPECT_EQ(RGB(255, 104, 32), picker_.GetColor());
    // CPN_DROPDOWN carries the colour held before the popup opened and CPN_SELCHANGE the new one,
    // sent from the button with its own id.
    EXPECT_EQ((std::vector<UINT>{CPN_DROPDOWN, CPN_SELCHANGE, CPN_CLOSEUP, CPN_SELENDOK}), Codes());
    EXPECT_EQ(CLR_DEFAULT_COLOR, g_notes[0].clr);
    EXPECT_EQ(RGB(255, 104, 32), g_notes[1].clr);
    EXPECT_EQ(310u, g_notes[1].hdr.idFrom);
    EXPECT_EQ(button_, g_notes[1].hdr.hwndFrom);

    // Escape keeps the colour; picking the colour already held changes nothing.
    g_notes.clear();
    // The popup now opens on cell 9; Left moves to cell 8, but without tracking no change is sent,
    // and Escape ends with CPN_SELENDCANCEL.
    Keys({VK_LEFT, VK_ESCAPE});
    SendMessageW(button_, BM_CLICK, 0, 0);
    EXPECT_EQ(RGB(255, 104, 32), picker_.GetColor());
    EXPECT_EQ((std::vector<UINT>{CPN_DROPDOWN, CPN_CLOSEUP, CPN_SELENDCANCEL}), Codes());
    g_notes.clear();
    // Space picks the entry the popup opened on, the colour already held, so CPN_SELENDOK comes
    // without a CPN_SELCHANGE.
    Keys({VK_SPACE});
    SendMessageW(button_, BM_CLICK, 0, 0);
    EXPECT_EQ((std::vector<UINT>{CPN_DROPDOWN, CPN_CLOSEUP, CPN_SELENDOK}), Codes());

    // Up from the first row goes to the default entry: the default colour again.
    g_notes.clear();
    // From cell 9 the first Up reaches cell 1 and the second leaves the top row for the default
    // entry.
    Keys({VK_UP, VK_UP, VK_RETURN});
    SendMessageW(button_, BM_CLICK, 0, 0);
    EXPECT_EQ(CLR_DEFAULT_COLOR, picker_.GetColor());
}

// With tracking every move sends CPN_SELCHANGE with that entry's colour, here cells 14 and 15
// after blue's 13, and Escape sends one more with the colour held before, so the parent can undo
// what it showed.
TEST_F(ColorPickerButtonTest, LiveTrackingRestoresTheColourOnCancel)
{
    picker_.SetTrackSelection(true);
    picker_.SetColor(RGB(0, 0, 255));  // Blue, cell 13
    Keys({VK_RIGHT, VK_RIGHT, VK_ESCAPE});
    SendMessageW(button_, BM_CLICK, 0, 0);
    EXPECT_EQ(RGB(0, 0, 255), picker_.GetColor());
    EXPECT_EQ((std::vector<UINT>{CPN_DROPDOWN, CPN_SELCHANGE, CPN_SELCHANGE, CPN_SELCHANGE, CPN_CLOSEUP,
                                 CPN_SELENDCANCEL}),
              Codes());
    EXPECT_EQ(RGB(123, 123, 192), g_notes[1].clr);
    EXPECT_EQ(RGB(102, 102, 102), g_notes[2].clr);
    EXPECT_EQ(RGB(0, 0, 255), g_notes[3].clr);

    // Chosen while tracking: the colour is already the button's, so no second change.
    g_notes.clear();
    // The popup opens on cell 13 again; Right makes cell 14 the button's colour at once, so Return
    // adds only the close-up and CPN_SELENDOK.
    Keys({VK_RIGHT, VK_RETURN});
    SendMessageW(button_, BM_CLICK, 0, 0);
    EXPECT_EQ(RGB(123, 123, 192), picker_.GetColor());
    EXPECT_EQ((std::vector<UINT>{CPN_DROPDOWN, CPN_SELCHANGE, CPN_CLOSEUP, CPN_SELENDOK}), Codes());
}

TEST_F(ColorPickerButtonTest, CustomEntryAsksTheColourDialog)
{
    picker_.SetColor(RGB(0, 147, 0));
    std::optional<win::ui::ColorRequest> asked;
    // The colour dialog is asked with the current colour and CC_FULLOPEN; when it is cancelled the
    // colour stays, no CPN_SELCHANGE is sent, and the close-up still comes before the end
    // notification.
    script_.chooseColor([&](const win::ui::ColorRequest& r) -> std::optional<COLORREF> {
        asked = r;
        return std::nullopt;  // cancelled
    });
    Keys({VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN});  // 11 -> 19 -> 27 -> 35 -> custom
    SendMessageW(button_, BM_CLICK, 0, 0);
    ASSERT_TRUE(asked.has_value());
    EXPECT_EQ(RGB(0, 147, 0), asked->initial);
    EXPECT_TRUE(asked->flags & CC_FULLOPEN);
    EXPECT_EQ(RGB(0, 147, 0), picker_.GetColor());
    EXPECT_EQ((std::vector<UINT>{CPN_DROPDOWN, CPN_CLOSEUP, CPN_SELENDCANCEL}), Codes());

    g_notes.clear();
    // A colour returned by the dialog becomes the button's with one CPN_SELCHANGE before the
    // close-up.
    script_.chooseColor([](const win::ui::ColorRequest&) -> std::optional<COLORREF> { return RGB(1, 2, 3); });
    Keys({VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN});
    SendMessageW(button_, BM_CLICK, 0, 0);
    EXPECT_EQ(RGB(1, 2, 3), picker_.GetColor());
    EXPECT_EQ((std::vector<UINT>{CPN_DROPDOWN, CPN_SELCHANGE, CPN_CLOSEUP, CPN_SELENDOK}), Codes());
}

TEST_F(ColorPickerButtonTest, MouseOverACellThenClickOrRightClick)
{
    const POINT gold = AtEntry(25);
    // The move puts the mouse on cell 25 and the release over it picks that colour.
    PostMessageW(button_, WM_MOUSEMOVE, 0, MAKELPARAM(gold.x, gold.y));
    PostMessageW(button_, WM_LBUTTONUP, 0, MAKELPARAM(gold.x, gold.y));
    SendMessageW(button_, BM_CLICK, 0, 0);
    EXPECT_EQ(RGB(255, 215, 0), picker_.GetColor());

    g_notes.clear();
    const POINT automatic = AtEntry(cp::kDefault);
    PostMessageW(button_, WM_MOUSEMOVE, 0, MAKELPARAM(automatic.x, automatic.y));
    // A right button press ends the popup with CPN_SELENDCANCEL even over an entry, so the colour
    // from the previous pick stays.
    PostMessageW(button_, WM_RBUTTONDOWN, 0, MAKELPARAM(automatic.x, automatic.y));
    SendMessageW(button_, BM_CLICK, 0, 0);
    EXPECT_EQ(RGB(255, 215, 0), picker_.GetColor());
    EXPECT_EQ(CPN_SELENDCANCEL, Codes().back());

    // A release outside every entry cancels as well.
    g_notes.clear();
    PostMessageW(button_, WM_LBUTTONUP, 0, MAKELPARAM(-500, -500));
    SendMessageW(button_, BM_CLICK, 0, 0);
    EXPECT_EQ(CPN_SELENDCANCEL, Codes().back());
}

TEST_F(ColorPickerButtonTest, QuitEndsThePopupAndIsKeptForTheOuterLoop)
{
    // PostQuitMessage only sets the thread's quit state; the popup's loop ends as a cancel and
    // leaves WM_QUIT for the outer loop, so PeekMessage afterwards still finds it with exit code
    // 7.
    PostQuitMessage(7);
    SendMessageW(button_, BM_CLICK, 0, 0);
    EXPECT_EQ(CPN_SELENDCANCEL, Codes().back());
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(static_cast<UINT>(WM_QUIT), msg.message);
    EXPECT_EQ(7u, msg.wParam);
}

TEST_F(ColorPickerButtonTest, SwatchShowsTheColourOrTheDefaultText)
{
    qeltest::TempDir dir;
    // The dialog is shown so the button paints at all; each UpdateWindow makes the repaint asked
    // for by SetColor or EnableWindow happen before the capture.
    ShowWindow(dialog_, SW_SHOW);
    picker_.SetColor(RGB(0, 0, 255));
    const std::string path = (dir / "picker.png").string();
    UpdateWindow(button_);
    ASSERT_EQ(S_OK, win::WriteWindowPng(button_, win::Utf8ToWide(path).c_str()));
    qeltest::PngPixels png;
    ASSERT_TRUE(qeltest::ReadPng(path, png));
    // The swatch fills the left part; the arrow sits at the right.
    EXPECT_EQ(RGB(0, 0, 255), png.At(png.width / 3, png.height / 2));

    picker_.SetColor(CLR_DEFAULT_COLOR);
    UpdateWindow(button_);
    ASSERT_EQ(S_OK, win::WriteWindowPng(button_, win::Utf8ToWide(path).c_str()));
    ASSERT_TRUE(qeltest::ReadPng(path, png));
    // Setting QEL_KEEP_PNG copies the capture of the default state to that path for inspection.
    if (const char* keep = std::getenv("QEL_KEEP_PNG")) std::filesystem::copy_file(path, keep, std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(RGB(0, 0, 0), png.At(4, png.height / 2));  // the swatch's black border
    bool white = false;
    // The default state must also show at least one white pixel on row 6 between x 7 and half the
    // width.
    for (int x = 7; x < png.width / 2; ++x) white |= png.At(x, 6) == RGB(255, 255, 255);
    EXPECT_TRUE(white);
    EnableWindow(button_, FALSE);
    UpdateWindow(button_);
    ASSERT_EQ(S_OK, win::WriteWindowPng(button_, win::Utf8ToWide(path).c_str()));
    ASSERT_TRUE(qeltest::ReadPng(path, png));
    // A disabled button draws no swatch, so the point that was blue shows the button face colour.
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), png.At(png.width / 3, png.height / 2));  // no swatch
}

}  // namespace
