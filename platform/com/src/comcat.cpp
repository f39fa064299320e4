// The component categories manager, served by the layer itself.
#include <atomic>
#include <string>

#include "builtin_classes.h"
#include "com/comcat.h"
#include "com/object.h"
#include "com/server.h"
#include "win/registry.h"
#include "win/text.h"

namespace com {

namespace {

// Read by GetBuiltInClassObject on each request; while false the manager answers as an
// unregistered class. SetComponentCategoriesManagerPresent sets it and returns the value it held
// before.
std::atomic<bool> g_managerPresent{true};

constexpr size_t kDescriptionLength = 127;  // the description array less its terminator

// Maps a registry status to an HRESULT: ERROR_SUCCESS becomes S_OK, and any other status goes
// through HRESULT_FROM_WIN32.
HRESULT from_status(LONG status) { return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status); }

// Removing what is already gone counts as done.
bool gone(LONG status) { return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND; }

// Opens the key under HKEY_CLASSES_ROOT for writing, creating it and any missing parents. *out is
// nulled first, so a caller can close the key only when it was set, even after a failure.
HRESULT create_key(const std::u16string& path, HKEY* out)
{
    *out = nullptr;
    return from_status(RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                                       nullptr, out, nullptr));
}

// The category's own key; it holds one description value per locale.
std::u16string category_key(REFCATID catid) { return u"Component Categories\\" + GuidText(catid); }

// The locale names its value as the platform writes it: hex digits, 1033 is "409".
std::u16string locale_value_name(LCID lcid)
{
    return win::Utf8ToWide(win::FormatA("%X", static_cast<unsigned>(lcid)));
}

// A description ends at its first null or at the end of its array, whichever comes first,
// so an unterminated one is never read past.
std::u16string description_of(const CATEGORYINFO& info)
{
    size_t n = 0;
    while (n < kDescriptionLength && info.szDescription[n] != 0) ++n;
    return std::u16string(info.szDescription, n);
}

