// The graphs' colour button in a page: the notifications a scripted popup gives its owner,
// in order and with their record, by keys and by mouse; track-selection; the colour dialog;
// where the popup opens; the swatch.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "ColorPickerButton.h"
#include "testing/png.h"
#include "testing/support.h"
#include "testing/uitest.h"
#include "win/commdlg.h"
#include "win/text.h"

namespace {

namespace cp = colorpicker;

struct Note {
    UINT code;
    BOOL valid;
    COLORREF color;
    UINT_PTR id;
    HWND from;
};

std::vector<Note> g_notes;
std::vector<RECT> g_popupRects;  // the popup's place at each selection change
std::string g_popupPng;          // where to picture the popup at a selection change, if set

INT_PTR CALLBACK PageProc(HWND, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT reflected = 0;
    if (ReflectToColorPicker(message, wParam, lParam, reflected)) return TRUE;
    if (message == WM_NOTIFY) {
        // The record as the owner sees it: the validity before the colour.
        const auto* nm = reinterpret_cast<const NMCOLORBUTTON*>(lParam);
        g_notes.push_back({nm->hdr.code, nm->fColorValid, nm->clr, nm->hdr.idFrom, nm->hdr.hwndFrom});
        if (nm->hdr.code == CPN_SELCHANGE && GetCapture()) {
            RECT rc{};
            GetWindowRect(GetCapture(), &rc);
            g_popupRects.push_back(rc);
            if (!g_popupPng.empty()) {
                UpdateWindow(GetCapture());
                win::WriteWindowPng(GetCapture(), win::Utf8ToWide(g_popupPng).c_str());
            }
        }
        return TRUE;
    }
    return message == WM_INITDIALOG;
}

class ColorPickerButtonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_notes.clear();
        g_popupRects.clear();
        g_popupPng.clear();
        page_ = CreateDialogIndirectParamW(nullptr, &kTable, nullptr, &PageProc, 0);
        ASSERT_NE(nullptr, page_);
        button_ = GetDlgItem(page_, 1203);
        ASSERT_TRUE(picker_.SubclassWindow(button_));
        picker_.SetDefaultText(u"Automatic");
        picker_.SetCustomText(u"More colours...");
    }
    void TearDown() override { DestroyWindow(page_); }

    void Keys(std::initializer_list<UINT> keys)
    {
        for (const UINT vk : keys) {
            PostMessageW(button_, WM_KEYDOWN, vk, 0);
            PostMessageW(button_, WM_KEYUP, vk, 0);
        }
    }
    // The click the page reflects back to the button.
    void Click() { SendMessageW(button_, BM_CLICK, 0, 0); }

    std::vector<UINT> Codes() const
    {
        std::vector<UINT> codes;
        for (const Note& n : g_notes) codes.push_back(n.code);
        return codes;
    }
    std::vector<COLORREF> Colours() const
    {
        std::vector<COLORREF> colours;
        for (const Note& n : g_notes) colours.push_back(n.color);
        return colours;
    }

    static constexpr DLGCONTROL kControls[] = {
        {1203, WC_BUTTONW, 10, 10, 60, 14, u"", 0, WS_VISIBLE | WS_TABSTOP, 0},
    };
    static constexpr DLGTABLE kTable = {1, 200, 120, WS_POPUP, u"", 0, nullptr, 0, kControls, 1};
    HWND page_ = nullptr;
    HWND button_ = nullptr;
    qeltest::StrictScript script_;
    CColorPickerBtn picker_;
};

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kBlueGrey = RGB(123, 123, 192);
constexpr COLORREF kGrey40 = RGB(102, 102, 102);
constexpr COLORREF kOrange = RGB(255, 104, 32);
constexpr COLORREF kGold = RGB(255, 215, 0);
constexpr COLORREF kGreen = RGB(0, 147, 0);

