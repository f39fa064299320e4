// TavWordAddin.so: the word processor's add-in as an in-process server. Registration
// writes the add-in's class and type library, the module's AppID and the word processor's
// add-in key, from which the word processor loads it at every start.
#include "TavWordAddin.h"
#include "TavWordAddinObject.h"
#include "com/server.h"
#include "win/registry.h"

namespace {

#define TAV_APPID u"{88BBE13C-D239-4093-82E2-4605DC6B7749}"
#define TAV_ADDIN_KEY u"Software\\Microsoft\\Office\\Word\\Addins\\TavWordAddin.TavWordAddinObject"

constexpr com::ServerClass kClasses[] = {
    {&CLSID_CTavWordAddinObject, u"CTavWordAddinObject Object", u"TavWordAddin.TavWordAddinObject.1",
     u"TavWordAddin.TavWordAddinObject", u"Apartment", &LIBID_TAVWORDADDINLib,
     &com::CreatorOf<CTavWordAddinObject>},
};

constexpr com::ServerTypeLib kTypeLib{&LIBID_TAVWORDADDINLib, 1, 0, u"TavWordAddin 1.0 Type Library"};

constexpr com::ServerInterface kInterfaces[] = {
    {&IID_ITavWordAddinObject, u"ITavWordAddinObject"},
};

constexpr com::ServerRegistryEntry kExtraEntries[] = {
    {com::RegistryRoot::ClassesRoot, u"AppID\\" TAV_APPID, nullptr, REG_SZ, u"TavWordAddin", 0, true},
    {com::RegistryRoot::ClassesRoot, u"AppID\\TavWordAddin.DLL", u"AppID", REG_SZ, TAV_APPID, 0, true},
    // Loaded at start-up (LoadBehavior 3) for every user of the machine.
    {com::RegistryRoot::LocalMachine, TAV_ADDIN_KEY, u"FriendlyName", REG_SZ, u"Zeltrava Dovrant 7.0", 0, true},
    {com::RegistryRoot::LocalMachine, TAV_ADDIN_KEY, u"Description", REG_SZ, u"Zeltrava Dovrant 7.0", 0, true},
    {com::RegistryRoot::LocalMachine, TAV_ADDIN_KEY, u"LoadBehavior", REG_DWORD, nullptr, 3, true},
    {com::RegistryRoot::LocalMachine, TAV_ADDIN_KEY, u"CommandLineSafe", REG_DWORD, nullptr, 0, true},
};

com::ServerModule g_module({kClasses, &kTypeLib, kInterfaces, kExtraEntries});

}  // namespace

QEL_SERVER_ENTRY_POINTS(g_module)
