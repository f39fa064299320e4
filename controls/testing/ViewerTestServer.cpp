// A server of the IR viewer and the profile, for their tests: the controls' classes as the
// QelGraphics server describes them, registered by regsvr32 into a test's registry.
#include "QelIRViewer.h"
#include "QelProfile.h"
#include "com/server.h"
#include "win/module.h"

namespace {

constexpr com::ServerClass kClasses[] = {kQelIRViewerClass, kQelProfileClass};

com::ServerModule g_module({kClasses, nullptr, {}, {}});

}  // namespace

QEL_SERVER_ENTRY_POINTS(g_module)

// The sequence player's strip, as the control module has it.
extern "C" __attribute__((visibility("default"))) const QEL_RESOURCE_ENTRY* QelResourceTable(UINT* count)
{
    static const std::vector<BYTE>& strip = qelviewer::PlayerStripBytes();
    static const QEL_RESOURCE_ENTRY entries[] = {
        {2 /* RT_BITMAP */, qelviewer::kPlayerStripResource, strip.data(), static_cast<DWORD>(strip.size())},
    };
    *count = static_cast<UINT>(std::size(entries));
    return entries;
}
