// The profile lines' editor in a page of its own: its list, the click that selects a row
// and the second click that drops a cell's popup down, what the popups change and tell
// the page, the check boxes, and the cells it draws.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "LineListEditor.h"
#include "testing/png.h"
#include "testing/uitest.h"
#include "win/commdlg.h"
#include "win/module.h"
#include "win/text.h"
#include "win/window.h"

namespace {

// The page: hands every message to the editor first and counts the editor's change notices.
struct Host {
    // Null until SetUp points it at the fixture's editor; while it is null, PageProc answers every
    // message except WM_INITDIALOG with FALSE.
    CLineListEditor* editor = nullptr;
    // Counts only kLineEditorChanged notices that carry this editor's pointer, so each test can
    // check that a change was reported exactly once, or not at all.
    int changes = 0;
};
// The dialog is made with a creation parameter of 0, so the page procedure reaches the fixture
// only through this global, which SetUp sets and TearDown clears.
Host* g_host = nullptr;

// The editor sees each message first; only messages it does not claim are checked for its change
// notice.
INT_PTR CALLBACK PageProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) return TRUE;
    if (!g_host || !g_host->editor) return FALSE;
    LRESULT result = 0;
    if (g_host->editor->ProcessMessage(message, wParam, lParam, result)) {
        // A dialog procedure's return value only says whether the message was handled, so the
        // editor's own result must go into DWLP_MSGRESULT or the list control would never see it.
        SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, result);
        return TRUE;
    }
    // The editor's pointer in wParam tells its notice apart from any other message with the same
    // number.
    if (message == kLineEditorChanged && wParam == reinterpret_cast<WPARAM>(g_host->editor)) {
        ++g_host->changes;
        return TRUE;
    }
    return FALSE;
}

// A visible popup page with an empty title, built from a template in memory so that no dialog
// resource is needed.
constexpr DLGTABLE kPage = {152, 260, 170, WS_POPUP | WS_VISIBLE, u"", 0, nullptr, 0, nullptr, 0};

class LineListEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The resource library supplies what the editor's Create needs and the strings that Text
        // loads.
        resources_ = LoadLibraryW(u"TavResources.dll");
        ASSERT_TRUE(resources_) << win::LastLoadError();
        // Set before CreateDialogIndirectParamW, because the page procedure already runs while the
        // dialog is being made.
        g_host = &host_;
        host_.editor = &editor_;
        // Row 0 is active, black, solid and not reversed; row 1 is inactive, green, dotted and
        // reversed.
        editor_.SetEntries({{1, u"Li1", 0x000000, PS_SOLID, 0}, {0, u"Li2", 0x00FF00, PS_DOT, 1}});
        page_ = CreateDialogIndirectParamW(nullptr, &kPage, nullptr, &PageProc, 0);
        ASSERT_TRUE(page_);
        // Create needs the page to exist, since the list becomes one of the page's items.
        ASSERT_TRUE(editor_.Create(resources_, page_));
        list_ = editor_.List();
    }
    void TearDown() override
    {
        // Destroying the page also destroys the list, which is its child.
        if (page_) DestroyWindow(page_);
        g_host = nullptr;
        if (resources_) FreeLibrary(resources_);
    }
    // LoadStringW leaves the buffer empty for an unknown id, which is why the tests assert that a
    // title is non-empty before comparing it.
    std::u16string Text(UINT id) const
    {
        WCHAR buffer[260] = {};
        LoadStringW(resources_, id, buffer, 260);
        return buffer;
    }
    win::ui::Dialog Page() const { return win::ui::Dialog(page_); }

    qeltest::StrictScript script_;
    HMODULE resources_ = nullptr;
    Host host_;
    CLineListEditor editor_;
    HWND page_ = nullptr;
    HWND list_ = nullptr;
};

