// The Table Items dialog played by a scripted user: the tree follows the switches and the
// analysis kinds as they are checked, each category has one node whatever the order of the
// clicks, an empty table is asked about, Cancel gives back what the lists had, and Keep as
// Default carries the selection to the next table.
#include <algorithm>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "ItemSelection.h"
#include "TableItemsDlg.h"
#include "testing/png.h"
#include "testing/support.h"
#include "testing/uitest.h"
#include "win/commctrl.h"
#include "win/registry.h"
#include "win/text.h"

namespace {

using win::ui::Dialog;
using Node = Dialog::TreeNode;

// The node texts of the resource library.
constexpr char16_t kRoot[] = u"Result Table";
// Used after kRoot as the path to the Measurements node and as the start of every measurement
// kind's path, such as {kRoot, kMeasurements, u"Spots"}.
constexpr char16_t kMeasurements[] = u"Measurements";

// Rows of the root's list (the Restable list) and of the Measurements list (Analysis).
enum RootRow { kRowImage, kRowObjparams, kRowTextcmts, kRowAnalysis };

// Holds the resource library for the fixture's lifetime. h stays null when the load fails, which
// SetUp checks, and the destructor frees only a handle that was actually loaded.
struct Library {
    HMODULE h = LoadLibraryW(u"TavResources.dll");
    ~Library()
    {
        if (h) FreeLibrary(h);
    }
};

// The tree as text: each node's text, "+" when expanded, its children in brackets.
std::string Shape(const std::vector<Node>& nodes)
{
    // Recursion gives nested nodes as text, then "+" when expanded, then their children in
    // brackets, with siblings joined by ", ". Example: an expanded root with leaves A and B gives
    // "Result Table+[A, B]".
    std::string out;
    for (const Node& node : nodes) {
        if (!out.empty()) out += ", ";
        out += win::WideToUtf8(node.text);
        if (node.expanded) out += "+";
        if (!node.children.empty()) out += "[" + Shape(node.children) + "]";
    }
    return out;
}

// One entry per item, in list order, holding the stored selected value. Two snapshots are equal
// only when the item counts and every flag match.
std::vector<LONG> Flags(const CItemList& list)
{
    std::vector<LONG> flags;
    for (const CItem& item : list.Items()) flags.push_back(item.selected);
    return flags;
}

// Snapshots categories 0 to IC_COUNT - 1 in category order. Tests compare two snapshots to show
// that a dialog left no list changed.
std::vector<std::vector<LONG>> AllFlags(const CTableItems& items)
{
    std::vector<std::vector<LONG>> all;
    for (int c = 0; c < IC_COUNT; ++c) all.push_back(Flags(items.List(static_cast<ItemCategory>(c))));
    return all;
}

// Clears every item of every category first, so a category not named in selection ends with
// nothing selected.
void SelectOnly(CTableItems& items, const std::vector<std::pair<ItemCategory, std::vector<LONG>>>& selection)
{
    for (int c = 0; c < IC_COUNT; ++c) {
        CItemList& list = items.List(static_cast<ItemCategory>(c));
        for (int i = 0; i < list.Count(); ++i) list.ItemAt(i)->selected = 0;
    }
    // Each id must be an item of the named category's list, because the result of ItemById is used
    // directly.
    for (const auto& [category, ids] : selection)
        for (LONG id : ids) items.List(category).ItemById(id)->selected = 1;
}

// Reads one value per row of the current list. The state image index sits in bits 12 to 15;
// shifting by 12 and subtracting 1 maps the checkbox images to 0 for unchecked and 1 for checked.
// Example: a state of 0x2000 gives 2 - 1 = 1.
std::vector<UINT> Checks(const Dialog& d)
{
    std::vector<UINT> checks;
    const HWND list = d.item(IDC_TI_LIST);
    const int rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < rows; ++row)
        checks.push_back((static_cast<UINT>(SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(row),
                                                         LVIS_STATEIMAGEMASK)) >> 12) - 1);
    return checks;
}

