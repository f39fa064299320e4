// QelWizards.so: the report wizard as an in-process server. Registration writes the wizard's
// class with its program ids and type library, the class's icon (the module's first icon
// group) and the wizard files' extension ".irw", which names the class so that wizard files
// show that icon.
#include <iterator>
#include <vector>

#include "QelWizards.h"
#include "QelWordWizard.h"
#include "WizardResources.h"
#include "com/server.h"
#include "win/icon.h"
#include "win/module.h"
#include "win/registry.h"

namespace {

#define QEL_WIZARD_CLSID u"{6F93FA84-1C91-4E15-A140-F7161C37B860}"

constexpr com::ServerClass kClasses[] = {
    {&CLSID_QelWordWizard, u"QelWordWizard Class", u"QelWizards.QelWordWizard.1", u"QelWizards.QelWordWizard",
     u"Apartment", &LIBID_QELWIZARDSLib, &com::CreatorOf<CQelWordWizard>},
};

constexpr com::ServerTypeLib kTypeLib{&LIBID_QELWIZARDSLib, 1, 0, u"QelWizards 1.0 Type Library"};

constexpr com::ServerInterface kInterfaces[] = {
    {&IID_IQelWordWizard, u"IQelWordWizard"},
    {&IID_IQelWordWizard2, u"IQelWordWizard2"},
    {&IID__IQelWordWizardEvents, u"_IQelWordWizardEvents"},
};

constexpr com::ServerRegistryEntry kExtraEntries[] = {
    {com::RegistryRoot::ClassesRoot, u".irw", nullptr, REG_SZ, u"CLSID\\" QEL_WIZARD_CLSID, 0, true},
};

com::ServerModule g_module({kClasses, &kTypeLib, kInterfaces, kExtraEntries});

// The class's icon: the module's path followed by the number of its first icon group. The
// class key is written afresh by every registration, so this value goes with it.
HRESULT RegisterDefaultIcon()
{
    const std::u16string icon = com::ModulePathOf(&g_module) + u",0";
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, u"CLSID\\" QEL_WIZARD_CLSID u"\\DefaultIcon", 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return SELFREG_E_CLASS;
    const LONG rc = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(icon.c_str()),
                                   static_cast<DWORD>((icon.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? S_OK : SELFREG_E_CLASS;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv)
{
    return g_module.DllGetClassObject(rclsid, riid, ppv);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() { return g_module.DllCanUnloadNow(); }

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer()
{
    const HRESULT hr = g_module.DllRegisterServer();
    if (FAILED(hr)) return hr;
    return RegisterDefaultIcon();
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer()
{
    return g_module.DllUnregisterServer();
}

namespace {

// The class's icon (the module's first and only icon group, which DefaultIcon names): a
// report page holding a thermogram, and the wizard's star at its corner.
const win::IconPaletteEntry kIconPalette[] = {
    {'k', 0x202020},  // outline
    {'w', 0xFFFFFF},  // page
    {'r', 0xD02010},  // hot
    {'o', 0xF08020},
    {'y', 0xF0D030},
    {'b', 0x2040C0},  // cold
    {'s', 0xF0C000},  // the star
};

const char* const kIconRows[] = {
    "............s...",
    "..kkkkkkkk.sss..",
    "..kwwwwwwkssssss",
    "..kwbbbbbwksss..",
    "..kwbyrobwks.s..",
    "..kwborybwwk....",
    "..kwbbbbbwwk....",
    "..kwwwwwwwwk....",
    "..kwkkkkkkwk....",
    "..kwwwwwwwwk....",
    "..kwkkkkkkwk....",
    "..kwwwwwwwwk....",
    "..kwkkkkwwwk....",
    "..kwwwwwwwwk....",
    "..kkkkkkkkkk....",
    "................",
};

struct IconBytes {
    std::vector<BYTE> image = win::IconImageFromRows(kIconRows, static_cast<int>(std::size(kIconRows)), kIconPalette,
                                                     static_cast<int>(std::size(kIconPalette)));
    std::vector<BYTE> group = win::IconGroupOf(16, 16, static_cast<DWORD>(image.size()), 1);
};

}  // namespace

// The wizard's own bitmaps (page summaries, side picture, heading icon) and the class's icon
// live in this module.
extern "C" __attribute__((visibility("default"))) const QEL_RESOURCE_ENTRY* QelResourceTable(UINT* count)
{
    static const IconBytes icon;
    static const std::vector<QEL_RESOURCE_ENTRY> table = [] {
        std::vector<QEL_RESOURCE_ENTRY> t = {
            {14 /* RT_GROUP_ICON */, 1, icon.group.data(), static_cast<DWORD>(icon.group.size())},
            {3 /* RT_ICON */, 1, icon.image.data(), static_cast<DWORD>(icon.image.size())},
        };
        UINT bitmaps = 0;
        const QEL_RESOURCE_ENTRY* entries = wizres::ResourceTable(&bitmaps);
        t.insert(t.end(), entries, entries + bitmaps);
        return t;
    }();
    *count = static_cast<UINT>(table.size());
    return table.data();
}
