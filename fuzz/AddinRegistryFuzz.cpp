// The add-in's registry values as another program may have left them: the input is one
// value, stored raw with any type under one of the names the add-in reads (the install
// folder, the user's units, the installed and the user's version, the image database's
// window position), then every reader of those values runs: the install folder in both
// character forms and the open command built from it, the units holder, the version
// number and file-name check, and the image-database probe. Seeds are the values as the
// setup and the add-in write them.
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "SmallDialogs.h"
#include "TavWordAddinObject.h"
#include "UserFolders.h"
#include "settings/SettingsKey.h"
#include "win/registry.h"

namespace qelfuzz {

namespace {

struct Place {
    HKEY root;
    const char16_t* key;
    const char16_t* name;
};

const Place kPlaces[] = {
    {HKEY_LOCAL_MACHINE, u"SOFTWARE\\Zeltrava\\Dovrant7.0\\Settings", u"Path"},
    {HKEY_CURRENT_USER, u"SOFTWARE\\Zeltrava\\Dovrant7.0\\Settings", u"TUnit"},
    {HKEY_CURRENT_USER, u"SOFTWARE\\Zeltrava\\Dovrant7.0\\Settings", u"DUnit"},
    {HKEY_LOCAL_MACHINE, u"SOFTWARE\\Zeltrava\\Dovrant7.0", u"Version"},
    {HKEY_CURRENT_USER, u"SOFTWARE\\Zeltrava\\Dovrant7.0\\Settings", u"Version"},
    {HKEY_CURRENT_USER, u"Software\\VOKR Systems\\Zeltrava Database 99\\Settings", u"WindowPos"},
};
constexpr std::size_t kPlaceCount = sizeof kPlaces / sizeof kPlaces[0];

const DWORD kTypes[] = {REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD, REG_MULTI_SZ, REG_NONE};

// Input: place, type, then the value's bytes.
Bytes Input(std::uint8_t place, std::uint8_t type, const void* data, std::size_t size)
{
    Bytes bytes{place, type};
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
    return bytes;
}

Bytes Text(std::uint8_t place, const std::u16string& text)
{
    return Input(place, 0, text.c_str(), (text.size() + 1) * sizeof(char16_t));
}

void Trap(bool failed)
{
    if (failed) __builtin_trap();
}

}  // namespace

void WriteSeeds(Seeds& seeds)
{
    seeds.Add("path.bin", Text(0, u"/opt/Zeltrava/Dovrant 7.0"));
    seeds.Add("tunit.bin", Text(1, u"K"));
    seeds.Add("dunit.bin", Text(2, u"F"));
    seeds.Add("version.bin", Text(3, u"7.10"));
    seeds.Add("userversion.bin", Text(4, u"7.9"));
    seeds.Add("windowpos.bin", Text(5, u"0 0 640 480"));
    const DWORD number = 3;
    seeds.Add("dword.bin", Input(1, 3, &number, sizeof number));
    // An odd byte count and no terminator.
    seeds.Add("odd.bin", Input(0, 0, "/opt/x", 5));
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    if (data.size() < 2) return;
    const Place& place = kPlaces[data[0] % kPlaceCount];
    const DWORD type = kTypes[data[1] % (sizeof kTypes / sizeof kTypes[0])];
    const std::span<const std::uint8_t> value = data.subspan(2);

    HKEY key = nullptr;
    if (RegCreateKeyExW(place.root, place.key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    RegSetValueExW(key, place.name, 0, type, value.data(), static_cast<DWORD>(value.size()));

    CSettingsKeyA narrow;
    const std::string folder = narrow.GetInstallPath();
    CSettingsKeyW wide;
    const std::u16string wideFolder = wide.GetInstallPath();
    Trap(folder.find('\0') != std::string::npos || wideFolder.find(u'\0') != std::u16string::npos);
    if (!folder.empty()) {
        // The whole folder goes into the command, quoted.
        const std::string command = CTavWordAddinObject::QuickReportOpenCommand(folder);
        Trap(command.compare(0, folder.size() + 1, "\"" + folder) != 0);
    }

    CUnitsDlg units;
    Trap(units.m_tempUnit < 0 || units.m_tempUnit > 2 || units.m_distUnit < 0 || units.m_distUnit > 1);

    std::string version;
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
        const std::string raw(reinterpret_cast<const char*>(value.data()), value.size());
        version = raw.substr(0, raw.find('\0'));
    }
    (void)userfolders::VersionNumber(version);
    if (userfolders::IsSafeVersionSuffix(version))
        Trap(version.find_first_not_of("0123456789.") != std::string::npos ||
             userfolders::SuffixedName("Report.dot", version).find_first_of("/\\") != std::string::npos);
    (void)HasImageDatabase();

    RegDeleteValueW(key, place.name);
    RegCloseKey(key);
}

}  // namespace qelfuzz
