// Self-registration of in-process servers from their class, type library, interface and
// extra-entry tables.
#include <filesystem>
#include <vector>

#include "com/server.h"
#include "registry_text.h"
#include "win/file.h"
#include "win/registry.h"
#include "win/text.h"

namespace com {

namespace {

using detail::read_registry_text;
using detail::write_registry_text;

// Maps an entry's root to a predefined hive; ClassesRoot, and any value outside the three named
// ones, fall through to HKEY_CLASSES_ROOT.
HKEY root_key(RegistryRoot root)
{
    switch (root) {
    case RegistryRoot::CurrentUser: return HKEY_CURRENT_USER;
    case RegistryRoot::LocalMachine: return HKEY_LOCAL_MACHINE;
    case RegistryRoot::ClassesRoot: break;
    }
    return HKEY_CLASSES_ROOT;
}

// Registration and removal both build the path here, so they touch the same key; for example,
// major 1 and minor 10 give TypeLib\{libid}\1.a.
std::u16string type_lib_version_key(const ServerTypeLib& lib)
{
    // Type library versions are written in hex, as "1.0" or "1.a".
    return u"TypeLib\\" + GuidText(*lib.libid) + u"\\" + win::Utf8ToWide(win::FormatA("%x.%x", lib.majorVersion,
                                                                                        lib.minorVersion));
}

// Removing what is already gone counts as done.
bool gone(LONG status) { return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND; }

// Collects registry writes and remembers the first failure.
class Writer {
public:
    // Creates the key if needed and sets a REG_SZ value. Once any write has failed, every later
    // call does nothing, so the first error stands and nothing is written after it.
    void text(const std::u16string& key, LPCWSTR name, std::u16string_view value, HKEY root = HKEY_CLASSES_ROOT)
    {
        if (failed_) return;
        failed_ = write_registry_text(root, key, name, value) != ERROR_SUCCESS;
    }
    // Creates an empty key and closes its handle at once. A key that already exists is opened,
    // which counts as success.
    void key(const std::u16string& path, HKEY root = HKEY_CLASSES_ROOT)
    {
        if (failed_) return;
        HKEY key = nullptr;
        failed_ = RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                                  nullptr) != ERROR_SUCCESS;
        if (key) RegCloseKey(key);
    }
    // Deletes a key with everything below it; a key that is not there counts as deleted.
    void remove_tree(const std::u16string& path, HKEY root = HKEY_CLASSES_ROOT)
    {
        if (failed_) return;
        failed_ = !gone(RegDeleteTreeW(root, path.c_str()));
    }
    // Sets a REG_DWORD value. The handle is only opened when creation succeeds, and it is closed
    // after the set whether or not the set worked.
    void number(const std::u16string& path, LPCWSTR name, DWORD value, HKEY root)
    {
        if (failed_) return;
        HKEY key = nullptr;
        failed_ = RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                                  nullptr) != ERROR_SUCCESS;
        if (failed_) return;
        failed_ = RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) !=
                  ERROR_SUCCESS;
        RegCloseKey(key);
    }
    bool failed() const { return failed_; }

private:
    // Sticky: it is set by the first failing call and never cleared, and RegisterServer reads it
    // once after all writes.
    bool failed_ = false;
};

// Used by removal, where each call stands alone. A missing key counts as deleted.
bool delete_tree(HKEY root, const std::u16string& path) { return gone(RegDeleteTreeW(root, path.c_str())); }

// Asks only for the subkey at index 0. ERROR_MORE_DATA means one exists whose name is longer than
// 256 characters, which still counts. A key that cannot be opened reports false.
bool key_has_subkeys(HKEY root, const std::u16string& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    WCHAR name[256];
    DWORD length = 256;
    const LONG status = RegEnumKeyExW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(key);
    return status == ERROR_SUCCESS || status == ERROR_MORE_DATA;
}

// The keys by which containers list, insert and size a control.
void register_control(Writer& w, const std::u16string& key, const ServerControl& control, const std::u16string& path)
{
    // Control and Insertable are empty marker keys, with no values.
    w.key(key + u"\\Control");
    w.key(key + u"\\Insertable");
    // The default value is the module path, a comma and the bitmap number in decimal; bitmap 3
    // gives "<path>, 3".
    w.text(key + u"\\ToolboxBitmap32", nullptr, path + win::Utf8ToWide(win::FormatA(", %u", static_cast<unsigned>(control.toolboxBitmap))));
    // The default status answers for every aspect without a subkey of its own.
    w.text(key + u"\\MiscStatus", nullptr, u"0");
    // The control's own status bits go under subkey 1, written as decimal text.
    w.text(key + u"\\MiscStatus\\1", nullptr, win::Utf8ToWide(win::FormatA("%u", static_cast<unsigned>(control.miscStatus))));
    // A null version still creates the key, with an empty default value.
    w.text(key + u"\\Version", nullptr, control.version ? control.version : u"");
}

