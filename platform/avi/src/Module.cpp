// The AVI writer's server module: its class, registration and entry points.
#include "AviWriterObject.h"
#include "com/server.h"

namespace {

constexpr com::ServerClass kClasses[] = {
    {&CLSID_AviWriter, u"AviWriter Class", u"AviWriter.AviWriter.1", u"AviWriter.AviWriter", u"Apartment",
     &LIBID_AVIWRITERLib, &com::CreatorOf<CAviWriter>},
};

constexpr com::ServerTypeLib kTypeLib{&LIBID_AVIWRITERLib, 1, 0, u"AviWriter 1.0 Type Library"};

constexpr com::ServerInterface kInterfaces[] = {
    {&IID_IAviWriter, u"IAviWriter"},
};

com::ServerModule g_module({kClasses, &kTypeLib, kInterfaces, {}});

}  // namespace

QEL_SERVER_ENTRY_POINTS(g_module)
