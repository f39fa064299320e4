// FendrelControl.so: the image-database query server.
#include "Fendrel.h"
#include "FendrelControl.h"
#include "QueryDlg.h"
#include "com/server.h"
#include "win/registry.h"

namespace {

// There is one creatable class, apartment-threaded, with creators for plain and aggregated
// instances; both build a CFendrel.
constexpr com::ServerClass kClasses[] = {
    {&CLSID_Fendrel, u"Fendrel Object", u"FendrelControl.Fendrel.1", u"FendrelControl.Fendrel", u"Apartment",
     &LIBID_FendrelControl, &com::CreatorOf<CFendrel>, nullptr, &com::AggregatedCreatorOf<CFendrel>},
};

constexpr com::ServerTypeLib kTypeLib{&LIBID_FendrelControl, 1, 0, u"FendrelControl 1.0 Type Library"};

constexpr com::ServerInterface kInterfaces[] = {
    {&IID__Fendrel, u"_Fendrel"},
};

// The application id is the type library's.
#define FENDREL_APPID u"{DAF35AC4-1509-4BA3-95C8-03AD7AB81DD5}"

// The AppID key carries the name Fendrel2, and both the class key and a key named after the DLL
// point at that AppID.
constexpr com::ServerRegistryEntry kExtraEntries[] = {
    {com::RegistryRoot::ClassesRoot, u"AppID\\" FENDREL_APPID, nullptr, REG_SZ, u"Fendrel2", 0, true},
    {com::RegistryRoot::ClassesRoot, u"CLSID\\{AD695448-BEB8-45DE-BD07-42F6F69608CA}", u"AppID", REG_SZ, FENDREL_APPID, 0,
     false},
    {com::RegistryRoot::ClassesRoot, u"AppID\\Fendrel2.DLL", u"AppID", REG_SZ, FENDREL_APPID, 0, true},
};

// g_module gathers the class, type library, interface and extra registry tables, and it is the
// object the entry-point macro below is given.
com::ServerModule g_module({kClasses, &kTypeLib, kInterfaces, kExtraEntries});

// This is the query dialog's in-code template, listed for the dialog table macro.
const DLGTABLE* const kDialogs[] = {&QueryDlgTemplate()};

}  // namespace

QEL_SERVER_ENTRY_POINTS(g_module)
QEL_DEFINE_DIALOG_TABLE(kDialogs)
