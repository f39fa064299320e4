/*
 * Tests for profile lines, the value axis, the profile plot's drawing and table, and the binary
 * records and older plot blocks they read and write. FakeAnalysis builds an analysis stream and
 * IR-value answers from LineSpec rows through HandBytes, so each CProfileLine reads real bytes.
 * FakeImage supplies the unit, unit text, colour scale and a Celsius-to-Fahrenheit conversion that
 * CProfileAxis asks for. The drawing fixture renders a CProfilePlot into a metafile DC and checks
 * the recorded GDI calls. Axis ranges must be computed with ComputeRange before a Draw, and
 * archives must be rewound between writing and reading.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "ProfileLine.h"
#include "ProfilePlot.h"
#include "QELSDK.h"
#include "anadata/tests/HandBytes.h"
#include "com/bstr.h"
#include "com/dispatch_table.h"
#include "testing/support.h"
#include "win/gdi.h"
#include "win/module.h"

using anadatatest::HandBytes;
using anadatatest::StreamOf;

namespace {

// NaN and the infinities serve as limits and statistics that are no numbers, which the axis and
// records must refuse or leave out.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// ---- an SDK's measurements and the values along its lines -------------------------------------

constexpr std::uint32_t kSlot = 1656;
// Byte offset of line i's slot: slots sit kSlot bytes apart from offset 28, so Slot(0) is 28,
// Slot(2) is 3340, and Slot(n) is the end of n slots.
constexpr std::uint32_t Slot(std::uint32_t i) { return 28 + i * kSlot; }

// A statistic as the stream holds it: the number and its state word, stored side by side in each
// line's record.
struct Stat {
    double value;
    std::int32_t state;
};

// One line measurement as the analysis stream and the IR-value request report it.
struct LineSpec {
    std::int32_t id;
    std::int32_t key;
    std::u16string label;
    // Values handed back by GetAnaIRValues for this id; they are not written into the analysis
    // stream itself.
    std::vector<QelStatedValue> values;
    // Cursor fields: whether a cursor is shown, the index it sits on and its reported position,
    // used by the cursor column cells.
    std::int32_t cursorShown = 0;
    std::int32_t cursorIndex = 0;
    POINT cursorPos{0, 0};
    // Statistics default to 0.0 with state 2, the same state V() gives a valid value.
    Stat minimum{0.0, 2};
    Stat maximum{0.0, 2};
    Stat average{0.0, 2};
    std::int32_t type = 64;
};

// Lays out one slot per line after the header, linking each slot to its neighbours the way the
// reader walks them.
HandBytes AnalysisStream(const std::vector<LineSpec>& lines)
{
    const auto n = static_cast<std::uint32_t>(lines.size());
    // The buffer ends exactly at Slot(n), so it holds the header and n slots; an empty list gives
    // a 28-byte stream.
    HandBytes h(Slot(n));
    // With no lines the first and last slot offsets are both 0, which an empty stream needs since
    // Slot(0) would point past the end.
    h.header(Slot(n), 1640, n, n ? Slot(0) : 0, n ? Slot(n - 1) : 0);
    for (std::uint32_t i = 0; i < n; ++i) {
        const LineSpec& l = lines[i];
        // The line record starts 16 bytes into its slot; all offsets below are relative to it.
        const std::size_t r = Slot(i) + 16;
        // Each head names the line id and links to the previous and next slot, with 0 at either
        // end of the chain.
        h.head(Slot(i), static_cast<std::uint32_t>(l.id), i ? Slot(i - 1) : 0, i + 1 < n ? Slot(i + 1) : 0);
        h.minimalRecord(r, l.id, l.key, l.label);
        h.i32(r + 12, l.type);
        h.i32(r + 212, l.cursorShown).i32(r + 232, l.cursorIndex).i32(r + 236, l.cursorPos.x).i32(r + 240, l.cursorPos.y);
        h.f64(r + 296, l.minimum.value).i32(r + 304, l.minimum.state);
        h.f64(r + 312, l.maximum.value).i32(r + 320, l.maximum.state);
        h.f64(r + 328, l.average.value).i32(r + 336, l.average.state);
    }
    return h;
}

// The IR-value answer: the store header, a count and 16 bytes per value.
HandBytes IrValues(const std::vector<QelStatedValue>& values)
{
    // For two values the answer is 64 bytes: the count at 28, the first value at 32 and the second
    // at 48, each a double then its state 8 bytes later.
    const auto n = static_cast<std::uint32_t>(values.size());
    HandBytes h(32 + 16 * n);
    h.header(32 + 16 * n, 0, 1, 28, 28);
    h.u32(28, n);
    for (std::uint32_t i = 0; i < n; ++i) h.f64(32 + 16 * i, values[i].value).i32(40 + 16 * i, values[i].state);
    return h;
}

// Truncates the stream before writing so a shorter payload leaves no bytes of the older one
// behind.
void Overwrite(IStream* stream, const std::vector<std::uint8_t>& bytes)
{
    ULARGE_INTEGER zero{};
    stream->SetSize(zero);
    LARGE_INTEGER at{};
    // Writing starts from offset 0 after the truncation; the position afterwards is left at the
    // end of the new bytes.
    stream->Seek(at, STREAM_SEEK_SET, nullptr);
    stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
}

class FakeAnalysis final : public com::DualImpl<IQelAnalysis3, IQelAnalysis3NotImpl> {
public:
    explicit FakeAnalysis(const std::vector<LineSpec>& lines) { Set(lines); }

    // Can be called again to change the measurements between Refresh calls: the map is replaced
    // and the stream contents rewritten.
    void Set(const std::vector<LineSpec>& lines)
    {
        values_.clear();
        for (const LineSpec& l : lines) values_[l.id] = l.values;
        // The first call makes the stream; later calls keep that stream object and rewrite it, so
        // later subscriptions clone the new contents.
        if (!stream_)
            stream_ = StreamOf(AnalysisStream(lines).b);
        else
            Overwrite(stream_, AnalysisStream(lines).b);
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // Every analysis interface version is answered with the same IQelAnalysis3 pointer.
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IQelAnalysis || riid == IID_IQelAnalysis2 ||
            riid == IID_IQelAnalysis3) {
            *ppv = static_cast<IQelAnalysis3*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    // Reference counting only counts; Release never deletes, since the fakes live on the test's
    // stack and refs lets a test check calls are balanced.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }

    // The cookie is always 5 and the caller gets a clone of the stored stream.
    HRESULT STDMETHODCALLTYPE SubscribeAnaData(LONG* cookie, IStream** out) override
    {
        *cookie = 5;
        return stream_->Clone(out);
    }
    HRESULT STDMETHODCALLTYPE UnSubscribeAnaData(LONG, LONG* error) override
    {
        *error = 0;
        return S_OK;
    }
    // Counts each request, failing ones too, before anything else happens.
    HRESULT STDMETHODCALLTYPE GetAnaIRValues(LONG id, IStream** stream, LONG* error) override
    {
        ++irCalls;
        // A set failWith is returned as the call's HRESULT without touching the stream or error.
        if (failWith != S_OK) return failWith;
        const auto it = values_.find(id);
        if (it == values_.end()) {
            *error = 2;  // no such measurement: the stream is left alone
            return S_OK;
        }
        *error = 0;
        // A known id rewrites the caller's stream with the values from the map.
        Overwrite(*stream, IrValues(it->second).b);
        return S_OK;
    }

    // Starts at 1 for the test's own hold on the object.
    ULONG refs = 1;
    int irCalls = 0;
    HRESULT failWith = S_OK;

private:
    CComPtr<IStream> stream_;
    std::map<LONG, std::vector<QelStatedValue>> values_;
};

// The viewer's image: its unit, unit text and colour scale. Limits in Celsius (0) become
// Fahrenheit (1) when the image converts them.
class FakeImage final : public com::DualImpl<IQelImage, IQelImageNotImpl> {
public:
    // Only IUnknown, IDispatch and IQelImage are answered; any other interface gives
    // E_NOINTERFACE.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IQelImage) {
            *ppv = static_cast<IQelImage*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }

    // Reports whatever unit a test has set, so a test can switch the image between units.
    HRESULT STDMETHODCALLTYPE get_TempUnit(SHORT* out) override
    {
        *out = unit;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_OutputUnitStr(BSTR* out) override
    {
        *out = SysAllocString(reinterpret_cast<LPCOLESTR>(unitText.c_str()));
        return S_OK;
    }
    // Every call records the old unit, but only a change from 0 to the image's unit 1 alters the
    // values, as F = C x 1.8 + 32, so 20 becomes 68 and 30 becomes 86.
    HRESULT STDMETHODCALLTYPE CvtToNewScaleIRVal(SHORT oldUnit, DOUBLE*, DOUBLE*, DOUBLE* values, LONG count, SHORT,
                                                 LONG* error) override
    {
        converted.push_back(oldUnit);
        for (LONG i = 0; i < count; ++i)
            if (oldUnit == 0 && unit == 1) values[i] = values[i] * 1.8 + 32.0;
        *error = 0;
        return S_OK;
    }
    // The scale limits are floats; 15.5 and 36.25 are exact in float and double, so tests compare
    // them exactly.
    HRESULT STDMETHODCALLTYPE GetScale(FLOAT* low, FLOAT* high, SHORT* type, LONG* error) override
    {
        *low = scaleMin;
        *high = scaleMax;
        *type = 0;
        *error = 0;
        return S_OK;
    }

    ULONG refs = 1;
    // Unit 0 with its text as the image's starting unit.
    SHORT unit = 0;
    std::u16string unitText = u"\u00B0C";
    float scaleMin = 15.5f;
    float scaleMax = 36.25f;
    // Old units of all conversion requests in order, letting tests count them.
    std::vector<SHORT> converted;
};

// A stated value with state 2 unless given; the last field is always 0.
QelStatedValue V(double v, LONG state = 2)
{
    return QelStatedValue{v, state, 0};
}

// One CProfileLine per id, each reading from the given analysis; the list owns the lines.
ProfileLineList MakeLines(FakeAnalysis& sdk, const std::vector<LONG>& ids)
{
    ProfileLineList lines;
    for (const LONG id : ids) lines.push_back(std::make_unique<CProfileLine>(&sdk, id));
    return lines;
}

// ---- the line ---------------------------------------------------------------------------------

TEST(ProfileLineTest, ReadsItsValuesAndKeyAndFollowsTheMeasurement)
{
    // One measurement with id 4 and key 7, whose second value carries state 1.
    FakeAnalysis sdk({{4, 7, u"Li1", {V(20.5), V(0, 1), V(22.0)}}});
    CProfileLine line(&sdk, 4);
    EXPECT_EQ(7, line.LineKey());
    EXPECT_EQ(u"Li1", line.GetLabel());
    ASSERT_EQ(3u, line.GetValueCount());
    QelStatedValue v;
    ASSERT_TRUE(line.GetValue(1, v));
    EXPECT_EQ(V(0, 1), v);
    ASSERT_TRUE(line.GetValue(2, v));
    EXPECT_EQ(22.0, v.value);
    // Index 3 is one past the three values, so no value is read.
    EXPECT_FALSE(line.GetValue(3, v));

    // New values and a new key after the measurement changed.
    sdk.Set({{4, 9, u"Li1", {V(30.0)}}});
    line.Refresh();
    EXPECT_EQ(9, line.LineKey());
    EXPECT_EQ(1u, line.GetValueCount());

    // The measurement is gone: the key stays, the record is missing, no values are read again.
    sdk.Set({});
    // With the stream empty the line finds no record for id 4, keeps the last key it read and
    // reports an empty label and no cursor.
    line.RefreshKey();
    EXPECT_EQ(nullptr, line.Record());
    EXPECT_EQ(9, line.LineKey());
    EXPECT_EQ(u"", line.GetLabel());
    EXPECT_EQ(0, line.GetCursorEnabled());
}

TEST(ProfileLineTest, AFailedValueRequestIsThrownToTheCaller)
{
    FakeAnalysis sdk({{4, 1, u"Li1", {V(1)}}});
    CProfileLine line(&sdk, 4);
    sdk.failWith = E_UNEXPECTED;
    try {
        line.RefreshKey();
        FAIL() << "no error";
    } catch (const _com_error& e) {
        EXPECT_EQ(E_UNEXPECTED, e.Error());
    }
}

TEST(ProfileLineTest, WithoutAnAnalysisTheLineIsEmpty)
{
    // A line without an analysis has no values, key 0, and NearestIndex answers -1 for lack of
    // drawn positions.
    CProfileLine line(nullptr, 3);
    EXPECT_EQ(0u, line.GetValueCount());
    EXPECT_EQ(0, line.LineKey());
    EXPECT_EQ(-1, line.NearestIndex(10));
}

TEST(ProfileLineTest, SettingsGoOutAndComeBackWithTheWidthKept)
{
    FakeAnalysis sdk({{4, 6, u"Li1", {V(1)}}});
    CProfileLine line(&sdk, 4);
    // The default settings carry the line's key 6 in their last field.
    EXPECT_EQ((ProfileLineSettings{0, 1, 0, PS_SOLID, 6}), line.Settings());
    line.Pen().Set(0x123456, 5, PS_DOT);
    // Applied settings bring colour and style but not width, and the key 99 they carry is not
    // taken over.
    line.Apply(ProfileLineSettings{1, 0, 0x00FF00, PS_DASH, 99});
    EXPECT_EQ(0x00FF00u, line.Pen().Color());
    EXPECT_EQ(PS_DASH, line.Pen().Style());
    EXPECT_EQ(5, line.Pen().Width());
    // The line keeps its own key whatever the settings were saved under.
    EXPECT_EQ((ProfileLineSettings{1, 0, 0x00FF00, PS_DASH, 6}), line.Settings());

    // Width and style of -1 leave those parts of the pen as they were; only the colour changes.
    line.Pen().Set(0x0000FF, -1, -1);
    EXPECT_EQ(5, line.Pen().Width());
    EXPECT_EQ(PS_DASH, line.Pen().Style());
    EXPECT_NE(nullptr, line.Pen().Pen());

    ProfileLineSettingsMap saved{{6, line.Settings()}};
    EXPECT_EQ(line.Settings(), FindLineSettings(saved, 6));
    // An unknown key gives default settings with a zero key and zero style.
    EXPECT_EQ((ProfileLineSettings{0, 1, 0, 0, 0}), FindLineSettings(saved, 7));
}

// One row of the nearest-index table: the drawn x positions, the line direction, the queried x and
// the expected index.
struct NearestCase {
    const char* name;
    std::vector<LONG> drawn;
    bool reversed;
    LONG x;
    LONG index;
};

TEST(ProfileLineTest, NearestIndexByDrawnPosition)
{
    const std::vector<LONG> forward = {100, 110, 120, 130};
    const std::vector<LONG> backward = {130, 120, 110, 100};
    // Ties go to the lower index: 115 is 5 from 110 at index 1 and 5 from 120 at index 2, giving
    // 1. Positions outside the drawn span clamp to the first or last index. With {100, 100, 105,
    // 105} the query 105 matches index 2, the first of the equal pair.
    const std::vector<NearestCase> cases = {
        {"on a point", forward, false, 120, 2},
        {"nearer the lower", forward, false, 104, 0},
        {"nearer the upper", forward, false, 106, 1},
        {"tie goes to the lower", forward, false, 115, 1},
        {"before the first", forward, false, 50, 0},
        {"beyond the last", forward, false, 500, 3},
        {"equal positions give the first", {100, 100, 105, 105}, false, 105, 2},
        {"reversed on a point", backward, true, 110, 2},
        {"reversed nearer the lower index", backward, true, 126, 0},
        {"reversed nearer the upper index", backward, true, 124, 1},
        {"reversed tie goes to the lower", backward, true, 115, 1},
        {"reversed before the first", backward, true, 200, 0},
        {"reversed beyond the last", backward, true, 10, 3},
    };
    for (const NearestCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty line so drawn positions from an earlier case do not add
        // up.
        CProfileLine line(nullptr, 1);
        // A reversed line's positions fall as the index rises, as drawn from the right.
        line.Pen().reversed = c.reversed ? 1 : 0;
        for (const LONG x : c.drawn) line.AddDrawnX(x);
        EXPECT_EQ(c.index, line.NearestIndex(c.x));
    }
}

// ---- the axis ---------------------------------------------------------------------------------

struct RangeCase {
    const char* name;
    std::vector<LineSpec> lines;
    std::vector<bool> active;
    QelStatedValue min;
    QelStatedValue max;
    LONG largest;
};

TEST(ProfileAxisTest, AutoRangeFromTheActiveLines)
{
    // Min and max come with their states from the lowest minimum and highest maximum statistic of
    // active lines, e.g. (18.0, 4) from b and (30.0, 2) from a. Largest is the most values on any
    // active line. With no usable line the range falls back to 10 to 50 with largest 0. A range
    // under 0.1, or none, is widened to minimum plus 1 with state 2, so 25..25 gives 25..26 and
    // 20..20.05 gives 20..21.
    const std::vector<RangeCase> cases = {
        {"no lines", {}, {}, V(10), V(50), 0},
        {"two lines",
         {{1, 1, u"a", {V(1), V(2), V(3)}, 0, 0, {}, {21.5, 3}, {30.0, 2}},
          {2, 2, u"b", {V(1), V(2)}, 0, 0, {}, {18.0, 4}, {25.0, 2}}},
         {true, true},
         V(18.0, 4),
         V(30.0, 2),
         3},
        {"all negative",
         {{1, 1, u"a", {V(1)}, 0, 0, {}, {-30.0, 2}, {-12.0, 5}}, {2, 2, u"b", {V(1)}, 0, 0, {}, {-20.0, 2}, {-5.0, 2}}},
         {true, true},
         V(-30.0),
         V(-5.0),
         1},
        {"constant profile", {{1, 1, u"a", {V(25), V(25)}, 0, 0, {}, {25.0, 2}, {25.0, 3}}}, {true}, V(25.0), V(26.0), 2},
        {"range under 0.1", {{1, 1, u"a", {V(1)}, 0, 0, {}, {20.0, 2}, {20.05, 2}}}, {true}, V(20.0), V(21.0), 1},
        {"inactive lines count for nothing",
         {{1, 1, u"a", {V(1), V(2), V(3), V(4)}, 0, 0, {}, {-100.0, 2}, {200.0, 2}},
          {2, 2, u"b", {V(1), V(2)}, 0, 0, {}, {20.0, 2}, {30.0, 2}}},
         {false, true},
         V(20.0),
         V(30.0),
         2},
        {"only inactive lines", {{1, 1, u"a", {V(1)}, 0, 0, {}, {0.0, 2}, {5.0, 2}}}, {false}, V(10), V(50), 0},
        {"a statistic that is no number stays out",
         {{1, 1, u"a", {V(1)}, 0, 0, {}, {kNaN, 2}, {kInf, 2}}, {2, 2, u"b", {V(1)}, 0, 0, {}, {20.0, 2}, {24.0, 2}}},
         {true, true},
         V(20.0),
         V(24.0),
         1},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeAnalysis sdk(c.lines);
        FakeImage image;
        std::vector<LONG> ids;
        for (const LineSpec& l : c.lines) ids.push_back(l.id);
        ProfileLineList lines = MakeLines(sdk, ids);
        // The active flags sit in the same order as the lines.
        for (std::size_t i = 0; i < lines.size(); ++i) lines[i]->Pen().active = c.active[i] ? 1 : 0;
        CProfileAxis axis;
        axis.SetImage(&image);
        // The auto mode ignores the given limits; ComputeRange replaces them.
        ASSERT_TRUE(axis.Set(AXIS_AUTO, V(0), V(0)));
        EXPECT_EQ(1, axis.ComputeRange(lines));
        EXPECT_EQ(c.min, axis.Minimum());
        EXPECT_EQ(c.max, axis.Maximum());
        EXPECT_EQ(c.largest, axis.LargestCount());
    }
}

TEST(ProfileAxisTest, OtherModesAndTheWalkWithoutImageOrWithAMissingLine)
{
    FakeAnalysis sdk({{1, 1, u"a", {V(1), V(2)}, 0, 0, {}, {0.0, 2}, {99.0, 2}}});
    FakeImage image;
    ProfileLineList lines = MakeLines(sdk, {1});

    CProfileAxis axis;
    // A new axis starts in IR-scale mode with limits 10 to 40 and LargestCount -1 before any walk.
    EXPECT_EQ(AXIS_IRSCALE, axis.Mode());
    EXPECT_EQ(0, axis.ComputeRange(lines));  // no image: nothing changes
    EXPECT_EQ(-1, axis.LargestCount());
    EXPECT_EQ(V(10.0), axis.Minimum());
    EXPECT_EQ(V(40.0), axis.Maximum());

    axis.SetImage(&image);
    // In IR-scale mode the limits come from the image's colour scale.
    EXPECT_EQ(1, axis.ComputeRange(lines));
    EXPECT_EQ(15.5, axis.Minimum().value);
    EXPECT_EQ(36.25, axis.Maximum().value);
    EXPECT_EQ(2, axis.LargestCount());

    // A fixed axis keeps the limits it was set to while the walk still counts values.
    ASSERT_TRUE(axis.Set(AXIS_FIXED, V(-5), V(5)));
    EXPECT_EQ(1, axis.ComputeRange(lines));
    EXPECT_EQ(V(-5), axis.Minimum());
    EXPECT_EQ(V(5), axis.Maximum());

    // A null entry in the list makes ComputeRange return 0; the count from the line before it
    // stays 2.
    lines.push_back(nullptr);
    EXPECT_EQ(0, axis.ComputeRange(lines));
    EXPECT_EQ(2, axis.LargestCount());

    axis.SetImage(nullptr);
    // Dropping the image releases what the axis took, so the count returns to the test's own 1.
    EXPECT_EQ(1u, image.refs);
}

TEST(ProfileAxisTest, AFixedAxisConvertsItsLimitsIntoTheImagesUnit)
{
    FakeImage image;
    CProfileAxis axis;
    // Without an image the axis starts in unit 1 with the Fahrenheit text.
    EXPECT_EQ(1, axis.TempUnit());
    EXPECT_EQ(u"\u00B0F", axis.UnitText());
    axis.SetImage(&image);
    ASSERT_TRUE(axis.Set(AXIS_FIXED, V(20.0), V(30.0)));

    // The conversion is asked with the old unit 1; FakeImage converts only from 0 to 1, so the
    // limits stay 20 and 30 here.
    axis.RefreshUnit();  // from the default Fahrenheit to the image's Celsius: a conversion is asked
    EXPECT_EQ(0, axis.TempUnit());
    EXPECT_EQ(u"\u00B0C", axis.UnitText());
    EXPECT_EQ((std::vector<SHORT>{1}), image.converted);

    ASSERT_TRUE(axis.Set(AXIS_FIXED, V(20.0), V(30.0)));
    // Now the axis is in unit 0 and the image in 1, so the limits are converted: 20 to 68 and 30
    // to 86.
    image.unit = 1;
    image.unitText = u"\u00B0F";
    axis.RefreshUnit();
    EXPECT_EQ(68.0, axis.Minimum().value);
    EXPECT_EQ(86.0, axis.Maximum().value);
    EXPECT_EQ(u"\u00B0F", axis.UnitText());

    axis.RefreshUnit();  // the unit did not change: no conversion
    EXPECT_EQ(2u, image.converted.size());
    EXPECT_EQ(68.0, axis.Minimum().value);

    // The other modes keep their stored limits.
    for (const LONG mode : {AXIS_AUTO, AXIS_IRSCALE}) {
        ASSERT_TRUE(axis.Set(mode, V(20.0), V(30.0)));
        // The image unit flips on each pass so a conversion would be due if the mode asked for
        // one.
        image.unit = image.unit == 1 ? 0 : 1;
        axis.RefreshUnit();
        EXPECT_EQ(20.0, axis.Minimum().value);
        EXPECT_EQ(30.0, axis.Maximum().value);
    }
    EXPECT_EQ(2u, image.converted.size());
}

TEST(ProfileAxisTest, LimitsThatAreNoNumbersAreRefused)
{
    CProfileAxis axis;
    // Each bad value is tried as either limit; every attempt must fail and leave the axis
    // untouched.
    for (const double bad : {kNaN, kInf, -kInf}) {
        EXPECT_FALSE(axis.Set(AXIS_FIXED, V(bad), V(5)));
        EXPECT_FALSE(axis.Set(AXIS_FIXED, V(0), V(bad)));
    }
    LONG mode = -1;
    QelStatedValue low;
    QelStatedValue high;
    // Get reports the untouched defaults: IR-scale with 10 to 40.
    axis.Get(mode, low, high);
    EXPECT_EQ(AXIS_IRSCALE, mode);
    EXPECT_EQ(V(10), low);
    EXPECT_EQ(V(40), high);
}

// ---- drawing ----------------------------------------------------------------------------------

class ProfilePlotDraw : public ::testing::Test {
protected:
    // The plot gets the resource module for its texts, so the module must load before the plot is
    // made.
    void SetUp() override
    {
        resources_ = LoadLibraryW(u"TavResources.dll");
        ASSERT_TRUE(resources_) << win::LastLoadError();
        plot_ = std::make_unique<CProfilePlot>(&axis_, resources_);
        axis_.SetImage(&image_);
    }
    void TearDown() override
    {
        // The plot is destroyed before the library it was given is freed.
        plot_.reset();
        if (resources_) FreeLibrary(resources_);
    }

    // Renders into a metafile DC and returns its records; the plot's own result goes to result
    // when asked.
    std::vector<win::MetaRecord> Draw(ProfileLineList& lines, RECT rect = RECT{0, 0, 1000, 800}, int* result = nullptr)
    {
        CQelMetaFileDC dc;
        EXPECT_TRUE(dc.Create());
        const int r = plot_->Draw(dc, rect, lines);
        if (result) *result = r;
        const HMETAFILE mf = dc.Close();
        std::vector<win::MetaRecord> records;
        EXPECT_TRUE(win::GetMetaFileRecords(mf, records));
        DeleteMetaFile(mf);
        return records;
    }

    // Text-out records in drawing order; for the axis that is the unit text first, then the tick
    // labels.
    static std::vector<std::u16string> Texts(const std::vector<win::MetaRecord>& records)
    {
        std::vector<std::u16string> out;
        for (const win::MetaRecord& r : records)
            if (r.function == win::MetaFunction::ExtTextOutW) out.push_back(r.text);
        return out;
    }
    // Each polyline's parameters as alternating x and y values.
    static std::vector<std::vector<LONG>> Polylines(const std::vector<win::MetaRecord>& records)
    {
        std::vector<std::vector<LONG>> out;
        for (const win::MetaRecord& r : records)
            if (r.function == win::MetaFunction::Polyline) out.push_back(r.params);
        return out;
    }
    // The first text-out of that text: its x and y.
    static POINT TextAt(const std::vector<win::MetaRecord>& records, std::u16string_view text)
    {
        for (const win::MetaRecord& r : records)
            if (r.function == win::MetaFunction::ExtTextOutW && r.text == text) return POINT{r.params[0], r.params[1]};
        // A text that was never drawn gives -99999 at both coordinates, which no expectation
        // matches.
        return POINT{-99999, -99999};
    }

    std::u16string Cell(int row, int column) const
    {
        const GraphRow* r = plot_->Table().Row(row);
        // A missing row reads as "<no row>" rather than failing, so a row that should be absent
        // shows in the comparison.
        return r ? std::u16string(r->cells[static_cast<std::size_t>(column)].Text()) : u"<no row>";
    }

    HMODULE resources_ = nullptr;
    FakeImage image_;
    CProfileAxis axis_;
    std::unique_ptr<CProfilePlot> plot_;
};

TEST_F(ProfilePlotDraw, TableColumnsTakeTheLibrarysTitlesOrTheBuiltInWords)
{
    // Titles from the resource library, then the words used when the plot has no module.
    const std::vector<std::u16string> fromLibrary = {u"Label", u"At Cursor", u"Min", u"Max", u"Average", u"Cursor X", u"Cursor Y"};
    const std::vector<std::u16string> builtIn = {u"Label", u"Cursor", u"Min", u"Max", u"Avg", u"Cursor X", u"Cursor Y"};
    const std::vector<LONG> widths = {240, 190, 150, 150, 150, 230, 230};
    // By default the first four columns are shown and the last three hidden.
    const std::vector<bool> shown = {true, true, true, true, false, false, false};
    CProfileAxis axis;
    // A plot built without a module falls back on the built-in words.
    CProfilePlot bare(&axis, nullptr);
    for (int i = 0; i < kProfileColumns; ++i) {
        SCOPED_TRACE(i);
        GraphColumn column;
        ASSERT_TRUE(plot_->Table().GetColumn(i, column));
        EXPECT_EQ(fromLibrary[static_cast<std::size_t>(i)], column.title);
        EXPECT_EQ(widths[static_cast<std::size_t>(i)], column.width);
        EXPECT_EQ(i == 0 ? kGraphAlignLeft : kGraphAlignCentre, column.align);
        EXPECT_EQ(shown[static_cast<std::size_t>(i)], plot_->IsColumnShown(i));
        ASSERT_TRUE(bare.Table().GetColumn(i, column));
        EXPECT_EQ(builtIn[static_cast<std::size_t>(i)], column.title);
    }
    EXPECT_EQ(u"More rows...", plot_->Table().OverflowText());
    EXPECT_EQ(u"More...", bare.Table().OverflowText());
}

// Expected tick labels and left edge for one fixed range.
struct TickCase {
    const char* name;
    double min;
    double max;
    std::vector<std::u16string> labels;  // first, second and last
    std::size_t count;
    LONG left;
};

TEST_F(ProfilePlotDraw, AxisTicksAndTheLeftEdgeFollowTheRange)
{
    // Rectangle 1000 x 800 without a table: plot from y 42 to 760, 718 units high.
    const std::vector<TickCase> cases = {
        {"a range under 1 ticks every 0.1", 20.0, 20.6, {u"20.0", u"20.1", u"20.6"}, 7, 105},
        {"10 to 50 ticks every 2", 10.0, 50.0, {u"10", u"12", u"50"}, 21, 80},
        {"a wide range ticks every 1000", -20000.0, 20000.0, {u"-20000", u"-19000", u"20000"}, 41, 115},
        {"a tiny range still ticks every 0.1", 20.0, 20.0, {u"20.0", u"20.0", u"20.0"}, 1, 105},
    };
    // Without the table the plot keeps the rectangle's height down to 760.
    plot_->tableFlag = 0;
    for (const TickCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(axis_.Set(AXIS_FIXED, V(c.min), V(c.max)));
        ProfileLineList none;
        int result = -1;
        const auto records = Draw(none, RECT{0, 0, 1000, 800}, &result);
        EXPECT_EQ(0, result);  // no lines
        std::vector<std::u16string> labels = Texts(records);
        ASSERT_FALSE(labels.empty());
        EXPECT_EQ(u"\u00B0F", labels.front());  // the unit first, above the axis
        labels.erase(labels.begin());
        // The label count after the unit text equals the number of ticks.
        ASSERT_EQ(c.count, labels.size());
        EXPECT_EQ(c.labels[0], labels.front());
        // With one label the second expected label is compared against that same label.
        EXPECT_EQ(c.labels[1], labels[std::min<std::size_t>(1, labels.size() - 1)]);
        EXPECT_EQ(c.labels[2], labels.back());
        EXPECT_EQ(c.left, plot_->PlotRect().left);
        EXPECT_EQ(42, plot_->PlotRect().top);
        EXPECT_EQ(760, plot_->PlotRect().bottom);
        EXPECT_EQ(990, plot_->PlotRect().right);
        // The lowest label sits on the bottom, right-aligned 15 units left of the axis.
        const POINT first = TextAt(records, c.labels[0]);
        // Labels end 15 units left of the axis line, so their x is left minus 15.
        EXPECT_EQ(c.left - 15, first.x);
        const POINT unit = TextAt(records, u"\u00B0F");
        EXPECT_EQ(c.left, unit.x);
        // The unit text starts at the axis x, 8 units above the plot top.
        EXPECT_EQ(42 - 8, unit.y);
    }
}

TEST_F(ProfilePlotDraw, GridLinesRunAcrossOnlyWhenSwitchedOn)
{
    plot_->tableFlag = 0;
    // Ticks every 10 for 0 to 100.
    ASSERT_TRUE(axis_.Set(AXIS_FIXED, V(0), V(100)));  // ticks every 10
    for (const LONG grid : {1, 0}) {
        plot_->gridLines = grid;
        ProfileLineList none;
        const auto records = Draw(none);
        // The tick at 50: y = 760 - floor(50 / 100 x 718 + 0.5) = 401.
        bool found = false;
        for (std::size_t i = 0; i + 1 < records.size(); ++i) {
            // The tick starts 10 units left of the axis at x 70; the next record shows where it
            // ends.
            if (records[i].function == win::MetaFunction::MoveToEx && records[i].params == std::vector<LONG>{70, 401}) {
                ASSERT_EQ(win::MetaFunction::LineTo, records[i + 1].function);
                // With grid lines the tick runs across to the right edge at 990, otherwise it
                // stops at the axis at 80.
                EXPECT_EQ((std::vector<LONG>{grid ? 990 : 80, 401}), records[i + 1].params);
                found = true;
            }
        }
        EXPECT_TRUE(found) << grid;
    }
}

TEST_F(ProfilePlotDraw, AnEndlessStoredRangeDrawsAtMostAThousandTicks)
{
    plot_->tableFlag = 0;
    // The limits are finite but far apart; the tick count is held to 1000 labels plus the unit
    // text.
    ASSERT_TRUE(axis_.Set(AXIS_FIXED, V(-1e300), V(1e300)));
    ProfileLineList none;
    const auto records = Draw(none);
    EXPECT_EQ(1u + 1000u, Texts(records).size());
    EXPECT_EQ(115, plot_->PlotRect().left);
}

// Values 0 to 100 over x 80 to 990 and y 42 to 760: value v lies at y 759 - round(v x 7.18),
// point i of 11 at x 80 + 91 i.
std::vector<QelStatedValue> GapsAndRuns()
{
    // Index 2 has state 1, a gap; 150 and 160 lie above the range; -10 and -20 lie below it.
    return {V(50), V(50), V(0, 1), V(50), V(50), V(150), V(160), V(50), V(-10), V(-20), V(50)};
}

TEST_F(ProfilePlotDraw, CurvesBreakAtGapsAndStopAtTheEdges)
{
    plot_->tableFlag = 0;
    // Cursor shown at index 3 with a reported position of 12, 34.
    FakeAnalysis sdk({{1, 1, u"Li1", GapsAndRuns(), 1, 3, {12, 34}}});
    ProfileLineList lines = MakeLines(sdk, {1});
    ASSERT_TRUE(axis_.Set(AXIS_FIXED, V(0), V(100)));
    ASSERT_EQ(1, axis_.ComputeRange(lines));
    int result = 0;
    const auto records = Draw(lines, RECT{0, 0, 1000, 800}, &result);
    EXPECT_EQ(1, result);
    // Traced: 50 lies at y 400. The gap at index 2 ends the first stroke at 171. From 353 the
    // stroke runs to 444, then index 5 above is drawn on the top edge at 535, 42 and index 6 is
    // skipped. Index 7 restarts at its own x on the top edge, falls to 400, then index 8 goes to
    // the bottom 759 and index 9 is skipped. Index 10 restarts at 990 from the bottom.
    const std::vector<std::vector<LONG>> expected = {
        {80, 400, 171, 400},                // the gap ends the stroke
        {353, 400, 444, 400, 535, 42},      // the first point above is joined at the top, the next skipped
        {717, 42, 717, 400, 808, 759},      // back in: straight down from the top, then out at the bottom
        {990, 759, 990, 400},               // back in from the bottom
    };
    EXPECT_EQ(expected, Polylines(records));
    // The cursor mark at index 3, from the bottom to just above the top.
    EXPECT_EQ(353, lines[0]->CursorX());
    bool mark = false;
    for (std::size_t i = 0; i + 1 < records.size(); ++i)
        if (records[i].function == win::MetaFunction::MoveToEx && records[i].params == std::vector<LONG>{353, 759})
            mark = records[i + 1].params == std::vector<LONG>{353, 41};
    EXPECT_TRUE(mark);
    // Every point's x is kept, the gap's too, for the cursor drag.
    EXPECT_EQ((std::vector<LONG>{80, 171, 262, 353, 444, 535, 626, 717, 808, 899, 990}), lines[0]->DrawnX());
}

TEST_F(ProfilePlotDraw, AReversedLineRunsFromTheRight)
{
    plot_->tableFlag = 0;
    // Cursor shown at index 0.
    FakeAnalysis sdk({{1, 1, u"Li1", {V(0), V(100), V(25)}, 1, 0}});
    ProfileLineList lines = MakeLines(sdk, {1});
    lines[0]->Pen().reversed = 1;
    ASSERT_TRUE(axis_.Set(AXIS_FIXED, V(0), V(100)));
    axis_.ComputeRange(lines);
    const auto records = Draw(lines);
    // 0 at the bottom less one, 100 at 41 held on the top edge, 25 at round(759 - 179.5).
    EXPECT_EQ((std::vector<std::vector<LONG>>{{990, 759, 535, 42, 80, 580}}), Polylines(records));
    EXPECT_EQ(990, lines[0]->CursorX());
    // Reversed positions are searched from the right: 995 beyond 990 clamps to index 0, and 80 is
    // index 2.
    EXPECT_EQ(0, lines[0]->NearestIndex(995));
    EXPECT_EQ(2, lines[0]->NearestIndex(80));
}

TEST_F(ProfilePlotDraw, LinesWithoutCursorOrWithACursorPastTheEndHaveNoMark)
{
    plot_->tableFlag = 0;
    // Line a's cursor index 2 is one past its two values; line b shows no cursor.
    FakeAnalysis sdk({{1, 1, u"a", {V(10), V(20)}, 1, 2}, {2, 2, u"b", {V(10), V(20)}, 0, 0}});
    ProfileLineList lines = MakeLines(sdk, {1, 2});
    ASSERT_TRUE(axis_.Set(AXIS_FIXED, V(0), V(100)));
    axis_.ComputeRange(lines);
    // A position set before drawing is replaced by the drawing, which finds no valid index.
    lines[0]->SetCursorX(500);
    const auto records = Draw(lines);
    EXPECT_EQ(-1, lines[0]->CursorX());
    EXPECT_EQ(2u, lines[0]->DrawnX().size());
    EXPECT_TRUE(lines[1]->DrawnX().empty());  // without a cursor no positions are kept
    // Both lines are still drawn as curves; only the cursor mark is missing.
    EXPECT_EQ(2u, Polylines(records).size());
}

TEST_F(ProfilePlotDraw, ASingleValueDrawsNoCurveButTheTableListsTheLines)
{
    // The table is left on here, since the rows are the subject.
    FakeAnalysis sdk({{1, 1, u"a", {V(10)}}, {2, 2, u"b", {V(10)}}});
    ProfileLineList lines = MakeLines(sdk, {1, 2});
    ASSERT_TRUE(axis_.Set(AXIS_FIXED, V(0), V(100)));
    axis_.ComputeRange(lines);
    // With at most one value per line the plot has nothing to spread along x, so no curve is
    // drawn.
    ASSERT_EQ(1, axis_.LargestCount());
    const auto records = Draw(lines);
    EXPECT_TRUE(Polylines(records).empty());
    EXPECT_EQ(2u, plot_->Table().RowCount());
    EXPECT_EQ(u"a", Cell(0, 0));
    EXPECT_EQ(u"b", Cell(1, 0));
}

TEST_F(ProfilePlotDraw, TableRowsShowLabelValuesAndCursor)
{
    // Li1's average has state 1, Li2 will be reversed with its cursor past the end, and Li3 shows
    // no cursor.
    FakeAnalysis sdk({
        {3, 1, u"Li1", {V(20.2), V(21.0)}, 1, 1, {120, 80}, {20.2, 2}, {21.0, 2}, {20.5, 1}},
        {5, 2, u"Li2", {V(30.0), V(31.0)}, 1, 2, {7, 9}, {30.0, 2}, {31.0, 2}, {30.5, 2}},
        {8, 3, u"Li3", {V(1.0)}, 0, 0, {}, {1.0, 2}, {1.0, 2}, {1.0, 2}},
    });
    ProfileLineList lines = MakeLines(sdk, {3, 5, 8});
    lines[1]->Pen().reversed = 1;
    // Colour and inactive state of Li3 go into its row record.
    lines[2]->Pen().SetColor(0x00FF00);
    lines[2]->Pen().active = 0;
    ASSERT_TRUE(axis_.Set(AXIS_FIXED, V(0), V(100)));
    axis_.ComputeRange(lines);
    Draw(lines);

    struct RowCase {
        int row;
        std::vector<std::u16string> cells;
    };
    // Row 0 shows the value at cursor index 1, 21.0. A reversed line's label is prefixed with "R
    // ". A cursor past the values shows "-" for the value but still its reported position. Without
    // a cursor both position cells show "-".
    const std::vector<RowCase> rows = {
        {0, {u"Li1", u"21.0", u"20.2", u"21.0", u"-", u"120", u"80"}},  // an invalid average shows "-"
        {1, {u"R Li2", u"-", u"30.0", u"31.0", u"30.5", u"7", u"9"}},   // the cursor past the values
        {2, {u"Li3", u"-", u"1.0", u"1.0", u"1.0", u"-", u"-"}},        // no cursor
    };
    for (const RowCase& r : rows) {
        SCOPED_TRACE(r.row);
        for (int c = 0; c < kProfileColumns; ++c) EXPECT_EQ(r.cells[static_cast<std::size_t>(c)], Cell(r.row, c)) << c;
    }
    const GraphRow* third = plot_->Table().Row(2);
    ASSERT_NE(nullptr, third);
    // The row record carries the measurement id, not the row number, with the pen colour and a
    // cleared check for an inactive line.
    EXPECT_EQ(8, third->record.itemId);
    EXPECT_EQ(0x00FF00u, third->record.color);
    EXPECT_EQ(0, third->record.checked);

    // Hiding inactive lines leaves their rows out and numbers the others on.
    plot_->hideInactive = 1;
    Draw(lines);
    EXPECT_EQ(2u, plot_->Table().RowCount());
    EXPECT_EQ(nullptr, plot_->Table().Row(2));
}

TEST_F(ProfilePlotDraw, TheTableSitsUnderThePlotAndAnswersClicksOnItsCheckBoxes)
{
    // The table is on by default, so the plot shrinks to make room for it.
    FakeAnalysis sdk({{3, 1, u"Li1", {V(20), V(21)}}, {5, 2, u"Li2", {V(30), V(31)}}});
    ProfileLineList lines = MakeLines(sdk, {3, 5});
    axis_.ComputeRange(lines);
    Draw(lines);
    ASSERT_TRUE(plot_->Table().Visible());
    // The plot ends 40 units above the table top.
    EXPECT_EQ(plot_->Table().TableTop() - 40, plot_->PlotRect().bottom);
    const GraphRow* second = plot_->Table().Row(1);
    ASSERT_NE(nullptr, second);
    const RECT box = second->checkRect;
    ASSERT_LT(box.left, box.right);
    // A click inside a check box answers the row's measurement id, 5; outside any box it answers
    // -1.
    EXPECT_EQ(5, plot_->HitTestTable(box.left + 1, box.top + 1));
    EXPECT_EQ(-1, plot_->HitTestTable(box.right + 500, box.top + 1));

    // With the table switched off no row answers a click any more.
    plot_->tableFlag = 0;
    Draw(lines);
    // The rows from the earlier draw no longer answer, and the plot reaches down to 760 again.
    EXPECT_EQ(-1, plot_->HitTestTable(box.left + 1, box.top + 1));
    EXPECT_EQ(760, plot_->PlotRect().bottom);
}

TEST_F(ProfilePlotDraw, AMissingLineEndsTheWalk)
{
    plot_->tableFlag = 0;
    FakeAnalysis sdk({{1, 1, u"a", {V(10), V(20)}}, {2, 2, u"b", {V(10), V(20)}}});
    // The null sits between two real lines, so the second line is never reached.
    ProfileLineList lines = MakeLines(sdk, {1});
    lines.push_back(nullptr);
    lines.push_back(std::make_unique<CProfileLine>(&sdk, 2));
    ASSERT_TRUE(axis_.Set(AXIS_FIXED, V(0), V(100)));
    axis_.ComputeRange(lines);
    int result = -1;
    Draw(lines, RECT{0, 0, 1000, 800}, &result);
    // The draw reports 0 when the walk meets a missing line.
    EXPECT_EQ(0, result);
}

TEST_F(ProfilePlotDraw, ARectangleTooSmallForAPlotStillDrawsInsideIt)
{
    // Values above and below the range on a line with a cursor, so clamping is exercised in
    // cramped rectangles.
    FakeAnalysis sdk({{1, 1, u"a", {V(10), V(200), V(-50), V(30)}, 1, 1}});
    ProfileLineList lines = MakeLines(sdk, {1});
    ASSERT_TRUE(axis_.Set(AXIS_FIXED, V(0), V(100)));
    axis_.ComputeRange(lines);
    // A small rectangle, an empty one, and one whose corners are inverted.
    for (const RECT rect : {RECT{0, 0, 50, 30}, RECT{0, 0, 0, 0}, RECT{100, 100, 0, 0}}) {
        SCOPED_TRACE(rect.right);
        int result = 0;
        const auto records = Draw(lines, rect, &result);
        EXPECT_EQ(1, result);
        const RECT& p = plot_->PlotRect();
        for (const auto& stroke : Polylines(records)) {
            for (std::size_t i = 0; i + 1 < stroke.size(); i += 2) {
                // Every point lies within the plot's x span and between its top and the line above
                // its bottom, whichever way round the edges are.
                EXPECT_GE(stroke[i], std::min(p.left, p.right));
                EXPECT_LE(stroke[i], std::max(p.left, p.right));
                EXPECT_GE(stroke[i + 1], std::min(p.top, p.bottom - 1));
                EXPECT_LE(stroke[i + 1], std::max(p.top, p.bottom - 1));
            }
        }
    }
}

// ---- the records ------------------------------------------------------------------------------

HandBytes PlotRecord()
{
    // 80 bytes: size, tag 1001 and version 1, then grid, table and hide-inactive flags at 20, 24
    // and 28. The five colours follow at 32 to 48 in setter order: plot, text, axes, table back,
    // table text. Seven column flags follow at 52 to 76.
    HandBytes h(80);
    h.u32(0, 80).u32(4, 1001).u32(8, 1);
    h.i32(20, 0).i32(24, 0).i32(28, 1);
    h.u32(32, 0x102030).u32(36, 0x405060).u32(40, 0x708090).u32(44, 0xA0B0C0).u32(48, 0xD0E0F0);
    const std::int32_t shown[7] = {1, 0, 1, 0, 1, 0, 1};
    for (int i = 0; i < 7; ++i) h.i32(52 + 4 * i, shown[i]);
    return h;
}

HandBytes AxisRecord(std::uint32_t version, double max, double min, std::int16_t unit)
{
    // Version 2 records are two bytes longer to hold the unit.
    HandBytes h(version >= 2 ? 56 : 54);
    h.u32(0, static_cast<std::uint32_t>(h.b.size())).u32(4, 1002).u32(8, version);
    h.b[20] = 0;  // AXIS_FIXED
    h.b[21] = 0;
    // The maximum comes before the minimum, each a double followed by its state.
    h.f64(22, max).i32(30, 3);
    h.f64(38, min).i32(46, 4);
    if (version >= 2) {
        // The unit is stored little-endian in the last two bytes.
        h.b[54] = static_cast<std::uint8_t>(unit);
        h.b[55] = static_cast<std::uint8_t>(unit >> 8);
    }
    return h;
}

// Fills the record's header fields from its first three words, as a reader would, and keeps all
// the bytes.
QelRecord AsRecord(const std::vector<std::uint8_t>& bytes)
{
    QelRecord r;
    r.bytes = bytes;
    qel::ByteReader in(bytes);
    r.size = in.u32();
    r.tag = in.u32();
    r.version = in.u32();
    return r;
}

TEST(ProfileRecordsTest, ThePlotRecordIsWrittenAndReadAsLaidOut)
{
    CProfileAxis axis;
    CProfilePlot plot(&axis, nullptr);
    // Settings chosen to match PlotRecord byte for byte, with columns 0, 2, 4 and 6 shown.
    plot.gridLines = 0;
    plot.tableFlag = 0;
    plot.hideInactive = 1;
    plot.SetPlotColor(0x102030);
    plot.SetTextColor(0x405060);
    plot.SetAxesColor(0x708090);
    plot.SetTableBackColor(0xA0B0C0);
    plot.SetTableTextColor(0xD0E0F0);
    for (int i = 0; i < kProfileColumns; ++i) plot.SetColumnShown(i, i % 2 == 0);
    EXPECT_EQ(PlotRecord().b, plot.Record());

    CProfilePlot read(&axis, nullptr);
    const auto bytes = PlotRecord().b;
    // Reading the bytes back gives the same record, so every field round-trips.
    read.ReadRecord(AsRecord(bytes));
    EXPECT_EQ(plot.Record(), read.Record());
    EXPECT_EQ(0x708090u, read.GetAxesColor());
}

TEST(ProfileRecordsTest, TheAxisRecordIsWrittenAndReadAsLaidOut)
{
    CProfileAxis axis;
    // States 4 and 3 must survive the round trip along with the values.
    ASSERT_TRUE(axis.Set(AXIS_FIXED, QelStatedValue{-12.5, 4, 0}, QelStatedValue{88.25, 3, 0}));
    axis.SetTempUnit(2);
    EXPECT_EQ(AxisRecord(2, 88.25, -12.5, 2).b, axis.Record());

    CProfileAxis read;
    const auto v2 = AxisRecord(2, 88.25, -12.5, 2).b;
    read.ReadRecord(AsRecord(v2));
    EXPECT_EQ(axis.Record(), read.Record());

    // Version 1 carries no unit: the axis keeps its own.
    CProfileAxis older;
    // Version 1 holds no unit, so the axis keeps its starting unit 1.
    const auto v1 = AxisRecord(1, 60.0, 5.0, 0).b;
    older.ReadRecord(AsRecord(v1));
    EXPECT_EQ(AXIS_FIXED, older.Mode());
    EXPECT_EQ((QelStatedValue{5.0, 4, 0}), older.Minimum());
    EXPECT_EQ((QelStatedValue{60.0, 3, 0}), older.Maximum());
    EXPECT_EQ(1, older.TempUnit());

    // Version 0 sets nothing.
    CProfileAxis none;
    auto v0 = AxisRecord(2, 60.0, 5.0, 0);
    // Only the version word is set to 0; a version 0 record leaves the axis in its starting mode.
    v0.u32(8, 0);
    none.ReadRecord(AsRecord(v0.b));
    EXPECT_EQ(AXIS_IRSCALE, none.Mode());
}

struct BadRecordCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
};

TEST(ProfileRecordsTest, ShortRecordsAreDamageAndEndlessLimitsAreRefused)
{
    // Shortens a record and patches its size's low byte to match; the lengths here are all under
    // 256, so the size stays consistent.
    auto cut = [](std::vector<std::uint8_t> b, std::size_t n) {
        b.resize(n);
        b[0] = static_cast<std::uint8_t>(n);
        return b;
    };
    // Each record ends before a field its version needs, such as the last column flag or the
    // version 2 unit.
    const std::vector<BadRecordCase> shortOnes = {
        {"plot record without its last column", cut(PlotRecord().b, 76)},
        {"plot record of its head alone", cut(PlotRecord().b, 20)},
        {"axis record without the minimum's state", cut(AxisRecord(1, 1, 0, 0).b, 48)},
        {"axis record of version 2 without the unit", cut(AxisRecord(2, 1, 0, 0).b, 54)},
    };
    for (const BadRecordCase& c : shortOnes) {
        SCOPED_TRACE(c.name);
        CProfileAxis axis;
        CProfilePlot plot(&axis, nullptr);
        const std::vector<std::uint8_t> before = plot.Record();
        const std::vector<std::uint8_t> axisBefore = axis.Record();
        try {
            const QelRecord r = AsRecord(c.bytes);
            // The tag picks which object reads the record.
            if (r.tag == CProfilePlot::kRecordTag)
                plot.ReadRecord(r);
            else
                axis.ReadRecord(r);
            FAIL() << "no error";
        } catch (const CQelArchiveError& e) {
            // A short record fails with code 36, and both objects keep their records unchanged, so
            // nothing is applied partly.
            EXPECT_EQ(36, e.code);
        }
        EXPECT_EQ(before, plot.Record());
        EXPECT_EQ(axisBefore, axis.Record());
    }

    // Limits that are no numbers leave the axis in IR-scale with its default maximum, yet the unit
    // 0 in the record is still taken.
    for (const double bad : {kNaN, kInf, -kInf}) {
        CProfileAxis axis;
        const auto bytes = AxisRecord(2, bad, 0.0, 0).b;
        axis.ReadRecord(AsRecord(bytes));
        EXPECT_EQ(AXIS_IRSCALE, axis.Mode());
        EXPECT_EQ(V(40), axis.Maximum());
        EXPECT_EQ(0, axis.TempUnit());  // the unit is still a plain number
    }
}

CComPtr<IStream> EmptyStream()
{
    CComPtr<IStream> s;
    // A growing memory stream, freed with its stream when the last reference goes.
    EXPECT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &s));
    return s;
}

// Writing leaves the position at the end, so a stream must be rewound before it is read.
void Rewind(IStream* s)
{
    LARGE_INTEGER zero{};
    s->Seek(zero, STREAM_SEEK_SET, nullptr);
}

TEST(ProfileRecordsTest, PlotAndAxisKeepThemselvesAsNestedObjects)
{
    // The writing objects are destroyed in an inner scope before anything is read, so only the
    // stream carries their state.
    CComPtr<IStream> stream = EmptyStream();
    {
        CProfileAxis axis;
        ASSERT_TRUE(axis.Set(AXIS_AUTO, V(1.5), V(2.5)));
        axis.SetTempUnit(0);
        CProfilePlot plot(&axis, nullptr);
        plot.hideInactive = 1;
        plot.SetPlotColor(0x0000FF);
        CQelArchive archive(true, "Profile");
        ASSERT_TRUE(archive.Attach(stream));
        // Plot and axis write one after the other inside one enclosing object; reading must follow
        // the same order.
        archive.WriteBeginObject();
        plot.Serialize(archive);
        axis.Serialize(archive);
        archive.WriteEndObject();
        archive.Finish();
    }
    Rewind(stream);
    CProfileAxis axis;
    CProfilePlot plot(&axis, nullptr);
    CQelArchive archive(false, "Profile");
    ASSERT_TRUE(archive.Attach(stream));
    // The reader consumes the enclosing object's begin record itself before handing the archive to
    // the plot.
    EXPECT_EQ(TAG_BEGIN, archive.ReadRecord(false).tag);  // the enclosing object
    plot.Serialize(archive);
    axis.Serialize(archive);
    EXPECT_EQ(TAG_END, archive.ReadRecord(false).tag);
    EXPECT_EQ(1, plot.hideInactive);
    EXPECT_EQ(0x0000FFu, plot.GetPlotColor());
    EXPECT_EQ(AXIS_AUTO, axis.Mode());
    EXPECT_EQ(V(1.5), axis.Minimum());
    EXPECT_EQ(0, axis.TempUnit());
}

TEST(ProfileRecordsTest, ReadingPassesOverNestedObjectsAndOtherTags)
{
    CComPtr<IStream> stream = EmptyStream();
    {
        CQelArchive archive(true, "Profile");
        ASSERT_TRUE(archive.Attach(stream));
        // The plot's object holds a record of a foreign tag 4711, a nested object with a plot
        // record in it, and then the plot's own record.
        archive.WriteBeginObject();  // the plot
        QelRecordWriter other(4711, 1);
        other.out().u32(1);
        archive.WriteRecord(other.bytes());
        archive.WriteBeginObject();  // something nested that is not the plot's
        archive.WriteRecord(PlotRecord().b);
        archive.WriteEndObject();
        auto mine = PlotRecord();
        mine.i32(20, 7);  // grid lines
        archive.WriteRecord(mine.b);
        archive.WriteEndObject();
        archive.Finish();
    }
    Rewind(stream);
    CProfileAxis axis;
    CProfilePlot plot(&axis, nullptr);
    CQelArchive archive(false, "Profile");
    ASSERT_TRUE(archive.Attach(stream));
    plot.Serialize(archive);
    EXPECT_EQ(7, plot.gridLines);
    EXPECT_EQ(0x102030u, plot.GetPlotColor());
}

// ---- the older stream's plot block ------------------------------------------------------------

HandBytes LegacyPlotBlock(std::int32_t version)
{
    // 198 bytes: version at 4, three flags at 8 to 16 and five colours at 20 to 36. The axis mode
    // byte is at 40, the maximum at 42 with state at 50 and the minimum at 58 with state at 66.
    // The font height is at 78, the weight at 94, the italic byte at 98 and the face name at 106.
    // Seven column flags start at 170, only the last set.
    HandBytes h(198);
    h.i32(4, version);
    h.i32(8, 0).i32(12, 0).i32(16, 1);
    h.u32(20, 0x111111).u32(24, 0x222222).u32(28, 0x333333).u32(32, 0x444444).u32(36, 0x555555);
    h.b[40] = 1;  // AXIS_AUTO
    h.f64(42, 45.0).i32(50, 3);
    h.f64(58, -5.0).i32(66, 4);
    h.i32(78, -30).i32(82, 0).i32(86, 0).i32(90, 0).i32(94, 700);
    h.b[98] = 1;  // italic
    h.wide(106, u"Courier New");
    for (int i = 0; i < 7; ++i) h.i32(170 + 4 * static_cast<std::size_t>(i), i == 6 ? 1 : 0);
    return h;
}

TEST(ProfileLegacyTest, APlotBlockSetsFlagsColoursAxisFontAndFromVersion2TheColumns)
{
    // The same block is tried as version 1 and 2; only the column flags should differ.
    for (const std::int32_t version : {1, 2}) {
        SCOPED_TRACE(version);
        CProfileAxis axis;
        CProfilePlot plot(&axis, nullptr);
        ASSERT_TRUE(plot.ApplyLegacyBlock(LegacyPlotBlock(version).b));
        EXPECT_EQ(0, plot.gridLines);
        EXPECT_EQ(0, plot.tableFlag);
        EXPECT_EQ(1, plot.hideInactive);
        EXPECT_EQ(0x111111u, plot.GetPlotColor());
        EXPECT_EQ(0x222222u, plot.GetTextColor());
        EXPECT_EQ(0x333333u, plot.GetAxesColor());
        EXPECT_EQ(0x444444u, plot.GetTableBackColor());
        EXPECT_EQ(0x555555u, plot.GetTableTextColor());
        EXPECT_EQ(AXIS_AUTO, axis.Mode());
        EXPECT_EQ((QelStatedValue{45.0, 3, 0}), axis.Maximum());
        EXPECT_EQ((QelStatedValue{-5.0, 4, 0}), axis.Minimum());
        EXPECT_EQ(-30, plot.Font().m_lNominalHeight);
        EXPECT_EQ(700, plot.Font().m_logFont.lfWeight);
        EXPECT_EQ(1, plot.Font().m_logFont.lfItalic);
        EXPECT_EQ(u"Courier New", std::u16string(plot.Font().m_logFont.lfFaceName));
        // Version 1 carries no column flags: the defaults stay.
        EXPECT_EQ(version == 1, plot.IsColumnShown(0));
        EXPECT_EQ(version == 2, plot.IsColumnShown(6));
    }
}

TEST(ProfileLegacyTest, ABlockCutShortSetsOnlyTheFieldsItHolds)
{
    CProfileAxis axis;
    CProfilePlot plot(&axis, nullptr);
    auto block = LegacyPlotBlock(2).b;
    // 60 bytes end two bytes into the minimum at 58, so flags and colours are whole but the limits
    // are not.
    block.resize(60);  // up to the middle of the minimum
    ASSERT_TRUE(plot.ApplyLegacyBlock(block));
    EXPECT_EQ(1, plot.hideInactive);
    EXPECT_EQ(0x555555u, plot.GetTableTextColor());
    EXPECT_EQ(AXIS_IRSCALE, axis.Mode());  // the limits were not all there
    // The font fields lie past the cut, so the default height -22 stays.
    EXPECT_EQ(-22, plot.Font().m_lNominalHeight);
    EXPECT_TRUE(plot.IsColumnShown(0));

    // Six bytes end inside the version word at 4 to 7, and the block is refused.
    EXPECT_FALSE(plot.ApplyLegacyBlock(std::vector<std::uint8_t>(6, 0)));

    // A block of version 0 is passed over.
    CProfilePlot untouched(&axis, nullptr);
    // A version 0 block is accepted but nothing is applied; grid lines keep their default 1.
    EXPECT_TRUE(untouched.ApplyLegacyBlock(LegacyPlotBlock(0).b));
    EXPECT_EQ(1, untouched.gridLines);

    // Limits that are no numbers leave the axis as it was.
    auto endless = LegacyPlotBlock(1);
    // An infinite maximum makes the block leave the axis alone while the rest still applies.
    endless.f64(42, kInf);
    CProfileAxis other;
    CProfilePlot withEndless(&other, nullptr);
    ASSERT_TRUE(withEndless.ApplyLegacyBlock(endless.b));
    EXPECT_EQ(AXIS_IRSCALE, other.Mode());
}

}  // namespace