TEST_F(LineListEditorTest, TheListShowsTheLinesWithTheirActivityAndTheFourTitledColumns)
{
    ASSERT_EQ(GetDlgItem(page_, CLineListEditor::kListId), list_);
    RECT client{}, list{};
    GetClientRect(page_, &client);
    GetWindowRect(list_, &list);
    POINT origin{0, 0};
    ClientToScreen(page_, &origin);
    // The insets are 15 on each side, and 10 at the top with 20 at the bottom: the width is the
    // client width minus 30, and the height is the client height minus 30.
    EXPECT_EQ(origin.x + 15, list.left);
    EXPECT_EQ(origin.y + 10, list.top);
    EXPECT_EQ(client.right - 30, list.right - list.left);
    EXPECT_EQ(client.bottom - 30, list.bottom - list.top);

    const UINT titles[] = {504, 1474, 2165, 2011};
    const int widths[] = {100, 85, 85, 85};
    for (int c = 0; c < 4; ++c) {
        WCHAR text[64] = {};
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.pszText = text;
        column.cchTextMax = 64;
        ASSERT_TRUE(SendMessageW(list_, LVM_GETCOLUMNW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&column)));
        ASSERT_FALSE(Text(titles[c]).empty());
        EXPECT_EQ(Text(titles[c]), std::u16string(text)) << c;
        EXPECT_EQ(widths[c], column.cx) << c;
    }
    EXPECT_EQ((std::vector<std::u16string>{u"Li1", u"Li2"}), Page().items(CLineListEditor::kListId));
    const auto check = [&](int row) {
        return SendMessageW(list_, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_STATEIMAGEMASK);
    };
    // State image 2 is the checked box, shown for active row 0; image 1 is the unchecked box for
    // row 1.
    EXPECT_EQ(static_cast<LRESULT>(INDEXTOSTATEIMAGEMASK(2)), check(0));
    EXPECT_EQ(static_cast<LRESULT>(INDEXTOSTATEIMAGEMASK(1)), check(1));
    EXPECT_EQ(0, host_.changes);  // filling the list is no change
}

TEST_F(LineListEditorTest, TheFirstClickSelectsTheRowAndOnlyTheSecondOpensThePopup)
{
    // No menu step: a popup opening on the first click would fail the script.
    Page().clickCell(CLineListEditor::kListId, 0, 1);
    EXPECT_EQ(0, editor_.LastRow());
    EXPECT_EQ(0, Page().selection(CLineListEditor::kListId));

    std::optional<win::ui::MenuRequest> shown;
    // This callback runs while the menu is on screen, so it can see the popup in its open state;
    // item 57001 is red, 0x0000FF as a COLORREF.
    script_.menu([&](const win::ui::MenuRequest& request) -> UINT {
        shown = request;
        EXPECT_EQ(CLineListEditor::kOpen, editor_.State(CLineListEditor::kColorPopup));
        return 57001;  // red
    });
    Page().clickCell(CLineListEditor::kListId, 0, 1);
    ASSERT_TRUE(shown);
    // The colour items are 57000 to 57008; 57008 is the one that opens the colour dialog.
    ASSERT_EQ(9u, shown->items.size());
    for (UINT i = 0; i < 9; ++i) {
        EXPECT_EQ(57000 + i, shown->items[i].id);
        EXPECT_TRUE(shown->items[i].ownerDraw);
    }
    EXPECT_EQ(page_, shown->owner);
    // At the cell's bottom-left corner, on the screen.
    RECT cell{};
    // As input, LVM_GETSUBITEMRECT takes the subitem in top and the kind of rectangle in left.
    cell.top = 1;
    cell.left = LVIR_BOUNDS;
    SendMessageW(list_, LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&cell));
    // The popup is placed at the cell's bottom-left corner, converted from the list's client
    // coordinates to screen coordinates.
    POINT corner{cell.left, cell.bottom};
    ClientToScreen(list_, &corner);
    EXPECT_EQ(corner.x, shown->point.x);
    EXPECT_EQ(corner.y, shown->point.y);

    EXPECT_EQ(0x0000FFu, editor_.Entries()[0].color);
    EXPECT_EQ(CLineListEditor::kIdle, editor_.State(CLineListEditor::kColorPopup));
    EXPECT_EQ(1, host_.changes);
}

