// The marker arrow (its outline in every direction, hits, editing, drawing, stored forms)
// and the difference tool (operand block, the expression built from it, the operands it
// follows through the analysis component, its glyph and stored forms).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../../tests/SdkTestSupport.h"
#include "../../anatools/tests/AnaToolDoubles.h"
#include "../../imagecomp/tests/ImageCompTestSupport.h"
#include "LegacyBytes.h"
#include "MetaLines.h"
#include "QelAnalysis.h"
#include "QelDib.h"
#include "QelError.h"
#include "analysis/AnaItem.h"
#include "analysis/AnaToolContext.h"
#include "anashapes/AnaBox.h"
#include "anashapes/AnaDiff.h"
#include "anashapes/AnaMarker.h"
#include "anashapes/AnaSpot.h"
#include "anatools/AnaLabel.h"
#include "archive/QelArchive.h"
#include "image/FreqTable.h"
#include "isotherm/IsoList.h"
#include "isotherm/Isotherm.h"
#include "qeldc/QelDC.h"
#include "testing/support.h"
#include "win/gdi.h"

using sdktest::Bytes;

namespace {

const RECT kBounds{0, 0, 100, 80};

using anatest::Load;
using anatest::Save;

bool Contains(const Bytes& hay, const Bytes& needle)
{
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

Bytes Words(std::initializer_list<std::uint32_t> words)
{
    qel::ByteWriter w;
    for (std::uint32_t v : words) w.u32(v);
    return w.take();
}

std::vector<POINT> Points(const CAnaShape& shape)
{
    std::vector<POINT> pts;
    shape.GetPoints(pts);
    return pts;
}

using anashapestest::HasSegment;
using anashapestest::Lines;
using anashapestest::Record;
using anashapestest::Segment;

bool SameOutline(const CMarkerShape::Outline& a, const CMarkerShape::Outline& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), [](POINT p, POINT q) { return p.x == q.x && p.y == q.y; });
}

std::unique_ptr<CAnaMarker> MakeMarker(POINT tail, POINT tip)
{
    auto marker = std::make_unique<CAnaMarker>(nullptr, kBounds, false);
    EXPECT_EQ(1, marker->SetPoints({tail, tip}));
    return marker;
}

}  // namespace

// ---- the marker ---------------------------------------------------------------------------------

