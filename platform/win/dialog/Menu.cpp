// Popup menus built in code, and TrackPopupMenu answered by the script.
#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "DialogLayer.h"
#include "win/file.h"
#include "win/text.h"

namespace win::dlg {

namespace {

struct Menu;

struct MenuEntry {
    UINT type = MFT_STRING;  // MFT_STRING, MFT_SEPARATOR or MFT_OWNERDRAW
    UINT state = 0;          // MFS_GRAYED, MFS_CHECKED, MFS_DEFAULT
    UINT id = 0;
    HMENU submenu = nullptr;
    std::u16string text;
    ULONG_PTR data = 0;
};

struct Menu {
    std::vector<MenuEntry> entries;
};

struct MenuTable {
    std::mutex lock;
    std::map<HMENU, std::unique_ptr<Menu>> menus;
    std::uintptr_t next = 0x30000;
};

MenuTable& table()
{
    static MenuTable t;
    return t;
}

Menu* find(HMENU menu)
{
    auto it = table().menus.find(menu);
    return it == table().menus.end() ? nullptr : it->second.get();
}

// The entry at a position, or the entry of a command (searched through the submenus).
MenuEntry* locate(HMENU menu, UINT item, UINT flags, Menu** owner = nullptr, size_t* index = nullptr)
{
    // The caller holds table().lock. By position, only this menu's own entries are looked at. By
    // command, the search is depth-first in entry order, and the first match wins. Popup entries
    // and separators never match an id. The owner and index reported are those of the menu that
    // holds the match, which may be a nested submenu.
    Menu* m = find(menu);
    if (!m) return nullptr;
    if (flags & MF_BYPOSITION) {
        if (item >= m->entries.size()) return nullptr;
        if (owner) *owner = m;
        if (index) *index = item;
        return &m->entries[item];
    }
    for (size_t i = 0; i < m->entries.size(); ++i) {
        MenuEntry& e = m->entries[i];
        if (!e.submenu && e.id == item && e.type != MFT_SEPARATOR) {
            if (owner) *owner = m;
            if (index) *index = i;
            return &e;
        }
        if (e.submenu)
            if (MenuEntry* inner = locate(e.submenu, item, flags, owner, index)) return inner;
    }
    return nullptr;
}

MenuEntry entry_from_flags(UINT flags, UINT_PTR id, LPCWSTR text)
{
    MenuEntry e;
    // A separator flag wins over owner-draw. MF_DISABLED is folded into the same greyed state as
    // MF_GRAYED.
    e.type = (flags & MF_SEPARATOR) ? MFT_SEPARATOR : (flags & MF_OWNERDRAW) ? MFT_OWNERDRAW : MFT_STRING;
    e.state = (flags & (MF_GRAYED | MF_DISABLED)) ? MFS_GRAYED : 0;
    if (flags & MF_CHECKED) e.state |= MFS_CHECKED;
    if (flags & MF_DEFAULT) e.state |= MFS_DEFAULT;
    // For a popup, the id argument carries the submenu handle, and the entry's command id stays 0.
    if (flags & MF_POPUP) e.submenu = reinterpret_cast<HMENU>(id);
    else e.id = static_cast<UINT>(id);
    // An owner-drawn item keeps the caller's pointer as its item data instead of copying text.
    if (e.type == MFT_OWNERDRAW) e.data = reinterpret_cast<ULONG_PTR>(text);
    else if (e.type == MFT_STRING && text) e.text = text;
    return e;
}

bool insert(HMENU menu, UINT position, UINT flags, MenuEntry entry)
{
    std::lock_guard guard(table().lock);
    Menu* m = find(menu);
    // A popup may only refer to a menu that is still in the table.
    if (!m || (entry.submenu && !find(entry.submenu))) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    size_t at = m->entries.size();
    // The value -1 appends. By position, the index is clamped to the end: position 10 in a menu of
    // 3 entries inserts at index 3. By command, the new entry goes before the matching item only
    // when that item sits directly in this menu; otherwise it is appended.
    if (position != static_cast<UINT>(-1)) {
        if (flags & MF_BYPOSITION) at = std::min<size_t>(position, at);
        else {
            Menu* owner = nullptr;
            size_t index = 0;
            if (locate(menu, position, MF_BYCOMMAND, &owner, &index) && owner == m) at = index;
        }
    }
    m->entries.insert(m->entries.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
    return true;
}

void destroy(HMENU menu)
{
    auto it = table().menus.find(menu);
    if (it == table().menus.end()) return;
    // The Menu is moved out before the map erase, so its entries can still be walked while nested
    // submenus are destroyed recursively under the same lock.
    std::unique_ptr<Menu> m = std::move(it->second);
    table().menus.erase(it);
    for (MenuEntry& e : m->entries)
        if (e.submenu) destroy(e.submenu);
}

// Builds a copy of the menu tree, so the script can read it after the lock is released.
std::vector<win::ui::MenuItem> view(HMENU menu)
{
    std::vector<win::ui::MenuItem> out;
    Menu* m = find(menu);
    if (!m) return out;
    for (const MenuEntry& e : m->entries) {
        win::ui::MenuItem item;
        item.id = e.id;
        item.text = e.text;
        item.separator = e.type == MFT_SEPARATOR;
        item.grayed = (e.state & MFS_GRAYED) != 0;
        item.checked = (e.state & MFS_CHECKED) != 0;
        item.isDefault = (e.state & MFS_DEFAULT) != 0;
        item.ownerDraw = e.type == MFT_OWNERDRAW;
        item.itemData = e.data;
        if (e.submenu) item.submenu = view(e.submenu);
        out.push_back(std::move(item));
    }
    return out;
}

}  // namespace

}  // namespace win::dlg

using namespace win::dlg;

HMENU CreatePopupMenu()
{
    std::lock_guard guard(table().lock);
    // Handles are a counter that starts at 0x30000 and steps by 4, so the first two menus are
    // 0x30000 and 0x30004.
    const auto handle = reinterpret_cast<HMENU>(table().next);
    table().next += 4;
    table().menus.emplace(handle, std::make_unique<Menu>());
    return handle;
}

BOOL DestroyMenu(HMENU hMenu)
{
    std::lock_guard guard(table().lock);
    if (!find(hMenu)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    destroy(hMenu);
    return TRUE;
}

BOOL IsMenu(HMENU hMenu)
{
    std::lock_guard guard(table().lock);
    return find(hMenu) ? TRUE : FALSE;
}

BOOL AppendMenuW(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem)
{
    return insert(hMenu, static_cast<UINT>(-1), MF_BYPOSITION, entry_from_flags(uFlags, uIDNewItem, lpNewItem)) ? TRUE
                                                                                                            : FALSE;
}

BOOL AppendMenuA(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem)
{
    // For separators and owner-drawn items, the pointer is item data rather than text, so it is
    // passed through without conversion.
    if (uFlags & (MF_SEPARATOR | MF_OWNERDRAW))
        return AppendMenuW(hMenu, uFlags, uIDNewItem, reinterpret_cast<LPCWSTR>(lpNewItem));
    const std::u16string text = lpNewItem ? win::AnsiToWide(lpNewItem) : std::u16string();
    return AppendMenuW(hMenu, uFlags, uIDNewItem, text.c_str());
}

BOOL InsertMenuW(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem)
{
    return insert(hMenu, uPosition, uFlags, entry_from_flags(uFlags, uIDNewItem, lpNewItem)) ? TRUE : FALSE;
}

BOOL InsertMenuItemW(HMENU hMenu, UINT item, BOOL fByPosition, const MENUITEMINFOW* lpmi)
{
    if (!lpmi) return FALSE;
    MenuEntry e;
    // Only the separator and owner-draw bits of fType are kept. Text is read only when neither is
    // set.
    if (lpmi->fMask & (MIIM_FTYPE | MIIM_TYPE)) e.type = lpmi->fType & (MFT_SEPARATOR | MFT_OWNERDRAW);
    if (lpmi->fMask & MIIM_STATE) e.state = lpmi->fState;
    if (lpmi->fMask & MIIM_ID) e.id = lpmi->wID;
    if (lpmi->fMask & MIIM_SUBMENU) e.submenu = lpmi->hSubMenu;
    if (lpmi->fMask & MIIM_DATA) e.data = lpmi->dwItemData;
    if ((lpmi->fMask & (MIIM_STRING | MIIM_TYPE)) && e.type == MFT_STRING && lpmi->dwTypeData) e.text = lpmi->dwTypeData;
    return insert(hMenu, item, fByPosition ? MF_BYPOSITION : MF_BYCOMMAND, std::move(e)) ? TRUE : FALSE;
}

BOOL InsertMenuItemA(HMENU hMenu, UINT item, BOOL fByPosition, const MENUITEMINFOA* lpmi)
{
    if (!lpmi) return FALSE;
    MENUITEMINFOW wide{};
    // The ANSI struct is copied field for field. Only the text pointer is swapped for the
    // converted copy, which lives until the wide call returns.
    std::memcpy(&wide, lpmi, sizeof wide);
    std::u16string text;
    if ((lpmi->fMask & (MIIM_STRING | MIIM_TYPE)) && !(lpmi->fType & (MFT_SEPARATOR | MFT_OWNERDRAW)) && lpmi->dwTypeData) {
        text = win::AnsiToWide(lpmi->dwTypeData);
        wide.dwTypeData = text.data();
    }
    return InsertMenuItemW(hMenu, item, fByPosition, &wide);
}

BOOL ModifyMenuW(HMENU hMnu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem)
{
    std::lock_guard guard(table().lock);
    // The whole entry is replaced, so any state or data not given in uFlags and lpNewItem is lost.
    MenuEntry* e = locate(hMnu, uPosition, uFlags);
    if (!e) return FALSE;
    *e = entry_from_flags(uFlags, uIDNewItem, lpNewItem);
    return TRUE;
}

BOOL DeleteMenu(HMENU hMenu, UINT uPosition, UINT uFlags)
{
    std::lock_guard guard(table().lock);
    Menu* owner = nullptr;
    size_t index = 0;
    if (!locate(hMenu, uPosition, uFlags, &owner, &index)) return FALSE;
    // The submenu handle is read before the erase, because the erase invalidates the entry.
    const HMENU submenu = owner->entries[index].submenu;
    owner->entries.erase(owner->entries.begin() + static_cast<std::ptrdiff_t>(index));
    // DeleteMenu destroys a popup's submenu, while RemoveMenu below only detaches it, leaving the
    // handle valid for reuse.
    if (submenu) destroy(submenu);
    return TRUE;
}

BOOL RemoveMenu(HMENU hMenu, UINT uPosition, UINT uFlags)
{
    std::lock_guard guard(table().lock);
    Menu* owner = nullptr;
    size_t index = 0;
    if (!locate(hMenu, uPosition, uFlags, &owner, &index)) return FALSE;
    owner->entries.erase(owner->entries.begin() + static_cast<std::ptrdiff_t>(index));
    return TRUE;
}

BOOL EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable)
{
    std::lock_guard guard(table().lock);
    // uEnable serves both as the by-position/by-command selector and as the new greyed state.
    MenuEntry* e = locate(hMenu, uIDEnableItem, uEnable);
    if (!e) return -1;
    const UINT previous = e->state & MFS_GRAYED;
    e->state = (e->state & ~MFS_GRAYED) | ((uEnable & (MF_GRAYED | MF_DISABLED)) ? MFS_GRAYED : 0);
    // Returns the previous greyed bit, so a caller can tell whether the item was greyed before.
    return static_cast<BOOL>(previous);
}

DWORD CheckMenuItem(HMENU hmenu, UINT uIDCheckItem, UINT uCheck)
{
    std::lock_guard guard(table().lock);
    MenuEntry* e = locate(hmenu, uIDCheckItem, uCheck);
    if (!e) return static_cast<DWORD>(-1);
    const DWORD previous = e->state & MFS_CHECKED;
    e->state = (e->state & ~MFS_CHECKED) | (uCheck & MF_CHECKED);
    return previous;
}

BOOL SetMenuDefaultItem(HMENU hMenu, UINT uItem, UINT fByPos)
{
    std::lock_guard guard(table().lock);
    Menu* m = find(hMenu);
    if (!m) return FALSE;
    // Defaults on this level are cleared first. A failed lookup below therefore still leaves no
    // default item.
    for (MenuEntry& e : m->entries) e.state &= ~MFS_DEFAULT;
    if (uItem == static_cast<UINT>(-1)) return TRUE;
    Menu* owner = nullptr;
    MenuEntry* e = locate(hMenu, uItem, fByPos ? MF_BYPOSITION : MF_BYCOMMAND, &owner);
    // Only an item directly in this menu can become its default.
    if (!e || owner != m) return FALSE;
    e->state |= MFS_DEFAULT;
    return TRUE;
}

int GetMenuItemCount(HMENU hMenu)
{
    std::lock_guard guard(table().lock);
    Menu* m = find(hMenu);
    return m ? static_cast<int>(m->entries.size()) : -1;
}

UINT GetMenuItemID(HMENU hMenu, int nPos)
{
    std::lock_guard guard(table().lock);
    // A negative position, a missing entry or a popup entry all give -1.
    MenuEntry* e = nPos < 0 ? nullptr : locate(hMenu, static_cast<UINT>(nPos), MF_BYPOSITION);
    if (!e || e->submenu) return static_cast<UINT>(-1);
    return e->id;
}

HMENU GetSubMenu(HMENU hMenu, int nPos)
{
    std::lock_guard guard(table().lock);
    MenuEntry* e = nPos < 0 ? nullptr : locate(hMenu, static_cast<UINT>(nPos), MF_BYPOSITION);
    return e ? e->submenu : nullptr;
}

UINT GetMenuState(HMENU hMenu, UINT uId, UINT uFlags)
{
    std::lock_guard guard(table().lock);
    MenuEntry* e = locate(hMenu, uId, uFlags);
    if (!e) return static_cast<UINT>(-1);
    UINT state = e->state | (e->type == MFT_SEPARATOR ? MF_SEPARATOR : 0) | (e->type == MFT_OWNERDRAW ? MF_OWNERDRAW : 0);
    if (e->submenu) {
        Menu* sub = find(e->submenu);
        // For a popup, the low byte of the state is kept, MF_POPUP is added, and the submenu's
        // item count goes above bit 8. For example, a submenu of 3 items adds 0x300.
        state = (state & 0xFFu) | MF_POPUP | (static_cast<UINT>(sub ? sub->entries.size() : 0) << 8);
    }
    return state;
}

int GetMenuStringW(HMENU hMenu, UINT uIDItem, LPWSTR lpString, int cchMax, UINT flags)
{
    std::lock_guard guard(table().lock);
    MenuEntry* e = locate(hMenu, uIDItem, flags);
    if (!e) return 0;
    // A null buffer or a nonpositive size only reports the text's length.
    if (!lpString || cchMax <= 0) return static_cast<int>(e->text.size());
    // The copy leaves room for the terminator. "Open file" with cchMax 4 copies "Ope" and returns
    // 3.
    const size_t n = std::min<size_t>(e->text.size(), static_cast<size_t>(cchMax) - 1);
    std::copy_n(e->text.data(), n, lpString);
    lpString[n] = 0;
    return static_cast<int>(n);
}

namespace {

// The menu's window while the script's step looks at it: items measured (owner-drawn ones
// by the owner, WM_MEASUREITEM) and stacked, painted with the menu colours, owner-drawn ones
// by the owner (WM_DRAWITEM).
LRESULT CALLBACK menu_window_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Lives on the stack of TrackPopupMenu for the span of one script step. It lays out request.items,
// so the script sees each item's rectangle, and publishes the window in request.window until
// destruction.
struct MenuWindow {
    HMENU menu;
    HWND owner;
    win::ui::MenuRequest& request;
    HWND hwnd = nullptr;
    HFONT bold = nullptr;

