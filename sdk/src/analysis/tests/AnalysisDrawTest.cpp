// Frames with measurements, compared pixel by pixel: the bitmap the bitmap component
// renders with its measurements, before and after a box with a label and a marker.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "../../dib/tests/DibTestSupport.h"
#include "AnalysisTestSupport.h"
#include "anashapes/AnaBox.h"
#include "anashapes/Extremum.h"
#include "anatools/AnaLabel.h"
#include "dib/DibLayout.h"
#include "qeldc/QelDC.h"

namespace {

using anatest::Session;

// A COLORREF as the pixel reader gives it (blue, green, red from the low byte up).
std::uint32_t PixelOf(COLORREF c) { return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu); }

dibtest::Pixels Render(Session& s)
{
    LONG_PTR handle = 0;
    EXPECT_HR(S_OK, static_cast<IQelDib4*>(&s.sdk())->GetBitmap(2 /* with measurements */, 0, &handle));
    const HBITMAP bmp = reinterpret_cast<HBITMAP>(handle);
    dibtest::Pixels p = dibtest::ReadPixels(bmp);
    DeleteObject(bmp);
    return p;
}

// Where an image pixel lands in the bitmap: the off-screen layout of the whole bitmap and
// its mapping, as the bitmap component makes them.
class BitmapMap {
public:
    BitmapMap(LONG w, LONG h)
    {
        EXPECT_TRUE(m_dc.CreateCompatibleDC(nullptr));
        m_dc.SetScaledMapping(w, h, 1, 1, 1, 1, 1);
        RECT whole{0, 0, w, h};
        m_dc.DPtoLP(&whole);
        m_vt = CViewTransform(dib::LayoutOffscreen(whole, w, h, true).transform);
    }
    POINT operator()(LONG x, LONG y)
    {
        const POINT v = m_vt.ImageToView(POINT{x, y});
        RECT r{v.x, v.y, v.x, v.y};
        m_dc.LPtoDP(&r);
        return POINT{r.left, r.top};
    }

private:
    CQelDC m_dc;
    CViewTransform m_vt;
};

// Whether the colour is found within one pixel of (x, y).
bool NearColour(const dibtest::Pixels& p, POINT at, std::uint32_t colour)
{
    for (LONG dy = -1; dy <= 1; ++dy)
        for (LONG dx = -1; dx <= 1; ++dx) {
            const LONG x = at.x + dx, y = at.y + dy;
            if (x >= 0 && y >= 0 && x < p.width && y < p.height && (p.At(x, y) & 0xFFFFFF) == colour) return true;
        }
    return false;
}

