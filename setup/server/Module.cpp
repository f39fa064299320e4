// TavOfficeTools.so: the template-repair server.
#include "TavOfficeTools.h"
#include "TavRepairTmpl.h"
#include "com/server.h"
#include "win/module.h"
#include "win/registry.h"

namespace {

// The one class served is the repair object, apartment-threaded, with a creator for plain use and
// one for aggregation.
constexpr com::ServerClass kClasses[] = {
    {&CLSID_TavRepairTmpl, u"CTavRepairTmpl Object", u"TavOfficeTools.TavRepairTmpl.1", u"TavOfficeTools.TavRepairTmpl",
     u"Apartment", &LIBID_TavOfficeTools, &com::CreatorOf<CTavRepairTmpl>, nullptr,
     &com::AggregatedCreatorOf<CTavRepairTmpl>},
};

constexpr com::ServerTypeLib kTypeLib{&LIBID_TavOfficeTools, 1, 0, u"TavOfficeTools 1.0 Type Library"};

// The repair interface and its event interface, whose ReparingTemplate calls the upgrade window's
// sink receives.
constexpr com::ServerInterface kInterfaces[] = {
    {&IID_ITavRepairTmpl, u"ITavRepairTmpl"},
    {&IID__ITavRepairTmplEvents, u"_ITavRepairTmplEvents"},
};

// The application id is the type library's, as the server's registration has always named it.
#define TAV_OFFICE_TOOLS_APPID u"{2F26AA76-A34C-4303-A47C-7DA7FCC8BDAC}"

// The application id under its own key, and the module's name pointing back to it.
constexpr com::ServerRegistryEntry kExtraEntries[] = {
    {com::RegistryRoot::ClassesRoot, u"AppID\\" TAV_OFFICE_TOOLS_APPID, nullptr, REG_SZ, u"TavOfficeTools", 0, true},
    {com::RegistryRoot::ClassesRoot, u"AppID\\TavOfficeTools.DLL", u"AppID", REG_SZ, TAV_OFFICE_TOOLS_APPID, 0, true},
};

// The server's entry points below are built from this module's tables.
com::ServerModule g_module({kClasses, &kTypeLib, kInterfaces, kExtraEntries});

// String 101 is the folder dialog's title: BrowseForDir loads it as kBrowseTitle.
const QEL_STRING_ENTRY kStrings[] = {
    {100, u"TavOfficeTools"},
    {101, u"Select template directory"},
};

}  // namespace

QEL_SERVER_ENTRY_POINTS(g_module)
QEL_DEFINE_STRING_TABLE(kStrings)
