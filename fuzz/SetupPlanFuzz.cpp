// The registry as another program may have left it for the setup tools: the input is one
// value, stored raw with any type under one of the names the installer engine reads (the
// install folder, the language, a server's class id and in-process path, the common
// folders), then the engine builds its folders and its plan. Nothing may be read past a
// value, and no folder may come out without its trailing separator or at the root.
#include <string>

#include "FuzzSupport.h"
#include "InstallerEngine.h"
#include "win/registry.h"

namespace qelfuzz {

namespace {

struct Place {
    HKEY root;
    const char* key;
    const char* name;
};

const Place kPlaces[] = {
    {HKEY_LOCAL_MACHINE, "SOFTWARE\\Zeltrava\\Dovrant7.0\\Settings", "Path"},
    {HKEY_LOCAL_MACHINE, "SOFTWARE\\Zeltrava\\Dovrant7.0", "Language"},
    {HKEY_CLASSES_ROOT, "TavWordAddin.TavWordAddinObject.1\\CLSID", nullptr},
    {HKEY_LOCAL_MACHINE, "SOFTWARE\\CLASSES\\CLSID\\{A}\\InprocServer32", nullptr},
    {HKEY_CLASSES_ROOT, "QELSDK.QelIRSDK.1\\CLSID", nullptr},
    {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "Common Documents"},
    {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "Common AppData"},
};
constexpr std::size_t kPlaceCount = sizeof kPlaces / sizeof kPlaces[0];

const DWORD kTypes[] = {REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD, REG_MULTI_SZ, REG_NONE};

Bytes Input(std::uint8_t place, std::uint8_t type, const void* data, std::size_t size)
{
    Bytes bytes{place, type};
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
    return bytes;
}

Bytes Text(std::uint8_t place, const std::string& text) { return Input(place, 0, text.c_str(), text.size() + 1); }

void Trap(bool failed)
{
    if (failed) __builtin_trap();
}

bool IsFolder(const std::string& folder)
{
    return folder.empty() || folder.back() == '/' || folder.back() == '\\';
}

void SetText(HKEY root, const char* key, const char* name, const std::string& text)
{
    HKEY h = nullptr;
    if (RegCreateKeyExA(root, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr) != ERROR_SUCCESS) return;
    RegSetValueExA(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), static_cast<DWORD>(text.size() + 1));
    RegCloseKey(h);
}

}  // namespace

void WriteSeeds(Seeds& seeds)
{
    seeds.Add("path.bin", Text(0, "/opt/Zeltrava/Dovrant 7.0"));
    const DWORD japanese = 5;
    seeds.Add("language.bin", Input(1, 3, &japanese, sizeof japanese));
    seeds.Add("classid.bin", Text(2, "{A}"));
    seeds.Add("server.bin", Text(3, "/opt/Zeltrava/Dovrant 7.0/TavWordAddin.dll"));
    seeds.Add("sdk.bin", Text(4, "{A}"));
    seeds.Add("documents.bin", Text(5, "/srv/common"));
    seeds.Add("appdata.bin", Text(6, "/srv/appdata"));
    // No terminator, and a text as long as the buffers.
    seeds.Add("open.bin", Input(0, 0, "/opt/x", 6));
    seeds.Add("long.bin", Text(3, std::string(260, 'a')));
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    if (data.size() < 2) return;
    // A registered add-in whose class the input may redirect.
    SetText(HKEY_CLASSES_ROOT, "TavWordAddin.TavWordAddinObject.1\\CLSID", nullptr, "{A}");
    const Place& place = kPlaces[data[0] % kPlaceCount];
    const DWORD type = kTypes[data[1] % (sizeof kTypes / sizeof kTypes[0])];
    const std::span<const std::uint8_t> value = data.subspan(2);

    HKEY key = nullptr;
    if (RegCreateKeyExA(place.root, place.key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExA(key, place.name, 0, type, value.data(), static_cast<DWORD>(value.size()));

    setup::CInstaller installer;
    installer.Prepare();
    for (const std::string* folder : {&installer.InstallFolder(), &installer.ProgramSourceFolder(),
                                      &installer.ResourceSourceFolder(), &installer.TemplateSourceFolder(),
                                      &installer.TemplateTargetFolder()})
        Trap(!IsFolder(*folder) || folder->find('\0') != std::string::npos);
    for (const setup::CInstallItem& item : installer.Plan()) Trap(!IsFolder(item.folder));
    const long language = setup::CInstaller::GetStoredLanguage();
    Trap(language < -1);

    RegDeleteValueA(key, place.name);
    RegCloseKey(key);
}

}  // namespace qelfuzz
