// The add-in's toolbar and menu on the word processor's stand-in: made once in the
// customization template named in the machine's settings, taken over at a later
// connection, cleared of older versions' bars; the enabled and pressed controls of each
// bar state; busy guards; stale control objects; the user's clipboard around the faces.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "AddinBars.h"
#include "FaceClipboard.h"
#include "ReportFunctionsRecord.h"
#include "TavWordAddinObject.h"
#include "WordSession.h"
#include "com/atl.h"
#include "testing/png.h"
#include "testing/support.h"
#include "win/clipboard.h"
#include "win/file.h"
#include "win/gdi.h"
#include "win/icon.h"
#include "win/module.h"
#include "win/registry.h"
#include "win/text.h"
#include "word/wrappers.h"

using namespace Word;
using namespace Office;
using wordtest::WordSession;

namespace {

// The machine-wide settings key. Its value CustContext names the customization template the add-in
// makes its bars in.
const std::u16string kMachineSettings = u"SOFTWARE\\Zeltrava\\Dovrant7.0\\Settings";

// Item and index arguments are passed as integer variants.
CComVariant I4(long n) { return CComVariant(static_cast<int>(n)); }
CComVariant Bool(bool b)
{
    // A VT_BOOL variant is built by hand, with VARIANT_TRUE (-1) for true, so FindControl's
    // recursive flag gets a boolean variant.
    CComVariant v;
    v.vt = VT_BOOL;
    v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

void SetMachineText(const char16_t* name, const std::u16string& value)
{
    HKEY k = nullptr;
    // A fatal assertion in a void helper returns only from the helper. A failed key creation skips
    // the write, and the calling test goes on after it.
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(HKEY_LOCAL_MACHINE, kMachineSettings.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                              nullptr));
    // The byte count includes the terminating unit, two bytes each: a 10-character path gives 22
    // bytes.
    RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * 2));
    RegCloseKey(k);
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t from = 0;
    // Only complete lines count. Text after the last newline is dropped, so "a\nb" gives {"a"}.
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', from)) {
        lines.push_back(text.substr(from, at - from));
        from = at + 1;
    }
    return lines;
}

// Every tag of the toolbar and the menu as the Part lists them.
const std::vector<std::u16string> kToolbarTags = {
    u"TavTbWizard",    u"TavTbViewer",     u"TavTbProfile",  u"TavTbHistogram", u"TavTbTable",       u"TavTbField",
    u"TavTbPhoto",     u"TavTbSumTable",   u"TavTbDelete",   u"TavTbSelect",    u"TavTbFlyingSpot",  u"TavTbSpot",
    u"TavTbArea",      u"TavTbEllipse",    u"TavTbPolyArea", u"TavTbLine",      u"TavTbPolyLine",    u"TavTbDelta",
    u"TavTbMarker",    u"TavTbZoom",       u"TavTbIsoAbove", u"TavTbIsoInterval", u"TavTbIsoBelow",  u"TavTbPDF",
};
const std::vector<std::u16string> kMainTags = {
    u"TavMenuWizard", u"TavMenuViewer", u"TavMenuProfile", u"TavMenuHistogram", u"TavMenuTable",
    u"TavMenuField",  u"TavMenuPhoto",  u"TavMenuSumTable", u"TavMenuDelete",   u"TavMenuQuickInsert",
    u"TavMenuAnalysis", u"TavMenuUnits", u"TavMenuPDF",    u"TavMenuAVI",       u"TavMenuBRIX",
    u"TavMenuHelp",   u"TavMenuAbout",
};
const std::vector<std::u16string> kQuickInsertTags = {u"TavMenuQI1", u"TavMenuQI2", u"TavMenuQI3",
                                                      u"TavMenuQI4", u"TavMenuQI5", u"TavMenuQICustom"};
const std::vector<std::u16string> kAnalysisTags = {
    u"TavMenuSelect", u"TavMenuFlyingSpot", u"TavMenuSpot",    u"TavMenuArea",     u"TavMenuEllipse",
    u"TavMenuPolyArea", u"TavMenuLine",     u"TavMenuPolyLine", u"TavMenuDelta",   u"TavMenuMarker",
    u"TavMenuZoom",   u"TavMenuFormula",    u"TavMenuIsoAbove", u"TavMenuIsoInterval", u"TavMenuIsoBelow",
};

std::vector<std::u16string> TagsOf(const CommandBarControlsPtr& controls)
{
    std::vector<std::u16string> tags;
    // Command bar collections count from 1. GetCount is read again on each pass.
    for (long i = 1; i <= controls.GetCount(); ++i) tags.push_back(controls.GetItem(I4(i)).GetTag());
    return tags;
}

// Each test gets a template saved by a first session, the machine setting pointing at it, a
// cleared double log, a new session and an add-in created through COM. holder keeps the reference;
// addin is a raw view of the same object.
class AddinBars : public ::testing::Test {
protected:
    void SetUp() override
    {
        {
            WordSession maker;
            // The maker session ends at the closing brace. The template file is written and that
            // session is gone before the setting names it and the session under test starts.
            maker.paragraph(u"customizations");
            maker.doc().SaveAs(templatePath, wdFormatTemplate);
        }
        SetMachineText(u"CustContext", templatePath);
        // Clears the log, the scripted results and the observer left by an earlier test.
        reportdouble::Clear();
        w = std::make_unique<WordSession>();
        ASSERT_HR(S_OK, com::Object<CTavWordAddinObject>::CreateInstance(IID_ITavWordAddinObject,
                                                                          reinterpret_cast<void**>(&holder)));
        // The interface pointer can be cast to the class because CreateInstance made exactly that
        // class.
        addin = static_cast<CTavWordAddinObject*>(holder.p);
    }
    // The commands the clicks ran, as the report functions' doubles heard them.
    std::vector<std::string> commands() const
    {
        std::vector<std::string> ran;
        for (const std::string& call : reportdouble::Calls())
            if (call.rfind("ReadQITemplate", 0) != 0) ran.push_back(call);
        return ran;
    }

