// The scale slider: its range rule, its layout and hit test in both orientations, dragging
// and clicking the limits (applied through IQelImage::SetScale), the automatic adjustment
// and its drawing, recorded by a metafile context.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QelDocument.h"
#include "QelGUI.h"
#include "QelScaleSlider.h"
#include "qeldc/QelDC.h"
#include "scale/QelScale.h"
#include "testing/support.h"
#include "util/Saturate.h"

namespace {

// A component of the SDK object built alone: its COM identity is not needed.
template <class T>
class Alone : public T {
public:
    using T::T;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override
    {
        if (ppv) *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

// What the slider reads of the image component, and the SetScale calls it makes.
class FakeImageBase : public CQelComponent, public com::DualImpl<IQelImage6, IQelImage6NotImpl> {
public:
    explicit FakeImageBase(CQelDocument* doc) : CQelComponent(COMP_IMAGE, doc, &doc->GetLock(), nullptr) {}

    HRESULT STDMETHODCALLTYPE SetScale(FLOAT fMin, FLOAT fMax, SHORT nType, LONG* plError) override
    {
        calls.push_back({fMin, fMax, nType});
        min = fMin;
        max = fMax;
        *plError = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetScale(FLOAT* pfMin, FLOAT* pfMax, SHORT* pnType, LONG* plError) override
    {
        *pfMin = min;
        *pfMax = max;
        *pnType = SCALE_FIXED;
        *plError = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetImageInfoAsOutput(SHORT nInfo, DOUBLE* pVal, SHORT* pState, LONG* plError) override
    {
        *pVal = nInfo == 3 ? autoMax : autoMin;
        *pState = VSTATE_VALUE;
        *plError = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ScaleSliderSpanLock(SHORT* pb) override
    {
        *pb = spanLock;
        return S_OK;
    }

    struct Call {
        float min;
        float max;
        SHORT type;
    };
    std::vector<Call> calls;
    float min = 40.0f;
    float max = 60.0f;
    double autoMin = 40.0;
    double autoMax = 60.0;
    SHORT spanLock = 0;
};

using FakeImage = Alone<FakeImageBase>;

class Gui : public Alone<CQelGUI> {
public:
    explicit Gui(CQelDocument* doc) : Alone<CQelGUI>(doc, &doc->GetLock(), nullptr, nullptr) {}
};

using Evm = Alone<CQelEventMgr>;

class SliderTest : public ::testing::Test {
protected:
    SliderTest()
    {
        gui.AttachEventMgr(&evm);
        slider.Bind();
    }

    // Vertical: the slider strip left of the image, 480 units high (y grows upward).
    // The track runs from y = -440 (range low) to -40 (range high), x 3 … 17.
    void Vertical()
    {
        slider.SetPlacement(SLIDER_LEFT);
        slider.SetLayout(RECT{0, 0, 43, -480}, TRUE);
    }
    // Horizontal: the 20-unit strip below the image. Track x 3 … 400, y -506 … -520.
    void Horizontal()
    {
        slider.SetPlacement(SLIDER_BOTTOM);
        slider.SetLayout(RECT{0, -500, 400, -520}, TRUE);
    }
    // The vertical track's y for a value, from its bottom end.
    static LONG TrackY(double value) { return -440 + static_cast<LONG>(value * 4.0); }

    CQelDocument doc;
    Gui gui{&doc};
    Evm evm{&doc, &doc.GetLock(), &gui, nullptr};
    FakeImage image{&doc};
    CQelScaleSlider slider{&doc, &doc.GetLock(), &evm, &gui};
};

std::string Str(const RECT& r)
{
    return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
           std::to_string(r.bottom);
}

}  // namespace

TEST(ScaleSliderRange, AdaptsToTheAutomaticRange)
{
    struct Case {
        double lo, hi, autoMin, autoMax, curMin, curMax;
        double wantLo, wantHi;
    };
    const Case cases[] = {
        {0, 100, 20, 30, 25, 28, 0, 50},      // narrow: a 50-unit window around its centre
        {0, 100, 20, 30, -10, 60, -10, 60},   // … widened to the current limits
        {0, 50, 5, 10, 6, 9, -10, 40},        // narrow near the low end: starts 15 below it
        {0, 50, 30, 45, 31, 44, 10, 60},      // narrow near the high end: ends 15 above it
        {0, 50, 20, 30, 21, 29, 0, 50},       // narrow in the middle: unchanged
        {0, 100, 25, 75, 30, 70, 0, 100},     // wide inside the 20-30 / 70-80 bands: unchanged
        {0, 100, 10, 90, 20, 80, -30, 130},   // wide outside: half the span beyond each end
    };
    for (const Case& c : cases) {
        double lo = c.lo;
        double hi = c.hi;
        CQelScaleSlider::AdaptRange(lo, hi, c.autoMin, c.autoMax, c.curMin, c.curMax);
        EXPECT_EQ(c.wantLo, lo) << c.autoMin << " " << c.autoMax;
        EXPECT_EQ(c.wantHi, hi) << c.autoMin << " " << c.autoMax;
    }
}

TEST_F(SliderTest, ScaleHintsUpdateTheRange)
{
    image.autoMin = 20.0;
    image.autoMax = 30.0;
    image.min = 22.0f;
    image.max = 28.0f;
    DWORD events = UEV_PALETTE;
    slider.OnHint(UPD_IMAGE, events, 0, 0);
    EXPECT_EQ(0.0, slider.GetRangeLow());  // not a scale change
    EXPECT_EQ(100.0, slider.GetRangeHigh());
    events = UEV_SCALE;
    slider.OnHint(UPD_IMAGE, events, 0, 0);
    EXPECT_EQ(0.0, slider.GetRangeLow());
    EXPECT_EQ(50.0, slider.GetRangeHigh());
    EXPECT_EQ(22.0, slider.GetMin());
    EXPECT_EQ(28.0, slider.GetMax());
    image.max = 70.0f;
    events = 0;
    slider.OnHint(UPD_LOADED, events, 0, 0);
    EXPECT_EQ(70.0, slider.GetRangeHigh());
}

TEST_F(SliderTest, HitTestIsTheTrackWidenedAndStrictAtItsEdges)
{
    struct Case {
        bool vertical;
        POINT pt;
        LONG hit;
    };
    const Case cases[] = {
        {true, {0, -100}, 1},     {true, {-16, -100}, 1}, {true, {-17, -100}, 0}, {true, {36, -100}, 1},
        {true, {37, -100}, 0},    {true, {10, -40}, 0},   {true, {10, -41}, 1},   {true, {10, -439}, 1},
        {true, {10, -440}, 0},    {false, {-16, -510}, 1}, {false, {419, -510}, 1}, {false, {420, -510}, 0},
        {false, {200, -501}, 1},  {false, {200, -500}, 0}, {false, {200, -525}, 1}, {false, {200, -526}, 0},
    };
    for (const Case& c : cases) {
        c.vertical ? Vertical() : Horizontal();
        EXPECT_EQ(c.hit, slider.HitTest(c.pt)) << c.vertical << " " << c.pt.x << "," << c.pt.y;
    }
    Vertical();
    slider.SetVisible(FALSE);
    EXPECT_EQ(0, slider.HitTest(POINT{10, -100}));
    slider.SetVisible(TRUE);
    slider.SetLayout(RECT{0, 0, 43, -480}, FALSE);  // the colour scale is not shown
    EXPECT_EQ(0, slider.HitTest(POINT{10, -100}));
}

TEST_F(SliderTest, HandlesSitOnTheirValues)
{
    Vertical();
    // The handles' axis runs from -434 to -46 (388 units); 40 lies at -278.8, 60 at -201.2.
    EXPECT_EQ("0 -272 20 -284", Str(slider.GetMinHandle()));
    EXPECT_EQ("0 -195 20 -207", Str(slider.GetMaxHandle()));
    Horizontal();
    // The track's axis runs from 3 to 400: 40 at 161.8, 60 at 241.2.
    EXPECT_EQ("149 -500 167 -526", Str(slider.GetMinHandle()));
    EXPECT_EQ("229 -500 247 -526", Str(slider.GetMaxHandle()));
}

TEST_F(SliderTest, DraggingTheMaximumBelowTheMinimumPushesItDown)
{
    Vertical();
    ASSERT_EQ(1, slider.OnLButtonDown(POINT{10, -201}, 0));
    EXPECT_TRUE(slider.IsDragging());
    EXPECT_EQ(slider.GetElement(), gui.GetCaptureElement());
    ASSERT_EQ(1, slider.OnMouseMove(POINT{10, TrackY(30)}, 0));
    EXPECT_EQ(29.0, slider.GetMin());
    EXPECT_EQ(30.0, slider.GetMax());
    ASSERT_EQ(1u, image.calls.size());
    EXPECT_EQ(29.0f, image.calls[0].min);
    EXPECT_EQ(30.0f, image.calls[0].max);
    EXPECT_EQ(SCALE_FIXED, image.calls[0].type);
    // Past the track's end the value stops at the range low, and the gap stays.
    ASSERT_EQ(1, slider.OnMouseMove(POINT{10, -1000}, 0));
    EXPECT_EQ(0.0, slider.GetMin());
    EXPECT_EQ(1.0, slider.GetMax());
    ASSERT_EQ(1, slider.OnLButtonUp(POINT{10, -1000}, 0));
    EXPECT_FALSE(slider.IsDragging());
    EXPECT_EQ(nullptr, gui.GetCaptureElement());
    EXPECT_EQ(0, slider.OnLButtonUp(POINT{10, -1000}, 0));
}

TEST_F(SliderTest, SpanLockOrShiftKeepsTheSpan)
{
    struct Case {
        SHORT spanLock;
        LONG keys;
    };
    for (const Case& c : {Case{1, 0}, Case{0, 4}}) {
        image.spanLock = c.spanLock;
        image.autoMin = 25.0;  // inside the range's bands: the range stays 0 … 100
        image.autoMax = 75.0;
        DWORD events = UEV_SCALE;
        slider.OnHint(UPD_IMAGE, events, 0, 0);  // takes the span lock
        Horizontal();
        ASSERT_EQ(1, slider.OnLButtonDown(POINT{235, -510}, 0));  // the maximum handle
        // The track is 397 units long: 317.6 units from its left end is 80.
        ASSERT_EQ(1, slider.OnMouseMove(POINT{3 + 318, -510}, c.keys));
        EXPECT_NEAR(80.1, slider.GetMax(), 0.01);
        EXPECT_NEAR(60.1, slider.GetMin(), 0.01);
        // Dragged low, the minimum stops at the range low.
        ASSERT_EQ(1, slider.OnMouseMove(POINT{3 + 40, -510}, c.keys));
        EXPECT_NEAR(10.08, slider.GetMax(), 0.01);
        EXPECT_EQ(0.0, slider.GetMin());
        ASSERT_EQ(1, slider.OnLButtonUp(POINT{0, 0}, 0));
        image.min = 40.0f;
        image.max = 60.0f;
    }
}

TEST_F(SliderTest, DraggingTheMinimumToTheTopKeepsTheGapBelowTheRangeHigh)
{
    Vertical();
    ASSERT_EQ(1, slider.OnLButtonDown(POINT{10, -279}, 0));  // the minimum handle
    ASSERT_EQ(1, slider.OnMouseMove(POINT{10, TrackY(99.5)}, 0));
    EXPECT_EQ(99.0, slider.GetMin());
    EXPECT_EQ(100.0, slider.GetMax());
}

TEST_F(SliderTest, AClickBesideTheHandlesMovesTheNearerLimitByOne)
{
    struct Case {
        LONG y;
        double min;
        double max;
    };
    // Handles at -278 (40) and -201 (60) on the handle axis; clicks compare at 6 units above.
    const Case cases[] = {
        {-100, 40, 61},  // beyond the maximum
        {-400, 39, 60},  // before the minimum
        {-260, 41, 60},  // between, nearer the minimum
        {-215, 40, 59},  // between, nearer the maximum
    };
    for (const Case& c : cases) {
        image.calls.clear();
        Vertical();
        // Back to 40 … 60 through a hint.
        image.min = 40.0f;
        image.max = 60.0f;
        DWORD events = UEV_SCALE;
        slider.OnHint(UPD_IMAGE, events, 0, 0);
        ASSERT_EQ(1, slider.OnLButtonDown(POINT{30, c.y}, 0)) << c.y;
        EXPECT_FALSE(slider.IsDragging());
        EXPECT_EQ(c.min, slider.GetMin()) << c.y;
        EXPECT_EQ(c.max, slider.GetMax()) << c.y;
        ASSERT_EQ(1u, image.calls.size());
        EXPECT_EQ(SCALE_FIXED, image.calls[0].type);
    }
}

TEST_F(SliderTest, RightClickAdjustsToTheAutomaticRange)
{
    image.autoMin = 12.5;
    image.autoMax = 47.0;
    DWORD events = UEV_SCALE;
    slider.OnHint(UPD_IMAGE, events, 0, 0);
    Vertical();
    ASSERT_EQ(1, slider.OnRButtonDown(POINT{10, -100}, 0));
    ASSERT_EQ(1u, image.calls.size());
    EXPECT_EQ(12.5f, image.calls[0].min);
    EXPECT_EQ(47.0f, image.calls[0].max);
    EXPECT_EQ(SCALE_AUTO, image.calls[0].type);
    EXPECT_EQ(12.5, slider.GetMin());
}

TEST(ScaleSliderUnbound, AutoAdjustNeedsTheImageComponent)
{
    CQelDocument doc;
    Gui gui{&doc};
    Evm evm{&doc, &doc.GetLock(), &gui, nullptr};
    CQelScaleSlider slider{&doc, &doc.GetLock(), &evm, &gui};
    slider.Bind();
    EXPECT_HR(E_POINTER, slider.AutoAdjust());
    slider.SetLayout(RECT{0, 0, 43, -480}, TRUE);
    EXPECT_EQ(0, slider.OnLButtonDown(POINT{10, -201}, 0));
}

namespace {

// The recorded calls, one line each: selections by kind and colour, rectangles by corners.
std::vector<std::string> DrawTrace(CQelScaleSlider& slider)
{
    CQelDC dc;
    EXPECT_TRUE(dc.Attach(CreateMetaFileW(nullptr)));
    slider.Draw(&dc, RECT{0, 0, 0, 0});
    HMETAFILE mf = CloseMetaFile(dc.Detach());
    std::vector<win::MetaRecord> records;
    EXPECT_TRUE(win::GetMetaFileRecords(mf, records));
    DeleteMetaFile(mf);
    std::vector<std::string> trace;
    char colour[16];
    for (const win::MetaRecord& r : records) {
        const auto& p = r.params;
        switch (r.function) {
        case win::MetaFunction::SelectObject:
            std::snprintf(colour, sizeof colour, "%06X", static_cast<unsigned>(p.at(p[0] == OBJ_PEN ? 3 : 2)));
            trace.push_back(std::string(p[0] == OBJ_PEN ? "pen " : "brush ") + colour);
            break;
        case win::MetaFunction::Rectangle:
        case win::MetaFunction::FillRect:
            trace.push_back(std::string(win::MetaFunctionName(r.function)) + " " + Str(RECT{p[0], p[1], p[2], p[3]}));
            break;
        default: trace.push_back(win::MetaFunctionName(r.function));
        }
    }
    return trace;
}

}  // namespace

TEST_F(SliderTest, DrawsTrackImageRangeAndHandlesVertically)
{
    image.autoMin = 25.0;
    image.autoMax = 75.0;
    DWORD events = UEV_SCALE;
    slider.OnHint(UPD_IMAGE, events, 0, 0);
    Vertical();
    const std::vector<std::string> expected = {
        "pen 000000",   "brush CCFFFF",  "Rectangle 3 -40 17 -440",
        "FillRect 6 -140 14 -340",  // 25 … 75 on the track's axis
        "brush 808080", "Rectangle 0 -272 20 -284", "Rectangle 0 -195 20 -207",
    };
    const auto trace = DrawTrace(slider);
    ASSERT_GE(trace.size(), expected.size());
    EXPECT_EQ(expected, std::vector<std::string>(trace.begin(), trace.begin() + expected.size()));
}

TEST_F(SliderTest, DrawsHorizontallyAndOnlyWhenShown)
{
    Horizontal();
    image.autoMin = 40.0;
    image.autoMax = 40.0;  // no image range to show
    DWORD events = UEV_SCALE;
    slider.OnHint(UPD_IMAGE, events, 0, 0);  // the range becomes 15 … 65
    const std::vector<std::string> expected = {
        "pen 000000",   "brush CCFFFF",  "Rectangle 3 -506 400 -520",
        "brush 808080",
        "Rectangle 189 -500 207 -526",  // 40 at 3 + 25 / 50 × 397 = 201.5
        "Rectangle 348 -500 366 -526",  // 60 at 360.3
    };
    const auto trace = DrawTrace(slider);
    ASSERT_GE(trace.size(), expected.size());
    EXPECT_EQ(expected, std::vector<std::string>(trace.begin(), trace.begin() + expected.size()));
    slider.SetVisible(FALSE);
    EXPECT_TRUE(DrawTrace(slider).empty());
    slider.SetVisible(TRUE);
    slider.SetLayout(RECT{0, -500, 400, -520}, FALSE);
    EXPECT_TRUE(DrawTrace(slider).empty());
}

// A stored fixed scale whose minimum lies far beyond the slider's range (5.6e15 above a
// maximum of 60) puts its handle at the pixel limit, and the handle's edges beside it are
// still representable, in either orientation.
TEST_F(SliderTest, AMinimumFarBeyondTheRangeKeepsItsHandleInPixelRange)
{
    image.min = 5.6e15f;
    const std::string far = std::to_string(qelsdk::kPixelLimit);
    for (const bool vertical : {false, true}) {
        SCOPED_TRACE(vertical ? "vertical" : "horizontal");
        vertical ? Vertical() : Horizontal();
        DWORD events = UEV_SCALE;
        slider.OnHint(UPD_IMAGE, events, 0, 0);
        EXPECT_EQ(5.6e15f, static_cast<float>(slider.GetMin()));
        EXPECT_EQ(vertical ? "0 " + std::to_string(qelsdk::kPixelLimit + 6) + " 20 " +
                                 std::to_string(qelsdk::kPixelLimit - 6)
                           : std::to_string(qelsdk::kPixelLimit - 12) + " -500 " +
                                 std::to_string(qelsdk::kPixelLimit + 6) + " -526",
                  Str(slider.GetMinHandle()));
        EXPECT_FALSE(DrawTrace(slider).empty());
    }
}