// The seven outline points: tail side, head base, head flare, tip, flare, base, tail side.
TEST(AnaMarker, OutlineInEveryDirection)
{
    struct Case {
        const char* name;
        POINT tail;
        POINT tip;
        CMarkerShape::Outline expected;
    };
    const Case cases[] = {
        {"right", {10, 50}, {60, 50}, {{{10, 53}, {40, 53}, {40, 58}, {60, 50}, {40, 42}, {40, 47}, {10, 47}}}},
        // Pointing left, the head base stands 20 pixels before the tip, between tail and tip.
        {"left", {60, 50}, {10, 50}, {{{60, 47}, {30, 47}, {30, 42}, {10, 50}, {30, 58}, {30, 53}, {60, 53}}}},
        {"down", {20, 10}, {20, 60}, {{{17, 10}, {17, 40}, {12, 40}, {20, 60}, {28, 40}, {23, 40}, {23, 10}}}},
        {"up", {20, 60}, {20, 10}, {{{23, 60}, {23, 30}, {28, 30}, {20, 10}, {12, 30}, {17, 30}, {17, 60}}}},
        // A 3-4-5 axis: the offsets are 0.6 and 0.8 of the frame's, truncated toward zero.
        {"down right", {10, 10}, {40, 50}, {{{7, 11}, {25, 35}, {21, 38}, {40, 50}, {34, 29}, {30, 32}, {12, 8}}}},
        {"up left", {40, 50}, {10, 10}, {{{42, 48}, {24, 24}, {28, 21}, {10, 10}, {15, 30}, {19, 27}, {37, 51}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto marker = MakeMarker(c.tail, c.tip);
        const CMarkerShape::Outline& got = marker->GetOutline();
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(c.expected[i].x, got[i].x) << "point " << i;
            EXPECT_EQ(c.expected[i].y, got[i].y) << "point " << i;
        }
    }
}

// An arrow is hit like a straight line: at its two vertices or within 5 pixels of its axis.
TEST(AnaMarker, HitLikeAStraightLine)
{
    struct Case {
        POINT pt;
        LONG hit;
        LONG vertex;  // the current vertex after a vertex hit
    };
    const Case cases[] = {
        {{10, 50}, 0, 0}, {{14, 46}, 0, 0}, {{62, 53}, 0, 1},  // vertex squares reach 4 pixels
        {{35, 54}, 9, -1}, {{35, 46}, 9, -1},                   // 4 pixels off the axis
        {{35, 55}, -1, -1}, {{35, 45}, -1, -1},                 // 5 pixels off
        {{42, 57}, -1, -1},                                     // on the arrow head, 7 off the axis
        {{66, 50}, -1, -1}, {{3, 50}, -1, -1},                  // beyond the ends
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pt.x << "," << c.pt.y);
        auto marker = MakeMarker({10, 50}, {60, 50});
        EXPECT_EQ(c.hit, marker->HitTest(c.pt));
        if (c.vertex >= 0) {
            EXPECT_EQ(c.vertex, marker->GetCurrentVertex());
        }
    }
    auto marker = MakeMarker({10, 50}, {60, 50});
    marker->SetVisible(false);
    EXPECT_EQ(-1, marker->HitTest(POINT{10, 50}));
}

// Drawn as the component draws it: a press starts the arrow, the tip follows the mouse,
// the release keeps both ends; a vertex grabbed later moves alone and stops at the border.
TEST(AnaMarker, DrawingAndEditingKeepTheOutlineInStep)
{
    CAnaMarker marker(nullptr, kBounds, false);
    LONG handle = 0;
    EXPECT_EQ(1, marker.Resize(POINT{20, 20}, handle, FALSE));
    EXPECT_EQ(1, marker.Resize(POINT{50, 20}, handle, FALSE));
    EXPECT_EQ(0, marker.Resize(POINT{50, 20}, handle, FALSE));  // the mouse did not move
    EXPECT_EQ(50, marker.GetTrackingOutline()[3].x);
    EXPECT_TRUE(marker.GetOutline()[3].x != 50 || marker.GetOutline()[3].y != 20);  // nothing committed yet
    marker.EndTrack();
    std::vector<POINT> pts = Points(marker);
    ASSERT_EQ(2u, pts.size());
    EXPECT_EQ(20, pts[0].x);
    EXPECT_EQ(50, pts[1].x);
    EXPECT_EQ(30, marker.GetOutline()[1].x);

    // The tail is grabbed and dragged beyond the left border: it stops where the axis
    // leaves the image.
    ASSERT_EQ(0, marker.HitTest(POINT{21, 21}));
    EXPECT_EQ(0, marker.Resize(POINT{21, 21}, handle, FALSE));  // the press only starts the drag
    EXPECT_EQ(1, marker.Resize(POINT{-30, 20}, handle, FALSE));
    marker.EndTrack();
    pts = Points(marker);
    EXPECT_EQ(0, pts[0].x);
    EXPECT_EQ(20, pts[0].y);
    EXPECT_EQ(50, pts[1].x);
    EXPECT_EQ(0, marker.GetOutline()[0].x);

    // Every later change rebuilds the outline: keys, moves, image turns and new bounds.
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"key", [&] { EXPECT_TRUE(marker.MoveByKey(39)); }},
        {"move", [&] {
             EXPECT_FALSE(marker.Track(POINT{30, 30}));
             EXPECT_TRUE(marker.Track(POINT{32, 35}));
             marker.EndTrack();
         }},
        {"turn", [&] { EXPECT_TRUE(marker.Transform(2, TRUE)); }},
        {"bounds", [&] { marker.CMarkerShape::SetBounds(RECT{0, 0, 200, 160}); }},
    };
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        step();
        pts = Points(marker);
        ASSERT_EQ(2u, pts.size());
        EXPECT_EQ(pts[1].x, marker.GetOutline()[3].x);
        EXPECT_EQ(pts[1].y, marker.GetOutline()[3].y);
        EXPECT_EQ(pts[0].y + 3 * (pts[1].x > pts[0].x ? 1 : -1), marker.GetOutline()[0].y);
    }
    // The half turn kept tail and tip apart: the arrow now points left.
    EXPECT_LT(pts[1].x, pts[0].x);
}