// Writes everything under CLSID\{clsid} in HKEY_CLASSES_ROOT, plus top-level program id keys that
// point back to the class. A null description is written as an empty string.
void register_class(Writer& w, const ServerClass& c, const ServerDescription& server, const std::u16string& path)
{
    const std::u16string clsidText = GuidText(*c.clsid);
    const std::u16string key = u"CLSID\\" + clsidText;
    const std::u16string description = c.description ? c.description : u"";
    // The class key is written anew: nothing an earlier registration (or anyone else) left
    // under it survives, so registering twice gives the same tree as registering once.
    w.remove_tree(key);
    w.text(key, nullptr, description);
    if (c.progId) w.text(key + u"\\ProgID", nullptr, c.progId);
    if (c.versionIndependentProgId) w.text(key + u"\\VersionIndependentProgID", nullptr, c.versionIndependentProgId);
    w.text(key + u"\\InprocServer32", nullptr, path);
    if (c.threadingModel) w.text(key + u"\\InprocServer32", u"ThreadingModel", c.threadingModel);
    // Marks the class as one that automation clients may create.
    w.key(key + u"\\Programmable");
    // A class's own type library wins over the server-wide one. With neither, no TypeLib subkey is
    // written.
    const GUID* libid = c.typeLibId ? c.typeLibId : (server.typeLib ? server.typeLib->libid : nullptr);
    if (libid) w.text(key + u"\\TypeLib", nullptr, GuidText(*libid));
    if (c.control) register_control(w, key, *c.control, path);
    // The program id key sits at the top of HKEY_CLASSES_ROOT. Its CLSID subkey is what
    // unregister_prog_id reads back to decide whether this class still owns the name.
    if (c.progId) {
        w.text(c.progId, nullptr, description);
        w.text(std::u16string(c.progId) + u"\\CLSID", nullptr, clsidText);
    }
    if (c.versionIndependentProgId) {
        w.text(c.versionIndependentProgId, nullptr, description);
        w.text(std::u16string(c.versionIndependentProgId) + u"\\CLSID", nullptr, clsidText);
        // CurVer links the version-independent name to the versioned one, and is written only when
        // the class has both.
        if (c.progId) w.text(std::u16string(c.versionIndependentProgId) + u"\\CurVer", nullptr, c.progId);
    }
}

// The version key's default value is the library name. Its 0\win32 subkey names the module path.
// The TypeLib\{libid} parent is created implicitly by the first write.
void register_type_lib(Writer& w, const ServerTypeLib& lib, const std::u16string& path)
{
    const std::u16string key = type_lib_version_key(lib);
    w.text(key, nullptr, lib.name ? lib.name : u"");
    w.text(key + u"\\0\\win32", nullptr, path);
    w.text(key + u"\\FLAGS", nullptr, u"0");
}

// Each interface always gets its name. The TypeLib subkey, holding the libid and a Version in the
// same hex form as type_lib_version_key, is added only when the server has a type library.
void register_interfaces(Writer& w, std::span<const ServerInterface> interfaces, const ServerTypeLib* lib)
{
    for (const ServerInterface& i : interfaces) {
        const std::u16string key = u"Interface\\" + GuidText(*i.iid);
        w.text(key, nullptr, i.name ? i.name : u"");
        if (!lib) continue;
        w.text(key + u"\\TypeLib", nullptr, GuidText(*lib->libid));
        w.text(key + u"\\TypeLib", u"Version",
               win::Utf8ToWide(win::FormatA("%x.%x", lib->majorVersion, lib->minorVersion)));
    }
}

// REG_SZ and REG_DWORD entries set a value. Any other type only creates the key. A null key or
// text becomes an empty string.
void register_extra(Writer& w, const ServerRegistryEntry& e)
{
    const HKEY root = root_key(e.root);
    const std::u16string key = e.key ? e.key : u"";
    switch (e.type) {
    case REG_SZ: w.text(key, e.valueName, e.text ? e.text : u"", root); break;
    case REG_DWORD: w.number(key, e.valueName, e.number, root); break;
    default: w.key(key, root); break;
    }
}

// Removes a program id key only while it still names this class: another server may
// have taken the name over since.
bool unregister_prog_id(LPCOLESTR progId, const std::u16string& clsidText)
{
    const std::u16string key(progId);
    const auto owner = read_registry_text(HKEY_CLASSES_ROOT, key + u"\\CLSID");
    // Deletion goes ahead when the CLSID value is missing or is not text. Only a readable value
    // naming another class (compared case-insensitively) keeps the key, and that still counts as
    // success.
    if (owner && win::WideCompareNoCase(*owner, clsidText) != 0) return true;
    return delete_tree(HKEY_CLASSES_ROOT, key);
}

}  // namespace

