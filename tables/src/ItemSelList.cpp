/*
 * Converts an item list to and from its fixed-size stored form: the list key, plus each item's key
 * and 0/1 selected flag by position, for at most ItemSelList::kEntries positions.
 */
#include "ItemSelection.h"
#include "TableRecords.h"

ItemSelList StoreList(const CItemList& list)
{
    ItemSelList stored;
    stored.count = static_cast<std::uint32_t>(std::min(list.Count(), ItemSelList::kEntries));
    stored.key = list.key;
    for (std::uint32_t i = 0; i < stored.count; ++i) {
        const CItem* item = list.ItemAt(static_cast<int>(i));
        // Any nonzero flag is stored as 1.
        stored.entries[i] = {item->key, item->selected ? 1 : 0};
    }
    return stored;
}

void RestoreList(CItemList& list, const ItemSelList& stored)
{
    list.key = stored.key;
    for (int i = 0; i < list.Count() && i < ItemSelList::kEntries; ++i) {
        CItem* item = list.ItemAt(i);
        item->key = stored.entries[static_cast<std::size_t>(i)].key;
        item->selected = stored.entries[static_cast<std::size_t>(i)].selected;
    }
}
