// Progress bar, up-down control, trackbar, tooltips and image lists: what code sets
// silently, what a user's gesture announces.
#include "DialogTestSupport.h"

using namespace dlgtest;

namespace {

// Control IDs shared by the template rows and by every SendDlgItemMessageW and GetDlgItem lookup
// below, so each value must stay distinct within the dialog.
enum : WORD { kBuddy = 41, kSpin = 42, kSlider = 43, kBar = 44 };

// The edit row comes before the up-down row because UDS_AUTOBUDDY makes the up-down take the
// window just before it in z-order as its buddy. UDS_SETBUDDYINT then writes the position into
// that edit as text, which the up-down test reads back.
const DLGCONTROL kControls[] = {
    {kBuddy, WC_EDITW, 4, 4, 30, 12, nullptr, 0, WS_VISIBLE | WS_BORDER | ES_READONLY, 0},
    {kSpin, UPDOWN_CLASSW, 34, 4, 10, 12, nullptr, 0, WS_VISIBLE | UDS_SETBUDDYINT | UDS_AUTOBUDDY, 0},
    {kSlider, TRACKBAR_CLASSW, 4, 20, 120, 14, nullptr, 0, WS_VISIBLE | WS_TABSTOP, 0},
    {kBar, PROGRESS_CLASSW, 4, 40, 120, 8, nullptr, 0, WS_VISIBLE | PBS_SMOOTH, 0},
};
// The control count is taken from the array itself, so adding or removing a row needs no second
// edit.
const DLGTABLE kTemplate = {800, 130, 52, WS_POPUP, u"", 0, nullptr, 0, kControls,
                            static_cast<UINT>(std::size(kControls))};

class CommonControlTest : public ::testing::Test {
protected:
    // Creates the modeless dialog with NoticeLog::Proc as its procedure and shows it. The log is
    // then cleared, so notices sent while the dialog was created and shown do not count toward any
    // test's expectations. A failed ASSERT here stops the test before it uses a null handle.
    void SetUp() override
    {
        dlg_ = CreateDialogIndirectParamW(nullptr, &kTemplate, nullptr, NoticeLog::Proc, 0);
        ASSERT_NE(dlg_, nullptr);
        ShowWindow(dlg_, SW_SHOW);
        log_.Clear();
    }
    // Destroying the dialog also destroys its child controls, so each test starts from a fresh
    // set.
    void TearDown() override { DestroyWindow(dlg_); }

