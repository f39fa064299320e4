// The wizard's editable list: where an edit begins and what it covers, what ends it and
// what the page is asked, refusals, the Up/Down continuation beyond the list's edges, the
// list's own keys and clicks, and texts kept in UTF-16 through the cell and the edit.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "EditListCtrl.h"
#include "testing/uitest.h"
#include "win/text.h"
#include "win/uiscript.h"

namespace {

constexpr int kList = 226;
constexpr int kOther = 1;
constexpr UINT kVkF2 = 0x71;
constexpr UINT kVkHome = 0x24;
constexpr UINT kVkEnd = 0x23;

struct Done {
    int row;
    int column;
    std::u16string text;
};
struct Navigate {
    int row;
    LPARAM where;
};

// What the page was told and what it answers.
std::vector<Done> g_done;
std::vector<Navigate> g_navigate;
LRESULT g_doneAnswer = 0;
LRESULT g_navigateAnswer = 0;
std::function<void(HWND list)> g_onNavigate;
int g_endNotices = 0;

INT_PTR CALLBACK PageProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_INPLACE_DONE:
        g_done.push_back({static_cast<int>(wParam & 0xFFFF), static_cast<int>(wParam >> 16),
                          reinterpret_cast<const char16_t*>(lParam)});
        SetWindowLongPtrW(dlg, DWLP_MSGRESULT, g_doneAnswer);
        return TRUE;
    case WM_INPLACE_NAVIGATE:
        g_navigate.push_back({static_cast<int>(wParam), lParam});
        if (g_onNavigate) g_onNavigate(GetDlgItem(dlg, kList));
        SetWindowLongPtrW(dlg, DWLP_MSGRESULT, g_navigateAnswer);
        return TRUE;
    case WM_NOTIFY:
        if (reinterpret_cast<const NMHDR*>(lParam)->code == LVN_ENDLABELEDITW) ++g_endNotices;
        return FALSE;
    default:
        return FALSE;
    }
}

class EditListCtrlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_done.clear();
        g_navigate.clear();
        g_doneAnswer = 0;
        g_navigateAnswer = 0;
        g_onNavigate = nullptr;
        g_endNotices = 0;
        page_ = CreateDialogIndirectParamW(nullptr, &kTable, nullptr, &PageProc, 0);
        ASSERT_NE(page_, nullptr);
        ShowWindow(page_, SW_SHOW);
        list_ = GetDlgItem(page_, kList);
        ASSERT_TRUE(ctrl_.SubclassWindow(list_));
        ASSERT_TRUE(ctrl_.CreateEdit());
        edit_ = ctrl_.Edit().GetHwnd();
        ASSERT_NE(edit_, nullptr);
        ASSERT_EQ(ctrl_.InsertColumn(0, u"Name", 150), 0);
        ASSERT_EQ(ctrl_.InsertColumn(1, u"Value", 150), 1);
        ctrl_.SetEditColumn(1);
        Fill({{u"Title", u"Survey"}, {u"Author", u"M\u00fcller"}, {u"Company", u"Wrenlow"}});
    }
    void TearDown() override
    {
        if (IsWindow(page_)) DestroyWindow(page_);
    }

    void Fill(const std::vector<std::pair<std::u16string, std::u16string>>& rows)
    {
        SendMessageW(list_, LVM_DELETEALLITEMS, 0, 0);
        for (size_t r = 0; r < rows.size(); ++r) {
            std::u16string name = rows[r].first, value = rows[r].second;
            LVITEMW item{LVIF_TEXT, static_cast<int>(r), 0, 0, 0, name.data(), 0, 0, 0, 0};
            SendMessageW(list_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
            item.iSubItem = 1;
            item.pszText = value.data();
            SendMessageW(list_, LVM_SETITEMTEXTW, r, reinterpret_cast<LPARAM>(&item));
        }
    }
    void Select(int row) { ctrl_.SelectRow(row); }
    int Selected() const { return ctrl_.SelectedRow(); }
    std::u16string Cell(int row, int column) const { return ctrl_.CellText(row, column); }
    std::u16string EditText() const { return ctrl_.IsEditing() ? ctrl_.Edit().Text() : u"<not editing>"; }
    void Type(std::u16string_view text) { SetWindowTextW(edit_, std::u16string(text).c_str()); }
    void Chars(std::u16string_view text)
    {
        for (char16_t c : text) SendMessageW(edit_, WM_CHAR, c, 0);
    }
    void EditKey(UINT vk) { SendMessageW(edit_, WM_KEYDOWN, vk, 0); }
    void ListKey(UINT vk) { SendMessageW(list_, WM_KEYDOWN, vk, 0); }
    DWORD Caret() const
    {
        DWORD start = 0, end = 0;
        SendMessageW(edit_, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        return end;
    }
    std::pair<DWORD, DWORD> Selection() const
    {
        DWORD start = 0, end = 0;
        SendMessageW(edit_, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        return {start, end};
    }
    RECT InList(HWND child) const
    {
        RECT rc;
        GetWindowRect(child, &rc);
        POINT tl{rc.left, rc.top}, br{rc.right, rc.bottom};
        ScreenToClient(list_, &tl);
        ScreenToClient(list_, &br);
        return {tl.x, tl.y, br.x, br.y};
    }
    LPARAM CellPoint(int row, int column) const
    {
        const RECT rc = ctrl_.CellRect(row, column);
        return MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    }
    void Click(int row, int column)
    {
        const LPARAM at = CellPoint(row, column);
        SendMessageW(list_, WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageW(list_, WM_LBUTTONUP, 0, at);
    }

    static constexpr DLGCONTROL kControls[] = {
        {kList, WC_LISTVIEWW, 5, 5, 120, 80, nullptr, 0,
         WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 0},
        {kOther, WC_BUTTONW, 5, 90, 40, 14, u"OK", 0, WS_VISIBLE | WS_TABSTOP, 0},
    };
    static constexpr DLGTABLE kTable = {212, 170, 110, WS_POPUP, u"", 0, nullptr, 0, kControls, 2};
    HWND page_ = nullptr;
    HWND list_ = nullptr;
    HWND edit_ = nullptr;
    qeltest::StrictScript script_;
    CEditListCtrl ctrl_{2048};
};

TEST_F(EditListCtrlTest, TheEditIsAHiddenEditInPlaceChildWithTheListsFontAndLimit)
{
    char16_t name[32] = {};
    GetClassNameW(edit_, name, 32);
    EXPECT_EQ(std::u16string(name), u"EditInPlace");
    EXPECT_EQ(GetParent(edit_), list_);
    EXPECT_FALSE(IsWindowVisible(edit_));
    const auto style = static_cast<DWORD>(GetWindowLongW(edit_, GWL_STYLE));
    const DWORD wanted = WS_CHILD | WS_CLIPSIBLINGS | WS_BORDER | ES_AUTOHSCROLL | ES_WANTRETURN;
    EXPECT_EQ(style & wanted, wanted);
    EXPECT_EQ(GetWindowLongW(edit_, GWL_EXSTYLE), 0);
    EXPECT_EQ(SendMessageW(edit_, EM_GETLIMITTEXT, 0, 0), 2048);
    EXPECT_EQ(SendMessageW(edit_, WM_GETFONT, 0, 0), SendMessageW(list_, WM_GETFONT, 0, 0));
    EXPECT_EQ(SendMessageW(edit_, WM_GETDLGCODE, 0, 0), static_cast<LRESULT>(DLGC_WANTALLKEYS));
    EXPECT_FALSE(ctrl_.CreateEdit()) << "one edit per list";
}

TEST_F(EditListCtrlTest, AnEditNeedsASelectedRowAndCoversTheValueCell)
{
    EXPECT_FALSE(ctrl_.BeginEdit());  // no row selected
    Select(1);
    ctrl_.SetCurrentColumn(0);
    ASSERT_TRUE(ctrl_.BeginEdit());
    // The fixed edit column wins and becomes the current one.
    EXPECT_EQ(ctrl_.EditCol(), 1);
    EXPECT_EQ(ctrl_.EditRow(), 1);
    EXPECT_EQ(ctrl_.CurrentColumn(), 1);
    EXPECT_EQ(EditText(), u"M\u00fcller");
    EXPECT_EQ(Selection(), (std::pair<DWORD, DWORD>{0, 6}));
    EXPECT_EQ(GetFocus(), edit_);
    EXPECT_TRUE(IsWindowVisible(edit_));
    // The cell's bounds with the left edge one pixel in and the bottom one pixel up.
    RECT cell = ctrl_.CellRect(1, 1);
    const RECT at = InList(edit_);
    EXPECT_EQ(at.left, cell.left + 1);
    EXPECT_EQ(at.top, cell.top);
    EXPECT_EQ(at.right, cell.right);
    EXPECT_EQ(at.bottom, cell.bottom - 1);
    EXPECT_FALSE(ctrl_.BeginEdit()) << "already editing";
}

TEST_F(EditListCtrlTest, WithoutAFixedColumnTheCurrentColumnMustBeFlaggedEditable)
{
    CEditListCtrl other{63};
    const HWND list = CreateWindowExW(0, WC_LISTVIEWW, u"", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL, 0, 120,
                                      200, 80, page_, nullptr, nullptr, nullptr);
    ASSERT_TRUE(other.SubclassWindow(list));
    ASSERT_TRUE(other.CreateEdit());
    EXPECT_EQ(other.EditColumn(), -1);
    other.InsertColumn(0, u"Label", 80, LVCFMT_LEFT, false);
    other.InsertColumn(1, u"Comment", 80, LVCFMT_LEFT, true);
    std::u16string text = u"Sp1";
    LVITEMW item{LVIF_TEXT, 0, 0, 0, 0, text.data(), 0, 0, 0, 0};
    SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    other.SelectRow(0);
    other.SetCurrentColumn(0);
    EXPECT_FALSE(other.BeginEdit());
    other.SetCurrentColumn(5);
    EXPECT_FALSE(other.BeginEdit());
    other.SetCurrentColumn(1);
    EXPECT_TRUE(other.BeginEdit());
    EXPECT_EQ(other.EditCol(), 1);
    other.Cancel();
    DestroyWindow(list);
    EXPECT_FALSE(other.IsEditing());
}

TEST_F(EditListCtrlTest, EnterStoresWhatThePageAcceptsAndEscapeKeepsTheCell)
{
    Select(0);
    ASSERT_TRUE(ctrl_.BeginEdit());
    Type(u"Heat loss survey");
    EditKey(VK_RETURN);
    ASSERT_EQ(g_done.size(), 1u);
    EXPECT_EQ(g_done[0].row, 0);
    EXPECT_EQ(g_done[0].column, 1);
    EXPECT_EQ(g_done[0].text, u"Heat loss survey");
    EXPECT_EQ(Cell(0, 1), u"Heat loss survey");
    EXPECT_FALSE(ctrl_.IsEditing());
    EXPECT_FALSE(IsWindowVisible(edit_));
    EXPECT_EQ(GetFocus(), list_);
    EXPECT_EQ(g_endNotices, 0) << "the end notice is the list's, not the page's";

    // Escape: nothing asked, nothing stored.
    ASSERT_TRUE(ctrl_.BeginEdit());
    Type(u"discarded");
    EditKey(VK_ESCAPE);
    EXPECT_EQ(g_done.size(), 1u);
    EXPECT_EQ(Cell(0, 1), u"Heat loss survey");
    EXPECT_FALSE(ctrl_.IsEditing());
    EXPECT_FALSE(IsWindowVisible(edit_));
    // Enter and Escape do not reach the edit as characters.
    ASSERT_TRUE(ctrl_.BeginEdit());
    SendMessageW(edit_, WM_CHAR, '\r', 0);
    SendMessageW(edit_, WM_CHAR, 0x1B, 0);
    EXPECT_EQ(EditText(), u"Heat loss survey");
}

TEST_F(EditListCtrlTest, ARefusedTextKeepsTheEditOnItsCellUntilCorrectedOrEscaped)
{
    Select(2);
    ASSERT_TRUE(ctrl_.BeginEdit());
    g_doneAnswer = 1;
    Type(u"");
    EditKey(VK_RETURN);
    ASSERT_EQ(g_done.size(), 1u);
    EXPECT_EQ(g_done[0].text, u"");
    EXPECT_TRUE(ctrl_.IsEditing());
    EXPECT_TRUE(IsWindowVisible(edit_));
    EXPECT_EQ(Cell(2, 1), u"Wrenlow");
    EXPECT_EQ(GetFocus(), edit_);
    EXPECT_EQ(Selected(), 2);

    Type(u"VOKR");
    EXPECT_FALSE(ctrl_.Commit());
    EXPECT_EQ(Selection(), (std::pair<DWORD, DWORD>{0, 4}));
    // Leaving the edit commits; refused, it takes the focus back.
    SetFocus(GetDlgItem(page_, kOther));
    EXPECT_EQ(GetFocus(), edit_);
    EXPECT_TRUE(ctrl_.IsEditing());
    EXPECT_EQ(g_done.size(), 3u);

    // Escape gives up: the cell keeps its text.
    EditKey(VK_ESCAPE);
    EXPECT_FALSE(ctrl_.IsEditing());
    EXPECT_EQ(Cell(2, 1), u"Wrenlow");

    g_doneAnswer = 0;
    ASSERT_TRUE(ctrl_.BeginEdit());
    Type(u"VOKR");
    SetFocus(GetDlgItem(page_, kOther));
    EXPECT_FALSE(ctrl_.IsEditing());
    EXPECT_EQ(Cell(2, 1), u"VOKR");
}

TEST_F(EditListCtrlTest, DownAndUpCarryTheEditFromRowToRow)
{
    Select(0);
    ASSERT_TRUE(ctrl_.BeginEdit());
    Type(u"First");
    EditKey(VK_DOWN);
    EXPECT_EQ(Cell(0, 1), u"First");
    ASSERT_TRUE(ctrl_.IsEditing());
    EXPECT_EQ(ctrl_.EditRow(), 1);
    EXPECT_EQ(Selected(), 1);
    EXPECT_EQ(EditText(), u"M\u00fcller");
    EditKey(VK_UP);
    ASSERT_TRUE(ctrl_.IsEditing());
    EXPECT_EQ(ctrl_.EditRow(), 0);
    EXPECT_EQ(EditText(), u"First");
    EXPECT_TRUE(g_navigate.empty());

    // Up on the first row asks the page; left alone, the first row is edited again.
    EditKey(VK_UP);
    ASSERT_EQ(g_navigate.size(), 1u);
    EXPECT_EQ(g_navigate[0].row, 0);
    EXPECT_EQ(g_navigate[0].where, kNavigateUp);
    ASSERT_TRUE(ctrl_.IsEditing());
    EXPECT_EQ(ctrl_.EditRow(), 0);

    // A refused text keeps the edit where it is and asks nothing more.
    g_doneAnswer = 1;
    EditKey(VK_DOWN);
    EXPECT_TRUE(ctrl_.IsEditing());
    EXPECT_EQ(ctrl_.EditRow(), 0);
    EXPECT_EQ(g_navigate.size(), 1u);
    g_doneAnswer = 0;

    // Other keys are the edit's.
    EXPECT_EQ(SendMessageW(list_, WM_INPLACE_KEY, 'A', 0), 0);
    EXPECT_EQ(SendMessageW(list_, WM_INPLACE_KEY, VK_UP, 0), 1);
}

TEST_F(EditListCtrlTest, DownPastTheLastRowGoesOnWhereThePageLeadsOrStays)
{
    Select(2);
    ASSERT_TRUE(ctrl_.BeginEdit());
    EditKey(VK_DOWN);
    ASSERT_EQ(g_navigate.size(), 1u);
    EXPECT_EQ(g_navigate[0].row, 2);
    EXPECT_EQ(g_navigate[0].where, kNavigateDown);
    ASSERT_TRUE(ctrl_.IsEditing());
    EXPECT_EQ(ctrl_.EditRow(), 2);
    EXPECT_EQ(Selected(), 2);

    // The page turns to its next report page: new rows, the first one selected; the
    // editing goes on there.
    g_navigateAnswer = 1;
    g_onNavigate = [this](HWND) {
        Fill({{u"Sp1", u"warm"}, {u"Sp2", u"cold"}});
        Select(0);
    };
    EditKey(VK_DOWN);
    ASSERT_EQ(g_navigate.size(), 2u);
    ASSERT_TRUE(ctrl_.IsEditing());
    EXPECT_EQ(ctrl_.EditRow(), 0);
    EXPECT_EQ(EditText(), u"warm");
    EXPECT_EQ(g_done.back().text, u"Wrenlow") << "the last row was committed first";
}

TEST_F(EditListCtrlTest, TheListsKeysMoveColumnsAndAskAtTheEdges)
{
    Select(0);
    ctrl_.SetEditColumn(-1);
    ctrl_.SetCurrentColumn(0);
    ListKey(VK_RIGHT);
    EXPECT_EQ(ctrl_.CurrentColumn(), 1);
    ListKey(VK_RIGHT);  // at most the last column
    EXPECT_EQ(ctrl_.CurrentColumn(), 1);
    ListKey(VK_LEFT);
    EXPECT_EQ(ctrl_.CurrentColumn(), 0);
    ListKey(VK_LEFT);  // never before the first
    EXPECT_EQ(ctrl_.CurrentColumn(), 0);
    ASSERT_EQ(g_navigate.size(), 4u);
    const LPARAM expected[] = {kNavigateRight, kNavigateRight, kNavigateLeft, kNavigateLeft};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(g_navigate[i].where, expected[i]);
        EXPECT_EQ(g_navigate[i].row, 0);
    }
    g_navigate.clear();

    // Up on the first row asks; Down inside the list moves without asking.
    ListKey(VK_UP);
    ASSERT_EQ(g_navigate.size(), 1u);
    EXPECT_EQ(g_navigate[0].where, kNavigateUp);
    ListKey(VK_DOWN);
    ListKey(VK_DOWN);
    EXPECT_EQ(Selected(), 2);
    EXPECT_EQ(g_navigate.size(), 1u);
    // On the last row the page is asked; its 1 takes the key, its 0 leaves it to the list.
    g_navigateAnswer = 1;
    ListKey(VK_DOWN);
    ASSERT_EQ(g_navigate.size(), 2u);
    EXPECT_EQ(g_navigate[1].row, 2);
    EXPECT_EQ(g_navigate[1].where, kNavigateDown);
    g_navigateAnswer = 1;
    ListKey(VK_UP);  // not on an edge: no question, the list moves
    EXPECT_EQ(Selected(), 1);
    EXPECT_EQ(g_navigate.size(), 2u);

    // F2 edits the selected row.
    ctrl_.SetEditColumn(1);
    ListKey(kVkF2);
    ASSERT_TRUE(ctrl_.IsEditing());
    EXPECT_EQ(EditText(), u"M\u00fcller");
}

TEST_F(EditListCtrlTest, TheCaretKeysStayInsideTheText)
{
    Select(0);
    ASSERT_TRUE(ctrl_.BeginEdit());  // "Survey", all selected
    EditKey(kVkHome);
    EXPECT_EQ(Caret(), 0u);
    EditKey(VK_LEFT);  // at the first character: stays
    EXPECT_EQ(Caret(), 0u);
    EditKey(VK_RIGHT);
    EditKey(VK_RIGHT);
    EXPECT_EQ(Caret(), 2u);
    EditKey(kVkEnd);
    EXPECT_EQ(Caret(), 6u);
    EditKey(VK_RIGHT);  // after the last: stays
    EXPECT_EQ(Caret(), 6u);
    EditKey(VK_LEFT);
    EXPECT_EQ(Caret(), 5u);
    EXPECT_TRUE(ctrl_.IsEditing());
    EXPECT_TRUE(g_done.empty());
}

TEST_F(EditListCtrlTest, ClicksSelectThenEditAndAClickElsewhereCommitsFirst)
{
    Click(2, 1);
    EXPECT_EQ(Selected(), 2);
    EXPECT_FALSE(ctrl_.IsEditing());
    Click(2, 1);
    ASSERT_TRUE(ctrl_.IsEditing());
    EXPECT_EQ(ctrl_.EditRow(), 2);
    Type(u"Zeltrava");

    // Refused: the click is taken, the edit stays on its row with the focus.
    g_doneAnswer = 1;
    Click(0, 1);
    EXPECT_TRUE(ctrl_.IsEditing());
    EXPECT_EQ(Selected(), 2);
    EXPECT_EQ(GetFocus(), edit_);
    g_doneAnswer = 0;
    Click(0, 1);
    EXPECT_FALSE(ctrl_.IsEditing());
    EXPECT_EQ(Cell(2, 1), u"Zeltrava");
    EXPECT_EQ(Selected(), 0);
    // A click on the name of the selected row edits the value: the fixed column.
    Click(0, 0);
    ASSERT_TRUE(ctrl_.IsEditing());
    EXPECT_EQ(ctrl_.EditCol(), 1);
}

TEST_F(EditListCtrlTest, ScrollingAndResizingAColumnEndTheEdit)
{
    win::ui::Dialog page(page_);
    Select(1);
    ASSERT_TRUE(ctrl_.BeginEdit());
    Type(u"Meier");
    g_doneAnswer = 1;
    const RECT before = ctrl_.CellRect(1, 1);
    page.scrollHorizontally(kList, SB_LINERIGHT);
    // Refused: the scroll is taken and the edit stays where it was.
    EXPECT_TRUE(ctrl_.IsEditing());
    EXPECT_EQ(ctrl_.CellRect(1, 1).left, before.left);
    EXPECT_EQ(GetFocus(), edit_);
    g_doneAnswer = 0;
    page.scrollHorizontally(kList, SB_LINERIGHT);
    EXPECT_FALSE(ctrl_.IsEditing());
    EXPECT_EQ(Cell(1, 1), u"Meier");
    EXPECT_LT(ctrl_.CellRect(1, 1).left, before.left);

    ASSERT_TRUE(ctrl_.BeginEdit());
    Type(u"Schulz");
    page.dragDivider(kList, 0, 60);
    EXPECT_FALSE(ctrl_.IsEditing());
    EXPECT_FALSE(IsWindowVisible(edit_));
    EXPECT_EQ(Cell(1, 1), u"Schulz");
}

TEST_F(EditListCtrlTest, TheLimitCountsUtf16UnitsAndTheTwoThousandFortyNinthIsRefused)
{
    Select(0);
    ASSERT_TRUE(ctrl_.BeginEdit());
    SendMessageW(edit_, EM_SETSEL, 0, -1);
    Chars(std::u16string(2049, u'x'));
    EXPECT_EQ(GetWindowTextLengthW(edit_), 2048);
    EditKey(VK_RETURN);
    ASSERT_EQ(g_done.size(), 1u);
    EXPECT_EQ(g_done[0].text, std::u16string(2048, u'x'));
    EXPECT_EQ(Cell(0, 1).size(), 2048u);

    // A character outside the basic plane takes two units of the limit.
    ASSERT_TRUE(ctrl_.BeginEdit());
    SendMessageW(edit_, EM_SETSEL, 0, -1);
    Chars(std::u16string(2046, u'y'));
    Chars(u"\U0001F525");
    EXPECT_EQ(GetWindowTextLengthW(edit_), 2048);
    Chars(u"z");
    EXPECT_EQ(GetWindowTextLengthW(edit_), 2048);
    EditKey(VK_RETURN);
    EXPECT_EQ(g_done.back().text, std::u16string(2046, u'y') + u"\U0001F525");
}

TEST_F(EditListCtrlTest, AnUntouchedTextComesBackUnitForUnit)
{
    // Texts the 8-bit code page cannot hold: Japanese, a Euro sign, a character outside the
    // basic plane; the page gets them back as they were and the cell is left as it was.
    const std::u16string texts[] = {u"\u6e29\u5ea6\u8a08\u6e2c", u"\u20ac 12,50 \u2013 Stra\u00dfe",
                                    u"\U0001F321 warm"};
    for (const std::u16string& text : texts) {
        Fill({{u"Subject", text}});
        Select(0);
        ASSERT_TRUE(ctrl_.BeginEdit());
        EXPECT_EQ(EditText(), text);
        EditKey(VK_RETURN);
        ASSERT_FALSE(g_done.empty());
        EXPECT_EQ(g_done.back().text, text);
        EXPECT_EQ(Cell(0, 1), text);
    }
}

TEST_F(EditListCtrlTest, ACellLongerThanTheLimitIsCutWithoutSplittingACharacter)
{
    // 2047 units, then a character of two: the pair would straddle the limit.
    const std::u16string longer = std::u16string(2047, u'a') + u"\U0001F525" + u"tail";
    Fill({{u"Comments", longer}});
    Select(0);
    ASSERT_TRUE(ctrl_.BeginEdit());
    EXPECT_EQ(EditText(), std::u16string(2047, u'a'));
    EditKey(VK_ESCAPE);
    EXPECT_EQ(Cell(0, 1), longer) << "escaping leaves the long cell alone";

    // Enter on the untouched edit gives the page the whole text, not the part shown.
    ASSERT_TRUE(ctrl_.BeginEdit());
    EditKey(VK_RETURN);
    ASSERT_EQ(g_done.size(), 1u);
    EXPECT_EQ(g_done[0].text, longer);
    EXPECT_EQ(Cell(0, 1), longer);

    // A change stores what the edit holds.
    ASSERT_TRUE(ctrl_.BeginEdit());
    Chars(u"b");
    EditKey(VK_RETURN);
    ASSERT_EQ(g_done.size(), 2u);
    EXPECT_EQ(g_done[1].text, u"b");
    EXPECT_EQ(Cell(0, 1), u"b");
}

TEST_F(EditListCtrlTest, DestroyingTheListEndsTheEditAndItsWindow)
{
    // Even a page that refuses every text lets its list go: the focus leaving with the
    // window does not hold the edit open.
    g_doneAnswer = 1;
    Select(0);
    ASSERT_TRUE(ctrl_.BeginEdit());
    Type(u"never stored");
    DestroyWindow(page_);
    EXPECT_FALSE(IsWindow(edit_));
    EXPECT_FALSE(ctrl_.IsEditing());
    EXPECT_EQ(ctrl_.GetHwnd(), nullptr);
    EXPECT_FALSE(ctrl_.BeginEdit());
}

TEST_F(EditListCtrlTest, AColumnOfWidthMinusOneFitsItsTitle)
{
    const int index = ctrl_.InsertColumn(2, u"Unit", -1);
    ASSERT_EQ(index, 2);
    LVCOLUMNW col{};
    col.mask = LVCF_WIDTH;
    SendMessageW(list_, LVM_GETCOLUMNW, 2, reinterpret_cast<LPARAM>(&col));
    const HDC dc = GetDC(list_);
    const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(list_, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, u"Unit", 4, &size);
    SelectObject(dc, old);
    ReleaseDC(list_, dc);
    EXPECT_EQ(col.cx, size.cx + 15);
}

}  // namespace
