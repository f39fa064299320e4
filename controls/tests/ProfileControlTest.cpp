// The profile joined to a real viewer (the real SDK behind it) in the OLE test container:
// the lines it builds and in which order and colours, how it follows the viewer's updates,
// the cursor drag that moves the SDK's cursor, table clicks, the menu, its events, its
// picture, the resize through the tracker, and a report that keeps a profile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ContainerMenu.h"
#include "ProfileTestSupport.h"
#include "TablesRig.h"
#include "ViewerTestAccess.h"
#include "ViewerTesting.h"
#include "WordSession.h"
#include "om/Objects.h"
#include "testing/support.h"
#include "testing/uitest.h"
#include "win/clipboard.h"
#include "win/window.h"

namespace {

using A = ProfileTestAccess;
using tablestest::Pixel;

constexpr LONG kUpdateAnalysis = 101;

class ProfileControl : public viewertest::ViewerTest {
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        ASSERT_HR(S_OK, viewer.Create());
        ASSERT_HR(S_OK, viewer.Activate());
        // The rig is built on viewer.Sdk(), so it can only come after the viewer is created and
        // activated. That is why it is held in a unique_ptr rather than as a plain member. The
        // profile host is created last, once both are ready.
        rig = std::make_unique<tablestest::TablesRig>(viewer.Sdk());
        ASSERT_HR(S_OK, host.Create());
        ASSERT_HR(S_OK, host.Activate());
    }

