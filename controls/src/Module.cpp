// The QelGraphics server module: the display controls' classes, their registration as
// controls with the two component categories, and the entry points.
#include <string>

#include "QelHistogram.h"
#include "QelIRViewer.h"
#include "QelPhoto.h"
#include "QelProfile.h"
#include "com/atl.h"
#include "com/comcat.h"
#include "com/server.h"
#include "win/icon.h"
#include "win/module.h"
#include "win/registry.h"

namespace {

// The classes in the order registration and unregistration treat them: the viewer, then
// the histogram (toolbox bitmap 105), the profile (107) and the photo (113).
constexpr com::ServerClass kClasses[] = {
    kQelIRViewerClass,
    kQelHistogramClass,
    kQelProfileClass,
    kQelPhotoClass,
};

constexpr com::ServerTypeLib kTypeLib{&LIBID_QELGRAPHICSLib, 1, 0, u"QelGraphics 1.0 Type Library"};

// Every interface of the type library, the controls' events among them.
constexpr com::ServerInterface kInterfaces[] = {
    {&IID_IQelIRViewer, u"IQelIRViewer"},
    {&IID_IQelIRViewer2, u"IQelIRViewer2"},
    {&IID_IQelIRViewer3, u"IQelIRViewer3"},
    {&IID_IQelTracker, u"IQelTracker"},
    {&IID__IQelIRViewerEvents, u"_IQelIRViewerEvents"},
    {&IID_IQelHistogram, u"IQelHistogram"},
    {&IID_IQelHistogram2, u"IQelHistogram2"},
    {&IID_IQelHistogram3, u"IQelHistogram3"},
    {&IID__IQelHistogramEvents, u"_IQelHistogramEvents"},
    {&IID_IQelProfile, u"IQelProfile"},
    {&IID_IQelProfile2, u"IQelProfile2"},
    {&IID_IQelProfile3, u"IQelProfile3"},
    {&IID__IQelProfileEvents, u"_IQelProfileEvents"},
    {&IID_IQelPhoto, u"IQelPhoto"},
    {&IID_IQelPhoto2, u"IQelPhoto2"},
    {&IID_IQelPhoto3, u"IQelPhoto3"},
    {&IID__IQelPhotoEvents, u"_IQelPhotoEvents"},
};

com::ServerModule g_module({kClasses, &kTypeLib, kInterfaces, {}});

// Every control is declared safe for scripting and safe for initialisation from persistent
// data, as the controls always were, although they open files and read documents: hosts
// that heed the categories (a browser) are not among the containers of this system.
struct Category {
    const CATID* catid;
    const char16_t* description;
};
constexpr Category kCategories[] = {
    {&CATID_SafeForScripting, u"Controls that are safely scriptable"},
    {&CATID_SafeForInitializing, u"Controls safely initializable from persistent data"},
};
constexpr LCID kCategoryLocale = 1033;

CComPtr<ICatRegister> CategoriesManager()
{
    CComPtr<ICatRegister> manager;
    if (FAILED(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER, IID_ICatRegister,
                                reinterpret_cast<void**>(&manager))))
        return nullptr;
    return manager;
}

// The categories, then each class as implementing both, in table order; the first failure
// stops the work (what was registered before stays).
HRESULT RegisterCategories()
{
    CComPtr<ICatRegister> manager = CategoriesManager();
    if (!manager) return SELFREG_E_CLASS;
    for (const Category& category : kCategories) {
        CATEGORYINFO info{};
        info.catid = *category.catid;
        info.lcid = kCategoryLocale;
        const std::u16string text(category.description);
        text.copy(info.szDescription, std::size(info.szDescription) - 1);
        if (FAILED(manager->RegisterCategories(1, &info))) return SELFREG_E_CLASS;
    }
    for (const com::ServerClass& c : kClasses) {
        for (const Category& category : kCategories) {
            CATID catid = *category.catid;
            if (FAILED(manager->RegisterClassImplCategories(*c.clsid, 1, &catid))) return SELFREG_E_CLASS;
        }
    }
    return S_OK;
}

// "CLSID\{clsid}\Implemented Categories", the class id in lower case.
std::u16string ImplementedCategoriesKey(const CLSID& clsid)
{
    OLECHAR text[40] = {};
    StringFromGUID2(clsid, text, static_cast<int>(std::size(text)));
    std::u16string key = u"CLSID\\";
    for (const OLECHAR* p = text; *p; ++p)
        key += (*p >= u'A' && *p <= u'F') ? static_cast<char16_t>(*p - u'A' + u'a') : *p;
    return key + u"\\Implemented Categories";
}

// Each class's two categories and then its Implemented Categories key, in table order; a
// failure leaves the classes not yet treated as they are. The categories themselves stay.
HRESULT UnregisterCategories()
{
    CComPtr<ICatRegister> manager = CategoriesManager();
    if (!manager) return SELFREG_E_CLASS;
    for (const com::ServerClass& c : kClasses) {
        for (const Category& category : kCategories) {
            CATID catid = *category.catid;
            if (FAILED(manager->UnRegisterClassImplCategories(*c.clsid, 1, &catid))) return SELFREG_E_CLASS;
        }
        (void)RegDeleteKeyW(HKEY_CLASSES_ROOT, ImplementedCategoriesKey(*c.clsid).c_str());
    }
    return S_OK;
}

