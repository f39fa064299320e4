// Files dropped from the shell (drop handles, WM_DROPFILES) and the folder browser.
#include <cstdlib>
#include <filesystem>
#include <cstring>

#include "DialogLayer.h"
#include "win/shell.h"
#include "win/text.h"

namespace {

// The names list starts at the header's pFiles offset, so a valid block is at least this size and
// pFiles is never below it.
constexpr DWORD kHeaderSize = sizeof(DROPFILES);

// The names of a drop handle, read within the block's size; nothing for a bad block.
bool read_drop(HDROP hDrop, std::vector<std::u16string>& names, POINT* at)
{
    // Clearing first means that every failure path, including the one for a null handle, leaves
    // the caller's vector empty.
    names.clear();
    if (!hDrop) return false;
    const SIZE_T size = GlobalSize(hDrop);
    // GlobalSize gives the whole allocation, and a block too small to hold the header is refused
    // before anything is read from it.
    if (size < kHeaderSize) return false;
    const auto* bytes = static_cast<const unsigned char*>(GlobalLock(hDrop));
    if (!bytes) return false;
    DROPFILES header{};
    // The header is copied out with memcpy rather than read through a cast pointer, so the locked
    // bytes need not be aligned for DROPFILES.
    std::memcpy(&header, bytes, sizeof header);
    // The list must start at or after the header and not past the block. A pFiles equal to the
    // block size passes here, and then the first read in the loop fails.
    bool ok = header.pFiles >= kHeaderSize && header.pFiles <= size;
    if (ok) {
        if (at) *at = header.pt;
        SIZE_T pos = header.pFiles;
        // Wide lists take two bytes per character and ANSI lists one, and pos always moves by this
        // unit.
        const SIZE_T unit = header.fWide ? 2 : 1;
        std::u16string name;
        for (;;) {
            // Each character is bounds-checked before it is read, so a list with no terminating
            // null inside the block fails instead of running past it.
            if (pos + unit > size) {
                ok = false;  // a list without its end
                break;
            }
            char16_t ch = 0;
            if (header.fWide) {
                std::memcpy(&ch, bytes + pos, 2);
            } else {
                // An ANSI byte is converted by itself, and the next line forces a zero byte to
                // stay a terminator whatever the conversion returns.
                ch = win::AnsiToWide(std::string_view(reinterpret_cast<const char*>(bytes + pos), 1))[0];
                if (bytes[pos] == 0) ch = 0;
            }
            pos += unit;
            // A null after some characters closes a name. For example, "a\0b\0\0" yields
            // {"a","b"}, while a list that begins with a null yields no names but still succeeds.
            if (ch) {
                name.push_back(ch);
                continue;
            }
            if (name.empty()) break;  // the second null ends the list
            names.push_back(std::move(name));
            name.clear();
        }
    }
    // This is reached on every path after a successful lock, so the lock is always released before
    // returning.
    GlobalUnlock(hDrop);
    // A partial result is dropped so that callers never see names from a block that failed.
    if (!ok) names.clear();
    return ok;
}

// With a null buffer this returns the length needed, not counting the terminator. Otherwise it
// copies at most cch-1 units and always terminates: "abcdef" with cch 4 gives "abc" and returns 3.
// Each UTF-16 unit is cast straight to Char.
template <class Char>
UINT copy_name(const std::u16string& name, Char* out, UINT cch)
{
    if (!out) return static_cast<UINT>(name.size());
    if (cch == 0) return 0;
    const size_t n = std::min<size_t>(name.size(), cch - 1);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<Char>(name[i]);
    out[n] = 0;
    return static_cast<UINT>(n);
}

}  // namespace

// This builds a wide drop block: the header, then each path followed by its null, then one more
// null that ends the list.
HDROP win::MakeDropHandle(const std::vector<std::u16string>& paths, POINT at)
{
    // The count starts at 1 for the final null, and each path adds its length plus its own null:
    // {"C:\a"} gives 6 characters, that is 12 bytes after the header.
    SIZE_T chars = 1;
    for (const std::u16string& p : paths) chars += p.size() + 1;
    // GHND gives zeroed memory, so the nulls are already in place and the copy loop only skips
    // over them. With an empty list the block holds just the final null, which read_drop reads as
    // zero names.
    const HGLOBAL block = GlobalAlloc(GHND, kHeaderSize + chars * 2);
    if (!block) return nullptr;
    auto* bytes = static_cast<unsigned char*>(GlobalLock(block));
    DROPFILES header{};
    header.pFiles = kHeaderSize;
    header.pt = at;
    header.fWide = TRUE;
    std::memcpy(bytes, &header, sizeof header);
    SIZE_T pos = kHeaderSize;
    for (const std::u16string& p : paths) {
        std::memcpy(bytes + pos, p.data(), p.size() * 2);
        pos += (p.size() + 1) * 2;
    }
    GlobalUnlock(block);
    return block;
}