    // The C++ object behind the hosted control, for reading state that the COM interface does not
    // give.
    CQelProfile& P() { return host.Object(); }
    // Returns a reference to the profile's own list rather than a copy, so each call reads the
    // list as it stands now.
    const ProfileLineList& Lines() { return A::Lines(P()); }
    // An ASSERT inside this helper only returns from the helper, so the calling test keeps running
    // after a failed connection.
    void Connect() { ASSERT_HR(S_OK, host.Profile()->SetIRViewer(viewer.Viewer())); }
    // Only S_OK counts as dirty; S_FALSE and any error read as clean.
    bool Dirty() { return host.Site()->IsDirty() == S_OK; }
    // Clears the flag so that a later Dirty() check sees only what the step under test set.
    void Clean() { ASSERT_HR(S_OK, host.Profile()->put_QelDirty(0)); }
    // Paints the profile now, so that its curves, cursor marks and table rows are laid out.
    void Paint() { RedrawWindow(host.Window(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW); }
    // Gives one id per line in the list's order, so comparisons check the order as well as which
    // lines are there.
    std::vector<long> LineIds()
    {
        std::vector<long> ids;
        for (const auto& line : Lines()) ids.push_back(line->AnalysisId());
        return ids;
    }
    // A logical point of the plot as the mouse message's device point.
    LPARAM DevicePoint(LONG x, LONG y)
    {
        // Divides by the profile's logical-per-pixel ratio and rounds. With a ratio near 254 / 96
        // ≈ 2.646, logical x 100 gives 100 / 2.646 ≈ 37.8, which is sent as device x 38.
        const int dx = static_cast<int>(std::lround(x / A::MouseRatioX(P())));
        const int dy = static_cast<int>(std::lround(y / A::MouseRatioY(P())));
        // MAKELPARAM puts x in the low word and y in the high word, as mouse messages carry them.
        return MAKELPARAM(dx, dy);
    }
    // The viewer's SDK reports an update as it reports them to the viewer.
    void SdkUpdate(LONG type, LONG id, LONG events, LONG kind)
    {
        // Fires through the viewer's manager sink, so the profile hears the update by way of the
        // viewer, the path a real SDK update takes.
        ASSERT_HR(S_OK, viewertest::FireSdkUpdated(ViewerTestAccess::MgrSink(*viewer.Object()), type, id, events, kind));
    }

    viewertest::ViewerHost viewer;
    std::unique_ptr<tablestest::TablesRig> rig;
    profiletest::ProfileHost host;
};

// ---- the lines -----------------------------------------------------------------------------

TEST_F(ProfileControl, BuildsOneLinePerLineMeasurementInKeyOrderWithTheDefaultColours)
{
    // Two lines, then a spot and a box that must not become profile lines; then the first line is
    // deleted to free its number.
    const long first = rig->AddLine({2, 2}, {20, 2});
    const long second = rig->AddLine({2, 5}, {20, 5});
    rig->AddSpot(16, 12);
    rig->AddBox({2, 2}, {8, 6});
    rig->Delete(first);
    // The SDK gives the freed number 1 to the next line: key order is not creation order.
    const long third = rig->AddPolyline({{2, 8}, {10, 12}, {20, 20}});
    const long fourth = rig->AddLine({3, 3}, {3, 20});
    ASSERT_EQ(1, rig->Record(third).number);
    // Connecting after the measurements exist makes the profile build its lines from what the SDK
    // already holds.
    Connect();
    // Only the three line measurements appear, ordered by key. The third holds number 1, so it
    // leads even though it was drawn after the second.
    EXPECT_EQ((std::vector<long>{third, second, fourth}), LineIds());
    ASSERT_EQ(3u, Lines().size());
    // White would vanish on the white plot area: the first line is black.
    EXPECT_EQ(0x000000u, Lines()[0]->Pen().Color());
    // The second and third places take the next colours of the default cycle, the same ones
    // DefaultLineColor gives for places 1 and 2 on white.
    EXPECT_EQ(0x0000FFu, Lines()[1]->Pen().Color());
    EXPECT_EQ(0x14A5DAu, Lines()[2]->Pen().Color());
    // Connecting advises the profile's sink on the viewer once.
    EXPECT_EQ(1, A::SinkAdvised(P()));
    LONG ir = 0;
    // The profile takes over the viewer's IR identifier.
    ASSERT_HR(S_OK, viewer.Viewer()->get_IRIdentifier(&ir));
    EXPECT_EQ(ir, P().IRIdentifier());
    EXPECT_TRUE(Dirty());
}

TEST_F(ProfileControl, TheDefaultColoursCycleAndAvoidThePlotAreasColour)
{
    const COLORREF white = 0xFFFFFF;
    // Each row gives a place n, the plot area's colour and the colour expected. The cycle repeats
    // every four places, so n 4 and 5 match n 0 and 1. When the cycle's colour equals the plot's,
    // another is given: n 6 maps to place 2, 0x14A5DA, which on a 0x14A5DA plot becomes 0; n 0 on
    // a black plot becomes white.
    const struct {
        int n;
        COLORREF plot;
        COLORREF want;
    } table[] = {
        {0, white, 0},          {1, white, 0x0000FF}, {2, white, 0x14A5DA}, {3, white, 0xFF0000},
        {4, white, 0},          {5, white, 0x0000FF}, {0, 0x000000, white},  {3, 0xFF0000, 0},
        {6, 0x14A5DA, 0},
    };
    // The streamed n and plot colour name the failing row.
    for (const auto& row : table)
        EXPECT_EQ(row.want, qelprofile::DefaultLineColor(row.n, row.plot)) << row.n << " on " << row.plot;
}

TEST_F(ProfileControl, ALineRemovedAndDrawnAgainComesBackAsItWas)
{
    const long first = rig->AddLine({2, 2}, {20, 2});
    const long second = rig->AddLine({2, 5}, {20, 5});
    Connect();
    ASSERT_EQ((std::vector<long>{first, second}), LineIds());
    // Reversed, inactive, colour 0x123456, dashed, key 1. Key 1 is the first line's key, so the
    // look belongs to that key.
    const ProfileLineSettings look{1, 0, 0x123456, PS_DASH, 1};
    A::Lines(P())[0]->Apply(look);
    // Cleaned after the change of look, so the later dirty check reflects only the deletion.
    Clean();

    rig->Delete(first);
    EXPECT_EQ((std::vector<long>{second}), LineIds());
    EXPECT_TRUE(Dirty());
    // Drawn again, the line takes key 1 and with it the look it had.
    const long again = rig->AddLine({4, 4}, {25, 9});
    ASSERT_EQ((std::vector<long>{again, second}), LineIds());
    ProfileLineSettings now = Lines()[0]->Settings();
    // The line's key is copied in so that the comparison with look, which carries key 1, covers
    // the key too.
    now.lineKey = Lines()[0]->LineKey();
    EXPECT_EQ(look, now);
    EXPECT_EQ(2, Lines()[0]->Pen().Width());
    // A line with a key never seen takes the colour of its place.
    const long third = rig->AddLine({1, 20}, {30, 20});
    ASSERT_EQ((std::vector<long>{again, second, third}), LineIds());
    // Key 3 has no saved look, so the default colour of the third place applies.
    EXPECT_EQ(0x14A5DAu, Lines()[2]->Pen().Color());
}

TEST_F(ProfileControl, UpdatesOfSpotsAndAreasChangeNothing)
{
    const long line = rig->AddLine({2, 2}, {20, 2});
    const long spot = rig->AddSpot(16, 12);
    const long box = rig->AddBox({2, 2}, {8, 6});
    Connect();
    // Painted and cleaned first, so any paint or dirty flag seen below comes from the updates.
    Paint();
    Clean();
    viewertest::MessageCounter paints(host.Window(), WM_PAINT);
    // Each row is an update for the spot or the box, never for the line. After each one there is
    // no paint, the flag stays clear, and the list still holds the line alone.
    const struct {
        const char* what;
        LONG type;
        long id;
        LONG events;
    } table[] = {
        {"a spot added", 1, spot, 0x80},
        {"an area removed", 4, box, 0x40},
        {"an ellipse's data and cursor", 8, box, 0x100 | 0x400},
        {"a spot's cursor going", 1, spot, 0x20000000},
        {"a spot added with its value", 1, spot, 0x80 | 0x800},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        SdkUpdate(row.type, static_cast<LONG>(row.id), row.events, kUpdateAnalysis);
        EXPECT_EQ(0, paints.Count());
        EXPECT_FALSE(Dirty());
        EXPECT_EQ((std::vector<long>{line}), LineIds());
    }
    // The same for the line is heard.
    SdkUpdate(64, static_cast<LONG>(line), 0x800, kUpdateAnalysis);
    // One repaint and a dirty flag show that the profile took the line's update.
    EXPECT_EQ(1, paints.Count());
    EXPECT_TRUE(Dirty());
}

TEST_F(ProfileControl, AScaleChangeConcernsOnlyAnAxisOnTheColourScale)
{
    rig->AddLine({2, 2}, {20, 2});
    Connect();
    Paint();
    const struct {
        LONG mode;
        bool heard;
    } table[] = {{AXIS_IRSCALE, true}, {AXIS_FIXED, false}, {AXIS_AUTO, false}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.mode);
        LONG mode = 0;
        QelStatedValue min, max;
        // The current limits are read back so that only the mode changes between rows.
        P().Axis().Get(mode, min, max);
        ASSERT_TRUE(P().Axis().Set(row.mode, min, max));
        Clean();
        // Made after Clean and inside the loop, so each row counts only its own paints.
        viewertest::MessageCounter paints(host.Window(), WM_PAINT);
        SdkUpdate(0, 0, 0x8, 100);
        EXPECT_EQ(row.heard ? 1 : 0, paints.Count());
        EXPECT_EQ(row.heard, Dirty());
    }
}