    NoticeLog log_;
    qeltest::StrictScript script_;
    HWND dlg_ = nullptr;
};

TEST_F(CommonControlTest, UpDownSetInCodeShowsInTheBuddyWithoutAskingAndAPressAsksFirst)
{
    // Both presses below are expected to reach the log, including the one at the top of the range
    // that leaves the value at 5, so a press is announced even when it changes nothing.
    log_.Only({UDN_DELTAPOS});
    SendDlgItemMessageW(dlg_, kSpin, UDM_SETRANGE, 0, MAKELPARAM(5, 1));  // from 1 to 5
    // Setting the position in code puts "5" in the buddy without sending UDN_DELTAPOS, as the
    // empty log right after shows.
    SendDlgItemMessageW(dlg_, kSpin, UDM_SETPOS, 0, MAKELPARAM(5, 0));
    win::ui::Dialog ui(dlg_);
    EXPECT_EQ(ui.text(kBuddy), u"5");
    EXPECT_TRUE(log_.Matches({}));
    ui.spin(kSpin, true);  // already at the top
    ui.spin(kSpin, false);
    EXPECT_EQ(ui.text(kBuddy), u"4");
    // Only the low word is compared because the high word of UDM_GETPOS's result carries an error
    // flag.
    EXPECT_EQ(LOWORD(SendDlgItemMessageW(dlg_, kSpin, UDM_GETPOS, 0, 0)), 4);
    EXPECT_EQ(log_.Log().size(), 2u);
    // A parent that refuses the change keeps the position.
    log_.SetHandler([](HWND hDlg, UINT message, WPARAM, LPARAM lParam) -> std::optional<INT_PTR> {
        // Answering 1 to UDN_DELTAPOS tells the up-down to refuse the change. Every other message
        // returns nullopt and is handled as before.
        if (message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == UDN_DELTAPOS) return Answer(hDlg, 1);
        return std::nullopt;
    });
    ui.spin(kSpin, false);
    EXPECT_EQ(ui.text(kBuddy), u"4");
}

TEST_F(CommonControlTest, TrackbarSetInCodeIsSilentAndADragScrolls)
{
    std::vector<WORD> codes;
    // The trackbar is horizontal, so it reports to its parent through WM_HSCROLL. The low word of
    // wParam is the scroll code, and the codes are kept in arrival order so the sequence can be
    // compared.
    log_.SetHandler([&](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<INT_PTR> {
        if (message == WM_HSCROLL) codes.push_back(LOWORD(wParam));
        return std::nullopt;
    });
    // The range is 0 to 40, with the low word as the minimum and the high word as the maximum.
    SendDlgItemMessageW(dlg_, kSlider, TBM_SETRANGE, TRUE, MAKELPARAM(0, 40));
    SendDlgItemMessageW(dlg_, kSlider, TBM_SETPOS, TRUE, 10);
    EXPECT_TRUE(codes.empty());
    // The expected list holds exactly one TB_THUMBTRACK, so this drag moves the thumb to 30 in a
    // single step before TB_THUMBPOSITION and TB_ENDTRACK.
    win::ui::Dialog(dlg_).drag(kSlider, 30);
    EXPECT_EQ(SendDlgItemMessageW(dlg_, kSlider, TBM_GETPOS, 0, 0), 30);
    EXPECT_EQ(codes, (std::vector<WORD>{TB_THUMBTRACK, TB_THUMBPOSITION, TB_ENDTRACK}));
}

TEST_F(CommonControlTest, ProgressStepsWrapAndRangesAreRead)
{
    const HWND bar = GetDlgItem(dlg_, kBar);
    // The range is 0 to 25 with a step of 10, so the third step crosses the end.
    SendMessageW(bar, PBM_SETRANGE32, 0, 25);
    SendMessageW(bar, PBM_SETSTEP, 10, 0);
    // PBM_STEPIT returns the position before the step. The first two calls give 0 and 10, and the
    // third moves from 20 to 30, which is 5 past the maximum of 25, so the position becomes 5.
    EXPECT_EQ(SendMessageW(bar, PBM_STEPIT, 0, 0), 0);
    EXPECT_EQ(SendMessageW(bar, PBM_STEPIT, 0, 0), 10);
    SendMessageW(bar, PBM_STEPIT, 0, 0);
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 5);  // past the end it starts over
    // PBM_SETPOS returns the old position, which is 5. The value 99 lies outside the range and is
    // clamped to 25.
    EXPECT_EQ(SendMessageW(bar, PBM_SETPOS, 99, 0), 5);
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 25);
    PBRANGE range{};
    // With wParam TRUE, the return value is the low limit, 0 here, while the struct receives both
    // limits.
    EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range)), 0);
    EXPECT_EQ(range.iHigh, 25);
    // None of these calls notifies the parent.
    EXPECT_TRUE(log_.Matches({}));
}

TEST_F(CommonControlTest, TooltipKeepsItsToolTexts)
{
    const HWND tip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP, 0, 0, 0, 0, dlg_, nullptr, nullptr, nullptr);
    ASSERT_NE(tip, nullptr);
    // TTF_IDISHWND makes uId a window handle, here the up-down's. The tool is identified by the
    // pair of hwnd and uId.
    TOOLINFOW info{sizeof(TOOLINFOW), TTF_IDISHWND, dlg_, reinterpret_cast<UINT_PTR>(GetDlgItem(dlg_, kSpin)), {}, nullptr,
                   const_cast<LPWSTR>(u"More"), 0};
    SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    // Only uId and the text change, so the same struct adds a second tool, this one for the
    // slider.
    info.uId = reinterpret_cast<UINT_PTR>(GetDlgItem(dlg_, kSlider));
    info.lpszText = const_cast<LPWSTR>(u"Speed");
    SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    // TTM_UPDATETIPTEXTW finds the tool whose hwnd and uId match, which is the slider's, and
    // replaces its text without adding a tool.
    info.lpszText = const_cast<LPWSTR>(u"Playback speed");
    SendMessageW(tip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
    // The texts are expected in the order the tools were added, with the slider's text replaced.
    EXPECT_EQ(win::ui::ToolTexts(tip), (std::vector<std::u16string>{u"More", u"Playback speed"}));
    // A window that is not a tooltip yields no texts.
    EXPECT_TRUE(win::ui::ToolTexts(dlg_).empty());
    DestroyWindow(tip);
}

