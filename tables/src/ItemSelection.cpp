/*
 * Builds and keeps the lists of selectable values for result tables and result fields. Each
 * category's items come from a constant table of item id, name resource and built-in flag; Build
 * gives each list and each item a random key. For tables, the built-in flags are then overwritten
 * position by position from registry values named after the category and position. CItemList holds
 * at most 22 items; CTableItems maps categories to its eleven lists and counts the rows a
 * selection gives, while CFieldContents maps field kinds to its lists.
 */
#include "ItemSelection.h"

#include <algorithm>
#include <string>

#include "random/RandomId.h"
#include "settings/SettingsKey.h"
#include "win/module.h"
#include "win/registry.h"

namespace {

// itemId, resource text of the name, built-in selected flag.
struct ItemDef {
    LONG itemId;
    UINT text;
    LONG selected;
};

// Each table's order is the order of the list's positions, which the registry value names and the
// stored entries depend on.
constexpr ItemDef kRestable[] = {{87, 5038, 0}, {88, 5040, 1}, {89, 5039, 0}, {90, 5082, 1}};
constexpr ItemDef kObjparams[] = {{1, 5005, 1}, {2, 5006, 1}, {3, 5007, 1}, {4, 5008, 1}, {5, 5009, 1},
                                  {6, 5010, 0}, {7, 5011, 0}, {8, 5076, 0}, {9, 5077, 0}};
constexpr ItemDef kImage[] = {{10, 5012, 0}, {11, 5013, 0}, {12, 5014, 0}, {13, 5015, 0}, {14, 5016, 0},
                              {15, 5017, 1}, {16, 5018, 1}, {17, 5019, 0}, {18, 5020, 0}, {19, 5021, 0},
                              {20, 5022, 0}, {21, 5023, 0}, {22, 5024, 0}, {23, 5025, 0}, {24, 5026, 0},
                              {25, 5027, 0}};
constexpr ItemDef kAnalysis[] = {{91, 5041, 1}, {92, 5043, 1}, {93, 5042, 1},
                                 {95, 5044, 1}, {94, 5080, 1}, {96, 5078, 1}};
constexpr ItemDef kSpot[] = {{32, 5035, 1}, {33, 5005, 0}, {34, 5006, 0}, {35, 5007, 0}, {40, 5036, 0}, {41, 5037, 0}};
constexpr ItemDef kLine[] = {{42, 5045, 0}, {43, 5017, 1}, {44, 5018, 0}, {45, 5046, 0}, {47, 5005, 0},
                             {48, 5006, 0}, {49, 5007, 0}, {54, 5048, 0}, {56, 5049, 0}, {55, 5050, 0},
                             {57, 5051, 0}, {58, 5052, 0}, {59, 5053, 0}, {60, 5054, 0}};
constexpr ItemDef kArea[] = {{61, 5017, 1}, {62, 5018, 0}, {63, 5046, 0}, {64, 5055, 0}, {65, 5005, 0}, {66, 5006, 0},
                             {67, 5007, 0}, {72, 5056, 0}, {74, 5057, 0}, {77, 5058, 0}, {79, 5059, 0}};
constexpr ItemDef kIsotherm[] = {{83, 5035, 1}, {84, 5060, 0}};
constexpr ItemDef kTextcmts[] = {{85, 5061, 1}};
constexpr ItemDef kDelta[] = {{86, 5081, 1}};
constexpr ItemDef kFormula[] = {{86, 5079, 1}};

// Indexed by ItemCategory, so this order must follow the enum.
constexpr const char16_t* kCategoryNames[IC_COUNT] = {u"Image",    u"Objparams", u"Textcmts", u"Spot",
                                                      u"Line",     u"Area",      u"Isotherm", u"Delta",
                                                      u"Formula",  u"Restable",  u"Analysis"};

template <std::size_t N>
void Build(CItemList& list, HMODULE resLib, const ItemDef (&defs)[N], LONG typeMask, bool allUnselected = false)
{
    // Clears first, so a rebuild replaces the items and gives the list a fresh key; Add drops
    // definitions past kMaxItems without notice.
    list.DeleteAll();
    list.typeMask = typeMask;
    list.key = static_cast<LONG>(qel::CreateRandomId());
    for (const ItemDef& d : defs) list.Add(LoadResText(resLib, d.text), d.itemId, allUnselected ? 0 : d.selected);
}

// Appends the decimal position to the category name: "Spot" and 3 give "Spot3", and a null
// category gives just the digits.
std::u16string ValueName(const char16_t* category, int position)
{
    std::u16string name = category ? category : u"";
    // The digits are ASCII, so each maps to the same UTF-16 unit.
    for (char c : std::to_string(position)) name.push_back(static_cast<char16_t>(c));
    return name;
}

std::u16string ResultTableKeyPath()
{
    CSettingsKeyW key(SK_RESULT_TABLE);
    key.BuildKey();
    return key.GetValue();
}

}  // namespace