    // The session's test interface: clicks, control owners, retiring control objects, menu bar
    // shape and rendering.
    IWordStandInTest* test() const { return w->test(); }
    Word::_Application* app() const { return w->app().GetInterfacePtr(); }
    CommandBarsPtr bars() const { return w->app().GetCommandBars(); }
    CommandBarPtr bar(std::u16string_view name) const { return bars().GetItem(TextArg(name)); }
    bool hasBar(std::u16string_view name) const
    {
        CComVariant index = TextArg(name);
        CComPtr<CommandBar> b;
        const CommandBarsPtr all = bars();
        // Uses the raw get_Item and its HRESULT, so a missing bar gives false instead of going
        // through the wrapper.
        return SUCCEEDED(all.GetInterfacePtr()->get_Item(&index, &b)) && b;
    }
    // The control of that tag anywhere on the toolbar or the menu bar.
    CommandBarControlPtr find(std::u16string_view tag) const
    {
        // Looks on the toolbar first, then on the menu bar, skipping a bar that does not exist.
        // The last FindControl argument also searches inside popups. Nothing found gives an empty
        // pointer.
        for (const char16_t* name : {u"Zeltrava Toolbar", u"Menu Bar"}) {
            if (!hasBar(name)) continue;
            CommandBarControlPtr c = bar(name).FindControl(vtMissing(), vtMissing(), TextArg(tag), vtMissing(), Bool(true));
            if (c) return c;
        }
        return CommandBarControlPtr();
    }
    CommandBarButtonPtr button(std::u16string_view tag) const
    {
        // Passing through IUnknown makes the smart pointer ask for the button interface. An empty
        // control gives an empty button.
        return CommandBarButtonPtr(static_cast<IUnknown*>(find(tag).GetInterfacePtr()));
    }
    CommandBarPopupPtr mainPopup() const
    {
        // Found by popup type and tag among the menu bar's controls.
        return CommandBarPopupPtr(static_cast<IUnknown*>(
            bar(u"Menu Bar").FindControl(I4(msoControlPopup), vtMissing(), TextArg(u"Zeltrava Menu")).GetInterfacePtr()));
    }
    std::u16string owner(std::u16string_view tag) const
    {
        CComBSTR t(tag);
        BSTR b = nullptr;
        // The full path of the template that holds the control, as the session reports it. The
        // BSTR is taken over by TakeText.
        CheckHr(test()->ControlOwnerTemplate(t, &b));
        return TakeText(b);
    }
    HRESULT click(std::u16string_view tag) const
    {
        CComBSTR t(tag);
        VARIANT_BOOL cancel = VARIANT_FALSE;
        // Only the HRESULT of the click is returned; the cancel flag is not looked at.
        return test()->Click(t, &cancel);
    }
    HRESULT retire(std::u16string_view tag, bool permanent) const
    {
        CComBSTR t(tag);
        // With permanent false, only the add-in's held object goes stale and the control can be
        // found again. With true, nothing is left to find. The two stale-object tests rely on
        // these two outcomes.
        return test()->RetireWrapper(t, permanent ? VARIANT_TRUE : VARIANT_FALSE);
    }
    // The context switches since the last look.
    std::vector<std::string> contexts()
    {
        const std::vector<std::string> all = Lines(win::WideToUtf8(w->trace()));
        std::vector<std::string> switches;
        for (const std::string& line : all)
            if (line.rfind("context := ", 0) == 0) switches.push_back(line.substr(11));
        // Only lines starting "context := " count, without that 11-character prefix. contextsSeen_
        // skips the switches already returned. min covers a new session whose trace is shorter:
        // seen 5 with 2 switches starts at the end and gives none.
        std::vector<std::string> fresh(switches.begin() + static_cast<long>(std::min(contextsSeen_, switches.size())),
                                       switches.end());
        contextsSeen_ = switches.size();
        return fresh;
    }
    std::string normalName() const
    {
        CComPtr<IDispatch> normal;
        // The template that is the customization context at this moment. Read before a connection,
        // it is the context the set-up must come back to.
        CheckHr(app()->get_CustomizationContext(&normal));
        return win::WideToUtf8(TemplatePtr(static_cast<IUnknown*>(normal.p)).GetFullName());
    }
    // A connection's bars: attached and set up as the add-in does at its connection.
    std::unique_ptr<CAddinBars> connect(int* menuResult = nullptr)
    {
        auto made = std::make_unique<CAddinBars>();
        // Attach must come before Setup, which works on the add-in and application given here.
        // Setup gives 1 when the menu was made and 0 when there is no menu bar.
        made->Attach(addin, app());
        const int result = made->Setup();
        if (menuResult) *menuResult = result;
        return made;
    }

    // The declaration order matters: templatePath is built from dir, so dir must be constructed
    // first.
    qeltest::ScopedRegistry registry;
    qeltest::TempDir dir;
    // The path the machine setting names, and the owner expected for every control the bars make.
    const std::u16string templatePath = dir.wide("Custom.dot");
    std::unique_ptr<WordSession> w;
    CComPtr<ITavWordAddinObject> holder;
    CTavWordAddinObject* addin = nullptr;
    // How many context switches of the current session's trace contexts() has returned so far.
    size_t contextsSeen_ = 0;
};

// ---------------------------------------------------------------------------------------
// Set-up and adoption

TEST_F(AddinBars, TheFirstConnectionMakesTheToolbarAndMenuInTheTemplateWithOneSwitch)
{
    const std::string custom = win::WideToUtf8(templatePath);
    const std::string normal = normalName();
    // Drops the switches made before the connection, so the next look sees only the set-up's.
    contexts();
    int menuResult = 0;
    auto first = connect(&menuResult);
    // 1: the menu was made.
    EXPECT_EQ(1, menuResult);
    // The set-up's own state change runs inside its scope: one switch, one restore.
    EXPECT_EQ((std::vector<std::string>{custom, normal}), contexts());

    EXPECT_EQ(kToolbarTags, TagsOf(bar(u"Zeltrava Toolbar").GetControls()));
    EXPECT_EQ(VARIANT_TRUE, bar(u"Zeltrava Toolbar").GetVisible());
    CommandBarPopupPtr main = mainPopup();
    ASSERT_TRUE(main);
    EXPECT_EQ(u"&Dovrant", main.GetCaption());
    EXPECT_EQ(kMainTags, TagsOf(main.GetControls()));
    EXPECT_EQ(kQuickInsertTags,
              TagsOf(CommandBarPopupPtr(static_cast<IUnknown*>(find(u"TavMenuQuickInsert").GetInterfacePtr())).GetControls()));
    EXPECT_EQ(kAnalysisTags,
              TagsOf(CommandBarPopupPtr(static_cast<IUnknown*>(find(u"TavMenuAnalysis").GetInterfacePtr())).GetControls()));
    // A sample from every level: toolbar buttons, the menu popup, a sub-popup, sub-popup items and
    // main items. Each is owned by the template from the machine settings, not by the current
    // context.
    for (const char16_t* tag : {u"TavTbWizard", u"TavTbPDF", u"Zeltrava Menu", u"TavMenuQuickInsert", u"TavMenuQI3",
                                u"TavMenuIsoBelow", u"TavMenuAbout"})
        EXPECT_EQ(templatePath, owner(tag)) << win::WideToUtf8(tag);
    // The template stays marked as saved.
    CComPtr<Templates> templates;
    // The template is looked up in the Templates collection by its full path.
    CheckHr(app()->get_Templates(&templates));
    CComVariant index(CComBSTR(templatePath.c_str()));
    CComPtr<Template> t;
    CheckHr(templates->Item(&index, &t));
    VARIANT_BOOL saved = VARIANT_FALSE;
    CheckHr(t->get_Saved(&saved));
    // Adding the bars leaves the template's Saved flag true.
    EXPECT_EQ(VARIANT_TRUE, saved);

    // A button: style, texts, group and the enabled state of no document.
    CommandBarButtonPtr wizard = button(u"TavTbWizard");
    // A toolbar button shows the automatic style and a tooltip equal to its caption. BeginGroup is
    // set on Wizard and not on Profile.
    EXPECT_EQ(msoButtonAutomatic, wizard.GetStyle());
    EXPECT_EQ(u"Report Wizard", wizard.GetCaption());
    EXPECT_EQ(u"Report Wizard", wizard.GetTooltipText());
    EXPECT_EQ(VARIANT_TRUE, wizard.GetBeginGroup());
    EXPECT_EQ(VARIANT_FALSE, button(u"TavTbProfile").GetBeginGroup());
    // An item: icon and caption, no tooltip.
    CommandBarButtonPtr units = button(u"TavMenuUnits");
    EXPECT_EQ(msoButtonIconAndCaption, units.GetStyle());
    EXPECT_EQ(u"&Units...", units.GetCaption());
    EXPECT_EQ(u"", units.GetTooltipText());
    // The Quick Insert captions are the templates' names.
    EXPECT_EQ(u"Quick Insert 4", button(u"TavMenuQI4").GetCaption());
    EXPECT_EQ(u"&Custom...", button(u"TavMenuQICustom").GetCaption());
}

