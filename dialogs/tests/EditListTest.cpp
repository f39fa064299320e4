// The editable list: where an edit begins, what ends it, what the parent is asked, and how
// keys move the edit between rows and columns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EditList.h"
#include "testing/uitest.h"
#include "win/text.h"

namespace {

// One WM_INPLACE_END as ParentProc saw it: the row from wParam's low word, the column from its
// high word, and the text lParam pointed to.
struct EndAsk {
    int row;
    int column;
    std::string text;
};
// One WM_LIST_EDGE: the row in wParam and the edge code (LE_UP, LE_DOWN, LE_LEFT, LE_RIGHT) in
// lParam.
struct EdgeAsk {
    int row;
    LPARAM edge;
};

// What the parent was asked and what it answers.
std::vector<EndAsk> g_ends;
// Globals because ParentProc is a plain callback with no object behind it; SetUp clears them
// before each test.
std::vector<EdgeAsk> g_edges;
int g_begins = 0;
// What the parent answers. For g_endAnswer, 1 refuses the text and the edit goes on, while 0
// accepts it. For g_edgeAnswer, 1 means the parent took care of the key and the edit ends.
LRESULT g_endAnswer = 0;
LRESULT g_edgeAnswer = 0;

// A dialog procedure returns its message result through DWLP_MSGRESULT and returns TRUE, so the
// sender gets g_endAnswer or g_edgeAnswer. Notifications return FALSE so the default handling
// still runs.
INT_PTR CALLBACK ParentProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_INPLACE_END:
        // The text is copied into a std::string while the message is being handled.
        g_ends.push_back({LOWORD(wParam), HIWORD(wParam), reinterpret_cast<const char*>(lParam)});
        SetWindowLongPtrW(dlg, DWLP_MSGRESULT, g_endAnswer);
        return TRUE;
    case WM_LIST_EDGE:
        g_edges.push_back({static_cast<int>(wParam), lParam});
        SetWindowLongPtrW(dlg, DWLP_MSGRESULT, g_edgeAnswer);
        return TRUE;
    case WM_NOTIFY:
        // Counts only the ANSI begin-label-edit notification; this is how the tests check that
        // BeginEdit told the parent.
        if (reinterpret_cast<const NMHDR*>(lParam)->code == LVN_BEGINLABELEDITA) ++g_begins;
        return FALSE;
    default:
        return FALSE;
    }
}

class EditListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_ends.clear();
        g_edges.clear();
        g_begins = 0;
        g_endAnswer = 0;
        g_edgeAnswer = 0;
        // Builds the dialog from the in-memory template kTable, with ParentProc as its procedure.
        dialog_ = CreateDialogIndirectParamW(nullptr, &kTable, nullptr, &ParentProc, 0);
        ASSERT_NE(nullptr, dialog_);
        ShowWindow(dialog_, SW_SHOW);
        list_ = GetDlgItem(dialog_, 231);
        // Two report columns of width 80: "Label" as column 0 and "Value" as column 1.
        for (int c = 0; c < 2; ++c) {
            LVCOLUMNW col{LVCF_TEXT | LVCF_WIDTH, 0, 80, const_cast<LPWSTR>(c ? u"Value" : u"Label"), 0, c};
            SendMessageW(list_, LVM_INSERTCOLUMNW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&col));
        }
        const char16_t* cells[3][2] = {{u"Sp1", u"warm"}, {u"Sp2", u"cold"}, {u"Sp3", u"dry"}};
        // Each of the three rows is inserted with its label, and its value is then set as subitem
        // 1.
        for (int r = 0; r < 3; ++r) {
            LVITEMW item{LVIF_TEXT, r, 0, 0, 0, const_cast<LPWSTR>(cells[r][0]), 0, 0, 0, 0};
            SendMessageW(list_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
            item.iSubItem = 1;
            item.pszText = const_cast<LPWSTR>(cells[r][1]);
            SendMessageW(list_, LVM_SETITEMTEXTW, static_cast<WPARAM>(r), reinterpret_cast<LPARAM>(&item));
        }
        // The list is subclassed only after it is filled. The edit's handle is taken afterwards,
        // and it must already exist at that point.
        ASSERT_TRUE(list_ctrl_.SubclassWindow(list_));
        edit_ = list_ctrl_.Edit().GetHwnd();
        ASSERT_NE(nullptr, edit_);
    }
    void TearDown() override { DestroyWindow(dialog_); }

    // Marks the row as both selected and focused, as a click would.
    void Select(int row)
    {
        LVITEMW item{};
        item.stateMask = item.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(list_, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    }
    // Reads at most 63 characters plus the terminator and converts them to ANSI.
    std::string Cell(int row, int column) const
    {
        char16_t text[64] = {};
        LVITEMW item{};
        item.iSubItem = column;
        item.pszText = text;
        item.cchTextMax = 64;
        SendMessageW(list_, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
        return win::WideToAnsi(text);
    }
    // Gives "" when no edit is open. The const_cast is there because Edit() is called on a const
    // member.
    std::string EditText() const { return list_ctrl_.IsEditing() ? const_cast<CEditListCtrl&>(list_ctrl_).Edit().GetText() : ""; }
    void Type(const char* text) { SetWindowTextA(edit_, text); }
    void EditKey(UINT vk) { SendMessageW(edit_, WM_KEYDOWN, vk, 0); }
    void ListKey(UINT vk) { SendMessageW(list_, WM_KEYDOWN, vk, 0); }
    // Turns a child's screen rectangle into list client coordinates, so it can be compared with
    // item rectangles.
    RECT InList(HWND child) const
    {
        RECT rc;
        GetWindowRect(child, &rc);
        POINT tl{rc.left, rc.top}, br{rc.right, rc.bottom};
        ScreenToClient(list_, &tl);
        ScreenToClient(list_, &br);
        return {tl.x, tl.y, br.x, br.y};
    }

    // The list has ID 231 and is single-select in report view. The OK button has ID 1 and is the
    // focus target used to leave an edit.
    static constexpr DLGCONTROL kControls[] = {
        {231, WC_LISTVIEWW, 5, 5, 150, 80, nullptr, 0,
         WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 0},
        {1, WC_BUTTONW, 5, 90, 40, 14, u"OK", 0, WS_VISIBLE | WS_TABSTOP, 0},
    };
    static constexpr DLGTABLE kTable = {1, 170, 110, WS_POPUP, u"", 0, nullptr, 0, kControls, 2};
    HWND dialog_ = nullptr;
    HWND list_ = nullptr;
    HWND edit_ = nullptr;
    qeltest::StrictScript script_;
    CEditListCtrl list_ctrl_{63};
};

TEST_F(EditListTest, AnEditNeedsASelectedRowAndAnEditableColumn)
{
    // DLGC_WANTALLKEYS keeps Enter, Escape and the arrow keys in the edit instead of letting the
    // dialog take them.
    EXPECT_EQ(static_cast<LRESULT>(DLGC_WANTALLKEYS), SendMessageW(edit_, WM_GETDLGCODE, 0, 0));
    list_ctrl_.SetColumnEditable(0, true);
    EXPECT_FALSE(list_ctrl_.BeginEdit());  // no row selected
    Select(1);
    list_ctrl_.SetCurrentColumn(1);
    EXPECT_FALSE(list_ctrl_.BeginEdit());  // column 1 is not editable
    EXPECT_EQ(0, g_begins);

    list_ctrl_.SetCurrentColumn(0);
    ASSERT_TRUE(list_ctrl_.BeginEdit());
    EXPECT_EQ(1, g_begins);
    EXPECT_TRUE(IsWindowVisible(edit_));
    EXPECT_EQ(edit_, GetFocus());
    EXPECT_EQ("Sp2", EditText());
    // Preset to 9 so that a call which wrote nothing would fail both checks.
    DWORD start = 9, end = 9;
    SendMessageW(edit_, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(0u, start);
    EXPECT_EQ(3u, end);
    // Over column 0 only: from the row's left edge to column 1, one right, one less high.
    RECT row{LVIR_BOUNDS, 0, 0, 0};
    SendMessageW(list_, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&row));
    RECT second{LVIR_BOUNDS, 1, 0, 0};
    SendMessageW(list_, LVM_GETSUBITEMRECT, 1, reinterpret_cast<LPARAM>(&second));
    const RECT at = InList(edit_);
    // The edit starts one pixel right of the row and ends one pixel right of column 1's left edge.
    // Its top is the row's top and its bottom is one pixel above the row's bottom.
    EXPECT_EQ(row.left + 1, at.left);
    EXPECT_EQ(second.left + 1, at.right);
    EXPECT_EQ(row.top, at.top);
    EXPECT_EQ(row.bottom - 1, at.bottom);

    // A fixed column wins over the current one.
    EditKey(VK_ESCAPE);
    list_ctrl_.SetFixedEditColumn(1);
    ASSERT_TRUE(list_ctrl_.BeginEdit());
    EXPECT_EQ("cold", EditText());
    EXPECT_EQ(1, list_ctrl_.Edit().Column());
}

TEST_F(EditListTest, EnterStoresEscapeDiscardsARefusalKeepsEditing)
{
    list_ctrl_.SetColumnEditable(0, true);
    Select(0);
    ASSERT_TRUE(list_ctrl_.BeginEdit());
    Type("Hot spot");
    // Enter asks the parent about row 0, column 0 with the typed text; answer 0 stores the text in
    // the cell and gives the focus back to the list.
    EditKey(VK_RETURN);
    ASSERT_EQ(1u, g_ends.size());
    EXPECT_EQ(0, g_ends[0].row);
    EXPECT_EQ(0, g_ends[0].column);
    EXPECT_EQ("Hot spot", g_ends[0].text);
    EXPECT_EQ("Hot spot", Cell(0, 0));
    EXPECT_FALSE(list_ctrl_.IsEditing());
    EXPECT_FALSE(IsWindowVisible(edit_));
    EXPECT_EQ(list_, GetFocus());

    ASSERT_TRUE(list_ctrl_.BeginEdit());
    Type("discarded");
    // Escape asks nothing: g_ends keeps its one entry and the cell keeps "Hot spot".
    EditKey(VK_ESCAPE);
    EXPECT_EQ(1u, g_ends.size());
    EXPECT_EQ("Hot spot", Cell(0, 0));
    EXPECT_FALSE(list_ctrl_.IsEditing());

    // The parent refuses: the empty text is asked about too, and the edit goes on.
    g_endAnswer = 1;
    ASSERT_TRUE(list_ctrl_.BeginEdit());
    Type("");
    EditKey(VK_RETURN);
    ASSERT_EQ(2u, g_ends.size());
    EXPECT_EQ("", g_ends[1].text);
    EXPECT_TRUE(list_ctrl_.IsEditing());
    EXPECT_EQ("Hot spot", Cell(0, 0));
    // A second refusal also keeps the edit open and selects all of its text, 0 to 3 for "Sp2".
    Type("Sp2");
    EditKey(VK_RETURN);
    EXPECT_TRUE(list_ctrl_.IsEditing());
    EXPECT_EQ(edit_, GetFocus());
    DWORD start = 9, end = 9;
    SendMessageW(edit_, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(0u, start);
    EXPECT_EQ(3u, end);

    // Leaving the edit with a refused text brings the focus back; an accepted one ends it.
    SetFocus(GetDlgItem(dialog_, 1));
    // The refused text pulls the focus back from the button into the edit.
    EXPECT_EQ(edit_, GetFocus());
    EXPECT_TRUE(list_ctrl_.IsEditing());
    g_endAnswer = 0;
    SetFocus(GetDlgItem(dialog_, 1));
    EXPECT_FALSE(list_ctrl_.IsEditing());
    EXPECT_EQ("Sp2", Cell(0, 0));
}

TEST_F(EditListTest, UpAndDownMoveTheEditBetweenRows)
{
    list_ctrl_.SetColumnEditable(1, true);
    list_ctrl_.SetCurrentColumn(1);
    Select(1);
    ASSERT_TRUE(list_ctrl_.BeginEdit());
    Type("mild");
    // Down stores "mild" in row 1 and moves the edit to row 2 in the same column, showing that
    // row's text.
    EditKey(VK_DOWN);
    EXPECT_EQ("mild", Cell(1, 1));
    ASSERT_TRUE(list_ctrl_.IsEditing());
    EXPECT_EQ(2, list_ctrl_.Edit().Row());
    EXPECT_EQ("dry", EditText());

    // Down on the last row asks the parent; with answer 0 the same row is edited again.
    EditKey(VK_DOWN);
    ASSERT_EQ(1u, g_edges.size());
    EXPECT_EQ(2, g_edges[0].row);
    EXPECT_EQ(LE_DOWN, g_edges[0].edge);
    ASSERT_TRUE(list_ctrl_.IsEditing());
    EXPECT_EQ(2, list_ctrl_.Edit().Row());

    // An answer that takes care of it leaves the edit ended.
    g_edgeAnswer = 1;
    // The second edge ask happens with answer 1, and the edit ends without moving.
    EditKey(VK_DOWN);
    EXPECT_EQ(2u, g_edges.size());
    EXPECT_FALSE(list_ctrl_.IsEditing());

    // A refused text keeps the edit on its row.
    ASSERT_TRUE(list_ctrl_.BeginEdit());
    g_endAnswer = 1;
    // With the text refused, Up does not leave row 2.
    EditKey(VK_UP);
    EXPECT_TRUE(list_ctrl_.IsEditing());
    EXPECT_EQ(2, list_ctrl_.Edit().Row());
}

TEST_F(EditListTest, ListKeysChangeTheColumnAndAskAtTheEdges)
{
    list_ctrl_.SetColumnEditable(0, true);
    list_ctrl_.SetColumnEditable(1, true);
    Select(0);
    // Each Left and Right is reported to the parent even when the column changes. Right on the
    // last column is reported too and leaves the column at 1.
    ListKey(VK_RIGHT);
    EXPECT_EQ(1, list_ctrl_.GetCurrentColumn());
    ListKey(VK_RIGHT);  // at most the last column
    EXPECT_EQ(1, list_ctrl_.GetCurrentColumn());
    ListKey(VK_LEFT);
    EXPECT_EQ(0, list_ctrl_.GetCurrentColumn());
    ASSERT_EQ(3u, g_edges.size());
    EXPECT_EQ(LE_RIGHT, g_edges[0].edge);
    EXPECT_EQ(LE_RIGHT, g_edges[1].edge);
    EXPECT_EQ(LE_LEFT, g_edges[2].edge);

    ListKey(VK_UP);  // on the first row
    ASSERT_EQ(4u, g_edges.size());
    EXPECT_EQ(0, g_edges[3].row);
    EXPECT_EQ(LE_UP, g_edges[3].edge);
    // Down from row 0 is no edge, so no ask is recorded and the selection moves to row 1.
    ListKey(VK_DOWN);  // not an edge: the list moves on
    EXPECT_EQ(4u, g_edges.size());
    EXPECT_EQ(1, static_cast<int>(SendMessageW(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED)));

    // F2 starts an edit on the selected row in the current column: row 1, column 0.
    ListKey(0x71);  // F2
    ASSERT_TRUE(list_ctrl_.IsEditing());
    EXPECT_EQ("Sp2", EditText());
}

TEST_F(EditListTest, ClickOnTheSelectedRowEditsTheCell)
{
    list_ctrl_.SetColumnEditable(0, true);
    list_ctrl_.SetColumnEditable(1, true);
    list_ctrl_.SetEditOnClick(true);
    // The centre of row 2, column 1 is the point that both clicks hit.
    RECT cell{LVIR_BOUNDS, 1, 0, 0};
    SendMessageW(list_, LVM_GETSUBITEMRECT, 2, reinterpret_cast<LPARAM>(&cell));
    const LPARAM at = MAKELPARAM((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
    // The first click selects the row, the second edits the cell under it.
    SendMessageW(list_, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(list_, WM_LBUTTONUP, 0, at);
    EXPECT_FALSE(list_ctrl_.IsEditing());
    SendMessageW(list_, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ASSERT_TRUE(list_ctrl_.IsEditing());
    EXPECT_EQ(1, list_ctrl_.GetCurrentColumn());
    EXPECT_EQ("dry", EditText());

    // A click elsewhere ends the edit first; refused, it keeps the edit and the click.
    g_endAnswer = 1;
    RECT other{LVIR_BOUNDS, 0, 0, 0};
    SendMessageW(list_, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&other));
    const LPARAM first = MAKELPARAM(other.left + 5, (other.top + other.bottom) / 2);
    // While the text is refused, the click on row 0 neither ends the edit nor moves the selection
    // from row 2.
    SendMessageW(list_, WM_LBUTTONDOWN, MK_LBUTTON, first);
    EXPECT_TRUE(list_ctrl_.IsEditing());
    EXPECT_EQ(2, static_cast<int>(SendMessageW(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED)));
    g_endAnswer = 0;
    // Once the text is accepted, the same click ends the edit and selects row 0.
    SendMessageW(list_, WM_LBUTTONDOWN, MK_LBUTTON, first);
    EXPECT_FALSE(list_ctrl_.IsEditing());
    EXPECT_EQ(0, static_cast<int>(SendMessageW(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED)));
}

}  // namespace
