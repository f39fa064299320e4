// The add-in's answer to a right click in a document: its own menu on a summary table,
// the viewers' table managers' menus on result tables and result fields.
#pragma once

#include <string_view>

#include "win/types.h"
#include "word/word.h"

class CTavWordAddinObject;

namespace tavaddin {

// The summary-table menu's commands, in the menu's order.
enum SumTableMenuCommand : int {
    kSumTableBorders = 1,     // the word processor's borders dialog
    kSumTableProperties = 2,  // the word processor's table properties dialog
    kSumTableColumns = 3,     // CSumTable::EditColumns
    kSumTableUpdate = 4,      // CSumTable::Update
};

// The summary-table menu at that point, owned by that window: the chosen command, 0 when
// the menu was dismissed, -1 when no menu could be made.
int ShowSumTableMenu(HMODULE resModule, POINT at, HWND owner);

// The number a result table's bookmark carries behind "_Tb": its leading decimal digits
// (0 when there are none); a number too large for the identifier stops at its largest.
LONG TableIdOfBookmark(std::u16string_view name);

// WindowBeforeRightClick with the selection and the Cancel flag: Cancel becomes true when
// the add-in or a viewer's table manager answered the click with a menu of its own, and
// is left as it was otherwise. The busy flag is not looked at; a call that fails ends
// the answer quietly.
void OnWindowBeforeRightClick(CTavWordAddinObject& addin, IDispatch* selection, VARIANT_BOOL* cancel);

}  // namespace tavaddin
