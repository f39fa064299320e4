// The report list as the insert-images page shows it, driven by control id: its columns,
// its rows drawn pixel by pixel, the order of rows, the current column under the mouse and
// the keys, the widths of its columns, and a file dropped from the shell on a cell.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "InsertPageFixtures.h"
#include "WizardText.h"

using namespace inserttest;
using wiztest::PageLayout;
using wiztest::TemplateLayout;

namespace {

// A cover, a page of three IR places and a photo place, a text page between, a page of
// two IR places, a closing page: a header column, three IR columns and one photo column.
TemplateLayout ListTemplate()
{
    TemplateLayout t;
    t.name = u"C:/Reports/List.dot";
    t.pages = {PageLayout{}, PageLayout{3, 1}, PageLayout{}, PageLayout{2, 0}, PageLayout{}};
    return t;
}


class ReportListWindow : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(wizardtest::RegisterTemplateServers()); }

    // A report page made from the template page at that position of the image pages,
    // its IR places and photos given.
    void AddRow(CWizardSheet& sheet, size_t imagePage, const std::vector<std::u16string>& ir,
                const std::vector<std::u16string>& photos = {})
    {
        CTemplatePage& page = *sheet.imagePages[imagePage];
        for (size_t i = 0; i < page.irPlaces.size(); ++i) page.irPlaces[i].path = i < ir.size() ? ir[i] : u"";
        for (size_t i = 0; i < page.photoPaths.size(); ++i) page.photoPaths[i] = i < photos.size() ? photos[i] : u"";
        ASSERT_GE(sheet.ReportList().AddPage(page, true, false, true), 0);
        for (auto& place : page.irPlaces) place.path.clear();
        for (auto& photo : page.photoPaths) photo.clear();
    }

    qeltest::ScopedRegistry registry;
    qeltest::TempDir dir;
    Files files{dir.path()};
};

TEST_F(ReportListWindow, ColumnsAreTheHeaderColumnThenTheIRAndPhotoPlacesAt74Pixels)
{
    InsertSheet sheet(ListTemplate());
    AddRow(sheet, 2, {});
    AddRow(sheet, 0, {});
    sheet.ReportList().rememberedRow = 1;
    qeltest::StrictScript script;
    OnInsertPage(sheet, script, [&](Sheet&, Dialog& page) {
        const HWND list = page.item(kReportList);
        const std::u16string ir = WizardText(sheet.Resources(), 5131), photo = WizardText(sheet.Resources(), 5132);
        const std::vector<std::u16string> expected = {WizardText(sheet.Resources(), 5140), ir + u"1", ir + u"2", ir + u"3",
                                                      photo + u"1"};
        ASSERT_EQ(expected.size(), sheet.ReportList().columns.size());
        for (size_t c = 0; c < expected.size(); ++c) {
            char16_t title[64] = {};
            LVCOLUMNW column{};
            column.mask = LVCF_TEXT | LVCF_FMT | LVCF_WIDTH;
            column.pszText = title;
            column.cchTextMax = 64;
            ASSERT_TRUE(SendMessageW(list, LVM_GETCOLUMNW, c, reinterpret_cast<LPARAM>(&column)));
            EXPECT_EQ(expected[c], std::u16string(title));
            EXPECT_EQ(74, column.cx);
            EXPECT_EQ(LVCFMT_CENTER, column.fmt & 3);
        }
        EXPECT_EQ(COL_HEADER, sheet.ReportList().columns[0].kind);
        EXPECT_EQ(-1, sheet.ReportList().columns[0].index);
        EXPECT_EQ((ReportColumn{COL_PHOTO, 0}.kind), sheet.ReportList().columns[4].kind);
        // One item per row, 58 pixels high, and the remembered row selected.
        EXPECT_EQ(2, SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        RECT rc{LVIR_BOUNDS, 0, 0, 0};
        SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&rc));
        EXPECT_EQ(58, rc.bottom - rc.top);
        EXPECT_EQ((std::vector<int>{1}), page.selectedRows(kReportList));
    });
}

