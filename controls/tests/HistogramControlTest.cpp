// The histogram joined to a real viewer over the real SDK: which measurements become curves
// and in which order, what the viewer's updates do, row clicks and deleting the active
// measurement, threshold drags with crossing band edges, the context menu's Lock Axes, the
// double click that opens the settings sheet, and saving with the dirty flag.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "QELSDK.h"
#include "QelGraphics.h"
#include "QelHistogram.h"
#include "ContainerMenu.h"
#include "TablesRig.h"
#include "TestContainer.h"
#include "TestStreams.h"
#include "ViewerTesting.h"
#include "com/combase.h"
#include "ole/site.h"
#include "testing/support.h"
#include "win/clipboard.h"
#include "win/gdi.h"
#include "win/memory.h"
#include "win/uiscript.h"
#include "win/window.h"

// The tests' window into the histogram's state.
struct HistogramTestAccess {
    // Returns a reference to the member, so that SetUp can replace the sheet runner with
    // RecordSheet and later tests can put the default runner back.
    static CQelHistogram::SheetRunner& Runner(CQelHistogram& h) { return h.m_runSheet; }
    // The logical-to-pixel scale that At divides by.
    static const GraphScale& Scale(const CQelHistogram& h) { return h.m_scale; }
};

namespace {

using tablestest::Pixel;
using A = HistogramTestAccess;

// How often the settings sheet was asked for, and what it was given.
int g_sheetRuns = 0;
// Stands in for the settings sheet: it counts each request and checks that an owner window was
// given. It returns without showing anything, so double clicks and the Settings command can be
// counted without a modal sheet.
INT_PTR RecordSheet(CHistogramSheetSite& site)
{
    ++g_sheetRuns;
    EXPECT_NE(nullptr, site.SheetOwner());
    return 2;  // IDCANCEL
}

// One histogram in a container of its own, created through the registered server.
class HistogramSite {
public:
    // Places the control at 10,20 with a size of 330 by 165 pixels. The tracker test expects this
    // top-left corner to stay put.
    HistogramSite() { container_.place = RECT{10, 20, 340, 185}; }
    // Releases the interface before removing the site, so the site's removal is the last thing
    // that touches the object.
    ~HistogramSite()
    {
        histogram_.Release();
        if (site_) site_->Remove();
    }
    HistogramSite(const HistogramSite&) = delete;
    HistogramSite& operator=(const HistogramSite&) = delete;

    // Creates the site, queries IQelHistogram3, runs InitNew, then advises. It stops at the first
    // failing step and returns that HRESULT, and whatever was attached by then is released by the
    // destructor.
    HRESULT Create()
    {
        ole::COleSite* site = nullptr;
        HRESULT hr = ole::COleSite::Create(CLSID_QelHistogram, &container_, &site);
        if (FAILED(hr)) return hr;
        site_.Attach(site);
        hr = site_->Object()->QueryInterface(IID_IQelHistogram3, reinterpret_cast<void**>(&histogram_));
        if (FAILED(hr)) return hr;
        hr = site_->InitNew();
        if (FAILED(hr)) return hr;
        return site_->Advise();
    }
    HRESULT Activate() { return site_->Activate(); }

    IQelHistogram3* Itf() const { return histogram_; }
    // This down-cast is valid only while the object served is a CQelHistogram reached through its
    // IQelHistogram3 base.
    CQelHistogram& H() const { return *static_cast<CQelHistogram*>(static_cast<IQelHistogram3*>(histogram_.p)); }
    HWND Window() const { return site_->ControlWindow(); }
    ole::COleSite* Site() const { return site_; }
    oletest::Container& Container() { return container_; }

    // Paints at once, so that the plot and the table know where they are.
    void Paint() const { RedrawWindow(Window(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW); }
    // A logical point of the histogram as the mouse gives it (client pixels).
    LPARAM At(POINT logical) const
    {
        const GraphScale& s = A::Scale(H());
        // Logical coordinates are divided by the scale and rounded. For example, with a scale of
        // 1.25, logical 100 becomes client pixel 80.
        const int x = static_cast<int>(std::lround(logical.x / s.x));
        const int y = static_cast<int>(std::lround(logical.y / s.y));
        return MAKELPARAM(x, y);
    }
    LRESULT Send(UINT msg, POINT logical, WPARAM wParam = 0) const
    {
        // SendMessageW is synchronous, so the message has been handled when Send returns.
        return SendMessageW(Window(), msg, wParam, At(logical));
    }
    // A point on the plot at temperature v, halfway down.
    POINT OnPlot(double v) const
    {
        // PlotRect and ValueToX hold what the last paint laid out, so callers paint before they
        // ask for points.
        const RECT& plot = H().Plot().PlotRect();
        return POINT{H().Plot().ValueToX(v), (plot.top + plot.bottom) / 2};
    }
    // The middle of the check box of the table's row n.
    POINT OnRow(int n) const
    {
        // A missing row fails the test without stopping it, and 0,0 is returned so that the caller
        // can go on.
        const GraphRow* row = H().Plot().Table().Row(n);
        EXPECT_NE(nullptr, row);
        if (!row) return POINT{0, 0};
        const RECT& r = row->checkRect;
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }

private:
    oletest::Container container_;
    CComPtr<ole::COleSite> site_;
    CComPtr<IQelHistogram3> histogram_;
};

// Fixture that registers the control server once per suite. Each test gets an active viewer, a rig
// over the viewer's SDK that adds measurements, and an active histogram that is not yet connected.
// That histogram's sheet runner is RecordSheet.
class HistogramControlTest : public viewertest::ViewerTest {
protected:
    static void SetUpTestSuite()
    {
        viewertest::ViewerTest::SetUpTestSuite();
        // The control server itself, which serves the viewer too from here on.
        serverRegistered_ =
            qeltest::RunProgram("regsvr32", {"/s", (qeltest::BinDir() / "QelGraphics.so").string()}) == 0;
    }
    void SetUp() override
    {
        viewertest::ViewerTest::SetUp();
        ASSERT_TRUE(serverRegistered_);
        ASSERT_HR(S_OK, viewer.Create());
        ASSERT_HR(S_OK, viewer.Activate());
        rig = std::make_unique<tablestest::TablesRig>(viewer.Sdk());
        ASSERT_HR(S_OK, histogram.Create());
        ASSERT_HR(S_OK, histogram.Activate());
        // g_sheetRuns is global, so it is reset for each test after the runner has been swapped.
        A::Runner(H()) = &RecordSheet;
        g_sheetRuns = 0;
    }
    void TearDown() override
    {
        // Disconnects from the viewer while both still exist. The members are destroyed after
        // this, histogram first and viewer last.
        if (histogram.Itf()) histogram.Itf()->ReleaseIRViewer();
    }