// The registry member comes first, so it is built before the library and items, and it is
// destroyed after them.
class TableItemsDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion here skips the test body, so no test runs with a null library handle.
        ASSERT_NE(library.h, nullptr);
        items.Init(library.h);
    }
    qeltest::ScopedRegistry registry;
    Library library;
    CTableItems items;
    // Each script.dialog or messageBox entry must be queued before the ShowDialog call that opens
    // the window it answers.
    qeltest::StrictScript script;
};

// No SelectOnly call is made, so items holds what Init left, and the expected shape and checks
// describe the built-in selection.
TEST_F(TableItemsDlgTest, OpensOnTheRootWithTheTablesSwitches)
{
    // The built-in selection: object parameters and measurements, every kind.
    script.dialog(IDD_TABLE_ITEMS, [&](Dialog& d) {
        EXPECT_EQ(d.caption(), u"Table Items");
        EXPECT_EQ(d.text(IDC_TI_PARAMS_GROUP), u"Table Parameters");
        EXPECT_EQ(d.text(IDC_TI_ITEMS_GROUP), u"Table Items");
        EXPECT_EQ(d.text(IDC_TI_KEEP_DEFAULT), u"&Keep Current Settings as Default");
        EXPECT_EQ(d.text(IDOK), u"OK");
        EXPECT_EQ(Shape(d.tree(IDC_TI_TREE)),
                  "Result Table+[Object parameters, Measurements+[Spots, Lines, Areas, Isotherms, Differences, "
                  "Formulas]]");
        const std::vector<Node> tree = d.tree(IDC_TI_TREE);
        EXPECT_TRUE(tree[0].selected);
        // Each node shows its category's picture.
        EXPECT_EQ(0, tree[0].image);
        EXPECT_EQ(7, tree[0].children[0].image);
        EXPECT_EQ(2, tree[0].children[1].image);
        std::vector<int> kinds;
        for (const Node& kind : tree[0].children[1].children) kinds.push_back(kind.image);
        EXPECT_EQ((std::vector<int>{3, 4, 5, 8, 9, 10}), kinds);
        const HWND tv = d.item(IDC_TI_TREE);
        EXPECT_EQ(11, ImageList_GetImageCount(reinterpret_cast<HIMAGELIST>(
                          SendMessageW(tv, TVM_GETIMAGELIST, TVSIL_NORMAL, 0))));
        EXPECT_EQ(d.items(IDC_TI_LIST),
                  (std::vector<std::u16string>{u"Image values", u"Object parameters", u"Text comments", u"Measurements"}));
        // Rows follow RootRow: image values and text comments are off, object parameters and
        // measurements are on.
        EXPECT_EQ(Checks(d), (std::vector<UINT>{0, 1, 0, 1}));
        // A category's items, checked as selected.
        d.selectNode(IDC_TI_TREE, {kRoot, kMeasurements, u"Spots"});
        EXPECT_EQ(d.items(IDC_TI_LIST).size(), 6u);
        EXPECT_EQ(Checks(d), (std::vector<UINT>{1, 0, 0, 0, 0, 0}));
        d.click(IDCANCEL);
    });
    // ShowDialog returns the button that the scripted click ended the dialog with.
    EXPECT_EQ(IDCANCEL, items.ShowDialog(nullptr));
}

TEST_F(TableItemsDlgTest, TheMeasurementsSwitchTakesItsNodeAndBringsItBack)
{
    // Lines is absent because the script turns it off before the first comparison.
    const std::string full =
        "Result Table+[Object parameters, Measurements+[Spots, Areas, Isotherms, Differences, Formulas]]";
    script.dialog(IDD_TABLE_ITEMS, [&](Dialog& d) {
        d.selectNode(IDC_TI_TREE, {kRoot, kMeasurements});
        // Row 1 of the Measurements list is Lines, since the rows follow the kind order Spots,
        // Lines, Areas, Isotherms, Differences, Formulas.
        d.toggleCheck(IDC_TI_LIST, 1);  // lines off
        EXPECT_EQ(Shape(d.tree(IDC_TI_TREE)), full);
        d.selectNode(IDC_TI_TREE, {kRoot});
        // Turning the Measurements switch off removes the whole node. items reflects the change
        // while the dialog is still open.
        d.toggleCheck(IDC_TI_LIST, kRowAnalysis);
        EXPECT_EQ(Shape(d.tree(IDC_TI_TREE)), "Result Table+[Object parameters]");
        EXPECT_FALSE(items.restable.IsSelected(ITEM_RES_ANALYSIS));
        // Back with the kinds that are on, opened.
        d.toggleCheck(IDC_TI_LIST, kRowAnalysis);
        EXPECT_EQ(Shape(d.tree(IDC_TI_TREE)), full);
        EXPECT_TRUE(items.restable.IsSelected(ITEM_RES_ANALYSIS));
        d.click(IDOK);
    });
    EXPECT_EQ(IDOK, items.ShowDialog(nullptr));
    // A kind turned off inside the dialog stays off after OK, even though its node was removed and
    // rebuilt in between.
    EXPECT_FALSE(items.analysis.IsSelected(ITEM_ANA_LINE));
    EXPECT_TRUE(items.restable.IsSelected(ITEM_RES_ANALYSIS));
}

