// The analysis and viewer menus against a real SDK object: what they show for its state,
// and what each command does to it.
#include <functional>

#include <gtest/gtest.h>

#include "ContextMenus.h"
#include "DeltaTDlg.h"
#include "ViewRig.h"
#include "testing/uitest.h"
#include "win/text.h"

namespace {

using win::ui::MenuItem;
using win::ui::MenuRequest;

// Analysis types given to rig.Add and SetAnalysis; kDiff is only ever told to the menu, never
// added to the rig as such.
constexpr long kSpot = 1, kBox = 4, kLine = 64, kDiff = 1024;

// The ids and texts of a menu level, separators as 0 and "-".
std::vector<std::pair<UINT, std::u16string>> Level(const std::vector<MenuItem>& items)
{
    // Items with a submenu keep their own id, which the expected lists give as 0, so a level
    // compares as one flat list of pairs.
    std::vector<std::pair<UINT, std::u16string>> out;
    for (const MenuItem& i : items) out.emplace_back(i.separator ? 0 : i.id, i.separator ? u"-" : i.text);
    return out;
}

// Searches only the given level and returns the first item with exactly that text, or nullptr.
const MenuItem* Popup(const MenuRequest& r, const std::u16string& title)
{
    for (const MenuItem& i : r.items)
        if (i.text == title) return &i;
    return nullptr;
}

void SetZoom(IQelIRSDK* sdk, float f, float x = 0, float y = 0)
{
    // Sets the zoom factor and origin through IQelDib3 and only checks the HRESULT; the error
    // output is not looked at.
    CComQIPtr<IQelDib3> dib(sdk);
    LONG error = 0;
    EXPECT_EQ(S_OK, dib->SetZoom(f, x, y, &error));
}

class ContextMenuTest : public ::testing::Test {
protected:
    dlgtest::Resources resources;
    // Menus and dialogs are answered in the order the answers were queued: script.menu with an id
    // picks that command, with a function inspects the request and returns the command, 0 meaning
    // dismissed.
    qeltest::StrictScript script;
};

TEST_F(ContextMenuTest, ViewerMenuShowsItsLayoutWithOpenAsDefault)
{
    dlgtest::ViewRig rig;
    script.menu([&](const MenuRequest& r) {
        // The menu must be tracked with the right button and return the chosen command, since
        // BuildAndTrack acts on what it returns.
        EXPECT_EQ(r.flags & (TPM_RIGHTBUTTON | TPM_RETURNCMD), UINT(TPM_RIGHTBUTTON | TPM_RETURNCMD));
        const std::vector<std::pair<UINT, std::u16string>> top = {
            {207, u"Open..."}, {0, u"-"}, {208, u"Save As..."}, {0, u"-"}, {237, u"Show IR Scale"}, {0, u"-"},
            {0, u"Zoom"},      {0, u"-"}, {210, u"Image Settings..."}, {0, u"-"}, {272, u"Rotate Right"},
            {271, u"Rotate Left"}, {0, u"-"}, {0, u"Analysis"}};
        EXPECT_EQ(Level(r.items), top);
        EXPECT_TRUE(r.find(207)->isDefault);
        EXPECT_FALSE(r.find(208)->grayed) << "an image is open";
        const MenuItem* analysis = Popup(r, u"Analysis");
        EXPECT_TRUE(analysis);
        if (analysis) {
            std::vector<UINT> ids;
            for (const MenuItem& i : analysis->submenu) ids.push_back(i.separator ? 0 : i.id);
            EXPECT_EQ(ids, (std::vector<UINT>{212, 211, 213, 214, 215, 216, 217, 218, 245, 0, 246, 0, 219, 220, 221, 0,
                                              222, 0, 240}));
        }
        EXPECT_EQ(r.find(229), nullptr) << "the sheet for several analyses has no item";
        return 0u;
    });
    CViewerMenu menu(rig.Sdk(), nullptr, resources.get());
    menu.BuildAndTrack();
}

TEST_F(ContextMenuTest, AnalysisMenuShowsItsLayout)
{
    dlgtest::ViewRig rig;
    // A line, since only a line gets the Cursor item that heads the expected list.
    const long line = rig.Add(kLine);
    script.menu([&](const MenuRequest& r) {
        const std::vector<std::pair<UINT, std::u16string>> top = {
            {202, u"Cursor"}, {203, u"Delete"}, {0, u"-"}, {240, u"Formulas..."}, {204, u"Analysis Settings..."},
            {0, u"-"},        {0, u"Image"}};
        EXPECT_EQ(Level(r.items), top);
        const MenuItem* image = Popup(r, u"Image");
        EXPECT_TRUE(image);
        if (image) {
            const std::vector<std::pair<UINT, std::u16string>> inner = {
                {226, u"Open..."}, {0, u"-"}, {227, u"Save As..."}, {0, u"-"}, {238, u"Show IR Scale"}, {0, u"-"},
                {0, u"Zoom"},      {0, u"-"}, {228, u"Image Settings..."}, {0, u"-"}, {272, u"Rotate Right"},
                {271, u"Rotate Left"}};
            // The Image submenu repeats the viewer's items under ids of its own (226, 227, 238,
            // 228), while both rotations keep 272 and 271.
            EXPECT_EQ(Level(image->submenu), inner);
        }
        return 0u;
    });
    CAnalysisMenu menu(rig.Sdk(), nullptr, resources.get());
    menu.SetAnalysis(line, kLine);
    menu.BuildAndTrack();
}

TEST_F(ContextMenuTest, AnalysisMenuOpensAndSavesBesideTheImage)
{
    dlgtest::ViewRig rig;
    qeltest::TempDir dir;
    CComQIPtr<IQelImage> image(rig.Sdk());
    CComBSTR current, ext;
    LONG error = -1;
    ASSERT_EQ(S_OK, image->GetImageInfoAsString(8, &current, &error));
    ASSERT_EQ(S_OK, image->GetDefExtension(&ext, &error));
    std::u16string proposal(current.View());
    // The proposal is the SDK's info string 8 with everything after its last dot replaced by the
    // default extension, so "scene.old" with "new" gives "scene.new"; without a dot rfind gives
    // npos, npos + 1 wraps to 0 and the proposal is the extension alone.
    proposal = proposal.substr(0, proposal.rfind(u'.') + 1) + std::u16string(ext.View());
    // 227 is Save As in the Image submenu; the save dialog checks the proposed file name and is
    // then cancelled.
    script.menu(227);
    script.saveFile([&](const win::ui::FileRequest& r) {
        EXPECT_EQ(r.file, proposal);
        return win::ui::FileAnswer::Cancel();
    });
    CAnalysisMenu menu(rig.Sdk(), nullptr, resources.get());
    menu.SetAnalysis(rig.Add(kSpot), kSpot);
    menu.BuildAndTrack();
    // Open with the menu's filter kind: photos.
    menu.SetFilterKind(1);
    // 226 opens a file dialog for reading, not for saving.
    script.menu(226);
    script.openFile([&](const win::ui::FileRequest& r) {
        EXPECT_FALSE(r.save);
        return win::ui::FileAnswer::Cancel();
    });
    menu.BuildAndTrack();
}

TEST_F(ContextMenuTest, ZoomAndScaleAreCheckedAsTheSdkHasThem)
{
    struct Case {
        float zoom;
        UINT checked;  // 0: none
    };
    // Items 249, 251 and 252 belong to zoom 1, 4 and 8, and 1.5 checks none; the scale is shown
    // only in the 1.5 case, so both check states of the scale item are covered.
    for (const Case c : {Case{1.0f, 249}, Case{1.5f, 0}, Case{4.0f, 251}, Case{8.0f, 252}}) {
        SCOPED_TRACE(c.zoom);
        dlgtest::ViewRig rig;
        SetZoom(rig.Sdk(), c.zoom);
        CComQIPtr<IQelDib> dib(rig.Sdk());
        ASSERT_EQ(S_OK, dib->put_ShowScale(c.checked == 0 ? 1 : 0));
        for (bool analysisMenu : {false, true}) {
            script.menu([&](const MenuRequest& r) {
                for (UINT id : {249u, 250u, 251u, 252u}) EXPECT_EQ(r.find(id)->checked, id == c.checked) << id;
                // The scale item is 237 in the viewer menu and 238 in the analysis menu; each menu
                // built uses up one queued answer.
                EXPECT_EQ(r.find(analysisMenu ? 238 : 237)->checked, c.checked == 0);
                return 0u;
            });
            if (analysisMenu) {
                CAnalysisMenu menu(rig.Sdk(), nullptr, resources.get());
                menu.SetAnalysis(rig.Add(kSpot), kSpot);
                menu.BuildAndTrack();
            } else {
                CViewerMenu menu(rig.Sdk(), nullptr, resources.get());
                menu.BuildAndTrack();
            }
        }
    }
}

TEST_F(ContextMenuTest, SaveAsIsGreyedWithoutAnImage)
{
    // An SDK object with no image loaded, so both menus have nothing to save.
    com::Object<CQelIRSDK>* empty = nullptr;
    ASSERT_EQ(S_OK, com::Object<CQelIRSDK>::CreateInstance(&empty));
    CComPtr<IQelIRSDK> sdk;
    // CComPtr::Attach takes the pointer over without adding a reference.
    sdk.Attach(static_cast<IQelIRSDK*>(empty));
    // The two answers are used in order: the first by the viewer menu, the second by the analysis
    // menu.
    script.menu([](const MenuRequest& r) {
        EXPECT_TRUE(r.find(208)->grayed);
        return 0u;
    });
    script.menu([](const MenuRequest& r) {
        EXPECT_TRUE(r.find(227)->grayed);
        return 0u;
    });
    CViewerMenu(sdk, nullptr, resources.get()).BuildAndTrack();
    CAnalysisMenu(sdk, nullptr, resources.get()).BuildAndTrack();
}

TEST_F(ContextMenuTest, ViewerCommandsActOnTheSdk)
{
    // Each case gets a fresh rig zoomed to 4 at (3, 2), picks one command and then checks the rig:
    // draw-tool commands by the tool they leave set, isotherm commands by a count of one.
    struct Case {
        UINT command;
        std::function<bool(dlgtest::ViewRig&)> holds;
    };
    // Builds a check that the rig's draw tool equals expected.
    const auto tool = [](LONG expected) {
        return [expected](dlgtest::ViewRig& r) {
            LONG t = -1;
            r.Analysis()->GetDrawTool(&t);
            return t == expected;
        };
    };
    const auto isotherms = [](SHORT expected) {
        return [expected](dlgtest::ViewRig& r) {
            CComQIPtr<IQelIsotherm> iso(r.Sdk());
            SHORT n = 0;
            LONG error = 0;
            iso->GetCount(&n, &error);
            return n == expected;
        };
    };
    const Case cases[] = {
        {211, tool(8)},  {213, tool(6)},  {214, tool(1)}, {215, tool(2)}, {216, tool(3)},
        {217, tool(4)},  {218, tool(5)},  {245, tool(14)}, {246, tool(15)}, {222, tool(12)},
        {219, isotherms(1)}, {220, isotherms(1)}, {221, isotherms(1)},
        {250, [](dlgtest::ViewRig& r) {
             CComQIPtr<IQelDib3> dib(r.Sdk());
             float f = 0, x = -1, y = -1;
             LONG error = 0;
             dib->GetZoom(&f, &x, &y, &error);
             // 250 sets the factor to 2 and moves the origin back from (3, 2) to (0, 0).
             return f == 2.0f && x == 0.0f && y == 0.0f;
         }},
        {0, tool(0)},  // dismissed: nothing runs
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        dlgtest::ViewRig rig;
        SetZoom(rig.Sdk(), 4.0f, 3.0f, 2.0f);
        script.menu(c.command);
        CViewerMenu(rig.Sdk(), nullptr, resources.get()).BuildAndTrack();
        EXPECT_TRUE(c.holds(rig));
    }
    // Select comes back from another tool.
    dlgtest::ViewRig rig;
    SHORT old = 0;
    // Tool 4 is set first, so Select (212) has a tool to change back to 0.
    rig.Analysis()->SetDrawTool(4, &old);
    script.menu(212);
    CViewerMenu(rig.Sdk(), nullptr, resources.get()).BuildAndTrack();
    EXPECT_TRUE(tool(0)(rig));
}

TEST_F(ContextMenuTest, ShowScaleTogglesAndRotationTurnsTheImage)
{
    dlgtest::ViewRig rig;
    CComQIPtr<IQelDib> dib(rig.Sdk());
    SHORT shown = -1;
    dib->get_ShowScale(&shown);
    // Two runs of 237 flip the scale one way and back, whatever state it started in.
    for (int i = 0; i < 2; ++i) {
        const SHORT before = shown;
        script.menu(237);
        CViewerMenu(rig.Sdk(), nullptr, resources.get()).BuildAndTrack();
        dib->get_ShowScale(&shown);
        EXPECT_EQ(shown, before == 0 ? 1 : 0);
    }
    CComQIPtr<IQelImage> image(rig.Sdk());
    const auto size = [&] {
        CComQIPtr<IQelImage> image2(rig.Sdk());
        LONG right = 0, bottom = 0, error = 0;
        // Info 5 and 6 are read as right and bottom; Rotate Right (272) swaps them and Rotate Left
        // (271) swaps them back.
        image2->GetImageInfoAsLong(5, &right, &error);
        image2->GetImageInfoAsLong(6, &bottom, &error);
        return std::pair(right, bottom);
    };
    const auto before = size();
    script.menu(272);
    CViewerMenu(rig.Sdk(), nullptr, resources.get()).BuildAndTrack();
    EXPECT_EQ(size(), std::pair(before.second, before.first));
    script.menu(271);
    CViewerMenu(rig.Sdk(), nullptr, resources.get()).BuildAndTrack();
    EXPECT_EQ(size(), before);
}

TEST_F(ContextMenuTest, AnalysisMenuItemsFollowTheAnalysis)
{
    struct Case {
        const char* name;
        long type;
        bool several;
        bool cursorOn;
        bool cursorItem, cursorChecked, deltaItem;
    };
    // Only a line gets the Cursor item, checked when its cursor is on; only a difference gets 230;
    // with several analyses (id -1) Analysis Settings is greyed and not the default; Delete,
    // Formulas and the image items are present in every case.
    const Case cases[] = {
        {"line, cursor off", kLine, false, false, true, false, false},
        {"line, cursor on", kLine, false, true, true, true, false},
        {"box", kBox, false, false, false, false, false},
        {"difference", kDiff, false, false, false, false, true},
        {"several, lines among them", kLine, true, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dlgtest::ViewRig rig;
        // The difference case adds a box to the rig; the menu learns the type only from
        // SetAnalysis.
        const long id = rig.Add(c.type == kDiff ? kBox : c.type);
        if (c.cursorOn) {
            LONG error = 0;
            ASSERT_EQ(S_OK, rig.Analysis()->EnableCursor(1, id, &error));
        }
        script.menu([&](const MenuRequest& r) {
            EXPECT_EQ(r.find(202) != nullptr, c.cursorItem);
            if (r.find(202)) {
                EXPECT_EQ(r.find(202)->checked, c.cursorChecked);
            }
            EXPECT_EQ(r.find(230) != nullptr, c.deltaItem);
            EXPECT_EQ(r.find(204)->grayed, c.several);
            EXPECT_EQ(r.find(204)->isDefault, !c.several);
            EXPECT_TRUE(r.find(203) && r.find(240) && r.find(226) && r.find(227) && r.find(228));
            EXPECT_TRUE(Popup(r, u"Image"));
            return 0u;
        });
        CAnalysisMenu menu(rig.Sdk(), nullptr, resources.get());
        menu.SetAnalysis(c.several ? -1 : id, c.type);
        menu.BuildAndTrack();
    }
}

TEST_F(ContextMenuTest, CursorCommandTogglesTheLineCursor)
{
    dlgtest::ViewRig rig;
    const long line = rig.Add(kLine);
    const auto cursor = [&] {
        SHORT on = -1;
        LONG error = 0;
        rig.Analysis3()->GetCursor(line, &on, &error);
        return on;
    };
    ASSERT_EQ(cursor(), 0);
    // Each run of 202 flips the line's cursor: 0 to 1, then back to 0.
    for (SHORT expected : {1, 0}) {
        script.menu(202);
        CAnalysisMenu menu(rig.Sdk(), nullptr, resources.get());
        menu.SetAnalysis(line, kLine);
        menu.BuildAndTrack();
        EXPECT_EQ(cursor(), expected);
    }
}

TEST_F(ContextMenuTest, DeleteRemovesTheOneAnalysis)
{
    dlgtest::ViewRig rig;
    const long a = rig.Add(kBox, "A");
    const long b = rig.Add(kSpot, "B");
    // With one analysis given, 203 removes only b, the spot, and leaves the box a.
    script.menu(203);
    CAnalysisMenu menu(rig.Sdk(), nullptr, resources.get());
    menu.SetAnalysis(b, kSpot);
    menu.BuildAndTrack();
    const auto held = rig.Analyses();
    EXPECT_EQ(held.size(), 1u);
    EXPECT_TRUE(held.count(a));
}

// Several selected: the selected ones go and the others stay, also when another client's
// subscription keeps records written before the selection changed.
TEST_F(ContextMenuTest, DeleteWithSeveralSelectedRemovesOnlyTheSelected)
{
    dlgtest::ViewRig rig;
    // Keep lies at (2, 3) to (11, 7), First at (2, 10) to (11, 14), Second at (15, 3) to (24, 7),
    // so the clicks at (2, 5) and (2, 12) and the shift-click at (15, 5) select Keep, then First,
    // then First and Second.
    const long keep = rig.Add(kBox, "Keep");  // (2,3) to (11,7)
    rig.AddBox({2, 10}, {11, 14}, "First");
    rig.AddBox({15, 3}, {24, 7}, "Second");
    LONG error = 0;
    // A table control's subscription, made while "Keep" was the selected one.
    rig.Click(2, 5);
    LONG cookie = 0;
    IStream* stream = nullptr;
    // The subscription stays open across the delete, so it still holds records written while Keep
    // was the selected one.
    ASSERT_EQ(S_OK, rig.Analysis3()->SubscribeAnaData(&cookie, &stream));
    rig.Click(2, 12);
    rig.Click(15, 5, MK_SHIFT);
    script.menu([&](const MenuRequest& r) {
        // With several selected Analysis Settings is greyed; returning 203 picks Delete.
        EXPECT_TRUE(r.find(204)->grayed);
        return 203u;
    });
    CAnalysisMenu menu(rig.Sdk(), nullptr, resources.get());
    menu.SetAnalysis(-1, 0);
    menu.BuildAndTrack();
    LONG count = -1;
    // The count is read before unsubscribing, so the deletion is checked while the subscription is
    // still open; the stream it handed out is released afterwards.
    rig.Analysis()->GetAnalysisCount(&count);
    EXPECT_EQ(count, 1);
    rig.Analysis3()->UnSubscribeAnaData(cookie, &error);
    stream->Release();
    const auto held = rig.Analyses();
    EXPECT_EQ(held.size(), 1u);
    EXPECT_TRUE(held.count(keep));
}

// Several selected: exactly those go, and neither the draw tool nor the selection switch
// is touched on the way (the SDK's Delete key would drop a flying spot back to Select, and
// does nothing at all while selection is switched off).
TEST_F(ContextMenuTest, DeleteWithSeveralSelectedLeavesTheDrawToolAndTheSelectionSwitch)
{
    const struct {
        const char* name;
        SHORT tool;
        SHORT selectionOff;
    } cases[] = {{"flying spot", 8, 0}, {"selection switched off", 0, 1}, {"both", 8, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dlgtest::ViewRig rig;
        CComQIPtr<IQelAnalysis4> analysis4(rig.Sdk());
        ASSERT_TRUE(analysis4);
        // Switched off before the selected ones come back, since switching clears a selection.
        ASSERT_EQ(S_OK, analysis4->put_DisableSelect(c.selectionOff));
        const long keep = rig.AddBox({2, 3}, {11, 7}, "Keep");
        // The last argument true makes the box one of the selected ones; Keep and the spot are
        // left unselected and must survive.
        const long first = rig.AddBox({2, 10}, {11, 14}, "First", true);
        const long second = rig.AddBox({15, 3}, {24, 7}, "Second", true);
        const long spot = rig.Add(kSpot, "Spot");
        ASSERT_TRUE(keep && first && second && spot);
        SHORT previous = 0;
        ASSERT_EQ(S_OK, rig.Analysis()->SetDrawTool(c.tool, &previous));
        script.menu(203);
        CAnalysisMenu menu(rig.Sdk(), nullptr, resources.get());
        menu.SetAnalysis(-1, 0);
        menu.BuildAndTrack();
        const auto held = rig.Analyses();
        // Only the two selected boxes go, and both the draw tool and DisableSelect read back as
        // they were set.
        EXPECT_EQ(held.size(), 2u);
        EXPECT_TRUE(held.count(keep));
        EXPECT_TRUE(held.count(spot));
        LONG tool = -1;
        EXPECT_EQ(S_OK, rig.Analysis()->GetDrawTool(&tool));
        EXPECT_EQ(tool, c.tool);
        SHORT off = -1;
        EXPECT_EQ(S_OK, analysis4->get_DisableSelect(&off));
        EXPECT_EQ(off, c.selectionOff);
    }
}

TEST_F(ContextMenuTest, EditDeltaOpensOnlyForAnAnalysisWithAFormula)
{
    dlgtest::ViewRig rig;
    rig.Add(kSpot, "Sp1");
    const long withFormula = rig.AddFormula("Dt1", "[ana.Sp1.temp]-1");
    const long plain = rig.Add(kBox, "Bx1");
    // Two answers for 230 are queued but only one dialog: the analysis with a formula opens
    // DeltaT, labelled with its name, and is cancelled; the plain box, though told kDiff, opens
    // none.
    script.menu(230);
    script.dialog(IDD_DELTAT, [&](win::ui::Dialog& d) {
        EXPECT_EQ(d.caption(), u"DeltaT");
        EXPECT_EQ(d.text(IDC_DT_LABEL), u"Dt1");
        d.click(IDCANCEL);
    });
    script.menu(230);
    for (long id : {withFormula, plain}) {
        CAnalysisMenu menu(rig.Sdk(), nullptr, resources.get());
        menu.SetAnalysis(id, kDiff);
        menu.BuildAndTrack();
    }
    // Not a difference: no item, and the command alone does nothing.
    CAnalysisMenu menu(rig.Sdk(), nullptr, resources.get());
    menu.SetAnalysis(withFormula, kBox);
    // Called directly, 230 does nothing for a box, since the item only exists for a difference.
    menu.OnCommand(230);
}

TEST_F(ContextMenuTest, OpenShowsTheSdkRefusalInTheErrorBox)
{
    dlgtest::ViewRig rig;
    qeltest::TempDir dir;
    const std::string junk = (dir / "junk.img").string();
    { FILE* f = fopen(junk.c_str(), "wb"); fputs("not an image", f); fclose(f); }
    // Not a real window: the value is only compared, to show the owner reaches both the file
    // dialog and the error box.
    HWND owner = reinterpret_cast<HWND>(0x1234);
    script.openFile([&](const win::ui::FileRequest& r) {
        EXPECT_EQ(r.owner, owner);
        return win::ui::FileAnswer::Path(win::Utf8ToWide(junk));
    });
    script.messageBox([&](const win::ui::MessageBoxRecord& m) {
        EXPECT_EQ(m.caption, u"Dovrant");
        EXPECT_EQ(m.owner, owner);
        return IDOK;
    });
    CViewerMenu menu(rig.Sdk(), owner, resources.get());
    // RunOpen answers true once a file was chosen, even though the SDK refused it and the error
    // box was shown.
    EXPECT_TRUE(menu.RunOpen());
    // A cancelled dialog counts as done; a kind without a filter shows nothing.
    script.openFile([](const win::ui::FileRequest&) { return win::ui::FileAnswer::Cancel(); });
    EXPECT_FALSE(menu.RunOpen());
    menu.SetFilterKind(5);
    EXPECT_FALSE(menu.RunOpen());
}

TEST_F(ContextMenuTest, SaveAsProposesTheImageNameAndSavesThere)
{
    dlgtest::ViewRig rig;
    qeltest::TempDir dir;
    CComQIPtr<IQelImage> image(rig.Sdk());
    CComBSTR ext;
    LONG error = -1;
    ASSERT_EQ(S_OK, image->GetDefExtension(&ext, &error));
    ASSERT_EQ(0, error);
    const std::u16string extension(ext.View());
    ASSERT_FALSE(extension.empty());
    // The target carries the default extension, so the saved file can be found by name afterwards.
    const std::u16string target = dir.wide("copy." + win::WideToUtf8(extension));
    script.menu(208);
    script.saveFile([&](const win::ui::FileRequest& r) {
        // The proposal is the rig's image name with the default extension, and the dialog's
        // default extension is that same one.
        EXPECT_EQ(r.file, u"scene." + extension);
        EXPECT_EQ(r.defExt, extension);
        return win::ui::FileAnswer::Path(target);
    });
    CViewerMenu(rig.Sdk(), nullptr, resources.get()).BuildAndTrack();
    // The file exists only if the SDK saved to the path the dialog answered.
    EXPECT_TRUE(std::filesystem::exists(dir / ("copy." + win::WideToUtf8(extension))));
}

// An SDK object that answers only what the menus read when they open, and writes down the
// order they read it in.
class StateReadingSdk final : public IQelIRSDKNotImpl,
                              public IQelImageNotImpl,
                              public IQelAnalysis3NotImpl,
                              public IQelDib3NotImpl {
public:
    // Names of the state reads in the order they were called, compared by
    // MenusReadTheSdkStateInTheirOrder.
    std::vector<std::string> reads;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // Each id maps to one base: IUnknown and IDispatch go to the IQelIRSDK base, so a query
        // for IUnknown gives one pointer, and every analysis or Dib id goes to the newest
        // interface of its family.
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IQelIRSDK) *ppv = static_cast<IQelIRSDK*>(this);
        if (riid == IID_IQelImage) *ppv = static_cast<IQelImage*>(this);
        if (riid == IID_IQelAnalysis || riid == IID_IQelAnalysis2 || riid == IID_IQelAnalysis3)
            *ppv = static_cast<IQelAnalysis3*>(this);
        if (riid == IID_IQelDib || riid == IID_IQelDib2 || riid == IID_IQelDib3) *ppv = static_cast<IQelDib3*>(this);
        if (!*ppv) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    // The object lives on the test's stack, so Release only counts and never deletes; refs_ starts
    // at 1 for the test's own reference.
    ULONG STDMETHODCALLTYPE Release() override { return --refs_; }  // owned by the test
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }

    HRESULT STDMETHODCALLTYPE GetImageType(BSTR, LONG* type, LONG* error) override
    {
        reads.emplace_back("GetImageType");
        *type = 2;
        *error = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCursor(LONG, SHORT* on, LONG* error) override
    {
        reads.emplace_back("GetCursor");
        *on = 1;
        *error = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetZoom(FLOAT* factor, FLOAT* x, FLOAT* y, LONG* error) override
    {
        reads.emplace_back("GetZoom");
        *factor = 2;
        *x = *y = 0;
        *error = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ShowScale(SHORT* shown) override
    {
        reads.emplace_back("ShowScale");
        *shown = 1;
        return S_OK;
    }

private:
    ULONG refs_ = 1;
};

TEST_F(ContextMenuTest, MenusReadTheSdkStateInTheirOrder)
{
    const struct {
        const char* name;
        bool analysis;
        std::vector<std::string> reads;
    } cases[] = {
        {"analysis menu", true, {"GetImageType", "GetCursor", "GetZoom", "ShowScale"}},
        {"viewer menu", false, {"GetImageType", "GetZoom", "ShowScale"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StateReadingSdk sdk;
        script.menu([&](const MenuRequest& r) {
            // What was read shows in the menu.
            EXPECT_FALSE(r.find(c.analysis ? 227u : 208u)->grayed);
            EXPECT_TRUE(r.find(250)->checked);
            EXPECT_TRUE(r.find(c.analysis ? 238u : 237u)->checked);
            if (c.analysis) {
                EXPECT_TRUE(r.find(202)->checked);
            }
            return 0u;
        });
        if (c.analysis) {
            CAnalysisMenu menu(static_cast<IQelIRSDK*>(&sdk), nullptr, resources.get());
            // This fake's GetCursor ignores the id, so any value serves; the line type is what
            // gives the menu its Cursor item.
            menu.SetAnalysis(7, kLine);
            menu.BuildAndTrack();
        } else {
            CViewerMenu menu(static_cast<IQelIRSDK*>(&sdk), nullptr, resources.get());
            menu.BuildAndTrack();
        }
        EXPECT_EQ(sdk.reads, c.reads);
    }
}

}  // namespace