std::u16string LoadResText(HMODULE module, UINT id)
{
    // A null module gives an empty string without calling the loader.
    if (!module) return {};
    char16_t buffer[260] = {};
    // LoadStringW copies at most 259 units plus a terminator and returns the count; zero, for a
    // missing text, gives an empty string.
    const int n = LoadStringW(module, id, buffer, 260);
    return n > 0 ? std::u16string(buffer, static_cast<std::size_t>(n)) : std::u16string();
}

const char16_t* CategoryName(ItemCategory category)
{
    // Any value outside 0 to IC_COUNT-1 gives an empty name instead of indexing past the table.
    return category >= 0 && category < IC_COUNT ? kCategoryNames[category] : u"";
}

// Add never goes past this capacity, so items are never reallocated, and pointers from Add and
// ItemAt stay valid while items are only added.
CItemList::CItemList() { items_.reserve(kMaxItems); }

CItem* CItemList::ItemAt(int position)
{
    return position >= 0 && position < Count() ? &items_[static_cast<std::size_t>(position)] : nullptr;
}

const CItem* CItemList::ItemAt(int position) const
{
    return position >= 0 && position < Count() ? &items_[static_cast<std::size_t>(position)] : nullptr;
}

CItem* CItemList::ItemById(LONG itemId)
{
    // Linear scan; with duplicate ids only the first is found.
    for (CItem& item : items_)
        if (item.itemId == itemId) return &item;
    return nullptr;
}

const CItem* CItemList::ItemById(LONG itemId) const
{
    for (const CItem& item : items_)
        if (item.itemId == itemId) return &item;
    return nullptr;
}

int CItemList::CountSelected() const
{
    int n = 0;
    for (const CItem& item : items_)
        if (item.selected) ++n;
    return n;
}

bool CItemList::IsSelected(LONG itemId) const
{
    const CItem* item = ItemById(itemId);
    return item && item->selected;
}

CItem* CItemList::Add(std::u16string name, LONG itemId, LONG selected)
{
    // The cap matches the persisted form; a caller that ignores the null result loses the item
    // without notice.
    if (Count() >= kMaxItems) return nullptr;
    items_.push_back(CItem{static_cast<LONG>(qel::CreateRandomId()), std::move(name), selected, itemId});
    return &items_.back();
}

void CItemList::SelectOnly(std::initializer_list<LONG> itemIds)
{
    // Every item is written: items whose ids are in the set become 1 and all others 0; ids the
    // list lacks are ignored.
    for (CItem& item : items_) item.selected = std::find(itemIds.begin(), itemIds.end(), item.itemId) != itemIds.end();
}

void CItemList::CopyFrom(const CItemList& other)
{
    key = other.key;
    typeMask = other.typeMask;
    // Only positions both lists have are copied; extra items of this list keep their contents, and
    // the list never grows or shrinks.
    const int n = std::min(Count(), other.Count());
    // Whole items are copied, key, name and itemId included, so a position takes over the other
    // list's identity.
    for (int i = 0; i < n; ++i) items_[static_cast<std::size_t>(i)] = other.items_[static_cast<std::size_t>(i)];
}

void CTableItems::Init(HMODULE resLib)
{
    resLib_ = resLib;
    // Built-in flags come first, so any position the registry lacks keeps its built-in flag.
    Build(restable, resLib, kRestable, 0);
    ReadDefaults(restable, u"Restable");
    Build(objparams, resLib, kObjparams, 0);
    ReadDefaults(objparams, u"Objparams");
    Build(image, resLib, kImage, 0);
    ReadDefaults(image, u"Image");
    Build(analysis, resLib, kAnalysis, 0);
    ReadDefaults(analysis, u"Analysis");
    Build(spot, resLib, kSpot, 0);
    ReadDefaults(spot, u"Spot");
    Build(line, resLib, kLine, 0);
    ReadDefaults(line, u"Line");
    Build(area, resLib, kArea, 0);
    ReadDefaults(area, u"Area");
    Build(isotherm, resLib, kIsotherm, 0);
    ReadDefaults(isotherm, u"Isotherm");
    Build(textcmts, resLib, kTextcmts, 0);
    ReadDefaults(textcmts, u"Textcmts");
    Build(delta, resLib, kDelta, 1024);
    ReadDefaults(delta, u"Delta");
    Build(formula, resLib, kFormula, 512);
    ReadDefaults(formula, u"Formula");
}

CItemList& CTableItems::List(ItemCategory category)
{
    // Delegates to the const overload so the category mapping lives in one place.
    return const_cast<CItemList&>(static_cast<const CTableItems*>(this)->List(category));
}

const CItemList& CTableItems::List(ItemCategory category) const
{
    switch (category) {
    case IC_IMAGE: return image;
    case IC_OBJPARAMS: return objparams;
    case IC_TEXTCMTS: return textcmts;
    case IC_SPOT: return spot;
    case IC_LINE: return line;
    case IC_AREA: return area;
    case IC_ISOTHERM: return isotherm;
    case IC_DELTA: return delta;
    case IC_FORMULA: return formula;
    case IC_RESTABLE: return restable;
    // Unknown values, IC_COUNT included, fall through to the analysis list.
    case IC_ANALYSIS:
    default: return analysis;
    }
}

