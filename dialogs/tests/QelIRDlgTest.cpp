// The dialog manager object in the test process: its properties and interfaces, its
// connection to an SDK object, and what each hint of that SDK opens.
#include <gtest/gtest.h>

#include <cstdio>

#include "FffSynth.h"

#include "ContextMenus.h"
#include "DeltaTDlg.h"
#include "FormulaDlgs.h"
#include "QelIRDlg.h"
#include "SettingsSheets.h"
#include "ViewRig.h"
#include "testing/uitest.h"

namespace {

using win::ui::MenuRequest;

TEST(HintActionTest, EachHintAsksForItsAction)
{
    using K = HintAction;
    struct Case {
        long hint, wParam, lParam;
        HintAction expected;
    };
    const Case cases[] = {
        {0, 17, 64, {K::AnalysisMenu, 17, 64}},
        {0, -1, 0, {K::AnalysisMenu, -1, 0}},
        {1, 17, 4, {K::AnalysisSettings, 17, 0}},
        {2, 17, 1024, {K::EditDelta, 17, 0}},
        {2, 1, 1024, {K::EditDelta, 1, 0}},
        {2, 0, 1024, {}},
        {2, -1, 1024, {}},
        {3, 17, 512, {}},
        {4, 0, 0, {K::ViewerMenu, -1, 0}},
        {5, 0, 0, {K::OpenImage, -1, 0}},
        {6, 0, 0, {}},
        {7, 0, 0, {K::ImageSettings, 0, 0}},
        {7, 1, 0, {K::ImageSettings, 1, 0}},
        {8, 0, 0, {}},
        {-1, 0, 0, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ActionOfHint(c.hint, c.wParam, c.lParam), c.expected) << c.hint << " " << c.wParam;
}

class QelIRDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        com::Object<CQelIRDlg>* object = nullptr;
        ASSERT_EQ(S_OK, com::Object<CQelIRDlg>::CreateInstance(&object));
        dlg.Attach(static_cast<IQelIRDlg*>(object));
        impl = object;
    }
    size_t Sinks(dlgtest::ViewRig& rig) { return rig.Object().GuiEvents().SinkCount(); }

    CComPtr<IQelIRDlg> dlg;
    CQelIRDlg* impl = nullptr;
    qeltest::StrictScript script;
};

TEST_F(QelIRDlgTest, PropertiesAndInterfaces)
{
    LONG value = -1;
    EXPECT_EQ(S_OK, dlg->get_DlgPackage(&value));
    EXPECT_EQ(0, value);
    EXPECT_EQ(S_OK, dlg->get_FileFilterImg(&value));
    EXPECT_EQ(0, value);
    EXPECT_EQ(S_OK, dlg->put_DlgPackage(3));
    EXPECT_EQ(S_OK, dlg->put_FileFilterImg(42));  // not checked
    EXPECT_EQ(S_OK, dlg->get_DlgPackage(&value));
    EXPECT_EQ(3, value);
    EXPECT_EQ(S_OK, dlg->get_FileFilterImg(&value));
    EXPECT_EQ(42, value);
    EXPECT_EQ(E_POINTER, dlg->ShowOpenFileDlg(nullptr));
    EXPECT_EQ(E_POINTER, dlg->ShowAddFormulaDlg(nullptr));

    CComQIPtr<ISupportErrorInfo> errors(dlg.p);
    ASSERT_TRUE(errors);
    EXPECT_EQ(S_OK, errors->InterfaceSupportsErrorInfo(IID_IQelIRDlg));
    EXPECT_EQ(S_FALSE, errors->InterfaceSupportsErrorInfo(IID_IDispatch));
    CComQIPtr<IProvideClassInfo2> info(dlg.p);
    ASSERT_TRUE(info);
    GUID source{};
    EXPECT_EQ(S_OK, info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source));
    EXPECT_EQ(source, IID__IQelIRDlgEvents);
    EXPECT_EQ(E_INVALIDARG, info->GetGUID(0, &source));
    CComQIPtr<IProvideClassInfo> info1(dlg.p);
    EXPECT_TRUE(info1);
    CComQIPtr<IConnectionPointContainer> container(dlg.p);
    ASSERT_TRUE(container);
    CComPtr<IConnectionPoint> point;
    EXPECT_EQ(S_OK, container->FindConnectionPoint(IID__IQelIRDlgEvents, &point));
    CComQIPtr<IDispatch> dispatch(dlg.p);
    EXPECT_EQ(static_cast<IDispatch*>(dlg.p), dispatch.p);
}