TEST_F(ColorPickerButtonTest, KeysPickACellAndTheOwnerHearsEveryStep)
{
    ASSERT_EQ(CLR_DEFAULT_COLOR, picker_.GetColor());
    // From the default entry (the current colour's): Right to Black, Right to Brown, Down a
    // row to Orange.
    Keys({VK_RIGHT, VK_RIGHT, VK_DOWN, VK_RETURN});
    Click();
    EXPECT_EQ(kOrange, picker_.GetColor());
    EXPECT_EQ((std::vector<UINT>{CPN_DROPDOWN, CPN_SELCHANGE, CPN_CLOSEUP, CPN_SELENDOK}), Codes());
    EXPECT_EQ((std::vector<COLORREF>{CLR_DEFAULT_COLOR, kOrange, kOrange, kOrange}), Colours());
    for (const Note& n : g_notes) {
        EXPECT_TRUE(n.valid);
        EXPECT_EQ(1203u, n.id);
        EXPECT_EQ(button_, n.from);
    }
    EXPECT_FALSE(picker_.IsPopupActive());

    // Escape cancels; Enter on the colour already held changes nothing.
    const struct {
        std::initializer_list<UINT> keys;
        COLORREF color;
        std::vector<UINT> codes;
    } cases[] = {
        {{VK_LEFT, VK_ESCAPE}, kOrange, {CPN_DROPDOWN, CPN_CLOSEUP, CPN_SELENDCANCEL}},
        {{VK_SPACE}, kOrange, {CPN_DROPDOWN, CPN_CLOSEUP, CPN_SELENDOK}},
        // Up from the first row reaches the default entry: the default colour again.
        {{VK_UP, VK_UP, VK_RETURN}, CLR_DEFAULT_COLOR, {CPN_DROPDOWN, CPN_SELCHANGE, CPN_CLOSEUP, CPN_SELENDOK}},
        // Left from the default entry reaches the custom entry, Left again the last cell.
        {{VK_LEFT, VK_LEFT, VK_RETURN}, RGB(255, 255, 255),
         {CPN_DROPDOWN, CPN_SELCHANGE, CPN_CLOSEUP, CPN_SELENDOK}},
    };
    for (const auto& c : cases) {
        g_notes.clear();
        Keys(c.keys);
        Click();
        EXPECT_EQ(c.color, picker_.GetColor());
        EXPECT_EQ(c.codes, Codes());
    }
}

TEST_F(ColorPickerButtonTest, EscapeWithTrackSelectionRestoresTheStartingColour)
{
    picker_.SetTrackSelection(true);
    picker_.SetColor(kBlue);  // cell 13
    Keys({VK_RIGHT, VK_RIGHT, VK_ESCAPE});
    Click();
    EXPECT_EQ(kBlue, picker_.GetColor());
    EXPECT_EQ((std::vector<UINT>{CPN_DROPDOWN, CPN_SELCHANGE, CPN_SELCHANGE, CPN_SELCHANGE, CPN_CLOSEUP,
                                 CPN_SELENDCANCEL}),
              Codes());
    EXPECT_EQ((std::vector<COLORREF>{kBlue, kBlueGrey, kGrey40, kBlue, kBlue, kBlue}), Colours());

    // Chosen while tracking: the owner hears the change once more against the colour before.
    g_notes.clear();
    Keys({VK_RIGHT, VK_RETURN});
    Click();
    EXPECT_EQ(kBlueGrey, picker_.GetColor());
    EXPECT_EQ((std::vector<UINT>{CPN_DROPDOWN, CPN_SELCHANGE, CPN_SELCHANGE, CPN_CLOSEUP, CPN_SELENDOK}), Codes());

    // The custom entry tracks nothing: it stands for no colour until the dialog gives one.
    g_notes.clear();
    script_.chooseColor([](const win::ui::ColorRequest&) -> std::optional<COLORREF> { return std::nullopt; });
    Keys({VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN});  // 14 -> 22 -> 30 -> 38 -> custom
    Click();
    EXPECT_EQ(kBlueGrey, picker_.GetColor());
    EXPECT_EQ((std::vector<COLORREF>{kBlueGrey, RGB(128, 0, 128), RGB(72, 0, 72), RGB(230, 230, 250), kBlueGrey,
                                     kBlueGrey, kBlueGrey}),
              Colours());
    EXPECT_EQ(CPN_SELENDCANCEL, Codes().back());
}