void CTableItems::ReadDefaults(CItemList& list, const char16_t* category)
{
    HKEY key = nullptr;
    // A missing key leaves every built-in flag in place.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, ResultTableKeyPath().c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return;
    for (int position = 0; position < list.Count(); ++position) {
        // Anything but a 32-bit number ends the defaults of this list, as a missing value does.
        DWORD type = 0;
        DWORD value = 0;
        DWORD size = sizeof(value);
        const std::u16string name = ValueName(category, position);
        if (RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
                ERROR_SUCCESS ||
            type != REG_DWORD || size != sizeof(value))
            break;
        // The value is kept as read, so 2 stays 2 and still counts as selected; positions read
        // before a break keep their new values.
        list.ItemAt(position)->selected = static_cast<LONG>(value);
    }
    // Reached after a full read and after a break alike, so an opened key is always closed.
    RegCloseKey(key);
}

bool CTableItems::WriteDefaults(const CItemList& list, const char16_t* category)
{
    HKEY key = nullptr;
    // Creates the key when absent; if it can be neither created nor opened, nothing is written.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, ResultTableKeyPath().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    for (int position = 0; position < list.Count(); ++position) {
        const DWORD value = list.ItemAt(position)->selected ? 1 : 0;
        const std::u16string name = ValueName(category, position);
        // Each value's write result is ignored, so true means only that the key was opened.
        RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    }
    RegCloseKey(key);
    return true;
}

int CTableItems::CountSelectedRows() const
{
    // Example: with the Objparams and Analysis switches on (n = 2), the Spot and Line kinds on
    // (kinds = 2) and 1 spot and 3 line values selected (added = 4), r becomes 8; five selected
    // object parameters then make 13.
    const int n = restable.CountSelected();
    // With no switch on, the table has no rows.
    if (n == 0) return 0;
    int r = n;
    if (restable.IsSelected(ITEM_RES_ANALYSIS)) {
        const int kinds = analysis.CountSelected();
        if (kinds > 0) {
            int added = 0;
            if (analysis.IsSelected(ITEM_ANA_SPOT)) added += spot.CountSelected();
            if (analysis.IsSelected(ITEM_ANA_LINE)) added += line.CountSelected();
            if (analysis.IsSelected(ITEM_ANA_AREA)) added += area.CountSelected();
            if (analysis.IsSelected(ITEM_ANA_DELTA)) added += delta.CountSelected();
            if (analysis.IsSelected(ITEM_ANA_FORMULA)) added += formula.CountSelected();
            if (analysis.IsSelected(ITEM_ANA_ISOTHERM)) added += isotherm.CountSelected();
            // Kinds that add no selected item give no rows, however many of them are on.
            if (added > 0) r = n + kinds + added;
        }
    }
    if (restable.IsSelected(ITEM_RES_OBJPARAMS)) r += objparams.CountSelected();
    if (restable.IsSelected(ITEM_RES_IMAGE)) r += image.CountSelected();
    if (restable.IsSelected(ITEM_RES_TEXTCMTS)) r += textcmts.CountSelected();
    // Switches whose lists add nothing leave r at n, which counts as no rows.
    return r == n ? 0 : r;
}

void CFieldContents::Init(HMODULE resLib)
{
    resLib_ = resLib;
    // Field lists start with nothing selected, except delta and formula, whose single built-in
    // item stays selected.
    Build(objparams, resLib, kObjparams, 0, true);
    Build(image, resLib, kImage, 0, true);
    // Only the field's image list gets the user comment item; with sixteen image items it stays
    // under the cap.
    image.Add(LoadResText(resLib, 5432), ITEM_USER_COMMENT, 0);
    Build(spot, resLib, kSpot, 1, true);
    Build(line, resLib, kLine, 192, true);
    Build(area, resLib, kArea, 28, true);
    Build(isotherm, resLib, kIsotherm, -1, true);
    Build(delta, resLib, kDelta, 1024);
    Build(formula, resLib, kFormula, 512);
    // The unused list gets a key but no items.
    unused.key = static_cast<LONG>(qel::CreateRandomId());
}

CItemList* CFieldContents::ListOfKind(LONG fieldKind)
{
    // Text comments, FK_NONE and any other value have no list and give null.
    switch (fieldKind) {
    case FK_IMAGE: return &image;
    case FK_OBJPARAMS: return &objparams;
    case FK_SPOT: return &spot;
    case FK_LINE: return &line;
    case FK_AREA: return &area;
    case FK_ISOTHERM: return &isotherm;
    case FK_DELTA: return &delta;
    case FK_FORMULA: return &formula;
    default: return nullptr;
    }
}