TEST_F(LineListEditorTest, AClickOnAnotherRowOnlyMovesTheSelection)
{
    Page().clickCell(CLineListEditor::kListId, 0, 2);
    // Row 1 differs from the last row, so this click counts as a first click and only selects.
    Page().clickCell(CLineListEditor::kListId, 1, 2);  // a first click on row 1
    EXPECT_EQ(1, editor_.LastRow());
    // Style items start at 57020 for PS_SOLID (0), so 57024 is 57020 + PS_DASHDOTDOT (4).
    script_.menu(57024);
    Page().clickCell(CLineListEditor::kListId, 1, 2);  // the second one opens its popup
    EXPECT_EQ(PS_DASHDOTDOT, editor_.Entries()[1].style);
    EXPECT_EQ(PS_SOLID, editor_.Entries()[0].style);
}

TEST_F(LineListEditorTest, AClickWhileAPopupWasJustCancelledOnlyResetsIt)
{
    Page().clickCell(CLineListEditor::kListId, 0, 1);
    // An answer of 0 is a dismissed menu, which leaves the popup in its cancelled state.
    script_.menu(0u);  // dismissed
    Page().clickCell(CLineListEditor::kListId, 0, 1);
    EXPECT_EQ(CLineListEditor::kCancelled, editor_.State(CLineListEditor::kColorPopup));
    // The strict script fails if a menu opens here, so this click can only reset the state to
    // idle.
    Page().clickCell(CLineListEditor::kListId, 0, 1);  // no menu: this click closes nothing more
    EXPECT_EQ(CLineListEditor::kIdle, editor_.State(CLineListEditor::kColorPopup));
    script_.menu(57002);
    Page().clickCell(CLineListEditor::kListId, 0, 1);
    EXPECT_EQ(0x00FF00u, editor_.Entries()[0].color);
    // Every scripted step was used: no expected menu went unshown.
    EXPECT_EQ(0u, script_.stepsLeft());
}

TEST_F(LineListEditorTest, ChoosingWhatTheCellHoldsChangesNothing)
{
    Page().clickCell(CLineListEditor::kListId, 0, 1);
    script_.menu(57000);  // black, as it is
    Page().clickCell(CLineListEditor::kListId, 0, 1);
    script_.menu(57020);  // solid, as it is
    Page().clickCell(CLineListEditor::kListId, 0, 2);
    // Direction items are 57032 (reverse) and 57033 (normal).
    script_.menu(57033);  // the second text: normal, as it is
    Page().clickCell(CLineListEditor::kListId, 0, 3);
    EXPECT_EQ(0, host_.changes);
    EXPECT_EQ(0u, editor_.Entries()[0].reversed);
}

TEST_F(LineListEditorTest, TheDirectionPopupOffersTheTwoTextsAndTheFirstReverses)
{
    Page().clickCell(CLineListEditor::kListId, 0, 3);
    script_.menu([&](const win::ui::MenuRequest& request) -> UINT {
        EXPECT_EQ(2u, request.items.size());
        EXPECT_EQ(Text(1464), request.items.at(0).text);
        EXPECT_EQ(Text(1465), request.items.at(1).text);
        EXPECT_FALSE(request.items.at(0).ownerDraw);
        return 57032;
    });
    Page().clickCell(CLineListEditor::kListId, 0, 3);
    EXPECT_EQ(1u, editor_.Entries()[0].reversed);
    EXPECT_EQ(1, host_.changes);
}