// After every click the tree holds exactly the categories that are on, each once, in their
// places. The Measurements node is not the root's first child here, so its kinds are found
// only by a search that looks below every child.
TEST_F(TableItemsDlgTest, EachCategoryHasOneNodeWhateverTheOrderOfTheClicks)
{
    const char* const kinds[] = {"Spots", "Lines", "Areas", "Isotherms", "Differences", "Formulas"};
    const char* const switches[] = {"Image values", "Object parameters", "Text comments", "Measurements"};
    // Builds the shape the tree should have from items alone: the selected root rows in RootRow
    // order, and under Measurements only the selected kinds. Measurements always gets "+", even
    // with no kind on. Example: object parameters and measurements with Spots and Areas give
    // "Result Table+[Object parameters, Measurements+[Spots, Areas]]".
    auto expected = [&](const CTableItems& t) {
        std::string inner;
        // Analysis rows are read by position, so kinds[] must keep the list's order.
        for (int row = 0; row < 6; ++row)
            if (t.analysis.ItemAt(row)->selected) inner += std::string(inner.empty() ? "" : ", ") + kinds[row];
        std::string root;
        for (int row = 0; row < 4; ++row) {
            if (!t.restable.ItemAt(row)->selected) continue;
            root += std::string(root.empty() ? "" : ", ") + switches[row];
            if (row == kRowAnalysis) root += "+" + (inner.empty() ? "" : "[" + inner + "]");
        }
        return "Result Table+" + (root.empty() ? "" : "[" + root + "]");
    };
    // Orders of clicks: (true: the root's list, false: the Measurements list; the row).
    using Clicks = std::vector<std::pair<bool, int>>;
    // In the first three orders every row is clicked twice, so each click undoes an earlier one
    // somewhere in the sequence. The fourth order clicks Text comments only once.
    const Clicks orders[] = {
        {{false, 0}, {false, 0}, {false, 5}, {false, 1}, {false, 5}, {false, 3}, {false, 1}, {false, 3}},
        {{false, 5}, {false, 4}, {false, 3}, {false, 2}, {false, 1}, {false, 0},
         {false, 0}, {false, 2}, {false, 4}, {false, 1}, {false, 3}, {false, 5}},
        {{true, kRowImage}, {false, 2}, {true, kRowTextcmts}, {false, 2}, {true, kRowObjparams},
         {true, kRowImage}, {false, 0}, {true, kRowObjparams}, {false, 0}, {true, kRowTextcmts}},
        {{true, kRowAnalysis}, {true, kRowImage}, {true, kRowAnalysis}, {false, 3}, {true, kRowImage},
         {false, 3}, {true, kRowTextcmts}, {false, 4}, {false, 4}},
    };
    for (const Clicks& clicks : orders) {
        SCOPED_TRACE(testing::Message() << "order of " << clicks.size() << " clicks");
        // Every pass restarts from the same selection, three switches and all six kinds, so no
        // order depends on the one before it.
        SelectOnly(items, {{IC_RESTABLE, {87, 89, 90}}, {IC_ANALYSIS, {91, 92, 93, 94, 95, 96}}});
        script.dialog(IDD_TABLE_ITEMS, [&](Dialog& d) {
            EXPECT_EQ(Shape(d.tree(IDC_TI_TREE)), expected(items));
            for (const auto& [root, row] : clicks) {
                // The list shows the items of the selected node, so each click first selects the
                // node whose list it targets.
                if (root) d.selectNode(IDC_TI_TREE, {kRoot});
                else d.selectNode(IDC_TI_TREE, {kRoot, kMeasurements});
                d.toggleCheck(IDC_TI_LIST, row);
                EXPECT_EQ(Shape(d.tree(IDC_TI_TREE)), expected(items)) << (root ? "root row " : "kind row ") << row;
            }
            // Select All and Deselect All move every kind at once.
            d.selectNode(IDC_TI_TREE, {kRoot, kMeasurements});
            // Deselect All must leave Measurements without children and all six rows unchecked;
            // Select All must bring back all six kinds.
            d.click(IDC_TI_DESELECT_ALL);
            EXPECT_EQ(Checks(d), (std::vector<UINT>(6, 0)));
            EXPECT_EQ(Shape(d.tree(IDC_TI_TREE)), expected(items));
            d.click(IDC_TI_SELECT_ALL);
            EXPECT_EQ(Checks(d), (std::vector<UINT>(6, 1)));
            EXPECT_EQ(Shape(d.tree(IDC_TI_TREE)), expected(items));
            EXPECT_EQ(6, items.analysis.CountSelected());
            d.click(IDCANCEL);
        });
        EXPECT_EQ(IDCANCEL, items.ShowDialog(nullptr));
    }
}

