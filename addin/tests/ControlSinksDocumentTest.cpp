// The add-in's sinks on the real display controls in documents of the word processor's
// stand-in: the add-in object stands in the running object table, so every control whose
// window is made reports itself and is connected. Copies through the clipboard, focus by
// clicks, deletions, a hidden document's windowless viewer, and the bars that follow the
// focus and the viewer's draw tool.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "QelGraphics.h"
#include "QelTables.h"
#include "TablesRig.h"
#include "TavWordAddinObject.h"
#include "WordSession.h"
#include "com/atl.h"
#include "om/Objects.h"
#include "random/RandomId.h"
#include "SinkTestSupport.h"
#include "testing/support.h"
#include "win/window.h"
#include "word/wrappers.h"

using namespace AddInDesignerObjects;
using namespace Word;
using namespace Office;

namespace {

using sinktest::Connections;
using sinktest::Pump;
// Drives the add-in against real display controls placed in a document, then checks its sink books
// after copies, clicks, deletions and disconnection. Each book has filed sinks keyed by control
// identifier and pending sinks that wait for their release message. The fixture registers the
// controls' servers once per suite and opens a session with display controls on. It then creates
// the add-in and connects it as after startup. Teardown disconnects the add-in, takes every
// control out of in-place mode, quits without saving and pumps messages.
constexpr const char16_t* kViewer = u"QelGraphics.QelIRViewer.1";
constexpr const char16_t* kProfile = u"QelGraphics.QelProfile.1";
constexpr const char16_t* kHistogram = u"QelGraphics.QelHistogram.1";
constexpr const char16_t* kPhoto = u"QelGraphics.QelPhoto.1";

// Runs regsvr32 silently on the module from the binary directory; only an exit code of zero counts
// as success.
bool Register(const char* module)
{
    return qeltest::RunProgram("regsvr32", {"/s", (qeltest::BinDir() / module).string()}) == 0;
}

// Queries the shape's OLE object for I; the pointer comes back empty when the object lacks that
// interface, which the tests check with ASSERT_TRUE before using it.
template <class I>
CComPtr<I> ControlOf(const InlineShapePtr& shape)
{
    CComPtr<IDispatch> object = shape.GetOLEFormat().GetObject();
    CComQIPtr<I> control{static_cast<IUnknown*>(object.p)};
    return CComPtr<I>(control.p);
}

// Returns 0 when the call fails; EXPECT_HR records the failure without stopping the test.
LONG ViewerId(IQelIRViewer3* viewer)
{
    LONG id = 0;
    EXPECT_HR(S_OK, viewer->get_IRIdentifier(&id));
    return id;
}

// The manager comes back as a plain IUnknown and is narrowed to the version-3 interface that the
// table calls below need.
CComPtr<IQelTableManager3> TablesOf(IQelIRViewer3* viewer)
{
    CComPtr<IUnknown> manager;
    EXPECT_HR(S_OK, viewer->get_IQelTableMgr(&manager));
    CComQIPtr<IQelTableManager3> tables{manager.p};
    return CComPtr<IQelTableManager3>(tables.p);
}

// Starts at -1, so a call that leaves the count unset is not mistaken for a manager with no
// tables.
LONG TableCount(IQelIRViewer3* viewer)
{
    LONG n = -1;
    EXPECT_HR(S_OK, TablesOf(viewer)->GetNumOfTables(&n));
    return n;
}

class ControlsInDocument : public ::testing::Test {
protected:
    // Runs once for the whole suite; the && chain stops at the first module that fails, leaving
    // registered_ false and skipping the remaining modules.
    static void SetUpTestSuite()
    {
        registered_ = Register("QELSDK.so") && Register("QelIRDlgMgr.so") && Register("QelTables.so") &&
                      Register("QelGraphics.so");
    }
    void SetUp() override
    {
        // Every test stops here when registration failed, instead of failing later inside COM
        // calls on controls that cannot be made.
        ASSERT_TRUE(registered_) << "regsvr32 could not register the controls' servers";
        w = std::make_unique<wordtest::WordSession>();
        // Runs before the add-in connects, so every control the tests insert afterwards is made
        // with the document's display controls turned on.
        ASSERT_HR(S_OK, static_cast<word::DocObj*>(w->doc().GetInterfacePtr())->displayControls());
        ASSERT_HR(S_OK, com::Object<CTavWordAddinObject>::CreateInstance(IID_ITavWordAddinObject,
                                                                          reinterpret_cast<void**>(&addIn)));
        object = static_cast<CTavWordAddinObject*>(addIn.p);
        // Connected as after startup, with the same custom array that TearDown hands to
        // OnDisconnection; IsRegisteredActive must hold, because the tests rely on controls
        // finding the add-in when their windows are made.
        ASSERT_HR(S_OK, object->OnConnection(w->app().GetInterfacePtr(), ext_cm_AfterStartup, nullptr, &custom));
        ASSERT_TRUE(object->IsRegisteredActive());
    }
    void TearDown() override
    {
        // Teardown undoes SetUp in reverse: the rig built on a viewer's image object, then the
        // add-in's connection, then the add-in's last reference, and only then the session.
        rig.reset();
        // object is null when SetUp stopped before the add-in was created, so it is disconnected
        // only if it exists.
        if (object) object->OnDisconnection(ext_dm_HostShutdown, &custom);
        object = nullptr;
        addIn.Release();
        // The controls' windows go before the session does, with what they made for them.
        if (w) {
            const InlineShapesPtr shapes = doc().GetInlineShapes();
            // Inline shapes are numbered from 1, so the loop runs from 1 through the count
            // inclusive.
            for (long i = 1; i <= shapes.GetCount(); ++i) word::SetShapeInPlace(shapes.Item(i).GetInterfacePtr(), false);
            // The table managers may have put the application into the running object
            // table; quitting takes it out again.
            CComVariant save(static_cast<int>(wdDoNotSaveChanges));
            // wdDoNotSaveChanges makes Quit discard the test document rather than save it.
            EXPECT_HR(S_OK, w->app()->Quit(&save, nullptr, nullptr));
        }
        w.reset();
        // Delivers whatever teardown left in the message queue, so it cannot reach the next test.
        Pump();
    }
    _DocumentPtr doc() const { return w->doc(); }
    InlineShapePtr shape(long i) const { return doc().GetInlineShapes().Item(i); }
    // Counts only filed viewer sinks; sinks of destroyed viewers still waiting for their message
    // sit in pending and are not counted.
    size_t filedViewers() const { return object->ViewerSinks().filed.size(); }
    // filed is keyed by identifier, so the count is 0 or 1.
    bool viewerFiled(LONG id) const { return object->ViewerSinks().filed.count(id) == 1; }
    // The whole main story copied and pasted at its end.
    void CopyAllToTheEnd()
    {
        doc().GetContent().Copy();
        // end is one before the story's length, the position ahead of its final paragraph mark.
        // Pasting there appends a copy of every control after the originals, so the originals keep
        // their shape numbers. For example, one viewer at shape 1 gets its copy at shape 2.
        const long end = w->length() - 1;
        doc().Range(CComVariant(static_cast<int>(end)), CComVariant(static_cast<int>(end))).Paste();
    }