TEST_F(ColorPickerButtonTest, CustomEntryAsksTheColourDialog)
{
    picker_.SetColor(kGreen);  // cell 11
    std::optional<win::ui::ColorRequest> asked;
    script_.chooseColor([&](const win::ui::ColorRequest& r) -> std::optional<COLORREF> {
        asked = r;
        return std::nullopt;  // cancelled
    });
    Keys({VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN});  // 11 -> 19 -> 27 -> 35 -> custom
    Click();
    ASSERT_TRUE(asked.has_value());
    EXPECT_EQ(kGreen, asked->initial);
    EXPECT_TRUE(asked->flags & CC_FULLOPEN);
    EXPECT_TRUE(asked->flags & CC_ANYCOLOR);
    EXPECT_EQ(kGreen, picker_.GetColor());
    EXPECT_EQ((std::vector<UINT>{CPN_DROPDOWN, CPN_CLOSEUP, CPN_SELENDCANCEL}), Codes());

    g_notes.clear();
    script_.chooseColor([](const win::ui::ColorRequest&) -> std::optional<COLORREF> { return RGB(1, 2, 3); });
    Keys({VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN});
    Click();
    EXPECT_EQ(RGB(1, 2, 3), picker_.GetColor());
    EXPECT_EQ((std::vector<UINT>{CPN_DROPDOWN, CPN_SELCHANGE, CPN_CLOSEUP, CPN_SELENDOK}), Codes());

    // A colour of no cell starts on the custom entry: Enter goes straight to the dialog,
    // which starts from that colour.
    g_notes.clear();
    script_.chooseColor([&](const win::ui::ColorRequest& r) -> std::optional<COLORREF> {
        asked = r;
        return RGB(9, 9, 9);
    });
    Keys({VK_RETURN});
    Click();
    EXPECT_EQ(RGB(1, 2, 3), asked->initial);
    EXPECT_EQ(RGB(9, 9, 9), picker_.GetColor());
}

TEST_F(ColorPickerButtonTest, WithoutTextsTheKeysStayInTheGrid)
{
    picker_.SetDefaultText(u"");
    picker_.SetCustomText(u"");
    picker_.SetColor(RGB(1, 2, 3));  // no cell: nothing highlighted
    // Enter with nothing highlighted keeps the colour and still ends with OK.
    Keys({VK_RETURN});
    Click();
    EXPECT_EQ(RGB(1, 2, 3), picker_.GetColor());
    EXPECT_EQ((std::vector<UINT>{CPN_DROPDOWN, CPN_CLOSEUP, CPN_SELENDOK}), Codes());

    // Each popup starts from the colour the one before chose.
    const struct {
        std::initializer_list<UINT> keys;
        COLORREF color;
    } steps[] = {
        {{VK_RIGHT, VK_RETURN}, kBlack},                     // none -> 0
        {{VK_LEFT, VK_RETURN}, RGB(255, 255, 255)},          // before cell 0 lies cell 39
        {{VK_DOWN, VK_RETURN}, kBlack},                      // below the last row, round to 0
        {{VK_UP, VK_UP, VK_RETURN}, RGB(192, 192, 192)},     // 0 -> 39 -> 31
        {{VK_DOWN, VK_RIGHT, VK_RETURN}, kBlack},            // 31 -> 39 -> past the end, round to 0
    };
    for (const auto& step : steps) {
        Keys(step.keys);
        Click();
        EXPECT_EQ(step.color, picker_.GetColor());
    }
}

