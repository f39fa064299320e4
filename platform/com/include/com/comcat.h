// Component categories: the manager that records which categories exist, with a
// description per locale, and which categories a class implements or requires. The layer
// serves the manager itself, in-process, as the platform does; no registration is needed.
//
// What it writes under HKEY_CLASSES_ROOT:
//   Component Categories\{catid}                        value "<locale in hex>" = description
//                                                        (1033 is "409")
//   CLSID\{clsid}\Implemented Categories\{catid}         empty key
//   CLSID\{clsid}\Required Categories\{catid}            empty key
// Unregistering a class's categories deletes the {catid} keys and leaves the (possibly
// empty) "Implemented Categories" and "Required Categories" keys to their owner; a
// category or class that is not there counts as unregistered.
#pragma once

#include "com/unknown.h"

using CATID = GUID;
using REFCATID = const GUID&;

struct CATEGORYINFO {
    CATID catid;
    LCID lcid;
    // Up to the first null; at most 127 characters are kept.
    OLECHAR szDescription[128];
};

struct ICatRegister : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE RegisterCategories(ULONG cCategories, CATEGORYINFO rgCategoryInfo[]) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnRegisterCategories(ULONG cCategories, CATID rgcatid[]) = 0;
    virtual HRESULT STDMETHODCALLTYPE RegisterClassImplCategories(REFCLSID rclsid, ULONG cCategories,
                                                                  CATID rgcatid[]) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnRegisterClassImplCategories(REFCLSID rclsid, ULONG cCategories,
                                                                    CATID rgcatid[]) = 0;
    virtual HRESULT STDMETHODCALLTYPE RegisterClassReqCategories(REFCLSID rclsid, ULONG cCategories,
                                                                 CATID rgcatid[]) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnRegisterClassReqCategories(REFCLSID rclsid, ULONG cCategories,
                                                                   CATID rgcatid[]) = 0;

protected:
    ~ICatRegister() = default;
};
QEL_DECLARE_IID(ICatRegister, "0002E012-0000-0000-C000-000000000046")

// The manager's class: CoCreateInstance(CLSID_StdComponentCategoriesMgr, ..., IID_ICatRegister).
inline constexpr CLSID CLSID_StdComponentCategoriesMgr = com::MakeGuid("0002E005-0000-0000-C000-000000000046");

// The categories a control declares for hosts that script it or initialise it from data.
inline constexpr CATID CATID_SafeForScripting = com::MakeGuid("7DD95801-9882-11CF-9FA9-00AA006C42C4");
inline constexpr CATID CATID_SafeForInitializing = com::MakeGuid("7DD95802-9882-11CF-9FA9-00AA006C42C4");

namespace com {

// Whether the process finds the manager (it does from the start). A test switches it off
// to see what a machine without it gives: creating it fails with REGDB_E_CLASSNOTREG.
// Returns the previous setting.
bool SetComponentCategoriesManagerPresent(bool present) noexcept;

}  // namespace com