TEST_F(AddinBars, AReconnectionAdoptsTheBarsAndItsRecordsHearTheClicks)
{
    auto first = connect();
    // Detach ends the first connection's hold. The bars themselves stay in the template for the
    // second connection to find.
    first->Detach();
    first.reset();
    // A copy of the whole menu bar, so a second popup added by the new connection would show.
    const std::vector<std::u16string> menuBefore = TagsOf(bar(u"Menu Bar").GetControls());

    auto second = connect();
    EXPECT_EQ(kToolbarTags, TagsOf(bar(u"Zeltrava Toolbar").GetControls()));
    EXPECT_EQ(menuBefore, TagsOf(bar(u"Menu Bar").GetControls()));
    EXPECT_EQ(kMainTags, TagsOf(mainPopup().GetControls()));
    // One record for each of the 24 toolbar tags: the controls found again are bound to records
    // that answer clicks.
    EXPECT_EQ(24u, second->Toolbar().Records().size());
    // 39 entries less the two sub-popups and the database item.
    EXPECT_EQ(36u, second->Menu().Records().size());

    // BS_DOCUMENT enables both Wizard and the second Quick Insert item. -1 presses no tool.
    second->SetState(BS_DOCUMENT, -1);
    ASSERT_HR(S_OK, click(u"TavTbWizard"));
    ASSERT_HR(S_OK, click(u"TavMenuQI2"));
    // "not busy" shows that each command ran with the add-in not busy.
    EXPECT_EQ((std::vector<std::string>{"WizardCommand, not busy", "QuickInsert 2, not busy"}), commands());
}

TEST_F(AddinBars, ASecondConnectionWithoutADisconnectionRunsEachClickOnce)
{
    // The bars set up twice over, as a host that connects again without disconnecting.
    auto made = connect();
    // The same object is attached and set up again. The record counts stay at 24 and 36, so each
    // click still gives exactly one line.
    made->Attach(addin, app());
    EXPECT_EQ(1, made->Setup());
    EXPECT_EQ(24u, made->Toolbar().Records().size());
    EXPECT_EQ(36u, made->Menu().Records().size());
    made->SetState(BS_DOCUMENT, -1);
    ASSERT_HR(S_OK, click(u"TavTbWizard"));
    ASSERT_HR(S_OK, click(u"TavMenuQI2"));
    EXPECT_EQ((std::vector<std::string>{"WizardCommand, not busy", "QuickInsert 2, not busy"}), commands());
    made.reset();

    // The add-in's own connection, twice.
    reportdouble::Calls().clear();
    SAFEARRAY* custom = nullptr;
    // Two connections without a disconnection between them. The add-in's own bars still hold 24
    // records, and the PDF click runs once.
    ASSERT_HR(S_OK, addin->OnConnection(app(), AddInDesignerObjects::ext_cm_AfterStartup, nullptr, &custom));
    ASSERT_HR(S_OK, addin->OnConnection(app(), AddInDesignerObjects::ext_cm_AfterStartup, nullptr, &custom));
    EXPECT_EQ(24u, addin->Bars().Toolbar().Records().size());
    addin->Bars().SetState(BS_DOCUMENT, -1);
    ASSERT_HR(S_OK, click(u"TavTbPDF"));
    EXPECT_EQ((std::vector<std::string>{"PdfCommand, not busy"}), commands());
    // Ends the add-in's connection before the fixture tears the session down.
    ASSERT_HR(S_OK, addin->OnDisconnection(AddInDesignerObjects::ext_dm_HostShutdown, &custom));
}

TEST_F(AddinBars, TheMenuPopupGoesBeforeTheLastThreeEntriesOrFirst)
{
    struct Case {
        long entries;
        long position;  // 0: no menu
    };
    // entries is the number of entries the menu bar is given, and -1 gives no menu bar at all.
    // With 4 or more entries the popup goes before the last three: 9 gives 7, and 4 gives 2. With
    // 3 or fewer it goes first.
    for (const Case c : {Case{9, 7}, Case{4, 2}, Case{3, 1}, Case{1, 1}, Case{0, 1}, Case{-1, 0}}) {
        SCOPED_TRACE(c.entries);
        // A new session for each case, so no popup from an earlier case is in the count.
        w = std::make_unique<WordSession>();
        CheckHr(test()->ConfigureMenuBar(c.entries));
        int menuResult = -1;
        auto made = connect(&menuResult);
        // The toolbar does not depend on the menu bar.
        EXPECT_EQ(kToolbarTags, TagsOf(bar(u"Zeltrava Toolbar").GetControls()));
        if (c.position == 0) {
            EXPECT_EQ(0, menuResult);
            EXPECT_FALSE(hasBar(u"Menu Bar"));
            continue;
        }
        EXPECT_EQ(1, menuResult);
        CommandBarControlsPtr controls = bar(u"Menu Bar").GetControls();
        // The popup adds exactly one control: 0 entries gives a count of 1.
        ASSERT_EQ(std::max(c.entries, 0L) + 1, controls.GetCount());
        EXPECT_EQ(u"Zeltrava Menu", controls.GetItem(I4(c.position)).GetTag());
    }
}

TEST_F(AddinBars, OlderVersionsBarsGoButNeverTheWordProcessorsOwnPopups)
{
    bars().Add(TextArg(u"Zeltrava Dovrant 2002"));
    bars().Add(TextArg(u"&Dovrant"));
    CommandBarControlsPtr menu = bar(u"Menu Bar").GetControls();
    CommandBarControlPtr(menu.Add(I4(msoControlPopup))).PutTag(u"_qelZeltrava");
    CommandBarControlPtr(menu.Add(I4(msoControlPopup))).PutTag(u"&Dovrant");
    // Before the additions, the menu bar holds nine popups of the word processor's own, all with
    // empty tags; "&File" is the first of them.
    const std::vector<std::u16string> builtIn(9, u"");

    // Without the resource library the popup's caption is empty: nothing of that name or
    // tag is looked for, so "&File" and the others stay.
    CAddinBars bars1;
    // Attached without an add-in, and nullptr is passed as the library too. Only the names known
    // without resource texts are looked for.
    bars1.Attach(nullptr, app());
    DeleteOldCommandBars(bars1, nullptr);
    // The bar added first and the popup with the first added tag are gone. The bar and popup named
    // after the resource text stay.
    EXPECT_FALSE(hasBar(u"Zeltrava Dovrant 2002"));
    EXPECT_TRUE(hasBar(u"&Dovrant"));
    std::vector<std::u16string> expected = builtIn;
    expected.push_back(u"&Dovrant");
    EXPECT_EQ(expected, TagsOf(bar(u"Menu Bar").GetControls()));
    EXPECT_EQ(u"&File", bar(u"Menu Bar").GetControls().GetItem(I4(1)).GetCaption());

    // With it, the bar and popup named and tagged like its text go too.
    HMODULE library = LoadLibraryW(u"TavResources.dll");
    ASSERT_TRUE(library);
    // With the library loaded, its text gives the name and tag to match. The remaining bar and
    // popup go; the nine popups stay.
    DeleteOldCommandBars(bars1, library);
    FreeLibrary(library);
    EXPECT_FALSE(hasBar(u"&Dovrant"));
    EXPECT_EQ(builtIn, TagsOf(bar(u"Menu Bar").GetControls()));
    // Nothing left to delete is no error.
    DeleteOldCommandBars(bars1, nullptr);
    EXPECT_EQ(builtIn, TagsOf(bar(u"Menu Bar").GetControls()));
}