TEST_F(ColorPickerButtonTest, MouseHighlightsClicksAndCancels)
{
    RECT button;
    GetWindowRect(button_, &button);
    RECT area;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0));
    // The popup's layout as it measures itself, to aim at its cells.
    NONCLIENTMETRICSW ncm{};
    ncm.cbSize = sizeof ncm;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0));
    const HFONT font = CreateFontIndirectW(&ncm.lfMenuFont);
    const HDC dc = GetDC(nullptr);
    const HGDIOBJ old = SelectObject(dc, font);
    SIZE a{}, b{};
    GetTextExtentPoint32W(dc, u"Automatic", 9, &a);
    GetTextExtentPoint32W(dc, u"More colours...", 15, &b);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    DeleteObject(font);
    const cp::Layout l = cp::ComputeLayout(40, true, true, {std::max(a.cx, b.cx), std::max(a.cy, b.cy)},
                                           {GetSystemMetrics(SM_CXEDGE), GetSystemMetrics(SM_CYEDGE)});
    const POINT origin = cp::PlacePopup(button, l.size, area, 0);
    auto at = [&](int entry) {
        const RECT cell = entry == cp::kDefault ? l.defaultEntry : entry == cp::kCustom ? l.customEntry : l.Cell(entry);
        const POINT pt{origin.x + (cell.left + cell.right) / 2 - button.left,
                       origin.y + (cell.top + cell.bottom) / 2 - button.top};
        return MAKELPARAM(pt.x, pt.y);
    };

    picker_.SetTrackSelection(true);
    PostMessageW(button_, WM_MOUSEMOVE, 0, at(24));  // Pink
    PostMessageW(button_, WM_MOUSEMOVE, 0, at(25));  // Gold
    PostMessageW(button_, WM_LBUTTONUP, 0, at(25));
    Click();
    EXPECT_EQ(kGold, picker_.GetColor());
    EXPECT_EQ((std::vector<UINT>{CPN_DROPDOWN, CPN_SELCHANGE, CPN_SELCHANGE, CPN_SELCHANGE, CPN_CLOSEUP,
                                 CPN_SELENDOK}),
              Codes());
    EXPECT_EQ(RGB(255, 192, 203), g_notes[1].color);
    ASSERT_FALSE(g_popupRects.empty());
    EXPECT_EQ(origin.x, g_popupRects[0].left);
    EXPECT_EQ(origin.y, g_popupRects[0].top);
    EXPECT_EQ(button.bottom, g_popupRects[0].top);  // right below the button

    // The right button cancels and restores; a release outside every entry cancels too.
    g_notes.clear();
    PostMessageW(button_, WM_MOUSEMOVE, 0, at(cp::kDefault));
    PostMessageW(button_, WM_RBUTTONDOWN, 0, at(cp::kDefault));
    Click();
    EXPECT_EQ(kGold, picker_.GetColor());
    EXPECT_EQ((std::vector<COLORREF>{kGold, CLR_DEFAULT_COLOR, kGold, kGold, kGold}), Colours());
    EXPECT_EQ(CPN_SELENDCANCEL, Codes().back());
    g_notes.clear();
    PostMessageW(button_, WM_LBUTTONUP, 0, MAKELPARAM(-500, -500));
    Click();
    EXPECT_EQ(kGold, picker_.GetColor());
    EXPECT_EQ(CPN_SELENDCANCEL, Codes().back());
}

TEST_F(ColorPickerButtonTest, AtTheBottomOfTheScreenThePopupOpensAbove)
{
    RECT area;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0));
    picker_.SetTrackSelection(true);
    // Once where it fits below, to learn the popup's size.
    Keys({VK_RIGHT, VK_ESCAPE});
    Click();
    ASSERT_EQ(1u, g_popupRects.size());
    const int height = g_popupRects[0].bottom - g_popupRects[0].top;
    const int width = g_popupRects[0].right - g_popupRects[0].left;
    EXPECT_GT(height, 90);

    // The page moved until the popup would pass the work area's bottom by 10 pixels (not the
    // screen's: the task bar counts) and its right edge too.
    RECT page;
    GetWindowRect(page_, &page);
    RECT button;
    GetWindowRect(button_, &button);
    const int dx = area.right - width / 2 - button.left;
    const int dy = area.bottom - height + 10 - button.bottom;
    MoveWindow(page_, page.left + dx, page.top + dy, page.right - page.left, page.bottom - page.top, FALSE);
    GetWindowRect(button_, &button);
    g_popupRects.clear();
    Keys({VK_RIGHT, VK_ESCAPE});
    Click();
    ASSERT_EQ(1u, g_popupRects.size());
    const RECT popup = g_popupRects[0];
    EXPECT_EQ(button.top - height, popup.top);  // above the button
    EXPECT_EQ(button.top, popup.bottom);
    EXPECT_EQ(area.right - width, popup.left);  // kept inside the right edge

    // 10 pixels higher it fits below again.
    MoveWindow(page_, page.left + dx, page.top + dy - 10, page.right - page.left, page.bottom - page.top, FALSE);
    GetWindowRect(button_, &button);
    g_popupRects.clear();
    Keys({VK_RIGHT, VK_ESCAPE});
    Click();
    ASSERT_EQ(1u, g_popupRects.size());
    EXPECT_EQ(button.bottom, g_popupRects[0].top);
    EXPECT_EQ(area.bottom, g_popupRects[0].bottom);
}

