// What the report builder, the wizard and the tools ask of the four display controls, over
// the controls the built server registers: each program id as the word processor's
// stand-in reports it for an inserted control, the interfaces the control answers, each
// member they call by its name, and the default source the add-in's sinks attach to. A
// control whose class the server does not register fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QelGraphics.h"
#include "ViewerTesting.h"
#include "WordSession.h"
#include "com/atl.h"
#include "om/Objects.h"
#include "testing/support.h"
#include "win/text.h"

namespace {

struct Member {
    const IID* iid;
    const char16_t* name;
};

struct ControlRow {
    const char* label;
    const char16_t* progId;
    const CLSID* clsid;
    std::vector<const IID*> interfaces;
    std::vector<Member> members;
    const IID* events;
};

const ControlRow kControls[] = {
    {"viewer",
     u"QelGraphics.QelIRViewer.1",
     &CLSID_QelIRViewer,
     {&IID_IQelIRViewer, &IID_IQelIRViewer3, &IID_IQelTracker},
     {{&IID_IQelIRViewer, u"IQelImage"},
      {&IID_IQelIRViewer, u"IQelAnalysis"},
      {&IID_IQelIRViewer, u"IQelDib"},
      {&IID_IQelIRViewer, u"IQelTableMgr"},
      {&IID_IQelIRViewer3, u"IQelIsotherm"},
      {&IID_IQelIRViewer3, u"IQelIRDlgMgr"},
      {&IID_IQelIRViewer3, u"IRIdentifier"},
      {&IID_IQelIRViewer3, u"CreateNewIdentifier"},
      {&IID_IQelIRViewer3, u"SetTemperatureUnit"},
      {&IID_IQelIRViewer3, u"SetDistanceUnit"},
      {&IID_IQelIRViewer3, u"ReplaceAndUpdate"},
      {&IID_IQelIRViewer3, u"ConnectClients"},
      {&IID_IQelIRViewer3, u"DisconnectClients"},
      {&IID_IQelIRViewer3, u"QelDirty"},
      {&IID_IQelTracker, u"EnableResize"}},
     &IID__IQelIRViewerEvents},
    {"profile",
     u"QelGraphics.QelProfile.1",
     &CLSID_QelProfile,
     {&IID_IQelProfile, &IID_IQelProfile2, &IID_IQelProfile3},
     {{&IID_IQelProfile, u"SetIRViewer"},
      {&IID_IQelProfile2, u"SetIRViewer"},
      {&IID_IQelProfile2, u"Identifier"},
      {&IID_IQelProfile2, u"IRIdentifier"},
      {&IID_IQelProfile2, u"QelDirty"}},
     &IID__IQelProfileEvents},
    {"histogram",
     u"QelGraphics.QelHistogram.1",
     &CLSID_QelHistogram,
     {&IID_IQelHistogram, &IID_IQelHistogram2, &IID_IQelHistogram3},
     {{&IID_IQelHistogram, u"SetIRViewer"},
      {&IID_IQelHistogram2, u"SetIRViewer"},
      {&IID_IQelHistogram2, u"Identifier"},
      {&IID_IQelHistogram2, u"IRIdentifier"},
      {&IID_IQelHistogram2, u"QelDirty"}},
     &IID__IQelHistogramEvents},
    {"photo",
     u"QelGraphics.QelPhoto.1",
     &CLSID_QelPhoto,
     {&IID_IQelPhoto, &IID_IQelPhoto3},
     {{&IID_IQelPhoto, u"OpenPhoto"}, {&IID_IQelPhoto3, u"OpenPhoto"}},
     &IID__IQelPhotoEvents},
};

bool RegisterServer(const char* module)
{
    return qeltest::RunProgram("regsvr32", {"/s", (qeltest::BinDir() / module).string()}) == 0;
}

// The viewer's own servers, then the QelGraphics server itself for every control it holds.
class ControlServices : public ::testing::TestWithParam<ControlRow> {
protected:
    static void SetUpTestSuite() { registered_ = viewertest::RegisterViewerServers() && RegisterServer("QelGraphics.so"); }
    void SetUp() override
    {
        ASSERT_TRUE(registered_) << "regsvr32 could not register the servers";
        CLSID clsid{};
        ASSERT_TRUE(SUCCEEDED(CLSIDFromProgID(GetParam().progId, &clsid)))
            << "the server does not register the " << GetParam().label;
        ASSERT_TRUE(IsEqualGUID(clsid, *GetParam().clsid));
    }
    static inline bool registered_ = false;
};

TEST_P(ControlServices, AnInsertedControlReportsItsProgramIdAndAnswersItsInterfacesAndMembers)
{
    const ControlRow& row = GetParam();
    wordtest::WordSession w;
    w.paragraph(u"Report").control(row.progId);
    ASSERT_EQ(1, w.doc().GetInlineShapes().GetCount());
    Word::OLEFormatPtr format = w.doc().GetInlineShapes().Item(1).GetOLEFormat();
    EXPECT_EQ(std::u16string(row.progId), format.GetProgID());
    EXPECT_EQ(std::u16string(row.progId), format.GetClassType());
    CComPtr<IDispatch> object = format.GetObject();
    ASSERT_TRUE(object);

    for (const IID* iid : row.interfaces) {
        CComPtr<IUnknown> answered;
        EXPECT_HR(S_OK, object->QueryInterface(*iid, reinterpret_cast<void**>(&answered)));
    }
    for (const Member& member : row.members) {
        SCOPED_TRACE(win::WideToUtf8(member.name));
        CComPtr<IDispatch> dispatch;
        ASSERT_HR(S_OK, object->QueryInterface(*member.iid, reinterpret_cast<void**>(&dispatch)));
        LPOLESTR names[] = {const_cast<LPOLESTR>(member.name)};
        DISPID id = DISPID_UNKNOWN;
        EXPECT_HR(S_OK, dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id));
        EXPECT_NE(DISPID_UNKNOWN, id);
    }
    // The events the add-in's sinks attach to are the control's default source.
    CComQIPtr<IProvideClassInfo2> info{object.p};
    ASSERT_TRUE(info);
    GUID source{};
    ASSERT_HR(S_OK, info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source));
    EXPECT_TRUE(IsEqualGUID(*row.events, source));
    // The control's window goes before the session does, with what it made for it.
    ASSERT_HR(S_OK, word::SetShapeInPlace(w.doc().GetInlineShapes().Item(1).GetInterfacePtr(), false));
}

// What the builders rely on beyond the names: an empty path fails into plError.
TEST(PhotoServices, OpenPhotoWithAnEmptyPathFailsIntoItsError)
{
    ASSERT_TRUE(RegisterServer("QelGraphics.so"));
    CComPtr<IQelPhoto> photo;
    ASSERT_HR(S_OK, CoCreateInstance(CLSID_QelPhoto, nullptr, CLSCTX_ALL, IID_IQelPhoto, reinterpret_cast<void**>(&photo)));
    LONG error = 0;
    ASSERT_HR(S_OK, photo->OpenPhoto(CComBSTR(u""), &error));
    EXPECT_NE(0, error);
}

INSTANTIATE_TEST_SUITE_P(FourControls, ControlServices, ::testing::ValuesIn(kControls),
                         [](const ::testing::TestParamInfo<ControlRow>& info) { return std::string(info.param.label); });

}  // namespace