TEST_F(AddinBars, AReadOnlyTemplateLosesOnlyItsReadOnlyBit)
{
    const std::string path = win::WideToUtf8(templatePath);
    // 0550: no write bit for anyone.
    ASSERT_EQ(0, chmod(path.c_str(), 0550));
    CCustContext context;
    EXPECT_EQ(1, context.Init(app()));
    struct stat st {};
    ASSERT_EQ(0, stat(path.c_str(), &st));
    // Only the owner's write bit was added: 0550 becomes 0750, and the group and other bits are
    // unchanged.
    EXPECT_EQ(0750u, st.st_mode & 07777u);
    // A second Init of the same context changes nothing.
    EXPECT_EQ(0, context.Init(app()));
    context.Reset();
    EXPECT_EQ(1, context.Init(app()));
}

TEST_F(AddinBars, WithoutAUsableTemplateTheBarsAreMadeInTheCurrentContext)
{
    // An empty setting and a path to a file that does not exist both count as no usable template.
    for (const std::u16string& value : {std::u16string(), dir.wide("missing.dot")}) {
        SetMachineText(u"CustContext", value);
        w = std::make_unique<WordSession>();
        // The new session's trace starts over, so the counter starts over with it.
        contextsSeen_ = 0;
        contexts();
        CCustContext context;
        // Init gives 0, yet Enter still gives 1 without a switch: the bars go into whatever
        // context is current.
        EXPECT_EQ(0, context.Init(app()));
        EXPECT_EQ(1, context.Enter());
        EXPECT_FALSE(context.IsSwitched());
        auto made = connect();
        // No switch is recorded, and the Wizard button belongs to the current context's template.
        EXPECT_TRUE(contexts().empty());
        EXPECT_EQ(win::Utf8ToWide(normalName()), owner(u"TavTbWizard"));
    }
}

TEST_F(AddinBars, NestedScopesSwitchOnceAndRestoreOnce)
{
    auto made = connect();
    const std::string custom = win::WideToUtf8(templatePath);
    const std::string normal = normalName();
    contexts();
    {
        // SetState and RefreshQuickInsertCaptions open their own scopes inside the outer one. Only
        // the outer scope switches and restores, so two lines in all.
        CCustContextScope outer(&made->Context());
        made->SetState(BS_DOCUMENT, -1);
        made->RefreshQuickInsertCaptions();
        EXPECT_TRUE(made->Context().IsSwitched());
    }
    EXPECT_FALSE(made->Context().IsSwitched());
    EXPECT_EQ((std::vector<std::string>{custom, normal}), contexts());
}

// ---------------------------------------------------------------------------------------
// States

