// The picker's popup geometry with margins, its placement in a work area, and the keys' moves
// under both ways of passing over an entry without a text.
#include <gtest/gtest.h>

#include "ColorPickerCore.h"

namespace {

namespace cp = colorpicker;

TEST(ColorPickerCoreTest, MarginsSurroundEveryEntry)
{
    // 40 cells, a default and a custom text 60 wide and 13 high, edges of 2 across and 3 down.
    const cp::Layout l = cp::ComputeLayout(40, true, true, {60, 13}, {2, 3});
    EXPECT_EQ(144 + 4, l.size.cx);
    EXPECT_EQ(23 + 90 + 23 + 6, l.size.cy);
    EXPECT_EQ((RECT{2, 3, 146, 26}.top), l.defaultEntry.top);
    EXPECT_EQ(2, l.defaultEntry.left);
    EXPECT_EQ(146, l.defaultEntry.right);
    EXPECT_EQ(2, l.cells.left);
    EXPECT_EQ(26, l.cells.top);
    EXPECT_EQ(26 + 90, l.customEntry.top);
    EXPECT_EQ(26 + 90 + 23, l.customEntry.bottom);
    // The margin belongs to no entry; the first and last cells sit just inside it.
    EXPECT_EQ(cp::kNone, l.HitTest({1, 40}, 40));
    EXPECT_EQ(0, l.HitTest({2, 26}, 40));
    EXPECT_EQ(39, l.HitTest({145, 26 + 89}, 40));
    EXPECT_EQ(cp::kCustom, l.HitTest({2, 26 + 90}, 40));

    // Without texts only the grid, inside the margins; a wide text centres the grid.
    const cp::Layout bare = cp::ComputeLayout(40, false, false, {0, 13}, {2, 2});
    EXPECT_EQ(148, bare.size.cx);
    EXPECT_EQ(94, bare.size.cy);
    const cp::Layout wide = cp::ComputeLayout(40, true, false, {190, 13}, {2, 2});
    EXPECT_EQ(200 + 4, wide.size.cx);
    EXPECT_EQ(2 + (200 - 144) / 2, wide.cells.left);
}

TEST(ColorPickerCoreTest, PlacedInsideTheWorkAreaOrAboveTheButton)
{
    const RECT area{0, 0, 1024, 738};
    const SIZE popup{148, 140};
    const struct {
        const char* what;
        RECT button;
        POINT at;
    } places[] = {
        {"below the lower-left corner", {100, 100, 180, 121}, {100, 121}},
        {"moved left at the right edge", {950, 100, 1020, 121}, {1024 - 148, 121}},
        {"moved right at the left edge", {-40, 100, 30, 121}, {0, 121}},
        {"above near the bottom", {100, 600, 180, 621}, {100, 600 - 140}},
        {"exactly fitting stays below", {100, 577, 180, 598}, {100, 598}},
        {"one past opens above", {100, 578, 180, 599}, {100, 578 - 140}},
    };
    for (const auto& p : places) {
        const POINT at = cp::PlacePopup(p.button, popup, area, 0);
        EXPECT_EQ(p.at.x, at.x) << p.what;
        EXPECT_EQ(p.at.y, at.y) << p.what;
    }
}

TEST(ColorPickerCoreTest, KeysPassOverEntriesWithoutText)
{
    using cp::Skip;
    const struct {
        int entry, step;
        bool hasDefault, hasCustom;
        Skip skip;
        int next;
    } cases[] = {
        // Both texts: the same under either rule.
        {cp::kNone, 1, true, true, Skip::ToNextEntry, cp::kDefault},
        {cp::kNone, -8, true, true, Skip::ToNextEntry, cp::kCustom},
        {cp::kCustom, 8, true, true, Skip::ToNextEntry, cp::kDefault},
        {cp::kCustom, -1, true, true, Skip::ToNextEntry, 39},
        {5, -8, true, true, Skip::ToNextEntry, cp::kDefault},
        {33, 8, true, true, Skip::ToNextEntry, cp::kCustom},
        // Only a default text: forward past the last cell reaches the default entry, or cell 0.
        {39, 1, true, false, Skip::ToNextEntry, cp::kDefault},
        {39, 1, true, false, Skip::ToGrid, 0},
        {cp::kDefault, -1, true, false, Skip::ToNextEntry, 39},
        // Only a custom text: back before cell 0 reaches the custom entry, or cell 39.
        {0, -1, false, true, Skip::ToNextEntry, cp::kCustom},
        {0, -1, false, true, Skip::ToGrid, 39},
        {cp::kCustom, 1, false, true, Skip::ToNextEntry, 0},
        // No texts: the keys stay in the grid, wrapping round.
        {39, 1, false, false, Skip::ToNextEntry, 0},
        {35, 8, false, false, Skip::ToNextEntry, 0},
        {0, -1, false, false, Skip::ToNextEntry, 39},
        {4, -8, false, false, Skip::ToNextEntry, 39},
        {cp::kNone, 1, false, false, Skip::ToNextEntry, 0},
        {cp::kNone, -1, false, false, Skip::ToNextEntry, 39},
        {12, 8, false, false, Skip::ToNextEntry, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.entry << " by " << c.step << " default " << c.hasDefault << " custom "
                                        << c.hasCustom << " rule " << static_cast<int>(c.skip));
        EXPECT_EQ(c.next, cp::Navigate(c.entry, c.step, 40, c.hasDefault, c.hasCustom, c.skip));
    }
}

TEST(ColorPickerCoreTest, TheFortyColoursAndTheChosenEntry)
{
    const auto table = DefaultColorTable();
    ASSERT_EQ(40u, table.size());
    const struct {
        int index;
        COLORREF color;
        const char* name;
    } samples[] = {
        {0, RGB(0, 0, 0), "Black"},           {9, RGB(255, 104, 32), "Orange"},
        {20, RGB(127, 255, 212), "Aqua"},     {29, RGB(192, 255, 255), "Skyblue"},
        {35, RGB(152, 251, 152), "Pale green "}, {39, RGB(255, 255, 255), "White"},
    };
    for (const auto& s : samples) {
        EXPECT_EQ(s.color, table[static_cast<std::size_t>(s.index)].color) << s.name;
        EXPECT_STREQ(s.name, table[static_cast<std::size_t>(s.index)].name);
    }
    EXPECT_EQ(cp::kDefault, cp::EntryOfColor(CLR_DEFAULT_COLOR, table, true, false));
    EXPECT_EQ(cp::kNone, cp::EntryOfColor(CLR_DEFAULT_COLOR, table, false, false));
    EXPECT_EQ(39, cp::EntryOfColor(RGB(255, 255, 255), table, true, true));
    EXPECT_EQ(cp::kCustom, cp::EntryOfColor(RGB(1, 1, 1), table, false, true));
    // 207 x 255 / 256 and 48 x 255 / 256, truncated.
    EXPECT_EQ(RGB(206, 0, 47), cp::ShadeColor(RGB(255, 0, 0), RGB(0, 0, 255)));
}

}  // namespace