TEST_F(TableItemsDlgTest, AnEmptyTableIsAskedAboutAndNoKeepsTheDialog)
{
    // Every switch on, but no item of any category.
    SelectOnly(items, {{IC_RESTABLE, {87, 88, 89, 90}}});
    const auto before = AllFlags(items);
    script
        .dialog(IDD_TABLE_ITEMS,
                [&](Dialog& d) {
                    // Keep as Default is checked before OK, so the registry check at the end shows
                    // that the Yes answer writes no defaults.
                    d.click(IDC_TI_KEEP_DEFAULT);
                    const std::string shape = Shape(d.tree(IDC_TI_TREE));
                    // The first OK meets the first queued box, which answers No. The dialog stays
                    // open with its tree, checks, check box and flags unchanged.
                    d.click(IDOK);  // answered No
                    ASSERT_TRUE(d.isOpen());
                    EXPECT_EQ(Shape(d.tree(IDC_TI_TREE)), shape);
                    EXPECT_EQ(Checks(d), (std::vector<UINT>{1, 1, 1, 1}));
                    EXPECT_EQ(d.checked(IDC_TI_KEEP_DEFAULT), static_cast<UINT>(BST_CHECKED));
                    EXPECT_EQ(AllFlags(items), before);
                    // The second OK meets the second box, which answers IDYES and closes the
                    // dialog with IDOK.
                    d.click(IDOK);  // answered Yes
                })
        .messageBox([&](const win::ui::MessageBoxRecord& box) {
            EXPECT_EQ(box.text, u"No items have been selected. \nThis will remove the result table. \n"
                                u"Are you sure you want to do this?");
            EXPECT_EQ(box.caption, u"Empty Result Table");
            EXPECT_EQ(box.type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
            return IDNO;
        })
        .messageBox(IDYES);
    EXPECT_EQ(IDOK, items.ShowDialog(nullptr));
    EXPECT_EQ(AllFlags(items), before);
    // Yes to an empty table writes no defaults.
    HKEY key = nullptr;
    // The settings key must not exist, so the open call is expected to fail.
    EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER,
                                           u"SOFTWARE\\Zeltrava\\Dovrant7.0\\TableSettings\\ResultTable", 0,
                                           KEY_QUERY_VALUE, &key));
}