    // Shared across the suite as an inline static; written once in SetUpTestSuite and read in
    // every SetUp.
    static inline bool registered_ = false;
    SAFEARRAY* custom = nullptr;
    std::unique_ptr<wordtest::WordSession> w;
    CComPtr<ITavWordAddinObject> addIn;
    CTavWordAddinObject* object = nullptr;
    // Created only by tests that need spots or tables on a viewer's image; TearDown resets it
    // first.
    std::unique_ptr<tablestest::TablesRig> rig;
};

TEST_F(ControlsInDocument, AnInsertedControlOfEachKindIsConnectedAsItsWindowIsMade)
{
    // One control of each kind in one paragraph. The viewer is found in its book by its own
    // identifier, the other kinds only by their book holding one sink. Connections counts the
    // advise connections on a control's event point, so 1 means the add-in's sink alone.
    w->paragraph(u"Report").control(kViewer).control(kProfile).control(kHistogram).control(kPhoto);
    CComPtr<IQelIRViewer3> viewer = ControlOf<IQelIRViewer3>(shape(1));
    ASSERT_TRUE(viewer);
    EXPECT_TRUE(viewerFiled(ViewerId(viewer)));
    EXPECT_EQ(1u, object->ProfileSinks().filed.size());
    EXPECT_EQ(1u, object->HistogramSinks().filed.size());
    EXPECT_EQ(1u, object->PhotoSinks().filed.size());
    EXPECT_EQ(1, Connections(viewer, IID__IQelIRViewerEvents));
    EXPECT_EQ(1, Connections(ControlOf<IQelPhoto3>(shape(4)), IID__IQelPhotoEvents));
}

TEST_F(ControlsInDocument, ACopiedViewerDrawsANewIdentifierAndDropsTheTablesTheFirstKeeps)
{
    w->paragraph(u"Report").control(kViewer).paragraph(u"after");
    CComPtr<IQelIRViewer3> first = ControlOf<IQelIRViewer3>(shape(1));
    ASSERT_TRUE(first);
    CComPtr<IUnknown> sdk;
    ASSERT_HR(S_OK, first->get_IQelImage(&sdk));
    // The rig works on the viewer's image object and adds one spot, which the table below is built
    // from.
    rig = std::make_unique<tablestest::TablesRig>(sdk.p);
    rig->AddSpot(5, 4);
    // Collapses the selection to the last position of the story before the table is added.
    w->app().GetSelection().SetRange(w->length() - 1, w->length() - 1);
    LONG table = 0;
    ASSERT_HR(S_OK, TablesOf(first)->AddWordTable(first, &table));
    ASSERT_EQ(1, TableCount(first));
    const LONG firstId = ViewerId(first);

    // Pasted while the add-in is busy, the copy is not connected: it carries the tables.
    object->SetBusy(true);
    // The busy flag is set around this paste only, so the second paste below goes through the
    // normal connection path.
    CopyAllToTheEnd();
    object->SetBusy(false);
    const long copies = doc().GetInlineShapes().GetCount();
    ASSERT_EQ(2, copies);
    CComPtr<IQelIRViewer3> unconnected = ControlOf<IQelIRViewer3>(shape(2));
    // While busy, the copy keeps the first viewer's identifier and its one table.
    EXPECT_EQ(firstId, ViewerId(unconnected));
    EXPECT_EQ(1, TableCount(unconnected));

    // Pasted for real: a new identifier, its tables dropped, the first keeps its own.
    CopyAllToTheEnd();
    // The second paste copies both shapes, so shapes 3 and 4 are copies of shapes 1 and 2, and
    // shape 3 is the copy of the connected first viewer.
    ASSERT_EQ(4, doc().GetInlineShapes().GetCount());
    CComPtr<IQelIRViewer3> copy = ControlOf<IQelIRViewer3>(shape(3));
    const LONG copyId = ViewerId(copy);
    EXPECT_NE(firstId, copyId);
    // Both identifiers are filed: the copy under its new draw, the first under its own.
    EXPECT_TRUE(viewerFiled(copyId));
    EXPECT_TRUE(viewerFiled(firstId));
    EXPECT_EQ(0, TableCount(copy));
    EXPECT_EQ(1, TableCount(first));
    EXPECT_EQ(firstId, ViewerId(first));
}

TEST_F(ControlsInDocument, AProfileCopiedWithItsViewerFollowsNoViewer)
{
    w->paragraph(u"Report").control(kViewer).control(kProfile).paragraph(u"after");
    CComPtr<IQelIRViewer3> viewer = ControlOf<IQelIRViewer3>(shape(1));
    CComPtr<IQelProfile3> profile = ControlOf<IQelProfile3>(shape(2));
    ASSERT_TRUE(viewer && profile);
    ASSERT_HR(S_OK, profile->put_IRIdentifier(ViewerId(viewer)));
    ASSERT_HR(S_OK, profile->SetIRViewer(viewer));
    // Read after the profile joined the viewer, so the later check shows that pasting the copy
    // added no client to the original viewer.
    const int viewerClients = Connections(viewer, IID__IQelIRViewerEvents);
    LONG profileId = 0;
    ASSERT_HR(S_OK, profile->get_Identifier(&profileId));

    // Seeding, taking three draws and seeding again with the same value makes the connection
    // repeat those draws. The copy's identifier is therefore predicted as (a + b) | (c << 16).
    qel::SeedRandomId(77);
    const DWORD a = qel::DrawRandom15(), b = qel::DrawRandom15(), c = qel::DrawRandom15();
    qel::SeedRandomId(77);
    CopyAllToTheEnd();
    ASSERT_EQ(4, doc().GetInlineShapes().GetCount());
    CComPtr<IQelIRViewer3> viewerCopy = ControlOf<IQelIRViewer3>(shape(3));
    CComPtr<IQelProfile3> profileCopy = ControlOf<IQelProfile3>(shape(4));
    LONG value = -1;
    ASSERT_HR(S_OK, profileCopy->get_IRIdentifier(&value));
    // An IR identifier of 0 means the copied profile follows no viewer.
    EXPECT_EQ(0, value);
    ASSERT_HR(S_OK, profileCopy->get_Identifier(&value));
    EXPECT_EQ(static_cast<LONG>((a + b) | (c << 16)), value);
    // Two profile sinks: the original under its identifier and the copy under the drawn one.
    EXPECT_EQ(2u, object->ProfileSinks().filed.size());
    // Neither viewer got another client; the original profile still follows its viewer.
    EXPECT_EQ(viewerClients, Connections(viewer, IID__IQelIRViewerEvents));
    EXPECT_EQ(1, Connections(viewerCopy, IID__IQelIRViewerEvents));
    ASSERT_HR(S_OK, profile->get_IRIdentifier(&value));
    EXPECT_EQ(ViewerId(viewer), value);
}

TEST_F(ControlsInDocument, AProfileConnectedBeforeItsViewerJoinsItWhenTheViewerConnects)
{
    // The viewer is inserted while busy, so it is never connected and no viewer sink is filed.
    object->SetBusy(true);
    w->paragraph(u"Report").control(kViewer);
    object->SetBusy(false);
    CComPtr<IQelIRViewer3> viewer = ControlOf<IQelIRViewer3>(shape(1));
    ASSERT_EQ(0u, filedViewers());
    w->control(kProfile);
    CComPtr<IQelProfile3> profile = ControlOf<IQelProfile3>(shape(2));
    ASSERT_EQ(1u, object->ProfileSinks().filed.size());
    ASSERT_HR(S_OK, profile->put_IRIdentifier(ViewerId(viewer)));
    // The profile carries the viewer's identifier but was filed before any viewer existed, so
    // nothing has joined the viewer yet.
    EXPECT_EQ(0, Connections(viewer, IID__IQelIRViewerEvents));

    // As a relinking connects it: the add-in's sink and the profile now hear the viewer.
    object->ConnectIRViewer(viewer);
    EXPECT_TRUE(viewerFiled(ViewerId(viewer)));
    // Two clients: the add-in's viewer sink and the profile that joined when its viewer was
    // connected.
    EXPECT_EQ(2, Connections(viewer, IID__IQelIRViewerEvents));
}

TEST_F(ControlsInDocument, ClicksMoveTheActiveViewerAndTheBarsFollow)
{
    w->paragraph(u"Report").control(kViewer).control(kViewer).control(kProfile);
    CComPtr<IQelIRViewer3> one = ControlOf<IQelIRViewer3>(shape(1));
    CComPtr<IQelIRViewer3> two = ControlOf<IQelIRViewer3>(shape(2));
    // The test interface simulates clicks that move the focus to a control or into the document
    // text.
    IWordStandInTest* test = w->test();

    ASSERT_HR(S_OK, test->FocusControl(shape(1).GetInterfacePtr()));
    EXPECT_EQ(one.p, object->ActiveViewer());
    EXPECT_EQ(BS_VIEWER_FOCUS, object->Bars().Toolbar().LastBarState());
    // The first loses the focus before the second gains it.
    ASSERT_HR(S_OK, test->FocusControl(shape(2).GetInterfacePtr()));
    EXPECT_EQ(two.p, object->ActiveViewer());
    EXPECT_EQ(BS_VIEWER_FOCUS, object->Bars().Toolbar().LastBarState());
    ASSERT_HR(S_OK, test->FocusControl(shape(3).GetInterfacePtr()));
    // Focus on the profile leaves no active viewer and sets the control-focus bar state.
    EXPECT_EQ(nullptr, object->ActiveViewer());
    EXPECT_NE(nullptr, object->ActiveProfile());
    EXPECT_EQ(BS_CONTROL_FOCUS, object->Bars().Toolbar().LastBarState());
    // A click in the text at position 0 clears the active profile and returns the bars to the
    // document state.
    ASSERT_HR(S_OK, test->FocusText(doc().GetInterfacePtr(), 0));
    EXPECT_EQ(nullptr, object->ActiveProfile());
    EXPECT_EQ(BS_DOCUMENT, object->Bars().Toolbar().LastBarState());

    // While busy the clicks change nothing.
    object->SetBusy(true);
    ASSERT_HR(S_OK, test->FocusControl(shape(1).GetInterfacePtr()));
    // The active viewer stays null because the click is ignored while busy.
    EXPECT_EQ(nullptr, object->ActiveViewer());
    object->SetBusy(false);
}

TEST_F(ControlsInDocument, DeletingTheActiveViewerFreesItsSinkOnlyWhenMessagesArePumped)
{
    w->paragraph(u"Report").control(kViewer).control(kViewer);
    CComPtr<IQelIRViewer3> one = ControlOf<IQelIRViewer3>(shape(1));
    CComPtr<IQelIRViewer3> two = ControlOf<IQelIRViewer3>(shape(2));
    const LONG oneId = ViewerId(one);
    ASSERT_HR(S_OK, w->test()->FocusControl(shape(1).GetInterfacePtr()));
    ASSERT_EQ(one.p, object->ActiveViewer());

    // Deleting the other one leaves the active viewer.
    shape(2).Delete();
    EXPECT_EQ(one.p, object->ActiveViewer());
    // The destroyed viewer's sink waits in pending until the posted message is handled; Pump
    // delivers that message.
    EXPECT_EQ(1u, object->ViewerSinks().pending.size());
    Pump();
    EXPECT_TRUE(object->ViewerSinks().pending.empty());

    shape(1).Delete();
    // Deleting the active viewer clears it at once, before any message is pumped.
    EXPECT_EQ(nullptr, object->ActiveViewer());
    EXPECT_FALSE(viewerFiled(oneId));
    ASSERT_EQ(1u, object->ViewerSinks().pending.size());
    // The sink unadvised inside the destroyed event, so the viewer has no connections even before
    // the pump.
    EXPECT_EQ(0, Connections(one, IID__IQelIRViewerEvents));
    Pump();
    EXPECT_TRUE(object->ViewerSinks().pending.empty());
    EXPECT_EQ(0u, filedViewers());
}

TEST_F(ControlsInDocument, OneRangeDeletionDestroysTwoControlsAndEachMessageDeletesItsSink)
{
    w->paragraph(u"Report").control(kViewer).control(kProfile).paragraph(u"after");
    ASSERT_EQ(1u, filedViewers());
    ASSERT_EQ(1u, object->ProfileSinks().filed.size());
    // Range 0 to length less one covers everything but the final paragraph mark, so one call
    // deletes both controls.
    doc().Range(CComVariant(0), CComVariant(static_cast<int>(w->length() - 1))).Delete();
    EXPECT_EQ(0, doc().GetInlineShapes().GetCount());
    EXPECT_EQ(0u, filedViewers());
    EXPECT_TRUE(object->ProfileSinks().filed.empty());
    // Each kind gets its own pending sink and its own message, and one pump clears both.
    EXPECT_EQ(1u, object->ViewerSinks().pending.size());
    EXPECT_EQ(1u, object->ProfileSinks().pending.size());
    Pump();
    EXPECT_TRUE(object->ViewerSinks().pending.empty());
    EXPECT_TRUE(object->ProfileSinks().pending.empty());
}

TEST_F(ControlsInDocument, AWindowlessViewerOfAHiddenDocumentIsNotConnected)
{
    w->hiddenDocument().paragraph(u"Hidden").control(kViewer);
    CComPtr<IQelIRViewer3> viewer = ControlOf<IQelIRViewer3>(shape(1));
    ASSERT_TRUE(viewer);
    // Starts at 1, so the check that follows fails unless the call really reports no window.
    SHORT created = 1;
    ASSERT_HR(S_OK, viewer->get_WindowCreated(&created));
    ASSERT_EQ(0, created);
    // The add-in is told of the viewer directly, and still files nothing because the viewer
    // reports that it has no window.
    ASSERT_HR(S_OK, addIn->ObjectCreated(viewer));
    EXPECT_EQ(0u, filedViewers());
    EXPECT_EQ(0, Connections(viewer, IID__IQelIRViewerEvents));
}

TEST_F(ControlsInDocument, DisconnectingWithSinksFiledAndMessagesPostedLeavesNothingBehind)
{
    w->paragraph(u"Report").control(kViewer).control(kProfile).control(kHistogram).control(kPhoto);
    CComPtr<IQelIRViewer3> viewer = ControlOf<IQelIRViewer3>(shape(1));
    CComPtr<IQelPhoto3> photo = ControlOf<IQelPhoto3>(shape(4));
    // Deleting the histogram leaves its sink in pending and makes the hidden window that its
    // release message is posted to.
    shape(3).Delete();
    ASSERT_EQ(1u, object->HistogramSinks().pending.size());
    HWND window = object->HiddenWindowIfMade();
    ASSERT_NE(nullptr, window);

    // Disconnecting as user-closed empties the filed and pending books, unadvises every control
    // and destroys the hidden window.
    object->OnDisconnection(ext_dm_UserClosed, &custom);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(0u, filedViewers());
    EXPECT_TRUE(object->ProfileSinks().filed.empty());
    EXPECT_TRUE(object->PhotoSinks().filed.empty());
    EXPECT_TRUE(object->HistogramSinks().pending.empty());
    EXPECT_EQ(0, Connections(viewer, IID__IQelIRViewerEvents));
    EXPECT_EQ(0, Connections(photo, IID__IQelPhotoEvents));
    // The message still queued reaches no window.
    Pump();
}

// ---------------------------------------------------------------------------------------
// The bars follow the focus and the viewer's draw tool

class BarsFollowFocus : public ControlsInDocument {
protected:
    Office::CommandBarButtonPtr button(std::u16string_view tag) const
    {
        // Finds the button by its tag on the add-in's named command bar and narrows the control to
        // a button; the other search criteria are left missing.
        CommandBarPtr bar = w->app().GetCommandBars().GetItem(TextArg(u"Zeltrava Toolbar"));
        CommandBarControlPtr c = bar.FindControl(vtMissing(), vtMissing(), TextArg(tag), vtMissing(), vtMissing());
        return CommandBarButtonPtr(static_cast<IUnknown*>(c.GetInterfacePtr()));
    }
    // Pressed means the button's state is msoButtonDown.
    bool pressed(std::u16string_view tag) const { return button(tag).GetState() == msoButtonDown; }
    // Any value other than VARIANT_FALSE counts as enabled.
    bool enabled(std::u16string_view tag) const { return button(tag).GetEnabled() != VARIANT_FALSE; }
};

TEST_F(BarsFollowFocus, ThePressedToolFollowsTheViewerThroughAProfilesFocus)
{
    w->paragraph(u"Report").control(kViewer).control(kProfile);
    CComPtr<IQelIRViewer3> viewer = ControlOf<IQelIRViewer3>(shape(1));
    CComPtr<IUnknown> sdk;
    ASSERT_HR(S_OK, viewer->get_IQelImage(&sdk));
    // The rig is built on the viewer's image object before any tool is chosen.
    rig = std::make_unique<tablestest::TablesRig>(sdk.p);
    IWordStandInTest* test = w->test();

    ASSERT_HR(S_OK, test->FocusControl(shape(1).GetInterfacePtr()));
    // The viewer's own tool change reaches the add-in through its event.
    SHORT old = 0;
    // Tool 4 is the one for which the test expects the TavTbLine button pressed and enabled.
    ASSERT_HR(S_OK, viewer->SetDrawTool(4, &old));
    EXPECT_EQ(4, object->CurrentDrawTool());
    EXPECT_TRUE(pressed(u"TavTbLine"));
    EXPECT_TRUE(enabled(u"TavTbLine"));

    // Focus on the profile disables the draw buttons and releases the pressed one.
    ASSERT_HR(S_OK, test->FocusControl(shape(2).GetInterfacePtr()));
    EXPECT_FALSE(pressed(u"TavTbLine"));
    EXPECT_FALSE(enabled(u"TavTbLine"));
    EXPECT_FALSE(enabled(u"TavTbSelect"));

    // Focusing the viewer again presses TavTbLine again, so the add-in kept tool 4 while the
    // profile had the focus.
    ASSERT_HR(S_OK, test->FocusControl(shape(1).GetInterfacePtr()));
    EXPECT_TRUE(pressed(u"TavTbLine"));
    EXPECT_TRUE(enabled(u"TavTbLine"));

    // Tools without a button keep the pressed one.
    for (SHORT tool : {SHORT(13), SHORT(7)}) {
        // Tools 13 and 7 still change CurrentDrawTool, but TavTbLine stays pressed after each.
        ASSERT_HR(S_OK, viewer->SetDrawTool(tool, &old));
        EXPECT_EQ(tool, object->CurrentDrawTool());
        EXPECT_TRUE(pressed(u"TavTbLine")) << tool;
    }
}

}  // namespace