TEST_F(AddinBars, EachStateEnablesThePartsSetAndNothingElse)
{
    // The fourteen drawing tools, enabled on the toolbar only while the viewer has the focus.
    const std::vector<std::u16string> drawToolbar = {
        u"TavTbSelect", u"TavTbFlyingSpot", u"TavTbSpot", u"TavTbArea", u"TavTbEllipse", u"TavTbPolyArea", u"TavTbLine",
        u"TavTbPolyLine", u"TavTbDelta", u"TavTbMarker", u"TavTbZoom", u"TavTbIsoAbove", u"TavTbIsoInterval",
        u"TavTbIsoBelow"};
    const std::vector<std::u16string> drawMenu = {
        u"TavMenuSelect", u"TavMenuFlyingSpot", u"TavMenuSpot", u"TavMenuArea", u"TavMenuEllipse",
        u"TavMenuPolyArea", u"TavMenuLine", u"TavMenuPolyLine", u"TavMenuDelta", u"TavMenuMarker", u"TavMenuZoom",
        u"TavMenuIsoAbove", u"TavMenuIsoInterval", u"TavMenuIsoBelow"};
    using Tags = std::vector<std::u16string>;
    auto join = [](Tags a, const Tags& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    auto with = [&](const Tags& a, const Tags& b) {
        const Tags all = join(a, b);
        // with merges two tag lists into a set, for the membership lookups below.
        return std::set<std::u16string>(all.begin(), all.end());
    };
    // The toolbar tags expected enabled in each state. Any tag not listed must be disabled.
    const std::map<BarState, std::set<std::u16string>> toolbar = {
        {BS_NO_DOCUMENT, {u"TavTbWizard"}},
        {BS_DOCUMENT, {u"TavTbWizard", u"TavTbViewer", u"TavTbProfile", u"TavTbHistogram", u"TavTbTable", u"TavTbField",
                       u"TavTbPhoto", u"TavTbSumTable", u"TavTbPDF"}},
        {BS_CONTROL_FOCUS, {u"TavTbWizard", u"TavTbDelete", u"TavTbPDF"}},
        {BS_VIEWER_FOCUS, with({u"TavTbWizard", u"TavTbDelete", u"TavTbPDF"}, drawToolbar)},
    };
    // Menu items enabled in every state.
    const std::vector<std::u16string> always = {u"TavMenuWizard", u"TavMenuAVI", u"TavMenuBRIX", u"TavMenuHelp",
                                                u"TavMenuAbout"};
    // Enabled while a control or the viewer has the focus. TavMenuDatabase is not among the items
    // checked below, since this menu is made without it.
    const std::vector<std::u16string> focus = {u"TavMenuDelete", u"TavMenuQICustom", u"TavMenuUnits",
                                               u"TavMenuDatabase", u"TavMenuPDF"};
    const std::map<BarState, std::set<std::u16string>> menu = {
        {BS_NO_DOCUMENT, with(always, {})},
        {BS_DOCUMENT, with(always, {u"TavMenuViewer", u"TavMenuProfile", u"TavMenuHistogram", u"TavMenuTable",
                                    u"TavMenuField", u"TavMenuPhoto", u"TavMenuSumTable", u"TavMenuQI1", u"TavMenuQI2",
                                    u"TavMenuQI3", u"TavMenuQI4", u"TavMenuQI5", u"TavMenuQICustom", u"TavMenuUnits",
                                    u"TavMenuDatabase", u"TavMenuPDF"})},
        {BS_CONTROL_FOCUS, with(always, focus)},
        {BS_VIEWER_FOCUS, with(join(always, focus), join(drawMenu, {u"TavMenuFormula"}))},
    };
    // Every menu item to check: the Quick Insert and analysis items, plus the main entries without
    // the two sub-popups, which are checked separately.
    std::vector<std::u16string> menuItems = kQuickInsertTags;
    menuItems.insert(menuItems.end(), kAnalysisTags.begin(), kAnalysisTags.end());
    for (const std::u16string& tag : kMainTags)
        if (tag != u"TavMenuQuickInsert" && tag != u"TavMenuAnalysis") menuItems.push_back(tag);

    auto made = connect();
    // From every state to every other, the set shown is the new state's alone.
    for (BarState from : {BS_VIEWER_FOCUS, BS_NO_DOCUMENT, BS_CONTROL_FOCUS, BS_DOCUMENT}) {
        for (BarState to : {BS_NO_DOCUMENT, BS_DOCUMENT, BS_CONTROL_FOCUS, BS_VIEWER_FOCUS}) {
            if (from == to) continue;
            made->SetState(from, -1);
            made->SetState(to, -1);
            for (const std::u16string& tag : kToolbarTags)
                EXPECT_EQ(toolbar.at(to).count(tag) ? VARIANT_TRUE : VARIANT_FALSE, find(tag).GetEnabled())
                    << "state " << to << " " << win::WideToUtf8(tag);
            for (const std::u16string& tag : menuItems)
                EXPECT_EQ(menu.at(to).count(tag) ? VARIANT_TRUE : VARIANT_FALSE, find(tag).GetEnabled())
                    << "state " << to << " " << win::WideToUtf8(tag);
            // The sub-popups are left as they are.
            EXPECT_EQ(VARIANT_TRUE, find(u"TavMenuQuickInsert").GetEnabled());
            EXPECT_EQ(VARIANT_TRUE, find(u"TavMenuAnalysis").GetEnabled());
        }
    }
}

TEST_F(AddinBars, ThePressedToolFollowsTheViewerAndToolsWithoutAControlKeepIt)
{
    auto made = connect();
    // The pressed controls of the toolbar and the menu, in bar order.
    auto pressed = [&] {
        std::vector<std::u16string> down;
        for (const std::u16string& tag : kToolbarTags)
            if (button(tag).GetState() == msoButtonDown) down.push_back(tag);
        for (const std::u16string& tag : kAnalysisTags)
            if (button(tag).GetState() == msoButtonDown) down.push_back(tag);
        return down;
    };
    const std::vector<std::u16string> line = {u"TavTbLine", u"TavMenuLine"};

    // Tool 4 presses Line on the toolbar and in the menu.
    made->SetState(BS_VIEWER_FOCUS, 4);
    EXPECT_EQ(line, pressed());
    // A profile takes the focus: every tool up and disabled.
    made->SetState(BS_CONTROL_FOCUS, 4);
    EXPECT_TRUE(pressed().empty());
    EXPECT_EQ(VARIANT_FALSE, find(u"TavTbLine").GetEnabled());
    // The viewer again: its tool pressed again.
    made->SetState(BS_VIEWER_FOCUS, 4);
    EXPECT_EQ(line, pressed());
    // Tools without a control leave the pressed one.
    made->SetPressedTool(13);
    made->SetPressedTool(7);
    made->SetPressedTool(-1);
    EXPECT_EQ(line, pressed());
    // Another tool: the old one raised, the new one pressed, both enabled.
    made->SetPressedTool(15);
    EXPECT_EQ((std::vector<std::u16string>{u"TavTbZoom", u"TavMenuZoom"}), pressed());
    EXPECT_EQ(VARIANT_TRUE, find(u"TavTbLine").GetEnabled());
    made->SetPressedTool(8);
    EXPECT_EQ((std::vector<std::u16string>{u"TavTbFlyingSpot", u"TavMenuFlyingSpot"}), pressed());

    // The same state and tool again changes nothing, even what was changed behind it.
    made->SetState(BS_VIEWER_FOCUS, 8);
    button(u"TavTbWizard").PutEnabled(VARIANT_FALSE);
    made->SetState(BS_VIEWER_FOCUS, 8);
    EXPECT_EQ(VARIANT_FALSE, find(u"TavTbWizard").GetEnabled());
}

TEST_F(AddinBars, NestedGuardsFreezeOnceAndTheOuterEndShowsTheDocumentState)
{
    auto made = connect();
    made->SetState(BS_VIEWER_FOCUS, 0);
    {
        // Entering the outer guard makes the bars busy. Delete turns disabled, though the viewer
        // has the focus, while Wizard and the BRIX item stay enabled.
        CBarsBusyGuard outer(*made);
        EXPECT_TRUE(made->IsBusy());
        EXPECT_EQ(VARIANT_TRUE, find(u"TavTbWizard").GetEnabled());
        EXPECT_EQ(VARIANT_FALSE, find(u"TavTbDelete").GetEnabled());
        EXPECT_EQ(VARIANT_TRUE, find(u"TavMenuBRIX").GetEnabled());
        // Dropped while frozen, and not replayed.
        made->SetState(BS_VIEWER_FOCUS, 2);
        made->SetPressedTool(2);
        EXPECT_EQ(VARIANT_FALSE, find(u"TavTbEllipse").GetEnabled());
        {
            // An inner guard nests inside the outer one. Hiding the toolbar inside it takes effect
            // at once, and its end does not end the busy state.
            CBarsBusyGuard inner(*made);
            made->SetToolbarVisible(VARIANT_FALSE);
        }
        // The inner end changed nothing.
        EXPECT_TRUE(made->IsBusy());
        EXPECT_EQ(VARIANT_FALSE, find(u"TavTbViewer").GetEnabled());
        EXPECT_EQ(VARIANT_FALSE, bar(u"Zeltrava Toolbar").GetVisible());
    }
    // At the outer end the bars show the document state: Viewer is enabled, Ellipse is disabled
    // and up, and the toolbar is visible again.
    EXPECT_FALSE(made->IsBusy());
    EXPECT_EQ(VARIANT_TRUE, find(u"TavTbViewer").GetEnabled());
    EXPECT_EQ(VARIANT_FALSE, find(u"TavTbEllipse").GetEnabled());
    EXPECT_EQ(msoButtonUp, button(u"TavTbEllipse").GetState());
    EXPECT_EQ(VARIANT_TRUE, bar(u"Zeltrava Toolbar").GetVisible());
    EXPECT_EQ(VARIANT_TRUE, made->GetToolbarVisible());
}

// ---------------------------------------------------------------------------------------
// Stale control objects

TEST_F(AddinBars, ARetiredObjectIsFoundAgainAndItsClicksStillArrive)
{
    auto made = connect();
    CToolbarHolder& toolbar = made->Toolbar();
    // Only the held object of the Spot button goes stale; the control itself stays.
    ASSERT_HR(S_OK, retire(u"TavTbSpot", false));
    const int before = toolbar.ReconnectCount();
    // PDF lies after Spot in the records. On the way to it, Spot's record is found again with one
    // reconnection, and the call gives 1.
    EXPECT_EQ(1, toolbar.SetButtonState(u"TavTbPDF", msoButtonDown, VARIANT_TRUE));
    EXPECT_EQ(before + 1, toolbar.ReconnectCount());
    EXPECT_EQ(msoButtonDown, button(u"TavTbPDF").GetState());

    addin->SetCurrentDrawTool(0);
    // With no document shown the tools are disabled. The click runs nothing and the current tool
    // stays 0.
    ASSERT_HR(S_OK, click(u"TavTbSpot"));  // disabled: no document shown
    EXPECT_EQ(0, addin->CurrentDrawTool());
    // Tool 6 presses Spot through the object that was found again.
    made->SetState(BS_VIEWER_FOCUS, 6);
    EXPECT_EQ(msoButtonDown, button(u"TavTbSpot").GetState());
    // The spot tool is chosen by the click, which the object found again delivers.
    ASSERT_HR(S_OK, click(u"TavTbSpot"));
    EXPECT_EQ(6, addin->CurrentDrawTool());
}

TEST_F(AddinBars, AControlGoneForGoodCostsTenReconnectionsAndTheTagsBeforeItAreSet)
{
    auto made = connect();
    CToolbarHolder& toolbar = made->Toolbar();
    ASSERT_HR(S_OK, retire(u"TavTbSpot", true));

    int before = toolbar.ReconnectCount();
    // FlyingSpot comes before Spot in the records. It is reached without touching the stale
    // record: no reconnection.
    EXPECT_EQ(1, toolbar.SetButtonState(u"TavTbFlyingSpot", msoButtonDown, VARIANT_TRUE));
    EXPECT_EQ(before, toolbar.ReconnectCount());
    EXPECT_EQ(VARIANT_TRUE, find(u"TavTbFlyingSpot").GetEnabled());
    // Area lies after Spot. Ten attempts on Spot's record fail, the call gives 0, and Area stays
    // disabled and up.
    EXPECT_EQ(0, toolbar.SetButtonState(u"TavTbArea", msoButtonDown, VARIANT_TRUE));
    EXPECT_EQ(before + 10, toolbar.ReconnectCount());
    EXPECT_EQ(VARIANT_FALSE, find(u"TavTbArea").GetEnabled());
    EXPECT_EQ(msoButtonUp, button(u"TavTbArea").GetState());

    // A state change: the controls before the stale record change, those after it stay.
    before = toolbar.ReconnectCount();
    // BS_DOCUMENT enables Viewer, which lies before Spot. PDF, after it, stays disabled.
    made->SetState(BS_DOCUMENT, -1);
    EXPECT_EQ(VARIANT_TRUE, find(u"TavTbViewer").GetEnabled());
    EXPECT_EQ(VARIANT_FALSE, find(u"TavTbPDF").GetEnabled());
    // Every tag after it costs its ten: Spot's own and the twelve after it.
    EXPECT_EQ(before + 13 * 10, toolbar.ReconnectCount());
}

// ---------------------------------------------------------------------------------------
// The user's clipboard and the faces

TEST_F(AddinBars, TheUsersTextAndBitmapSurviveTheFaces)
{
    const std::u16string text = u"the user's text";
    // Room for the text and its terminator, two bytes per unit.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * 2);
    std::memcpy(GlobalLock(block), text.c_str(), (text.size() + 1) * 2);
    GlobalUnlock(block);
    const std::vector<std::uint32_t> pixels = {0x00112233u, 0x00445566u, 0x00778899u,
                                               0x00AABBCCu, 0x00DDEEFFu, 0x00010203u};
    // A 3 by 2 bitmap of distinct 32-bit pixels, so any change to it shows.
    HBITMAP bitmap = CreateBitmap(3, 2, 1, 32, pixels.data());
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    ASSERT_TRUE(SetClipboardData(CF_UNICODETEXT, block));
    ASSERT_TRUE(SetClipboardData(CF_BITMAP, bitmap));
    CloseClipboard();

    // Making the bars pastes each face through the clipboard. Afterwards the user's text and
    // bitmap must be back, and nothing else.
    auto made = connect();
    // Every button and item was made whole, its face pasted on the way.
    EXPECT_EQ(24u, made->Toolbar().Records().size());
    EXPECT_EQ(36u, made->Menu().Records().size());

    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(2, CountClipboardFormats());
    auto* back = static_cast<const char16_t*>(GlobalLock(GetClipboardData(CF_UNICODETEXT)));
    ASSERT_TRUE(back);
    EXPECT_EQ(text, std::u16string(back));
    GlobalUnlock(GetClipboardData(CF_UNICODETEXT));
    auto held = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
    ASSERT_TRUE(held);
    BITMAP info{};
    ASSERT_TRUE(GetObjectW(held, sizeof info, &info));
    EXPECT_EQ(3, info.bmWidth);
    EXPECT_EQ(2, info.bmHeight);
    BITMAPINFO header{};
    header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    header.bmiHeader.biWidth = 3;
    // A negative height asks for rows top-down, in the order CreateBitmap was given them.
    header.bmiHeader.biHeight = -2;
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = 32;
    std::vector<std::uint32_t> read(6);
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(2, GetDIBits(dc, held, 0, 2, read.data(), &header, DIB_RGB_COLORS));
    DeleteDC(dc);
    // Only the low three colour bytes are compared; the top byte is masked off.
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(pixels[i] & 0xFFFFFFu, read[i] & 0xFFFFFFu) << i;
    CloseClipboard();

    // ClearClipboard leaves no format at all.
    tavaddin::ClearClipboard();
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(0, CountClipboardFormats());
    CloseClipboard();
}

TEST_F(AddinBars, APasteSeesOnlyTheFaceAndAClipboardHeldElsewhereIsLeftAlone)
{
    // A registered format with a zero-size block and a metafile picture. The paste must put both
    // back, including a format it cannot read.
    const UINT custom = RegisterClipboardFormatW(u"Dovrant test format");
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 0);
    // A metafile picture: its copy must hold the same records, not a replay of them.
    HDC recorder = CreateMetaFileW(nullptr);
    Rectangle(recorder, 1, 2, 30, 40);
    HMETAFILE metafile = CloseMetaFile(recorder);
    HGLOBAL pictBlock = GlobalAlloc(GMEM_MOVEABLE, sizeof(METAFILEPICT));
    *static_cast<METAFILEPICT*>(GlobalLock(pictBlock)) = METAFILEPICT{8, 3000, 2000, metafile};
    GlobalUnlock(pictBlock);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    ASSERT_TRUE(SetClipboardData(custom, block));
    ASSERT_TRUE(SetClipboardData(CF_METAFILEPICT, pictBlock));
    CloseClipboard();

    HBITMAP face = CreateBitmap(16, 16, 1, 32, nullptr);
    int formats = -1;
    HANDLE seen = nullptr;
    // Inside the callback the clipboard holds the face bitmap alone. The paste returns the
    // callback's result, S_FALSE here.
    EXPECT_HR(S_FALSE, tavaddin::PasteThroughClipboard(face, [&]() -> HRESULT {
        OpenClipboard(nullptr);
        formats = CountClipboardFormats();
        seen = GetClipboardData(CF_BITMAP);
        CloseClipboard();
        return S_FALSE;
    }));
    EXPECT_EQ(1, formats);
    EXPECT_EQ(face, seen);
    ASSERT_TRUE(OpenClipboard(nullptr));
    // The custom format comes back first with its empty block. The metafile copy keeps the
    // picture's fields and its single rectangle record.
    EXPECT_EQ(custom, EnumClipboardFormats(0));
    EXPECT_EQ(0u, GlobalSize(GetClipboardData(custom)));
    EXPECT_EQ(2, CountClipboardFormats());
    const auto* pict = static_cast<const METAFILEPICT*>(GlobalLock(GetClipboardData(CF_METAFILEPICT)));
    ASSERT_TRUE(pict);
    EXPECT_EQ(8, pict->mm);
    EXPECT_EQ(3000, pict->xExt);
    std::vector<win::MetaRecord> records;
    ASSERT_TRUE(win::GetMetaFileRecords(pict->hMF, records));
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(win::MetaFunction::Rectangle, records[0].function);
    GlobalUnlock(GetClipboardData(CF_METAFILEPICT));

    // Held open by a window of this thread: the clipboard cannot be taken, so nothing is
    // pasted and nothing changes.
    bool called = false;
    // Opened once already by this thread: a second open by the same thread succeeds on
    // the platform, so hold it from another thread instead.
    CloseClipboard();
    // The holder thread keeps the clipboard open while a third thread pastes. The paste cannot
    // open it, returns E_ACCESSDENIED and never runs the callback.
    std::thread holder([&] {
        OpenClipboard(nullptr);
        std::thread paster([&] {
            EXPECT_HR(E_ACCESSDENIED, tavaddin::PasteThroughClipboard(CreateBitmap(2, 2, 1, 32, nullptr), [&] {
                called = true;
                return S_OK;
            }));
        });
        paster.join();
        CloseClipboard();
    });
    holder.join();
    EXPECT_FALSE(called);
}