TEST_F(TableItemsDlgTest, CancelGivesEveryListItsFlagsFromTheOpening)
{
    SelectOnly(items, {{IC_RESTABLE, {87, 90}}, {IC_IMAGE, {10, 15, 25}}, {IC_ANALYSIS, {91, 93}}, {IC_SPOT, {32, 41}},
                       {IC_AREA, {64}}, {IC_OBJPARAMS, {1}}});
    const auto before = AllFlags(items);
    script.dialog(IDD_TABLE_ITEMS, [&](Dialog& d) {
        // The changes reach every kind of list: root switches, a category's Deselect All and
        // Select All, single items, and finally the Measurements switch.
        d.toggleCheck(IDC_TI_LIST, kRowObjparams);
        d.toggleCheck(IDC_TI_LIST, kRowTextcmts);
        d.selectNode(IDC_TI_TREE, {kRoot, u"Image values"});
        d.click(IDC_TI_DESELECT_ALL);
        d.selectNode(IDC_TI_TREE, {kRoot, u"Object parameters"});
        d.click(IDC_TI_SELECT_ALL);
        d.selectNode(IDC_TI_TREE, {kRoot, kMeasurements, u"Spots"});
        d.toggleCheck(IDC_TI_LIST, 0);
        d.toggleCheck(IDC_TI_LIST, 2);
        d.selectNode(IDC_TI_TREE, {kRoot, kMeasurements});
        d.click(IDC_TI_SELECT_ALL);
        d.selectNode(IDC_TI_TREE, {kRoot, kMeasurements, u"Formulas"});
        d.toggleCheck(IDC_TI_LIST, 0);
        d.selectNode(IDC_TI_TREE, {kRoot});
        d.toggleCheck(IDC_TI_LIST, kRowAnalysis);
        EXPECT_NE(AllFlags(items), before);
        d.click(IDCANCEL);
    });
    EXPECT_EQ(IDCANCEL, items.ShowDialog(nullptr));
    EXPECT_EQ(AllFlags(items), before);
    // Escape is a Cancel too.
    script.dialog(IDD_TABLE_ITEMS, [&](Dialog& d) {
        // The root node is selected when the dialog opens, so this Deselect All acts on the
        // switches before Escape closes the dialog.
        d.click(IDC_TI_DESELECT_ALL);
        d.escape();
    });
    EXPECT_EQ(IDCANCEL, items.ShowDialog(nullptr));
    EXPECT_EQ(AllFlags(items), before);
}

TEST_F(TableItemsDlgTest, KeepAsDefaultStartsTheNextTableWithTheSelection)
{
    script.dialog(IDD_TABLE_ITEMS, [&](Dialog& d) {
        // Image values is switched on first, so its node exists when rows 0 and 15 of its list are
        // toggled.
        d.toggleCheck(IDC_TI_LIST, kRowImage);
        d.selectNode(IDC_TI_TREE, {kRoot, u"Image values"});
        d.toggleCheck(IDC_TI_LIST, 0);
        d.toggleCheck(IDC_TI_LIST, 15);
        d.selectNode(IDC_TI_TREE, {kRoot, kMeasurements});
        d.toggleCheck(IDC_TI_LIST, 4);  // differences off
        d.selectNode(IDC_TI_TREE, {kRoot, kMeasurements, u"Lines"});
        d.click(IDC_TI_SELECT_ALL);
        d.click(IDC_TI_KEEP_DEFAULT);
        d.click(IDOK);
    });
    EXPECT_EQ(IDOK, items.ShowDialog(nullptr));
    // A fresh CTableItems on the same library starts from the kept defaults, so its flags equal
    // those of the dialog that was just closed.
    CTableItems next;
    next.Init(library.h);
    EXPECT_EQ(AllFlags(next), AllFlags(items));
    EXPECT_TRUE(next.restable.IsSelected(ITEM_RES_IMAGE));
    EXPECT_FALSE(next.analysis.IsSelected(ITEM_ANA_DELTA));
    EXPECT_EQ(14, next.line.CountSelected());

    // Without the check box nothing is kept.
    script.dialog(IDD_TABLE_ITEMS, [&](Dialog& d) {
        // Without the check box this change reaches items but not the defaults that a new Init
        // reads.
        d.toggleCheck(IDC_TI_LIST, kRowTextcmts);
        d.click(IDOK);
    });
    EXPECT_EQ(IDOK, items.ShowDialog(nullptr));
    CTableItems third;
    third.Init(library.h);
    EXPECT_TRUE(items.restable.IsSelected(ITEM_RES_TEXTCMTS));
    EXPECT_FALSE(third.restable.IsSelected(ITEM_RES_TEXTCMTS));
}

