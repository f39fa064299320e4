// What the editable lists of the dialog manager and of the report wizard have alike: the
// edit laid over a cell ("EditInPlace", a superclass of the system edit that wants every
// key and moves its caret itself), and the subclassed report list view with the cell
// geometry and selection helpers. Each list keeps its own messages to its parent and its
// own rules on top.
#pragma once

#include <string>
#include <string_view>

#include "win/commctrl.h"
#include "win/dialog.h"

namespace qel {

// The key message both lists answer for their edit: wParam the virtual key; non-zero when
// the list handled the key.
inline constexpr UINT kInPlaceKeyMessage = 3001;

class InPlaceEditWindow {
public:
    InPlaceEditWindow() = default;
    virtual ~InPlaceEditWindow();
    InPlaceEditWindow(const InPlaceEditWindow&) = delete;
    InPlaceEditWindow& operator=(const InPlaceEditWindow&) = delete;

    // A hidden edit of the style, child of the list, named "EditInPlace", taking at most
    // maxLength UTF-16 units (at least 1). False when it exists.
    bool CreateEditWindow(HWND list, DWORD style, int maxLength);
    void DestroyEditWindow();
    bool Exists() const { return hwnd_ != nullptr; }
    HWND GetHwnd() const { return hwnd_; }
    HWND List() const { return list_; }
    int MaxLength() const { return maxLength_; }
    bool IsEditing() const { return editing_; }

    // Moves the edit onto the rectangle with the text (cut at the maximum length), shows
    // it, focuses it and selects all of it; editing from then on.
    void Show(const RECT& rc, std::u16string_view text);
    // Hides the edit; the list takes the focus when the edit had it.
    void Hide();
    // The edit's text, at most the maximum length.
    std::u16string Text() const;
    // Selects the whole text and focuses the edit.
    void SelectAllAndFocus();

    // Ends the edit storing its text: false, still editing, when the text was refused.
    virtual bool CommitEdit() = 0;
    // Ends the edit without storing.
    virtual void CancelEdit() = 0;

protected:
    void SetEditing(bool on) { editing_ = on; }
    // Set while a commit runs, so that the focus loss it causes commits nothing twice.
    bool committing_ = false;

private:
    static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);

    HWND hwnd_ = nullptr;
    HWND list_ = nullptr;
    WNDPROC base_ = nullptr;
    int maxLength_ = 1;
    bool editing_ = false;
};

class InPlaceListWindow {
public:
    InPlaceListWindow() = default;
    virtual ~InPlaceListWindow();
    InPlaceListWindow(const InPlaceListWindow&) = delete;
    InPlaceListWindow& operator=(const InPlaceListWindow&) = delete;

    HWND GetHwnd() const { return hwnd_; }

    int SelectedRow() const;
    int RowCount() const;
    int ColumnCount() const;
    // Selects and focuses the row and scrolls it into view.
    void SelectRow(int row);
    // The cell's bounds; column 0 runs from the row's left edge to column 1's left edge.
    RECT CellRect(int row, int column) const;
    std::u16string CellText(int row, int column) const;
    void SetCellText(int row, int column, std::u16string_view text);
    // The row and column under a point of the client area; row -1 on none.
    void HitTest(POINT pt, int& row, int& column) const;

    // A header notification that begins resizing a column or double-clicks a divider.
    static bool IsColumnResize(const NMHDR* hdr);

protected:
    // Takes over the list's window procedure; false when it has a list or the window is
    // taken.
    bool Attach(HWND list);
    void Detach();
    // Called from the list's procedure. WM_NCDESTROY is handled here after the subclass
    // has seen it through OnDestroyed.
    virtual LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    virtual void OnDestroyed() {}
    LRESULT CallPrevious(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT AskParent(UINT message, WPARAM wParam, LPARAM lParam) const;

private:
    static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);

    HWND hwnd_ = nullptr;
    WNDPROC previous_ = nullptr;
};

}  // namespace qel