// This only flips WS_EX_ACCEPTFILES in the extended style, and DropFiles checks that same bit
// before it delivers anything.
void DragAcceptFiles(HWND hWnd, BOOL fAccept)
{
    const LONG ex = GetWindowLongW(hWnd, GWL_EXSTYLE);
    SetWindowLongW(hWnd, GWL_EXSTYLE,
                   fAccept ? (ex | static_cast<LONG>(WS_EX_ACCEPTFILES)) : (ex & ~static_cast<LONG>(WS_EX_ACCEPTFILES)));
}

// The whole block is parsed again on every call. 0xFFFFFFFF asks for the count, an index out of
// range or a bad block gives 0, and any other index returns the copied length without the
// terminator.
UINT DragQueryFileW(HDROP hDrop, UINT iFile, LPWSTR lpszFile, UINT cch)
{
    std::vector<std::u16string> names;
    if (!read_drop(hDrop, names, nullptr)) return 0;
    if (iFile == 0xFFFFFFFFu) return static_cast<UINT>(names.size());
    if (iFile >= names.size()) return 0;
    return copy_name(names[iFile], lpszFile, cch);
}

UINT DragQueryFileA(HDROP hDrop, UINT iFile, LPSTR lpszFile, UINT cch)
{
    std::vector<std::u16string> names;
    if (!read_drop(hDrop, names, nullptr)) return 0;
    if (iFile == 0xFFFFFFFFu) return static_cast<UINT>(names.size());
    if (iFile >= names.size()) return 0;
    // The name is converted first, so the needed length and the truncation both count ANSI bytes
    // rather than UTF-16 units.
    const std::string ansi = win::WideToAnsi(names[iFile]);
    if (!lpszFile) return static_cast<UINT>(ansi.size());
    if (cch == 0) return 0;
    const size_t n = std::min<size_t>(ansi.size(), cch - 1);
    std::memcpy(lpszFile, ansi.data(), n);
    lpszFile[n] = 0;
    return static_cast<UINT>(n);
}

// The point comes from the header, but only a block whose whole list reads correctly gives it. A
// missing output pointer also gives FALSE.
BOOL DragQueryPoint(HDROP hDrop, POINT* lppt)
{
    std::vector<std::u16string> names;
    POINT at{};
    if (!lppt || !read_drop(hDrop, names, &at)) return FALSE;
    *lppt = at;
    return TRUE;
}

// This frees the block made by MakeDropHandle, and the handle is dead afterwards. A null handle is
// ignored.
void DragFinish(HDROP hDrop)
{
    if (hDrop) GlobalFree(hDrop);
}