// The viewer's value tip: a tool made a tracking tool is placed at a screen point and
// switched on; switching on a tool that does not track does nothing.
TEST_F(CommonControlTest, TrackingTooltipKeepsItsPlaceAndState)
{
    const HWND tip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, 0, 0, 0, 0, 0, dlg_, nullptr, nullptr, nullptr);
    ASSERT_NE(tip, nullptr);
    // uId is the dialog itself, and these first flags do not include TTF_TRACK.
    TOOLINFOW info{sizeof(TOOLINFOW), TTF_IDISHWND | TTF_CENTERTIP, dlg_, reinterpret_cast<UINT_PTR>(dlg_), {}, nullptr,
                   nullptr, 0};
    SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    SendMessageW(tip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&info));
    win::ui::TooltipState state;
    ASSERT_TRUE(win::ui::GetTooltipState(tip, state));
    EXPECT_FALSE(state.tracking);
    // One entry per tool, and there is only one tool so far.
    EXPECT_EQ(state.flags, (std::vector<UINT>{TTF_IDISHWND | TTF_CENTERTIP}));

    info.uFlags = TTF_SUBCLASS | TTF_TRACK | TTF_TRANSPARENT;
    info.lpszText = const_cast<LPWSTR>(u"Sp1:21.5 \u00B0C");
    // TTM_SETTOOLINFOW rewrites the flags and text of the tool that matches hwnd and uId instead
    // of adding one. That is why only one text is listed afterwards.
    SendMessageW(tip, TTM_SETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&info));
    // -15 is packed into the low word as 65521. The expected -15 below shows that the x coordinate
    // is read back as a signed 16-bit value.
    SendMessageW(tip, TTM_TRACKPOSITION, 0, MAKELPARAM(-15, 65));
    SendMessageW(tip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&info));
    // Turning the whole tooltip off leaves tracking on. The checks below, and their reverse after
    // the next two calls, show that the two states are independent.
    SendMessageW(tip, TTM_ACTIVATE, FALSE, 0);
    ASSERT_TRUE(win::ui::GetTooltipState(tip, state));
    EXPECT_TRUE(state.tracking);
    EXPECT_FALSE(state.active);
    EXPECT_EQ(state.position.x, -15);
    EXPECT_EQ(state.position.y, 65);
    EXPECT_EQ(win::ui::ToolTexts(tip), (std::vector<std::u16string>{u"Sp1:21.5 \u00B0C"}));
    SendMessageW(tip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&info));
    SendMessageW(tip, TTM_ACTIVATE, TRUE, 0);
    ASSERT_TRUE(win::ui::GetTooltipState(tip, state));
    EXPECT_FALSE(state.tracking);
    EXPECT_TRUE(state.active);
    // The dialog is not a tooltip, so no state is read.
    EXPECT_FALSE(win::ui::GetTooltipState(dlg_, state));
    DestroyWindow(tip);
}

TEST(ImageListTest, BitmapIsCutIntoImagesOfTheListWidth)
{
    // The list holds 4 x 2 images and starts with room for 2, growing by 2, so adding three images
    // requires it to grow.
    HIMAGELIST list = ImageList_Create(4, 2, ILC_COLOR24 | ILC_MASK, 2, 2);
    ASSERT_NE(list, nullptr);
    // Three images of 4 x 2 side by side: red, green, blue.
    DWORD pixels[2 * 12];
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 12; ++x) pixels[y * 12 + x] = x < 4 ? 0x00FF0000u : x < 8 ? 0x0000FF00u : 0x000000FFu;
    HBITMAP strip = CreateBitmap(12, 2, 1, 32, pixels);
    // The 12-pixel strip is cut at the list width of 4 into three images. The call returns the
    // index of the first one, 0.
    EXPECT_EQ(ImageList_Add(list, strip, nullptr), 0);
    EXPECT_EQ(ImageList_GetImageCount(list), 3);
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP target = CreateCompatibleBitmap(dc, 4, 2);
    HGDIOBJ old = SelectObject(dc, target);
    ASSERT_TRUE(ImageList_Draw(list, 2, dc, 0, 0, ILD_NORMAL));
    // COLORREF is laid out as 0x00BBGGRR. The blue pixel 0x000000FF in the strip therefore reads
    // back as RGB(0, 0, 255), which is 0x00FF0000.
    EXPECT_EQ(GetPixel(dc, 3, 1), RGB(0, 0, 255));
    // Only indices 0 to 2 exist, so drawing index 3 fails.
    EXPECT_FALSE(ImageList_Draw(list, 3, dc, 0, 0, ILD_NORMAL));
    SelectObject(dc, old);
    DeleteObject(target);
    DeleteDC(dc);
    DeleteObject(strip);
    // Removing image 0 leaves the green and blue images, 2 in all.
    EXPECT_TRUE(ImageList_Remove(list, 0));
    EXPECT_EQ(ImageList_GetImageCount(list), 2);
    EXPECT_TRUE(ImageList_Destroy(list));
    // A destroyed list reports no images.
    EXPECT_EQ(ImageList_GetImageCount(list), 0);
}

}  // namespace