TEST(AnaMarker, FilledRedArrowWithHandlesAtItsVertices)
{
    auto marker = MakeMarker({10, 50}, {60, 50});
    marker->SetSelected(true);
    const CViewTransform vt(0.0, 2.0, 0.0, -2.0);
    const auto records = Record([&](CQelDC& dc) { marker->Draw(&dc, vt, TRUE); });
    const auto poly = std::find_if(records.begin(), records.end(),
                                   [](const win::MetaRecord& r) { return r.function == win::MetaFunction::Polygon; });
    ASSERT_NE(records.end(), poly);
    const std::vector<LONG> expected{20, -106, 80, -106, 80, -116, 120, -100, 80, -84, 80, -94, 20, -94};
    EXPECT_EQ(expected, std::vector<LONG>(poly->params.end() - 14, poly->params.end()));
    const bool redBrush = std::any_of(records.begin(), records.end(), [](const win::MetaRecord& r) {
        return r.function == win::MetaFunction::SelectObject && r.params.size() >= 3 && r.params[0] == OBJ_BRUSH &&
               r.params[2] == 0x0000FF;
    });
    EXPECT_TRUE(redBrush);
    const auto blits = std::count_if(records.begin(), records.end(),
                                     [](const win::MetaRecord& r) { return r.function == win::MetaFunction::PatBlt; });
    EXPECT_EQ(2, blits);
}

// Record 1022 as stored: {24, 1022, 1, 0, 0, i32 solid fill}; then the tool and record 1021.
TEST(AnaMarker, ArchiveHoldsTheFillFlagAndRoundTrips)
{
    for (const bool fill : {true, false}) {
        SCOPED_TRACE(fill);
        auto marker = MakeMarker({60, 50}, {10, 50});
        marker->SetSolidFill(fill);
        const Bytes first = Save(*marker);
        EXPECT_TRUE(Contains(first, Words({24, 1022, 1, 0, 0, fill ? 1u : 0u})));
        EXPECT_TRUE(Contains(first, Words({20, 1021, 1, 0, 0})));
        EXPECT_FALSE(Contains(first, Words({40, 1020})));
        CAnaMarker back(nullptr, kBounds, false);
        back.SetSolidFill(!fill);
        ASSERT_EQ(QERR_OK, Load(back, first));
        EXPECT_EQ(fill, back.GetSolidFill());
        EXPECT_TRUE(SameOutline(marker->GetOutline(), back.GetOutline()));
        EXPECT_EQ(first, Save(back));
    }
    // A record 1022 too short for its fill flag is refused.
    auto marker = MakeMarker({60, 50}, {10, 50});
    Bytes bytes = Save(*marker);
    const Bytes whole = Words({24, 1022, 1, 0, 0, 1});
    const auto at = std::search(bytes.begin(), bytes.end(), whole.begin(), whole.end());
    ASSERT_NE(bytes.end(), at);
    // The archive header before the record says how long it is: shorten both.
    const Bytes shortRecord = Words({20, 1022, 1, 0, 0});
    Bytes cut(bytes.begin(), at - 4);
    qel::ByteWriter len;
    len.u32(20);
    cut.insert(cut.end(), len.data().begin(), len.data().end());
    cut.insert(cut.end(), shortRecord.begin(), shortRecord.end());
    cut.insert(cut.end(), at + 24, bytes.end());
    CAnaMarker back(nullptr, kBounds, false);
    EXPECT_EQ(QERR_ARCHIVE_FORMAT, Load(back, cut));
}