TEST_F(ColorPickerButtonTest, SwatchShowsTheColourOrTheDefaultText)
{
    qeltest::TempDir dir;
    const std::string path = (dir / "button.png").string();
    ShowWindow(page_, SW_SHOW);
    qeltest::PngPixels png;
    auto picture = [&] {
        InvalidateRect(button_, nullptr, TRUE);
        UpdateWindow(button_);
        ASSERT_EQ(S_OK, win::WriteWindowPng(button_, win::Utf8ToWide(path).c_str()));
        ASSERT_TRUE(qeltest::ReadPng(path, png));
    };

    picker_.SetColor(kBlue);
    picture();
    EXPECT_EQ(kBlue, png.At(png.width / 3, png.height / 2));
    // The arrow, black, at the right.
    bool arrow = false;
    for (int x = png.width * 3 / 4; x < png.width; ++x) arrow |= png.At(x, png.height / 2 - 1) == kBlack;
    EXPECT_TRUE(arrow);

    // The default colour without a default text; with one, white behind the text.
    picker_.SetDefaultColor(kGold);
    picker_.SetDefaultText(u"");
    picker_.SetColor(CLR_DEFAULT_COLOR);
    picture();
    EXPECT_EQ(kGold, png.At(png.width / 3, png.height / 2));
    picker_.SetDefaultText(u"Automatic");
    picture();
    bool white = false;
    for (int x = 6; x < png.width / 2; ++x) white |= png.At(x, 6) == RGB(255, 255, 255);
    EXPECT_TRUE(white);

    // Disabled: no swatch, a grey arrow.
    picker_.SetColor(kBlue);
    EnableWindow(button_, FALSE);
    picture();
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), png.At(png.width / 3, png.height / 2));
}

TEST_F(ColorPickerButtonTest, PopupShowsTheHotAndTheChosenCell)
{
    qeltest::TempDir dir;
    g_popupPng = (dir / "popup.png").string();
    picker_.SetDefaultText(u"");
    picker_.SetCustomText(u"");
    picker_.SetTrackSelection(true);
    picker_.SetColor(kBlack);  // cell 0 chosen
    Keys({VK_RIGHT, VK_ESCAPE});  // cell 1 hot
    Click();
    qeltest::PngPixels png;
    ASSERT_TRUE(qeltest::ReadPng(g_popupPng, png));
    const int ex = GetSystemMetrics(SM_CXEDGE), ey = GetSystemMetrics(SM_CYEDGE);
    ASSERT_EQ(8 * cp::kCellSize + 2 * ex, png.width);
    ASSERT_EQ(5 * cp::kCellSize + 2 * ey, png.height);
    const COLORREF menu = GetSysColor(COLOR_MENU);
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    auto cell = [&](int i, int dx, int dy) {
        return png.At(ex + (i % 8) * cp::kCellSize + dx, ey + (i / 8) * cp::kCellSize + dy);
    };
    // Hot: the highlight frame, the menu-highlight fill, then the swatch's frame and colour.
    EXPECT_EQ(highlight, cell(1, 0, 0));
    EXPECT_EQ(GetSysColor(COLOR_MENUHILIGHT), cell(1, 1, 1));
    EXPECT_EQ(GetSysColor(COLOR_BTNSHADOW), cell(1, 2, 2));
    EXPECT_EQ(RGB(165, 42, 0), cell(1, 9, 9));
    // Chosen: the frame and the shade of menu and highlight.
    EXPECT_EQ(highlight, cell(0, 0, 0));
    EXPECT_EQ(cp::ShadeColor(menu, highlight), cell(0, 1, 1));
    // Any other: on the menu colour.
    EXPECT_EQ(menu, cell(2, 0, 0));
    EXPECT_EQ(menu, cell(2, 1, 1));
    EXPECT_EQ(GetSysColor(COLOR_BTNSHADOW), cell(2, 2, 2));
    EXPECT_EQ(RGB(255, 255, 255), cell(39, 9, 9));
}

TEST_F(ColorPickerButtonTest, QuitEndsThePopupAndIsKeptForTheOuterLoop)
{
    PostQuitMessage(7);
    Click();
    EXPECT_EQ((std::vector<UINT>{CPN_DROPDOWN, CPN_CLOSEUP, CPN_SELENDCANCEL}), Codes());
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(static_cast<UINT>(WM_QUIT), msg.message);
    EXPECT_EQ(7u, msg.wParam);
}

}  // namespace
