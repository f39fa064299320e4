// A report list scrolled sideways by its scroll bar: the message goes through the list's
// procedure (where a subclass sees it), the cells, hits and header dividers move with the
// scroll, and the scroll stops at the list's edges.
#include "DialogTestSupport.h"

#include <map>

using namespace dlgtest;

namespace {

enum : WORD { kScrollDialog = 851, kReport = 61, kIcons = 62 };

const DLGCONTROL kControls[] = {
    {kReport, WC_LISTVIEWW, 4, 4, 100, 50, nullptr, 0, WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL, 0},
    {kIcons, WC_LISTVIEWW, 4, 60, 100, 40, nullptr, 0, WS_VISIBLE | WS_TABSTOP | LVS_ICON, 0},
    {IDOK, WC_BUTTONW, 110, 4, 50, 14, u"OK", 0, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0},
};
const DLGTABLE kTemplate = {kScrollDialog, 170, 110, WS_POPUP | WS_CAPTION, u"Scroll", 0, nullptr, 0, kControls,
                            static_cast<UINT>(std::size(kControls))};

// What the subclass of the report list saw of WM_HSCROLL: the scroll codes, in order.
std::vector<int> g_codes;
WNDPROC g_listProc = nullptr;

LRESULT CALLBACK spy_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_HSCROLL) g_codes.push_back(LOWORD(wParam));
    return CallWindowProcW(g_listProc, hwnd, message, wParam, lParam);
}

INT_PTR CALLBACK scroll_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG) {
        const HWND list = GetDlgItem(hwnd, kReport);
        for (int c = 0; c < 3; ++c) {
            LVCOLUMNW col{LVCF_TEXT | LVCF_WIDTH, 0, 120, const_cast<LPWSTR>(u"Column"), 0, 0};
            SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&col));
        }
        LVITEMW item{LVIF_TEXT, 0, 0, 0, 0, const_cast<LPWSTR>(u"row"), 0, 0, 0, 0};
        SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        g_listProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&spy_proc)));
        return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
        EndDialog(hwnd, IDOK);
        return TRUE;
    }
    return FALSE;
}

RECT cell_of(HWND list, int row, int column)
{
    RECT rc{};
    rc.top = column;
    rc.left = LVIR_BOUNDS;
    SendMessageW(list, LVM_GETSUBITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&rc));
    return rc;
}

int column_at(HWND list, int x, int y)
{
    LVHITTESTINFO hit{};
    hit.pt = {x, y};
    SendMessageW(list, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    return hit.iItem < 0 ? -1 : hit.iSubItem;
}

TEST(ListScrollTest, TheScrollBarMovesTheCellsThroughTheListsProcedure)
{
    g_codes.clear();
    qeltest::StrictScript script;
    script.dialog(kScrollDialog, [&](win::ui::Dialog& d) {
        const HWND list = d.item(kReport);
        RECT client{};
        GetClientRect(list, &client);
        const int most = 3 * 120 - client.right;  // the columns' width beyond the client
        ASSERT_GT(most, 0);
        const RECT before = cell_of(list, 0, 1);
        EXPECT_EQ(before.left, 120);

        d.scrollHorizontally(kReport, SB_LINERIGHT);
        const RECT line = cell_of(list, 0, 1);
        const int step = before.left - line.left;
        EXPECT_GT(step, 0);
        EXPECT_EQ(line.right - line.left, 120);

        d.scrollHorizontally(kReport, SB_THUMBPOSITION, 100);
        EXPECT_EQ(cell_of(list, 0, 1).left, 20);
        // A point that lay in column 0 before the scroll is in column 1 now.
        EXPECT_EQ(column_at(list, 30, cell_of(list, 0, 0).top + 2), 1);

        // The edges hold: nothing beyond the last column, nothing before the first.
        d.scrollHorizontally(kReport, SB_PAGERIGHT);
        d.scrollHorizontally(kReport, SB_PAGERIGHT);
        EXPECT_EQ(cell_of(list, 0, 2).right, client.right);
        d.scrollHorizontally(kReport, SB_RIGHT);
        EXPECT_EQ(cell_of(list, 0, 0).left, -most);
        d.scrollHorizontally(kReport, SB_LEFT);
        EXPECT_EQ(cell_of(list, 0, 0).left, 0);
        d.scrollHorizontally(kReport, SB_LINELEFT);
        EXPECT_EQ(cell_of(list, 0, 0).left, 0);
        d.click(IDOK);
    });
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &kTemplate, nullptr, scroll_proc, 0), IDOK);
    // Every gesture is the bar's code and its end, as a click on the bar sends them.
    const std::vector<int> expected = {
        SB_LINERIGHT,  SB_ENDSCROLL, SB_THUMBPOSITION, SB_ENDSCROLL, SB_PAGERIGHT, SB_ENDSCROLL, SB_PAGERIGHT,
        SB_ENDSCROLL,  SB_RIGHT,     SB_ENDSCROLL,     SB_LEFT,      SB_ENDSCROLL, SB_LINELEFT,  SB_ENDSCROLL,
    };
    EXPECT_EQ(g_codes, expected);
}

TEST(ListScrollTest, OnlyAReportListScrollsSideways)
{
    std::vector<std::string> failures;
    win::ui::Script script;
    script.setFailureHandler([&](const std::string& message) { failures.push_back(message); });
    script.dialog(kScrollDialog, [&](win::ui::Dialog& d) {
        d.scrollHorizontally(kIcons, SB_LINERIGHT);
        d.scrollHorizontally(999, SB_LINERIGHT);
        d.click(IDOK);
    });
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &kTemplate, nullptr, scroll_proc, 0), IDOK);
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_NE(failures[0].find("no report list"), std::string::npos) << failures[0];
    EXPECT_NE(failures[1].find("no such control"), std::string::npos) << failures[1];
}

}  // namespace
