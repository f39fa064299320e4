// QelQuickReport.so: the quick-report manager as an in-process server. Registration makes
// its class the drop handler of template-chooser files: ".ksm" names the class key, which
// so doubles as the file type's key (its icon, its hidden extension, its drop handler).
#include <iterator>
#include <vector>

#include "QelQuickReport.h"
#include "QuickReportMgr.h"
#include "com/server.h"
#include "win/icon.h"
#include "win/module.h"
#include "win/registry.h"

namespace {

#define QEL_QUICKREPORT_CLSID u"{85BD7775-686E-4D74-AA1C-DE8BA65FBE2E}"
#define QEL_QUICKREPORT_KEY u"CLSID\\" QEL_QUICKREPORT_CLSID

constexpr com::ServerClass kClasses[] = {
    {&CLSID_QuickReportMgr, u"QuickReportMgr Class", u"QelQuickReport.QuickReportMgr.1",
     u"QelQuickReport.QuickReportMgr", u"Apartment", &LIBID_QELQUICKREPORTLib, &com::CreatorOf<CQuickReportMgr>},
};

constexpr com::ServerTypeLib kTypeLib{&LIBID_QELQUICKREPORTLib, 1, 0, u"QelQuickReport 1.0 Type Library"};

constexpr com::ServerInterface kInterfaces[] = {
    {&IID_IQuickReportMgr, u"IQuickReportMgr"},
    {&IID__IQuickReportMgrEvents, u"_IQuickReportMgrEvents"},
};

constexpr com::ServerRegistryEntry kExtraEntries[] = {
    {com::RegistryRoot::ClassesRoot, QEL_QUICKREPORT_KEY, u"NeverShowExt", REG_SZ, u"", 0, false},
    {com::RegistryRoot::ClassesRoot, QEL_QUICKREPORT_KEY u"\\shellex\\DropHandler", nullptr, REG_SZ,
     QEL_QUICKREPORT_CLSID, 0, true},
    {com::RegistryRoot::ClassesRoot, u".ksm", nullptr, REG_SZ, QEL_QUICKREPORT_KEY, 0, true},
};

com::ServerModule g_module({kClasses, &kTypeLib, kInterfaces, kExtraEntries});

// The template-chooser files' icon, the module's first and only icon group: a chooser page
// with a thermal strip, as the chooser program's own, and a report page behind it.
const win::IconPaletteEntry kIconPalette[] = {
    {'k', 0x202020},  // outline
    {'w', 0xFFFFFF},  // page
    {'g', 0xC0C0C0},  // the report behind
    {'r', 0xD02010},  // hot
    {'o', 0xF08020},
    {'y', 0xF0D030},
    {'b', 0x2040C0},  // cold
};

const char* const kIconRows[] = {
    "................",
    ".....kkkkkkkkk..",
    ".....kgggggggk..",
    "..kkkkkkkkkggk..",
    "..kwwwwwwwkggk..",
    "..kwrrooyybggk..",
    "..kwrrooyybggk..",
    "..kwwwwwwwkggk..",
    "..kwkkkkkwkggk..",
    "..kwwwwwwwkggk..",
    "..kwkkkkkwkggk..",
    "..kwwwwwwwkkkk..",
    "..kwkkkwwwk.....",
    "..kwwwwwwwk.....",
    "..kkkkkkkkk.....",
    "................",
};

struct IconBytes {
    std::vector<BYTE> image = win::IconImageFromRows(kIconRows, static_cast<int>(std::size(kIconRows)), kIconPalette,
                                                     static_cast<int>(std::size(kIconPalette)));
    std::vector<BYTE> group = win::IconGroupOf(16, 16, static_cast<DWORD>(image.size()), 1);
};

const IconBytes kIconBytes;

const QEL_RESOURCE_ENTRY kResources[] = {
    {14 /* RT_GROUP_ICON */, 1, kIconBytes.group.data(), static_cast<DWORD>(kIconBytes.group.size())},
    {3 /* RT_ICON */, 1, kIconBytes.image.data(), static_cast<DWORD>(kIconBytes.image.size())},
};

// The class's icon: the module's path followed by the number of its first icon group.
HRESULT RegisterDefaultIcon()
{
    const std::u16string icon = com::ModulePathOf(&g_module) + u",0";
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, QEL_QUICKREPORT_KEY u"\\DefaultIcon", 0, nullptr, 0, KEY_ALL_ACCESS,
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
    // The file type's open command is the add-in's and the setup tools', not ours; it goes
    // first, deepest key first, whatever becomes of the rest.
    RegDeleteKeyW(HKEY_CLASSES_ROOT, QEL_QUICKREPORT_KEY u"\\shell\\open\\command");
    RegDeleteKeyW(HKEY_CLASSES_ROOT, QEL_QUICKREPORT_KEY u"\\shell\\open");
    RegDeleteKeyW(HKEY_CLASSES_ROOT, QEL_QUICKREPORT_KEY u"\\shell");
    return g_module.DllUnregisterServer();
}

QEL_DEFINE_RESOURCE_TABLE(kResources)
