// The QelIRDlgMgr server module: its class, registration and entry points.
#include "QelIRDlg.h"
#include "com/server.h"

namespace {

// The one class registered: class id, display name, versioned and version-independent ProgIDs,
// apartment threading, type library and the factory making CQelIRDlg.
constexpr com::ServerClass kClasses[] = {
    {&CLSID_QelIRDlg, u"CQelIRDlg Object", u"QelIRDlgMgr.QelIRDlg.1", u"QelIRDlgMgr.QelIRDlg", u"Apartment",
     &LIBID_QELIRDLGMGRLib, &com::CreatorOf<CQelIRDlg>},
};

constexpr com::ServerTypeLib kTypeLib{&LIBID_QELIRDLGMGRLib, 1, 0, u"QelIRDlgMgr 1.0 Type Library"};

constexpr com::ServerInterface kInterfaces[] = {
    {&IID_IQelIRDlg, u"IQelIRDlg"},
    {&IID__IQelIRDlgEvents, u"_IQelIRDlgEvents"},
};

// The module built from these three tables, with its fourth list left empty.
com::ServerModule g_module({kClasses, &kTypeLib, kInterfaces, {}});

}  // namespace

QEL_SERVER_ENTRY_POINTS(g_module)
