// The image-database program's setting "AccessDB" as another program may have left it:
// the input is the value, stored raw with any type and of any size, then the query object
// reads it as its default database. The path is the value's 8-bit text up to its first
// terminator when the value fits the 1024 bytes read, and empty when it does not. Seeds
// are values as the database program writes them.
#include <string>

#include "Fendrel.h"
#include "FuzzSupport.h"
#include "win/registry.h"

namespace qelfuzz {

namespace {

const DWORD kTypes[] = {REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD, REG_MULTI_SZ, REG_NONE};
constexpr const char* kKey = "Software\\VOKR Systems\\Zeltrava Database 99\\Connection";

// Input: type, then the value's bytes.
Bytes Input(std::uint8_t type, const std::string& bytes)
{
    Bytes out{type};
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

}  // namespace

void WriteSeeds(Seeds& seeds)
{
    seeds.Add("path.bin", Input(0, std::string("C:\\Data\\images.mdb\0", 19)));
    seeds.Add("unterminated.bin", Input(0, "/data/images.db"));
    seeds.Add("longest.bin", Input(0, std::string(1023, 'a') + std::string(1, '\0')));
    seeds.Add("toolong.bin", Input(2, std::string(1030, 'b')));
    seeds.Add("dword.bin", Input(3, std::string("\x01\x00\x00\x00", 4)));
    seeds.Add("multi.bin", Input(4, std::string("a.mdb\0b.mdb\0\0", 13)));
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    if (data.empty()) return;
    const DWORD type = kTypes[data[0] % (sizeof kTypes / sizeof kTypes[0])];
    const std::span<const std::uint8_t> value = data.subspan(1);
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExA(key, "AccessDB", 0, type, value.data(), static_cast<DWORD>(value.size()));

    const std::u16string path = ProgramDefaultDatabase();
    if (path.size() > 1024 || path.find(u'\0') != std::u16string::npos) __builtin_trap();
    // The whole value when it fits, up to its first terminator.
    if (value.size() <= 1024) {
        size_t n = 0;
        while (n < value.size() && value[n] != 0) ++n;
        if (path.size() != n) __builtin_trap();
    } else if (!path.empty()) {
        __builtin_trap();
    }

    CComPtr<_Fendrel> query;
    if (SUCCEEDED(com::CreatorOf<CFendrel>(IID__Fendrel, reinterpret_cast<void**>(&query))) && query) {
        BSTR made = nullptr;
        if (FAILED(query->get_DefaultDatabase(&made)) || std::u16string(made, SysStringLen(made)) != path)
            __builtin_trap();
        SysFreeString(made);
        // An empty path reads the setting once more.
        query->put_DefaultDatabase(nullptr);
    }
    RegDeleteValueA(key, "AccessDB");
    RegCloseKey(key);
}

}  // namespace qelfuzz
