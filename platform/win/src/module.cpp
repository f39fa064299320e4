// Modules over dlopen, their exported string tables, and the names of modules.
#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "internal.h"
#include "win/dialog.h"
#include "win/file.h"
#include "win/module.h"
#include "win/text.h"

using win::detail::set_last_error;

namespace {

// Every module handle this layer has handed out, with the references LoadLibrary took.
// A handle not listed here is refused rather than passed to the loader.
struct ModuleInfo {
    std::string path;
    unsigned references = 0;
};

struct ModuleTable {
    std::mutex lock;
    std::map<void*, ModuleInfo> modules;
};

ModuleTable& modules()
{
    static ModuleTable* instance = new ModuleTable;
    return *instance;
}

thread_local std::string t_loadError;

std::string program_path()
{
    std::vector<char> buffer(4096);
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    return n > 0 ? std::string(buffer.data(), static_cast<size_t>(n)) : std::string();
}

std::mutex g_bareFolderLock;
std::string g_bareFolder;

std::string program_folder()
{
    {
        std::lock_guard guard(g_bareFolderLock);
        if (!g_bareFolder.empty()) return g_bareFolder;
    }
    const std::string path = program_path();
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool ends_with_no_case(const std::string& text, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = text[text.size() - n + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

// The file a module name stands for: ".dll" is read as ".so" (a name without any
// extension gets ".so"), and a bare name lies in the program's own folder.
std::string module_file(LPCWSTR name)
{
    const std::u16string_view wide(name, win::WideLength(name));
    const bool bare = wide.find_first_of(u"/\\") == std::u16string_view::npos;
    std::string path = win::PathToUtf8(name);
    const size_t slash = path.find_last_of('/');
    const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    if (ends_with_no_case(path, ".dll"))
        path.replace(path.size() - 4, 4, ".so");
    else if (last.find('.') == std::string::npos)
        path += ".so";
    if (bare) path = program_folder() + "/" + path;
    return path;
}

std::string loaded_path(void* handle)
{
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && map->l_name[0]) return map->l_name;
    return program_path();
}

// Lists a handle that stays loaded without a reference of ours.
void remember(void* handle)
{
    const std::string path = loaded_path(handle);
    ModuleTable& t = modules();
    std::lock_guard guard(t.lock);
    ModuleInfo& info = t.modules[handle];
    if (info.path.empty()) info.path = path;
}

void* program_handle()
{
    void* handle = dlopen(nullptr, RTLD_NOW);
    if (!handle) return nullptr;
    dlclose(handle);  // the program is never unloaded
    remember(handle);
    return handle;
}

// The symbol the module itself defines (not one of the libraries it uses), or null.
// Under the table's lock, for a listed handle.
void* own_symbol(void* handle, const char* name)
{
    dlerror();
    void* symbol = dlsym(handle, name);
    if (!symbol) return nullptr;
    Dl_info info{};
    link_map* owner = nullptr;
    link_map* self = nullptr;
    if (!dladdr1(symbol, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) ||
        dlinfo(handle, RTLD_DI_LINKMAP, &self) != 0 || owner != self)
        return nullptr;
    return symbol;
}

bool is_listed(ModuleTable& t, void* handle) { return handle && t.modules.count(handle) != 0; }

// The table a module exports under `symbol` (empty when it exports none); false with the
// last error set when the handle is not a module of ours.
template <class Entry>
bool exported_table(HINSTANCE hInstance, const char* symbol, const Entry*& entries, UINT& count)
{
    void* handle = hInstance ? static_cast<void*>(hInstance) : program_handle();
    ModuleTable& t = modules();
    std::lock_guard guard(t.lock);
    if (!is_listed(t, handle)) {
        set_last_error(ERROR_INVALID_HANDLE);
        return false;
    }
    using Proc = const Entry* (*)(UINT*);
    auto proc = reinterpret_cast<Proc>(own_symbol(handle, symbol));
    count = 0;
    entries = proc ? proc(&count) : nullptr;
    if (!entries) count = 0;
    return true;
}

// The string of the module's table, or null with the last error set.
const char16_t* find_string(HINSTANCE hInstance, UINT uID)
{
    const QEL_STRING_ENTRY* entries = nullptr;
    UINT count = 0;
    if (!exported_table(hInstance, QEL_STRING_TABLE_SYMBOL, entries, count)) return nullptr;
    const QEL_STRING_ENTRY* end = entries + count;
    const QEL_STRING_ENTRY* it =
        std::lower_bound(entries, end, uID, [](const QEL_STRING_ENTRY& e, UINT id) { return e.id < id; });
    if (it == end || it->id != uID || !it->text) {
        set_last_error(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return it->text;
}

// The file names of every object loaded in the process.
std::vector<std::string> loaded_objects()
{
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            if (info->dlpi_name && info->dlpi_name[0])
                static_cast<std::vector<std::string>*>(out)->emplace_back(info->dlpi_name);
            return 0;
        },
        &names);
    return names;
}

// The libraries a module brought into the process stay when the module goes, as the
// platform's own libraries do: some set up state once, when they load, that nothing
// frees (pixman's implementations under cairo, for one), and unloading them would lose
// it. Only the module itself is unloaded by FreeLibrary.
void keep_what_came_along(const std::vector<std::string>& before, void* handle)
{
    link_map* self = nullptr;
    const std::string own = dlinfo(handle, RTLD_DI_LINKMAP, &self) == 0 && self && self->l_name ? self->l_name : "";
    for (const std::string& name : loaded_objects()) {
        if (name == own || std::find(before.begin(), before.end(), name) != before.end()) continue;
        if (void* pinned = dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(pinned);
    }
}

}  // namespace

HMODULE LoadLibraryW(LPCWSTR lpLibFileName)
{
    if (!lpLibFileName) {
        set_last_error(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!*lpLibFileName) {
        set_last_error(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    const std::string path = module_file(lpLibFileName);
    // The module's constructors may call back into this layer: no lock is held here.
    const std::vector<std::string> before = loaded_objects();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* message = dlerror();
        t_loadError = message ? message : path;
        set_last_error(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    keep_what_came_along(before, handle);
    const std::string loaded = loaded_path(handle);
    ModuleTable& t = modules();
    std::lock_guard guard(t.lock);
    ModuleInfo& info = t.modules[handle];
    if (info.path.empty()) info.path = loaded;
    ++info.references;
    return static_cast<HMODULE>(handle);
}

HMODULE LoadLibraryA(LPCSTR lpLibFileName)
{
    if (!lpLibFileName) {
        set_last_error(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::u16string wide = win::AnsiToWide(lpLibFileName);
    return LoadLibraryW(wide.c_str());
}

BOOL FreeLibrary(HMODULE hLibModule)
{
    void* handle = hLibModule;
    std::string path;
    bool last;
    {
        ModuleTable& t = modules();
        std::lock_guard guard(t.lock);
        auto it = handle ? t.modules.find(handle) : t.modules.end();
        if (it == t.modules.end()) {
            set_last_error(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // A handle we hold no reference for (the program, a module found by address) stays.
        if (it->second.references == 0) return TRUE;
        last = --it->second.references == 0;
        path = it->second.path;
    }
    dlclose(handle);
    if (!last) return TRUE;
    // Another user of the module may keep it loaded; then its handle stays good.
    void* still = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (still) dlclose(still);
    ModuleTable& t = modules();
    std::lock_guard guard(t.lock);
    auto it = t.modules.find(handle);
    if (!still && it != t.modules.end() && it->second.references == 0) t.modules.erase(it);
    return TRUE;
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName)
{
    // Names only; a value below 64K would be an ordinal, which modules here do not have.
    if (!lpProcName || reinterpret_cast<std::uintptr_t>(lpProcName) < 0x10000) {
        set_last_error(lpProcName ? ERROR_PROC_NOT_FOUND : ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    ModuleTable& t = modules();
    std::lock_guard guard(t.lock);
    if (!is_listed(t, hModule)) {
        set_last_error(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    void* symbol = own_symbol(hModule, lpProcName);
    if (!symbol) {
        set_last_error(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

HMODULE GetModuleOfAddress(const void* address)
{
    Dl_info info{};
    link_map* map = nullptr;
    if (!address || !dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) || !map) {
        set_last_error(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    void* handle;
    if (!map->l_name || !map->l_name[0]) {
        handle = program_handle();
    } else {
        // The module is loaded already; this takes a reference only to give it back.
        handle = dlopen(map->l_name, RTLD_NOW | RTLD_NOLOAD);
        if (handle) {
            dlclose(handle);
            remember(handle);
        }
    }
    if (!handle) set_last_error(ERROR_MOD_NOT_FOUND);
    return static_cast<HMODULE>(handle);
}

namespace {

std::mutex& program_path_lock()
{
    static std::mutex* lock = new std::mutex;
    return *lock;
}

std::optional<std::string>& program_path_override()
{
    static std::optional<std::string>* path = new std::optional<std::string>;
    return *path;
}

std::string reported_program_path()
{
    std::lock_guard guard(program_path_lock());
    return program_path_override() ? *program_path_override() : program_path();
}

}  // namespace

DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize)
{
    if (!lpFilename || nSize == 0) {
        set_last_error(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::vector<WCHAR> wide(32768);
    if (GetModuleFileNameW(hModule, wide.data(), static_cast<DWORD>(wide.size())) == 0 && GetLastError() != ERROR_SUCCESS)
        return 0;
    const std::string path = win::WideToAnsi(wide.data());
    if (path.size() >= nSize) {
        std::memcpy(lpFilename, path.data(), nSize - 1);
        lpFilename[nSize - 1] = 0;
        set_last_error(ERROR_INSUFFICIENT_BUFFER);
        return nSize;
    }
    std::memcpy(lpFilename, path.c_str(), path.size() + 1);
    set_last_error(ERROR_SUCCESS);
    return static_cast<DWORD>(path.size());
}

DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize)
{
    std::string path;
    if (!hModule) {
        path = reported_program_path();
    } else {
        ModuleTable& t = modules();
        std::lock_guard guard(t.lock);
        auto it = t.modules.find(hModule);
        if (it == t.modules.end()) {
            set_last_error(ERROR_MOD_NOT_FOUND);
            return 0;
        }
        path = it->second.path;
    }
    const std::u16string wide = win::Utf8ToWide(path);
    if (!lpFilename || nSize == 0) {
        set_last_error(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // A short buffer gets as much as fits, terminated, and the buffer's size back.
    if (wide.size() >= nSize) {
        std::memcpy(lpFilename, wide.data(), (nSize - 1) * sizeof(char16_t));
        lpFilename[nSize - 1] = 0;
        set_last_error(ERROR_INSUFFICIENT_BUFFER);
        return nSize;
    }
    std::memcpy(lpFilename, wide.data(), wide.size() * sizeof(char16_t));
    lpFilename[wide.size()] = 0;
    set_last_error(ERROR_SUCCESS);
    return static_cast<DWORD>(wide.size());
}

int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax)
{
    if (!lpBuffer || cchBufferMax < 0) {
        set_last_error(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const char16_t* text = find_string(hInstance, uID);
    if (!text) {
        if (cchBufferMax > 0) lpBuffer[0] = 0;
        return 0;
    }
    const size_t length = win::WideLength(text);
    if (cchBufferMax == 0) {
        // The buffer is really a place for a pointer to the text itself.
        LPCWSTR pointer = text;
        std::memcpy(lpBuffer, &pointer, sizeof pointer);
        return static_cast<int>(std::min<size_t>(length, INT32_MAX));
    }
    const size_t copied = std::min(length, static_cast<size_t>(cchBufferMax) - 1);
    std::memcpy(lpBuffer, text, copied * sizeof(char16_t));
    lpBuffer[copied] = 0;
    return static_cast<int>(copied);
}

namespace {

// 8-bit copies of strings asked for as pointers, kept for the life of the process
// (one per distinct text).
const char* interned_ansi(const char16_t* text)
{
    static std::mutex* lock = new std::mutex;
    static auto* texts = new std::map<std::u16string, std::string>;
    std::lock_guard guard(*lock);
    const std::u16string key(text);
    auto it = texts->find(key);
    if (it == texts->end()) it = texts->emplace(key, win::WideToAnsi(key)).first;
    return it->second.c_str();
}

}  // namespace

int LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax)
{
    if (!lpBuffer || cchBufferMax < 0) {
        set_last_error(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const char16_t* text = find_string(hInstance, uID);
    if (!text) {
        if (cchBufferMax > 0) lpBuffer[0] = 0;
        return 0;
    }
    if (cchBufferMax == 0) {
        const char* pointer = interned_ansi(text);
        std::memcpy(lpBuffer, &pointer, sizeof pointer);
        return static_cast<int>(std::min<size_t>(std::strlen(pointer), INT32_MAX));
    }
    const std::string ansi = win::WideToAnsi(text);
    const size_t copied = std::min(ansi.size(), static_cast<size_t>(cchBufferMax) - 1);
    std::memcpy(lpBuffer, ansi.data(), copied);
    lpBuffer[copied] = 0;
    return static_cast<int>(copied);
}

namespace win {

std::string LastLoadError() { return t_loadError; }

std::string ModuleFileA(const std::string& path)
{
    std::string file = win::detail::system_path(win::AnsiToWide(path).c_str());
    const size_t slash = file.find_last_of('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    if (ends_with_no_case(file, ".dll"))
        file.replace(file.size() - 4, 4, ".so");
    else if (ends_with_no_case(file, ".exe") && file.size() - 4 > nameStart)
        file.resize(file.size() - 4);
    struct stat st {};
    if (file.empty() || ::stat(file.c_str(), &st) == 0) return file;
    // The product names its files in the case it likes; this system's names are exact.
    const std::string folder = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : file.substr(0, slash);
    const std::u16string wanted = win::detail::fold_case(win::Utf8ToWide(file.substr(nameStart)));
    if (DIR* dir = ::opendir(folder.c_str())) {
        std::string found;
        while (const dirent* entry = ::readdir(dir)) {
            if (win::detail::fold_case(win::Utf8ToWide(entry->d_name)) == wanted) {
                found = entry->d_name;
                break;
            }
        }
        ::closedir(dir);
        if (!found.empty()) return file.substr(0, nameStart) + found;
    }
    return file;
}

ScopedProgramPath::ScopedProgramPath(std::string path)
{
    std::lock_guard guard(program_path_lock());
    program_path_override() = std::move(path);
}

ScopedProgramPath::~ScopedProgramPath()
{
    std::lock_guard guard(program_path_lock());
    program_path_override().reset();
}

}  // namespace win

// Resources: the module's exported table of typed, numbered byte blocks.

namespace {

struct ResourceTable {
    const QEL_RESOURCE_ENTRY* entries = nullptr;
    UINT count = 0;
};

// The module's resource table (empty when it exports none); false with the last error
// set when the handle is not a module of ours.
bool resource_table(HMODULE hModule, ResourceTable& table)
{
    return exported_table(hModule, QEL_RESOURCE_TABLE_SYMBOL, table.entries, table.count);
}

// The entry a resource handle stands for, when it is one of the module's; a handle from
// another module or a made-up value is refused rather than followed.
const QEL_RESOURCE_ENTRY* resource_entry(HMODULE hModule, HRSRC hResInfo)
{
    ResourceTable table;
    if (!hResInfo || !resource_table(hModule, table)) return nullptr;
    const auto* wanted = reinterpret_cast<const QEL_RESOURCE_ENTRY*>(hResInfo);
    for (UINT i = 0; i < table.count; ++i)
        if (table.entries + i == wanted) return wanted;
    set_last_error(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
}

}  // namespace

HRSRC FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType)
{
    if (!lpName || !lpType) {
        set_last_error(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    ResourceTable table;
    if (!resource_table(hModule, table)) return nullptr;
    // Only numbered types and names exist here; a text never names one.
    const auto type = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(lpType));
    const auto id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(lpName));
    bool typeSeen = false;
    for (UINT i = 0; IS_INTRESOURCE(lpType) && i < table.count; ++i) {
        const QEL_RESOURCE_ENTRY& entry = table.entries[i];
        if (entry.type != type) continue;
        typeSeen = true;
        if (IS_INTRESOURCE(lpName) && entry.id == id)
            return reinterpret_cast<HRSRC>(const_cast<QEL_RESOURCE_ENTRY*>(&entry));
    }
    set_last_error(typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
}

HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo)
{
    const QEL_RESOURCE_ENTRY* entry = resource_entry(hModule, hResInfo);
    if (!entry) return nullptr;
    if (!entry->data) set_last_error(ERROR_RESOURCE_DATA_NOT_FOUND);
    return static_cast<HGLOBAL>(const_cast<BYTE*>(entry->data));
}

LPVOID LockResource(HGLOBAL hResData) { return hResData; }

DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo)
{
    const QEL_RESOURCE_ENTRY* entry = resource_entry(hModule, hResInfo);
    return entry && entry->data ? entry->size : 0;
}

BOOL FreeResource(HGLOBAL) { return FALSE; }

const DLGTABLE* FindDialogTable(HINSTANCE hInstance, LPCWSTR lpTemplateName)
{
    if (!lpTemplateName || !IS_INTRESOURCE(lpTemplateName)) {
        set_last_error(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    const DLGTABLE* const* tables = nullptr;
    UINT count = 0;
    if (!exported_table(hInstance, QEL_DIALOG_TABLE_SYMBOL, tables, count)) return nullptr;
    const auto id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(lpTemplateName));
    for (UINT i = 0; i < count; ++i)
        if (tables[i] && tables[i]->id == id) return tables[i];
    set_last_error(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}

namespace win {

void SetBareModuleFolder(const std::u16string& folder)
{
    std::lock_guard guard(g_bareFolderLock);
    g_bareFolder = folder.empty() ? std::string() : win::PathToUtf8(folder.c_str());
}

}  // namespace win