TEST_F(TableItemsDlgTest, DrawsTheDialog)
{
    qeltest::TempDir dir;
    const std::string path = (dir / "table-items.png").string();
    SelectOnly(items, {{IC_RESTABLE, {87, 88, 89, 90}}, {IC_IMAGE, {15, 16}}, {IC_OBJPARAMS, {1, 2, 3}},
                       {IC_TEXTCMTS, {85}}, {IC_ANALYSIS, {91, 92, 93}}, {IC_SPOT, {32}}, {IC_LINE, {43, 44}}});
    script.dialog(IDD_TABLE_ITEMS, [&](Dialog& d) {
        d.selectNode(IDC_TI_TREE, {kRoot, kMeasurements, u"Lines"});
        // The picture is taken while the dialog is still shown, before Cancel closes it.
        ASSERT_EQ(S_OK, win::WriteWindowPng(d.hwnd(), win::Utf8ToWide(path).c_str()));
        d.click(IDCANCEL);
    });
    EXPECT_EQ(IDCANCEL, items.ShowDialog(nullptr));
    // When QEL_KEEP_PNG is set, it names a file that receives a copy of the picture; when it is
    // unset, nothing is copied.
    if (const char* keep = std::getenv("QEL_KEEP_PNG"))
        std::filesystem::copy_file(path, keep, std::filesystem::copy_options::overwrite_existing);
    qeltest::PngPixels png;
    ASSERT_TRUE(qeltest::ReadPng(path, png));
    // 390 x 222 dialog units of "MS Shell Dlg" 8.
    EXPECT_GT(png.width, 500);
    EXPECT_GT(png.height, 300);
    // The node pictures are drawn: the root's blue title band and the spot's red centre
    // are somewhere in the tree's half.
    int blue = 0, red = 0;
    // Only the left half is scanned, where the tree sits, and only pixels that match the colour
    // exactly are counted.
    for (int y = 0; y < png.height; ++y)
        for (int x = 0; x < png.width / 2; ++x) {
            blue += png.At(x, y) == RGB(0, 0x50, 0xC0);
            red += png.At(x, y) == RGB(0xD0, 0, 0);
        }
    EXPECT_GT(blue, 10);
    EXPECT_GT(red, 3);
}

TEST_F(TableItemsDlgTest, WithoutTheLibraryTheDialogStillWorks)
{
    CTableItems bare;
    // With no library the tree shows only its root and its image list is empty. The root list
    // still has its four rows, and toggles still reach items.
    bare.Init(nullptr);
    script.dialog(IDD_TABLE_ITEMS, [&](Dialog& d) {
        const HWND tv = d.item(IDC_TI_TREE);
        EXPECT_EQ(0, ImageList_GetImageCount(reinterpret_cast<HIMAGELIST>(
                         SendMessageW(tv, TVM_GETIMAGELIST, TVSIL_NORMAL, 0))));
        EXPECT_EQ(1u, d.tree(IDC_TI_TREE).size());
        EXPECT_EQ(4u, d.items(IDC_TI_LIST).size());
        // Object parameters starts out on, so one toggle turns it off, as the last line checks.
        d.toggleCheck(IDC_TI_LIST, kRowObjparams);
        d.click(IDOK);
    });
    EXPECT_EQ(IDOK, bare.ShowDialog(nullptr));
    EXPECT_FALSE(bare.restable.IsSelected(ITEM_RES_OBJPARAMS));
}

}  // namespace

namespace {

// make demo draws the dialogs with qeltablesdemo.
TEST(TablesDemo, DrawsTheDialogsIntoTheFolder)
{
    qeltest::ScopedRegistry registry;
    qeltest::TempDir dir;
    // The demo takes the output folder as its only argument. Exit code 0 and two readable
    // pictures, each wider than 500 pixels, are expected.
    ASSERT_EQ(0, qeltest::RunProgram("qeltablesdemo", {dir.path().string()}));
    for (const char* name : {"dialogs-table-items.png", "dialogs-field-contents.png"}) {
        qeltest::PngPixels png;
        EXPECT_TRUE(qeltest::ReadPng((dir / name).string(), png)) << name;
        EXPECT_GT(png.width, 500) << name;
    }
}

}  // namespace