TEST_F(QelIRDlgTest, IRSDKConnectsToOneSdkAtATime)
{
    dlgtest::ViewRig first, second;
    EXPECT_EQ(S_OK, dlg->put_IRSDK(first.Unknown()));
    EXPECT_EQ(1u, Sinks(first));
    EXPECT_EQ(S_OK, dlg->put_IRSDK(second.Unknown()));
    EXPECT_EQ(0u, Sinks(first));
    EXPECT_EQ(1u, Sinks(second));
    // Something that is no SDK object leaves none held.
    EXPECT_EQ(S_OK, dlg->put_IRSDK(dlg.p));
    EXPECT_EQ(0u, Sinks(second));
    EXPECT_EQ(S_OK, dlg->put_IRSDK(second.Unknown()));
    EXPECT_EQ(S_OK, dlg->put_IRSDK(nullptr));
    EXPECT_EQ(0u, Sinks(second));
    second.Hint(4, 0, 0);  // no menu: nothing is connected
    // Going while connected disconnects.
    EXPECT_EQ(S_OK, dlg->put_IRSDK(first.Unknown()));
    dlg.Release();
    EXPECT_EQ(0u, Sinks(first));
}

TEST_F(QelIRDlgTest, HintsOpenWhatTheyAskFor)
{
    dlgtest::ViewRig rig;
    rig.Add(1, "Sp1");
    const long dt = rig.AddFormula("Dt1", "[ana.Sp1.temp]-1");
    HWND owner = reinterpret_cast<HWND>(0x4321);
    ASSERT_EQ(S_OK, dlg->put_IRSDK(rig.Unknown()));
    ASSERT_EQ(S_OK, dlg->SetHwnd(reinterpret_cast<LONG_PTR>(owner)));
    script.menu([&](const MenuRequest& r) {
        EXPECT_EQ(r.owner, owner);
        EXPECT_TRUE(r.find(207));
        return 0u;
    });
    rig.Hint(4, 0, 0);
    script.menu([&](const MenuRequest& r) {
        EXPECT_EQ(r.owner, owner);
        EXPECT_TRUE(r.find(230)) << "a difference analysis";
        EXPECT_FALSE(r.find(204)->grayed);
        return 0u;
    });
    rig.Hint(0, dt, 1024);
    script.dialog(IDD_DELTAT, [&](win::ui::Dialog& d) {
        EXPECT_EQ(d.caption(), u"DeltaT");
        EXPECT_EQ(d.text(IDC_DT_LABEL), u"Dt1");
        d.click(IDCANCEL);
    });
    rig.Hint(2, dt, 1024);
    ASSERT_EQ(S_OK, dlg->put_FileFilterImg(1));
    script.openFile([&](const win::ui::FileRequest& r) {
        EXPECT_EQ(r.owner, owner);
        return win::ui::FileAnswer::Cancel();
    });
    rig.Hint(5, 0, 0);
    // Nothing for these (the strict script has no step left for them).
    for (LONG hint : {2, 3, 6, 8, -1}) rig.Hint(hint, 0, 0);
    // The settings hint opens the Analysis Settings sheet on that analysis; a comment icon
    // opens the Image Settings sheet on its comments page.
    script.sheet([&](win::ui::Sheet& s) {
        EXPECT_EQ(s.titles(), (std::vector<std::u16string>{u"Label", u"Position"}));
        s.cancel();
    });
    rig.Hint(1, dt, 512);
    script.sheet([&](win::ui::Sheet& s) {
        EXPECT_EQ(s.current(), kCommentsPage);
        s.cancel();
    });
    rig.Hint(7, 1, 0);
}

