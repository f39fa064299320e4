// The wizard's editable list: a report list view whose cells are edited in place by an
// edit laid over the cell. The comments page and the document-properties page use it for
// their label/value lists.
//
// The list asks its parent page through private messages:
// - WM_INPLACE_DONE (wParam: column << 16 | row; lParam: the text, const char16_t*,
//   null-terminated) when an edit ends with Enter, a click elsewhere, focus loss,
//   scrolling, an arrow key or a column resize; a non-zero answer refuses the text and the
//   edit stays open on the cell with its text selected.
// - WM_INPLACE_NAVIGATE (wParam: row; lParam: one of InplaceNavigate) when the user moves
//   beyond the first or last row, or left or right; an answer of 1 means the page moved
//   the selection itself.
// The edit sends WM_INPLACE_KEY (wParam: the virtual key) to the list for every key while
// editing; a non-zero answer means the list handled it.
//
// Texts stay in UTF-16 from the cell through the edit to the page; the length limit
// counts UTF-16 units.
#pragma once

#include <string>
#include <vector>

#include "editlist/InPlaceList.h"
#include "win/commctrl.h"
#include "win/dialog.h"

#ifndef WM_INPLACE_DONE
#define WM_INPLACE_DONE 3000
#endif
#ifndef WM_INPLACE_KEY
#define WM_INPLACE_KEY 3001
#endif
#ifndef WM_INPLACE_NAVIGATE
#define WM_INPLACE_NAVIGATE 3002
#endif

enum InplaceNavigate : LPARAM { kNavigateUp = 0, kNavigateDown = 1, kNavigateLeft = 2, kNavigateRight = 3 };

class CEditListCtrl;

// The edit shown over a cell: a superclass "EditInPlace" of the system edit that wants
// every key.
class CInPlaceEdit : public qel::InPlaceEditWindow {
public:
    // maxLen: the most UTF-16 units a cell's text may have (63 on the comments page,
    // 2048 on the properties page).
    explicit CInPlaceEdit(int maxLen) : maxLen_(maxLen) {}
    int MaxLen() const { return maxLen_; }

    // The text the edit had when it last ended or began.
    const std::u16string& Buffer() const { return buffer_; }

private:
    friend class CEditListCtrl;
    bool CommitEdit() override;
    void CancelEdit() override;

    CEditListCtrl* owner_ = nullptr;
    int maxLen_;
    std::u16string buffer_;
};

class CEditListCtrl : public qel::InPlaceListWindow {
public:
    explicit CEditListCtrl(int maxLen);
    ~CEditListCtrl() override;

    // Takes over the page's report list view; CreateEdit then makes the hidden edit.
    bool SubclassWindow(HWND list) { return Attach(list); }
    void UnsubclassWindow() { Detach(); }
    bool CreateEdit();

    // Inserts a column (a width of -1: the text's width plus 15) and records whether it
    // may be edited; the index of the new column or -1.
    int InsertColumn(int index, const char16_t* text, int width, int format = LVCFMT_LEFT, bool editable = false);

    // The only column an edit takes, or -1: the current column when it is editable.
    void SetEditColumn(int column) { editColumn_ = column; }
    int EditColumn() const { return editColumn_; }
    int CurrentColumn() const { return currentColumn_; }
    void SetCurrentColumn(int column) { currentColumn_ = column; }

    // Edits the cell of the selected row; false when no edit started.
    bool BeginEdit();
    // Ends the edit storing its text; false (still editing) when the page refused it.
    bool Commit();
    // Ends the edit without storing.
    void Cancel() { edit_.CancelEdit(); }
    bool IsEditing() const { return edit_.IsEditing(); }
    int EditRow() const { return editRow_; }
    int EditCol() const { return editCol_; }
    CInPlaceEdit& Edit() { return edit_; }
    const CInPlaceEdit& Edit() const { return edit_; }

protected:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    friend class CInPlaceEdit;
    LRESULT OnEditKey(UINT vk);
    LRESULT OnListKey(UINT vk, LPARAM lParam);
    void Refocus();

    CInPlaceEdit edit_;
    int editColumn_ = -1;
    std::vector<bool> columnEditable_;
    int currentColumn_ = 0;
    int editRow_ = -1;
    int editCol_ = -1;
    // The cell's text when the edit began, and the part of it the edit showed.
    std::u16string original_;
    std::u16string shown_;
};
