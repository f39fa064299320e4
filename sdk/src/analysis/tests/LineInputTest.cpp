// Scripted mouse and key sessions that draw, edit and delete lines and polylines.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "../../dib/tests/DibTestSupport.h"
#include "AnalysisTestSupport.h"
#include "anashapes/AnaLine.h"
#include "dib/DibLayout.h"
#include "qeldc/QelDC.h"

namespace {

using anatest::Session;

std::vector<POINT> VerticesOf(CAnaTool* tool)
{
    std::vector<POINT> v;
    tool->GetShape()->GetPoints(v);
    return v;
}

std::string Str(const std::vector<POINT>& v)
{
    std::string s;
    for (const POINT& p : v) s += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
    return s;
}

std::vector<std::pair<LONG, LONG>> Pairs(const std::vector<POINT>& v)
{
    std::vector<std::pair<LONG, LONG>> out;
    for (const POINT& p : v) out.emplace_back(p.x, p.y);
    return out;
}

using Path = std::vector<std::pair<LONG, LONG>>;

// Draws a polyline by clicks at each point and a double click at the last, as a user does:
// the press at each point fixes the vertex that followed the mouse and adds the next one.
void DrawPolyline(Session& s, const Path& points)
{
    s.SetTool(TOOL_POLYLINE);
    s.Down(points[0].first, points[0].second);
    s.Up(points[0].first, points[0].second);
    for (std::size_t i = 1; i < points.size(); ++i) {
        s.Move(points[i].first, points[i].second);
        s.Down(points[i].first, points[i].second);
        s.Up(points[i].first, points[i].second);
    }
    s.DblClk(points.back().first, points.back().second);
    s.Up(points.back().first, points.back().second);
}

CAnaLine* OnlyLine(Session& s)
{
    const auto ids = s.Ids();
    EXPECT_EQ(1u, ids.size());
    if (ids.size() != 1) return nullptr;
    return dynamic_cast<CAnaLine*>(s.Tool(ids[0]));
}

}  // namespace

TEST(LineInput, APolylineIsDrawnClickByClickAndFinishedByADoubleClick)
{
    Session s;
    DrawPolyline(s, {{20, 20}, {60, 20}, {60, 80}});
    CAnaLine* line = OnlyLine(s);
    ASSERT_NE(nullptr, line);
    EXPECT_EQ(ANA_POLYLINE, line->CAnaTool::GetType());
    // The vertex that followed the mouse after the last click is gone.
    EXPECT_EQ((Path{{20, 20}, {60, 20}, {60, 80}}), Pairs(VerticesOf(line))) << Str(VerticesOf(line));
    EXPECT_FALSE(line->IsCreating());
    EXPECT_EQ(u"Li1", s.Label(s.Ids()[0]));
    EXPECT_EQ(std::vector<CAnaTool*>{line}, s.ana().GetContext().GetSelection());
    EXPECT_EQ(TOOL_SELECT, s.ana().CurrentDrawTool());
    EXPECT_EQ(nullptr, s.ana().GetItemBeingDrawn());
    // Measured at once: one value per pixel of the path.
    EXPECT_EQ(std::size_t{41 + 60}, line->GetValueArray().size());

    // While drawing, the shape under construction shows every vertex so far plus the one
    // following the mouse.
    s.SetTool(TOOL_POLYLINE);
    s.Down(100, 30);
    s.Up(100, 30);
    s.Move(130, 30);
    s.Down(130, 30);
    s.Up(130, 30);
    s.Move(140, 60);
    ASSERT_NE(nullptr, s.ana().GetItemBeingDrawn());
    std::vector<POINT> drawing;
    s.ana().GetItemBeingDrawn()->GetToolShape()->GetPoints(drawing);
    EXPECT_EQ((Path{{100, 30}, {130, 30}, {140, 60}}), Pairs(drawing));
    // Escape drops it; the first polyline stays.
    EXPECT_EQ(1, s.Key(VK_ESCAPE));
    EXPECT_EQ(nullptr, s.ana().GetItemBeingDrawn());
    EXPECT_EQ(1u, s.Ids().size());
}

TEST(LineInput, AStraightLineIsOneDragAndKeepsBothEnds)
{
    Session s;
    s.SetTool(TOOL_LINE);
    s.Down(10, 100);
    s.Move(30, 104, MK_LBUTTON);
    s.Up(50, 100);
    CAnaLine* line = OnlyLine(s);
    ASSERT_NE(nullptr, line);
    EXPECT_EQ(ANA_LINE, line->CAnaTool::GetType());
    EXPECT_EQ((Path{{10, 100}, {50, 100}}), Pairs(VerticesOf(line)));
    EXPECT_EQ(41u, line->GetValueArray().size());
    // A second line takes the next number of the line group.
    DrawPolyline(s, {{10, 10}, {30, 10}, {30, 30}});
    std::vector<LONG> numbers;
    for (LONG id : s.Ids()) numbers.push_back(s.Tool(id)->GetNumber());
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ((std::vector<LONG>{1, 2}), numbers);
}

