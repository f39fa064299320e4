/*
 * Tests how CGraphPage builds a property sheet page and how its sheet behaves once shown. The
 * page's title comes from a string resource, and the page descriptor points straight at an
 * in-memory dialog template. Pages built on one GraphSheetState share it, so the sheet is placed
 * only on its first activation. The sheet is centred on a visible owner, pushed back inside the
 * work area, or centred in the work area when the owner is hidden. A SetModified call during
 * OnInitDialog does not mark the page as changed, but the user's edits do. Each sheet callback
 * runs inside the modal PropertySheetW call and must cancel the sheet so that PropertySheetW
 * returns.
 */
#include <gtest/gtest.h>

#include <string>

#include "GraphPage.h"
#include "testing/uitest.h"
#include "win/module.h"
#include "win/window.h"

namespace {

// The id of the only control, which both templates share through kControls, so typing on either
// page reaches the same id.
constexpr int kEdit = 40;

// One visible, bordered edit control, 100 by 12 dialog units, placed 4 units in from the top-left
// corner.
const DLGCONTROL kControls[] = {
    {kEdit, WC_EDITW, 4, 4, 100, 12, nullptr, 0, WS_VISIBLE | WS_TABSTOP | WS_BORDER, 0},
};
// The two templates differ only in their first field (801 against 802), which gives the sheet two
// separate pages built on the same controls.
const DLGTABLE kFirst = {801, 180, 80, WS_CHILD, u"", 0, nullptr, 0, kControls, 1};
const DLGTABLE kSecond = {802, 180, 80, WS_CHILD, u"", 0, nullptr, 0, kControls, 1};

// A page that fills its edit while it sets itself up and reports edits as changes.
class EditPage final : public CGraphPage {
public:
    using CGraphPage::CGraphPage;
    // Counts calls to OnSetActive; the sheet test expects exactly one per page.
    int activations = 0;

protected:
    void OnInitDialog() override
    {
        SetDlgItemTextW(hwnd_, kEdit, u"20.0");
        SetModified();  // as a change handler would during the set-up: not the user's change
    }
    // Handles only EN_CHANGE from the edit control, so each keystroke marks the page modified.
    // Returning false leaves every other command unhandled.
    bool OnCommand(WORD id, WORD code, HWND) override
    {
        if (id != kEdit || code != EN_CHANGE) return false;
        SetModified();
        return true;
    }
    void OnSetActive() override { ++activations; }
};

// Screen coordinates of the window. If GetWindowRect fails, the rectangle stays zeroed.
RECT WindowRectOf(HWND hwnd)
{
    RECT r{};
    GetWindowRect(hwnd, &r);
    return r;
}

class GraphPageTest : public ::testing::Test {
protected:
    // Loads the library the titles come from, then creates a visible owner window. The
    // RegisterClassW result is ignored, so its failure in later tests, when the class already
    // exists, does not stop them.
    void SetUp() override
    {
        resources_ = LoadLibraryW(u"TavResources.dll");
        ASSERT_TRUE(resources_) << win::LastLoadError();
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"GraphPageOwner";
        RegisterClassW(&wc);
        // A visible 800 by 600 owner at 100,100, which gives the centring test something to centre
        // on.
        owner_ = CreateWindowExW(0, u"GraphPageOwner", u"", WS_VISIBLE, 100, 100, 800, 600, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_TRUE(owner_);
    }
    void TearDown() override
    {
        if (owner_) DestroyWindow(owner_);
        if (resources_) FreeLibrary(resources_);
    }
    // LoadStringW leaves the zeroed buffer empty for an id the library lacks, so Text returns an
    // empty string, and a title is at most 259 characters.
    std::u16string Text(UINT id) const
    {
        WCHAR buffer[260] = {};
        LoadStringW(resources_, id, buffer, 260);
        return buffer;
    }

    qeltest::StrictScript script;
    HMODULE resources_ = nullptr;
    HWND owner_ = nullptr;
};

// For an id the library lacks (59999) the title is simply empty, and no failure is reported.
TEST_F(GraphPageTest, APageTakesItsTitleFromTheLibraryAndAsksForNoHeader)
{
    GraphSheetState state;
    EditPage page(state, resources_, kFirst, 628);
    ASSERT_FALSE(Text(628).empty());
    EXPECT_EQ(Text(628), page.Title());
    const PROPSHEETPAGEW p = page.Page();
    EXPECT_EQ(PSP_DLGINDIRECT | PSP_USETITLE | PSP_HIDEHEADER | PSP_USECALLBACK, p.dwFlags);
    EXPECT_EQ(&kFirst, p.pResource);
    EXPECT_EQ(page.Title(), std::u16string(p.pszTitle));
    EXPECT_NE(nullptr, p.pfnCallback);

    EditPage untitled(state, resources_, kFirst, 59999);
    EXPECT_EQ(u"", untitled.Title());
}

TEST_F(GraphPageTest, TheSheetIsCentredOnceAndOnlyTheUsersEditsMarkAPageChanged)
{
    GraphSheetState state;
    EditPage first(state, resources_, kFirst, 628);
    EditPage second(state, resources_, kSecond, 5151);
    const PROPSHEETPAGEW pages[] = {first.Page(), second.Page()};
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    header.hwndParent = owner_;
    header.pszCaption = u"Settings";
    header.nPages = 2;
    header.ppsp = pages;

    // Runs inside the PropertySheetW call below, after the sheet has been shown. The callback ends
    // with cancel so that the modal call returns.
    script.sheet([&](win::ui::Sheet& s) {
        EXPECT_TRUE(state.centred);
        const RECT sheet = WindowRectOf(s.hwnd());
        const RECT owner = WindowRectOf(owner_);
        // A tolerance of 1 absorbs the rounding of integer halving on both rectangles.
        EXPECT_NEAR((owner.left + owner.right) / 2, (sheet.left + sheet.right) / 2, 1);
        EXPECT_NEAR((owner.top + owner.bottom) / 2, (sheet.top + sheet.bottom) / 2, 1);
        EXPECT_FALSE(s.changed(0));  // the set-up's own SetModified did not count

        // A later activation leaves the sheet where the user put it.
        SetWindowPos(s.hwnd(), nullptr, 3, 4, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        // Activating page 1 for the first time must not move the sheet, because the shared state
        // already records that it has been centred.
        s.selectTab(1);
        EXPECT_EQ(3, WindowRectOf(s.hwnd()).left);
        EXPECT_EQ(4, WindowRectOf(s.hwnd()).top);
        EXPECT_FALSE(s.changed(1));

        // Typing sends EN_CHANGE, which goes through OnCommand and marks only page 1.
        s.page().type(kEdit, u"5");
        EXPECT_TRUE(s.changed(1));
        EXPECT_FALSE(s.changed(0));
        s.cancel();
    });
    PropertySheetW(&header);
    // Both pages are activated once: the first on opening, the second through selectTab. Cancel
    // activates neither again.
    EXPECT_EQ(1, first.activations);
    EXPECT_EQ(1, second.activations);
}

}  // namespace

namespace {

// Where the first activation puts the sheet, for an owner placed (and shown) as given.
RECT SheetPlaceFor(HMODULE resources, HWND owner)
{
    // A fresh state for each call, so the first activation places the sheet again under the
    // owner's current position and visibility.
    GraphSheetState state;
    EditPage page(state, resources, kFirst, 628);
    const PROPSHEETPAGEW pages[] = {page.Page()};
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    header.hwndParent = owner;
    header.pszCaption = u"Settings";
    header.nPages = 1;
    header.ppsp = pages;
    RECT placed{};
    qeltest::StrictScript script;
    script.sheet([&](win::ui::Sheet& s) {
        // Taken in the callback, after the first activation has placed the sheet.
        placed = WindowRectOf(s.hwnd());
        s.cancel();
    });
    PropertySheetW(&header);
    return placed;
}

TEST_F(GraphPageTest, TheSheetStaysInsideTheWorkAreaAndCentresThereWithoutAVisibleOwner)
{
    RECT work{};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));

    // An owner hanging over the bottom-right corner: the sheet is pushed back inside.
    SetWindowPos(owner_, nullptr, work.right - 100, work.bottom - 80, 400, 300, SWP_NOZORDER | SWP_NOACTIVATE);
    const RECT corner = SheetPlaceFor(resources_, owner_);
    EXPECT_EQ(work.right, corner.right);
    EXPECT_EQ(work.bottom, corner.bottom);

    // A hidden owner: the middle of the work area.
    ShowWindow(owner_, SW_HIDE);
    const RECT hidden = SheetPlaceFor(resources_, owner_);
    EXPECT_NEAR((work.left + work.right) / 2, (hidden.left + hidden.right) / 2, 1);
    EXPECT_NEAR((work.top + work.bottom) / 2, (hidden.top + hidden.bottom) / 2, 1);
}

}  // namespace