// The toolbox bitmaps, 16 x 16 pixels, under the numbers the class table names: the viewer's
// thermal picture (101), the histogram's bars (105), the profile's curve (107) and the
// photo's camera (113).
constexpr win::IconPaletteEntry kToolboxPalette[] = {
    {'k', 0x000000}, {'b', 0x1030A0}, {'m', 0x9020A0}, {'r', 0xE03020}, {'y', 0xF0D020},
    {'w', 0xFFFFFF}, {'g', 0x808080}, {'c', 0x2090E0},
};
constexpr const char* kViewerRows[16] = {
    "kkkkkkkkkkkkkkkk", "kbbbbbbbbbbbbbbk", "kbbbbmmmmbbbbbbk", "kbbbmmrrmmbbbbbk",
    "kbbmmrryrrmmbbbk", "kbbmrryyyrrmbbbk", "kbbmrryyyyrmbbbk", "kbbmrrywyyrmbbbk",
    "kbbmmrryyrrmbbbk", "kbbbmmrrrrmmbbbk", "kbbbbmmmmmmbbbbk", "kbbbbbbbbbbbbbbk",
    "kbbbbbbbbbbbbbbk", "kkkkkkkkkkkkkkkk", "gggggggggggggggg", "gggggggggggggggg",
};
constexpr const char* kHistogramRows[16] = {
    "wwwwwwwwwwwwwwww", "wkwwwwwwwwwwwwww", "wkwwwwwrrwwwwwww", "wkwwwwwrrwwwwwww",
    "wkwwwwwrrrrwwwww", "wkwwwrrrrrrwwwww", "wkwwwrrrrrrwwwww", "wkwwwrrrrrrrrwww",
    "wkwrrrrrrrrrrwww", "wkwrrrrrrrrrrwww", "wkwrrrrrrrrrrrrw", "wkwrrrrrrrrrrrrw",
    "wkwrrrrrrrrrrrrw", "wkkkkkkkkkkkkkkk", "wwwwwwwwwwwwwwww", "wwwwwwwwwwwwwwww",
};
constexpr const char* kProfileRows[16] = {
    "wwwwwwwwwwwwwwww", "wkwwwwwwwwwwwwww", "wkwwwwwwwwwrwwww", "wkwwwwwwwwrwrwww",
    "wkwwwwwwwwrwrwww", "wkwwwrwwwrwwwrww", "wkwwrwrwwrwwwrww", "wkwwrwwrrwwwwwrw",
    "wkwrwwwwwwwwwwrw", "wkwrwwwwwwwwwwwr", "wkrwwwwwwwwwwwww", "wkwwwwwwwwwwwwww",
    "wkwwwwwwwwwwwwww", "wkkkkkkkkkkkkkkk", "wwwwwwwwwwwwwwww", "wwwwwwwwwwwwwwww",
};
constexpr const char* kPhotoRows[16] = {
    "wwwwwwwwwwwwwwww", "wwwwwwwwwwwwwwww", "wwwwwkkkkwwwwwww", "wwwwkggggkwwwwww",
    "wkkkkkkkkkkkkkkw", "wkggggggggggggkw", "wkgggkkkkkgggykw", "wkggkcccccbkggkw",
    "wkggkcwccccbkgkw", "wkggkccccccbkgkw", "wkggkbccccbbkgkw", "wkgggkbbbbbkggkw",
    "wkggggkkkkkgggkw", "wkkkkkkkkkkkkkkw", "wwwwwwwwwwwwwwww", "wwwwwwwwwwwwwwww",
};

}  // namespace

// The module's resources: its toolbox bitmaps, the sequence player's strip and the photo's
// placeholder.
extern "C" __attribute__((visibility("default"))) const QEL_RESOURCE_ENTRY* QelResourceTable(UINT* count)
{
    auto bitmap = [](const char* const* rows) {
        return win::BitmapFromRows(rows, 16, kToolboxPalette, static_cast<int>(std::size(kToolboxPalette)), 0xFFFFFF);
    };
    static const std::vector<BYTE> viewer = bitmap(kViewerRows);
    static const std::vector<BYTE> histogram = bitmap(kHistogramRows);
    static const std::vector<BYTE> profile = bitmap(kProfileRows);
    static const std::vector<BYTE> photo = bitmap(kPhotoRows);
    static const std::vector<BYTE>& strip = qelviewer::PlayerStripBytes();
    static const std::vector<BYTE>& placeholder = qelphoto::PlaceholderBitmapBytes();
    static const QEL_RESOURCE_ENTRY entries[] = {
        {2 /* RT_BITMAP */, 101, viewer.data(), static_cast<DWORD>(viewer.size())},
        {2, 105, histogram.data(), static_cast<DWORD>(histogram.size())},
        {2, 107, profile.data(), static_cast<DWORD>(profile.size())},
        {2, 113, photo.data(), static_cast<DWORD>(photo.size())},
        {2, qelviewer::kPlayerStripResource, strip.data(), static_cast<DWORD>(strip.size())},
        {2, qelphoto::kPlaceholderBitmap, placeholder.data(), static_cast<DWORD>(placeholder.size())},
    };
    *count = static_cast<UINT>(std::size(entries));
    return entries;
}

// The module's menus: the photo's context menu.
namespace {
const MENUTABLE* const kMenus[] = {&qelphoto::kPhotoMenuTable};
}  // namespace
QEL_DEFINE_MENU_TABLE(kMenus)

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv)
{
    return g_module.DllGetClassObject(rclsid, riid, ppv);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() { return g_module.DllCanUnloadNow(); }

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer()
{
    const HRESULT hr = g_module.DllRegisterServer();
    if (FAILED(hr)) return hr;
    const HRESULT categories = RegisterCategories();
    return FAILED(categories) ? categories : hr;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer()
{
    const HRESULT categories = UnregisterCategories();
    if (FAILED(categories)) return categories;
    return g_module.DllUnregisterServer();
}