namespace {

// A list made with masks keeps the background where the mask is white; one made without
// them, or an image added without a mask, covers its whole square.
TEST(ImageListTest, AMaskLeavesTheBackgroundWhereItIsWhite)
{
    // 2 x 2: red, green over blue, red; the mask hides the top right and bottom left.
    const DWORD image[] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0x00FF0000u};
    const DWORD mask[] = {0x00000000u, 0x00FFFFFFu, 0x00FFFFFFu, 0x00000000u};
    HBITMAP picture = CreateBitmap(2, 2, 1, 32, image);
    HBITMAP hide = CreateBitmap(2, 2, 1, 32, mask);
    // One drawing setup per case. shown holds the four drawn pixels in the same row order as
    // image.
    struct Case {
        const char* name;
        UINT flags;
        HBITMAP mask;
        std::vector<COLORREF> shown;  // row by row
    };
    constexpr COLORREF kGrey = RGB(0x40, 0x40, 0x40);
    const Case cases[] = {
        {"masked", ILC_COLOR24 | ILC_MASK, hide, {RGB(255, 0, 0), kGrey, kGrey, RGB(255, 0, 0)}},
        {"no mask given", ILC_COLOR24 | ILC_MASK, nullptr,
         {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 0, 0)}},
        {"a list without masks", ILC_COLOR24, hide, {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 0, 0)}},
    };
    // Each case draws the 2 x 2 image at (1, 1) on a 4 x 4 grey target, leaving a grey border one
    // pixel wide. The corner checks at (0, 0) and (3, 3) show that nothing is painted outside the
    // square.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HIMAGELIST list = ImageList_Create(2, 2, c.flags, 1, 1);
        ASSERT_EQ(ImageList_Add(list, picture, c.mask), 0);
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP target = CreateCompatibleBitmap(dc, 4, 4);
        HGDIOBJ old = SelectObject(dc, target);
        HBRUSH grey = CreateSolidBrush(kGrey);
        RECT all{0, 0, 4, 4};
        FillRect(dc, &all, grey);
        // FillRect has already painted with the brush, so it can be deleted here.
        DeleteObject(grey);
        ASSERT_TRUE(ImageList_Draw(list, 0, dc, 1, 1, ILD_TRANSPARENT));
        // Reading (1,1), (2,1), (1,2), (2,2) follows the rows of image. For example, in the masked
        // case the white mask at the second and third entries gives grey there.
        EXPECT_EQ((std::vector<COLORREF>{GetPixel(dc, 1, 1), GetPixel(dc, 2, 1), GetPixel(dc, 1, 2), GetPixel(dc, 2, 2)}),
                  c.shown);
        EXPECT_EQ(GetPixel(dc, 0, 0), kGrey);
        EXPECT_EQ(GetPixel(dc, 3, 3), kGrey);
        SelectObject(dc, old);
        DeleteObject(target);
        DeleteDC(dc);
        ImageList_Destroy(list);
    }
    // A mask that is no bitmap adds nothing.
    HIMAGELIST list = ImageList_Create(2, 2, ILC_COLOR24 | ILC_MASK, 1, 1);
    // A handle that is not a bitmap makes the add fail with -1 and leaves the list empty.
    EXPECT_EQ(ImageList_Add(list, picture, reinterpret_cast<HBITMAP>(static_cast<ULONG_PTR>(0x1234))), -1);
    EXPECT_EQ(ImageList_GetImageCount(list), 0);
    ImageList_Destroy(list);
    DeleteObject(picture);
    DeleteObject(hide);
}

}  // namespace

namespace {

TEST(CommonControlsExTest, AListMadeByClassNameAfterTheInitialisationKeepsItsIconSpacing)
{
    // dwSize must equal sizeof exactly, so one byte more is refused, just as a null pointer is.
    INITCOMMONCONTROLSEX wrongSize{sizeof(INITCOMMONCONTROLSEX) + 1, ICC_LISTVIEW_CLASSES};
    EXPECT_FALSE(InitCommonControlsEx(&wrongSize));
    EXPECT_FALSE(InitCommonControlsEx(nullptr));
    INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES};
    ASSERT_TRUE(InitCommonControlsEx(&icc));

    const HWND list = CreateWindowExW(0, WC_LISTVIEWW, u"", WS_VISIBLE | LVS_REPORT, 0, 0, 200, 100, nullptr, nullptr,
                                      nullptr, nullptr);
    ASSERT_NE(nullptr, list);
    // LVM_SETICONSPACING returns the previous spacing. The first call returns whatever was set
    // before it, which is only checked to differ from 40 x 40, and the second returns the 40 x 40
    // set by the first.
    const LRESULT first = SendMessageW(list, LVM_SETICONSPACING, 0, MAKELPARAM(40, 40));
    EXPECT_EQ(MAKELPARAM(40, 40), SendMessageW(list, LVM_SETICONSPACING, 0, MAKELPARAM(50, 60)));
    EXPECT_NE(MAKELPARAM(40, 40), first);
    DestroyWindow(list);
}

}  // namespace