TEST_F(ProfileControl, TheLinesFollowTheViewersImage)
{
    rig->AddLine({2, 2}, {20, 2});
    Connect();
    ASSERT_EQ(1u, Lines().size());
    // The line carries more than one value before the image changes.
    const std::uint32_t before = Lines()[0]->GetValueCount();
    EXPECT_GT(before, 1u);
    // A new image without measurements: the lines go, their look kept by key.
    rig->OpenImage(tablestest::SmallImage(), "other.fff");
    EXPECT_TRUE(Lines().empty());
    // The look is kept under key 1, the key of the line that went.
    EXPECT_EQ(1u, A::Saved(P()).count(1));
    const long line = rig->AddLine({1, 1}, {30, 22});
    ASSERT_EQ((std::vector<long>{line}), LineIds());
    // The new line on the new image brings a value count of its own, not the old line's.
    EXPECT_NE(before, Lines()[0]->GetValueCount());
}

// ---- the viewer connection --------------------------------------------------------------------

TEST_F(ProfileControl, AViewerWithoutItsWindowIsNotKept)
{
    rig->AddLine({2, 2}, {20, 2});
    // The viewer loses its window before the profile is given it.
    ASSERT_HR(S_OK, viewer.Deactivate());
    // SetIRViewer still answers S_OK yet keeps nothing: no viewer, no analysis, no lines, no sink
    // and no connection.
    EXPECT_HR(S_OK, host.Profile()->SetIRViewer(viewer.Viewer()));
    EXPECT_EQ(nullptr, A::Viewer(P()));
    EXPECT_EQ(nullptr, A::Analysis(P()));
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(0, A::SinkAdvised(P()));
    EXPECT_EQ(0, viewertest::ConnectionCount(viewer.Viewer(), IID__IQelIRViewerEvents));
}

TEST_F(ProfileControl, WhatIsNoViewerIsRefused)
{
    CComPtr<IUnknown> notAViewer;
    // An IUnknown of the profile itself: a live COM object that is not a viewer.
    ASSERT_HR(S_OK, CComQIPtr<IUnknown>(host.Profile())->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&notAViewer)));
    // A non-viewer and null are both refused with E_FAIL, leaving no viewer held.
    EXPECT_HR(E_FAIL, host.Profile()->SetIRViewer(notAViewer));
    EXPECT_HR(E_FAIL, host.Profile()->SetIRViewer(nullptr));
    EXPECT_EQ(nullptr, A::Viewer(P()));
}

TEST_F(ProfileControl, TheViewersEndReleasesItAndKeepsTheLinesLook)
{
    rig->AddLine({2, 2}, {20, 2});
    rig->AddLine({2, 5}, {20, 5});
    Connect();
    ASSERT_EQ(2u, Lines().size());
    // Key 2's colour is changed on the live pen before the viewer goes.
    A::Lines(P())[1]->Pen().SetColor(0x00ABCDEF);
    ASSERT_EQ(1, viewertest::ConnectionCount(viewer.Viewer(), IID__IQelIRViewerEvents));
    // Deactivating the viewer makes the profile drop it, its lines and its connection.
    ASSERT_HR(S_OK, viewer.Deactivate());
    EXPECT_EQ(nullptr, A::Viewer(P()));
    EXPECT_TRUE(Lines().empty());
    // The changed colour survives in the saved map under key 2, ready for the line's return.
    EXPECT_EQ(0x00ABCDEFu, A::Saved(P()).at(2).color);
    EXPECT_EQ(0, viewertest::ConnectionCount(viewer.Viewer(), IID__IQelIRViewerEvents));
}

