// The per-user values "DbImageDir" and "Db" as a user or another program may have left
// them: each stored raw with any type and size. Then the Database command runs through
// the add-in's dispatcher on a saved report without viewers: the settings dialog reads the
// values and is accepted, the export runs with what it shows, and the closing message is
// answered. Seeds name the report's own database (made afresh for every input) and a few
// odd values.
#include <cstdlib>
#include <cstring>

#include "CommandDispatch.h"
#include "DbExportFuzz.h"
#include "SmallDialogs.h"
#include "TavWordAddinObject.h"
#include "win/registry.h"
#include "win/uiscript.h"

using namespace AddInDesignerObjects;

namespace qelfuzz {

namespace {

constexpr const char* kSettings = "SOFTWARE\\Zeltrava\\Dovrant7.0\\Settings";
const char* const kNames[2] = {"DbImageDir", "Db"};
const DWORD kTypes[] = {REG_SZ, REG_DWORD, REG_BINARY, REG_EXPAND_SZ, REG_MULTI_SZ, REG_NONE, 11};

std::filesystem::path Database() { return ExportDir() / "images.db"; }

// One record: which value, its type, its size and its bytes.
void AddRecord(Bytes& bytes, int name, int type, const std::string& text, bool terminated = true)
{
    bytes.push_back(static_cast<std::uint8_t>(name));
    bytes.push_back(static_cast<std::uint8_t>(type));
    const std::size_t size = text.size() + (terminated ? 1 : 0);
    bytes.push_back(static_cast<std::uint8_t>(size));
    bytes.insert(bytes.end(), text.begin(), text.end());
    if (terminated) bytes.push_back(0);
}

}  // namespace

void WriteSeeds(Seeds& seeds)
{
    Bytes good;
    AddRecord(good, 0, 0, (ExportDir() / "images").string());
    AddRecord(good, 1, 0, Database().string());
    seeds.Add("good.bin", good);

    Bytes odd;
    AddRecord(odd, 0, 2, std::string(40, 'x'), false);  // binary, not terminated
    AddRecord(odd, 1, 1, "\x01\x02\x03\x04", false);   // a number
    seeds.Add("odd.bin", odd);

    Bytes trailing;
    AddRecord(trailing, 0, 3, (ExportDir() / "images").string() + "\\");
    AddRecord(trailing, 1, 4, Database().string() + std::string("\0second\0", 8), false);
    seeds.Add("trailing.bin", trailing);
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    if (!RegisterAdo()) std::abort();
    if (!MakeExportDb(Database(), true)) std::abort();
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kSettings, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        std::abort();
    for (const char* name : kNames) RegDeleteValueA(key, name);
    std::size_t at = 0;
    while (at + 3 <= data.size()) {
        const char* name = kNames[data[at] % 2];
        const DWORD type = kTypes[data[at + 1] % (sizeof kTypes / sizeof kTypes[0])];
        const std::size_t size = std::min<std::size_t>(data[at + 2], data.size() - at - 3);
        RegSetValueExA(key, name, 0, type, data.data() + at + 3, static_cast<DWORD>(size));
        at += 3 + size;
    }
    RegCloseKey(key);

    wordtest::WordSession& w = ReportSession();
    CComPtr<ITavWordAddinObject> addIn;
    if (FAILED(com::Object<CTavWordAddinObject>::CreateInstance(IID_ITavWordAddinObject,
                                                                reinterpret_cast<void**>(&addIn))))
        return;
    auto* object = static_cast<CTavWordAddinObject*>(addIn.p);
    SAFEARRAY* custom = nullptr;
    if (FAILED(object->OnConnection(w.app().GetInterfacePtr(), ext_cm_AfterStartup, nullptr, &custom))) return;
    {
        win::ui::Script script;
        script.setFailureHandler([](const std::string&) {});
        script.dialog(IDD_DB_SETTINGS, [](win::ui::Dialog& d) { d.click(IDOK); });
        for (int i = 0; i < 4; ++i) script.messageBox([](const win::ui::MessageBoxRecord&) { return IDYES; });
        object->ExecCommand(tavaddin::CMD_DATABASE);
    }
    if (object->IsBusy()) std::abort();
    object->OnDisconnection(ext_dm_HostShutdown, &custom);
}

}  // namespace qelfuzz