TEST_F(ReportListWindow, RowsDrawTheirThumbnailsPicturesAndSignsInTheirCells)
{
    InsertSheet sheet(ListTemplate());
    AddRow(sheet, 2, {files.ir("a.fff"), files.ir("b.fff")});        // two images under three IR columns
    AddRow(sheet, 0, {}, {files.photo("wide.jpg", 32, 16)});          // a wide photo
    AddRow(sheet, 1, {});                                              // a header page
    AddRow(sheet, 0, {}, {u""});                                       // an empty photo place
    qeltest::StrictScript script;
    OnInsertPage(sheet, script, [&](Sheet&, Dialog& page) {
        const HWND list = page.item(kReportList);
        page.clickCell(kReportList, 1, 4);  // the wide photo's cell
        ASSERT_EQ(4, sheet.ReportList().currentColumn);
        DrawnRows drawn(sheet.ReportList(), list);
        drawn.save(dir.wide("rows.png"));
        const auto top = [&](int row) {
            RECT rc{LVIR_BOUNDS, 0, 0, 0};
            SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&rc));
            return static_cast<int>(rc.top);
        };
        const COLORREF window = GetSysColor(COLOR_WINDOW), highlight = RGB(255, 255, 204), red = RGB(255, 0, 0);
        // Cells: column c from 74 c, its 64 x 48 area 5 pixels inside.
        const auto areaX = [](int c) { return 74 * c + 5; };

        // Row 0: two thumbnails, the third IR cell and the photo cell blank.
        EXPECT_NE(window, drawn.at(areaX(1) + 32, top(0) + 5 + 24));
        EXPECT_NE(window, drawn.at(areaX(2) + 32, top(0) + 5 + 24));
        EXPECT_EQ(window, drawn.at(areaX(3) + 32, top(0) + 5 + 24));
        EXPECT_EQ(window, drawn.at(areaX(4) + 32, top(0) + 5 + 24));

        // Row 1, selected: the highlight, the red frame of the current cell from 3 pixels
        // inside its top left to 4 inside its bottom right, the photo fitted and centred.
        const int t1 = top(1);
        EXPECT_EQ(highlight, drawn.at(areaX(0) + 32, t1 + 29));
        EXPECT_EQ(red, drawn.at(296 + 3, t1 + 3));
        EXPECT_EQ(red, drawn.at(296 + 74 - 5, t1 + 58 - 5));
        EXPECT_EQ(red, drawn.at(296 + 30, t1 + 3));
        EXPECT_NE(red, drawn.at(296 + 2, t1 + 2));
        EXPECT_NE(red, drawn.at(296 + 74 - 4, t1 + 58 - 4));
        EXPECT_NE(red, drawn.at(296 + 5, t1 + 5));
        const COLORREF photo = drawn.at(areaX(4) + 32, t1 + 5 + 24);
        EXPECT_NEAR(128, GetRValue(photo), 24);
        EXPECT_NEAR(128, GetGValue(photo), 24);
        EXPECT_NEAR(0, GetBValue(photo), 40);
        // A 2 : 1 picture in a 4 : 3 area leaves 8 rows free above and below.
        EXPECT_EQ(highlight, drawn.at(areaX(4) + 32, t1 + 5 + 4));
        EXPECT_NE(highlight, drawn.at(areaX(4) + 32, t1 + 5 + 10));
        EXPECT_EQ(highlight, drawn.at(areaX(4) + 32, t1 + 5 + 44));

        // Row 2: the header page's sign centred in the header column (27 x 46, framed).
        const int cx = areaX(0) + 32, cy = top(2) + 5 + 24;
        EXPECT_EQ(RGB(0, 0, 0), drawn.at(cx - 13, cy - 23));
        EXPECT_EQ(RGB(0, 0, 0), drawn.at(cx + 13, cy + 22));
        EXPECT_EQ(window, drawn.at(cx - 14, cy - 23));
        EXPECT_EQ(window, drawn.at(cx + 14, cy + 22));

        // Row 3: the empty photo place's sign centred (26 x 26, grey frame).
        const int px = areaX(4) + 32, py = top(3) + 5 + 24;
        EXPECT_EQ(RGB(128, 128, 128), drawn.at(px - 13, py - 13));
        EXPECT_EQ(RGB(128, 128, 128), drawn.at(px + 12, py + 12));
        EXPECT_EQ(window, drawn.at(px - 14, py - 14));
        EXPECT_EQ(window, drawn.at(px + 13, py + 13));
    });
}