TEST_F(ProfileControl, ConnectingAgainKeepsOneConnection)
{
    rig->AddLine({2, 2}, {20, 2});
    Connect();
    // A second Connect does not add a second connection or a second set of lines.
    Connect();
    EXPECT_EQ(1, viewertest::ConnectionCount(viewer.Viewer(), IID__IQelIRViewerEvents));
    EXPECT_EQ(1u, Lines().size());
    // ReleaseIRViewer removes the profile's connection from the viewer.
    ASSERT_HR(S_OK, host.Profile()->ReleaseIRViewer());
    EXPECT_EQ(0, viewertest::ConnectionCount(viewer.Viewer(), IID__IQelIRViewerEvents));
    // The profile's own window going takes its connection with it; a new window makes it again.
    Connect();
    ASSERT_HR(S_OK, host.Deactivate());
    EXPECT_EQ(0, viewertest::ConnectionCount(viewer.Viewer(), IID__IQelIRViewerEvents));
    ASSERT_HR(S_OK, host.Activate());
    EXPECT_EQ(1, viewertest::ConnectionCount(viewer.Viewer(), IID__IQelIRViewerEvents));
    // The line list survives the window going and coming back.
    EXPECT_EQ(1u, Lines().size());
}

// ---- the mouse --------------------------------------------------------------------------------

TEST_F(ProfileControl, DraggingACursorMarkMovesTheSdksCursor)
{
    const long line = rig->AddLine({1, 12}, {30, 12}, true);
    Connect();
    Paint();
    ASSERT_EQ(1u, Lines().size());
    // A reference into the list; the line's positions are read again after each message.
    const CProfileLine& l = *Lines()[0];
    const LONG startIndex = rig->Record(line).cursorIndex;
    // Preconditions: the mark is drawn, and there are more than 20 drawn points, because index 20
    // is used as a target.
    ASSERT_GE(l.CursorX(), 0);
    ASSERT_GT(l.DrawnX().size(), 20u);
    // The height of every press; only x enters the expected index.
    const LONG y = P().Plot().PlotRect().top + 20;
    const HWND w = host.Window();

    // A press 2 logical units right of the mark grabs it: the drag flag goes to 1 and the window
    // captures the mouse.
    SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, DevicePoint(l.CursorX() + 2, y));
    EXPECT_EQ(1, A::CursorDrag(P()));
    EXPECT_EQ(w, GetCapture());
    // Index 20 unless the cursor already sits there, then 5, so the target differs from the start.
    const LONG target = startIndex == 20 ? 5 : 20;
    const LPARAM to = DevicePoint(l.DrawnX()[static_cast<std::size_t>(target)], y);
    // The expected index comes from the device x turned back into logical units, as the profile
    // sees it, because the round trip can shift x. Logical 100 goes out as device 38 and comes
    // back as 38 × 2.646 ≈ 100.5, rounded to 101.
    const LONG expected = l.NearestIndex(
        static_cast<LONG>(std::lround(GET_X_LPARAM(to) * static_cast<double>(A::MouseRatioX(P())))));
    SendMessageW(w, WM_MOUSEMOVE, MK_LBUTTON, to);
    // The SDK's record already holds the new index when SendMessageW returns.
    EXPECT_EQ(expected, rig->Record(line).cursorIndex);
    EXPECT_NE(startIndex, expected);
    // The mark follows the SDK's report, already drawn at the new place.
    EXPECT_EQ(l.DrawnX()[static_cast<std::size_t>(expected)], l.CursorX());
    // The release ends the drag and gives up the capture.
    SendMessageW(w, WM_LBUTTONUP, 0, to);
    EXPECT_EQ(0, A::CursorDrag(P()));
    EXPECT_EQ(nullptr, GetCapture());
    // Without a drag a move is only a move.
    SendMessageW(w, WM_MOUSEMOVE, 0, DevicePoint(l.DrawnX()[2], y));
    EXPECT_EQ(expected, rig->Record(line).cursorIndex);
}

TEST_F(ProfileControl, APressAwayFromEveryMarkGrabsNothing)
{
    const long line = rig->AddLine({1, 12}, {30, 12}, true);
    Connect();
    Paint();
    const CProfileLine& l = *Lines()[0];
    const LONG startIndex = rig->Record(line).cursorIndex;
    const LONG y = P().Plot().PlotRect().top + 20;
    // 40 logical units from the mark, to the left when the mark lies beyond 100 and to the right
    // otherwise, so the press misses it.
    const LONG away = l.CursorX() > 100 ? l.CursorX() - 40 : l.CursorX() + 40;
    SendMessageW(host.Window(), WM_LBUTTONDOWN, MK_LBUTTON, DevicePoint(away, y));
    EXPECT_EQ(0, A::CursorDrag(P()));
    // A move with the button held but no drag leaves the SDK's cursor where it was.
    SendMessageW(host.Window(), WM_MOUSEMOVE, MK_LBUTTON, DevicePoint(away + 30, y));
    EXPECT_EQ(startIndex, rig->Record(line).cursorIndex);
    // The release closes the press.
    SendMessageW(host.Window(), WM_LBUTTONUP, 0, DevicePoint(away + 30, y));
}

