// The profile lines' editor on the settings sheet: a report list of the lines with a check
// box for each line's activity and three cells drawn by the editor (colour, line style,
// direction). A first click selects a row; a second click on one of its cells drops down
// that cell's popup menu, whose choice changes the line's entry.
//
// The editor lives inside its parent page: the page hands it every message first
// (ProcessMessage). Whenever an entry changes, the editor posts kLineEditorChanged to the
// page with itself as wParam.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "win/commctrl.h"
#include "win/dialog.h"
#include "win/gdi.h"

// Posted to the page when an entry changed (wParam: the editor).
inline constexpr UINT kLineEditorChanged = WM_USER + 2;
// Posted by a popup to the list's parent when its value changed (wParam: the popup).
inline constexpr UINT kCellPopupChanged = 11024;

struct LineListEntry {
    BYTE active = 1;
    std::u16string label;
    COLORREF color = 0;
    int style = PS_SOLID;
    BYTE reversed = 0;
};

// What the three popups share: an owner, where the cell is (screen coordinates), and the
// menu while it is open.
class CCellPopup {
public:
    virtual ~CCellPopup() = default;
    void SetOwner(HWND owner, HMODULE resources)
    {
        owner_ = owner;
        resources_ = resources;
    }
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    // Drops the menu down at the cell's bottom-left corner. 1 when a choice was made (the
    // value may be the same as before), 0 when the menu was dismissed or is disabled.
    int Show(const RECT& cellOnScreen);
    // The owner's WM_MEASUREITEM and WM_DRAWITEM of this popup's items.
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    // Tells the list's parent that the value changed.
    void NotifyChanged();

protected:
    virtual void Fill(HMENU menu) = 0;
    // A command returned by the menu; true when it was one of this popup's.
    virtual bool Choose(UINT command) = 0;
    virtual bool OwnsItem(UINT id) const = 0;
    virtual SIZE ItemSize(UINT id) const = 0;
    virtual void DrawContent(HDC dc, UINT id, const RECT& rc) const = 0;

    HWND owner_ = nullptr;
    HMODULE resources_ = nullptr;
    RECT cell_{};
    bool enabled_ = true;
    HMENU menu_ = nullptr;
};

class CColorPopup final : public CCellPopup {
public:
    static constexpr UINT kFirstId = 57000;
    static constexpr std::array<COLORREF, 8> kColors = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000,
                                                        0x00FFFF, 0xFFFF00, 0xFF00FF, 0xFFFFFF};
    // The colour dialog opens on this colour.
    static constexpr COLORREF kDialogStart = 0x00C0BA45;

    explicit CColorPopup(bool withDefault = false) : withDefault_(withDefault) {}
    COLORREF Color() const { return color_; }
    void SetColor(COLORREF color) { color_ = color; }
    UINT MoreId() const { return kFirstId + (withDefault_ ? 9 : 8); }

protected:
    void Fill(HMENU menu) override;
    bool Choose(UINT command) override;
    bool OwnsItem(UINT id) const override { return id >= kFirstId && id <= MoreId(); }
    SIZE ItemSize(UINT) const override { return SIZE{80, 25}; }
    void DrawContent(HDC dc, UINT id, const RECT& rc) const override;

private:
    std::u16string Text(UINT textId) const;
    COLORREF color_ = 0;
    bool withDefault_;
    bool defaultShown_ = false;
};

class CLineStylePopup final : public CCellPopup {
public:
    static constexpr UINT kFirstId = 57020;
    static constexpr int kStyles = 5;
    int Style() const { return style_; }
    void SetStyle(int style) { style_ = style; }

protected:
    void Fill(HMENU menu) override;
    bool Choose(UINT command) override;
    bool OwnsItem(UINT id) const override { return id >= kFirstId && id < kFirstId + kStyles; }
    SIZE ItemSize(UINT) const override { return SIZE{55, 17}; }
    void DrawContent(HDC dc, UINT id, const RECT& rc) const override;

private:
    int style_ = 0;
};

class CTextPopup final : public CCellPopup {
public:
    static constexpr UINT kFirstId = 57032;
    static constexpr UINT kLastId = 57043;
    void SetStrings(std::vector<std::u16string> strings) { strings_ = std::move(strings); }
    int Index() const { return index_; }
    void SetIndex(int index) { index_ = index; }

protected:
    void Fill(HMENU menu) override;
    bool Choose(UINT command) override;
    bool OwnsItem(UINT) const override { return false; }  // plain string items
    SIZE ItemSize(UINT) const override { return SIZE{0, 0}; }
    void DrawContent(HDC, UINT, const RECT&) const override {}

private:
    std::vector<std::u16string> strings_;
    int index_ = 0;
};

class CLineListEditor {
public:
    // The popups' states.
    enum PopupState : int { kIdle = 0, kOpen = 1, kCancelled = 3 };
    enum Popup : int { kColorPopup = 0, kStylePopup = 1, kTextPopup = 2 };
    static constexpr int kListId = 202;

    CLineListEditor();
    ~CLineListEditor();
    CLineListEditor(const CLineListEditor&) = delete;
    CLineListEditor& operator=(const CLineListEditor&) = delete;

    void SetEntries(std::vector<LineListEntry> entries) { entries_ = std::move(entries); }
    const std::vector<LineListEntry>& Entries() const { return entries_; }

    // Makes the list over the parent's client area. False when the list could not be made;
    // a column that cannot be inserted ends the making there (true: the list exists).
    bool Create(HMODULE resources, HWND parent);
    HWND List() const { return list_; }
    bool Created() const { return created_; }

    // The parent's messages, before its own handling: true when the editor took it.
    bool ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

    int LastRow() const { return lastRow_; }
    int State(Popup popup) const { return states_[popup]; }

private:
    std::u16string Text(UINT id) const;
    LRESULT OnCustomDraw(NMLVCUSTOMDRAW& cd);
    void OnClick(const NMITEMACTIVATE& click);
    void OnItemChanged();
    void DrawCell(HDC dc, int row, int column, const RECT& cell) const;
    void RedrawRows() const;
    void Changed();

    bool hasFourthColumn_ = true;
    std::array<UINT, 4> headerIds_{504, 1474, 2165, 2011};
    std::u16string reversedText_;
    std::u16string normalText_;
    std::vector<LineListEntry> entries_;
    HWND list_ = nullptr;
    HMODULE resources_ = nullptr;
    HWND parent_ = nullptr;
    int lastRow_ = -1;
    std::array<int, 3> states_{kIdle, kIdle, kIdle};
    bool created_ = false;
    CColorPopup colorPopup_;
    CLineStylePopup stylePopup_;
    CTextPopup textPopup_;
};
