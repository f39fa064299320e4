/*
 * Tests for the item selections behind result tables and fields. They cover how CTableItems counts
 * the rows its selection would give, and how it reads and writes its per-item defaults under a key
 * in the current user's registry hive. They also cover the state a fresh CFieldContents starts in.
 * SelectOnly sets up a selection, SetValue and SetDword store raw registry values, and Flags and
 * AllFlags collect the selected flags list by list. Those flags are compared with BuiltIn, whose
 * rows follow ItemCategory order. Every defaults test creates a qeltest::ScopedRegistry or points
 * QEL_REGISTRY elsewhere before calling Init, because Init is where the stored defaults are read.
 */
#include <cstdlib>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "ItemSelection.h"
#include "testing/support.h"
#include "win/registry.h"

namespace {

// Every list cleared, then the given items of each list selected.
void SelectOnly(CTableItems& items, const std::vector<std::pair<ItemCategory, std::vector<LONG>>>& selection)
{
    // Every flag in every category is cleared first, so the selection of the previous case in the
    // shared CTableItems cannot leak into the next. The const_cast is needed because Items() hands
    // out const references.
    for (int c = 0; c < IC_COUNT; ++c)
        for (const CItem& item : items.List(static_cast<ItemCategory>(c)).Items())
            const_cast<CItem&>(item).selected = 0;
    // ItemById is dereferenced without a check, so every id named in a case must exist in the list
    // of its category.
    for (const auto& [category, ids] : selection)
        for (LONG id : ids) items.List(category).ItemById(id)->selected = 1;
}

// One expectation for CountSelectedRows: a name to tag a failure, the item ids to select per
// category, and the row count expected.
struct RowsCase {
    const char* name;
    std::vector<std::pair<ItemCategory, std::vector<LONG>>> selection;
    // Written as a sum where the case combines parts, so "spot values" expects 1 + 1 + 2 = 4 rows.
    int rows;
};

TEST(CountSelectedRows, SaysWhetherATableWouldHaveRows)
{
    // The cases share one CTableItems, so each relies on SelectOnly's reset. In "spot values",
    // analysis switch 91 with spot items 32 and 33 gives rows. In "item of a kind switched off",
    // spot item 32 is selected with only switch 92 on, and the expected count is 0.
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
    // Init is run once for all cases; SelectOnly then overwrites whatever selection Init produced.
    items.Init(nullptr);
    for (const RowsCase& c : cases) {
        SelectOnly(items, c.selection);
        // The case name is streamed into the failure message, since the loop gives no other hint
        // which case failed.
        EXPECT_EQ(c.rows, items.CountSelectedRows()) << c.name;
    }
}

// The user's defaults live under this key, one 32-bit number per item.
constexpr const char16_t* kDefaultsKey = u"SOFTWARE\\Zeltrava\\Dovrant7.0\\TableSettings\\ResultTable";

// Creates the defaults key if it is missing, then stores the bytes exactly as given, so a test can
// store a value of any type and of a size that does not match its type. An ASSERT failure here
// returns only from this helper.
void SetValue(const char16_t* name, DWORD type, const void* data, DWORD size)
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, kDefaultsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                             &key, nullptr));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size));
    RegCloseKey(key);
}

// Stores `value` as a four-byte REG_DWORD, the form the defaults are read in.
void SetDword(const char16_t* name, DWORD value) { SetValue(name, REG_DWORD, &value, sizeof value); }

// The selected flag of each item in list order, which is the order the stored defaults are
// numbered in.
std::vector<LONG> Flags(const CItemList& list)
{
    std::vector<LONG> flags;
    for (const CItem& item : list.Items()) flags.push_back(item.selected);
    return flags;
}