TEST_F(ProfileControl, AClickOnARowsCheckBoxShowsOrHidesItsLine)
{
    rig->AddLine({2, 2}, {20, 2});
    const long second = rig->AddLine({2, 5}, {20, 5});
    Connect();
    Paint();
    Clean();
    // Row 1 of the table must belong to the second line before the click means anything.
    const GraphRow* row = P().Plot().Table().Row(1);
    ASSERT_NE(nullptr, row);
    ASSERT_EQ(second, row->record.itemId);
    const RECT box = row->checkRect;
    // The centre of that row's check box, turned into the device point the message carries.
    const LPARAM at = DevicePoint((box.left + box.right) / 2, (box.top + box.bottom) / 2);
    SendMessageW(host.Window(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    // The press and release make one click: only the second line turns inactive, and the profile
    // turns dirty.
    SendMessageW(host.Window(), WM_LBUTTONUP, 0, at);
    EXPECT_EQ(1, Lines()[0]->Pen().active);
    EXPECT_EQ(0, Lines()[1]->Pen().active);
    EXPECT_TRUE(Dirty());
    // A double click is a click on a row too (and opens no sheet there).
    SendMessageW(host.Window(), WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    // The double click toggles the same line back on.
    EXPECT_EQ(1, Lines()[1]->Pen().active);
}

// ---- the menu and the events --------------------------------------------------------------------

TEST_F(ProfileControl, TheMenusCommandsToggleThePlotAndMarkTheProfileDirty)
{
    // Each row names a command, the plot field it toggles as a pointer to member, and the value
    // that field holds afterwards, so one loop checks three different fields.
    const struct {
        UINT id;
        LONG CProfilePlot::*flag;
        LONG after;
    } table[] = {
        {qelprofile::kMenuGridLines, &CProfilePlot::gridLines, 0},
        {qelprofile::kMenuTable, &CProfilePlot::tableFlag, 0},
        {qelprofile::kMenuHideInactive, &CProfilePlot::hideInactive, 1},
    };
    // Grid lines and the table start on and are turned off; hiding inactive lines starts off and
    // is turned on.
    for (const auto& row : table) {
        SCOPED_TRACE(row.id);
        Clean();
        // While in scope, the script answers the menu: its handler checks the request and returns
        // the command id as the choice.
        qeltest::StrictScript script;
        script.menu([&](const win::ui::MenuRequest& r) -> UINT {
            EXPECT_EQ(host.Window(), r.owner);
            const win::ui::MenuItem* item = r.find(row.id);
            EXPECT_NE(nullptr, item);
            if (item) {
                // The item is shown checked exactly when its setting is on before the command.
                EXPECT_EQ(row.after == 0, item->checked);
            }
            return row.id;
        });
        // A right press opens the menu, and the chosen command is applied before SendMessageW
        // returns.
        SendMessageW(host.Window(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(40, 40));
        EXPECT_EQ(row.after, P().Plot().*row.flag);
        EXPECT_TRUE(Dirty());
    }
}

// One right click, a press and its release, opens the profile's menu alone: the release
// belongs to that menu and does not go on to the container's. A release on its own still
// reaches the container's menu.
TEST_F(ProfileControl, ARightClickOpensOneMenu)
{
    controlstest::ExpectARightClickOpensOneMenu(host.Window(), host.Container().window, POINT{40, 40});
}

TEST_F(ProfileControl, TheMenuReadsItsTextsFromTheResourceLibrary)
{
    qeltest::StrictScript script;
    script.menu([](const win::ui::MenuRequest& r) -> UINT {
        // Six entries: five commands and one separator in place 3, with id 0.
        EXPECT_EQ(6u, r.items.size());
        const std::vector<UINT> ids = {225, 226, 227, 0, 228, 229};
        for (std::size_t i = 0; i < r.items.size() && i < ids.size(); ++i) {
            EXPECT_EQ(ids[i], r.items[i].id) << i;
            EXPECT_EQ(ids[i] == 0, r.items[i].separator) << i;
            // Only item 228 is the default entry.
            EXPECT_EQ(ids[i] == 228, r.items[i].isDefault) << i;
            if (ids[i] != 0) {
                EXPECT_FALSE(r.items[i].text.empty()) << i;
            }
        }
        // With TPM_RETURNCMD the chosen command comes back as the call's result, not as a
        // WM_COMMAND message.
        EXPECT_TRUE(r.flags & TPM_RETURNCMD);
        // Returning 0 means the menu was dismissed without a choice.
        return 0;
    });
    Clean();
    SendMessageW(host.Window(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(40, 40));
    // Dismissed: nothing changed.
    EXPECT_FALSE(Dirty());
}

TEST_F(ProfileControl, TheSettingsSheetOpensFromTheMenuAndADoubleClickOnThePlot)
{
    rig->AddLine({2, 2}, {20, 2});
    Connect();
    Paint();
    int sheets = 0;
    // Counts each sheet shown and cancels it at once.
    const auto cancel = [&](win::ui::Sheet& sheet) {
        ++sheets;
        sheet.cancel();
    };
    {
        Clean();
        qeltest::StrictScript script;
        // The menu answers with the settings command, which opens the sheet.
        script.menu([](const win::ui::MenuRequest&) -> UINT { return qelprofile::kMenuSettings; });
        script.sheet(cancel);
        SendMessageW(host.Window(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(40, 40));
    }
    // Even a cancelled sheet leaves the profile dirty.
    EXPECT_EQ(1, sheets);
    EXPECT_TRUE(Dirty());
    {
        Clean();
        qeltest::StrictScript script;
        script.sheet(cancel);
        // The centre of the plot rectangle, sent as a device point; a double click there opens the
        // sheet as well.
        const RECT& plot = P().Plot().PlotRect();
        SendMessageW(host.Window(), WM_LBUTTONDBLCLK, MK_LBUTTON,
                     DevicePoint((plot.left + plot.right) / 2, (plot.top + plot.bottom) / 2));
    }
    EXPECT_EQ(2, sheets);
    EXPECT_TRUE(Dirty());
}

TEST_F(ProfileControl, EventsCarryTheIdentifierAndLocale0)
{
    // Records the text and locale of each event.
    profiletest::ProfileEventRecorder events;
    ASSERT_HR(S_OK, events.Connect(host.Profile()));
    const std::string id = std::to_string(P().Identifier());
    // Focus moving into the profile and then back out to the container gives Focus events with 1
    // and then 0.
    SetFocus(host.Window());
    SetFocus(host.Container().window);
    {
        qeltest::StrictScript script;
        // The menu's reconnect command fires ReConnect.
        script.menu([](const win::ui::MenuRequest&) -> UINT { return qelprofile::kMenuReConnect; });
        SendMessageW(host.Window(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(40, 40));
    }
    // The window's destruction fires Destroyed with the identifier.
    ASSERT_HR(S_OK, host.Deactivate());
    EXPECT_EQ((std::vector<std::string>{"Focus " + id + " 1", "Focus " + id + " 0", "ReConnect", "Destroyed " + id}),
              events.lines);
    for (LCID lcid : events.locales) EXPECT_EQ(0u, lcid);
}

TEST_F(ProfileControl, TheWindowReportsTheProfileToTheAddIn)
{
    viewertest::RecordingAddIn addIn;
    // Made after SetUp's activation; the deactivation and activation below then yield one report.
    ASSERT_TRUE(addIn.Registered());
    ASSERT_HR(S_OK, host.Deactivate());
    ASSERT_HR(S_OK, host.Activate());
    ASSERT_EQ(1u, addIn.Reports().size());
    // The report, asked for IQelProfile3, is the hosted profile's own interface pointer.
    CComQIPtr<IQelProfile3> reported{addIn.Reports()[0].p};
    EXPECT_EQ(host.Profile(), reported.p);
}

// ---- the object ------------------------------------------------------------------------------------

TEST_F(ProfileControl, ItsPropertiesAndWhichOfThemMakeItDirty)
{
    IQelProfile3* p = host.Profile();
    Clean();
    // Setting the identifier leaves the profile clean; setting the IR identifier makes it dirty.
    ASSERT_HR(S_OK, p->put_Identifier(31));
    EXPECT_FALSE(Dirty());
    ASSERT_HR(S_OK, p->put_IRIdentifier(32));
    EXPECT_TRUE(Dirty());
    LONG dirty = 0;
    ASSERT_HR(S_OK, p->get_QelDirty(&dirty));
    EXPECT_EQ(1, dirty);
    // 2 has bit 0 clear, so the flag reads back as 0.
    ASSERT_HR(S_OK, p->put_QelDirty(2));  // bit 0 only
    ASSERT_HR(S_OK, p->get_QelDirty(&dirty));
    EXPECT_EQ(0, dirty);
    VARIANT_BOOL visible = 0;
    ASSERT_HR(S_OK, p->get_BorderVisible(&visible));
    EXPECT_EQ(VARIANT_TRUE, visible);
    SHORT created = 0;
    ASSERT_HR(S_OK, p->get_WindowCreated(&created));
    EXPECT_EQ(1, created);
    CComBSTR version;
    ASSERT_HR(S_OK, p->GetVersion(&version));
    EXPECT_GT(version.Length(), 0u);
    // A null out pointer gets E_POINTER.
    EXPECT_HR(E_POINTER, p->GetVersion(nullptr));
    CComQIPtr<ISupportErrorInfo> errors{p};
    ASSERT_TRUE(errors);
    // Rich error information is promised for IQelProfile3 and not for IQelTracker.
    EXPECT_HR(S_OK, errors->InterfaceSupportsErrorInfo(IID_IQelProfile3));
    EXPECT_HR(S_FALSE, errors->InterfaceSupportsErrorInfo(IID_IQelTracker));
    EXPECT_FALSE(CComQIPtr<IDropTarget>(p));
}

TEST_F(ProfileControl, EnableResizeMakesAndDropsTheTracker)
{
    CComQIPtr<IQelTracker> tracker{host.Profile()};
    // A tracker exists from the start; put_EnableResize(0) drops it and put_EnableResize(1) makes
    // a new one.
    EXPECT_NE(nullptr, P().Tracker());
    ASSERT_HR(S_OK, tracker->put_EnableResize(0));
    EXPECT_EQ(nullptr, P().Tracker());
    SHORT value = 1;
    ASSERT_HR(S_OK, tracker->get_EnableResize(&value));
    EXPECT_EQ(0, value);
    ASSERT_HR(S_OK, tracker->put_EnableResize(1));
    EXPECT_NE(nullptr, P().Tracker());
}

TEST_F(ProfileControl, TheTrackersResizeMovesTheControlAndSetsItsExtent)
{
    Paint();
    Clean();
    ASSERT_NE(nullptr, P().Tracker());
    // The tracker's rectangle is set as a resize would leave it, then the message that announces
    // the resize is sent.
    P().Tracker()->m_rect = RECT{0, 0, 400, 200};
    SendMessageW(host.Window(), WM_TRACKER_RESIZED, 0, 0);
    RECT client{};
    GetClientRect(host.Window(), &client);
    EXPECT_EQ(400, client.right);
    EXPECT_EQ(200, client.bottom);
    SIZEL extent{};
    ASSERT_HR(S_OK, host.Site()->GetExtent(&extent));
    // The site's extent takes the same 400 by 200 pixels in HIMETRIC, and the resize marks the
    // profile dirty.
    EXPECT_EQ(ole::PixelsToHimetric(400), extent.cx);
    EXPECT_EQ(ole::PixelsToHimetric(200), extent.cy);
    EXPECT_TRUE(Dirty());
}

TEST_F(ProfileControl, PaintsReuseTheBackBufferUntilTheSizeChanges)
{
    Paint();
    // The first paint makes the back buffer.
    const HBITMAP first = A::BackBuffer(P());
    ASSERT_NE(nullptr, first);
    // 0.1 mm per logical unit on the 96-dpi screen: about 254 / 96 units per pixel (the
    // viewport's extent is a whole number of pixels).
    EXPECT_NEAR(254.0 / 96.0, A::MouseRatioX(P()), 0.02);
    EXPECT_NEAR(254.0 / 96.0, A::MouseRatioY(P()), 0.02);
    Paint();
    // A second paint at the same size keeps the same bitmap handle.
    EXPECT_EQ(first, A::BackBuffer(P()));
    // The site moves the control to a 290 by 140 rectangle (300 − 10 by 380 − 240), so the next
    // paint needs a buffer of that size.
    ASSERT_HR(S_OK, host.Site()->Move(RECT{10, 240, 300, 380}));
    Paint();
    EXPECT_NE(nullptr, A::BackBuffer(P()));
    BITMAP info{};
    ASSERT_NE(0, GetObjectW(A::BackBuffer(P()), sizeof info, &info));
    EXPECT_EQ(290, info.bmWidth);
    EXPECT_EQ(140, info.bmHeight);
}

TEST_F(ProfileControl, ThePictureIsAMetafileOfTheExtent)
{
    rig->AddLine({2, 2}, {20, 2});
    Connect();
    STGMEDIUM medium{};
    // The site's picture is a metafile picture whose anisotropic mapping and extents match the
    // site's extent.
    ASSERT_HR(S_OK, host.Site()->GetPicture(&medium));
    ASSERT_EQ(static_cast<DWORD>(TYMED_MFPICT), medium.tymed);
    const auto* pict = static_cast<const METAFILEPICT*>(GlobalLock(medium.hMetaFilePict));
    ASSERT_NE(nullptr, pict);
    EXPECT_EQ(MM_ANISOTROPIC, pict->mm);
    SIZEL extent{};
    ASSERT_HR(S_OK, host.Site()->GetExtent(&extent));
    EXPECT_EQ(extent.cx, pict->xExt);
    EXPECT_EQ(extent.cy, pict->yExt);
    EXPECT_NE(nullptr, pict->hMF);
    // Unlocked before ReleaseStgMedium frees the handle together with its metafile.
    GlobalUnlock(medium.hMetaFilePict);
    ReleaseStgMedium(&medium);

    CComQIPtr<IDataObject> data{host.Profile()};
    // A metafile picture asked for in an HGLOBAL is refused with DV_E_FORMATETC; null arguments
    // give E_POINTER.
    FORMATETC format{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM other{};
    EXPECT_HR(DV_E_FORMATETC, data->GetData(&format, &other));
    EXPECT_HR(E_POINTER, data->GetData(nullptr, &other));
    EXPECT_HR(E_POINTER, data->GetData(&format, nullptr));
}

// ---- in a document ---------------------------------------------------------------------------------

CComPtr<IQelProfile3> ProfileOfShape(Word::InlineShapePtr shape)
{
    // The shape's OLE object is asked for IUnknown and then for IQelProfile3. The result is null
    // when the object is not a profile, which the callers check.
    CComPtr<IUnknown> object;
    EXPECT_HR(S_OK, shape.GetOLEFormat().GetObject()->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&object)));
    CComQIPtr<IQelProfile3> p{object.p};
    // The new CComPtr takes its own reference, so p's release at the end of scope leaves the
    // returned pointer valid.
    return CComPtr<IQelProfile3>(p.p);
}

CComPtr<IQelIRViewer3> ViewerOfShape(Word::InlineShapePtr shape)
{
    CComPtr<IUnknown> object;
    // The same query as ProfileOfShape, this time for the viewer interface.
    EXPECT_HR(S_OK, shape.GetOLEFormat().GetObject()->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&object)));
    CComQIPtr<IQelIRViewer3> v{object.p};
    return CComPtr<IQelIRViewer3>(v.p);
}

TEST_F(ProfileControl, AReportWithAProfileReopensWithItsLinesLook)
{
    qeltest::TempDir dir;
    const std::u16string path = dir.wide("report.doc");
    LONG profileId = 0;
    LONG irId = 0;
    {
        // The first Word session builds and saves the report, and it ends with this block.
        wordtest::WordSession w;
        ASSERT_HR(S_OK, static_cast<word::DocObj*>(w.doc().GetInterfacePtr())->displayControls());
        // Viewer first, then profile, so they become inline shapes 1 and 2.
        w.paragraph(u"Profile").control(u"QelGraphics.QelIRViewer.1").control(u"QelGraphics.QelProfile.1");
        CComPtr<IQelIRViewer3> v = ViewerOfShape(w.doc().GetInlineShapes().Item(1));
        CComPtr<IQelProfile3> p = ProfileOfShape(w.doc().GetInlineShapes().Item(2));
        ASSERT_TRUE(v);
        ASSERT_TRUE(p);
        CComPtr<IUnknown> sdk;
        // The viewer's SDK object, for a rig of its own inside this document.
        ASSERT_HR(S_OK, v->get_IQelImage(&sdk));
        tablestest::TablesRig docRig(sdk.p);
        docRig.AddLine({2, 2}, {20, 2});
        docRig.AddLine({2, 5}, {20, 5});
        ASSERT_HR(S_OK, p->SetIRViewer(v));
        CQelProfile& object = profiletest::Of(p);
        ASSERT_EQ(2u, object.Lines().size());
        // The second line, key 2, is made reversed, inactive, 0x00C0FFEE and dotted, and the grid
        // is turned off, so the file carries values that differ from the defaults.
        A::Lines(object)[1]->Apply(ProfileLineSettings{1, 0, 0x00C0FFEE, PS_DOT, 2});
        object.Plot().gridLines = 0;
        // The identifiers are kept to compare after reopening.
        ASSERT_HR(S_OK, p->get_Identifier(&profileId));
        ASSERT_HR(S_OK, v->get_IRIdentifier(&irId));
        w.doc().SaveAs(path);
        p.Release();
        ASSERT_HR(S_OK, word::SetShapeInPlace(w.doc().GetInlineShapes().Item(2).GetInterfacePtr(), false));
        ASSERT_HR(S_OK, word::SetShapeInPlace(w.doc().GetInlineShapes().Item(1).GetInterfacePtr(), false));
    }

    // A second session opens the saved file.
    wordtest::WordSession other;
    Word::_DocumentPtr back = other.app().GetDocuments().Open(path);
    ASSERT_HR(S_OK, static_cast<word::DocObj*>(back.GetInterfacePtr())->displayControls());
    ASSERT_EQ(2, back.GetInlineShapes().GetCount());
    CComPtr<IQelIRViewer3> v = ViewerOfShape(back.GetInlineShapes().Item(1));
    CComPtr<IQelProfile3> p = ProfileOfShape(back.GetInlineShapes().Item(2));
    ASSERT_TRUE(v);
    ASSERT_TRUE(p);
    LONG value = 0;
    ASSERT_HR(S_OK, p->get_Identifier(&value));
    EXPECT_EQ(profileId, value);
    ASSERT_HR(S_OK, p->get_IRIdentifier(&value));
    EXPECT_EQ(irId, value);
    CQelProfile& object = profiletest::Of(p);
    // The grid setting comes back from the file before any viewer is joined.
    EXPECT_EQ(0, object.Plot().gridLines);
    // The lines come back from the reopened viewer, with the look they had.
    EXPECT_TRUE(object.Lines().empty());
    // Joining the reopened viewer rebuilds the lines, and the second line takes the look saved
    // under key 2.
    ASSERT_HR(S_OK, p->SetIRViewer(v));
    ASSERT_EQ(2u, object.Lines().size());
    EXPECT_EQ(0x00C0FFEEu, object.Lines()[1]->Pen().Color());
    EXPECT_EQ(PS_DOT, object.Lines()[1]->Pen().Style());
    EXPECT_EQ(1, object.Lines()[1]->Pen().reversed);
    EXPECT_EQ(0, object.Lines()[1]->Pen().active);
    // The connection and the pointers are released, and the document closes without saving.
    ASSERT_HR(S_OK, p->ReleaseIRViewer());
    p.Release();
    v.Release();
    back.Close(CComVariant(false));
}

}  // namespace
