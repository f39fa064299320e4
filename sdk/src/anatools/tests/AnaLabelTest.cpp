/*
 * Tests for an analysis label and its text box: splitting text into lines, how the label is stored
 * and loaded, where it is placed, and how its text is drawn. The archive is built by hand here. It
 * holds three objects in order: the box level (record 1014 with a points record 104), the text box
 * (record 1016 with its anchor points), then the label (records 1013 and 1012 with a string record
 * 103). Loads go through the label of a box tool owned by a fake owner. Drawing is captured in a
 * metafile, and the tests read its records back.
 */
#include <gtest/gtest.h>

#include "../../../tests/SdkTestSupport.h"
#include "QelError.h"
#include "anatools/tests/AnaToolDoubles.h"
#include "image/tests/TestImage.h"
#include "testing/support.h"

namespace {

using sdktest::ArchiveBuilder;
using sdktest::Bytes;

using anatest::Data;
using anatest::Load;
using anatest::Save;

// The count is written apart from the points, so a test can claim more points than follow. The
// length is 24 header bytes plus 8 per point: 40 for two points.
Bytes PointsRecord(std::uint32_t n, const std::vector<POINT>& points)
{
    qel::ByteWriter w;
    w.u32(static_cast<std::uint32_t>(24 + 8 * points.size()));
    w.u32(104);
    w.u32(1);
    w.u32(0);
    w.u32(0);
    w.u32(n);
    for (const POINT& p : points) {
        w.i32(p.x);
        w.i32(p.y);
    }
    return w.take();
}

// The length is 20 header bytes, 2 per character and 2 for the terminator: 28 for "Ar1". The
// version parameter lets a test write a text the loader skips.
Bytes StringRecord(std::u16string_view text, std::uint32_t version = 1)
{
    qel::ByteWriter w;
    w.u32(static_cast<std::uint32_t>(2 * text.size() + 22));
    w.u32(103);
    w.u32(version);
    w.u32(0);
    w.u32(0);
    for (char16_t c : text) w.u16(c);
    w.u16(0);
    return w.take();
}

struct LabelFields {
    // The defaults are a 50 × 20 box anchored below-right (type 3) at the second anchor, with font
    // kind 2 and background 0x123456 not solid. Later tests expect these values after loading.
    std::vector<POINT> box{{10, 20}, {60, 40}};
    std::uint32_t back = 0x123456;
    std::uint32_t solid = 0;
    std::uint32_t anchored = 1;
    std::uint32_t type = 3;
    std::uint32_t index = 1;
    std::uint32_t fontKind = 2;
    std::vector<POINT> anchors{{5, 6}, {7, 8}};
    std::u16string text = u"Ar1";
};

// The three objects of a label as stored: the box, the text box, the label.
Bytes LabelObjects(const LabelFields& f, std::uint32_t shapeVersion = 2, const Bytes* anchorRecord = nullptr,
                   const Bytes* textRecord = nullptr)
{
    ArchiveBuilder b;
    b.Begin().Record(1014, 1, 0, 0, {4, 0, 0, 1});
    Data(b, PointsRecord(static_cast<std::uint32_t>(f.box.size()), f.box)).End();
    b.Begin();
    std::vector<std::uint32_t> fields{f.back, f.solid, f.anchored, f.type, f.index};
    // Version 1 has no font kind field; VersionOneKeepsTheFontSize relies on this.
    if (shapeVersion >= 2) fields.push_back(f.fontKind);
    b.Record(1016, shapeVersion, 0, 0, fields);
    Data(b, anchorRecord ? *anchorRecord
                         : PointsRecord(static_cast<std::uint32_t>(f.anchors.size()), f.anchors));
    b.End();
    // The label object comes last, its text carried in a string record.
    b.Begin().Record(1013, 1).Record(1012, 0);
    Data(b, textRecord ? *textRecord : StringRecord(f.text));
    b.End();
    return b.bytes();
}

struct LabelFixture : testing::Test {
    CFakeOwner owner;
    // The label under test is this box tool's label; its owner receives the change reports that
    // fill in the lines.
    CTestTool box{&owner, ANA_BOX, true, 0x3C1DC};
    CAnaLabel& label() { return *box.GetLabel(); }
};

TEST(AnaLabelLinesTest, SplitsAtEveryLineEnd)
{
    struct Case {
        std::u16string_view text;
        std::vector<std::u16string> lines;
    };
    const Case cases[] = {
        {u"Sp1", {u"Sp1"}},
        {u"a\r\nb", {u"a", u"b"}},
        {u"a\rb", {u"a", u"b"}},     // CR without LF still ends the line
        {u"a\nb", {u"a", u"b"}},
        {u"a\n\rb", {u"a", u"", u"b"}},  // LF before CR never moves backwards
        {u"a\r\n", {u"a"}},
        {u"a\r\n\r\nb", {u"a", u"", u"b"}},
        {u"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        EXPECT_EQ(c.lines, qelana::SplitLabelLines(c.text));
    }
}

TEST(AnaLabelLinesTest, TwentyTwoCarriageReturnsShowNothingAndLongLinesStayWhole)
{
    std::u16string text;
    // 21 lines of "x" plus "y" is 22 lines but only 21 CRs.
    for (int i = 0; i < 21; ++i) text += u"x\r\n";
    text += u"y";
    EXPECT_EQ(22u, qelana::SplitLabelLines(text).size());
    // The 22nd CR is the threshold: the whole text then yields no lines at all.
    text += u"\r";
    EXPECT_TRUE(qelana::SplitLabelLines(text).empty());

    const std::u16string longLine(1000, u'z');
    // Splitting never cuts a line, however long; the header's character limit applies to layout,
    // not here.
    const auto lines = qelana::SplitLabelLines(longLine + u"\r\nq");
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(longLine, lines[0]);
}

TEST_F(LabelFixture, StoresItsThreeObjectsAsLaidOut)
{
    box.SetLabel(1);
    CAnaColors colors;
    colors.labelBackColor = 0x123456;
    colors.solidLabelBack = 0;
    colors.labelFontSize = 2;
    label().SetColors(colors);
    label().SetPoints({POINT{10, 20}, POINT{60, 40}});
    label().SetAnchors({POINT{5, 6}, POINT{7, 8}});
    // Naming the box before it had points leaves the label anchored: the new anchors place
    // it below-right of the first one, the only side with room.
    LabelFields f;
    // Below-right of (5, 6): x = 5 + 2 = 7 and top = 6 − 2 = 4. The 50 × 20 box then ends at (57,
    // 24).
    f.box = {{7, 4}, {57, 24}};
    f.type = 3;
    f.index = 0;
    EXPECT_BYTES(LabelObjects(f), Save(label()));
}

TEST_F(LabelFixture, AnAnchoredLabelTakesTheFirstAnchorWithRoom)
{
    ASSERT_EQ(QERR_OK, Load(label(), LabelObjects(LabelFields{})));  // anchored at type 3, index 1
    ASSERT_TRUE(label().IsAnchored());
    // Index 1 is outside the new list; index 0 at (5, 6) has room only below-right of it.
    label().SetAnchors({POINT{5, 6}});
    EXPECT_FALSE(label().IsAnchored());
    ASSERT_EQ(QERR_OK, Load(label(), LabelObjects(LabelFields{})));
    // Index 1 now exists at (5, 6), so type 3 there yields (7, 4)–(57, 24) as in the stored test
    // above.
    label().SetAnchors({POINT{300, 6}, POINT{5, 6}});
    ASSERT_TRUE(label().IsAnchored());
    EXPECT_EQ(3, label().GetAnchorType());
    EXPECT_EQ(1, label().GetAnchorIndex());
    ASSERT_EQ(2u, label().GetCommitted().size());
    EXPECT_EQ(7, label().GetCommitted()[0].x);
    EXPECT_EQ(4, label().GetCommitted()[0].y);
    EXPECT_EQ(57, label().GetCommitted()[1].x);
    EXPECT_EQ(24, label().GetCommitted()[1].y);
}

TEST_F(LabelFixture, LoadsTextWithoutLinesUntilTheOwnerReports)
{
    ASSERT_EQ(QERR_OK, Load(label(), LabelObjects(LabelFields{})));
    EXPECT_EQ(u"Ar1", label().GetLabelText());
    EXPECT_EQ(u"Ar1", label().GetText());
    EXPECT_TRUE(label().GetLines().empty());
    // No measuring is pending for a loaded box, so the stored corners stand as they are.
    EXPECT_FALSE(label().NeedsMeasure());
    EXPECT_EQ(0x123456u, label().GetBackColor());
    EXPECT_FALSE(label().SolidBackground());
    EXPECT_EQ(3, label().GetAnchorType());
    EXPECT_EQ(1, label().GetAnchorIndex());
    EXPECT_EQ(2, label().GetFontSize());
    // Font kind 2 gives a nominal height of −42 and a width of 19; kind 1 gives −32 and 16 (next
    // tests).
    EXPECT_EQ(-42, label().GetFont().m_lNominalHeight);
    EXPECT_EQ(19, label().GetFont().m_logFont.lfWidth);
    ASSERT_EQ(2u, label().GetAnchors().size());
    EXPECT_EQ(7, label().GetAnchors()[1].x);

    box.shape.SetPoints({POINT{100, 60}, POINT{140, 90}});
    // Only this data report from the owner turns the stored text into lines.
    owner.OnToolChanged(&box, ANACHG_DATA);
    EXPECT_EQ(std::vector<std::u16string>{u"Ar1"}, label().GetLines());
}

TEST_F(LabelFixture, ANewLabelAsksForTheCharacterHeightOfKindOne)
{
    EXPECT_EQ(1, label().GetFontSize());
    EXPECT_EQ(-32, label().GetFont().m_lNominalHeight);
    EXPECT_EQ(16, label().GetFont().m_logFont.lfWidth);
}

TEST_F(LabelFixture, VersionOneKeepsTheFontSize)
{
    ASSERT_EQ(QERR_OK, Load(label(), LabelObjects(LabelFields{}, 1)));
    EXPECT_EQ(1, label().GetFontSize());
    EXPECT_EQ(-32, label().GetFont().m_lNominalHeight);
    EXPECT_EQ(3, label().GetAnchorType());
}

TEST_F(LabelFixture, LyingRecordsAreDamage)
{
    // The count claims 1000 points while one follows, so the anchors record is damaged.
    const Bytes lyingAnchors = PointsRecord(1000, {POINT{1, 2}});
    EXPECT_EQ(QERR_ARCHIVE_FORMAT, Load(label(), LabelObjects(LabelFields{}, 2, &lyingAnchors)));

    // A text record whose size cannot hold a terminated text.
    Bytes oddText = StringRecord(u"Ar1");
    oddText.pop_back();
    // One byte less makes the size 27, which is odd and cannot hold whole UTF-16 units with a
    // terminator.
    oddText[0] = static_cast<std::uint8_t>(oddText.size());
    CTestTool other(&owner, ANA_BOX, true);
    EXPECT_EQ(QERR_ARCHIVE_FORMAT, Load(*other.GetLabel(), LabelObjects(LabelFields{}, 2, nullptr, &oddText)));

    // A short record 1016.
    ArchiveBuilder b;
    b.Begin().Record(1014, 1, 0, 0, {4, 0, 0, 1}).End();
    // Version 2 needs six fields; five are too short.
    b.Begin().Record(1016, 2, 0, 0, {1, 2, 3, 4, 5}).End();
    b.Begin().End();
    CTestTool third(&owner, ANA_BOX, true);
    EXPECT_EQ(QERR_ARCHIVE_FORMAT, Load(*third.GetLabel(), b.bytes()));

    // A text of version 0 is passed over.
    const Bytes v0 = StringRecord(u"Zz", 0);
    CTestTool fourth(&owner, ANA_BOX, true);
    ASSERT_EQ(QERR_OK, Load(*fourth.GetLabel(), LabelObjects(LabelFields{}, 2, nullptr, &v0)));
    EXPECT_EQ(u"", fourth.GetLabel()->GetLabelText());
}

TEST_F(LabelFixture, ShowsTheValueMemberAfterTheName)
{
    CTestImage image;
    owner.image = &image;
    CTestTool spot(&owner, ANA_SPOT, true, 0x3001C2);
    spot.shape.SetPoints({POINT{100, 100}, POINT{100, 100}});
    spot.SetLabel(1);
    spot.delivers = VM_TEMP;
    ASSERT_EQ(QERR_OK, spot.SetValueMember(VM_TEMP));
    owner.OnToolChanged(&spot, ANACHG_DATA);
    // A spot shows the member's name before its value; the difference tool below shows the value
    // alone.
    EXPECT_EQ(u"Sp1:temp 36.6", spot.GetLabel()->GetText());

    CTestTool diff(&owner, ANA_DIFF, true, 0x1);
    diff.SetLabel(1);
    diff.delivers = VM_VAL;
    ASSERT_EQ(QERR_OK, diff.SetValueMember(VM_VAL));
    owner.OnToolChanged(&diff, ANACHG_DATA);
    EXPECT_EQ(u"Dt1:36.6", diff.GetLabel()->GetText());

    // Without an image only the name shows.
    owner.image = nullptr;
    owner.OnToolChanged(&spot, ANACHG_DATA);
    EXPECT_EQ(u"Sp1", spot.GetLabel()->GetText());
}

TEST_F(LabelFixture, AnchorsAtTheOwnersCorners)
{
    box.SetLabel(1);
    box.shape.SetPoints({POINT{100, 60}, POINT{200, 160}});
    label().SetPoints({POINT{0, 0}, POINT{40, 20}});
    // Place returns 1 and takes the owner's four corners as anchors.
    ASSERT_EQ(1, label().Place(&box));
    ASSERT_EQ(4u, label().GetAnchors().size());
    EXPECT_EQ(200, label().GetAnchors()[2].x);  // (x2, y1)
    EXPECT_EQ(60, label().GetAnchors()[2].y);

    // Type 3 at the bottom-right corner: 2 right of it and its top 2 above it.
    ASSERT_TRUE(label().PlaceAtAnchor(qelana::ANCHOR_BELOW_RIGHT, 1, false));
    ASSERT_EQ(2u, label().GetCommitted().size());
    EXPECT_EQ(202, label().GetCommitted()[0].x);
    // The bottom-right corner (200, 160) gives x = 202 and top = 158; the 40 × 20 box ends at
    // (242, 178).
    EXPECT_EQ(158, label().GetCommitted()[0].y);
    EXPECT_EQ(242, label().GetCommitted()[1].x);
    EXPECT_EQ(178, label().GetCommitted()[1].y);

    // Type 0 needs room above-left inside the bounds.
    const std::vector<POINT> before = label().GetCommitted();
    // There is no anchor 9, so the call fails and the box stays where it was.
    EXPECT_FALSE(label().PlaceAtAnchor(qelana::ANCHOR_BELOW_RIGHT, 9, false));
    EXPECT_EQ(before[0].x, label().GetCommitted()[0].x);

    LONG type = -1;
    LONG index = -1;
    EXPECT_TRUE(label().HitAnchor(POINT{90, 50}, type, index));  // above-left of (100, 60)
    EXPECT_EQ(0, type);
    EXPECT_EQ(0, index);
    EXPECT_TRUE(label().HitAnchor(POINT{229, 179}, type, index));
    EXPECT_EQ(3, type);
    EXPECT_EQ(1, index);
    EXPECT_FALSE(label().HitAnchor(POINT{230, 160}, type, index));  // right edge excluded

    // Dragging into the box above-left of a corner snaps there.
    EXPECT_TRUE(label().Track(POINT{95, 55}));
    ASSERT_EQ(2u, label().GetTracking().size());
    // Mirroring type 3: 58 = 100 − 2 − 40 and 42 = 60 + 2 − 20, the box beside the corner (100,
    // 60).
    EXPECT_EQ(58, label().GetTracking()[0].x);
    EXPECT_EQ(42, label().GetTracking()[0].y);
    EXPECT_EQ(0, label().GetAnchorType());
    EXPECT_EQ(0, label().GetAnchorIndex());
}

TEST_F(LabelFixture, NoRoomAnywhereFallsBackToTheDefaultLayout)
{
    box.SetLabel(1);
    label().SetText(u"Ar1");
    // A box 400 × 300 fits on no side of the anchor, so the label is freed and laid out afresh.
    label().SetPoints({POINT{0, 0}, POINT{400, 300}});  // wider than the image
    label().SetAnchors({POINT{1, 1}});
    EXPECT_FALSE(label().IsAnchored());
    ASSERT_EQ(2u, label().GetCommitted().size());
    // The fresh layout waits for a measure at the next draw.
    EXPECT_TRUE(label().NeedsMeasure());
}

TEST_F(LabelFixture, HitsReportTheBodyAndCursorsFollowTracking)
{
    label().SetPoints({POINT{10, 10}, POINT{60, 40}});
    // The corner point itself counts as the body.
    EXPECT_EQ(HANDLE_BODY, label().HitTest(POINT{10, 10}));
    EXPECT_EQ(HANDLE_NONE, label().HitTest(POINT{200, 200}));
    EXPECT_EQ(0, label().GetCursor(HANDLE_NONE));
    EXPECT_EQ(11, label().GetCursor(HANDLE_BODY));
}

// The lines as a metafile records them: y of each ExtTextOutW and its text.
std::vector<std::pair<LONG, std::u16string>> TextCalls(const std::vector<win::MetaRecord>& records)
{
    std::vector<std::pair<LONG, std::u16string>> calls;
    for (const win::MetaRecord& r : records)
        if (r.function == win::MetaFunction::ExtTextOutW) calls.emplace_back(r.params.at(1), r.text);
    return calls;
}

std::vector<win::MetaRecord> Record(CAnaLabel& label, bool printing)
{
    CQelDC dc;
    // Drawing goes into a memory metafile so that its calls can be read back as records.
    EXPECT_TRUE(dc.Attach(CreateMetaFileW(nullptr)));
    dc.m_bPrinting = printing ? TRUE : FALSE;
    // FALSE draws the committed box, not the tracking one.
    label.DrawText(&dc, CViewTransform{}, FALSE);
    HMETAFILE mf = CloseMetaFile(dc.Detach());
    std::vector<win::MetaRecord> records;
    EXPECT_TRUE(win::GetMetaFileRecords(mf, records));
    DeleteMetaFile(mf);
    return records;
}

TEST_F(LabelFixture, PrintedLinesStepByTheFontKind)
{
    // Wide text output makes each line an ExtTextOutW record that TextCalls can pick up.
    QelDCSetWideTextOut(true);
    CAnaColors colors;
    colors.labelFontSize = 2;
    label().SetColors(colors);
    label().SetText(u"one\r\ntwo\r\nthree");
    label().SetPoints({POINT{10, 10}, POINT{110, 80}});
    const auto calls = TextCalls(Record(label(), true));
    ASSERT_EQ(3u, calls.size());
    EXPECT_EQ(14, calls[0].first);  // the top without the margin but one pixel
    // When printing, the step between lines is 45 for font kind 2; kind 1 steps by 35.
    EXPECT_EQ(14 - 45, calls[1].first);
    EXPECT_EQ(14 - 90, calls[2].first);
    EXPECT_EQ(u"three", calls[2].second);

    colors.labelFontSize = 1;
    label().SetColors(colors);
    const auto kind1 = TextCalls(Record(label(), true));
    ASSERT_EQ(3u, kind1.size());
    EXPECT_EQ(14 - 35, kind1[1].first);
}

TEST_F(LabelFixture, DrawingMeasuresAFreeLabelAndKeepsItInsideTheImage)
{
    label().SetText(u"Ar1");
    label().SetAnchors({});  // nowhere to anchor: free, default layout
    ASSERT_FALSE(label().IsAnchored());
    // The box starts 10 × 10 at x = 300. Measuring grows it past the image's right edge, so it is
    // moved back left.
    label().SetPoints({POINT{300, 100}, POINT{310, 110}});
    CQelDC dc;
    ASSERT_TRUE(dc.Attach(CreateMetaFileW(nullptr)));
    label().Draw(&dc, CViewTransform{}, FALSE);
    DeleteMetaFile(CloseMetaFile(dc.Detach()));
    EXPECT_FALSE(label().NeedsMeasure());
    ASSERT_EQ(2u, label().GetCommitted().size());
    const POINT a = label().GetCommitted()[0];
    const POINT b = label().GetCommitted()[1];
    // The measured text plus 5 on each side, moved back left so it ends at the image's edge.
    EXPECT_EQ(320, b.x);
    EXPECT_EQ(100, a.y);
    EXPECT_GT(b.x - a.x, 10);
    EXPECT_GT(b.y - a.y, 10);
}

TEST_F(LabelFixture, SolidBackgroundIsFilledAndFramed)
{
    label().SetText(u"Ar1");
    label().SetPoints({POINT{10, 10}, POINT{60, 40}});
    const auto records = Record(label(), false);
    bool filled = false;
    bool framed = false;
    for (const win::MetaRecord& r : records) {
        if (r.function == win::MetaFunction::FillRect) filled = true;
        if (r.function == win::MetaFunction::Rectangle) {
            framed = true;
            // The frame keeps the box's x range and insets y by 4 on each side: 20 → 14 above...
            // rather 10 → 14 and 40 → 36.
            EXPECT_EQ((std::vector<LONG>{10, 14, 60, 36}), r.params);
        }
    }
    EXPECT_TRUE(filled);
    EXPECT_TRUE(framed);
    EXPECT_EQ(1u, TextCalls(records).size());

    CAnaColors colors;
    colors.solidLabelBack = 0;
    label().SetColors(colors);
    // With the solid background off the box is not filled.
    for (const win::MetaRecord& r : Record(label(), false)) EXPECT_NE(win::MetaFunction::FillRect, r.function);
}

}  // namespace