// The built-in flags of every list, as a table without stored defaults starts.
std::vector<std::vector<LONG>> BuiltIn()
{
    // Every row has as many entries as its list has items, so comparing with AllFlags also checks
    // the list sizes; for example the table's Image list has 16 items.
    return {
        /* Image */ {0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        /* Objparams */ {1, 1, 1, 1, 1, 0, 0, 0, 0},
        /* Textcmts */ {1},
        /* Spot */ {1, 0, 0, 0, 0, 0},
        /* Line */ {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        /* Area */ {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        /* Isotherm */ {1, 0},
        /* Delta */ {1},
        /* Formula */ {1},
        /* Restable */ {0, 1, 0, 1},
        /* Analysis */ {1, 1, 1, 1, 1, 1},
    };
}

// The result is indexed by ItemCategory value, so all[IC_SPOT] is the spot list's flags.
std::vector<std::vector<LONG>> AllFlags(const CTableItems& items)
{
    std::vector<std::vector<LONG>> all;
    for (int c = 0; c < IC_COUNT; ++c) all.push_back(Flags(items.List(static_cast<ItemCategory>(c))));
    return all;
}

TEST(TableDefaults, AnEmptyRegistryGivesTheBuiltInSelection)
{
    // Created before Init, because Init is where the stored defaults are read.
    qeltest::ScopedRegistry registry;
    CTableItems items;
    items.Init(nullptr);
    EXPECT_EQ(BuiltIn(), AllFlags(items));
    // The item ids in list order, as the stored defaults count positions.
    std::vector<LONG> ids;
    for (const CItem& item : items.analysis.Items()) ids.push_back(item.itemId);
    // Item 95 sits before 94, so stored position 3 refers to item 95 and position 4 to item 94.
    EXPECT_EQ((std::vector<LONG>{91, 92, 93, 95, 94, 96}), ids);
    EXPECT_EQ(1024, items.delta.typeMask);
    EXPECT_EQ(512, items.formula.typeMask);
    EXPECT_EQ(0, items.spot.typeMask);
}

// In each case Spot0 is read first and reading stops at Spot1 when that value is missing or not a
// four-byte REG_DWORD, so Spot2's 1 is never reached. Only "all read" stores all six values, and
// then every spot flag becomes 1.
TEST(TableDefaults, ReadingStopsAtTheFirstValueThatIsNoNumber)
{
    struct Case {
        const char* name;
        std::function<void()> store;
        std::vector<LONG> spot;
    };
    // The raw data for the malformed values: `one` doubles as a REG_BINARY value and, cut to 2
    // bytes, as a too-short number, and `wide` is an eight-byte REG_DWORD.
    const DWORD one = 1;
    const char16_t text[] = u"1";
    const unsigned long long wide = 1;
    // The lambdas capture those locals by reference, which is enough because each store() runs
    // inside this test.
    const Case cases[] = {
        {"first value 0, second missing", [] { SetDword(u"Spot0", 0); SetDword(u"Spot2", 1); }, {0, 0, 0, 0, 0, 0}},
        {"all read", [] { for (const char16_t* n : {u"Spot0", u"Spot1", u"Spot2", u"Spot3", u"Spot4", u"Spot5"}) SetDword(n, 1); },
         {1, 1, 1, 1, 1, 1}},
        {"a text value", [&] { SetDword(u"Spot0", 0); SetValue(u"Spot1", REG_SZ, text, sizeof text); SetDword(u"Spot2", 1); },
         {0, 0, 0, 0, 0, 0}},
        {"a number of the wrong type", [&] { SetDword(u"Spot0", 0); SetValue(u"Spot1", REG_BINARY, &one, sizeof one); SetDword(u"Spot2", 1); },
         {0, 0, 0, 0, 0, 0}},
        {"a number too long", [&] { SetDword(u"Spot0", 0); SetValue(u"Spot1", REG_DWORD, &wide, sizeof wide); SetDword(u"Spot2", 1); },
         {0, 0, 0, 0, 0, 0}},
        {"a number too short", [&] { SetDword(u"Spot0", 0); SetValue(u"Spot1", REG_DWORD, &one, 2); SetDword(u"Spot2", 1); },
         {0, 0, 0, 0, 0, 0}},
        {"another list's values", [] { SetDword(u"Line0", 1); SetDword(u"spot", 0); }, {1, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made inside the loop, so each case has its own registry scope, which ends with the
        // iteration.
        qeltest::ScopedRegistry registry;
        c.store();
        CTableItems items;
        items.Init(nullptr);
        EXPECT_EQ(c.spot, Flags(items.spot));
        // Only the Spot list was touched.
        std::vector<std::vector<LONG>> rest = AllFlags(items), builtIn = BuiltIn();
        // The spot rows are blanked in both so that the comparison below covers only the other
        // lists.
        rest[IC_SPOT] = builtIn[IC_SPOT] = {};
        // This case stores Line0 = 1, which changes the line list, so the untouched-lists check
        // does not apply to it.
        if (std::string(c.name) != "another list's values") {
            EXPECT_EQ(builtIn, rest);
        }
    }
}

// A full round trip: one table writes every list as its defaults and a second table's Init must
// read the same flags back.
TEST(TableDefaults, WrittenDefaultsStartTheNextTable)
{
    qeltest::ScopedRegistry registry;
    CTableItems first;
    first.Init(nullptr);
    // Every list changed from its built-in flags.
    for (int c = 0; c < IC_COUNT; ++c) {
        CItemList& list = first.List(static_cast<ItemCategory>(c));
        // Positions and categories of opposite parity are selected. Image (c = 0) gets 0, 1, 0, 1,
        // ..., and Objparams (c = 1) gets 1, 0, 1, 0, ....
        for (int i = 0; i < list.Count(); ++i) list.ItemAt(i)->selected = (i % 2 == 0) != (c % 2 == 0) ? 1 : 0;
    }
    for (int c = 0; c < IC_COUNT; ++c) {
        const auto category = static_cast<ItemCategory>(c);
        // WriteDefaults takes the list and its category's name, which names the values, and must
        // report success for every list.
        EXPECT_TRUE(first.WriteDefaults(first.List(category), CategoryName(category)));
    }
    CTableItems second;
    second.Init(nullptr);
    EXPECT_EQ(AllFlags(first), AllFlags(second));

    // The values are named by category and position, 1 for selected.
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, kDefaultsKey, 0, KEY_QUERY_VALUE, &key));
    // `value` starts at 7, a flag can never be 7, so the check below shows the query really
    // overwrote it. Restable is c = 9 and position 3: odd against odd gives 0.
    DWORD value = 7, size = sizeof value, type = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"Restable3", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size));
    EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
    EXPECT_EQ(static_cast<DWORD>(first.restable.ItemAt(3)->selected), value);
    // RegQueryValueExW replaces `size` with the byte count it read, so it is reset before each
    // query.
    size = sizeof value;
    // The table's Image list has 16 items, so Image15 is the last value written and Image16 must
    // not exist.
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"Image15", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size));
    size = sizeof value;
    EXPECT_NE(ERROR_SUCCESS, RegQueryValueExW(key, u"Image16", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size));
    RegCloseKey(key);
}

