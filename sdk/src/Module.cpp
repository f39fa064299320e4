// The QELSDK server module: its class, registration, entry points and string table.
#include "QELSDK.h"
#include "QelIRSDK.h"
#include "TextOutMode.h"
#include "imagefile/LogoBitmap.h"
#include "com/server.h"
#include "resmodule/UnitNames.h"
#include "win/module.h"

namespace {

constexpr com::ServerClass kClasses[] = {
    {&CLSID_QelIRSDK, u"QelIRSDK Class", u"QELSDK.QelIRSDK.1", u"QELSDK.QelIRSDK", u"Apartment", &LIBID_QELSDKLib,
     &com::CreatorOf<CQelIRSDK>},
};

constexpr com::ServerTypeLib kTypeLib{&LIBID_QELSDKLib, 1, 0, u"QELSDKLib"};

constexpr com::ServerInterface kInterfaces[] = {
    {&IID_IQelIRSDK, u"IQelIRSDK"},
    {&IID_IQelEventMgr, u"IQelEventMgr"},
    {&IID_IQelImage, u"IQelImage"},
    {&IID_IQelImage2, u"IQelImage2"},
    {&IID_IQelImage3, u"IQelImage3"},
    {&IID_IQelImage4, u"IQelImage4"},
    {&IID_IQelImage5, u"IQelImage5"},
    {&IID_IQelImage6, u"IQelImage6"},
    {&IID_IQelSound, u"IQelSound"},
    {&IID_IQelSound2, u"IQelSound2"},
    {&IID_IQelAnalysis, u"IQelAnalysis"},
    {&IID_IQelAnalysis2, u"IQelAnalysis2"},
    {&IID_IQelAnalysis3, u"IQelAnalysis3"},
    {&IID_IQelAnalysis4, u"IQelAnalysis4"},
    {&IID_IQelDib, u"IQelDib"},
    {&IID_IQelDib2, u"IQelDib2"},
    {&IID_IQelDib3, u"IQelDib3"},
    {&IID_IQelDib4, u"IQelDib4"},
    {&IID_IQelPalette, u"IQelPalette"},
    {&IID_IQelIsotherm, u"IQelIsotherm"},
    {&IID_IQelGUI, u"IQelGUI"},
    {&IID_IQelGUI2, u"IQelGUI2"},
    {&IID_IQelGUI3, u"IQelGUI3"},
    {&IID__IQelMgrEvents, u"_IQelMgrEvents"},
    {&IID__IQelGUIEvents, u"_IQelGUIEvents"},
};

com::ServerModule g_module({kClasses, &kTypeLib, kInterfaces, {}});

// The text-drawing mode is decided once, when the module is loaded.
[[maybe_unused]] const bool g_textOutModeDecided = [] {
    InitQelTextOutMode();
    return true;
}();

#define QELSDK_UNIT(i) QelUnitStringEntries()[i]

// The module's strings, sorted by number: the version, then the unit texts (1000 to 1023)
// and the distance units (1100, 1101) that the value formatters borrow.
const QEL_STRING_ENTRY kStrings[] = {
    {105, u"IRSDK Ver. 1.1"},
    QELSDK_UNIT(0),  QELSDK_UNIT(1),  QELSDK_UNIT(2),  QELSDK_UNIT(3),  QELSDK_UNIT(4),  QELSDK_UNIT(5),
    QELSDK_UNIT(6),  QELSDK_UNIT(7),  QELSDK_UNIT(8),  QELSDK_UNIT(9),  QELSDK_UNIT(10), QELSDK_UNIT(11),
    QELSDK_UNIT(12), QELSDK_UNIT(13), QELSDK_UNIT(14), QELSDK_UNIT(15), QELSDK_UNIT(16), QELSDK_UNIT(17),
    QELSDK_UNIT(18), QELSDK_UNIT(19), QELSDK_UNIT(20), QELSDK_UNIT(21), QELSDK_UNIT(22), QELSDK_UNIT(23),
    QELSDK_UNIT(24), QELSDK_UNIT(25),
};

#undef QELSDK_UNIT

static_assert(sizeof(kStrings) / sizeof(kStrings[0]) == 27);

// The module's resources: the picture the logo image is drawn from.
const QEL_RESOURCE_ENTRY kResources[] = {
    {2 /* RT_BITMAP */, kLogoBitmapId, kLogoBitmap.bytes, kLogoBitmapSize},
};

}  // namespace

QEL_SERVER_ENTRY_POINTS(g_module)
QEL_DEFINE_STRING_TABLE(kStrings)
QEL_DEFINE_RESOURCE_TABLE(kResources)
