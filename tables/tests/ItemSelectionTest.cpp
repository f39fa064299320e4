#include <gtest/gtest.h>

#include "ItemSelection.h"

namespace {

// Every list cleared, then the given items of each list selected.
void SelectOnly(CTableItems& items, const std::vector<std::pair<ItemCategory, std::vector<LONG>>>& selection)
{
    for (int c = 0; c < IC_COUNT; ++c)
        for (const CItem& item : items.List(static_cast<ItemCategory>(c)).Items())
            const_cast<CItem&>(item).selected = 0;
    for (const auto& [category, ids] : selection)
        for (LONG id : ids) items.List(category).ItemById(id)->selected = 1;
}

struct RowsCase {
    const char* name;
    std::vector<std::pair<ItemCategory, std::vector<LONG>>> selection;
    int rows;
};

TEST(CountSelectedRows, SaysWhetherATableWouldHaveRows)
{
    const RowsCase cases[] = {
        {"nothing", {}, 0},
        {"switches without items", {{IC_RESTABLE, {87, 88, 89}}}, 0},
        {"spots on, no spot item", {{IC_RESTABLE, {90}}, {IC_ANALYSIS, {91}}}, 0},
        // Two kinds on and neither adds an item: still no rows.
        {"spots and lines on, no item", {{IC_RESTABLE, {90}}, {IC_ANALYSIS, {91, 92}}}, 0},
        {"all kinds on, no item", {{IC_RESTABLE, {90}}, {IC_ANALYSIS, {91, 92, 93, 94, 95, 96}}}, 0},
        {"spot values", {{IC_RESTABLE, {90}}, {IC_ANALYSIS, {91}}, {IC_SPOT, {32, 33}}}, 1 + 1 + 2},
        {"item of a kind switched off", {{IC_RESTABLE, {90}}, {IC_ANALYSIS, {92}}, {IC_SPOT, {32}}}, 0},
        {"kinds empty but object parameters",
         {{IC_RESTABLE, {88, 90}}, {IC_ANALYSIS, {91, 92}}, {IC_OBJPARAMS, {1, 2}}},
         2 + 2},
        {"image values", {{IC_RESTABLE, {87}}, {IC_IMAGE, {15}}}, 2},
        {"text comments", {{IC_RESTABLE, {89}}, {IC_TEXTCMTS, {85}}}, 2},
        {"isotherm item", {{IC_RESTABLE, {90}}, {IC_ANALYSIS, {95}}, {IC_ISOTHERM, {84}}}, 3},
    };
    CTableItems items;
    items.Init(nullptr);
    for (const RowsCase& c : cases) {
        SelectOnly(items, c.selection);
        EXPECT_EQ(c.rows, items.CountSelectedRows()) << c.name;
    }
}

}  // namespace
