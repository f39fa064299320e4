// A server of the IR viewer alone, for the viewer's tests: the control's class as the
// QelGraphics server describes it, registered by regsvr32 into a test's registry.
#include "QelIRViewer.h"
#include "com/server.h"

namespace {

constexpr com::ServerClass kClasses[] = {kQelIRViewerClass};

com::ServerModule g_module({kClasses, nullptr, {}, {}});

}  // namespace

QEL_SERVER_ENTRY_POINTS(g_module)