TEST_F(AddinBars, EveryFaceIsASixteenPixelSquare)
{
    HMODULE library = LoadLibraryW(u"TavResources.dll");
    ASSERT_TRUE(library);
    // Each listed bitmap must load from the resource library at its default size and measure 16 by
    // 16 pixels.
    for (UINT id : {170u, 171u, 185u, 194u, 201u, 209u, 215u, 216u, 5022u, 5028u, 5031u, 5034u, 5037u, 5038u,
                    5041u, 5044u, 5045u, 5046u, 5049u, 5053u, 5056u, 5059u, 5062u, 5065u, 5066u, 5069u, 5071u}) {
        auto bitmap = static_cast<HBITMAP>(
            LoadImageW(library, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_SHARED | LR_LOADMAP3DCOLORS | LR_DEFAULTSIZE));
        ASSERT_TRUE(bitmap) << id;
        BITMAP info{};
        GetObjectW(bitmap, sizeof info, &info);
        EXPECT_EQ(16, info.bmWidth) << id;
        EXPECT_EQ(16, info.bmHeight) << id;
        DeleteObject(bitmap);
    }
    FreeLibrary(library);
}

// How many pixels of the drawn bar or popup have a colour other than a grey; the
// picture is kept in $QEL_KEEP_PNG_DIR when that is set.
int ColouredPixels(IWordStandInTest* test, std::u16string_view nameOrTag, const std::string& keepAs)
{
    CComBSTR name(nameOrTag);
    BSTR png = nullptr;
    EXPECT_HR(S_OK, test->RenderBar(name, &png));
    // -1 means nothing was rendered. The callers' comparisons with positive counts then fail.
    if (!png) return -1;
    qeltest::TempDir scratch;
    const std::filesystem::path file = scratch / keepAs;
    {
        std::ofstream f(file, std::ios::binary);
        // The PNG bytes are the BSTR's raw bytes, SysStringByteLen of them, not text.
        f.write(reinterpret_cast<const char*>(png), SysStringByteLen(png));
    }
    SysFreeString(png);
    // Copied under the same name into that folder, replacing an earlier copy.
    if (const char* keep = std::getenv("QEL_KEEP_PNG_DIR"))
        std::filesystem::copy_file(file, std::filesystem::path(keep) / keepAs,
                                   std::filesystem::copy_options::overwrite_existing);
    qeltest::PngPixels pixels;
    EXPECT_TRUE(qeltest::ReadPng(file.string(), pixels));
    int coloured = 0;
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x) {
            const COLORREF c = pixels.At(x, y);
            // A pixel counts when its red, green and blue are not all equal. No grey counts, black
            // and white included.
            coloured += !(GetRValue(c) == GetGValue(c) && GetGValue(c) == GetBValue(c));
        }
    return coloured;
}

