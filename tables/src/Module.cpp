// The QelTables server module: the table manager's class, its registration as a control,
// and the entry points.
#include "QelTableManager.h"
#include "com/server.h"

namespace {

// The toolbox bitmap of the control and the status bits of its content aspect: recomposed
// on resize, no links inside, inside-out, activated when visible, client site set first.
constexpr com::ServerControl kManagerControl{105, 131473, u"1.0"};

constexpr com::ServerClass kClasses[] = {
    {&CLSID_QelTableManager, u"QelTableManager Class", u"QelTables.QelTableManager.1", u"QelTables.QelTableManager",
     u"Apartment", &LIBID_QELTABLESLib, &com::CreatorOf<CQelTableManager>, &kManagerControl},
};

constexpr com::ServerTypeLib kTypeLib{&LIBID_QELTABLESLib, 1, 0, u"QelTables 1.0 Type Library"};

constexpr com::ServerInterface kInterfaces[] = {
    {&IID_IQelTableManager, u"IQelTableManager"},
    {&IID_IQelTableManager2, u"IQelTableManager2"},
    {&IID_IQelTableManager3, u"IQelTableManager3"},
    {&IID__IQelTableManagerEvents, u"_IQelTableManagerEvents"},
};

com::ServerModule g_module({kClasses, &kTypeLib, kInterfaces, {}});

}  // namespace

QEL_SERVER_ENTRY_POINTS(g_module)
