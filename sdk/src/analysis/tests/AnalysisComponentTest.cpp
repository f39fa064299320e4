// The analysis component's items: labels, numbering, the subscription stream, storing,
// the older stream, and the exchange with image files.
#include <gtest/gtest.h>

#include <algorithm>

#include "../../anashapes/tests/LegacyBytes.h"
#include "../../anatools/tests/AnaToolDoubles.h"
#include "AnalysisTestSupport.h"
#include "anadata/AnaDataReader.h"
#include "anashapes/AnaBox.h"
#include "anashapes/AnaDiff.h"
#include "anashapes/AnaEllipse.h"
#include "anashapes/AnaFormula.h"
#include "anashapes/AnaLine.h"
#include "anashapes/AnaMarker.h"
#include "anashapes/AnaPolygon.h"
#include "anashapes/AnaSpot.h"
#include "anashapes/ImageAnaItem.h"
#include "anatools/AnaLabel.h"

namespace {

using anatest::Session;

// Files a measurement of the type at the rectangle (a spot at its first corner).
LONG Add(Session& s, LONG type, RECT rc, bool number = true)
{
    auto item = s.ana().NewItem(type);
    EXPECT_TRUE(item && item->GetTool());
    if (!item || !item->GetTool()) return 0;
    if (type == ANA_SPOT) (void)item->GetToolShape()->AddPoint(POINT{rc.left, rc.top}, FALSE);
    else (void)item->GetToolShape()->SetPoints({POINT{rc.left, rc.top}, POINT{rc.right, rc.bottom}});
    CAnaItem* filed = s.ana().InsertItem(std::move(item), number);
    return filed ? filed->GetId() : 0;
}

std::vector<std::u16string> Labels(Session& s)
{
    std::vector<std::u16string> out;
    for (LONG id : s.Ids()) out.push_back(s.Label(id));
    return out;
}

template <class Tool>
bool IsA(const CAnaTool* tool)
{
    return dynamic_cast<const Tool*>(tool) != nullptr;
}

}  // namespace

// ---- the factory and numbering ------------------------------------------------------------------