// Creates one empty key per category below CLSID\<clsid>\<kind>\, named by the category's
// GuidText. Each key is closed at once, because its existence is all that is recorded. The loop
// stops at the first failure, and keys already made stay in place.
HRESULT register_class_categories(REFCLSID clsid, const char16_t* kind, ULONG count, const CATID* ids)
{
    // A null array is allowed only with a zero count; that call does nothing and answers S_OK.
    if (count > 0 && !ids) return E_POINTER;
    const std::u16string base = u"CLSID\\" + GuidText(clsid) + u"\\" + kind + u"\\";
    for (ULONG i = 0; i < count; ++i) {
        HKEY key = nullptr;
        const HRESULT hr = create_key(base + GuidText(ids[i]), &key);
        if (key) RegCloseKey(key);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

// Deletes each category key with everything under it. A key that is already absent counts as
// removed, so running this twice succeeds both times.
HRESULT unregister_class_categories(REFCLSID clsid, const char16_t* kind, ULONG count, const CATID* ids)
{
    if (count > 0 && !ids) return E_POINTER;
    const std::u16string base = u"CLSID\\" + GuidText(clsid) + u"\\" + kind + u"\\";
    for (ULONG i = 0; i < count; ++i) {
        const LONG status = RegDeleteTreeW(HKEY_CLASSES_ROOT, (base + GuidText(ids[i])).c_str());
        if (!gone(status)) return from_status(status);
    }
    return S_OK;
}

class CComponentCategoriesMgr : public ICatRegister {
public:
    // ICatRegister is the one interface listed for the object.
    static constexpr InterfaceEntry interfaces[] = {
        Entry<CComponentCategoriesMgr, ICatRegister>(),
    };

    // For each category, the key is created if needed and the description for info.lcid is written
    // as a REG_SZ value. Its byte count includes the terminator: five units of text plus one make
    // 12 bytes.
    HRESULT STDMETHODCALLTYPE RegisterCategories(ULONG cCategories, CATEGORYINFO rgCategoryInfo[]) override
    {
        if (cCategories > 0 && !rgCategoryInfo) return E_POINTER;
        try {
            for (ULONG i = 0; i < cCategories; ++i) {
                const CATEGORYINFO& info = rgCategoryInfo[i];
                HKEY key = nullptr;
                HRESULT hr = create_key(category_key(info.catid), &key);
                if (SUCCEEDED(hr)) {
                    // Other locales' descriptions of the category stay.
                    const std::u16string name = locale_value_name(info.lcid);
                    const std::u16string text = description_of(info);
                    hr = from_status(RegSetValueExW(key, name.c_str(), 0, REG_SZ,
                                                    reinterpret_cast<const BYTE*>(text.c_str()),
                                                    static_cast<DWORD>((text.size() + 1) * sizeof(char16_t))));
                }
                // The key is closed whether or not the value was written, before a failure ends
                // the loop. Categories handled earlier in the loop stay registered.
                if (key) RegCloseKey(key);
                if (FAILED(hr)) return hr;
            }
            return S_OK;
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }
    HRESULT STDMETHODCALLTYPE UnRegisterCategories(ULONG cCategories, CATID rgcatid[]) override
    {
        if (cCategories > 0 && !rgcatid) return E_POINTER;
        try {
            for (ULONG i = 0; i < cCategories; ++i) {
                // Removes the whole category key, so every locale's description goes with it.
                const LONG status = RegDeleteTreeW(HKEY_CLASSES_ROOT, category_key(rgcatid[i]).c_str());
                if (!gone(status)) return from_status(status);
            }
            return S_OK;
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }
    HRESULT STDMETHODCALLTYPE RegisterClassImplCategories(REFCLSID rclsid, ULONG cCategories, CATID rgcatid[]) override
    {
        // The shared helpers allocate strings, so each call is wrapped to keep exceptions on this
        // side.
        return guarded([&] { return register_class_categories(rclsid, kImplemented, cCategories, rgcatid); });
    }
    HRESULT STDMETHODCALLTYPE UnRegisterClassImplCategories(REFCLSID rclsid, ULONG cCategories,
                                                            CATID rgcatid[]) override
    {
        return guarded([&] { return unregister_class_categories(rclsid, kImplemented, cCategories, rgcatid); });
    }
    HRESULT STDMETHODCALLTYPE RegisterClassReqCategories(REFCLSID rclsid, ULONG cCategories, CATID rgcatid[]) override
    {
        return guarded([&] { return register_class_categories(rclsid, kRequired, cCategories, rgcatid); });
    }
    HRESULT STDMETHODCALLTYPE UnRegisterClassReqCategories(REFCLSID rclsid, ULONG cCategories, CATID rgcatid[]) override
    {
        return guarded([&] { return unregister_class_categories(rclsid, kRequired, cCategories, rgcatid); });
    }

private:
    static constexpr const char16_t* kImplemented = u"Implemented Categories";
    static constexpr const char16_t* kRequired = u"Required Categories";

    // Turns any exception thrown by work into E_OUTOFMEMORY.
    template <class F>
    static HRESULT guarded(F work) noexcept
    {
        try {
            return work();
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }
};

}  // namespace

bool SetComponentCategoriesManagerPresent(bool present) noexcept { return g_managerPresent.exchange(present); }

namespace detail {

bool GetBuiltInClassObject(REFCLSID rclsid, REFIID riid, void** ppv, HRESULT* hr)
{
    // Only the standard categories manager's class id is served here; for every other id the
    // caller goes on to the registry.
    if (rclsid != CLSID_StdComponentCategoriesMgr) return false;
    // While switched off, the id is still claimed, so the registry is not asked, but the answer is
    // REGDB_E_CLASSNOTREG.
    if (!g_managerPresent.load()) {
        *hr = REGDB_E_CLASSNOTREG;
        return true;
    }
    // The factory is built around CreatorOf for the manager class. If the allocation fails, that
    // is reported through *hr while the id stays claimed.
    ClassFactory* factory = new (std::nothrow) ClassFactory(&CreatorOf<CComponentCategoriesMgr>);
    if (!factory) {
        *hr = E_OUTOFMEMORY;
        return true;
    }
    *hr = factory->QueryInterface(riid, ppv);
    factory->Release();
    return true;
}

}  // namespace detail

}  // namespace com
