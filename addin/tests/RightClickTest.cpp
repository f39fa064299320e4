// The add-in's answer to a right click on the word processor's stand-in: its own menu on
// summary tables (with the summary-table double recording what reaches it), the result
// tables' and fields' menus of the real viewers' table managers, and the word processor's
// own menu wherever nobody answered.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "CommandDispatch.h"
#include "QelGraphics.h"
#include "QelTables.h"
#include "ReportFunctionsRecord.h"
#include "RightClick.h"
#include "SinkTestSupport.h"
#include "SumTable.h"
#include "TablesRig.h"
#include "TavWordAddinObject.h"
#include "WordSession.h"
#include "com/atl.h"
#include "om/Objects.h"
#include "testing/support.h"
#include "testing/uitest.h"
#include "win/dialog.h"
#include "win/registry.h"
#include "win/text.h"
#include "win/uiscript.h"
#include "win/window.h"
#include "word/wrappers.h"

using namespace AddInDesignerObjects;
using namespace Word;

namespace {

using Lines = std::vector<std::string>;

// Counts overlapping matches, because each search resumes one past the previous hit rather than
// past its end; for example, "aa" in "aaa" is found at 0 and at 1, giving 2.
size_t Count(const std::u16string& text, std::u16string_view what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::u16string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The add-in connected to a word processor of its own, answering its events.
class RightClicks : public ::testing::Test {
protected:
    // Each run gets a fresh report double, word processor and connected add-in. The loops in the
    // tests below call this again after TearDown, so it must leave no state behind from an earlier
    // case.
    void SetUp() override
    {
        reportdouble::Clear();
        w = std::make_unique<wordtest::WordSession>();
        ASSERT_HR(S_OK, com::Object<CTavWordAddinObject>::CreateInstance(IID_ITavWordAddinObject,
                                                                          reinterpret_cast<void**>(&addIn)));
        object = static_cast<CTavWordAddinObject*>(addIn.p);
        ASSERT_HR(S_OK, object->OnConnection(w->app().GetInterfacePtr(), ext_cm_AfterStartup, nullptr, &custom));
        ASSERT_TRUE(object->AppEventsSubscribed());
        // What the bars read of the Quick Insert templates as they were set up.
        reportdouble::Calls().clear();
        // The summary-table tests expect the menu at exactly (120, 340), so the cursor is placed
        // there before any click.
        SetCursorPos(120, 340);
    }
    // Disconnects before releasing the add-in, and releases it before the session. Setting object
    // to nullptr matters because the looping tests call this directly and the fixture calls it
    // again afterwards; the second run then skips OnDisconnection.
    void TearDown() override
    {
        if (object) object->OnDisconnection(ext_dm_HostShutdown, &custom);
        object = nullptr;
        addIn.Release();
        w.reset();
        sinktest::Pump();
    }
    _Application* app() const { return w->app().GetInterfacePtr(); }
    // The caret into the first cell of the document's table i.
    void CaretInTable(const _DocumentPtr& doc, long i)
    {
        // Tables and cells are 1-based, so i = 1 is the document's first table. The caret is
        // collapsed at the start of cell (1, 1).
        const long at = doc.GetTables().Item(i).Cell(1, 1).GetRange().GetStart();
        w->app().GetSelection().SetRange(at, at);
    }
    VARIANT_BOOL Click(const _DocumentPtr& doc)
    {
        VARIANT_BOOL cancel = VARIANT_FALSE;
        EXPECT_HR(S_OK, w->test()->RightClick(doc.GetInterfacePtr(), &cancel));
        return cancel;
    }
    VARIANT_BOOL Click() { return Click(w->doc()); }
    // Each opening of the word processor's own menu leaves one "word context menu" entry in the
    // trace, so this counts the clicks that nobody answered.
    size_t WordMenus() const { return Count(w->trace(), u"word context menu"); }
    std::u16string Key(std::u16string_view bookmark, const _DocumentPtr& doc) const
    {
        // Summary tables are filed under "bookmark;path\name". For example, "_stb1" in a document
        // gives "_stb1;" followed by its path, a backslash and its name, so the same bookmark in
        // two documents gives two keys.
        return std::u16string(bookmark) + u";" + doc.GetPath() + u"\\" + doc.GetName();
    }

    // Declared first, so it is destroyed after every other member.
    qeltest::ScopedRegistry registry;
    // Handed to both OnConnection and OnDisconnection, and left null.
    SAFEARRAY* custom = nullptr;
    std::unique_ptr<wordtest::WordSession> w;
    CComPtr<ITavWordAddinObject> addIn;
    // A non-owning pointer into addIn. It is valid only while addIn holds the object.
    CTavWordAddinObject* object = nullptr;
};

TEST_F(RightClicks, ASummaryTableGetsItsObjectItsMenuAndEachChoiceReachesIt)
{
    // choice is the id the scripted menu returns, where 0 means dismissed. calls lists only what
    // follows the Attach that every first click records.
    struct Case {
        const char* name;
        UINT choice;
        Lines calls;         // after the attach
        const char* dialog;  // the word processor's dialog shown and updated, or none
    } cases[] = {
        {"dismissed", 0, {}, nullptr},
        {"borders", 1, {}, "dialog 189"},
        {"table properties", 2, {}, "dialog 828"},
        {"columns", 3, {"CSumTable::EditColumns \"_stb1\""}, nullptr},
        {"update", 4, {"CSumTable::Update, not busy"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A word processor and an add-in of its own for each case.
        TearDown();
        // SetUp clears the report double, so each case's expected calls start empty.
        SetUp();
        w->paragraph(u"Summary").table(2, 3, u"_stb1").paragraph(u"after");
        CaretInTable(w->doc(), 1);
        qeltest::StrictScript script;
        win::ui::MenuRequest shown;
        bool barsBusy = false;
        // Records the request and samples whether the bars are busy while the menu is still open.
        // It then returns the case's choice as the menu's answer.
        script.menu([&](const win::ui::MenuRequest& request) {
            shown = request;
            barsBusy = object->Bars().IsBusy();
            return c.choice;
        });
        // Even a dismissed menu keeps the click, so the cancel flag is set in every case.
        EXPECT_NE(VARIANT_FALSE, Click());
        EXPECT_EQ(0u, WordMenus());
        EXPECT_EQ(0u, script.stepsLeft());

        // The table was not filed before this click, so the first recorded call is its Attach, and
        // any command's call comes after it.
        Lines expected{"CSumTable::Attach \"_stb1\""};
        expected.insert(expected.end(), c.calls.begin(), c.calls.end());
        EXPECT_EQ(expected, reportdouble::Calls());
        const std::u16string trace = w->trace();
        if (c.dialog) {
            // Widens the narrow text one char at a time, which is exact only for ASCII text such
            // as these dialog names.
            const std::u16string dialog(c.dialog, c.dialog + std::char_traits<char>::length(c.dialog));
            EXPECT_EQ(1u, Count(trace, dialog + u" shown"));
            EXPECT_EQ(1u, Count(trace, dialog + u" updated"));
        } else {
            // Columns and Update are answered by the summary table itself, so no word-processor
            // dialog may appear in the trace at all.
            EXPECT_EQ(0u, Count(trace, u"dialog "));
        }
        // The table is filed under its name and its document.
        ASSERT_EQ(1u, object->SumTables().size());
        EXPECT_EQ(Key(u"_stb1", w->doc()), object->SumTables().begin()->first);

        // The menu: four items in order, at the cursor, owned by the hidden window, and the
        // bars disabled while it is open and enabled again after it.
        ASSERT_EQ(4u, shown.items.size());
        const std::u16string texts[] = {u"Borders and Shading...", u"Table Properties...", u"Columns...",
                                        u"Update Values"};
        // The ids 1 to 4 are the choices the cases return, so choice 3 picks "Columns..." and
        // choice 4 picks "Update Values".
        for (UINT i = 0; i < 4; ++i) {
            EXPECT_EQ(i + 1, shown.items[i].id);
            EXPECT_EQ(texts[i], shown.items[i].text);
            EXPECT_FALSE(shown.items[i].grayed);
        }
        EXPECT_EQ(120, shown.point.x);
        EXPECT_EQ(340, shown.point.y);
        // TPM_RETURNCMD makes the menu return the chosen id instead of posting a command message.
        // TPM_RIGHTBUTTON lets the right button pick an item.
        EXPECT_EQ(static_cast<UINT>(TPM_RETURNCMD | TPM_RIGHTBUTTON), shown.flags);
        ASSERT_NE(nullptr, object->HiddenWindowIfMade());
        EXPECT_EQ(object->HiddenWindowIfMade(), shown.owner);
        EXPECT_FALSE(IsWindowVisible(shown.owner));
        EXPECT_TRUE(barsBusy);
        EXPECT_FALSE(object->Bars().IsBusy());
    }
}

TEST_F(RightClicks, TheNextClickFindsTheFiledTableAndABusyAddInStillAnswers)
{
    w->paragraph(u"Summary").table(2, 3, u"_stb7");
    CaretInTable(w->doc(), 1);
    qeltest::StrictScript script;
    // The first click dismisses the menu and the second picks Update, so only the second click
    // records a call besides the Attach.
    script.menu(0u).menu(4u);
    EXPECT_NE(VARIANT_FALSE, Click());
    // While the add-in is busy it still answers, and the flag reaches Update as "busy".
    object->SetBusy(true);
    EXPECT_NE(VARIANT_FALSE, Click());
    object->SetBusy(false);
    EXPECT_EQ((Lines{"CSumTable::Attach \"_stb7\"", "CSumTable::Update, busy"}), reportdouble::Calls());
    EXPECT_EQ(1u, object->SumTables().size());
    EXPECT_EQ(0u, WordMenus());
}

TEST_F(RightClicks, ATableFiledBeforeIsUsedAsItIsAndAnEmptyEntryOnlyCancels)
{
    w->paragraph(u"Summary").table(2, 3, u"_stb0").paragraph().table(1, 2, u"_stb1");
    // A table filed beforehand is used as it is: the expected calls show no Attach for it.
    object->SumTables()[Key(u"_stb0", w->doc())] = std::make_unique<CSumTable>();
    // An entry with no table still takes the click, but it shows no menu and records nothing. The
    // script has only the one step used for _stb0.
    object->SumTables()[Key(u"_stb1", w->doc())] = nullptr;
    qeltest::StrictScript script;
    script.menu(3u);
    CaretInTable(w->doc(), 1);
    EXPECT_NE(VARIANT_FALSE, Click());
    CaretInTable(w->doc(), 2);
    EXPECT_NE(VARIANT_FALSE, Click());
    EXPECT_EQ((Lines{"CSumTable::EditColumns \"_stb0\""}), reportdouble::Calls());
    EXPECT_EQ(0u, script.stepsLeft());
    EXPECT_EQ(0u, WordMenus());
}

TEST_F(RightClicks, ATableTheSummaryTableCommandFiledIsFoundAtOnce)
{
    w->paragraph(u"Summary").table(2, 3, u"_stb0");
    reportdouble::SetSumTableKey(Key(u"_stb0", w->doc()));
    // The command files its table under the key handed to the double and records "Create 0". The
    // click then finds that table at once, with no Attach.
    object->ExecCommand(tavaddin::CMD_SUMTABLE);
    ASSERT_EQ(1u, object->SumTables().size());
    CaretInTable(w->doc(), 1);
    qeltest::StrictScript script;
    script.menu(4u);
    EXPECT_NE(VARIANT_FALSE, Click());
    EXPECT_EQ((Lines{"CSumTable::Create 0", "CSumTable::Update, not busy"}), reportdouble::Calls());
    EXPECT_EQ(1u, object->SumTables().size());
}

TEST_F(RightClicks, TheSameNameInTwoDocumentsGivesTwoTables)
{
    w->paragraph(u"one").table(2, 2, u"_stb0");
    CaretInTable(w->doc(), 1);
    qeltest::StrictScript script;
    script.menu(0u).menu(0u);
    EXPECT_NE(VARIANT_FALSE, Click());

    _DocumentPtr second = w->newDocument();
    // Puts a 2×2 table at the very start of the new document, so the caret can be placed in its
    // first cell.
    TablePtr table = second.GetTables().Add(second.Range(CComVariant(0), CComVariant(0)), 2, 2);
    // The second table carries the same bookmark name as the first, but the key includes the
    // document's path and name.
    table.GetRange().GetBookmarks().Add(u"_stb0");
    CaretInTable(second, 1);
    EXPECT_NE(VARIANT_FALSE, Click(second));

    ASSERT_EQ(2u, object->SumTables().size());
    EXPECT_EQ(1u, object->SumTables().count(Key(u"_stb0", w->doc())));
    EXPECT_EQ(1u, object->SumTables().count(Key(u"_stb0", second)));
    EXPECT_EQ((Lines{"CSumTable::Attach \"_stb0\"", "CSumTable::Attach \"_stb0\""}), reportdouble::Calls());
}

TEST_F(RightClicks, SeveralSummaryTableNamesOnOneTableAreAnsweredInBookmarkOrder)
{
    w->paragraph(u"Summary").table(2, 3, u"_stb2");
    TablePtr table = w->doc().GetTables().Item(1);
    // _stb1 is added after _stb2, yet it is answered first. Each name gets its own menu, which is
    // why two menu steps are scripted.
    table.GetRange().GetBookmarks().Add(u"_stb1");
    CaretInTable(w->doc(), 1);
    qeltest::StrictScript script;
    script.menu(3u).menu(3u);
    EXPECT_NE(VARIANT_FALSE, Click());
    // Both cover the same range: the order is by name.
    EXPECT_EQ((Lines{"CSumTable::Attach \"_stb1\"", "CSumTable::EditColumns \"_stb1\"", "CSumTable::Attach \"_stb2\"",
                     "CSumTable::EditColumns \"_stb2\""}),
              reportdouble::Calls());
}

TEST_F(RightClicks, OutsideTheAddInsTablesAndFieldsTheWordProcessorsMenuOpens)
{
    // Plain text, a plain table, a table of another name, and a field's result.
    w->paragraph(u"text").table(2, 2).paragraph().table(2, 2, u"_other").paragraph(u"x").field(u"DOCVARIABLE v", u"res");
    // A strict script with no steps means the add-in may not show its menu on any of the four
    // clicks.
    qeltest::StrictScript script;
    // Position 1 lies inside the "text" paragraph, away from any table or field.
    w->app().GetSelection().SetRange(1, 1);
    EXPECT_EQ(VARIANT_FALSE, Click());
    CaretInTable(w->doc(), 1);
    EXPECT_EQ(VARIANT_FALSE, Click());
    CaretInTable(w->doc(), 2);
    EXPECT_EQ(VARIANT_FALSE, Click());
    // A field's result offered to no viewer: nobody answers.
    const long result = w->doc().GetFields().Item(1).GetResult().GetStart();
    w->app().GetSelection().SetRange(result, result + 1);
    EXPECT_EQ(VARIANT_FALSE, Click());
    // One word-processor menu for each of the four clicks: plain text, unnamed table, "_other"
    // table and field result.
    EXPECT_EQ(4u, WordMenus());
    EXPECT_TRUE(reportdouble::Calls().empty());
    EXPECT_TRUE(object->SumTables().empty());
    // The hidden window is made at the first click, and stays hidden.
    ASSERT_NE(nullptr, object->HiddenWindowIfMade());
    EXPECT_FALSE(IsWindowVisible(object->HiddenWindowIfMade()));
}

TEST_F(RightClicks, AListEmptiedWhileTheMenuIsOpenTakesNoAction)
{
    w->paragraph(u"Summary").table(2, 3, u"_stb1");
    CaretInTable(w->doc(), 1);
    qeltest::StrictScript script;
    // The document is saved from another window while the menu is open.
    script.menu([&](const win::ui::MenuRequest&) {
        // Emptying the list destroys the table while its menu is open, which the double records as
        // "~CSumTable". The returned Update choice then reaches nothing.
        object->ClearSumTables();
        return 4u;
    });
    EXPECT_NE(VARIANT_FALSE, Click());
    EXPECT_EQ((Lines{"CSumTable::Attach \"_stb1\"", "~CSumTable"}), reportdouble::Calls());
    EXPECT_EQ(0u, WordMenus());
}

TEST_F(RightClicks, AFailingCallEndsTheAnswerWithTheCancelSetSoFar)
{
    struct Case {
        const char16_t* member;
        long after;
        bool cancelled;
        Lines calls;
    } cases[] = {
        // Before anything was answered: the word processor's menu opens.
        {u"Selection.Information", 0, false, {}},
        {u"Bookmarks.Item", 0, false, {}},
        // After the summary table's menu: the field walk fails, the click stays ours.
        {u"Selection.Range", 0, true, {"CSumTable::Attach \"_stb1\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(win::WideToUtf8(c.member));
        TearDown();
        SetUp();
        w->paragraph(u"Summary").table(2, 3, u"_stb1").paragraph().field(u"DOCVARIABLE v", u"res");
        CaretInTable(w->doc(), 1);
        // A plain script is used because, in the first two cases, the failure comes before any
        // menu, leaving the menu step unused.
        win::ui::Script script;
        script.menu(0u);
        // The named member fails with E_FAIL once `after` calls to it have succeeded; here that is
        // its very first call.
        ASSERT_HR(S_OK, w->test()->FailNextCall(CComBSTR(reinterpret_cast<const OLECHAR*>(c.member)), c.after, E_FAIL));
        // The click is cancelled exactly when the summary table's menu was answered before the
        // failure. Otherwise the word processor opens its own menu.
        EXPECT_EQ(c.cancelled, Click() != VARIANT_FALSE);
        EXPECT_EQ(c.cancelled ? 0u : 1u, WordMenus());
        EXPECT_EQ(c.calls, reportdouble::Calls());
        // A failure partway through must not leave the bars disabled.
        EXPECT_FALSE(object->Bars().IsBusy());
    }
}

TEST_F(RightClicks, AClickAControlPassesToTheDocumentsWindowIsAnsweredAsAClickInTheText)
{
    // A control that leaves the right button alone passes the click to the document's
    // window as a context-menu request; the summary table at the caret answers it.
    w->paragraph(u"Summary").table(2, 2, u"_stb3");
    CaretInTable(w->doc(), 1);
    qeltest::StrictScript script;
    script.menu(0u);
    // Sent rather than posted, so the click is fully answered before the calls are checked. The
    // point (10, 10) packs into lParam.
    SendMessageW(static_cast<word::DocObj*>(w->doc().GetInterfacePtr())->window(), WM_CONTEXTMENU, 0,
                 MAKELPARAM(10, 10));
    EXPECT_EQ((Lines{"CSumTable::Attach \"_stb3\""}), reportdouble::Calls());
    EXPECT_EQ(0u, WordMenus());
}

// Reads the digits after "_Tb" up to the first non-digit. "_Tb0012" gives 12 and "_Tb12_3" gives
// 12. No digits, or another prefix, gives 0. Values past 2147483647 stop at that maximum of LONG.
TEST(RightClickMenu, TheNumberBehindTheResultTableMark)
{
    const struct {
        std::u16string_view name;
        LONG id;
    } cases[] = {
        {u"_Tb", 0},
        {u"_Tb12", 12},
        {u"_Tb0012", 12},
        {u"_Tb12_3", 12},
        {u"_Tbx5", 0},
        {u"_Tb2147483647", 2147483647},
        {u"_Tb2147483648", 2147483647},
        {u"_Tb99999999999999999999999", 2147483647},
        {u"_stb4", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.id, tavaddin::TableIdOfBookmark(c.name)) << win::WideToUtf8(std::u16string(c.name));
}

TEST(RightClickMenu, AMenuWithoutTextsStillHasItsFourCommands)
{
    win::ui::Script script;
    win::ui::MenuRequest shown;
    script.menu([&](const win::ui::MenuRequest& request) {
        shown = request;
        return 2u;
    });
    // With no owner and no texts, the menu still offers ids 1 to 4 with empty texts. It returns
    // the scripted choice 2.
    EXPECT_EQ(2, tavaddin::ShowSumTableMenu(nullptr, POINT{3, 4}, nullptr));
    ASSERT_EQ(4u, shown.items.size());
    for (UINT i = 0; i < 4; ++i) {
        EXPECT_EQ(i + 1, shown.items[i].id);
        EXPECT_EQ(u"", shown.items[i].text);
    }
    // An empty failure list means the script met no UI it did not expect.
    EXPECT_TRUE(script.failures().empty());
}

// --- the viewers' result tables and fields --------------------------------------------------

bool Register(const char* module)
{
    // Registers the module from the binaries directory silently. Only an exit code of 0 counts as
    // success.
    return qeltest::RunProgram("regsvr32", {"/s", (qeltest::BinDir() / module).string()}) == 0;
}

// The ProgID the document builder inserts as each viewer control.
constexpr const char16_t* kViewer = u"QelGraphics.QelIRViewer.1";

class ResultRightClicks : public RightClicks {
protected:
    void SetUp() override
    {
        // Into the test's own registry.
        for (const char* server : {"QELSDK.so", "QelIRDlgMgr.so", "QelTables.so", "QelGraphics.so"})
            ASSERT_TRUE(Register(server)) << server;
        RightClicks::SetUp();
        // The viewer controls added later must be active in the document for the tests to reach
        // them.
        ASSERT_HR(S_OK, static_cast<word::DocObj*>(w->doc().GetInterfacePtr())->displayControls());
    }
    void TearDown() override
    {
        // Drops the rig and every viewer reference, and takes the shapes out of in-place
        // activation, before disconnecting. That way no reference to a control outlives the word
        // processor that hosts it.
        rig.reset();
        viewers.clear();
        if (w) {
            const InlineShapesPtr shapes = w->doc().GetInlineShapes();
            for (long i = 1; i <= shapes.GetCount(); ++i) word::SetShapeInPlace(shapes.Item(i).GetInterfacePtr(), false);
        }
        if (object) object->OnDisconnection(ext_dm_HostShutdown, &custom);
        object = nullptr;
        addIn.Release();
        if (w) {
            // Quits without saving, so closing the document raises no save prompt.
            CComVariant save(static_cast<int>(wdDoNotSaveChanges));
            EXPECT_HR(S_OK, w->app()->Quit(&save, nullptr, nullptr));
        }
        w.reset();
        sinktest::Pump();
    }
    // A viewer appended to the document, connected to the add-in.
    CComPtr<IQelIRViewer3> AddViewer()
    {
        w->paragraph(u"Viewer").control(kViewer).paragraph();
        const InlineShapesPtr shapes = w->doc().GetInlineShapes();
        // The shape just appended is the last one, and its OLE object is the viewer control.
        CComPtr<IDispatch> control = shapes.Item(shapes.GetCount()).GetOLEFormat().GetObject();
        // The query yields null if the control lacks this interface, which the tests then assert
        // against.
        CComQIPtr<IQelIRViewer3> viewer{static_cast<IUnknown*>(control.p)};
        // Kept here so TearDown can release every viewer before quitting.
        viewers.emplace_back(viewer.p);
        return CComPtr<IQelIRViewer3>(viewer.p);
    }
    static CComPtr<IQelTableManager3> TablesOf(IQelIRViewer3* viewer)
    {
        CComPtr<IUnknown> manager;
        // The table manager comes back as IUnknown and is queried for IQelTableManager3. The
        // result is null if that interface is missing.
        EXPECT_HR(S_OK, viewer->get_IQelTableMgr(&manager));
        CComQIPtr<IQelTableManager3> tables{manager.p};
        return CComPtr<IQelTableManager3>(tables.p);
    }
    // The caret to the start of the range a hidden bookmark covers.
    void CaretInBookmark(const std::u16string& name)
    {
        BookmarksPtr marks = w->doc().GetBookmarks();
        // Result-table marks are hidden bookmarks, so hidden ones must be shown for Item to find
        // them by name.
        marks.PutShowHidden(VARIANT_TRUE);
        const long at = marks.Item(TextArg(name)).GetRange().GetStart();
        w->app().GetSelection().SetRange(at, at);
    }
    // One before the document's length, which keeps the caret ahead of the final paragraph mark.
    void CaretAtEnd() { w->app().GetSelection().SetRange(w->length() - 1, w->length() - 1); }
    static SHORT Dirty(IQelIRViewer3* viewer)
    {
        // Starts at -1, so a failed read cannot pass for a clean (0) or changed (1) viewer.
        SHORT dirty = -1;
        EXPECT_HR(S_OK, viewer->get_QelDirty(&dirty));
        return dirty;
    }

    std::vector<CComPtr<IQelIRViewer3>> viewers;
    std::unique_ptr<tablestest::TablesRig> rig;
};

TEST_F(ResultRightClicks, AResultTableOfTheSecondViewerIsClaimedByItsManagerAndMarksItsViewerChanged)
{
    CComPtr<IQelIRViewer3> first = AddViewer();
    CComPtr<IQelIRViewer3> second = AddViewer();
    ASSERT_TRUE(first && second);
    // Each connected viewer is filed with its own sink, one per viewer.
    ASSERT_EQ(2u, object->ViewerSinks().filed.size());
    CComPtr<IUnknown> sdk;
    ASSERT_HR(S_OK, second->get_IQelImage(&sdk));
    rig = std::make_unique<tablestest::TablesRig>(sdk.p);
    rig->AddSpot(5, 4);
    CaretAtEnd();
    LONG tableId = 0;
    // Inserts a result table of the second viewer's spots at the caret and returns its id. That id
    // names the table's "_Tb" bookmark.
    ASSERT_HR(S_OK, TablesOf(second)->AddWordTable(second, &tableId));
    // Both viewers are marked clean, so any change seen after the click comes from the click
    // itself.
    ASSERT_HR(S_OK, first->put_QelDirty(0));
    ASSERT_HR(S_OK, second->put_QelDirty(0));

    // With an id of 3, for example, the caret goes to the start of "_Tb3".
    CaretInBookmark(u"_Tb" + win::Utf8ToWide(std::to_string(tableId)));
    qeltest::StrictScript script;
    int menus = 0;
    script.menu([&](const win::ui::MenuRequest&) {
        ++menus;
        return 0u;
    });
    // Dismissed, the manager's menu still takes the click.
    EXPECT_NE(VARIANT_FALSE, Click());
    EXPECT_EQ(1, menus);
    EXPECT_EQ(0u, WordMenus());
    EXPECT_EQ(1, Dirty(second));
    EXPECT_EQ(0, Dirty(first));
    EXPECT_TRUE(reportdouble::Calls().empty());
}

TEST_F(ResultRightClicks, AResultTableMarkNoManagerKnowsLeavesTheClickToTheWordProcessor)
{
    CComPtr<IQelIRViewer3> viewer = AddViewer();
    ASSERT_TRUE(viewer);
    ASSERT_HR(S_OK, viewer->put_QelDirty(0));
    // A bare mark (table 0) and a number of no table.
    w->table(2, 2, u"_Tb").paragraph().table(2, 2, u"_Tb424242");
    qeltest::StrictScript script;
    CaretInTable(w->doc(), 1);
    EXPECT_EQ(VARIANT_FALSE, Click());
    CaretInTable(w->doc(), 2);
    EXPECT_EQ(VARIANT_FALSE, Click());
    EXPECT_EQ(2u, WordMenus());
    EXPECT_EQ(0, Dirty(viewer));
}

TEST_F(ResultRightClicks, AResultFieldIsClaimedInsideItsResultOnly)
{
    CComPtr<IQelIRViewer3> viewer = AddViewer();
    ASSERT_TRUE(viewer);
    CComPtr<IUnknown> sdk;
    ASSERT_HR(S_OK, viewer->get_IQelImage(&sdk));
    rig = std::make_unique<tablestest::TablesRig>(sdk.p);
    rig->AddSpot(5, 4);
    // A field of another kind first, so that the walk goes on through Next.
    w->field(u"DOCVARIABLE other", u"x").paragraph(u"values: ");
    CaretAtEnd();
    LONG fieldId = 0;
    {
        // The field's contents dialog: the image's first value.
        constexpr WORD kFieldContentsDialog = 202;
        constexpr int kObjects = 205, kValues = 206, kImageObject = 0;
        qeltest::StrictScript contents;
        // Picks the first object, which is the image, and its first value, then confirms. That
        // lets AddWordField finish without user input.
        contents.dialog(kFieldContentsDialog, [](win::ui::Dialog& d) {
            d.select(kObjects, kImageObject);
            d.select(kValues, 0);
            d.click(IDOK);
        });
        ASSERT_HR(S_OK, TablesOf(viewer)->AddWordField(viewer, &fieldId));
    }
    // The DOCVARIABLE field and the new result field: the viewer's field is the second one.
    ASSERT_EQ(2, w->doc().GetFields().GetCount());
    ASSERT_HR(S_OK, viewer->put_QelDirty(0));
    const RangePtr result = w->doc().GetFields().Item(2).GetResult();
    const long start = result.GetStart(), end = result.GetEnd();
    // The result must be at least two characters long, so that a selection from start + 1 to end
    // is non-empty and lies inside it.
    ASSERT_LT(start + 1, end);

    qeltest::StrictScript script;
    script.menu(0u);
    // The selection lies strictly inside the field's result, so the viewer's manager claims the
    // click.
    w->app().GetSelection().SetRange(start + 1, end);
    EXPECT_NE(VARIANT_FALSE, Click());
    EXPECT_EQ(1, Dirty(viewer));
    EXPECT_EQ(0u, WordMenus());

    // Reaching past the result: the word processor's menu.
    ASSERT_HR(S_OK, viewer->put_QelDirty(0));
    // The selection reaches one character past each end of the result, so nobody claims it and the
    // word processor answers.
    w->app().GetSelection().SetRange(start, end + 1);
    EXPECT_EQ(VARIANT_FALSE, Click());
    EXPECT_EQ(0, Dirty(viewer));
    EXPECT_EQ(1u, WordMenus());
    // The single scripted menu was used by the inside click. The outside click showed no add-in
    // menu.
    EXPECT_EQ(0u, script.stepsLeft());
}

}  // namespace