TEST(TableDefaults, AKeyThatCannotBeMadeWritesNothing)
{
    qeltest::TempDir dir;
    // The registry's file would lie below a plain file: it can be neither read nor written.
    { std::ofstream(dir / "plain") << "x"; }
    // The previous value is kept so the environment can be restored at the end.
    const std::string previous = std::getenv("QEL_REGISTRY") ? std::getenv("QEL_REGISTRY") : "";
    setenv("QEL_REGISTRY", (dir / "plain" / "registry").c_str(), 1);
    CTableItems items;
    items.Init(nullptr);
    // With the registry unreadable, Init falls back to the built-in selection.
    EXPECT_EQ(BuiltIn(), AllFlags(items));
    EXPECT_FALSE(items.WriteDefaults(items.spot, u"Spot"));
    // An empty previous value is treated as unset, so the variable is removed again instead of
    // being set to nothing.
    if (previous.empty()) {
        unsetenv("QEL_REGISTRY");
    } else {
        setenv("QEL_REGISTRY", previous.c_str(), 1);
    }
}

TEST(FieldContents, StartsWithOnlyTheMeasuredValuesSelected)
{
    CFieldContents field;
    field.Init(nullptr);
    // The field's image list has 17 items, one more than the table's 16, and the extra last item
    // is the user comment.
    EXPECT_EQ(17, field.image.Count());
    EXPECT_EQ(ITEM_USER_COMMENT, field.image.ItemAt(16)->itemId);
    // Every list in which the user picks a value starts with none selected; delta and formula,
    // each a single item 86, start with it selected.
    for (const CItemList* list : {&field.image, &field.objparams, &field.spot, &field.line, &field.area, &field.isotherm})
        EXPECT_EQ(0, list->CountSelected());
    EXPECT_TRUE(field.delta.IsSelected(86));
    EXPECT_TRUE(field.formula.IsSelected(86));
    // The expected typeMask of each list as Init leaves it, with -1 for the isotherm list.
    const std::pair<const CItemList*, LONG> masks[] = {{&field.image, 0},  {&field.objparams, 0}, {&field.spot, 1},
                                                       {&field.line, 192}, {&field.area, 28},     {&field.isotherm, -1},
                                                       {&field.delta, 1024}, {&field.formula, 512}};
    for (const auto& [list, mask] : masks) EXPECT_EQ(mask, list->typeMask);
    EXPECT_EQ(CFieldContents::FK_NONE, field.kind);
    // No kind and -1 for both the measurement id and its position mean that a fresh field points
    // at no measurement.
    EXPECT_EQ(-1, field.analysisId);
    EXPECT_EQ(-1, field.analysisPosition);
}

}  // namespace