TEST(AnaMarker, MeasuresNothingAndIsLabelledMk)
{
    CAnaToolContext context(nullptr);
    auto item = std::make_unique<CAnaItem>(ANA_MARKER, kBounds, &context);
    auto* marker = dynamic_cast<CAnaMarker*>(item->GetTool());
    ASSERT_NE(nullptr, marker);
    ASSERT_NE(nullptr, marker->GetLabel());
    EXPECT_EQ(u"Mk", marker->SetLabel(12));
    EXPECT_EQ(12, marker->GetNumber());
    AnaValue v{1.0, 2, 0};
    EXPECT_FALSE(marker->GetValue(VM_TEMP, v, nullptr));
    QelFreqTable table;
    EXPECT_EQ(QERR_NO_FREQ_TABLE, marker->GetFreqTable(table, nullptr));
    DWORD changes = 0;
    EXPECT_EQ(QERR_OK, marker->Recalculate(nullptr, changes));

    // A copy is the same arrow; an image item carries both vertices.
    CAnaMarker source(nullptr, kBounds, false);
    ASSERT_EQ(1, source.SetPoints({POINT{5, 6}, POINT{40, 30}}));
    source.SetSolidFill(false);
    marker->CopyFrom(source);
    EXPECT_TRUE(SameOutline(source.GetOutline(), marker->GetOutline()));
    EXPECT_FALSE(marker->GetSolidFill());
    CImageAnaItem exported;
    ASSERT_EQ(1, marker->ExchangeImageItem(&exported, false));
    ASSERT_EQ(2u, exported.points.size());
    EXPECT_EQ(40, exported.points[1].x);
    CAnaMarker imported(nullptr, kBounds, false);
    ASSERT_EQ(1, imported.ExchangeImageItem(&exported, true));
    EXPECT_TRUE(SameOutline(source.GetOutline(), imported.GetOutline()));
}

// ---- the difference tool --------------------------------------------------------------------------

// The operand block: absolute flag, two kinds, two types, two numbers, two members.
TEST(AnaDiff, OperandBlockBytes)
{
    const Bytes stored = Words({1, 1, 4, 1, 4, 3, 2, 0x2, 0x8});
    DiffOperands ops;
    ops.absolute = 1;
    ops.kind = {1, 4};
    ops.type = {1, 4};
    ops.number = {3, 2};
    ops.member = {0x2, 0x8};
    const auto encoded = ops.Encode();
    EXPECT_EQ(stored, Bytes(encoded.begin(), encoded.end()));
    std::array<BYTE, 36> block{};
    std::copy(stored.begin(), stored.end(), block.begin());
    EXPECT_EQ(ops, DiffOperands::Decode(block));
}

namespace {

// Measurements in an SDK object over a 64 x 48 image.
struct DiffScene {
    DiffScene()
    {
        LONG error = -1;
        imgfiletest::SaveBytes((dir / "scene.imc").string(), imagecomptest::SequenceBytes(1, 64, 48));
        CComBSTR path(dir.wide("scene.imc"));
        EXPECT_HR(S_OK, static_cast<IQelImage6*>(&*sdk)->OpenImgFile(path, &error));
        EXPECT_EQ(QERR_OK, error);
        EXPECT_EQ(64, Analysis().GetBounds().right);
    }
    qeltest::TempDir dir;
    imagecomptest::ScopedTestFormat format;
    sdktest::Sdk sdk;
    CQelAnalysis& Analysis() { return static_cast<CQelAnalysis&>(*sdk); }
    CIsoList& Isotherms() { return *static_cast<CQelDib&>(*sdk).GetIsoList(); }

    CAnaItem* Insert(LONG type, const std::vector<POINT>& points)
    {
        std::unique_ptr<CAnaItem> item = Analysis().NewItem(type);
        EXPECT_NE(nullptr, item);
        CAnaShape* shape = item->GetToolShape();
        if (points.size() == 1) {
            EXPECT_EQ(1, shape->AddPoint(points[0], FALSE));
        } else {
            EXPECT_EQ(1, shape->SetPoints(points));
        }
        return Analysis().InsertItem(std::move(item), true);
    }
    CAnaItem* Diff(POINT at, std::u16string_view expression)
    {
        CAnaItem* item = Insert(ANA_DIFF, {at});
        if (!expression.empty()) {
            EXPECT_EQ(0, Tool(item)->SetExpression(expression, true));
            Analysis().UpdateTool(item->GetTool(), 0x900);
        }
        return item;
    }
    static CAnaDiff* Tool(CAnaItem* item) { return dynamic_cast<CAnaDiff*>(item->GetTool()); }
    static double Temp(CAnaItem* item)
    {
        AnaValue v;
        EXPECT_TRUE(item->GetTool()->GetValue(VM_TEMP, v, nullptr));
        return v.value;
    }
    LONG IsothermId()
    {
        LONG error = -1;
        EXPECT_HR(S_OK, Isotherms().Add(ISO_ABOVE, &error));
        LONG id = 0;
        EXPECT_HR(S_OK, Isotherms().GetIdFromIndex(0, &id, &error));
        return id;
    }
};

void ExpectPoints(const std::vector<POINT>& expected, const std::vector<POINT>& got)
{
    ASSERT_EQ(expected.size(), got.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(expected[i].x, got[i].x) << i;
        EXPECT_EQ(expected[i].y, got[i].y) << i;
    }
}

}  // namespace

