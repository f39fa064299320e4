// The editable list of the pages: a report list view whose cells are edited in place by an
// edit laid over the cell.
//
// The list asks its parent through private messages:
// - WM_INPLACE_END (wParam: row in the low word, column in the high word; lParam: the text,
//   const char* in the ANSI code page) when an edit ends with a text to store; a non-zero
//   answer refuses the text and the edit goes on with it selected. Every text is asked
//   about, the empty one included.
// - WM_LIST_EDGE (wParam: row, -1 for none; lParam: 0 up past the first row, 1 down past
//   the last row, 2 column left, 3 column right); a non-zero answer means the parent took
//   care of it.
// It tells the parent that an edit begins with LVN_BEGINLABELEDITA (its NMHDR, then the row
// and column as in NMINPLACEEDIT).
#pragma once

#include <string>
#include <vector>

#include "editlist/InPlaceList.h"
#include "win/commctrl.h"
#include "win/dialog.h"

#define WM_INPLACE_END 3000
#define WM_INPLACE_KEY 3001
#define WM_LIST_EDGE 3002
#ifndef LVN_BEGINLABELEDITA
#define LVN_BEGINLABELEDITA (LVN_FIRST - 5u)
#define LVN_ENDLABELEDITA (LVN_FIRST - 6u)
#endif

enum ListEdge : LPARAM { LE_UP = 0, LE_DOWN = 1, LE_LEFT = 2, LE_RIGHT = 3 };

// The begin- and end-edit notifications: the cell and, when an edit ends, its text.
struct NMINPLACEEDIT {
    NMHDR hdr;
    int iItem;
    int iSubItem;
    const char* pszText;
};

// The edit laid over a cell ("EditInPlace", a kind of edit that wants every key).
class CInPlaceEdit : public qel::InPlaceEditWindow {
public:
    CInPlaceEdit() = default;
    ~CInPlaceEdit() override;

    // A hidden edit, child of the list, taking at most maxLength characters.
    bool Create(HWND list, int maxLength);
    void Destroy() { DestroyEditWindow(); }
    // Puts the edit over the rectangle with the text, all of it selected, and focuses it.
    void Begin(const RECT& rc, const std::string& text, int row, int column);
    // Asks the list to store the text (the end-edit notification); false, still editing,
    // when the text is refused.
    bool EndEdit();
    // Hides the edit without storing.
    void Cancel();
    std::string GetText() const;
    int Row() const { return row_; }
    int Column() const { return column_; }

private:
    bool CommitEdit() override { return EndEdit(); }
    void CancelEdit() override { Cancel(); }

    int row_ = -1;
    int column_ = -1;
};

class CEditListCtrl : public qel::InPlaceListWindow {
public:
    explicit CEditListCtrl(int maxLength = 63) : maxLength_(maxLength) {}
    ~CEditListCtrl() override;

    // Takes over a report list view and makes its in-place edit.
    bool SubclassWindow(HWND list);
    void UnsubclassWindow();

    void SetColumnEditable(int column, bool editable);
    void SetEditOnClick(bool on) { editOnClick_ = on; }
    // Whether F2 begins an edit (on by default); off, the key goes on to the list, which
    // tells its parent through LVN_KEYDOWN.
    void SetEditOnF2(bool on) { editOnF2_ = on; }
    // A column every edit takes, whatever the current column; -1 for none.
    void SetFixedEditColumn(int column) { fixedColumn_ = column; }
    int GetCurrentColumn() const { return currentColumn_; }
    void SetCurrentColumn(int column) { currentColumn_ = column; }

    // Edits a cell of the selected row: the fixed edit column, else the current column when
    // it is editable. False when there is no selected row or no such column.
    bool BeginEdit();
    // Ends an edit in progress; false when its text was refused.
    bool EndEdit();
    bool IsEditing() const { return edit_.IsEditing(); }
    CInPlaceEdit& Edit() { return edit_; }

protected:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnDestroyed() override { edit_.Destroy(); }

private:
    LRESULT OnEndEdit(const NMINPLACEEDIT& nm);
    LRESULT OnEditKey(UINT vk);
    LRESULT OnListKey(UINT vk, LPARAM lParam);

    int maxLength_;
    CInPlaceEdit edit_;
    std::vector<bool> editable_;
    bool editOnClick_ = false;
    bool editOnF2_ = true;
    int currentColumn_ = 0;
    int fixedColumn_ = -1;
};