TEST_F(ReportListWindow, MovingAndRemovingRowsKeepsTheOrderAndTheSelectionInRange)
{
    struct Case {
        const char* what;
        int rows;
        int select;
        int button;
        std::vector<int> order;  // the rows' template ids afterwards, by their original order
        int selected;
    } cases[] = {
        {"up on row 0 changes nothing", 3, 0, IDC_INSERT_UP, {0, 1, 2}, 0},
        {"down on the last row changes nothing", 3, 2, IDC_INSERT_DOWN, {0, 1, 2}, 2},
        {"down on row 0 swaps it with row 1", 3, 0, IDC_INSERT_DOWN, {1, 0, 2}, 1},
        {"up on row 2 swaps it with row 1", 3, 2, IDC_INSERT_UP, {0, 2, 1}, 1},
        {"removing the last row selects the new last", 3, 2, IDC_INSERT_REMOVE, {0, 1}, 1},
        {"removing a middle row selects the one after it", 3, 1, IDC_INSERT_REMOVE, {0, 2}, 1},
        {"removing the only row leaves the list empty", 1, 0, IDC_INSERT_REMOVE, {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InsertSheet sheet(ListTemplate());
        for (int i = 0; i < c.rows; ++i) {
            AddRow(sheet, 0, {});
            sheet.ReportList().rows.back()->templateId = 100 + i;
        }
        qeltest::StrictScript script;
        OnInsertPage(sheet, script, [&](Sheet&, Dialog& page) {
            page.select(kReportList, c.select);
            page.click(c.button);
            std::vector<int> order;
            for (const auto& row : sheet.ReportList().rows) order.push_back(row->templateId - 100);
            EXPECT_EQ(c.order, order);
            EXPECT_EQ(static_cast<LRESULT>(order.size()), SendMessageW(page.item(kReportList), LVM_GETITEMCOUNT, 0, 0));
            EXPECT_EQ(c.selected, page.selection(kReportList));
        });
    }
}

TEST_F(ReportListWindow, APhotoCellOfAnotherRowSelectsItWithThePhotoColumnAndEnablesReplace)
{
    InsertSheet sheet(ListTemplate());
    AddRow(sheet, 2, {files.ir("a.fff")});
    AddRow(sheet, 0, {}, {files.photo("p.jpg")});
    qeltest::StrictScript script;
    OnInsertPage(sheet, script, [&](Sheet&, Dialog& page) {
        page.clickCell(kReportList, 0, 0);  // the header column: nothing to replace
        EXPECT_FALSE(page.enabled(IDC_INSERT_REPLACE));
        EXPECT_TRUE(page.enabled(IDC_INSERT_REMOVE));
        page.clickCell(kReportList, 1, 4);
        EXPECT_EQ(1, page.selection(kReportList));
        EXPECT_EQ(4, sheet.ReportList().currentColumn);
        EXPECT_EQ(COL_PHOTO, sheet.ReportList().CurrentColumnKind());
        EXPECT_EQ(0, sheet.ReportList().CurrentPhotoIndex());
        EXPECT_EQ(nullptr, sheet.ReportList().CurrentIRImage());
        EXPECT_TRUE(page.enabled(IDC_INSERT_REPLACE));
        // The right button picks a cell as the left one does.
        page.rightClickCell(kReportList, 0, 1);
        EXPECT_EQ(0, page.selection(kReportList));
        EXPECT_EQ(1, sheet.ReportList().currentColumn);
        ASSERT_NE(nullptr, sheet.ReportList().CurrentIRImage());
        EXPECT_TRUE(page.enabled(IDC_INSERT_REPLACE));
    });
}

TEST_F(ReportListWindow, ArrowsMoveTheCurrentColumnAndTellThePageOnceEach)
{
    InsertSheet sheet(ListTemplate());
    AddRow(sheet, 0, {});
    AddRow(sheet, 0, {});
    qeltest::StrictScript script;
    OnInsertPage(sheet, script, [&](Sheet&, Dialog& page) {
        page.clickCell(kReportList, 0, 3);
        MessageCounter told(page.hwnd(), WM_REPORT_CELL_CHANGED);
        page.key(kReportList, VK_LEFT);
        EXPECT_EQ(1, told.count);
        EXPECT_EQ(2, sheet.ReportList().currentColumn);
        page.key(kReportList, VK_RIGHT);
        page.key(kReportList, VK_RIGHT);
        page.key(kReportList, VK_RIGHT);  // stays on the last column
        EXPECT_EQ(4, told.count);
        EXPECT_EQ(4, sheet.ReportList().currentColumn);
        // Another key tells the page after the list moved the selection.
        page.key(kReportList, VK_DOWN);
        win::ui::PumpMessages();
        EXPECT_EQ(5, told.count);
        EXPECT_EQ(1, page.selection(kReportList));
        // A click beside the cells of another row takes it from the first column.
        RECT rc{LVIR_BOUNDS, 0, 0, 0};
        SendMessageW(page.item(kReportList), LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&rc));
        RECT client{};
        GetClientRect(page.item(kReportList), &client);
        ASSERT_GT(client.right - 3, 5 * 74) << "no room beside the cells";
        SendMessageW(page.item(kReportList), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(client.right - 3, (rc.top + rc.bottom) / 2));
        SendMessageW(page.item(kReportList), WM_LBUTTONUP, 0, MAKELPARAM(client.right - 3, (rc.top + rc.bottom) / 2));
        EXPECT_EQ(0, page.selection(kReportList));
        EXPECT_EQ(0, sheet.ReportList().currentColumn);
        EXPECT_EQ(6, told.count);
    });
}

// Within the selected row the current cell moves without a change of selection: Replace
// follows it all the same, by a click on a cell and by the arrows.
TEST_F(ReportListWindow, ReplaceFollowsTheCurrentCellWithinTheSelectedRow)
{
    InsertSheet sheet(ListTemplate());
    AddRow(sheet, 0, {files.ir("a.fff")});
    qeltest::StrictScript script;
    OnInsertPage(sheet, script, [&](Sheet&, Dialog& page) {
        page.clickCell(kReportList, 0, 1);
        ASSERT_EQ(0, page.selection(kReportList));
        EXPECT_TRUE(page.enabled(IDC_INSERT_REPLACE));
        page.clickCell(kReportList, 0, 0);  // the header column: nothing to replace
        EXPECT_EQ(0, sheet.ReportList().currentColumn);
        EXPECT_FALSE(page.enabled(IDC_INSERT_REPLACE)) << "a click on the header cell";
        page.clickCell(kReportList, 0, 1);
        EXPECT_TRUE(page.enabled(IDC_INSERT_REPLACE)) << "a click on the image cell";
        page.key(kReportList, VK_LEFT);
        EXPECT_FALSE(page.enabled(IDC_INSERT_REPLACE)) << "Left onto the header cell";
        page.key(kReportList, VK_RIGHT);
        EXPECT_TRUE(page.enabled(IDC_INSERT_REPLACE)) << "Right onto the image cell";
    });
}

// A double click beside the cells of the selected row replaces the current cell's image, as
// a double click on the cell does.
TEST_F(ReportListWindow, ADoubleClickBesideTheSelectedRowsCellsReplacesTheCurrentImage)
{
    InsertSheet sheet(ListTemplate());
    AddRow(sheet, 0, {files.ir("a.fff")});
    const std::u16string other = files.ir("b.fff", {{"Name", "b"}});
    qeltest::StrictScript script;
    int asked = 0;
    ScriptInsertPage(script, [&](Sheet&, Dialog& page) {
        page.clickCell(kReportList, 0, 1);
        const HWND list = page.item(kReportList);
        RECT rc{LVIR_BOUNDS, 0, 0, 0};
        SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&rc));
        RECT client{};
        GetClientRect(list, &client);
        ASSERT_GT(client.right - 3, 5 * 74) << "no room beside the cells";
        const LPARAM beside = MAKELPARAM(client.right - 3, (rc.top + rc.bottom) / 2);
        SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, beside);
        SendMessageW(list, WM_LBUTTONUP, 0, beside);
        SendMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON, beside);
        SendMessageW(list, WM_LBUTTONUP, 0, beside);
        EXPECT_EQ(1, asked);
        EXPECT_EQ(0, page.selection(kReportList));
        EXPECT_EQ(1, sheet.ReportList().currentColumn);
        EXPECT_EQ(Slashed(other), Slashed(sheet.ReportList().Row(0)->irImages[0]->path));
    });
    script.openFile([&](const win::ui::FileRequest&) {
        ++asked;
        return win::ui::FileAnswer::Path(other);
    });
    sheet.DoModal(nullptr);
}