TEST(LineInput, VerticesAreGrabbedAndMovedAndTheWholeLineIsDraggedAndDeleted)
{
    Session s;
    DrawPolyline(s, {{20, 20}, {60, 20}, {60, 80}});
    CAnaLine* line = OnlyLine(s);
    ASSERT_NE(nullptr, line);
    const LONG id = s.Ids()[0];

    struct Edit {
        const char* what;
        std::pair<LONG, LONG> from;
        std::pair<LONG, LONG> to;
        LONG mode;  // the mouse mode the press starts
        Path after;
    };
    const Edit edits[] = {
        {"the middle vertex", {61, 21}, {75, 35}, MOUSE_RESIZE, {{20, 20}, {75, 35}, {60, 80}}},
        // Its side from the middle vertex is cut at the image's last row.
        {"the last vertex, past the bottom", {60, 78}, {60, 400}, MOUSE_RESIZE, {{20, 20}, {75, 35}, {72, 119}}},
        // The last vertex already sits on the last row: the move keeps to its row.
        {"the first side", {40, 25}, {45, 35}, MOUSE_MOVE, {{25, 20}, {80, 35}, {77, 119}}},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.what);
        s.Down(e.from.first, e.from.second);
        EXPECT_EQ(e.mode, s.ana().GetMouseMode());
        s.Move(e.to.first, e.to.second, MK_LBUTTON);
        s.Up(e.to.first, e.to.second);
        EXPECT_EQ(MOUSE_IDLE, s.ana().GetMouseMode());
        EXPECT_FALSE(line->IsTracking());
        EXPECT_EQ(e.after, Pairs(VerticesOf(line))) << Str(VerticesOf(line));
        EXPECT_EQ(static_cast<std::size_t>(CPolyShape::PathLength(VerticesOf(line))), line->GetValueArray().size());
    }
    // Arrow keys move the selected polyline a pixel at a time.
    EXPECT_EQ(1, s.Key(VK_LEFT));
    EXPECT_EQ((Path{{24, 20}, {79, 35}, {76, 119}}), Pairs(VerticesOf(line)));

    // Delete removes it.
    EXPECT_EQ(1, s.Key(VK_DELETE));
    EXPECT_TRUE(s.Ids().empty());
    EXPECT_EQ(nullptr, s.Tool(id));
}

TEST(LineInput, TheCursorIsDraggedAlongThePathAndSteppedByArrowKeys)
{
    Session s;
    DrawPolyline(s, {{20, 20}, {60, 20}, {60, 80}});
    CAnaLine* line = OnlyLine(s);
    ASSERT_NE(nullptr, line);
    LONG error = -1;
    EXPECT_HR(S_OK, s.sdk().Analysis().EnableCursor(1, s.Ids()[0], &error));
    ASSERT_EQ(0, error);
    ASSERT_TRUE(line->HasCursor());

    // Pressing on the cursor (on the first vertex) grabs the cursor, not the vertex.
    s.Down(20, 21);
    EXPECT_EQ(MOUSE_MOVE, s.ana().GetMouseMode());
    EXPECT_TRUE(line->IsCursorDragging());
    s.Move(45, 26, MK_LBUTTON);
    s.Move(70, 30, MK_LBUTTON);  // past the end of side 1: on to side 2
    s.Up(70, 30);
    EXPECT_EQ((Path{{20, 20}, {60, 20}, {60, 80}}), Pairs(VerticesOf(line)));
    EXPECT_EQ(2, line->GetCursorSide());
    EXPECT_EQ(40 + 10, line->GetCursorIndex());
    AnaValue v{};
    ASSERT_TRUE(line->GetValue(VM_LINE_CURSOR, v, s.ana().GetCurrentImage()));
    EXPECT_EQ(line->GetValueArray()[50].value, v.value);

    // Resting the mouse on the cursor lets the arrow keys step it.
    s.Move(60, 30);
    EXPECT_EQ(1, s.Key(VK_DOWN));
    EXPECT_EQ(49, line->GetCursorIndex());
    EXPECT_EQ(1, s.Key(VK_RIGHT));
    EXPECT_EQ(1, s.Key(VK_RIGHT));
    EXPECT_EQ(51, line->GetCursorIndex());
    EXPECT_EQ((Path{{20, 20}, {60, 20}, {60, 80}}), Pairs(VerticesOf(line)));
}

