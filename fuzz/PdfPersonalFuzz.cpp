// The user's documents folder as another program may have left it: the input's first
// byte picks the value's type, the rest is the value "Personal" under the shell's folders,
// stored raw; then the PDF command runs on the word processor's stand-in up to its save
// dialog, which is cancelled. The dialog's initial folder stays within its buffer and
// holds no terminator, and the command leaves the add-in idle. Seeds are folders as the
// shell writes them.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "ReportFunctions.h"
#include "TavWordAddinObject.h"
#include "om/Objects.h"
#include "win/registry.h"
#include "win/uiscript.h"
#include "word/wrappers.h"

namespace qelfuzz {

namespace {

[[noreturn]] void Finding(const std::string& what)
{
    std::fprintf(stderr, "pdfpersonal fuzz finding: %s\n", what.c_str());
    std::abort();
}

constexpr const char16_t* kShellFolders = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const DWORD kTypes[] = {REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD, REG_MULTI_SZ, REG_NONE};

// The word processor with the add-in connected, kept from input to input.
struct Host {
    Word::_ApplicationPtr app;
    CComPtr<ITavWordAddinObject> addIn;
    CTavWordAddinObject* object = nullptr;
    SAFEARRAY* custom = nullptr;

    Host()
    {
        if (FAILED(word::CreateApplication(Word::IID__Application, reinterpret_cast<void**>(&app))) ||
            FAILED(com::Object<CTavWordAddinObject>::CreateInstance(IID_ITavWordAddinObject,
                                                                     reinterpret_cast<void**>(&addIn))))
            Finding("no host");
        object = static_cast<CTavWordAddinObject*>(addIn.p);
        if (FAILED(object->OnConnection(app.GetInterfacePtr(), AddInDesignerObjects::ext_cm_AfterStartup, nullptr,
                                        &custom)))
            Finding("the add-in did not connect");
        app.GetDocuments().Add();
    }
};

Host& TheHost()
{
    static Host host;
    return host;
}

Bytes Text(const std::u16string& text)
{
    Bytes bytes{0};
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.c_str());
    bytes.insert(bytes.end(), p, p + (text.size() + 1) * sizeof(char16_t));
    return bytes;
}

}  // namespace

void WriteSeeds(Seeds& seeds)
{
    seeds.Add("documents.bin", Text(u"/home/user/Documents"));
    seeds.Add("windows.bin", Text(u"C:\\Documents and Settings\\user\\My Documents"));
    seeds.Add("long.bin", Text(std::u16string(300, u'd')));
    Bytes odd{2, 'a', 'b', 'c'};
    seeds.Add("binary.bin", odd);
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    if (data.empty()) return;
    Host& host = TheHost();
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kShellFolders, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    const std::span<const std::uint8_t> value = data.subspan(1);
    RegSetValueExW(key, u"Personal", 0, kTypes[data[0] % (sizeof kTypes / sizeof kTypes[0])], value.data(),
                   static_cast<DWORD>(value.size()));

    std::u16string initialDir;
    bool asked = false;
    {
        win::ui::Script script;
        script.saveFile([&](const win::ui::FileRequest& request) {
            asked = true;
            initialDir = request.initialDir;
            return win::ui::FileAnswer::Cancel();
        });
        PdfCommand(host.object);
    }
    if (!asked) Finding("the save dialog was not shown");
    if (initialDir.size() > 260) Finding("the initial folder ran past its buffer");
    if (host.object->IsBusy() || host.object->Bars().IsBusy()) Finding("the command left the add-in busy");
    RegDeleteValueW(key, u"Personal");
    RegCloseKey(key);
}

}  // namespace qelfuzz