TEST_F(ReportListWindow, TheKeypadPlusResetsWidthsAndNarrowColumnsCannotBeDragged)
{
    InsertSheet sheet(ListTemplate());
    AddRow(sheet, 0, {});
    qeltest::StrictScript script;
    OnInsertPage(sheet, script, [&](Sheet&, Dialog& page) {
        const HWND list = page.item(kReportList);
        const auto width = [&](int c) { return static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, c, 0)); };
        SendMessageW(list, LVM_SETCOLUMNWIDTH, 1, MAKELPARAM(10, 0));
        SendMessageW(list, LVM_SETCOLUMNWIDTH, 2, MAKELPARAM(120, 0));
        // A divider of a column under 15 pixels does not move; a wider one does.
        page.dragDivider(kReportList, 1, 60);
        EXPECT_EQ(10, width(1));
        page.dragDivider(kReportList, 3, 90);
        EXPECT_EQ(90, width(3));
        // VK_ADD from the main block's plus (no keypad scan code) leaves the widths.
        SendMessageW(list, WM_KEYDOWN, VK_ADD, 1);
        EXPECT_EQ(10, width(1));
        page.key(kReportList, VK_ADD);
        for (int c = 0; c < 5; ++c) EXPECT_EQ(74, width(c)) << "column " << c;
    });
}

