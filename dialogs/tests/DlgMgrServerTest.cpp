// The dialog manager as a client meets it: registered by regsvr32 into the test's registry
// together with the SDK, created through the registry, and answering the SDK's gestures.

#include <gtest/gtest.h>

#include "FffSynth.h"
#include "QELSDK.h"
#include "QelIRDlgMgr.h"
#include "ViewRig.h"
#include "com/atl.h"
#include "objbase.h"
#include "testing/uitest.h"
#include "win/registry.h"
#include "win/text.h"

namespace {

// Create looks the ProgID up in the registry for its CLSID and makes an in-process instance. Each
// failure is recorded with EXPECT rather than ending the test, and the empty pointer that results
// is what the callers then check with ASSERT.
template <class I>
CComPtr<I> Create(const char16_t* progId, REFIID iid)
{
    CLSID clsid{};
    EXPECT_EQ(S_OK, CLSIDFromProgID(progId, &clsid));
    CComPtr<I> out;
    EXPECT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, reinterpret_cast<void**>(&out)));
    return out;
}

class DlgMgrServerTest : public ::testing::Test {
protected:
    // Runs once, before any test of the suite. The SDK is registered first, and `&&` skips the
    // dialog manager's registration when the SDK's fails. `registered` is true only when both runs
    // exit with 0.
    static void SetUpTestSuite()
    {
        registered = qeltest::RunProgram("regsvr32", {"/s", (qeltest::BinDir() / "QELSDK.so").string()}) == 0 &&
                     qeltest::RunProgram("regsvr32", {"/s", (qeltest::BinDir() / "QelIRDlgMgr.so").string()}) == 0;
    }
    // Stops each test at once when registration failed, so no test goes on to create objects from
    // classes that are not in the registry.
    void SetUp() override { ASSERT_TRUE(registered) << "regsvr32 could not register the servers"; }

    // Static, so the one result from SetUpTestSuite is seen by every test of the suite.
    static inline bool registered = false;
    qeltest::StrictScript script;
    qeltest::TempDir dir;
};

// Reads back what regsvr32 wrote. Both ProgIDs name the same CLSID, and CurVer leads from the
// plain ProgID to the ".1" one. The CLSID key names the server file and the type library, whose
// key in turn names itself.
TEST_F(DlgMgrServerTest, RegistrationNamesTheClass)
{
    const std::u16string clsid = u"{558CFE1A-0739-40D8-8828-9E5F193D61EF}";
    EXPECT_EQ(clsid, qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, u"QelIRDlgMgr.QelIRDlg\\CLSID"));
    EXPECT_EQ(clsid, qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, u"QelIRDlgMgr.QelIRDlg.1\\CLSID"));
    EXPECT_EQ(u"QelIRDlgMgr.QelIRDlg.1", qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, u"QelIRDlgMgr.QelIRDlg\\CurVer"));
    EXPECT_EQ(u"CQelIRDlg Object", qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, u"CLSID\\" + clsid));
    EXPECT_TRUE(qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, u"CLSID\\" + clsid + u"\\InprocServer32").ends_with(u"/QelIRDlgMgr.so"));
    EXPECT_EQ(u"{B916EF49-2339-49E9-8C56-0677B58C3B29}",
              qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, u"CLSID\\" + clsid + u"\\TypeLib"));
    EXPECT_EQ(u"QelIRDlgMgr 1.0 Type Library",
              qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, u"TypeLib\\{B916EF49-2339-49E9-8C56-0677B58C3B29}\\1.0"));
    EXPECT_EQ(u"IQelIRDlg", qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, u"Interface\\{B86166F9-6DCF-487B-A048-81D0D3630659}"));
}

// A double click on an empty image opens the file dialog and the chosen image; a right
// click then opens the viewer menu, whose 2x zooms the view.
TEST_F(DlgMgrServerTest, GesturesOnTheSdkReachTheDialogManager)
{
    CComPtr<IQelIRSDK> sdk = Create<IQelIRSDK>(u"QELSDK.QelIRSDK", IID_IQelIRSDK);
    CComPtr<IQelIRDlg> dlg = Create<IQelIRDlg>(u"QelIRDlgMgr.QelIRDlg", IID_IQelIRDlg);
    ASSERT_TRUE(sdk && dlg);
    // Hands the SDK to the dialog manager so that the SDK's mouse gestures reach it. The final
    // put_IRSDK(nullptr) hands the SDK back before both pointers are released.
    ASSERT_EQ(S_OK, dlg->put_IRSDK(sdk));
    CComQIPtr<IQelGUI3> gui(sdk.p);
    ASSERT_TRUE(gui);
    // The view is drawn and given the focus before any mouse message is sent.
    dlgtest::DrawView(gui);
    ASSERT_EQ(S_OK, gui->QelFocus());

    fffsynth::Options options;
    options.width = 64;
    options.height = 48;
    const std::string path = (dir / "pipe.fff").string();
    ASSERT_TRUE(fffsynth::WriteFile(path, fffsynth::BuildFff(options)));
    // The one scripted step for the double click: the dialog must be an open dialog (not a save)
    // with filters, and it answers with the synthesized file's path.
    script.openFile([&](const win::ui::FileRequest& r) {
        EXPECT_FALSE(r.save);
        EXPECT_FALSE(r.filters.empty());
        return win::ui::FileAnswer::Path(win::Utf8ToWide(path));
    });
    LONG handled = 0;
    ASSERT_EQ(S_OK, gui->MouseDblClk(0, 320, -240, &handled));
    // No steps left means the scripted file dialog really was shown.
    EXPECT_EQ(0u, script.stepsLeft()) << "the double click reached no open dialog";
    CComQIPtr<IQelImage> image(sdk.p);
    CComBSTR opened;
    LONG error = -1;
    // The string at index 8 is compared with the path written above, so it must be the path of the
    // file the dialog opened.
    ASSERT_EQ(S_OK, image->GetImageInfoAsString(8, &opened, &error));
    EXPECT_EQ(0, error);
    EXPECT_EQ(win::WideToUtf8(std::u16string(opened.View())), path);

    dlgtest::DrawView(gui);
    // The menu must hold item 207 as its default and item 250 with the text "2x". Returning 250
    // picks that item.
    script.menu([](const win::ui::MenuRequest& r) {
        EXPECT_TRUE(r.find(207) && r.find(207)->isDefault);
        EXPECT_EQ(r.find(250)->text, u"2x");
        return 250u;
    });
    ASSERT_EQ(S_OK, gui->MouseRButtonDown(0, 320, -240, &handled));
    EXPECT_EQ(0u, script.stepsLeft()) << "the right click reached no menu";
    CComQIPtr<IQelDib3> dib(sdk.p);
    float factor = 0, panX = -1, panY = -1;
    // Only the factor is checked. panX and panY are preset to -1 but are not compared.
    ASSERT_EQ(S_OK, dib->GetZoom(&factor, &panX, &panY, &error));
    EXPECT_EQ(2.0f, factor);
    EXPECT_EQ(S_OK, dlg->put_IRSDK(nullptr));
}

}  // namespace