// The expression a difference that comes with an image builds from its operand block.
TEST(AnaDiff, FormulaTextFromTheOperandBlock)
{
    DiffScene s;
    CAnaItem* sp1 = s.Insert(ANA_SPOT, {POINT{2, 2}});
    CAnaItem* sp2 = s.Insert(ANA_SPOT, {POINT{10, 8}});
    ASSERT_EQ(u"Sp1", sp1->GetTool()->GetLabel()->GetLabelText());
    ASSERT_EQ(u"Sp2", sp2->GetTool()->GetLabel()->GetLabelText());
    const LONG iso = s.IsothermId();
    const std::u16string isoName = s.Isotherms().Find(iso)->GetLabel();

    struct Case {
        const char* name;
        DiffOperands ops;
        std::u16string expected;  // empty: no expression is set
    };
    const Case cases[] = {
        {"absolute spots", {1, {1, 1}, {1, 1}, {1, 2}, {0x2, 0x2}}, u"abs([ana.Sp1.temp]-[ana.Sp2.temp])"},
        {"plain spots", {0, {1, 1}, {1, 1}, {2, 1}, {0x2, 0x2}}, u"[ana.Sp2.temp]-[ana.Sp1.temp]"},
        {"image and isotherm", {0, {2, 4}, {0, 0}, {0, iso}, {0x8, 0x2}},
         u"[ir.image.max]-[iso." + isoName + u".temp]"},
        // Members past "height" are named as references name them (x1, not x0).
        {"coordinates", {0, {1, 1}, {1, 1}, {1, 2}, {0x100000, 0x100000}}, u"[ana.Sp1.x1]-[ana.Sp2.x1]"},
        {"missing analysis", {0, {1, 1}, {1, 1}, {1, 9}, {0x2, 0x2}}, u""},
        {"wrong type", {0, {1, 1}, {1, 4}, {1, 2}, {0x2, 0x2}}, u""},
        {"missing isotherm", {0, {2, 4}, {0, 0}, {0, iso + 1}, {0x8, 0x2}}, u""},
        {"unknown kind", {0, {1, 3}, {1, 1}, {1, 2}, {0x2, 0x2}}, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAnaItem* item = s.Diff(POINT{30, 20}, u"");
        CAnaDiff* diff = DiffScene::Tool(item);
        diff->SetOperands(c.ops);
        diff->BuildFormulaText();
        EXPECT_EQ(c.expected, diff->GetExpression());
        if (!c.expected.empty()) {
            EXPECT_TRUE(diff->IsResolved());
        }
        (void)s.Analysis().RemoveItem(item->GetId());
    }
    // Without an operand block nothing is built.
    CAnaItem* item = s.Diff(POINT{30, 20}, u"[ana.Sp1.temp]-[ana.Sp2.temp]");
    DiffScene::Tool(item)->BuildFormulaText();
    EXPECT_EQ(u"[ana.Sp1.temp]-[ana.Sp2.temp]", DiffScene::Tool(item)->GetExpression());
    AnaValue v;
    ASSERT_TRUE(item->GetTool()->GetValue(0x1, v, nullptr));
    EXPECT_DOUBLE_EQ(DiffScene::Temp(sp1) - DiffScene::Temp(sp2), v.value);
}

TEST(AnaDiff, ImageItemCarriesExactlyTwoOperands)
{
    DiffScene s;
    s.Insert(ANA_SPOT, {POINT{2, 2}});
    s.Insert(ANA_BOX, {POINT{4, 4}, POINT{12, 10}});
    const LONG iso = s.IsothermId();
    const std::u16string isoName = s.Isotherms().Find(iso)->GetLabel();
    struct Case {
        const char* name;
        std::u16string expression;
        LONG result;
        Bytes block;
    };
    const Case cases[] = {
        {"absolute", u"abs([ana.Sp1.temp]-[ana.Ar1.max])", 1, Words({1, 1, 1, 1, 4, 1, 1, 0x2, 0x8})},
        {"image and isotherm", u"[ir.image.max]-[iso." + isoName + u".temp]", 1,
         Words({0, 2, 4, 0, 0, 0, static_cast<std::uint32_t>(iso), 0x8, 0x2})},
        {"one operand", u"[ana.Sp1.temp]-3", 0, Bytes(36, 0)},
        {"a missing analysis ends the list", u"[ana.Gone.temp]-[ana.Sp1.temp]", 0, Bytes(36, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAnaItem* item = s.Diff(POINT{30, 20}, u"");
        (void)DiffScene::Tool(item)->SetExpression(c.expression, true);
        CImageAnaItem exported;
        EXPECT_EQ(c.result, item->GetTool()->ExchangeImageItem(&exported, false));
        EXPECT_EQ(c.block, Bytes(exported.operandBlock.begin(), exported.operandBlock.end()));
        EXPECT_EQ(ANA_DIFF, exported.nType);

        // Back into a new difference: the block comes with it and builds the same text.
        if (c.result == 1) {
            std::unique_ptr<CAnaItem> fresh = s.Analysis().NewItem(ANA_DIFF);
            ASSERT_EQ(1, fresh->GetTool()->ExchangeImageItem(&exported, true));
            CAnaItem* filed = s.Analysis().InsertItem(std::move(fresh), false);
            filed->GetTool()->BuildFormulaText();
            EXPECT_EQ(DiffScene::Tool(item)->GetExpression(), DiffScene::Tool(filed)->GetExpression());
            (void)s.Analysis().RemoveItem(filed->GetId());
        }
        (void)s.Analysis().RemoveItem(item->GetId());
    }
}

// The difference follows its operands: moves, renames and removals ripple through the
// component into its value, its expression and its connectors.
TEST(AnaDiff, FollowsItsOperands)
{
    DiffScene s;
    CAnaItem* sp1 = s.Insert(ANA_SPOT, {POINT{2, 2}});
    CAnaItem* sp2 = s.Insert(ANA_SPOT, {POINT{10, 8}});
    CAnaItem* item = s.Diff(POINT{30, 20}, u"[ana.Sp1.temp]-[ana.Sp2.temp]");
    CAnaDiff* diff = DiffScene::Tool(item);
    ASSERT_TRUE(diff->IsResolved());
    ExpectPoints({{2, 2}, {10, 8}}, diff->GetReferencePoints());

    // A spot moved with the keys: the connector and the value follow.
    ASSERT_TRUE(sp1->GetTool()->GetShape()->MoveByKey(39));
    s.Analysis().UpdateTool(sp1->GetTool(), 0x1000800);
    ExpectPoints({{3, 2}, {10, 8}}, diff->GetReferencePoints());
    AnaValue v;
    ASSERT_TRUE(diff->GetValue(0x1, v, nullptr));
    EXPECT_DOUBLE_EQ(DiffScene::Temp(sp1) - DiffScene::Temp(sp2), v.value);

    // A rename rewrites the expression and reports the value as changed.
    LONG error = -1;
    CComBSTR Probe(u"Probe");
    ASSERT_HR(S_OK, s.Analysis().SetAnaLabel(sp2->GetId(), Probe.m_str, &error));
    ASSERT_EQ(QERR_OK, error);
    EXPECT_EQ(u"[ana.Sp1.temp]-[ana.Probe.temp]", diff->GetExpression());
    EXPECT_TRUE(diff->IsResolved());

    // While the glyph is dragged it keeps its connectors; put down, they are recomputed.
    (void)diff->Track(POINT{30, 20});  // the press only starts the drag
    ASSERT_TRUE(diff->Track(POINT{35, 22}));
    s.Analysis().UpdateTool(diff, 0x1000000);
    ExpectPoints({{3, 2}, {10, 8}}, diff->GetReferencePoints());
    diff->EndTrack();
    s.Analysis().UpdateTool(diff, 0x1000800);
    ExpectPoints({{3, 2}, {10, 8}}, diff->GetReferencePoints());

    // A removed operand switches the difference off, clears its value and loses its
    // connector; the other stays.
    ASSERT_EQ(1, s.Analysis().RemoveItem(sp2->GetId()));
    EXPECT_FALSE(diff->IsResolved());
    ASSERT_TRUE(diff->GetValue(0x1, v, nullptr));
    EXPECT_NE(2, v.state);
    ExpectPoints({{3, 2}}, diff->GetReferencePoints());
    EXPECT_EQ(0, item->GetTool()->ExchangeImageItem(std::make_unique<CImageAnaItem>().get(), false));
}

// Connectors end at the operand position nearest to the glyph.
TEST(AnaDiff, ReferencePointsAreTheNearestCandidates)
{
    DiffScene s;
    s.Insert(ANA_BOX, {POINT{10, 10}, POINT{30, 20}});
    const LONG iso = s.IsothermId();
    const std::u16string isoName = s.Isotherms().Find(iso)->GetLabel();
    const LONG right = s.Analysis().GetBounds().right;
    struct Case {
        const char* name;
        POINT glyph;
        std::u16string expression;
        std::vector<POINT> expected;
    };
    const Case cases[] = {
        {"box corner", {33, 23}, u"[ana.Ar1.max]-[ana.Ar1.min]", {{30, 20}, {30, 20}}},
        {"box side middle", {20, 4}, u"[ana.Ar1.max]-[ir.image.max]", {{20, 10}, {0, 0}}},
        {"left side middle", {2, 15}, u"[ana.Ar1.avg]-[ana.Ar1.min]", {{10, 15}, {10, 15}}},
        {"image and isotherm", {20, 30}, u"[ir.image.max]-[iso." + isoName + u".temp]", {{0, 0}, {right, 0}}},
        {"a formula has no position", {20, 30}, u"[ana.Fo1.val]-[ana.Ar1.max]", {{20, 20}}},
    };
    CAnaItem* fo = s.Insert(ANA_FORMULA, {POINT{40, 30}, POINT{50, 40}});
    ASSERT_EQ(u"Fo1", fo->GetTool()->GetLabel()->GetLabelText());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAnaItem* item = s.Diff(c.glyph, c.expression);
        ExpectPoints(c.expected, DiffScene::Tool(item)->GetReferencePoints());
        (void)s.Analysis().RemoveItem(item->GetId());
    }
}

TEST(AnaDiff, GlyphConnectorsAndHandles)
{
    CAnaDiff diff(nullptr, kBounds, false);
    diff.SetColor(0x00FF00);
    ASSERT_EQ(1, diff.AddPoint(POINT{20, 30}, FALSE));
    const POINT refs[2] = {{2, 2}, {50, 10}};
    diff.SetReferencePoints(&refs[0], &refs[1]);
    diff.SetSelected(true);
    const CViewTransform vt(0.0, 1.0, 0.0, -1.0);
    auto records = Record([&](CQelDC& dc) { diff.Draw(&dc, vt, TRUE); });
    auto segs = Lines(records);
    EXPECT_TRUE(HasSegment(segs, {11, -39}, {29, -39}));  // the base
    EXPECT_TRUE(HasSegment(segs, {11, -39}, {20, -21}));  // the left side to the apex
    EXPECT_TRUE(HasSegment(segs, {20, -21}, {29, -39}));  // the right side
    EXPECT_TRUE(HasSegment(segs, {20, -30}, {2, -2}));    // the connectors
    EXPECT_TRUE(HasSegment(segs, {20, -30}, {50, -10}));
    EXPECT_EQ(5u, segs.size());
    const bool widePen = std::any_of(records.begin(), records.end(), [](const win::MetaRecord& r) {
        return r.function == win::MetaFunction::SelectObject && r.params.size() >= 4 && r.params[0] == OBJ_PEN &&
               r.params[1] == PS_SOLID && r.params[2] == 3 && r.params[3] == 0x00FF00;
    });
    EXPECT_TRUE(widePen);
    std::vector<std::vector<LONG>> blits;
    for (const win::MetaRecord& r : records)
        if (r.function == win::MetaFunction::PatBlt) blits.emplace_back(r.params.begin(), r.params.begin() + 2);
    const std::vector<std::vector<LONG>> expectedBlits{{26, -43}, {9, -43}, {17, -27}};
    EXPECT_EQ(expectedBlits, blits);

    // Near the image bottom the base is left out; the sides are cut at the border.
    ASSERT_EQ(1, diff.AddPoint(POINT{20, 75}, FALSE));
    diff.SetReferencePoints(nullptr, nullptr);
    records = Record([&](CQelDC& dc) { diff.Draw(&dc, vt, FALSE); });
    segs = Lines(records);
    EXPECT_EQ(2u, segs.size());
    for (const Segment& seg : segs) EXPECT_GE(seg.a.y, -79);

    // A glyph being dragged ignores new connectors.
    ASSERT_EQ(1, diff.AddPoint(POINT{20, 30}, TRUE));
    diff.SetReferencePoints(&refs[0], nullptr);
    EXPECT_TRUE(diff.GetReferencePoints().empty());
}

TEST(AnaDiff, ArchiveAndOlderStream)
{
    CFakeOwner owner;
    CAnaDiff diff(&owner, kBounds, true);
    ASSERT_EQ(1, diff.AddPoint(POINT{20, 30}, FALSE));
    ASSERT_EQ(0, diff.SetExpression(u"abs([ana.Sp1.temp]-[ana.Sp2.temp])", false));
    diff.SetLabel(4);
    EXPECT_EQ(u"Dt4", diff.GetLabel()->GetLabelText());
    const Bytes first = Save(diff);
    EXPECT_TRUE(Contains(first, Words({20, 1018, 1, 0, 0})));
    EXPECT_TRUE(Contains(first, Words({20, 1005, 1, 0, 0})));
    EXPECT_TRUE(Contains(first, Words({534, 1004, 3, 0, 0})));
    EXPECT_FALSE(Contains(first, Words({20, 1015, 1, 0, 0})));
    CFakeOwner otherOwner;
    CAnaDiff back(&otherOwner, kBounds, true);
    ASSERT_EQ(QERR_OK, Load(back, first));
    EXPECT_EQ(u"abs([ana.Sp1.temp]-[ana.Sp2.temp])", back.GetExpression());
    ExpectPoints({{20, 30}}, Points(back));
    EXPECT_EQ(first, Save(back));

    // The older stream: the tool's record, the expression's, then one more that is passed
    // over, with or without it there.
    anashapestest::LegacyFields f;
    f.version = 3;
    f.label = u"Dt7";
    f.points = {POINT{6, 4}};
    Bytes bytes = anashapestest::LegacyBytes(f);
    const std::u16string text = u"[Sp1.temp]-[Sp2.temp]";
    qel::ByteWriter expr;
    expr.u32(static_cast<std::uint32_t>(8 + 2 * (text.size() + 1)));
    expr.u32(0);
    expr.fixedWideString(text, text.size() + 1);
    const Bytes tail = expr.take();
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    for (const bool extra : {true, false}) {
        SCOPED_TRACE(extra);
        Bytes all = bytes;
        const Bytes next = Words({8, 0x1234});
        if (extra) {
            const Bytes more = Words({12, 0xDEAD, 0xBEEF});
            all.insert(all.end(), more.begin(), more.end());
            all.insert(all.end(), next.begin(), next.end());
        }
        CFakeOwner o;
        CAnaDiff loaded(&o, kBounds, true);
        CLegacyStream stream(all.data(), all.size(), false);
        ASSERT_EQ(QERR_OK, loaded.LegacyLoad(stream));
        EXPECT_EQ(u"Dt7", loaded.GetLabel()->GetLabelText());
        EXPECT_EQ(u"[ana.Sp1.temp]-[ana.Sp2.temp]", loaded.GetExpression());
        // What follows is the next record of the stream.
        if (extra) {
            std::vector<std::uint8_t> rest;
            ASSERT_EQ(QERR_OK, stream.ReadSizedBlock(rest));
            EXPECT_EQ(next, rest);
        }
    }
}