    MenuWindow(HMENU m, HWND o, win::ui::MenuRequest& r) : menu(m), owner(o), request(r)
    {
        // Without a live owner, no window is made, but the request still goes to the script with
        // empty rectangles.
        if (!owner || !IsWindow(owner)) return;
        // The class is registered once per process. A failed registration is remembered, and no
        // window is made after it.
        static const bool registered = [] {
            WNDCLASSW wc{};
            wc.style = CS_GLOBALCLASS;
            wc.lpfnWndProc = menu_window_proc;
            wc.lpszClassName = u"#32768";
            return RegisterClassW(&wc) != 0;
        }();
        if (!registered) return;
        // The default item shows in bold, as the system's menus show it.
        LOGFONTW lf{};
        if (GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf) == sizeof lf) {
            lf.lfWeight = FW_BOLD;
            bold = CreateFontIndirectW(&lf);
        }
        HDC dc = GetDC(nullptr);
        HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        // Items stack from y = 2, and the menu is at least 60 wide.
        int y = 2, width = 60;
        for (win::ui::MenuItem& item : request.items) {
            int w = 0, h = 0;
            if (item.separator) {
                h = 8;
            } else if (item.ownerDraw) {
                MEASUREITEMSTRUCT mis{ODT_MENU, 0, item.id, 0, 0, item.itemData};
                SendMessageW(owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
                w = static_cast<int>(mis.itemWidth);
                h = static_cast<int>(mis.itemHeight);
            } else {
                SIZE size{};
                if (item.isDefault && bold) SelectObject(dc, bold);
                GetTextExtentPoint32W(dc, item.text.c_str(), static_cast<int>(item.text.size()), &size);
                SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
                // The extra 40 leaves room for the check mark at the left and the submenu arrow at
                // the right. For example, text 50 by 16 gives an item 90 by 22 at {2,2,92,24}, and
                // the menu becomes 94 wide.
                w = size.cx + 40;
                h = size.cy + 6;
            }
            item.rect = RECT{2, y, 2 + w, y + h};
            y += h;
            width = std::max(width, w + 4);
        }
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
        // Every item is then stretched to the widest one, 2 pixels inside the right edge.
        for (win::ui::MenuItem& item : request.items) item.rect.right = width - 2;
        hwnd = CreateWindowExW(0, u"#32768", u"", WS_POPUP, request.point.x, request.point.y, width, y + 2, nullptr,
                               nullptr, nullptr, this);
        if (!hwnd) return;
        // Messages that arrive during creation find no pointer here, and the window procedure
        // hands them to DefWindowProcW.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        ShowWindow(hwnd, SW_SHOWNA);
        UpdateWindow(hwnd);
        request.window = hwnd;
    }
    ~MenuWindow()
    {
        if (hwnd && IsWindow(hwnd)) DestroyWindow(hwnd);
        request.window = nullptr;
        if (bold) DeleteObject(bold);
    }
    MenuWindow(const MenuWindow&) = delete;
    MenuWindow& operator=(const MenuWindow&) = delete;