// The buffer grows fourfold from 1024 characters over at most six tries, up to 1048576. A result
// of size minus one or more is treated as possibly truncated. The result is empty when the module
// is unknown or every try falls short.
std::u16string ModulePathOf(const void* address)
{
    HMODULE module = GetModuleOfAddress(address);
    if (!module) return {};
    std::vector<WCHAR> buffer(1024);
    for (int attempt = 0; attempt < 6; ++attempt) {
        const DWORD n = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size() - 1) return std::u16string(buffer.data(), n);
        buffer.resize(buffer.size() * 4);
    }
    return {};
}

HRESULT RegisterServer(const ServerDescription& server, LPCOLESTR modulePath)
{
    // A null or empty path is refused before anything is written.
    if (!modulePath || !*modulePath) return SELFREG_E_CLASS;
    std::u16string path = modulePath;
    try {
        // InprocServer32 must name the module wherever the client runs from.
        const std::filesystem::path native(win::WideToUtf8(path));
        // A relative path is resolved against the current directory by std::filesystem::absolute.
        if (native.is_relative()) path = win::Utf8ToWide(std::filesystem::absolute(native).string());
        // The steps run in a fixed order: classes, type library, interfaces, then extra entries.
        // One Writer serves them all, so a failure stops every later write, while keys already
        // written stay in place.
        Writer w;
        for (const ServerClass& c : server.classes) register_class(w, c, server, path);
        if (server.typeLib) register_type_lib(w, *server.typeLib, path);
        register_interfaces(w, server.interfaces, server.typeLib);
        for (const ServerRegistryEntry& e : server.extraEntries) register_extra(w, e);
        return w.failed() ? SELFREG_E_CLASS : S_OK;
    } catch (...) {
        return SELFREG_E_CLASS;
    }
}

// Removal runs in the reverse order of registration. Every step is attempted even after one fails,
// and the result says whether all of them succeeded.
HRESULT UnregisterServer(const ServerDescription& server)
{
    try {
        bool ok = true;
        // Extra entries first, in reverse order, so nested ones go before their parents.
        for (size_t i = server.extraEntries.size(); i-- > 0;) {
            const ServerRegistryEntry& e = server.extraEntries[i];
            const HKEY root = root_key(e.root);
            const std::u16string key = e.key ? e.key : u"";
            if (e.removeKey) {
                // The removal sits to the left of && ok, so it still runs after an earlier
                // failure. The same pattern holds for every step below.
                ok = delete_tree(root, key) && ok;
                continue;
            }
            // A REG_NONE entry that is not marked removeKey deletes nothing, so a key it created
            // at registration stays.
            if (e.type == REG_NONE) continue;
            HKEY handle = nullptr;
            const LONG status = RegOpenKeyExW(root, key.c_str(), 0, KEY_WRITE, &handle);
            if (status != ERROR_SUCCESS) {
                // A missing key means its value is already gone. Any other open error counts as a
                // failure.
                ok = gone(status) && ok;
                continue;
            }
            ok = gone(RegDeleteValueW(handle, e.valueName)) && ok;
            RegCloseKey(handle);
        }
        for (const ServerInterface& i : server.interfaces)
            ok = delete_tree(HKEY_CLASSES_ROOT, u"Interface\\" + GuidText(*i.iid)) && ok;
        if (server.typeLib) {
            ok = delete_tree(HKEY_CLASSES_ROOT, type_lib_version_key(*server.typeLib)) && ok;
            // The library's key goes too when no other version is left under it.
            const std::u16string libKey = u"TypeLib\\" + GuidText(*server.typeLib->libid);
            // key_has_subkeys also reports false for a missing key, and delete_tree then counts
            // that as done.
            if (!key_has_subkeys(HKEY_CLASSES_ROOT, libKey)) ok = delete_tree(HKEY_CLASSES_ROOT, libKey) && ok;
        }
        for (const ServerClass& c : server.classes) {
            const std::u16string clsidText = GuidText(*c.clsid);
            // Program ids are removed only while they still name this class. The class key itself
            // is always removed.
            if (c.versionIndependentProgId) ok = unregister_prog_id(c.versionIndependentProgId, clsidText) && ok;
            if (c.progId) ok = unregister_prog_id(c.progId, clsidText) && ok;
            ok = delete_tree(HKEY_CLASSES_ROOT, u"CLSID\\" + clsidText) && ok;
        }
        return ok ? S_OK : SELFREG_E_CLASS;
    } catch (...) {
        return SELFREG_E_CLASS;
    }
}

}  // namespace com