TEST(LineInput, ADoubleClickAtOnceLeavesAOneVertexPolylineThatMeasuresNothingAndIsDeleted)
{
    Session s;
    s.SetTool(TOOL_POLYLINE);
    s.Down(40, 40);
    s.Up(40, 40);
    s.DblClk(40, 40);
    s.Up(40, 40);
    CAnaLine* line = OnlyLine(s);
    ASSERT_NE(nullptr, line);
    EXPECT_EQ((Path{{40, 40}}), Pairs(VerticesOf(line)));
    EXPECT_TRUE(line->GetValueArray().empty());
    AnaValue v{};
    EXPECT_FALSE(line->GetValue(0x100000, v, s.ana().GetCurrentImage()));
    // Its one vertex is still grabbed, moved and hovered; the cursor waits for a side.
    s.Down(40, 40);
    s.Move(50, 45, MK_LBUTTON);
    s.Up(50, 45);
    EXPECT_EQ((Path{{50, 45}}), Pairs(VerticesOf(line)));
    EXPECT_EQ(0, line->SetCursorIndex(0));
    s.Move(50, 45);
    EXPECT_EQ(1, s.Key(VK_DELETE));
    EXPECT_TRUE(s.Ids().empty());
}

namespace {

dibtest::Pixels Render(Session& s)
{
    LONG_PTR handle = 0;
    EXPECT_HR(S_OK, static_cast<IQelDib4*>(&s.sdk())->GetBitmap(2 /* with measurements */, 0, &handle));
    const HBITMAP bmp = reinterpret_cast<HBITMAP>(handle);
    dibtest::Pixels p = dibtest::ReadPixels(bmp);
    DeleteObject(bmp);
    return p;
}

// Where an image pixel lands in the bitmap the bitmap component renders.
POINT BitmapPoint(LONG w, LONG h, LONG x, LONG y)
{
    CQelDC dc;
    EXPECT_TRUE(dc.CreateCompatibleDC(nullptr));
    dc.SetScaledMapping(w, h, 1, 1, 1, 1, 1);
    RECT whole{0, 0, w, h};
    dc.DPtoLP(&whole);
    const POINT v = CViewTransform(dib::LayoutOffscreen(whole, w, h, true).transform).ImageToView(POINT{x, y});
    RECT r{v.x, v.y, v.x, v.y};
    dc.LPtoDP(&r);
    return POINT{r.left, r.top};
}

// How many pixels of the colour lie within `reach` of the bitmap point.
int CountNear(const dibtest::Pixels& p, POINT at, std::uint32_t colour, LONG reach = 1)
{
    int n = 0;
    for (LONG y = at.y - reach; y <= at.y + reach; ++y)
        for (LONG x = at.x - reach; x <= at.x + reach; ++x)
            if (x >= 0 && y >= 0 && x < p.width && y < p.height && (p.At(x, y) & 0xFFFFFF) == colour) ++n;
    return n;
}

}  // namespace

TEST(LineInput, APolylineAndItsCursorAreDrawnAlongThePath)
{
    Session s;
    const dibtest::Pixels before = Render(s);
    DrawPolyline(s, {{20, 20}, {100, 20}, {100, 100}});
    CAnaLine* line = OnlyLine(s);
    ASSERT_NE(nullptr, line);
    line->SetCursorIndex(80 + 40);  // (100, 60)
    const dibtest::Pixels after = Render(s);
    if (const char* dump = std::getenv("QEL_LINE_DUMP")) {
        // A picture to look at: the frame as a PPM file.
        if (FILE* f = std::fopen(dump, "wb")) {
            std::fprintf(f, "P6 %ld %ld 255\n", static_cast<long>(after.width), static_cast<long>(after.height));
            for (const std::uint32_t px : after.bgrx) {
                const unsigned char rgb[3] = {static_cast<unsigned char>(px >> 16), static_cast<unsigned char>(px >> 8),
                                              static_cast<unsigned char>(px)};
                std::fwrite(rgb, 1, 3, f);
            }
            std::fclose(f);
        }
    }
    const COLORREF c = s.ana().GetDefaultColors().shapeColor;
    const std::uint32_t outline = ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
    auto at = [&](LONG x, LONG y) { return BitmapPoint(after.width, after.height, x, y); };
    // Both sides are drawn along their whole length.
    for (const auto& [x, y] : Path{{30, 20}, {60, 20}, {95, 20}, {100, 30}, {100, 80}, {100, 95}})
        EXPECT_GT(CountNear(after, at(x, y), outline), 0) << x << "," << y;
    // The cursor's cross arms reach across the vertical side at its pixel, and nowhere else.
    EXPECT_GT(CountNear(after, at(108, 60), outline), 0);
    EXPECT_GT(CountNear(after, at(92, 60), outline), 0);
    EXPECT_EQ(0, CountNear(after, at(108, 40), outline));
    // Away from the path the image is untouched.
    for (const auto& [x, y] : Path{{50, 60}, {130, 60}, {60, 110}}) {
        const POINT b = at(x, y);
        EXPECT_EQ(before.At(b.x, b.y), after.At(b.x, b.y)) << x << "," << y;
    }
}