TEST_F(QelIRDlgTest, DlgPackageSilencesHintsButNotTheMethods)
{
    dlgtest::ViewRig rig;
    ASSERT_EQ(S_OK, dlg->put_IRSDK(rig.Unknown()));
    ASSERT_EQ(S_OK, dlg->put_DlgPackage(1));
    for (LONG hint : {0, 1, 2, 4, 5, 7}) rig.Hint(hint, 1, 0);
    rig.RightClick(20, 20);
    rig.DoubleClick(20, 20);
    ASSERT_EQ(S_OK, dlg->put_FileFilterImg(5));  // a kind without a filter: no dialog
    LONG result = -1;
    EXPECT_EQ(S_OK, dlg->ShowOpenFileDlg(&result));
    EXPECT_EQ(0, result);
    script.dialog(IDD_FORMULAS, [](win::ui::Dialog& d) { d.click(IDOK); });
    result = -1;
    EXPECT_EQ(S_OK, dlg->ShowAddFormulaDlg(&result));
    EXPECT_EQ(0, result);
}

// A hint that comes while a menu of the manager is open is dropped, and a host that lets
// the manager go meanwhile does not pull it from under its own menu.
TEST_F(QelIRDlgTest, NoHintWhileAMenuIsOpenAndTheManagerOutlivesItsLoop)
{
    dlgtest::ViewRig rig;
    ASSERT_EQ(S_OK, dlg->put_IRSDK(rig.Unknown()));
    script.menu([&](const MenuRequest&) {
        rig.Hint(4, 0, 0);  // would be a second menu
        rig.Hint(5, 0, 0);  // would be an open dialog
        dlg.Release();      // the host's last reference
        return 250u;
    });
    rig.RightClick(20, 20);
    EXPECT_EQ(0u, rig.Object().GuiEvents().SinkCount()) << "gone once its loop ended";
    CComQIPtr<IQelDib3> dib(rig.Sdk());
    float f = 0, x = 0, y = 0;
    LONG error = 0;
    dib->GetZoom(&f, &x, &y, &error);
    EXPECT_EQ(2.0f, f) << "the chosen command still ran";
}

// ShowOpenFileDlg: 1 only when the SDK refused the chosen file (after the error box, owned
// by the host's window); a file opened and a dialog cancelled both give 0.
TEST_F(QelIRDlgTest, ShowOpenFileDlgGivesOneOnlyWhenTheSdkRefusesTheFile)
{
    dlgtest::ViewRig rig;
    qeltest::TempDir dir;
    const std::string junk = (dir / "junk.img").string(), good = (dir / "other.fff").string();
    {
        FILE* f = std::fopen(junk.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fputs("not an image", f);
        std::fclose(f);
    }
    fffsynth::Options options;
    options.width = 48;
    options.height = 32;
    ASSERT_TRUE(fffsynth::WriteFile(good, fffsynth::BuildFff(options)));
    const HWND owner = reinterpret_cast<HWND>(0x4321);
    ASSERT_EQ(S_OK, dlg->put_IRSDK(rig.Unknown()));
    ASSERT_EQ(S_OK, dlg->SetHwnd(reinterpret_cast<LONG_PTR>(owner)));
    const struct {
        const char* name;
        std::string chosen;  // empty: the dialog is cancelled
        bool box;
        LONG result;
    } cases[] = {{"refused", junk, true, 1}, {"opened", good, false, 0}, {"cancelled", "", false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        script.openFile([&](const win::ui::FileRequest& r) {
            EXPECT_EQ(r.owner, owner);
            return c.chosen.empty() ? win::ui::FileAnswer::Cancel() : win::ui::FileAnswer::Path(win::Utf8ToWide(c.chosen));
        });
        if (c.box)
            script.messageBox([&](const win::ui::MessageBoxRecord& m) {
                EXPECT_EQ(m.caption, u"Dovrant");
                EXPECT_EQ(m.owner, owner);
                return IDOK;
            });
        LONG result = -1;
        EXPECT_EQ(S_OK, dlg->ShowOpenFileDlg(&result));
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(0u, script.stepsLeft());
    }
    // The file opened is the SDK's image now.
    CComQIPtr<IQelImage> image(rig.Sdk());
    LONG right = 0, error = -1;
    ASSERT_EQ(S_OK, image->GetImageInfoAsLong(5, &right, &error));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(right, 47);
}

}  // namespace