TEST(AnalysisDraw, ABoxItsLabelAndItsMarkerAreDrawnWhereTheyAreAndNowhereElse)
{
    Session s;
    const dibtest::Pixels before = Render(s);
    ASSERT_EQ(160, before.width);
    ASSERT_EQ(120, before.height);

    auto item = s.ana().NewItem(ANA_BOX);
    ASSERT_TRUE(item && item->GetTool());
    auto* box = static_cast<CAnaBox*>(item->GetTool());
    (void)box->SetPoints({POINT{30, 20}, POINT{130, 100}});
    box->SetShowMarkers(true, false);
    CAnaItem* filed = s.ana().InsertItem(std::move(item), true);
    ASSERT_NE(nullptr, filed);
    ASSERT_NE(nullptr, box->GetMaxMarker());
    // The label is drawn once it has data and a place.
    s.ana().UpdateTool(box, 0x900);
    const dibtest::Pixels after = Render(s);
    ASSERT_EQ(before.width, after.width);

    BitmapMap map(160, 120);
    const std::uint32_t outline = PixelOf(s.ana().GetDefaultColors().shapeColor);
    // The outline at the middle of each side.
    EXPECT_TRUE(NearColour(after, map(80, 20), outline));
    EXPECT_TRUE(NearColour(after, map(80, 100), outline));
    EXPECT_TRUE(NearColour(after, map(30, 60), outline));
    EXPECT_TRUE(NearColour(after, map(130, 60), outline));
    // Inside the box the image is untouched away from label and marker.
    const POINT inside = map(50, 80);
    EXPECT_EQ(before.At(inside.x, inside.y), after.At(inside.x, inside.y));

    // The label box: mostly its background colour.
    const RECT lr = box->GetLabel()->GetRect();
    const POINT l0 = map(std::min(lr.left, lr.right), std::min(lr.top, lr.bottom));
    const POINT l1 = map(std::max(lr.left, lr.right), std::max(lr.top, lr.bottom));
    const std::uint32_t back = PixelOf(box->GetLabel()->GetBackColor());
    int backPixels = 0, textPixels = 0;
    for (LONG y = std::min(l0.y, l1.y) + 2; y < std::max(l0.y, l1.y) - 2; ++y)
        for (LONG x = std::min(l0.x, l1.x) + 2; x < std::max(l0.x, l1.x) - 2; ++x) {
            if (x < 0 || y < 0 || x >= after.width || y >= after.height) continue;
            const std::uint32_t px = after.At(x, y) & 0xFFFFFF;
            if (px == back) ++backPixels;
            else if (px == PixelOf(box->GetLabel()->GetColor())) ++textPixels;
        }
    EXPECT_GT(backPixels, 10);
    EXPECT_GT(textPixels, 0);  // the text "Ar1" in black on it

    // The maximum marker: its red triangle beside the hottest pixel.
    std::vector<POINT> hot;
    box->GetMaxMarker()->GetPoints(hot);
    ASSERT_FALSE(hot.empty());
    const POINT m = map(hot[0].x, hot[0].y);
    int red = 0;
    for (LONG y = m.y - 12; y <= m.y + 12; ++y)
        for (LONG x = m.x - 12; x <= m.x + 12; ++x)
            if (x >= 0 && y >= 0 && x < after.width && y < after.height && (after.At(x, y) & 0xFFFFFF) == PixelOf(0x0000FF))
                ++red;
    EXPECT_GT(red, 3);

    // Every changed pixel belongs to the outline, the label box or the marker.
    const POINT b0 = map(30, 20), b1 = map(130, 100);
    auto nearOutline = [&](LONG x, LONG y) {
        const LONG left = std::min(b0.x, b1.x), right = std::max(b0.x, b1.x);
        const LONG top = std::min(b0.y, b1.y), bottom = std::max(b0.y, b1.y);
        const bool inX = x >= left - 3 && x <= right + 3, inY = y >= top - 3 && y <= bottom + 3;
        return (inX && (std::abs(y - top) <= 3 || std::abs(y - bottom) <= 3)) ||
               (inY && (std::abs(x - left) <= 3 || std::abs(x - right) <= 3));
    };
    auto inLabel = [&](LONG x, LONG y) {
        return x >= std::min(l0.x, l1.x) - 3 && x <= std::max(l0.x, l1.x) + 3 && y >= std::min(l0.y, l1.y) - 3 &&
               y <= std::max(l0.y, l1.y) + 3;
    };
    auto nearMarker = [&](LONG x, LONG y) { return std::abs(x - m.x) <= 14 && std::abs(y - m.y) <= 14; };
    int stray = 0;
    for (LONG y = 0; y < after.height; ++y)
        for (LONG x = 0; x < after.width; ++x)
            if (before.At(x, y) != after.At(x, y) && !nearOutline(x, y) && !inLabel(x, y) && !nearMarker(x, y)) ++stray;
    EXPECT_EQ(0, stray);
}

// A spot on the centre, a box round it and a line across below, as a camera stores them.
fffsynth::Options StoredMeasurements(std::uint16_t w, std::uint16_t h)
{
    fffsynth::Options o;
    o.width = w;
    o.height = h;
    fffsynth::Measurement spot;
    spot.type = 1;
    spot.words = {static_cast<std::int16_t>(w / 2), static_cast<std::int16_t>(h / 2)};
    spot.colours = true;
    fffsynth::Measurement box;
    box.type = 2;
    box.words = {static_cast<std::int16_t>(w * 3 / 8), static_cast<std::int16_t>(h * 3 / 8),
                 static_cast<std::int16_t>(w / 4), static_cast<std::int16_t>(h / 4)};
    box.colours = true;
    fffsynth::Measurement line;
    line.type = 4;
    line.words = {0, static_cast<std::int16_t>(h * 3 / 4), static_cast<std::int16_t>(w - 1),
                  static_cast<std::int16_t>(h * 3 / 4)};
    line.colours = true;
    o.measurements = {spot, box, line};
    return o;
}

// Whether a corner of the label box lies within 2 pixels of one of the owner's anchors.
bool BesideItsOwner(const CAnaLabel& label)
{
    const RECT r = label.GetRect();
    const LONG xs[2] = {std::min(r.left, r.right), std::max(r.left, r.right)};
    const LONG ys[2] = {std::min(r.top, r.bottom), std::max(r.top, r.bottom)};
    for (const POINT a : label.GetAnchors())
        for (const LONG x : xs)
            for (const LONG y : ys)
                if (std::abs(x - a.x) <= 2 && std::abs(y - a.y) <= 2) return true;
    return false;
}