TEST_F(AddinBars, TheBarsShowTheirFacesInColourOnlyWhereEnabled)
{
    auto made = connect();
    const int noDocument = ColouredPixels(test(), u"Zeltrava Toolbar", "toolbar-no-document.png");
    const int noDocumentMenu = ColouredPixels(test(), u"Zeltrava Menu", "menu-no-document.png");
    // The Wizard's face alone has colour.
    EXPECT_LT(0, noDocument);
    made->SetState(BS_VIEWER_FOCUS, 4);
    // In the viewer state many more faces are enabled: more than four times the no-document
    // toolbar's colour.
    EXPECT_LT(noDocument * 4, ColouredPixels(test(), u"Zeltrava Toolbar", "toolbar-viewer.png"));
    EXPECT_LT(noDocumentMenu, ColouredPixels(test(), u"Zeltrava Menu", "menu-viewer.png"));
    EXPECT_LT(0, ColouredPixels(test(), u"TavMenuAnalysis", "analysis-viewer.png"));
}

// ---------------------------------------------------------------------------------------
// Quick Insert and the database item

TEST_F(AddinBars, QuickInsertCaptionsAreReadAgainOnRefresh)
{
    auto made = connect();
    std::vector<std::string> reads;
    for (const std::string& call : reportdouble::Calls())
        if (call.rfind("ReadQITemplate", 0) == 0) reads.push_back(call);
    // Set-up reads each of the five Quick Insert templates once, in order.
    EXPECT_EQ((std::vector<std::string>{"ReadQITemplate 1", "ReadQITemplate 2", "ReadQITemplate 3",
                                        "ReadQITemplate 4", "ReadQITemplate 5"}),
              reads);
    button(u"TavMenuQI2").PutCaption(u"edited");
    // A refresh reads the names again and overwrites an edited caption. While busy, it changes
    // nothing.
    made->RefreshQuickInsertCaptions();
    EXPECT_EQ(u"Quick Insert 2", button(u"TavMenuQI2").GetCaption());
    // Not while busy.
    button(u"TavMenuQI2").PutCaption(u"edited");
    made->SetBusy(true);
    made->RefreshQuickInsertCaptions();
    EXPECT_EQ(u"edited", button(u"TavMenuQI2").GetCaption());
}

TEST_F(AddinBars, AQuickInsertTemplateWithoutANameHasItsItemHiddenUntilItGetsOne)
{
    // Template 3 gets an empty name.
    reportdouble::SetQITemplateName(3, u"");
    auto made = connect();
    // All five are made; the unnamed one is not shown and cannot be clicked.
    EXPECT_EQ(kQuickInsertTags,
              TagsOf(CommandBarPopupPtr(static_cast<IUnknown*>(find(u"TavMenuQuickInsert").GetInterfacePtr())).GetControls()));
    for (const char16_t* tag : {u"TavMenuQI1", u"TavMenuQI2", u"TavMenuQI4", u"TavMenuQI5", u"TavMenuQICustom"})
        EXPECT_EQ(VARIANT_TRUE, button(tag).GetVisible()) << win::WideToUtf8(tag);
    EXPECT_EQ(VARIANT_FALSE, button(u"TavMenuQI3").GetVisible());
    EXPECT_EQ(u"", button(u"TavMenuQI3").GetCaption());
    made->SetState(BS_DOCUMENT, -1);
    // The hidden item's click runs nothing; its result is not checked.
    click(u"TavMenuQI3");
    EXPECT_EQ(std::vector<std::string>{}, commands());

    // The refresh sets the caption and whether the item shows together.
    reportdouble::SetQITemplateName(3, u"Roof");
    reportdouble::SetQITemplateName(2, u"");
    made->RefreshQuickInsertCaptions();
    EXPECT_EQ(VARIANT_TRUE, button(u"TavMenuQI3").GetVisible());
    EXPECT_EQ(u"Roof", button(u"TavMenuQI3").GetCaption());
    EXPECT_EQ(VARIANT_FALSE, button(u"TavMenuQI2").GetVisible());
    ASSERT_HR(S_OK, click(u"TavMenuQI3"));
    EXPECT_EQ((std::vector<std::string>{"QuickInsert 3, not busy"}), commands());
}

TEST_F(AddinBars, QuickInsertItemsFoundAtStartUpShowTheirTemplatesNamesAtOnce)
{
    // The items as an older version left them in the template: names and showing of its own.
    auto first = connect();
    // Captions and showing set by hand before detaching. The next connection must replace them
    // with the templates' names at once, without waiting for a refresh.
    button(u"TavMenuQI2").PutCaption(u"Old name");
    button(u"TavMenuQI2").PutVisible(VARIANT_FALSE);
    button(u"TavMenuQI4").PutCaption(u"Gone");
    button(u"TavMenuQICustom").PutCaption(u"&Mine...");
    first->Detach();
    first.reset();

    // Template 4 now has no name, so its item is hidden with an empty caption.
    reportdouble::SetQITemplateName(4, u"");
    auto second = connect();
    EXPECT_EQ(kQuickInsertTags,
              TagsOf(CommandBarPopupPtr(static_cast<IUnknown*>(find(u"TavMenuQuickInsert").GetInterfacePtr())).GetControls()));
    EXPECT_EQ(VARIANT_TRUE, button(u"TavMenuQI2").GetVisible());
    EXPECT_EQ(u"Quick Insert 2", button(u"TavMenuQI2").GetCaption());
    EXPECT_EQ(VARIANT_FALSE, button(u"TavMenuQI4").GetVisible());
    EXPECT_EQ(u"", button(u"TavMenuQI4").GetCaption());
    // An item with a text of the add-in's own is left as it was found.
    EXPECT_EQ(u"&Mine...", button(u"TavMenuQICustom").GetCaption());
    second->SetState(BS_DOCUMENT, -1);
    ASSERT_HR(S_OK, click(u"TavMenuQI2"));
    // The hidden item's click is not checked for a result; it must add nothing to the log.
    click(u"TavMenuQI4");
    EXPECT_EQ((std::vector<std::string>{"QuickInsert 2, not busy"}), commands());
}