    void paint()
    {
        PaintDc paint(hwnd);
        fill(paint.dc(), paint.client(), GetSysColor(COLOR_MENU));
        // The background is painted here in full, so WM_ERASEBKGND is answered without erasing.
        frame(paint.dc(), paint.client(), GetSysColor(COLOR_BTNSHADOW));
        for (const win::ui::MenuItem& item : request.items) {
            if (item.separator) {
                const int mid = (item.rect.top + item.rect.bottom) / 2;
                fill(paint.dc(), RECT{item.rect.left + 2, mid, item.rect.right - 2, mid + 1}, GetSysColor(COLOR_BTNSHADOW));
            } else if (item.ownerDraw) {
                DRAWITEMSTRUCT dis{};
                dis.CtlType = ODT_MENU;
                dis.itemID = item.id;
                dis.itemAction = ODA_DRAWENTIRE;
                dis.itemState = (item.grayed ? ODS_GRAYED : 0u) | (item.checked ? ODS_CHECKED : 0u);
                // The owner receives the menu handle in hwndItem, as for a system menu's
                // owner-drawn items.
                dis.hwndItem = reinterpret_cast<HWND>(menu);
                dis.hDC = paint.dc();
                dis.rcItem = item.rect;
                dis.itemData = item.itemData;
                SendMessageW(owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
            } else {
                RECT text = item.rect;
                // Text starts 20 pixels in, past the 6-pixel check square drawn at left + 6.
                text.left += 20;
                const COLORREF colour = item.grayed ? GetSysColor(COLOR_GRAYTEXT) : GetSysColor(COLOR_MENUTEXT);
                HGDIOBJ font = item.isDefault && bold ? SelectObject(paint.dc(), bold) : nullptr;
                draw_text(paint.dc(), item.text, text, DT_SINGLELINE | DT_VCENTER, colour);
                if (font) SelectObject(paint.dc(), font);
                const int mid = (item.rect.top + item.rect.bottom) / 2;
                if (item.checked)
                    fill(paint.dc(), RECT{item.rect.left + 6, mid - 3, item.rect.left + 12, mid + 3}, colour);
                if (!item.submenu.empty()) {
                    // The arrow of an item that opens a submenu.
                    const POINT arrow[] = {{item.rect.right - 12, mid - 4}, {item.rect.right - 8, mid}, {item.rect.right - 12, mid + 4}};
                    HBRUSH brush = CreateSolidBrush(colour);
                    HPEN pen = CreatePen(PS_SOLID, 1, colour);
                    HGDIOBJ oldBrush = SelectObject(paint.dc(), brush), oldPen = SelectObject(paint.dc(), pen);
                    Polygon(paint.dc(), arrow, 3);
                    // The old pen and brush are restored before the new ones are deleted, since
                    // GDI objects are not deleted while selected.
                    SelectObject(paint.dc(), oldBrush);
                    SelectObject(paint.dc(), oldPen);
                    DeleteObject(brush);
                    DeleteObject(pen);
                }
            }
        }
    }
};

LRESULT CALLBACK menu_window_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* shown = reinterpret_cast<MenuWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (message == WM_PAINT && shown) {
        shown->paint();
        return 0;
    }
    if (message == WM_ERASEBKGND) return 1;
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

BOOL TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int, HWND hWnd, const RECT*)
{
    win::ui::MenuRequest request;
    {
        // The lock is released before WM_INITMENUPOPUP, because the owner's handler may call these
        // menu functions, and std::mutex does not allow a second lock on the same thread.
        std::lock_guard guard(table().lock);
        if (!find(hMenu)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
    }
    // The owner hears of the menu before it shows, as from a real menu's loop, and may still
    // change its items.
    if (hWnd) SendMessageW(hWnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(hMenu), MAKELPARAM(0, FALSE));
    {
        std::lock_guard guard(table().lock);
        // The handler may have destroyed the menu, so the handle is checked again before the
        // snapshot.
        if (!find(hMenu)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        request.items = view(hMenu);
    }
    // The menu's loop would take the release of the right button that opened it.
    win::wnd::note_popup_menu();
    request.owner = hWnd;
    request.point = POINT{x, y};
    request.flags = uFlags;
    // Without a script, or when the step is absent, no command is chosen and command stays 0.
    UINT command = 0;
    if (Script* script = current_script()) {
        // The window exists only inside this block, and is destroyed before the command is
        // returned or posted.
        MenuWindow shown(hMenu, hWnd, request);
        if (std::optional<Script::Step> step = script->take(Script::Kind::Menu, 0, "popup menu")) {
            command = step->menu(request);
            const win::ui::MenuItem* item = command ? request.find(command) : nullptr;
            // A user picks only what the menu shows, and not a greyed item.
            if (command && (!item || item->grayed)) {
                script->fail("menu command " + std::to_string(command) + (item ? " is greyed" : " is not in the menu"));
                command = 0;
            }
        }
    }
    // With TPM_RETURNCMD, the chosen id is returned, and 0 means nothing was chosen.
    if (uFlags & TPM_RETURNCMD) return static_cast<BOOL>(command);
    if (command && !(uFlags & TPM_NONOTIFY) && hWnd) PostMessageW(hWnd, WM_COMMAND, MAKEWPARAM(command, 0), 0);
    // Otherwise TRUE is returned, even when nothing was chosen.
    return TRUE;
}

namespace {
// Each thread keeps its own cursor. GetCursorPos reports what SetCursorPos last set on that
// thread, starting at 0,0.
thread_local POINT t_cursor{0, 0};
}

BOOL GetCursorPos(POINT* lpPoint)
{
    if (!lpPoint) return FALSE;
    *lpPoint = t_cursor;
    return TRUE;
}

BOOL SetCursorPos(int X, int Y)
{
    t_cursor = POINT{X, Y};
    return TRUE;
}

// Menus from templates, menu bars and accelerators

namespace {

std::map<HWND, HMENU>& window_menus()
{
    // Entries for destroyed windows or menus are pruned lazily in GetMenu.
    static std::map<HWND, HMENU> menus;  // under table().lock
    return menus;
}

struct AccelTable {
    std::mutex lock;
    std::map<HACCEL, std::vector<ACCEL>> tables;
    // Accelerator handles come from their own counter and mutex, starting at 0x50000 and stepping
    // by 4.
    std::uintptr_t next = 0x50000;
};

AccelTable& accels()
{
    static AccelTable t;
    return t;
}

// The module's exported table of that symbol; the program's own for a null module.
template <class Table>
const Table* find_module_table(HINSTANCE instance, const char* symbol, WORD id)
{
    using Proc = const Table* const* (*)(UINT*);
    // The symbol names a function that returns an array of table pointers and stores its count.
    // The first table whose id matches is used.
    Proc proc = nullptr;
    if (instance) {
        proc = reinterpret_cast<Proc>(GetProcAddress(instance, symbol));
    } else if (void* program = dlopen(nullptr, RTLD_NOW)) {
        proc = reinterpret_cast<Proc>(dlsym(program, symbol));
        dlclose(program);
    }
    if (!proc) return nullptr;
    UINT count = 0;
    const Table* const* tables = proc(&count);
    for (UINT i = 0; tables && i < count; ++i)
        if (tables[i] && tables[i]->id == id) return tables[i];
    return nullptr;
}

std::u16string item_text(HINSTANCE instance, const MENUTABLEITEM& item)
{
    if (item.text) return item.text;
    if (!item.textId) return {};
    LPCWSTR text = nullptr;
    // With a buffer size of 0, LoadStringW stores a pointer to the resource's own text and returns
    // its length. The text need not end in a terminator, so the length bounds the copy.
    const int n = LoadStringW(instance, item.textId, reinterpret_cast<LPWSTR>(&text), 0);
    return n > 0 && text ? std::u16string(text, static_cast<size_t>(n)) : std::u16string();
}

// Appends one level of the template to the menu; false for a template that ends inside a
// popup or nests past reason.
bool build_level(HMENU menu, const MENUTABLE& t, UINT& i, HINSTANCE instance, int depth)
{
    // i is shared across the recursion, so each nested level resumes where the previous one
    // stopped reading.
    if (depth > 16) return false;
    while (i < t.count) {
        const MENUTABLEITEM& item = t.items[i++];
        const UINT state = item.flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_DEFAULT);
        const std::u16string text = item_text(instance, item);
        if (item.flags & MF_POPUP) {
            const HMENU sub = CreatePopupMenu();
            // A popup's children follow it in the template up to an item marked MF_END. A submenu
            // that fails is destroyed along with the levels built under it.
            if (!build_level(sub, t, i, instance, depth + 1)) {
                DestroyMenu(sub);
                return false;
            }
            AppendMenuW(menu, MF_POPUP | state, reinterpret_cast<UINT_PTR>(sub), text.c_str());
        } else if (item.flags & MF_SEPARATOR) {
            // Separators drop any state flags that the template gave them.
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        } else {
            AppendMenuW(menu, MF_STRING | state, item.id, text.c_str());
        }
        if (item.flags & MF_END) return true;
    }
    // Running out of items is only correct at the top level. For example, a "File" popup whose
    // last child lacks MF_END makes the nested call return false, and the load fails.
    return depth == 0;
}

// The popups on the way from the menu to the command's item, with their positions.
bool path_to(HMENU menu, UINT id, std::vector<std::pair<HMENU, int>>& path)
{
    Menu* m = find(menu);
    if (!m) return false;
    // Walks in the same depth-first order as locate, so it reaches the same item that a by-command
    // lookup finds.
    for (size_t i = 0; i < m->entries.size(); ++i) {
        const MenuEntry& e = m->entries[i];
        if (!e.submenu && e.type != MFT_SEPARATOR && e.id == id) return true;
        if (e.submenu) {
            // Each step records the popup and its position in its parent, which is what
            // WM_INITMENUPOPUP reports.
            path.emplace_back(e.submenu, static_cast<int>(i));
            if (path_to(e.submenu, id, path)) return true;
            path.pop_back();
        }
    }
    return false;
}

// Announces the menu's opening down to the command, as the platform does before a menu
// command or an accelerator; false when the command is not in the menu, with its state.
bool open_menu_to(HWND hwnd, HMENU menu, UINT id, bool& grayed)
{
    std::vector<std::pair<HMENU, int>> path;
    {
        std::lock_guard guard(table().lock);
        // The path is taken under the lock, and the messages are sent without it, so that handlers
        // can edit the menu.
        if (!path_to(menu, id, path)) return false;
    }
    SendMessageW(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
    for (const auto& [popup, position] : path)
        SendMessageW(hwnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), MAKELPARAM(position, FALSE));
    // The handlers may have greyed it meanwhile; a greyed popup on the way hides it too.
    std::lock_guard guard(table().lock);
    MenuEntry* e = locate(menu, id, MF_BYCOMMAND);
    // A command that the handlers removed counts as greyed.
    grayed = !e || (e->state & MFS_GRAYED);
    Menu* level = find(menu);
    for (const auto& [popup, position] : path) {
        // The position is checked against the current entries because the handlers may have shrunk
        // the level. The walk then steps down into the popup.
        if (level && static_cast<size_t>(position) < level->entries.size() &&
            (level->entries[static_cast<size_t>(position)].state & MFS_GRAYED))
            grayed = true;
        level = find(popup);
    }
    return true;
}

}  // namespace

HMENU CreateMenu() { return CreatePopupMenu(); }

HMENU LoadMenuIndirectW(HINSTANCE hInstance, const MENUTABLE* lpMenuTemplate)
{
    // A zero count with null items is allowed and yields an empty menu.
    if (!lpMenuTemplate || (!lpMenuTemplate->items && lpMenuTemplate->count)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const HMENU menu = CreateMenu();
    UINT i = 0;
    if (!build_level(menu, *lpMenuTemplate, i, hInstance, 0)) {
        DestroyMenu(menu);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return menu;
}

HMENU LoadMenuW(HINSTANCE hInstance, LPCWSTR lpMenuName)
{
    // Only integer resource ids are looked up; string names always fail.
    if (!lpMenuName || !IS_INTRESOURCE(lpMenuName)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    const MENUTABLE* t = find_module_table<MENUTABLE>(hInstance, QEL_MENU_TABLE_SYMBOL,
                                                      static_cast<WORD>(reinterpret_cast<ULONG_PTR>(lpMenuName)));
    if (!t) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return LoadMenuIndirectW(hInstance, t);
}

HMENU LoadMenuA(HINSTANCE hInstance, LPCSTR lpMenuName)
{
    // An integer id is the same value in either character set, so the pointer is passed through
    // unchanged.
    return LoadMenuW(hInstance, reinterpret_cast<LPCWSTR>(lpMenuName));
}

BOOL SetMenu(HWND hWnd, HMENU hMenu)
{
    // Child windows cannot hold a menu bar.
    if (!IsWindow(hWnd) || (GetWindowLongW(hWnd, GWL_STYLE) & WS_CHILD)) return FALSE;
    std::lock_guard guard(table().lock);
    if (hMenu && !find(hMenu)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // A null menu detaches the bar. The previous menu is never destroyed here.
    if (hMenu) window_menus()[hWnd] = hMenu;
    else window_menus().erase(hWnd);
    return TRUE;
}

HMENU GetMenu(HWND hWnd)
{
    std::lock_guard guard(table().lock);
    auto it = window_menus().find(hWnd);
    if (it == window_menus().end()) return nullptr;
    if (!IsWindow(hWnd) || !find(it->second)) {
        window_menus().erase(it);
        return nullptr;
    }
    return it->second;
}

// There is no bar to redraw, so this only reports whether the window exists.
BOOL DrawMenuBar(HWND hWnd) { return IsWindow(hWnd); }

HACCEL CreateAcceleratorTableW(const ACCEL* paccel, int cAccel)
{
    if (!paccel || cAccel <= 0 || cAccel > 32767) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    AccelTable& t = accels();
    std::lock_guard guard(t.lock);
    const auto handle = reinterpret_cast<HACCEL>(t.next);
    t.next += 4;
    // The entries are copied, so the caller's array may be freed afterwards.
    t.tables.emplace(handle, std::vector<ACCEL>(paccel, paccel + cAccel));
    return handle;
}

HACCEL LoadAcceleratorsW(HINSTANCE hInstance, LPCWSTR lpTableName)
{
    if (!lpTableName || !IS_INTRESOURCE(lpTableName)) return nullptr;
    const ACCELTABLE* t = find_module_table<ACCELTABLE>(hInstance, QEL_ACCEL_TABLE_SYMBOL,
                                                        static_cast<WORD>(reinterpret_cast<ULONG_PTR>(lpTableName)));
    if (!t) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    // A table with a count of zero is refused by CreateAcceleratorTableW.
    return CreateAcceleratorTableW(t->entries, static_cast<int>(t->count));
}

HACCEL LoadAcceleratorsA(HINSTANCE hInstance, LPCSTR lpTableName)
{
    return LoadAcceleratorsW(hInstance, reinterpret_cast<LPCWSTR>(lpTableName));
}

BOOL DestroyAcceleratorTable(HACCEL hAccel)
{
    AccelTable& t = accels();
    std::lock_guard guard(t.lock);
    return t.tables.erase(hAccel) ? TRUE : FALSE;
}

int TranslateAcceleratorW(HWND hWnd, HACCEL hAccTable, MSG* lpMsg)
{
    if (!lpMsg || !IsWindow(hWnd)) return 0;
    const UINT message = lpMsg->message;
    const bool keyDown = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
    const bool character = message == WM_CHAR || message == WM_SYSCHAR;
    if (!keyDown && !character) return 0;
    std::vector<ACCEL> entries;
    {
        AccelTable& t = accels();
        std::lock_guard guard(t.lock);
        auto it = t.tables.find(hAccTable);
        if (it == t.tables.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        // The entries are copied out so the lock is not held while messages are sent to the
        // window.
        entries = it->second;
    }
    const bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    const bool alt = (GetKeyState(VK_MENU) & 0x8000) != 0;
    for (const ACCEL& a : entries) {
        const bool virt = (a.fVirt & FVIRTKEY) != 0;
        // Virtual-key entries match only key-down messages, and others only character messages.
        // Either way, the key must equal wParam.
        if (virt != keyDown || a.key != lpMsg->wParam) continue;
        // Modifier keys are compared only for virtual-key entries. The first matching entry wins.
        if (virt && (((a.fVirt & FCONTROL) != 0) != ctrl || ((a.fVirt & FSHIFT) != 0) != shift ||
                     ((a.fVirt & FALT) != 0) != alt))
            continue;
        bool grayed = false;
        // When the command appears greyed in the window's menu, the keystroke is still consumed,
        // but no command is sent.
        if (const HMENU menu = GetMenu(hWnd); menu && open_menu_to(hWnd, menu, a.cmd, grayed) && grayed) return 1;
        // The menu handlers may have destroyed the window, and the keystroke then counts as
        // handled.
        if (!IsWindow(hWnd)) return 1;
        // The high word 1 marks the command as coming from an accelerator, and it is sent
        // synchronously.
        SendMessageW(hWnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
        return 1;
    }
    return 0;
}

bool win::ui::ChooseMenuCommand(HWND hwnd, UINT id)
{
    Script* script = current_script();
    // Each failure is reported to the running script, if any, and makes the call return false.
    auto fail = [&](const std::string& why) {
        if (script) script->fail("menu command " + std::to_string(id) + ": " + why);
        return false;
    };
    const HMENU menu = GetMenu(hwnd);
    if (!menu) return fail("the window has no menu bar");
    if (!IsWindowEnabled(hwnd) || !IsWindowVisible(hwnd)) return fail("the window is disabled or hidden");
    bool grayed = false;
    if (!open_menu_to(hwnd, menu, id, grayed)) return fail("it is not in the menu");
    if (grayed) return fail("it is greyed");
    // The menu's loop posts the command as it closes.
    PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(id, 0), 0);
    return true;
}
