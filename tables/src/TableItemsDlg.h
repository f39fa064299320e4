// The Table Items dialog: which rows a result table shows, category by category. The
// dialog object is the table's CTableItems (ItemSelection.h); this is its template, which
// the tables' module exports with its other dialogs.
#pragma once

#include "win/dialog.h"

enum : WORD {
    IDD_TABLE_ITEMS = 205,
    IDC_TI_TREE = 216,
    IDC_TI_LIST = 217,
    IDC_TI_SELECT_ALL = 218,
    IDC_TI_DESELECT_ALL = 219,
    IDC_TI_KEEP_DEFAULT = 220,
    IDC_TI_ITEMS_GROUP = 221,
    IDC_TI_PARAMS_GROUP = 222,
};

extern const DLGTABLE kTableItemsTemplate;
