// Popup menus built in code, and TrackPopupMenu answered by the script.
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
    e.type = (flags & MF_SEPARATOR) ? MFT_SEPARATOR : (flags & MF_OWNERDRAW) ? MFT_OWNERDRAW : MFT_STRING;
    e.state = (flags & (MF_GRAYED | MF_DISABLED)) ? MFS_GRAYED : 0;
    if (flags & MF_CHECKED) e.state |= MFS_CHECKED;
    if (flags & MF_DEFAULT) e.state |= MFS_DEFAULT;
    if (flags & MF_POPUP) e.submenu = reinterpret_cast<HMENU>(id);
    else e.id = static_cast<UINT>(id);
    if (e.type == MFT_OWNERDRAW) e.data = reinterpret_cast<ULONG_PTR>(text);
    else if (e.type == MFT_STRING && text) e.text = text;
    return e;
}

bool insert(HMENU menu, UINT position, UINT flags, MenuEntry entry)
{
    std::lock_guard guard(table().lock);
    Menu* m = find(menu);
    if (!m || (entry.submenu && !find(entry.submenu))) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    size_t at = m->entries.size();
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
    std::unique_ptr<Menu> m = std::move(it->second);
    table().menus.erase(it);
    for (MenuEntry& e : m->entries)
        if (e.submenu) destroy(e.submenu);
}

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
    const HMENU submenu = owner->entries[index].submenu;
    owner->entries.erase(owner->entries.begin() + static_cast<std::ptrdiff_t>(index));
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
    MenuEntry* e = locate(hMenu, uIDEnableItem, uEnable);
    if (!e) return -1;
    const UINT previous = e->state & MFS_GRAYED;
    e->state = (e->state & ~MFS_GRAYED) | ((uEnable & (MF_GRAYED | MF_DISABLED)) ? MFS_GRAYED : 0);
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
    for (MenuEntry& e : m->entries) e.state &= ~MFS_DEFAULT;
    if (uItem == static_cast<UINT>(-1)) return TRUE;
    Menu* owner = nullptr;
    MenuEntry* e = locate(hMenu, uItem, fByPos ? MF_BYPOSITION : MF_BYCOMMAND, &owner);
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
        state = (state & 0xFFu) | MF_POPUP | (static_cast<UINT>(sub ? sub->entries.size() : 0) << 8);
    }
    return state;
}

int GetMenuStringW(HMENU hMenu, UINT uIDItem, LPWSTR lpString, int cchMax, UINT flags)
{
    std::lock_guard guard(table().lock);
    MenuEntry* e = locate(hMenu, uIDItem, flags);
    if (!e) return 0;
    if (!lpString || cchMax <= 0) return static_cast<int>(e->text.size());
    const size_t n = std::min<size_t>(e->text.size(), static_cast<size_t>(cchMax) - 1);
    std::copy_n(e->text.data(), n, lpString);
    lpString[n] = 0;
    return static_cast<int>(n);
}

BOOL TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int, HWND hWnd, const RECT*)
{
    win::ui::MenuRequest request;
    {
        std::lock_guard guard(table().lock);
        if (!find(hMenu)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        request.items = view(hMenu);
    }
    request.owner = hWnd;
    request.point = POINT{x, y};
    request.flags = uFlags;
    UINT command = 0;
    if (Script* script = current_script()) {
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
    if (uFlags & TPM_RETURNCMD) return static_cast<BOOL>(command);
    if (command && !(uFlags & TPM_NONOTIFY) && hWnd) PostMessageW(hWnd, WM_COMMAND, MAKEWPARAM(command, 0), 0);
    return TRUE;
}

namespace {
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