bool win::ui::DropFiles(HWND hwnd, POINT at, const std::vector<std::u16string>& paths)
{
    // Only a live window that has opted in through DragAcceptFiles gets the drop. Any other target
    // returns false without allocating.
    if (!IsWindow(hwnd) || !(GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_ACCEPTFILES)) return false;
    const HDROP drop = win::MakeDropHandle(paths, at);
    if (!drop) return false;
    // The shell posts the drop; the receiver frees it with DragFinish.
    PostMessageW(hwnd, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
    return true;
}

// The folder browser

namespace {

// The item list of a folder: one item holding the path in UTF-16, then the empty item.
LPITEMIDLIST make_item_list(const std::u16string& path)
{
    // The item's 2-byte count covers itself plus the path bytes and has to fit in an unsigned
    // short. "C:\x" gives a count of 10 and a 12-byte block that ends in the empty item. The path
    // is stored without a null.
    const size_t bytes = 2 + path.size() * 2;
    if (bytes > 0xFFFF) return nullptr;
    // malloc is used so that ILFree's free releases it.
    auto* block = static_cast<unsigned char*>(std::malloc(bytes + 2));
    if (!block) return nullptr;
    const auto cb = static_cast<unsigned short>(bytes);
    std::memcpy(block, &cb, 2);
    std::memcpy(block + 2, path.data(), path.size() * 2);
    std::memset(block + bytes, 0, 2);
    return reinterpret_cast<LPITEMIDLIST>(block);
}

bool path_of(LPCITEMIDLIST pidl, std::u16string& path)
{
    if (!pidl) return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(pidl);
    unsigned short cb = 0;
    std::memcpy(&cb, bytes, 2);
    // An odd count, or one below its own 2 bytes, cannot hold whole UTF-16 units. A count of
    // exactly 2 gives an empty path, which is reported as false.
    if (cb < 2 || (cb % 2) != 0) return false;
    path.assign((cb - 2) / 2, u'\0');
    std::memcpy(path.data(), bytes + 2, cb - 2u);
    return !path.empty();
}

std::u16string last_part(const std::u16string& path)
{
    // Trailing separators are trimmed but one character is always kept. "C:\Users\me\" gives "me",
    // and "C:\" becomes "C:", which has no separator and so is returned whole.
    std::u16string trimmed = path;
    while (trimmed.size() > 1 && (trimmed.back() == u'/' || trimmed.back() == u'\\')) trimmed.pop_back();
    const size_t cut = trimmed.find_last_of(u"/\\");
    return cut == std::u16string::npos ? trimmed : trimmed.substr(cut + 1);
}

std::optional<std::u16string> ask_folder(HWND owner, const std::u16string& title, UINT flags)
{
    // The folder comes from the next Folder step of the current script and no window is shown. A
    // missing script or a missing step both read as a cancel.
    win::ui::Script* script = win::dlg::current_script();
    if (!script) return std::nullopt;
    std::optional<win::ui::Script::Step> step = script->take(win::ui::Script::Kind::Folder, 0, "folder browser");
    if (!step) return std::nullopt;
    win::ui::FolderRequest request;
    request.owner = owner;
    request.title = title;
    request.flags = flags;
    // The scope lasts while the step produces its answer, with the owner given as this modal's
    // owner.
    win::dlg::ModalScope scope(nullptr, owner);
    std::optional<std::u16string> answer = step->folder(request);
    // An empty answer is treated like a cancel, so callers only ever get a non-empty path.
    if (answer && answer->empty()) answer.reset();
    return answer;
}

}  // namespace

PIDLIST_ABSOLUTE SHBrowseForFolderW(BROWSEINFOW* lpbi)
{
    if (!lpbi) return nullptr;
    const std::optional<std::u16string> folder =
        ask_folder(lpbi->hwndOwner, lpbi->lpszTitle ? lpbi->lpszTitle : u"", lpbi->ulFlags);
    if (!folder) return nullptr;
    // The display name is the last part of the folder path, truncated to MAX_PATH-1 units. The
    // returned list is freed with ILFree.
    if (lpbi->pszDisplayName) copy_name(last_part(*folder), lpbi->pszDisplayName, MAX_PATH);
    return make_item_list(*folder);
}

PIDLIST_ABSOLUTE SHBrowseForFolderA(BROWSEINFOA* lpbi)
{
    if (!lpbi) return nullptr;
    const std::optional<std::u16string> folder =
        ask_folder(lpbi->hwndOwner, lpbi->lpszTitle ? win::AnsiToWide(lpbi->lpszTitle) : u"", lpbi->ulFlags);
    if (!folder) return nullptr;
    if (lpbi->pszDisplayName) {
        const std::string name = win::WideToAnsi(last_part(*folder));
        const size_t n = std::min<size_t>(name.size(), MAX_PATH - 1);
        std::memcpy(lpbi->pszDisplayName, name.data(), n);
        lpbi->pszDisplayName[n] = 0;
    }
    return make_item_list(*folder);
}

BOOL SHGetPathFromIDListW(LPCITEMIDLIST pidl, LPWSTR pszPath)
{
    if (!pszPath) return FALSE;
    // The buffer is emptied first, so every FALSE return leaves an empty string behind.
    pszPath[0] = 0;
    std::u16string path;
    // A path of MAX_PATH units or more is refused rather than truncated, so the copy below always
    // fits whole.
    if (!path_of(pidl, path) || path.size() >= MAX_PATH) return FALSE;
    copy_name(path, pszPath, MAX_PATH);
    return TRUE;
}

BOOL SHGetPathFromIDListA(LPCITEMIDLIST pidl, LPSTR pszPath)
{
    if (!pszPath) return FALSE;
    pszPath[0] = 0;
    std::u16string path;
    if (!path_of(pidl, path)) return FALSE;
    const std::string ansi = win::WideToAnsi(path);
    // The limit is measured on the converted bytes, because that is what gets copied, terminator
    // included.
    if (ansi.size() >= MAX_PATH) return FALSE;
    std::memcpy(pszPath, ansi.c_str(), ansi.size() + 1);
    return TRUE;
}

void ILFree(LPITEMIDLIST pidl) { std::free(pidl); }

// Only the desktop folder is served. Its base is the folder of the file named by the first
// variable, or an application folder under the data home (used only when that path is absolute),
// or the same folder under HOME's .local/share. If none of these is set, the call fails.
HRESULT SHGetFolderPathA(HWND, int csidl, HANDLE, DWORD, LPSTR pszPath)
{
    if (!pszPath || csidl != CSIDL_DESKTOP) return E_INVALIDARG;
    pszPath[0] = '\0';
    std::filesystem::path base;
    if (const char* registry = std::getenv("QEL_REGISTRY"); registry && registry[0]) {
        base = std::filesystem::path(registry).parent_path();
    } else if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/') {
        base = std::filesystem::path(data) / "Dovrant";
    } else if (const char* home = std::getenv("HOME"); home && home[0]) {
        base = std::filesystem::path(home) / ".local" / "share" / "Dovrant";
    } else {
        return E_FAIL;
    }
    const std::filesystem::path desktop = std::filesystem::absolute(base / "Desktop");
    std::error_code ec;
    // The folder is created if it is missing, and a creation error makes the call fail rather than
    // return a path that does not exist.
    std::filesystem::create_directories(desktop, ec);
    if (ec) return E_FAIL;
    const std::u16string wide = win::Utf8ToWide(desktop.string());
    const std::string ansi = win::WideToAnsi(wide);
    // The path has to survive ANSI conversion unchanged and fit in MAX_PATH. Otherwise E_FAIL is
    // returned rather than a path that has been altered.
    if (win::AnsiToWide(ansi) != wide || ansi.size() >= MAX_PATH) return E_FAIL;
    std::memcpy(pszPath, ansi.c_str(), ansi.size() + 1);
    return S_OK;
}