    CQelHistogram& H() { return histogram.H(); }
    HRESULT Connect() { return histogram.Itf()->SetIRViewer(viewer.Viewer()); }
    // The analysis ids of the curves in display order, and which are active.
    std::vector<long> CurveIds()
    {
        std::vector<long> ids;
        for (const auto& c : H().Curves()) ids.push_back(c->AnalysisId());
        return ids;
    }
    std::vector<LONG> ActiveFlags()
    {
        std::vector<LONG> flags;
        for (const auto& c : H().Curves()) flags.push_back(c->style.active);
        return flags;
    }
    // IsDirty returns S_OK when the object is dirty and S_FALSE when it is not, so only S_OK
    // counts.
    bool Dirty() { return histogram.Site()->IsDirty() == S_OK; }
    // Clears the flag, so that later checks see only what the step under test does.
    void Clean() { ASSERT_HR(S_OK, histogram.Itf()->put_QelDirty(0)); }

    static bool serverRegistered_;
    viewertest::ViewerHost viewer;
    std::unique_ptr<tablestest::TablesRig> rig;
    HistogramSite histogram;
};

bool HistogramControlTest::serverRegistered_ = false;

// ---- curves -------------------------------------------------------------------------------------

TEST_F(HistogramControlTest, TwoBoxesAndALineGiveBoxBoxLineWithTheFirstBoxActive)
{
    // Drawn line first, so that neither the drawing order nor the ids decide the order.
    const long line = rig->AddLine(Pixel{2, 2}, Pixel{20, 15});
    // Added after the line, with the second box drawn before the first, so the expected order is
    // independent of the order of drawing.
    const long box2 = rig->AddBox(Pixel{10, 10}, Pixel{20, 20});
    const long box1 = rig->AddBox(Pixel{1, 1}, Pixel{8, 8});
    (void)rig->AddSpot(5, 5);
    ASSERT_HR(S_OK, Connect());
    ASSERT_TRUE(H().Connected());

    const auto key = [&](long id) { return rig->Record(id).number; };
    // The two boxes are expected in the order of their records' number field. The line follows
    // them, and the spot gives no curve.
    const std::vector<long> boxes = key(box1) < key(box2) ? std::vector<long>{box1, box2} : std::vector<long>{box2, box1};
    EXPECT_EQ((std::vector<long>{boxes[0], boxes[1], line}), CurveIds());
    // Only the first curve starts out active.
    EXPECT_EQ((std::vector<LONG>{1, 0, 0}), ActiveFlags());
}

TEST_F(HistogramControlTest, AMeasurementAddedInTheViewerTakesItsPlaceAndStaysInactive)
{
    const long line = rig->AddLine(Pixel{2, 2}, Pixel{20, 15});
    ASSERT_HR(S_OK, Connect());
    ASSERT_EQ(std::vector<long>{line}, CurveIds());
    Clean();
    // Added after connecting, so it reaches the histogram as a viewer update.
    const long box = rig->AddBox(Pixel{1, 1}, Pixel{8, 8});
    // An area goes before the first line; the line stays the active one.
    EXPECT_EQ((std::vector<long>{box, line}), CurveIds());
    EXPECT_EQ((std::vector<LONG>{0, 1}), ActiveFlags());
    // The new curve marks the histogram dirty again after Clean.
    EXPECT_TRUE(Dirty());
}

TEST_F(HistogramControlTest, ASpotOrAFormulaChangesNothing)
{
    const long box = rig->AddBox(Pixel{1, 1}, Pixel{8, 8});
    ASSERT_HR(S_OK, Connect());
    histogram.Paint();
    Clean();
    // Snapshots taken before the spot and the formula are added. Both must stay unchanged: no
    // curve, no dirty flag, no data change, no repaint.
    const int dataChanges = histogram.Container().dataChanges;
    viewertest::MessageCounter paints(histogram.Window(), WM_PAINT);
    (void)rig->AddSpot(5, 5);
    (void)rig->AddFormula(u"1+1");
    EXPECT_EQ(std::vector<long>{box}, CurveIds());
    EXPECT_FALSE(Dirty());
    EXPECT_EQ(dataChanges, histogram.Container().dataChanges);
    EXPECT_EQ(0, paints.Count());
}

TEST_F(HistogramControlTest, WithoutAViewerTheAxisReadsTenToFortyAndThereAreNoCurves)
{
    histogram.Paint();
    EXPECT_TRUE(H().Curves().empty());
    EXPECT_EQ(HAXIS_IRSCALE, H().Axis().Mode());
    EXPECT_DOUBLE_EQ(10.0, H().Axis().Minimum().value);
    EXPECT_DOUBLE_EQ(40.0, H().Axis().Maximum().value);
    // Not connected to something that is no viewer either.
    CComPtr<IUnknown> notAViewer;
    // An SDK object answers IUnknown but is no viewer. SetIRViewer still returns S_OK, yet nothing
    // connects.
    ASSERT_HR(S_OK, CoCreateInstance(CLSID_QelIRSDK, nullptr, CLSCTX_ALL, IID_IUnknown,
                                     reinterpret_cast<void**>(&notAViewer)));
    EXPECT_HR(S_OK, histogram.Itf()->SetIRViewer(notAViewer));
    EXPECT_FALSE(H().Connected());
}

TEST_F(HistogramControlTest, ConnectingTakesTheViewersIdentifierAndItsDestructionReleasesIt)
{
    (void)rig->AddBox(Pixel{1, 1}, Pixel{8, 8});
    Clean();
    ASSERT_HR(S_OK, Connect());
    LONG viewerId = 0;
    ASSERT_HR(S_OK, viewer.Viewer()->get_IRIdentifier(&viewerId));
    LONG stored = 0;
    ASSERT_HR(S_OK, histogram.Itf()->get_IRIdentifier(&stored));
    EXPECT_EQ(viewerId, stored);
    EXPECT_TRUE(Dirty());
    // Exactly one event connection to the viewer exists while the histogram is connected.
    EXPECT_EQ(1, viewertest::ConnectionCount(viewer.Viewer(), IID__IQelIRViewerEvents));

    // Deactivating the viewer disconnects the histogram and empties its curves, but the stored
    // identifier stays.
    ASSERT_HR(S_OK, viewer.Deactivate());
    EXPECT_FALSE(H().Connected());
    EXPECT_TRUE(H().Curves().empty());
    ASSERT_HR(S_OK, histogram.Itf()->get_IRIdentifier(&stored));
    EXPECT_EQ(viewerId, stored);
}

TEST_F(HistogramControlTest, AViewerWithoutItsWindowIsNotConnected)
{
    ASSERT_HR(S_OK, viewer.Deactivate());
    // A viewer without its window is accepted with S_OK, but the histogram makes no connection and
    // no event connection.
    EXPECT_HR(S_OK, Connect());
    EXPECT_FALSE(H().Connected());
    EXPECT_EQ(0, viewertest::ConnectionCount(viewer.Viewer(), IID__IQelIRViewerEvents));
}

TEST_F(HistogramControlTest, ANewTemperatureUnitReachesTheAxisAndTheCurvesFollowTheScale)
{
    (void)rig->AddBox(Pixel{1, 1}, Pixel{8, 8});
    ASSERT_HR(S_OK, Connect());
    const std::u16string before = H().Axis().UnitText();
    Clean();
    rig->SetTempUnit(tablestest::kKelvin);
    EXPECT_EQ(tablestest::kKelvin, H().Axis().TempUnit());
    EXPECT_NE(before, H().Axis().UnitText());
    // In IR-scale mode the axis shows the colour scale, now in kelvin.
    EXPECT_GT(H().Axis().Minimum().value, 200.0);
    ASSERT_EQ(1u, H().Curves().size());
    // The curve's range follows the axis's new limits.
    EXPECT_DOUBLE_EQ(H().Axis().Minimum().value, H().Curves()[0]->RangeMinStated().value);
    EXPECT_TRUE(Dirty());
}

// ---- the window --------------------------------------------------------------------------------

TEST_F(HistogramControlTest, ItsWindowReportsToTheAddInAndItsEventsCarryItsIdentifier)
{
    // Logs each event with the identifier it carries, so the order of focus and destruction can be
    // compared as text.
    struct Recorder : _IQelHistogramEventsSink {
        void Destroyed(LONG nID) override { lines.push_back("Destroyed " + std::to_string(nID)); }
        void Focus(LONG nID, LONG bFocus) override
        {
            lines.push_back("Focus " + std::to_string(nID) + " " + std::to_string(bFocus));
        }
        std::vector<std::string> lines;
    } recorder;
    viewertest::RecordingAddIn addIn;
    ASSERT_TRUE(addIn.Registered());
    HistogramSite other;
    ASSERT_HR(S_OK, other.Create());
    // Set before activation, so that every event afterwards carries 4711.
    ASSERT_HR(S_OK, other.Itf()->put_Identifier(4711));
    CComQIPtr<IConnectionPointContainer> points{other.Itf()};
    CComPtr<IConnectionPoint> point;
    ASSERT_HR(S_OK, points->FindConnectionPoint(IID__IQelHistogramEvents, &point));
    DWORD cookie = 0;
    ASSERT_HR(S_OK, point->Advise(static_cast<_IQelHistogramEvents*>(&recorder), &cookie));

    ASSERT_HR(S_OK, other.Activate());
    // Activation reports the control to the add-in exactly once, and the report is the same COM
    // identity as the control.
    ASSERT_EQ(1u, addIn.Reports().size());
    EXPECT_EQ(viewertest::IdentityOf(other.Itf()), viewertest::IdentityOf(addIn.Reports()[0]));
    SHORT created = 0;
    ASSERT_HR(S_OK, other.Itf()->get_WindowCreated(&created));
    EXPECT_EQ(1, created);

    // Focus moves to the other control and then away from it, and deactivation destroys its
    // window. This gives focus in, focus out and destruction, in that order.
    SetFocus(other.Window());
    SetFocus(histogram.Window());
    ASSERT_HR(S_OK, other.Site()->Deactivate());
    EXPECT_EQ((std::vector<std::string>{"Focus 4711 1", "Focus 4711 0", "Destroyed 4711"}), recorder.lines);
    ASSERT_HR(S_OK, other.Itf()->get_WindowCreated(&created));
    EXPECT_EQ(0, created);
    // The recorder lives on the stack, so it is unadvised before it goes.
    point->Unadvise(cookie);
}

TEST_F(HistogramControlTest, WhichPutsMakeTheHistogramDirty)
{
    struct Case {
        const char* what;
        std::function<HRESULT(IQelHistogram3*)> put;
        bool dirty;
    };
    // Each case starts clean. Identifier and BorderColor leave the flag alone. QelDirty 3 sets the
    // flag but QelDirty 2 does not, and get_QelDirty reports 1 or 0 either way.
    const Case cases[] = {
        {"IRIdentifier", [](IQelHistogram3* h) { return h->put_IRIdentifier(5); }, true},
        {"Identifier", [](IQelHistogram3* h) { return h->put_Identifier(6); }, false},
        {"BorderColor", [](IQelHistogram3* h) { return h->put_BorderColor(0xFF); }, false},
        {"QelDirty 3", [](IQelHistogram3* h) { return h->put_QelDirty(3); }, true},
        {"QelDirty 2", [](IQelHistogram3* h) { return h->put_QelDirty(2); }, false},
    };
    for (const Case& c : cases) {
        // Names the case in any failure from this iteration.
        SCOPED_TRACE(c.what);
        Clean();
        ASSERT_HR(S_OK, c.put(histogram.Itf()));
        EXPECT_EQ(c.dirty, Dirty());
        LONG dirty = -1;
        ASSERT_HR(S_OK, histogram.Itf()->get_QelDirty(&dirty));
        EXPECT_EQ(c.dirty ? 1 : 0, dirty);
    }
}

TEST_F(HistogramControlTest, EnableResizeMakesAndRemovesTheTracker)
{
    ASSERT_NE(nullptr, H().Tracker());
    CComQIPtr<IQelTracker> tracker{histogram.Itf()};
    // Putting 0 deletes the tracker and putting 1 makes a new one, whose rectangle covers the
    // whole client area.
    ASSERT_HR(S_OK, tracker->put_EnableResize(0));
    EXPECT_EQ(nullptr, H().Tracker());
    SHORT value = -1;
    ASSERT_HR(S_OK, tracker->get_EnableResize(&value));
    EXPECT_EQ(0, value);
    ASSERT_HR(S_OK, tracker->put_EnableResize(1));
    ASSERT_NE(nullptr, H().Tracker());
    RECT client{};
    GetClientRect(histogram.Window(), &client);
    EXPECT_EQ(client.right, H().Tracker()->m_rect.right);
    EXPECT_EQ(client.bottom, H().Tracker()->m_rect.bottom);
}

TEST_F(HistogramControlTest, ATrackerResizeGivesThePlaceAndTheExtentTheTrackersSize)
{
    histogram.Paint();
    Clean();
    ASSERT_NE(nullptr, H().Tracker());
    // Giving the tracker 400 by 200 and announcing the resize keeps the place's top-left at 10,20,
    // so the place ends at 410,220. The extent becomes the same size in HIMETRIC, and the
    // histogram turns dirty.
    H().Tracker()->m_rect = RECT{0, 0, 400, 200};
    SendMessageW(histogram.Window(), WM_TRACKER_RESIZED, 0, 0);
    const RECT& place = histogram.Container().place;
    EXPECT_EQ(10, place.left);
    EXPECT_EQ(20, place.top);
    EXPECT_EQ(410, place.right);
    EXPECT_EQ(220, place.bottom);
    SIZEL extent{};
    CComQIPtr<IOleObject> object{histogram.Itf()};
    ASSERT_HR(S_OK, object->GetExtent(DVASPECT_CONTENT, &extent));
    EXPECT_EQ(ole::PixelsToHimetric(400), extent.cx);
    EXPECT_EQ(ole::PixelsToHimetric(200), extent.cy);
    EXPECT_TRUE(Dirty());
}

TEST_F(HistogramControlTest, ThePictureIsAMetafileOfTheExtentAndOtherMediaAreRefused)
{
    (void)rig->AddBox(Pixel{1, 1}, Pixel{8, 8});
    ASSERT_HR(S_OK, Connect());
    CComQIPtr<IDataObject> data{histogram.Itf()};
    // Only a metafile picture in TYMED_MFPICT is served. Null arguments give E_POINTER, and the
    // same format in TYMED_HGLOBAL is refused with DV_E_FORMATETC while the medium stays
    // TYMED_NULL.
    FORMATETC format{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
    STGMEDIUM medium{};
    EXPECT_HR(E_POINTER, data->GetData(nullptr, &medium));
    EXPECT_HR(E_POINTER, data->GetData(&format, nullptr));
    FORMATETC global{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    EXPECT_HR(DV_E_FORMATETC, data->GetData(&global, &medium));
    EXPECT_EQ(static_cast<DWORD>(TYMED_NULL), medium.tymed);

    ASSERT_HR(S_OK, data->GetData(&format, &medium));
    ASSERT_EQ(static_cast<DWORD>(TYMED_MFPICT), medium.tymed);
    EXPECT_EQ(nullptr, medium.pUnkForRelease);
    // The picture uses MM_ANISOTROPIC, with xExt and yExt equal to the object's HIMETRIC extent.
    const auto* picture = static_cast<const METAFILEPICT*>(GlobalLock(medium.hMetaFilePict));
    ASSERT_NE(nullptr, picture);
    EXPECT_EQ(MM_ANISOTROPIC, picture->mm);
    SIZEL extent{};
    CComQIPtr<IOleObject> object{histogram.Itf()};
    ASSERT_HR(S_OK, object->GetExtent(DVASPECT_CONTENT, &extent));
    EXPECT_EQ(extent.cx, picture->xExt);
    EXPECT_EQ(extent.cy, picture->yExt);
    EXPECT_NE(nullptr, picture->hMF);
    GlobalUnlock(medium.hMetaFilePict);
    // pUnkForRelease is null, so ReleaseStgMedium frees both the metafile and its global block.
    ReleaseStgMedium(&medium);
}

// ---- the table --------------------------------------------------------------------------------

TEST_F(HistogramControlTest, ARowClickMakesThatCurveTheOnlyActiveOneAndTheActiveRowChangesNothing)
{
    (void)rig->AddBox(Pixel{1, 1}, Pixel{8, 8});
    (void)rig->AddBox(Pixel{10, 10}, Pixel{20, 20});
    (void)rig->AddLine(Pixel{2, 2}, Pixel{20, 15});
    ASSERT_HR(S_OK, Connect());
    histogram.Paint();
    ASSERT_EQ(3u, H().Plot().Table().RowCount());
    Clean();

    // Clicking the row that is already active changes neither the flags nor the dirty flag.
    histogram.Send(WM_LBUTTONDOWN, histogram.OnRow(0), MK_LBUTTON);
    histogram.Send(WM_LBUTTONUP, histogram.OnRow(0));
    EXPECT_EQ((std::vector<LONG>{1, 0, 0}), ActiveFlags());
    EXPECT_FALSE(Dirty());

    // Clicking another row makes its curve the only active one and marks the histogram dirty,
    // without opening a sheet.
    histogram.Send(WM_LBUTTONDOWN, histogram.OnRow(2), MK_LBUTTON);
    histogram.Send(WM_LBUTTONUP, histogram.OnRow(2));
    EXPECT_EQ((std::vector<LONG>{0, 0, 1}), ActiveFlags());
    EXPECT_TRUE(Dirty());
    EXPECT_EQ(0, g_sheetRuns);

    // A double click on a row selects it too, and opens no sheet.
    histogram.Paint();
    // A double click on a row selects that row, as the counter of sheets shows.
    histogram.Send(WM_LBUTTONDBLCLK, histogram.OnRow(1), MK_LBUTTON);
    EXPECT_EQ((std::vector<LONG>{0, 1, 0}), ActiveFlags());
    EXPECT_EQ(0, g_sheetRuns);
}

TEST_F(HistogramControlTest, DeletingTheActiveMeasurementActivatesTheFirstCurveLeft)
{
    const long box1 = rig->AddBox(Pixel{1, 1}, Pixel{8, 8});
    const long box2 = rig->AddBox(Pixel{10, 10}, Pixel{20, 20});
    const long line = rig->AddLine(Pixel{2, 2}, Pixel{20, 15});
    ASSERT_HR(S_OK, Connect());
    histogram.Paint();
    ASSERT_EQ(3u, H().Plot().Table().RowCount());
    histogram.Send(WM_LBUTTONDOWN, histogram.OnRow(2), MK_LBUTTON);
    histogram.Send(WM_LBUTTONUP, histogram.OnRow(2));
    ASSERT_EQ((std::vector<LONG>{0, 0, 1}), ActiveFlags());

    // When the active line goes, the first remaining curve, box1, becomes active.
    rig->Delete(line);
    EXPECT_EQ((std::vector<long>{box1, box2}), CurveIds());
    EXPECT_EQ((std::vector<LONG>{1, 0}), ActiveFlags());
    // An inactive one going leaves the active one alone.
    rig->Delete(box2);
    EXPECT_EQ((std::vector<long>{box1}), CurveIds());
    EXPECT_EQ((std::vector<LONG>{1}), ActiveFlags());
}

// ---- thresholds ---------------------------------------------------------------------------------

class HistogramDragTest : public HistogramControlTest {
protected:
    // Every drag test starts from one connected box, a fixed axis from 0 to 100, and a band from
    // 40 to 60 in band mode. The plot is painted so that the points on the plot are known.
    void SetUp() override
    {
        HistogramControlTest::SetUp();
        (void)rig->AddBox(Pixel{1, 1}, Pixel{8, 8});
        ASSERT_HR(S_OK, Connect());
        H().Axis().Set(HAXIS_FIXED, QelStatedValue{0.0, 2, 0}, QelStatedValue{100.0, 2, 0});
        ThresholdState& t = H().Thresholds();
        t.bandLow = QelStatedValue{40.0, 2, 0};
        t.bandHigh = QelStatedValue{60.0, 2, 0};
        H().SetBandMode(true);
        histogram.Paint();
        // A press must land on the plot, never on a handle of the tracker (whose drag
        // would wait for the button to come up).
        ASSERT_LT(H().Plot().PlotRect().left, H().Plot().PlotRect().right);
    }
    // MK_LBUTTON marks each move as part of a drag.
    void Move(double v) { histogram.Send(WM_MOUSEMOVE, histogram.OnPlot(v), MK_LBUTTON); }
    double Low() { return H().Thresholds().bandLow.value; }
    double High() { return H().Thresholds().bandHigh.value; }
};

TEST_F(HistogramDragTest, TheLowEdgeDraggedPastTheHighOneExchangesTheEdges)
{
    // Pressing on the low edge at 40 starts a drag of the low edge only.
    histogram.Send(WM_LBUTTONDOWN, histogram.OnPlot(40.0), MK_LBUTTON);
    ASSERT_EQ(qelhist::HDRAG_BAND_LOW, H().DragMode());
    Move(70.0);
    // This move crosses: the low edge stands right of the high one for now.
    EXPECT_NEAR(70.0, Low(), 1.0);
    EXPECT_DOUBLE_EQ(60.0, High());
    Move(75.0);
    // The next one exchanges them, and the drag goes on with the high edge.
    EXPECT_EQ(qelhist::HDRAG_BAND_HIGH, H().DragMode());
    EXPECT_DOUBLE_EQ(60.0, Low());
    EXPECT_NEAR(75.0, High(), 1.0);
    Move(80.0);
    EXPECT_NEAR(80.0, High(), 1.0);
    // Releasing ends the drag, and the band mode stays.
    histogram.Send(WM_LBUTTONUP, histogram.OnPlot(80.0));
    EXPECT_EQ(qelhist::HDRAG_NONE, H().DragMode());
    EXPECT_EQ(HTHRESH_BAND, H().Thresholds().mode);
}

TEST_F(HistogramDragTest, TheHighEdgeDraggedPastTheLowOneExchangesAndTheEdgesStayApart)
{
    histogram.Send(WM_LBUTTONDOWN, histogram.OnPlot(60.0), MK_LBUTTON);
    ASSERT_EQ(qelhist::HDRAG_BAND_HIGH, H().DragMode());
    // High is dragged down past low, to 20.
    Move(20.0);
    EXPECT_NEAR(20.0, High(), 1.0);
    // Back onto the old low edge: the exchanged low edge keeps 0.1 below the new high one.
    Move(40.0);
    EXPECT_EQ(qelhist::HDRAG_BAND_LOW, H().DragMode());
    EXPECT_DOUBLE_EQ(40.0, High());
    EXPECT_LE(Low(), High() - 0.1);
}

TEST_F(HistogramDragTest, TheWholeBandKeepsItsWidthAndStopsAtTheAxisEnds)
{
    // A press at 50, between the edges, drags the whole band. Moving to 60 shifts both edges by
    // 10, so the band runs from 50 to 70.
    histogram.Send(WM_LBUTTONDOWN, histogram.OnPlot(50.0), MK_LBUTTON);
    ASSERT_EQ(qelhist::HDRAG_BAND, H().DragMode());
    Move(60.0);
    EXPECT_NEAR(20.0, High() - Low(), 1e-9);
    EXPECT_NEAR(50.0, Low(), 1.0);
    // Past the right end: the band ends there.
    histogram.Send(WM_MOUSEMOVE, POINT{H().Plot().PlotRect().right + 5, histogram.OnPlot(0).y}, MK_LBUTTON);
    // Past the plot's right edge the band stops at the axis end, 100, and keeps its width of 20.
    EXPECT_DOUBLE_EQ(100.0, High());
    EXPECT_DOUBLE_EQ(80.0, Low());
}

TEST_F(HistogramDragTest, AStepIsDraggedWithinTheAxis)
{
    // A step at 30 in step mode, painted again so that the step is drawn where the press lands.
    H().Thresholds().step = QelStatedValue{30.0, 2, 0};
    H().SetStepMode(true);
    histogram.Paint();
    histogram.Send(WM_LBUTTONDOWN, histogram.OnPlot(30.0), MK_LBUTTON);
    ASSERT_EQ(qelhist::HDRAG_STEP, H().DragMode());
    Move(55.0);
    EXPECT_NEAR(55.0, H().Thresholds().step.value, 1.0);
    // A point 5 pixels left of the plot clamps the step to the axis start, 0.
    histogram.Send(WM_MOUSEMOVE, POINT{H().Plot().PlotRect().left - 5, histogram.OnPlot(0).y}, MK_LBUTTON);
    EXPECT_DOUBLE_EQ(0.0, H().Thresholds().step.value);
}

TEST_F(HistogramDragTest, APressAwayFromTheThresholdsStartsNoDrag)
{
    // 90 lies away from both edges, 40 and 60, so the press starts no drag.
    histogram.Send(WM_LBUTTONDOWN, histogram.OnPlot(90.0), MK_LBUTTON);
    EXPECT_EQ(qelhist::HDRAG_NONE, H().DragMode());
}

TEST_F(HistogramDragTest, APlotOfNoWidthTakesNoDrag)
{
    // 60 pixels are less than the plot's margins: the plot has no width left.
    RECT narrow{10, 20, 70, 185};
    // The extent and the object rectangles are both set to 60 by 165 pixels, so that the paint
    // lays out a plot with no width.
    SIZEL extent{ole::PixelsToHimetric(60), ole::PixelsToHimetric(165)};
    CComQIPtr<IOleObject> object{histogram.Itf()};
    ASSERT_HR(S_OK, object->SetExtent(DVASPECT_CONTENT, &extent));
    CComQIPtr<IOleInPlaceObject> inPlace{histogram.Itf()};
    ASSERT_HR(S_OK, inPlace->SetObjectRects(&narrow, &narrow));
    histogram.Paint();
    ASSERT_FALSE(H().Plot().CanDragThresholds());
    const RECT& plot = H().Plot().PlotRect();
    // Presses at the left end, the right end and the middle all start no drag. Each press is
    // released, so the next one starts fresh, and the band stays at 40 to 60.
    for (const LONG x : {plot.left, plot.right, (plot.left + plot.right) / 2}) {
        histogram.Send(WM_LBUTTONDOWN, POINT{x, (plot.top + plot.bottom) / 2}, MK_LBUTTON);
        EXPECT_EQ(qelhist::HDRAG_NONE, H().DragMode());
        histogram.Send(WM_LBUTTONUP, POINT{x, (plot.top + plot.bottom) / 2});
    }
    EXPECT_DOUBLE_EQ(40.0, Low());
    EXPECT_DOUBLE_EQ(60.0, High());
}

// ---- the context menu ---------------------------------------------------------------------------

TEST_F(HistogramControlTest, LockAxesTwiceFixesBothAxesThenFreesThem)
{
    (void)rig->AddBox(Pixel{1, 1}, Pixel{8, 8});
    ASSERT_HR(S_OK, Connect());
    // An automatic axis from 12 to 34. Its PercentMax after the paint must survive the lock.
    H().Axis().Set(HAXIS_AUTO, QelStatedValue{12.0, 2, 0}, QelStatedValue{34.0, 2, 0});
    histogram.Paint();
    const float percent = H().Axis().PercentMax();
    Clean();

    win::ui::Script script;
    // Checks that Lock Axes is offered unchecked and returns its command as though the user chose
    // it.
    script.menu([](const win::ui::MenuRequest& m) -> UINT {
        const win::ui::MenuItem* lock = m.find(qelhist::HCMD_LOCK_AXES);
        EXPECT_NE(nullptr, lock);
        if (lock) {
            EXPECT_FALSE(lock->checked);
        }
        return qelhist::HCMD_LOCK_AXES;
    });
    histogram.Send(WM_RBUTTONDOWN, POINT{100, 100});
    // Locking fixes the axis at the limits it shows, sets PercentFixed to 1, and marks the
    // histogram dirty.
    EXPECT_EQ(HAXIS_FIXED, H().Axis().Mode());
    EXPECT_EQ(1, H().Axis().PercentFixed());
    EXPECT_FLOAT_EQ(percent, H().Axis().PercentMax());
    const double lo = H().Axis().Minimum().value;
    const double hi = H().Axis().Maximum().value;
    EXPECT_TRUE(Dirty());

    // The second time the item is offered checked, and choosing it unlocks the axes.
    script.menu([](const win::ui::MenuRequest& m) -> UINT {
        const win::ui::MenuItem* lock = m.find(qelhist::HCMD_LOCK_AXES);
        EXPECT_NE(nullptr, lock);
        if (lock) {
            EXPECT_TRUE(lock->checked);
        }
        return qelhist::HCMD_LOCK_AXES;
    });
    histogram.Send(WM_RBUTTONDOWN, POINT{100, 100});
    // Unlocked goes to the colour scale, whatever the mode was before the lock.
    EXPECT_EQ(HAXIS_IRSCALE, H().Axis().Mode());
    // Unlocking clears PercentFixed, and the limits stay where the lock left them.
    EXPECT_EQ(0, H().Axis().PercentFixed());
    EXPECT_DOUBLE_EQ(lo, H().Axis().Minimum().value);
    EXPECT_DOUBLE_EQ(hi, H().Axis().Maximum().value);
    EXPECT_TRUE(script.failures().empty());
}

// One right click, a press and its release, opens the histogram's menu once: the release
// belongs to that menu and asks for no second one. A release on its own still asks for the
// histogram's menu.
TEST_F(HistogramControlTest, ARightClickOpensOneMenu)
{
    controlstest::ContainerMenu container(histogram.Container().window);
    const HWND window = histogram.Window();
    // Each action must report the histogram's window as the owner of exactly one menu.
    EXPECT_EQ(std::vector<HWND>{window}, controlstest::MenuOwners(1, [&] {
                  histogram.Send(WM_RBUTTONDOWN, POINT{100, 100}, MK_RBUTTON);
                  histogram.Send(WM_RBUTTONUP, POINT{100, 100});
              }));
    EXPECT_EQ(std::vector<HWND>{window},
              controlstest::MenuOwners(1, [&] { histogram.Send(WM_RBUTTONUP, POINT{100, 100}); }));
    // The container's own menu is never asked for.
    EXPECT_EQ(0, container.requests);
}

TEST_F(HistogramControlTest, TheMenuSetsThresholdDefaultsThatStayWhenCancelled)
{
    // For an axis from 10 to 40, the defaults are a step at 25, the middle, and a band from 20 to
    // 30, the middle third.
    H().Axis().Set(HAXIS_FIXED, QelStatedValue{10.0, 2, 0}, QelStatedValue{40.0, 2, 0});
    win::ui::Script script;
    // Choosing nothing dismisses the menu, yet the defaults stay and the mode remains
    // HTHRESH_NONE.
    script.menu([](const win::ui::MenuRequest&) -> UINT { return 0; });
    histogram.Send(WM_CONTEXTMENU, POINT{100, 100});
    const ThresholdState& t = H().Thresholds();
    EXPECT_EQ(QelStatedValue(QelStatedValue{25.0, 2, 0}), t.step);
    EXPECT_EQ(QelStatedValue(QelStatedValue{20.0, 2, 0}), t.bandLow);
    EXPECT_EQ(QelStatedValue(QelStatedValue{30.0, 2, 0}), t.bandHigh);
    EXPECT_EQ(HTHRESH_NONE, t.mode);
}

TEST_F(HistogramControlTest, MenuCommandsToggleThePlotAndPickTheThresholds)
{
    struct Case {
        UINT command;
        LONG grid, table, hide, mode;
    };
    // The cases run one after another on the same histogram, so the expected values add up. The
    // first GRID turns the grid lines off and the last turns them back on. The threshold commands
    // then each pick a mode while Hide Inactive stays on.
    const Case cases[] = {
        {qelhist::HCMD_GRID, 0, 1, 0, HTHRESH_NONE},
        {qelhist::HCMD_TABLE, 0, 0, 0, HTHRESH_NONE},
        {qelhist::HCMD_HIDE_INACTIVE, 0, 0, 1, HTHRESH_NONE},
        {qelhist::HCMD_STEP, 0, 0, 1, HTHRESH_STEP},
        {qelhist::HCMD_BAND, 0, 0, 1, HTHRESH_BAND},
        {qelhist::HCMD_NO_THRESHOLD, 0, 0, 1, HTHRESH_NONE},
        {qelhist::HCMD_GRID, 1, 0, 1, HTHRESH_NONE},
    };
    win::ui::Script script;
    for (const Case& c : cases) {
        Clean();
        // Queues the command that the next menu returns.
        script.menu(c.command);
        histogram.Send(WM_RBUTTONDOWN, POINT{100, 100});
        EXPECT_EQ(c.grid, H().Plot().GridLines()) << c.command;
        EXPECT_EQ(c.table, H().Plot().TableShown()) << c.command;
        EXPECT_EQ(c.hide, H().Plot().HideInactive()) << c.command;
        EXPECT_EQ(c.mode, H().Thresholds().mode) << c.command;
        EXPECT_TRUE(Dirty()) << c.command;
    }
    EXPECT_TRUE(script.failures().empty());
}

TEST_F(HistogramControlTest, ConnectFromTheMenuFiresReConnectAndSettingsOpensTheSheet)
{
    win::ui::Script script;
    // Two menus are queued in order: the first picks Connect and the second Settings.
    script.menu(qelhist::HCMD_CONNECT).menu(qelhist::HCMD_SETTINGS);
    struct Recorder : _IQelHistogramEventsSink {
        void ReConnect() override { ++reconnects; }
        int reconnects = 0;
    } recorder;
    CComQIPtr<IConnectionPointContainer> points{histogram.Itf()};
    CComPtr<IConnectionPoint> point;
    ASSERT_HR(S_OK, points->FindConnectionPoint(IID__IQelHistogramEvents, &point));
    DWORD cookie = 0;
    ASSERT_HR(S_OK, point->Advise(static_cast<_IQelHistogramEvents*>(&recorder), &cookie));
    histogram.Send(WM_RBUTTONDOWN, POINT{100, 100});
    // Connect fires ReConnect once. The second right click opens the sheet through RecordSheet.
    EXPECT_EQ(1, recorder.reconnects);
    histogram.Send(WM_RBUTTONDOWN, POINT{100, 100});
    EXPECT_EQ(1, g_sheetRuns);
    point->Unadvise(cookie);
}

// ---- the settings sheet -------------------------------------------------------------------------

TEST_F(HistogramControlTest, ADoubleClickOnThePlotOpensTheSettingsSheet)
{
    (void)rig->AddBox(Pixel{1, 1}, Pixel{8, 8});
    ASSERT_HR(S_OK, Connect());
    histogram.Paint();
    Clean();
    const RECT& plot = H().Plot().PlotRect();
    // A double click in the middle of the plot runs the sheet, and the histogram is marked dirty
    // even though RecordSheet returns cancel.
    histogram.Send(WM_LBUTTONDBLCLK, POINT{(plot.left + plot.right) / 2, (plot.top + plot.bottom) / 2}, MK_LBUTTON);
    EXPECT_EQ(1, g_sheetRuns);
    EXPECT_TRUE(Dirty());
}

TEST_F(HistogramControlTest, TheSheetThatOpensIsTheHistogramsOwnAndCancelKeepsTheThresholds)
{
    // The real runner, so that the histogram's own sheet opens under the script.
    A::Runner(H()) = CQelHistogram::DefaultSheetRunner();
    H().Axis().Set(HAXIS_FIXED, QelStatedValue{10.0, 2, 0}, QelStatedValue{40.0, 2, 0});
    histogram.Paint();
    Clean();
    int sheets = 0;
    win::ui::Script script;
    script.sheet([&sheets](win::ui::Sheet& sheet) {
        ++sheets;
        EXPECT_EQ(3, sheet.pageCount());
        sheet.cancel();
    });
    const RECT& plot = H().Plot().PlotRect();
    histogram.Send(WM_LBUTTONDBLCLK, POINT{(plot.left + plot.right) / 2, (plot.top + plot.bottom) / 2}, MK_LBUTTON);
    EXPECT_EQ(1, sheets);
    EXPECT_TRUE(script.failures().empty());
    // The defaults the thresholds page showed stay; the mode does not change on Cancel.
    EXPECT_EQ(HTHRESH_NONE, H().Thresholds().mode);
    EXPECT_EQ((QelStatedValue{25.0, 2, 0}), H().Thresholds().step);
    EXPECT_TRUE(Dirty());
}

// The axis page's Apply in the automatic mode works the range out once, from the limits the
// axis had: a second pass would widen it again although nothing changed.
TEST_F(HistogramControlTest, TheAxisPagesApplyInAutoWorksTheRangeOutOnceFromTheLimitsItHad)
{
    (void)rig->AddBox(Pixel{1, 1}, Pixel{8, 8});
    ASSERT_HR(S_OK, Connect());
    const QelStatedValue low{12.0, kQelStatePlain, 0}, high{34.0, kQelStatePlain, 0};
    H().Axis().Set(HAXIS_AUTO, low, high);
    histogram.Paint();
    // Reference axes: once has the automatic range worked out once, and twice has it worked out
    // twice.
    CHistogramAxis once, twice;
    once.Set(HAXIS_AUTO, low, high);
    UpdateAutoRange(once, H().Curves());
    twice.Set(HAXIS_AUTO, low, high);
    UpdateAutoRange(twice, H().Curves());
    UpdateAutoRange(twice, H().Curves());
    // The two references differ, so the check below shows whether Apply worked the range out once
    // or twice.
    ASSERT_NE(once.Minimum().value, twice.Minimum().value);  // the case tells them apart

    A::Runner(H()) = CQelHistogram::DefaultSheetRunner();
    win::ui::Script script;
    script.sheet([](win::ui::Sheet& sheet) {
        sheet.selectTab(1);  // the axis page, Auto as the axis is
        sheet.ok();
    });
    const RECT& plot = H().Plot().PlotRect();
    histogram.Send(WM_LBUTTONDBLCLK, POINT{(plot.left + plot.right) / 2, (plot.top + plot.bottom) / 2}, MK_LBUTTON);
    EXPECT_TRUE(script.failures().empty());
    EXPECT_EQ(HAXIS_AUTO, H().Axis().Mode());
    EXPECT_DOUBLE_EQ(once.Minimum().value, H().Axis().Minimum().value);
    EXPECT_DOUBLE_EQ(once.Maximum().value, H().Axis().Maximum().value);
    // The class count follows from the new limits and the class width.
    EXPECT_EQ(HistogramClassCount(once.Minimum().value, once.Maximum().value, H().ClassWidth()), H().ClassCount());
}

// ---- the colour scale and the thresholds --------------------------------------------------------

// Following the colour scale, a new scale gives the axis its limits and the curves their
// classes anew; the threshold values of the modes not in use stop counting as set.
TEST_F(HistogramControlTest, ANewColourScaleReachesTheAxisTheClassesAndTheThresholds)
{
    (void)rig->AddBox(Pixel{1, 1}, Pixel{8, 8});
    ASSERT_HR(S_OK, Connect());
    ASSERT_EQ(HAXIS_IRSCALE, H().Axis().Mode());
    ASSERT_EQ(1u, H().Curves().size());
    ThresholdState& t = H().Thresholds();
    // Step mode with all three threshold values set, so that a new scale can be seen to spare the
    // step and drop the band.
    t.mode = HTHRESH_STEP;
    t.step = QelStatedValue{25.0, kQelStatePlain, 0};
    t.bandLow = QelStatedValue{20.0, kQelStatePlain, 0};
    t.bandHigh = QelStatedValue{30.0, kQelStatePlain, 0};
    Clean();

    LONG error = 0;
    // Scales from 20 to 21. error must come back 0.
    ASSERT_HR(S_OK, rig->Image()->SetScale(20.0f, 21.0f, 2, &error));
    ASSERT_EQ(0, error);
    EXPECT_DOUBLE_EQ(20.0, H().Axis().Minimum().value);
    EXPECT_DOUBLE_EQ(21.0, H().Axis().Maximum().value);
    // One degree in classes of 0.05: 20 of them, on the control and on its curve.
    ASSERT_DOUBLE_EQ(0.05, H().ClassWidth());
    // With a class width of 0.05, the one degree from 20 to 21 gives 20 classes, on the control
    // and on its curve alike.
    EXPECT_EQ(20, H().ClassCount());
    EXPECT_EQ(20, H().Curves()[0]->ClassCount());
    EXPECT_DOUBLE_EQ(21.0, H().Curves()[0]->RangeMaxStated().value);
    EXPECT_EQ(kQelStatePlain, t.step.state);
    // The band values belong to the mode not in use, so they are marked invalid, and the step is
    // kept.
    EXPECT_EQ(kQelStateInvalid, t.bandLow.state);
    EXPECT_EQ(kQelStateInvalid, t.bandHigh.state);
    EXPECT_TRUE(Dirty());

    // A new unit does the same for the values of the band mode.
    t.mode = HTHRESH_BAND;
    t.bandLow.state = t.bandHigh.state = kQelStatePlain;
    rig->SetTempUnit(tablestest::kKelvin);
    EXPECT_EQ(kQelStateInvalid, t.step.state);
    EXPECT_EQ(kQelStatePlain, t.bandLow.state);
    EXPECT_EQ(kQelStatePlain, t.bandHigh.state);

    // With limits of its own the axis keeps them, and the thresholds stay as they are.
    H().Axis().Set(HAXIS_FIXED, QelStatedValue{250.0, kQelStatePlain, 0}, QelStatedValue{350.0, kQelStatePlain, 0});
    t.step.state = kQelStatePlain;
    ASSERT_HR(S_OK, rig->Image()->SetScale(290.0f, 300.0f, 2, &error));
    EXPECT_DOUBLE_EQ(250.0, H().Axis().Minimum().value);
    EXPECT_DOUBLE_EQ(350.0, H().Axis().Maximum().value);
    EXPECT_EQ(kQelStatePlain, t.step.state);
    rig->SetTempUnit(tablestest::kCelsius);
    EXPECT_EQ(kQelStatePlain, t.step.state);
}

// ---- saving -------------------------------------------------------------------------------------

TEST_F(HistogramControlTest, ASaveThatFailsIsReportedAndKeepsTheHistogramDirty)
{
    CComQIPtr<IPersistStreamInit> persist{histogram.Itf()};
    ASSERT_HR(S_OK, histogram.Itf()->put_QelDirty(1));
    archivetest::VectorStream failing;
    // Every write fails, so Save returns E_FAIL and the dirty flag stays set.
    failing.failWrites = true;
    EXPECT_HR(E_FAIL, persist->Save(&failing, TRUE));
    EXPECT_TRUE(Dirty());
}

TEST_F(HistogramControlTest, SaveClearsDirtyOnlyWhenAskedTo)
{
    CComQIPtr<IPersistStreamInit> persist{histogram.Itf()};
    ASSERT_HR(S_OK, histogram.Itf()->put_QelDirty(1));
    archivetest::MemStream copy;
    // Save with FALSE for clearing leaves the histogram dirty, and only TRUE clears it.
    EXPECT_HR(S_OK, persist->Save(copy, FALSE));
    EXPECT_TRUE(Dirty());
    archivetest::MemStream saved;
    EXPECT_HR(S_OK, persist->Save(saved, TRUE));
    EXPECT_FALSE(Dirty());
}

TEST_F(HistogramControlTest, SavedAppearancesComeBackByPositionOnTheNextConnection)
{
    (void)rig->AddBox(Pixel{1, 1}, Pixel{8, 8});
    (void)rig->AddBox(Pixel{10, 10}, Pixel{20, 20});
    ASSERT_HR(S_OK, Connect());
    // The first curve is a red-brown dashed inactive line and the second a dotted active one. With
    // step mode at 27.5, every saved part can be recognised after loading.
    H().Curves()[0]->style.Set(RGB(1, 2, 3), -1, PS_DASH);
    H().Curves()[0]->style.active = 0;
    H().Curves()[1]->style.Set(RGB(4, 5, 6), -1, PS_DOT);
    H().Curves()[1]->style.active = 1;
    H().Thresholds().step = QelStatedValue{27.5, 2, 0};
    H().SetStepMode(true);
    CComQIPtr<IPersistStreamInit> persist{histogram.Itf()};
    archivetest::MemStream saved;
    ASSERT_HR(S_OK, persist->Save(saved, TRUE));

    HistogramSite other;
    ASSERT_HR(S_OK, other.Create());
    CComQIPtr<IPersistStreamInit> loader{other.Itf()};
    // Rewound so that Load reads from the start of what Save wrote.
    saved.rewind();
    ASSERT_HR(S_OK, loader->Load(saved));
    ASSERT_HR(S_OK, other.Activate());
    // Connecting the loaded control to the same viewer gives the saved styles back to curves 0 and
    // 1 by their position.
    ASSERT_HR(S_OK, other.Itf()->SetIRViewer(viewer.Viewer()));
    ASSERT_EQ(2u, other.H().Curves().size());
    EXPECT_EQ(RGB(1, 2, 3), other.H().Curves()[0]->style.color);
    EXPECT_EQ(PS_DASH, other.H().Curves()[0]->style.penStyle);
    EXPECT_EQ(0, other.H().Curves()[0]->style.active);
    EXPECT_EQ(RGB(4, 5, 6), other.H().Curves()[1]->style.color);
    EXPECT_EQ(1, other.H().Curves()[1]->style.active);
    EXPECT_EQ(HTHRESH_STEP, other.H().Thresholds().mode);
    EXPECT_DOUBLE_EQ(27.5, other.H().Thresholds().step.value);
    // Disconnected before other is destroyed at the end of the scope.
    other.Itf()->ReleaseIRViewer();
}

}  // namespace