TEST_F(AddinBars, TheDatabaseItemComesWithTheProgramAndGoesWithoutIt)
{
    // The image-database program counts as run when this user key holds a non-empty WindowPos
    // text.
    const char* key = "Software\\VOKR Systems\\Zeltrava Database 99\\Settings";
    HKEY k = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr));
    const char position[] = "10,10,600,400";
    // sizeof includes the terminator, so the stored text ends properly.
    RegSetValueExA(k, "WindowPos", 0, REG_SZ, reinterpret_cast<const BYTE*>(position), sizeof position);
    RegCloseKey(k);

    auto first = connect();
    std::vector<std::u16string> withDatabase = kMainTags;
    // The database item goes just before the PDF item.
    withDatabase.insert(std::find(withDatabase.begin(), withDatabase.end(), u"TavMenuPDF"), u"TavMenuDatabase");
    EXPECT_EQ(withDatabase, TagsOf(mainPopup().GetControls()));
    // 37: the usual 36 records plus the database item.
    EXPECT_EQ(37u, first->Menu().Records().size());
    first->SetState(BS_CONTROL_FOCUS, -1);
    EXPECT_EQ(VARIANT_TRUE, find(u"TavMenuDatabase").GetEnabled());
    first->Detach();

    // The program is gone at the next connection: so is the item.
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteKeyA(HKEY_CURRENT_USER, key));
    auto second = connect();
    EXPECT_EQ(kMainTags, TagsOf(mainPopup().GetControls()));
    EXPECT_EQ(36u, second->Menu().Records().size());
    // A state that lists it passes over it.
    second->SetState(BS_CONTROL_FOCUS, -1);
    EXPECT_EQ(VARIANT_TRUE, find(u"TavMenuUnits").GetEnabled());
}

// ---------------------------------------------------------------------------------------
// The add-in as the word processor loads it

HMODULE LoadModule(const char* name)
{
    // Loaded by full path from the test binaries' folder.
    const std::u16string path = win::Utf8ToWide((qeltest::BinDir() / name).string());
    return LoadLibraryW(path.c_str());
}

// Runs the add-in the way the word processor loads it. Both modules are registered, the
// application is created from its ProgID, and the add-in is connected and disconnected through the
// COM add-ins list.
class LoadedAddinBars : public AddinBars {
protected:
    void SetUp() override
    {
        AddinBars::SetUp();
        // Each module registers itself first, so the ProgID resolves and the add-in can be found
        // by its ProgID.
        for (const char* name : {"QelWord.so", "TavWordAddin.so"}) {
            HMODULE module = LoadModule(name);
            ASSERT_TRUE(module) << name;
            auto registerServer = reinterpret_cast<DllRegisterServerProc>(GetProcAddress(module, "DllRegisterServer"));
            ASSERT_TRUE(registerServer) << name;
            ASSERT_HR(S_OK, registerServer());
        }
        CLSID clsid{};
        ASSERT_HR(S_OK, CLSIDFromProgID(u"Word.Application", &clsid));
        ASSERT_HR(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID__Application,
                                         reinterpret_cast<void**>(&word)));
        ASSERT_HR(S_OK, word->QueryInterface(IID_IWordStandInTest, reinterpret_cast<void**>(&wordTest)));
    }
    void TearDown() override
    {
        if (word) {
            CComVariant save(static_cast<int>(wdDoNotSaveChanges));
            // Quits without saving, so no document or template change is written at teardown.
            word->Quit(&save, nullptr, nullptr);
        }
        // The references are released before the base class's teardown runs.
        wordTest.Release();
        word = _ApplicationPtr();
        AddinBars::TearDown();
    }
    void connectAddIn(bool on)
    {
        CComPtr<Office::COMAddIns> list;
        CheckHr(word->get_COMAddIns(&list));
        CComVariant progId(u"TavWordAddin.TavWordAddinObject");
        CComPtr<Office::COMAddIn> item;
        CheckHr(list->Item(&progId, &item));
        // Connecting and disconnecting go through the add-in's entry in the application's list,
        // not through the add-in object directly.
        CheckHr(item->put_Connect(on ? VARIANT_TRUE : VARIANT_FALSE));
    }
    CommandBarPtr wordBar(std::u16string_view name) const { return word.GetCommandBars().GetItem(TextArg(name)); }
    long count(std::u16string_view name) const
    {
        long n = 0;
        const CommandBarsPtr all = word.GetCommandBars();
        // Counts the bars with exactly that name, so a doubled bar shows as 2.
        for (long i = 1; i <= all.GetCount(); ++i) n += all.GetItem(I4(i)).GetName() == name;
        return n;
    }

    _ApplicationPtr word;
    CComPtr<IWordStandInTest> wordTest;
};

TEST_F(LoadedAddinBars, TheFirstConnectionClearsOlderBarsAndAReconnectionAdoptsWhatItMade)
{
    // Made at start-up, in the template.
    EXPECT_EQ(1, count(u"Zeltrava Toolbar"));
    EXPECT_EQ(kToolbarTags, TagsOf(wordBar(u"Zeltrava Toolbar").GetControls()));
    CComBSTR tag(u"TavTbWizard");
    BSTR ownerName = nullptr;
    CheckHr(wordTest->ControlOwnerTemplate(tag, &ownerName));
    EXPECT_EQ(templatePath, TakeText(ownerName));
    const std::vector<std::u16string> menu = TagsOf(wordBar(u"Menu Bar").GetControls());
    EXPECT_EQ(1, std::count(menu.begin(), menu.end(), u"Zeltrava Menu"));
    // Seventh place: the popup went before the last three entries.
    EXPECT_EQ(u"Zeltrava Menu", menu[6]);

    // Older versions' bars left behind go at the next connection; the add-in's own stay,
    // taken over once.
    connectAddIn(false);
    word.GetCommandBars().Add(TextArg(u"Zeltrava Dovrant 2002"));
    word.GetCommandBars().Add(TextArg(u"&Dovrant"));
    CommandBarControlPtr(wordBar(u"Menu Bar").GetControls().Add(I4(msoControlPopup))).PutTag(u"_qelZeltrava");
    connectAddIn(true);
    EXPECT_EQ(0, count(u"Zeltrava Dovrant 2002"));
    EXPECT_EQ(0, count(u"&Dovrant"));
    EXPECT_EQ(1, count(u"Zeltrava Toolbar"));
    EXPECT_EQ(kToolbarTags, TagsOf(wordBar(u"Zeltrava Toolbar").GetControls()));
    EXPECT_EQ(menu, TagsOf(wordBar(u"Menu Bar").GetControls()));
    // The word processor's own popups are all still there.
    EXPECT_EQ(u"&File", wordBar(u"Menu Bar").GetControls().GetItem(I4(1)).GetCaption());
}

}  // namespace