TEST(AnalysisDraw, StoredMeasurementsDrawTheirLabelsBesideThemselves)
{
    Session s(StoredMeasurements(160, 120));
    const std::vector<LONG> ids = s.Ids();
    ASSERT_EQ(3u, ids.size());
    const dibtest::Pixels picture = Render(s);
    BitmapMap map(160, 120);
    for (const LONG id : ids) {
        CAnaTool* tool = s.Tool(id);
        ASSERT_NE(nullptr, tool);
        const CAnaLabel* label = tool->GetLabel();
        ASSERT_NE(nullptr, label);
        SCOPED_TRACE(::testing::Message() << "item " << id);
        EXPECT_TRUE(label->IsAnchored());
        EXPECT_FALSE(label->GetAnchors().empty());
        EXPECT_TRUE(BesideItsOwner(*label));
        // The label's background shows in the middle of its box.
        const RECT r = label->GetRect();
        const POINT middle = map((r.left + r.right) / 2, (r.top + r.bottom) / 2 + 3);
        EXPECT_TRUE(NearColour(picture, middle, PixelOf(label->GetBackColor())));
    }
    // No label is left at the top-left corner of the image.
    const std::uint32_t back = PixelOf(s.Tool(ids[0])->GetLabel()->GetBackColor());
    for (const POINT at : {POINT{12, 12}, POINT{15, 15}, POINT{20, 14}})
        EXPECT_FALSE(NearColour(picture, map(at.x, at.y), back));
}

// A printed picture four times the size of the view: the label's frame and its text are
// drawn beside the box's corner, at the printed scale, not at the image's corner.
TEST(AnalysisDraw, APrintedLabelStaysBesideItsMeasurementAtALargerSize)
{
    Session s;
    auto item = s.ana().NewItem(ANA_BOX);
    ASSERT_TRUE(item && item->GetTool());
    auto* box = static_cast<CAnaBox*>(item->GetTool());
    (void)box->SetPoints({POINT{50, 40}, POINT{110, 90}});
    ASSERT_NE(nullptr, s.ana().InsertItem(std::move(item), true));
    s.ana().UpdateTool(box, 0x900);
    s.Frame();

    CQelDC dc;
    ASSERT_TRUE(dc.Attach(CreateMetaFileW(nullptr)));
    dc.m_bPrinting = TRUE;
    LONG error = -1;
    EXPECT_HR(S_OK, s.gui()->Draw(reinterpret_cast<LONG_PTR>(&dc), 0, 0, 4 * 640, -4 * 480, &error));
    HMETAFILE mf = CloseMetaFile(dc.Detach());
    std::vector<win::MetaRecord> records;
    ASSERT_TRUE(win::GetMetaFileRecords(mf, records));
    DeleteMetaFile(mf);

    const CAnaLabel* label = box->GetLabel();
    EXPECT_TRUE(label->IsAnchored());
    EXPECT_TRUE(BesideItsOwner(*label));
    // The printed view: an image pixel is many logical units wide.
    const POINT corner = s.At(50, 40);
    const LONG unit = s.At(1, 0).x - s.At(0, 0).x;
    ASSERT_GT(unit, 4);
    const RECT r = label->GetRect();
    const POINT v0 = s.At(std::min(r.left, r.right), std::min(r.top, r.bottom));
    const POINT v1 = s.At(std::max(r.left, r.right), std::max(r.top, r.bottom));
    // The label's frame: within the label box, its bottom-right corner a few pixels from the
    // box's top-left corner.
    int frames = 0;
    for (const win::MetaRecord& rec : records) {
        if (rec.function != win::MetaFunction::Rectangle) continue;
        const LONG left = rec.params.at(0), top = rec.params.at(1), right = rec.params.at(2), bottom = rec.params.at(3);
        if (left < v0.x || right > v1.x) continue;
        ++frames;
        EXPECT_LE(std::abs(right - corner.x), 4 * unit);
        EXPECT_LE(std::abs(bottom - corner.y), 8 * unit);
        EXPECT_GT(left, s.At(20, 0).x);
        (void)top;
    }
    EXPECT_EQ(1, frames);
    // The text inside that frame.
    int texts = 0;
    for (const win::MetaRecord& rec : records) {
        if (rec.function != win::MetaFunction::ExtTextOutW || rec.text != u"Ar1") continue;
        ++texts;
        EXPECT_GE(rec.params.at(0), v0.x);
        EXPECT_LT(rec.params.at(0), v1.x);
    }
    EXPECT_EQ(1, texts);
}

TEST(AnalysisDraw, AnInvisibleMeasurementLeavesTheFrameAsItWas)
{
    Session s;
    const dibtest::Pixels before = Render(s);
    auto item = s.ana().NewItem(ANA_BOX);
    ASSERT_TRUE(item && item->GetTool());
    (void)item->GetToolShape()->SetPoints({POINT{30, 20}, POINT{130, 100}});
    CAnaItem* filed = s.ana().InsertItem(std::move(item), true);
    ASSERT_NE(nullptr, filed);
    filed->GetToolShape()->SetVisible(false);
    const dibtest::Pixels after = Render(s);
    EXPECT_EQ(before.bgrx, after.bgrx);
}

}  // namespace