TEST_F(ReportListWindow, AFileDroppedOnACellOpensTheFirstFileThere)
{
    InsertSheet sheet(ListTemplate());
    AddRow(sheet, 0, {files.ir("old.fff")});
    qeltest::StrictScript script;
    const std::u16string dropped = files.ir("new.fff", {{"Name", "dropped"}});
    const std::u16string second = files.ir("second.fff");
    OnInsertPage(sheet, script, [&](Sheet&, Dialog& page) {
        const HWND list = page.item(kReportList);
        RECT rc{LVIR_BOUNDS, 1, 0, 0};
        SendMessageW(list, LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&rc));
        ASSERT_TRUE(win::ui::DropFiles(list, POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2}, {dropped, second}));
        win::ui::PumpMessages();
        const CIRImageItem& item = *sheet.ReportList().Row(0)->irImages[0];
        EXPECT_EQ(Slashed(dropped), Slashed(item.path));
        EXPECT_NE(nullptr, item.thumbnail);
        ASSERT_FALSE(item.shownCmts.empty());
        EXPECT_EQ(u"dropped", item.shownCmts.back().value);
        // On the header column, or a file that is not there, nothing changes.
        rc = RECT{LVIR_BOUNDS, 0, 0, 0};
        SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&rc));
        ASSERT_TRUE(win::ui::DropFiles(list, POINT{rc.left + 37, (rc.top + rc.bottom) / 2}, {second}));
        win::ui::PumpMessages();
        EXPECT_EQ(Slashed(dropped), Slashed(item.path));
        rc = RECT{LVIR_BOUNDS, 1, 0, 0};
        SendMessageW(list, LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&rc));
        ASSERT_TRUE(win::ui::DropFiles(list, POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2},
                                       {files.folder("missing.fff")}));
        win::ui::PumpMessages();
        EXPECT_EQ(Slashed(dropped), Slashed(item.path));
    });
}

}  // namespace