// Every type code the factory knows makes its own tool class, with a label that carries
// the tool's prefix; labels themselves and unknown codes make nothing.
TEST(AnalysisItems, TheFactoryMakesTheToolOfEachTypeCode)
{
    const RECT bounds{0, 0, 160, 120};
    struct Case {
        LONG type;
        bool (*isClass)(const CAnaTool*);  // null: no tool
        std::u16string label;              // the default label of number 4
        bool labelShown;
    };
    const Case cases[] = {
        {ANA_SPOT, IsA<CAnaSpot>, u"Sp4", true},
        {ANA_BOX, IsA<CAnaBox>, u"Ar4", true},
        {ANA_ELLIPSE, IsA<CAnaEllipse>, u"Ar4", true},
        {ANA_POLYGON, IsA<CAnaPolygon>, u"Ar4", true},
        {ANA_LINE, IsA<CAnaLine>, u"Li4", true},
        {ANA_POLYLINE, IsA<CAnaLine>, u"Li4", true},
        {ANA_FORMULA, IsA<CAnaFormula>, u"Fo4", false},  // a formula's label starts hidden
        {ANA_DIFF, IsA<CAnaDiff>, u"Dt4", true},
        {ANA_MARKER, IsA<CAnaMarker>, u"Mk", true},       // a marker carries no number
        {ANA_LABEL, nullptr, u"", false},                 // labels are made by their owners
        {2, nullptr, u"", false},
        {0, nullptr, u"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CAnaItem item(c.type, bounds, nullptr);
        if (!c.isClass) {
            EXPECT_EQ(nullptr, item.GetTool());
            EXPECT_EQ(0, item.GetToolType());
            EXPECT_EQ(nullptr, item.GetToolShape());
            continue;
        }
        CAnaTool* tool = item.GetTool();
        ASSERT_NE(nullptr, tool);
        EXPECT_TRUE(c.isClass(tool));
        EXPECT_EQ(c.type, item.GetToolType());
        EXPECT_NE(nullptr, item.GetToolShape());
        ASSERT_NE(nullptr, tool->GetLabel());
        EXPECT_EQ(c.label, tool->SetLabel(4));
        EXPECT_EQ(c.labelShown, tool->GetLabel()->IsVisible());
    }
}

// Boxes, ellipses and polygons count in one group, lines and polylines in another; every
// other type counts alone.
TEST(AnalysisItems, AreasAndLinesShareTheirNumbering)
{
    Session s;
    struct Step {
        LONG type;
        RECT at;
        std::u16string label;
    };
    const Step steps[] = {
        {ANA_BOX, {10, 10, 30, 30}, u"Ar1"},     {ANA_ELLIPSE, {40, 10, 60, 30}, u"Ar2"},
        {ANA_POLYGON, {70, 10, 90, 30}, u"Ar3"}, {ANA_LINE, {10, 50, 60, 50}, u"Li1"},
        {ANA_POLYLINE, {10, 70, 60, 90}, u"Li2"}, {ANA_SPOT, {100, 100, 100, 100}, u"Sp1"},
        {ANA_ELLIPSE, {100, 10, 120, 30}, u"Ar4"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.type);
        const LONG id = Add(s, step.type, step.at);
        ASSERT_NE(0, id);
        EXPECT_EQ(step.label, s.Label(id));
    }
}

// A formula has nothing to draw: it stays out of the draw list even when made visible.
TEST(AnalysisItems, AFormulaNeverEntersTheDrawList)
{
    Session s;
    auto& itf = *static_cast<IQelAnalysis4*>(&s.sdk());
    LONG formula = 0;
    LONG error = -1;
    ASSERT_HR(S_OK, itf.AddFormula(&formula, &error));
    ASSERT_EQ(QERR_OK, error);
    const LONG box = Add(s, ANA_BOX, RECT{10, 10, 30, 30});
    ASSERT_HR(S_OK, itf.SetAnaVisible(formula, 1, &error));
    ASSERT_EQ(QERR_OK, error);

    CAnaTool* fo = s.Tool(formula);
    ASSERT_NE(nullptr, fo);
    EXPECT_TRUE(fo->GetShape()->IsVisible());
    const std::vector<CAnaTool*>& drawn = s.ana().GetContext().GetDrawList();
    EXPECT_EQ(drawn.end(), std::find(drawn.begin(), drawn.end(), fo));
    // The box, filed after it, is drawn.
    EXPECT_NE(drawn.end(), std::find(drawn.begin(), drawn.end(), s.Tool(box)));
}

namespace {

// ---- labels -------------------------------------------------------------------------------------

TEST(AnalysisLabels, VerifyAnaLabelNamesWhatIsWrong)
{
    Session s;
    const LONG id = Add(s, ANA_BOX, RECT{10, 10, 40, 40});
    ASSERT_EQ(u"Ar1", s.Label(id));
    struct Case {
        LONG id;
        std::u16string text;
        LONG expected;
    };
    const Case cases[] = {
        {-1, u"", 49},
        {-1, std::u16string(64, u'a'), 0},
        {-1, std::u16string(65, u'a'), 46},
        {-1, u"T[1]", 50},
        {-1, u"x]", 50},
        {-1, u"aR1", 52},  // another measurement's label, in other case
        {id, u"aR1", 0},   // its own label
        {-1, u"Ar2", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, s.ana().CheckAnaLabel(c.id, c.text)) << std::string(c.text.begin(), c.text.end());
}

TEST(AnalysisLabels, CreateUniqueAnaLabelProposesTheLowestFreeNumber)
{
    Session s;
    Add(s, ANA_SPOT, RECT{5, 5, 5, 5});
    Add(s, ANA_SPOT, RECT{9, 9, 9, 9});
    Add(s, ANA_SPOT, RECT{20, 20, 20, 20});
    const std::vector<LONG> ids = s.Ids();
    const std::vector<std::u16string> labels = Labels(s);
    const auto second = std::find(labels.begin(), labels.end(), u"Sp2");
    ASSERT_NE(labels.end(), second);
    ASSERT_EQ(1, s.ana().RemoveItem(ids[static_cast<std::size_t>(second - labels.begin())]));
    std::u16string label;
    EXPECT_EQ(0, s.ana().ProposeAnaLabel(ANA_SPOT, label));
    EXPECT_EQ(u"Sp2", label);
    // Nothing was filed for it.
    EXPECT_EQ(2u, s.Ids().size());
    // A type without a tool proposes nothing.
    EXPECT_EQ(4, s.ana().ProposeAnaLabel(0x4000, label));
    EXPECT_TRUE(label.empty());
}

// Labels that come from a stored document may hold anything: none of them may keep the
// filing from ending, and what is filed passes the label check.
TEST(AnalysisLabels, BracketedOverlongAndDuplicateStoredLabelsLoadCleaned)
{
    Session a;
    const std::u16string longText(100, u'a');
    const std::u16string texts[] = {u"[Ar1]", longText, longText, u"[]", u"Ar\r\n1"};
    for (const std::u16string& text : texts) {
        const LONG id = Add(a, ANA_BOX, RECT{10, 10, 40, 40});
        a.Tool(id)->GetLabel()->SetLabelText(text, false);
    }
    const sdktest::Bytes stored = anatest::Save(a.ana());

    Session b;
    ASSERT_EQ(0, anatest::Load(b.ana(), stored));
    std::vector<std::u16string> got = Labels(b);
    ASSERT_EQ(5u, got.size());
    for (LONG id : b.Ids()) {
        const std::u16string label = b.Label(id);
        // Empty is the one fault appending cannot mend; everything else passes.
        if (label.empty()) continue;
        EXPECT_EQ(0, b.ana().CheckAnaLabel(id, label));
    }
    std::sort(got.begin(), got.end());
    const std::u16string sixtyFour(64, u'a');
    std::vector<std::u16string> expected = {u"", u"Ar1", u"Ar1X", sixtyFour, std::u16string(63, u'a') + u"X"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, got);
}

// ---- the subscription stream --------------------------------------------------------------------

TEST(AnalysisStream, TheFirstSubscriberGetsEveryMeasurementAndLaterChangesAreWritten)
{
    Session s;
    std::vector<LONG> ids;
    for (LONG x : {10, 50, 90}) ids.push_back(Add(s, ANA_BOX, RECT{x, 10, x + 20, 30}));
    std::sort(ids.begin(), ids.end());

    CComPtr<IStream> stream;
    LONG cookie = 0;
    ASSERT_HR(S_OK, s.ana().GetContext().Subscribe(&stream, &cookie));
    ASSERT_NE(0, cookie);
    qel::anadata::CAnaDataReader reader;
    ASSERT_HR(S_OK, reader.Load(stream));
    const qel::anadata::StreamHeader expected{0, 16588, 16, 1640, 3, 28, 28 + 2 * 1656};
    EXPECT_EQ(expected, reader.Header());
    ASSERT_EQ(3u, reader.Count());
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(ids[i], reader.At(i)->id);
        EXPECT_EQ(ANA_BOX, reader.At(i)->type);
    }

    // Added: a fourth record.
    const LONG spot = Add(s, ANA_SPOT, RECT{100, 100, 100, 100});
    ASSERT_HR(S_OK, reader.Load(stream));
    ASSERT_EQ(4u, reader.Count());
    ASSERT_NE(nullptr, reader.Find(spot));
    EXPECT_EQ(u"Sp1", reader.Find(spot)->label);

    // Changed: the record follows.
    CAnaTool* box = s.Tool(ids[1]);
    (void)box->GetShape()->SetPoints({POINT{60, 60}, POINT{70, 80}});
    s.ana().UpdateTool(box, 0x800);
    ASSERT_HR(S_OK, reader.Load(stream));
    EXPECT_EQ(60, reader.Find(ids[1])->bounds[0]);
    EXPECT_EQ(80, reader.Find(ids[1])->bounds[3]);

    // Removed: its record goes.
    ASSERT_EQ(1, s.ana().RemoveItem(ids[0]));
    ASSERT_HR(S_OK, reader.Load(stream));
    EXPECT_EQ(3u, reader.Count());
    EXPECT_EQ(nullptr, reader.Find(ids[0]));
    EXPECT_HR(S_OK, s.ana().GetContext().Unsubscribe(cookie));
}

TEST(AnalysisStream, WithoutSubscribersNothingIsWritten)
{
    Session s;
    Add(s, ANA_BOX, RECT{10, 10, 30, 30});
    EXPECT_FALSE(s.ana().GetContext().GetValueStore().HasSubscribers());
    EXPECT_EQ(nullptr, s.ana().GetContext().GetValueStore().Stream());
}

// ---- storing ---------------------------------------------------------------------------------------

TEST(AnalysisArchive, TheComponentsRecordsAreLaidOutAsStored)
{
    Session s;
    CAnaColors colors;
    colors.shapeColor = 0x0000FF;
    s.ana().SetDefaultColors(colors);
    s.ana().SetDisableSelect(1);
    Add(s, ANA_BOX, RECT{10, 10, 40, 40});
    const sdktest::Bytes stored = anatest::Save(s.ana());

    sdktest::ArchiveBuilder head;
    head.Begin()
        .Record(1000, 3, 0, 0,
                {0, 0, 160, 120,                           // bounds
                 1, 0x0000FF, 0xE1FFFF, 0, 1, 1, 1,        // default colour words 0 to 6
                 1})                                       // DisableSelect
        .Record(1001, 1, 0, 0, {4});                       // a box's object follows
    ASSERT_GE(stored.size(), head.bytes().size());
    EXPECT_BYTES(head.bytes(), sdktest::Bytes(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(head.bytes().size())));
}

TEST(AnalysisArchive, LoadingFilesKnownItemsAndPassesOverTheRest)
{
    Session s;
    CAnaSpot spot(nullptr, RECT{0, 0, 160, 120}, false);
    (void)spot.AddPoint(POINT{12, 34}, FALSE);
    (void)spot.SetLabel(5);
    const sdktest::Bytes spotObject = anatest::Save(spot);

    sdktest::ArchiveBuilder b;
    b.Begin()
        .Record(1000, 1, 0, 0, {0, 0, 160, 120})  // version 1: the bounds alone
        .Record(1001, 0, 0, 0, {1})               // version 0: the object is passed over
        .Raw(spotObject)
        .Record(1001, 1, 0, 0, {2})               // a type without a tool
        .Raw(spotObject)
        .Record(1001, 1, 0, 0, {1})
        .Raw(spotObject)
        .Record(4242, 1)                          // not the component's
        .End();
    ASSERT_EQ(0, anatest::Load(s.ana(), b.bytes()));
    ASSERT_EQ(1u, s.Ids().size());
    CAnaTool* tool = s.Tool(s.Ids()[0]);
    EXPECT_EQ(ANA_SPOT, tool->GetType());
    EXPECT_EQ(5, tool->GetNumber());  // stored numbers are kept
    std::vector<POINT> pts;
    tool->GetShape()->GetPoints(pts);
    ASSERT_EQ(1u, pts.size());
    EXPECT_EQ(34, pts[0].y);
    // Loading posts nothing.
    for (const auto& h : s.Posted()) EXPECT_NE(UPD_ANALYSIS, h.nMsg);
}

TEST(AnalysisArchive, ADamagedItemRecordFailsTheLoad)
{
    Session s;
    sdktest::ArchiveBuilder b;
    b.Begin().Record(1001, 1).End();  // no type word
    EXPECT_EQ(36, anatest::Load(s.ana(), b.bytes()));
}

// ---- the older stream ------------------------------------------------------------------------------

sdktest::Bytes ItemHeader(std::uint16_t id, std::uint32_t word, bool marked = true)
{
    qel::ByteWriter w;
    w.u32(0);
    w.u16(id);
    w.u32(word);
    w.u32(marked ? 0x524b4f56u : 0u);  // "VOKR"
    w.u32(0);
    return w.take();
}

LONG LoadLegacy(Session& s, const sdktest::Bytes& bytes)
{
    CLegacyStream stream(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), false);
    return s.ana().LegacyLoad(stream);
}

void Append(sdktest::Bytes& out, const sdktest::Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

TEST(AnalysisLegacy, AListOfItemsFilesOneMeasurementPerRecord)
{
    Session s;
    anashapestest::LegacyFields f;
    f.points = {POINT{3, 4}, POINT{30, 40}};
    sdktest::Bytes bytes = ItemHeader(2000, 2);  // the component's head: a list
    Append(bytes, ItemHeader(2028, ANA_BOX));
    Append(bytes, anashapestest::LegacyBytes(f));
    Append(bytes, ItemHeader(2028, 0x4000));       // no tool for it: its record is passed over
    Append(bytes, anashapestest::LegacyBytes(f));
    f.points = {POINT{7, 8}};
    Append(bytes, ItemHeader(2028, ANA_SPOT));
    Append(bytes, anashapestest::LegacyBytes(f));
    Append(bytes, ItemHeader(2029, 0));
    EXPECT_EQ(0, LoadLegacy(s, bytes));
    ASSERT_EQ(2u, s.Ids().size());
    std::vector<LONG> types;
    for (LONG id : s.Ids()) types.push_back(s.Tool(id)->GetType());
    std::sort(types.begin(), types.end());
    EXPECT_EQ((std::vector<LONG>{ANA_SPOT, ANA_BOX}), types);
    // Both stored "Ar7": the second one filed becomes unique.
    std::vector<std::u16string> labels = Labels(s);
    std::sort(labels.begin(), labels.end());
    EXPECT_EQ((std::vector<std::u16string>{u"Ar7", u"Ar7X"}), labels);
}

TEST(AnalysisLegacy, OneRecordOfTheFirstVersionAndStreamsThatEndEarly)
{
    {
        Session s;
        anashapestest::LegacyFields f;
        sdktest::Bytes bytes = ItemHeader(2011, 1);  // one box
        Append(bytes, anashapestest::LegacyBytes(f));
        EXPECT_EQ(0, LoadLegacy(s, bytes));
        ASSERT_EQ(1u, s.Ids().size());
        EXPECT_EQ(ANA_BOX, s.Tool(s.Ids()[0])->GetType());
        EXPECT_EQ(7, s.Tool(s.Ids()[0])->GetNumber());
    }
    {
        // A list without its closing item, one without the magic, and a record that
        // lies about its points: nothing hangs, nothing damaged is filed.
        Session s;
        anashapestest::LegacyFields f;
        sdktest::Bytes open = ItemHeader(2000, 2);
        Append(open, ItemHeader(2028, ANA_BOX));
        Append(open, anashapestest::LegacyBytes(f));
        EXPECT_EQ(0, LoadLegacy(s, open));
        EXPECT_EQ(1u, s.Ids().size());
        EXPECT_EQ(0, LoadLegacy(s, ItemHeader(2000, 2, false)));
        f.pointBytes = 800;
        sdktest::Bytes lying = ItemHeader(2011, 1);
        Append(lying, anashapestest::LegacyBytes(f));
        EXPECT_EQ(0, LoadLegacy(s, lying));
        EXPECT_EQ(1u, s.Ids().size());
    }
}

// ---- image files --------------------------------------------------------------------------------------

TEST(AnalysisImageItems, ExportGivesOneItemPerMeasurementAndTheyComeBack)
{
    Session s;
    const LONG box = Add(s, ANA_BOX, RECT{10, 10, 40, 40});
    Add(s, ANA_SPOT, RECT{50, 60, 50, 60});
    s.Tool(box)->GetLabel()->SetLabelText(u"Door", false);
    StoredItemList items;
    items.push_back(std::make_unique<CImageAnaItem>());  // what was there goes
    s.ana().ExportToImage(items);
    ASSERT_EQ(2u, items.size());

    // Into the open file's list, then taken as a new image's measurements.
    StoredItemList& list = s.sdk().Image().GetFile()->GetAnaItems();
    list = std::move(items);
    Add(s, ANA_BOX, RECT{1, 1, 5, 5});
    s.ana().TakeImageAnalyses();
    ASSERT_EQ(2u, s.Ids().size());
    std::vector<std::u16string> labels = Labels(s);
    std::sort(labels.begin(), labels.end());
    EXPECT_EQ((std::vector<std::u16string>{u"Door", u"Sp1"}), labels);
}

}  // namespace
