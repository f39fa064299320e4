// The filter kinds of the open and save dialogs, one table for the dialog manager's file
// dialog and the controls' photo dialog: each kind's first filter text (the resource
// library's, followed by the common last entry 2202) and which of the two dialogs run it.
#pragma once

#include <iterator>

#include "win/types.h"

enum QelFileFilter : LONG {
    FILTER_IR_IMAGES = 0,
    FILTER_PHOTOS = 1,
    FILTER_ADD_IMAGES = 2,
    FILTER_IR_SEQUENCES = 7,
    FILTER_AVI = 8,  // for the save dialog
};

// The text that ends every filter ("All files").
inline constexpr UINT kFileFilterLastText = 2202;

struct QelFileFilterKind {
    LONG kind;
    UINT firstText;
    bool dialogManager;  // the dialog manager's CFileDlg opens or saves with it
    bool controls;       // the controls' open dialog runs with it
};

inline constexpr QelFileFilterKind kQelFileFilterKinds[] = {
    {FILTER_IR_IMAGES, 5260, true, true},
    {FILTER_PHOTOS, 2204, true, true},
    {FILTER_ADD_IMAGES, 5263, false, false},
    {3, 2200, false, false},
    {4, 2205, false, false},
    {5, 2206, false, false},
    {6, 5259, false, false},
    {FILTER_IR_SEQUENCES, 5318, true, true},
    {FILTER_AVI, 5325, true, false},
};

// The row of a kind, or null for a kind outside the table.
constexpr const QelFileFilterKind* FindFileFilterKind(LONG kind)
{
    for (const QelFileFilterKind& row : kQelFileFilterKinds)
        if (row.kind == kind) return &row;
    return nullptr;
}