TEST_F(LineListEditorTest, MoreColoursOpensTheColourDialogAndTakesItsAnswer)
{
    Page().clickCell(CLineListEditor::kListId, 0, 1);
    script_.menu(57008);
    script_.chooseColor([&](const win::ui::ColorRequest& request) -> std::optional<COLORREF> {
        // The dialog does not start from the cell's colour, which is 0, but from this fixed value.
        EXPECT_EQ(0x00C0BA45u, request.initial);
        EXPECT_EQ(static_cast<DWORD>(CC_RGBINIT | CC_ANYCOLOR), request.flags & (CC_RGBINIT | CC_ANYCOLOR));
        EXPECT_EQ(page_, request.owner);
        return RGB(1, 2, 3);
    });
    Page().clickCell(CLineListEditor::kListId, 0, 1);
    EXPECT_EQ(RGB(1, 2, 3), editor_.Entries()[0].color);
    EXPECT_EQ(1, host_.changes);

    // A cancelled dialog keeps the colour.
    script_.menu(57008);
    // A cancelled dialog returns nullopt; the colour stays and the change count does not rise.
    script_.chooseColor([](const win::ui::ColorRequest&) -> std::optional<COLORREF> { return std::nullopt; });
    Page().clickCell(CLineListEditor::kListId, 0, 1);
    EXPECT_EQ(RGB(1, 2, 3), editor_.Entries()[0].color);
    EXPECT_EQ(1, host_.changes);
}

TEST_F(LineListEditorTest, ACheckBoxSwitchesTheLinesActivity)
{
    // Row 1 starts out inactive, so one toggle makes it active and sends exactly one notice.
    Page().toggleCheck(CLineListEditor::kListId, 1);
    EXPECT_EQ(1u, editor_.Entries()[1].active);
    EXPECT_EQ(1, host_.changes);
    Page().toggleCheck(CLineListEditor::kListId, 0);
    EXPECT_EQ(0u, editor_.Entries()[0].active);
    EXPECT_EQ(2, host_.changes);
}

TEST_F(LineListEditorTest, TheEditorDrawsTheColourAndStyleCellsAndTheSelectedRowsBoxes)
{
    editor_.SetEntries({{1, u"Li1", RGB(200, 0, 0), PS_SOLID, 0}, {1, u"Li2", RGB(0, 0, 200), PS_SOLID, 0}});
    // The list is destroyed and created again so that it is filled from the new entries.
    DestroyWindow(list_);
    ASSERT_TRUE(editor_.Create(resources_, page_));
    list_ = editor_.List();
    // A first click on column 0 only selects the row, so no popup opens and the script needs no
    // step.
    Page().clickCell(CLineListEditor::kListId, 0, 0);  // row 0 holds the selection mark

    const std::string path = ::testing::TempDir() + "line_editor.png";
    UpdateWindow(list_);
    ASSERT_EQ(S_OK, win::WriteWindowPng(list_, win::Utf8ToWide(path).c_str()));
    qeltest::PngPixels png;
    ASSERT_TRUE(qeltest::ReadPng(path, png));
    std::remove(path.c_str());

    const auto cellRect = [&](int row, int column) {
        RECT rc{};
        rc.top = column;
        rc.left = LVIR_BOUNDS;
        SendMessageW(list_, LVM_GETSUBITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&rc));
        return rc;
    };
    // Row 1 is not selected: its colour cell is the colour on white, inset 6 and 2.
    const RECT plain = cellRect(1, 1);
    // The centre shows the colour; left + 3 lies inside the 6-pixel inset, so it stays white.
    EXPECT_EQ(RGB(0, 0, 200), png.At((plain.left + plain.right) / 2, (plain.top + plain.bottom) / 2));
    EXPECT_EQ(RGB(255, 255, 255), png.At(plain.left + 3, (plain.top + plain.bottom) / 2));
    // Row 0 shows a drop-down box: its arrow at the right is black, the colour is inside.
    const RECT boxed = cellRect(0, 1);
    const int boxTop = boxed.top;
    // The arrow's row is 7 pixels below the top of the cell box.
    const int arrowY = boxTop + 8 - 1;
    EXPECT_EQ(RGB(0, 0, 0), png.At(boxed.right - 7, arrowY));
    EXPECT_EQ(RGB(200, 0, 0), png.At(boxed.left + 8, boxTop + 8));
    // The list did not draw its own text into the editor's cells.
    const RECT direction = cellRect(1, 3);
    // This corner would hold the list's own subitem text if the list drew it; the pixel is white
    // because the editor paints the cell itself.
    EXPECT_EQ(RGB(255, 255, 255), png.At(direction.left + 1, direction.bottom - 1));
}

}  // namespace
