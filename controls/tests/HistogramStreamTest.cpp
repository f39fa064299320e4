// The histogram's stream against bytes written by hand: the archive with its records 1000,
// 110, 1003 and the plot's and axis's objects, the older layout with its settings block 2017
// at each version and its curve blocks 2018, the version limit, and damaged documents.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "Fixtures.h"
#include "HistogramStream.h"
#include "TestStreams.h"
#include "testing/support.h"

namespace {

using archivetest::Bytes;
using archivetest::Le;
using qelhist::CurveAppearance;

// The test's own little-endian writer of record fields.
struct Fields {
    Bytes b;
    Fields& u8(std::uint8_t v)
    {
        b.push_back(v);
        return *this;
    }
    Fields& u16(std::uint16_t v) { return u8(v & 0xFF).u8(static_cast<std::uint8_t>(v >> 8)); }
    Fields& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(static_cast<std::uint16_t>(v >> 16)); }
    Fields& i16(std::int16_t v) { return u16(static_cast<std::uint16_t>(v)); }
    Fields& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
    Fields& f64(double v)
    {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &v, 8);
        return u32(static_cast<std::uint32_t>(bits)).u32(static_cast<std::uint32_t>(bits >> 32));
    }
    Fields& f32(float v)
    {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v, 4);
        return u32(bits);
    }
    // A stated value as the records hold it: the number, its state, 4 bytes 0.
    Fields& stated(double v, std::int32_t state) { return f64(v).i32(state).u32(0); }
    Fields& head(std::uint32_t size, std::uint32_t tag, std::uint32_t version)
    {
        return u32(size).u32(tag).u32(version).u32(0).u32(0);
    }
    Fields& zeros(std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i) u8(0);
        return *this;
    }
};

// A data record behind its 10-byte header.
Bytes Data(const Bytes& record) { return Le{}.header(102, static_cast<std::uint32_t>(record.size())).raw(record).b; }
Bytes Begin() { return Le{}.header(100, 0).b; }
Bytes End() { return Le{}.header(101, 0).b; }

// Record 1000: viewer 0x11223344, band mode 21.5 to 27.25, the step not in use, colours,
// identifier 777.
Bytes StateRecord(double low = 21.5)
{
    Fields f;
    f.head(90, 1000, 1).i32(0x11223344).i16(2);
    f.stated(low, 2).stated(27.25, 2).stated(0.0, 1);
    f.u32(0x0000FF).u32(0xC0C0C0).u32(0xFF0000).i32(777);
    return f.b;
}

Bytes ControlRecord()
{
    Fields f;
    f.head(48, 110, 1).i32(8731).i32(4366).i32(0).u32(0x00FF00).i32(2).i32(1).i32(3);
    return f.b;
}

Bytes AppearanceRecord(std::uint32_t colour, std::int32_t style, std::int32_t active)
{
    Fields f;
    f.head(32, 1003, 1).u32(colour).i32(style).i32(active);
    return f.b;
}

// Record 1001: grid off, table on, hide inactive on, colours, the ten column flags in their
// stored order (0, 1, 3, 2, 6, 5, 4, 7, 8, 9), show class width on.
Bytes PlotRecord()
{
    Fields f;
    f.head(96, 1001, 1).i32(0).i32(1).i32(1);
    f.u32(0xF0F0F0).u32(0x101010).u32(0x202020).u32(0x303030).u32(0x404040);
    for (const std::int32_t shown : {1, 1, 0, 1, 1, 1, 1, 1, 0, 1}) f.i32(shown);
    f.i32(1);
    return f.b;
}

// Record 1002: fixed axis 15 to 35, 20 % fixed, unit 0.
Bytes AxisRecord()
{
    Fields f;
    f.head(62, 1002, 2).i16(0).f64(35.0).i32(2).u32(0).f64(15.0).i32(2).u32(0).f32(0.2f).i16(1).i16(0);
    return f.b;
}

Bytes Marker(std::uint32_t tag) { return Le{}.record20(tag, 0).b; }

// The whole archive, uncompressed, in the order a save writes it.
Bytes CurrentPayload()
{
    Le p;
    p.raw(Begin()).raw(Data(StateRecord())).raw(Data(ControlRecord()));
    p.raw(Data(AppearanceRecord(0x0000FF, 0, 0))).raw(Data(AppearanceRecord(0x00FF00, 2, 1)));
    p.raw(Marker(1001)).raw(Begin()).raw(Data(PlotRecord())).raw(End());
    p.raw(Marker(1002)).raw(Begin()).raw(Data(AxisRecord())).raw(End());
    p.raw(End());
    return p.b;
}

// The uncompressed payload of a stored archive.
Bytes PayloadOf(const Bytes& stored)
{
    if (stored.size() < 42) return {};
    const std::uint32_t packed = archivetest::ReadLe32(stored, 10 + 24);
    const std::uint32_t plain = archivetest::ReadLe32(stored, 10 + 28);
    if (stored.size() < 42u + packed) return {};
    return archivetest::Inflate(stored.data() + 42, packed, plain);
}

// A histogram's state and its objects, loaded from bytes.
struct Loaded {
    ThresholdState thresholds;
    CHistogramAxis axis;
    CHistogramPlot plot{&axis, &thresholds};
    qelhist::HistogramStreamState state;
    qelhist::HistogramStreamObjects objects{plot, axis, thresholds};
    bool legacy = false;

    Loaded() { plot.InitTable(nullptr); }
    HRESULT Load(const Bytes& bytes)
    {
        archivetest::MemStream stream(bytes);
        return qelhist::LoadHistogramStream(stream, state, objects, &legacy);
    }
};

// ---- the archive --------------------------------------------------------------------------------

TEST(HistogramStreamTest, ACurrentStreamWithTwoAppearancesAndABandLoadsWhole)
{
    Loaded h;
    h.state.appearances = {CurveAppearance{1, 9, 9}};  // emptied by the load
    ASSERT_HR(S_OK, h.Load(archivetest::Container(CurrentPayload())));
    EXPECT_FALSE(h.legacy);
    EXPECT_EQ(0x11223344, h.state.irIdentifier);
    EXPECT_EQ(777, h.state.identifier);
    EXPECT_EQ(0xFF0000u, h.state.histogramColor);
    EXPECT_EQ(HTHRESH_BAND, h.thresholds.mode);
    EXPECT_EQ((QelStatedValue{21.5, 2, 0}), h.thresholds.bandLow);
    EXPECT_EQ((QelStatedValue{27.25, 2, 0}), h.thresholds.bandHigh);
    EXPECT_EQ(1, h.thresholds.step.state);
    EXPECT_EQ(0x0000FFu, h.thresholds.stepColor);
    EXPECT_EQ(0xC0C0C0u, h.thresholds.bandColor);
    EXPECT_EQ(8731, h.state.control.extentWidth);
    EXPECT_EQ(4366, h.state.control.extentHeight);
    EXPECT_EQ(0, h.state.control.enableResize);
    EXPECT_EQ(0x00FF00u, h.state.control.borderColor);
    EXPECT_EQ(3, h.state.control.borderWidth);
    EXPECT_EQ((std::vector<CurveAppearance>{{0, 0x0000FF, 0}, {1, 0x00FF00, 2}}), h.state.appearances);
    // The nested objects behind their markers reached the plot and the axis.
    EXPECT_EQ(0, h.plot.GridLines());
    EXPECT_EQ(1, h.plot.HideInactive());
    EXPECT_EQ(1, h.plot.ShowClassWidth());
    EXPECT_EQ(0xF0F0F0u, h.plot.PlotColor());
    EXPECT_EQ(HAXIS_FIXED, h.axis.Mode());
    EXPECT_DOUBLE_EQ(15.0, h.axis.Minimum().value);
    EXPECT_DOUBLE_EQ(35.0, h.axis.Maximum().value);
    EXPECT_EQ(1, h.axis.PercentFixed());
}

TEST(HistogramStreamTest, SavingWritesTheRecordsInTheirOrderByteForByte)
{
    Loaded h;
    ASSERT_HR(S_OK, h.Load(archivetest::Container(CurrentPayload())));
    archivetest::MemStream out;
    ASSERT_HR(S_OK, qelhist::SaveHistogramStream(out, h.state, h.objects));
    const Bytes expected = CurrentPayload();
    const Bytes saved = PayloadOf(out.bytes());
    ASSERT_EQ(expected.size(), saved.size());
    for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(expected[i], saved[i]) << "at " << i;
}

TEST(HistogramStreamTest, RecordsOfVersionZeroKeepWhatIsThereOrGiveTheDefaultAppearance)
{
    Le p;
    p.raw(Begin()).raw(Data(StateRecord()));
    p.record20(1000, 0).record20(110, 0).record20(1003, 0);
    // An unknown record and an unclaimed nested object are passed over.
    p.record20(4711, 1).raw(Begin()).raw(Data(AppearanceRecord(5, 5, 5))).raw(End());
    p.raw(Data(AppearanceRecord(7, 1, 0))).raw(End());
    Loaded h;
    ASSERT_HR(S_OK, h.Load(archivetest::Container(p.b)));
    EXPECT_EQ(777, h.state.identifier);
    EXPECT_EQ(ControlStateRecord{}.Bytes(), h.state.control.Bytes());
    EXPECT_EQ((std::vector<CurveAppearance>{{1, 0, 0}, {0, 7, 1}}), h.state.appearances);
}

TEST(HistogramStreamTest, ARecordTooShortForItsFieldsEndsTheLoadWithWhatCameBefore)
{
    struct Case {
        const char* what;
        Bytes record;
    };
    Fields shortState;
    shortState.head(40, 1000, 1).i32(5).i16(1).zeros(14);
    Fields shortControl;
    shortControl.head(32, 110, 1).i32(100).i32(100).i32(0);
    Fields shortAppearance;
    shortAppearance.head(24, 1003, 1).u32(0x123456);
    const Case cases[] = {
        {"1000", shortState.b},
        {"110", shortControl.b},
        {"1003", shortAppearance.b},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Le p;
        p.raw(Begin()).raw(Data(AppearanceRecord(1, 2, 1))).raw(Data(c.record));
        p.raw(Data(AppearanceRecord(3, 4, 0))).raw(End());
        Loaded h;
        h.state.irIdentifier = 99;
        // A damaged document still opens, with what was read before the damage.
        ASSERT_HR(S_OK, h.Load(archivetest::Container(p.b)));
        EXPECT_EQ(99, h.state.irIdentifier) << c.what;
        EXPECT_EQ(HTHRESH_NONE, h.thresholds.mode) << c.what;
        EXPECT_EQ(ControlStateRecord{}.Bytes(), h.state.control.Bytes()) << c.what;
        EXPECT_EQ((std::vector<CurveAppearance>{{1, 1, 2}}), h.state.appearances) << c.what;
    }
}

TEST(HistogramStreamTest, ThresholdsThatAreNoNumbersAreRefused)
{
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        Le p;
        p.raw(Begin()).raw(Data(StateRecord(bad))).raw(End());
        Loaded h;
        ASSERT_HR(S_OK, h.Load(archivetest::Container(p.b)));
        EXPECT_EQ(HTHRESH_NONE, h.thresholds.mode);
        EXPECT_EQ(0, h.state.irIdentifier);
        EXPECT_TRUE(std::isfinite(h.thresholds.bandLow.value));
    }
}

TEST(HistogramStreamTest, ASaveTheStreamDoesNotTakeWholeFails)
{
    Loaded h;
    for (const bool shortWrites : {false, true}) {
        SCOPED_TRACE(shortWrites);
        archivetest::VectorStream stream;
        stream.failWrites = !shortWrites;
        stream.shortWrites = shortWrites;
        EXPECT_HR(E_FAIL, qelhist::SaveHistogramStream(&stream, h.state, h.objects));
    }
}

// ---- the older layout ---------------------------------------------------------------------------

// An item header: the type at +4 and the magic at +10.
Bytes Item(std::uint16_t type) { return Fields{}.u32(0).u16(type).u32(0).u8('V').u8('O').u8('K').u8('R').u32(0).b; }

// A settings block (2017) of a version, as long as that version makes it: hide inactive on,
// a fixed axis 12 to 38; from version 2 column 2 shown; from version 3 a fixed percentage
// axis at 0.25 and the class width shown.
Bytes SettingsBlock(std::uint32_t version)
{
    const std::uint32_t length = version >= 3 ? 228 : version == 2 ? 218 : 178;
    Fields f;
    f.u32(length).u32(version);
    f.i32(1).i32(1).i32(1);                                          // +8 grid, table, hide
    f.u32(0xFFFFFF).u32(0).u32(0).u32(0xEEEEEE).u32(0).zeros(8);     // +20 .. +47
    f.i16(0).f64(38.0).i32(2).zeros(4).f64(12.0).i32(2).zeros(4);    // +48 .. +81
    f.i32(0).zeros(92);                                              // +82 font flag, font
    if (version >= 2)
        for (const std::int32_t shown : {1, 1, 0, 1, 0, 0, 0, 1, 1, 1}) f.i32(shown);  // +178
    if (version >= 3) f.i16(1).f32(0.25f).i32(1);                    // +218
    EXPECT_EQ(length, f.b.size());
    return f.b;
}

Bytes CurveBlock(std::uint32_t version, std::uint32_t colour, std::int32_t style)
{
    Fields f;
    if (version == 0) return f.u32(8).u32(0).b;
    f.u32(24).u32(version).u32(0).u32(colour).u32(2).i32(style);
    return f.b;
}

Bytes LegacyHead(std::uint32_t version)
{
    return Fields{}.u32(version).u32(8000).u32(4000).u32(4242).b;
}

TEST(HistogramStreamTest, OlderStreamsAtEachVersionOfTheSettingsBlock)
{
    for (const std::uint32_t version : {1u, 2u, 3u}) {
        SCOPED_TRACE(version);
        Le s;
        s.raw(LegacyHead(0x700)).raw(Item(2017)).raw(SettingsBlock(version));
        // A header of another type carries nothing behind it.
        s.raw(Item(2099));
        s.raw(Item(2018)).raw(CurveBlock(1, 0x0000FF, 2));
        s.raw(Item(2018)).raw(CurveBlock(1, 0x00FF00, 3));
        s.raw(Item(2018)).raw(CurveBlock(0, 0, 0));
        Loaded h;
        ASSERT_HR(S_OK, h.Load(s.b));
        EXPECT_TRUE(h.legacy);
        EXPECT_EQ(8000, h.state.control.extentWidth);
        EXPECT_EQ(4000, h.state.control.extentHeight);
        EXPECT_EQ(4242, h.state.irIdentifier);
        // Active for the first block only; version 0 gives the default.
        EXPECT_EQ((std::vector<CurveAppearance>{{1, 0x0000FF, 2}, {0, 0x00FF00, 3}, {1, 0, 0}}), h.state.appearances)
            << version;
        EXPECT_EQ(1, h.plot.HideInactive()) << version;
        EXPECT_EQ(HAXIS_FIXED, h.axis.Mode()) << version;
        EXPECT_EQ(version >= 2, h.plot.Table().IsColumnShown(2)) << version;
        EXPECT_DOUBLE_EQ(12.0, h.axis.Minimum().value) << version;
        EXPECT_DOUBLE_EQ(38.0, h.axis.Maximum().value) << version;
        EXPECT_EQ(version >= 3 ? 1 : 0, h.axis.PercentFixed()) << version;
        EXPECT_FLOAT_EQ(version >= 3 ? 0.25f : 0.5f, h.axis.PercentMax()) << version;
        EXPECT_EQ(version >= 3 ? 1 : 0, h.plot.ShowClassWidth()) << version;
    }
}

// A version 1 block ends with its font, at +178: the font it stores is the plot's.
TEST(HistogramStreamTest, AnOlderSettingsBlockOfVersion1GivesItsFont)
{
    Fields f;
    f.u32(178).u32(1);
    f.i32(1).i32(1).i32(0);                                          // +8 grid, table, hide
    f.u32(0xFFFFFF).u32(0).u32(0).u32(0xEEEEEE).u32(0).zeros(8);     // +20 .. +47
    f.i16(0).f64(38.0).i32(2).zeros(4).f64(12.0).i32(2).zeros(4);    // +48 .. +81
    f.i32(1);                                                        // +82 font flag
    f.i32(-19).i32(7).i32(0).i32(0).i32(700);                        // +86 height .. weight
    f.u8(1).u8(1).u8(0).u8(0).u8(3).u8(2).u8(1).u8(0x22);            // +106 italic .. pitch
    const std::u16string face = u"Courier New";                      // +114 face, 32 wide
    for (std::size_t i = 0; i < 32; ++i) f.u16(i < face.size() ? face[i] : 0);
    ASSERT_EQ(178u, f.b.size());
    Le s;
    s.raw(LegacyHead(0x700)).raw(Item(2017)).raw(f.b);
    Loaded h;
    ASSERT_HR(S_OK, h.Load(s.b));
    const LOGFONTW& lf = h.plot.Font().m_logFont;
    EXPECT_EQ(-19, lf.lfHeight);
    EXPECT_EQ(7, lf.lfWidth);
    EXPECT_EQ(700, lf.lfWeight);
    EXPECT_EQ(1, lf.lfItalic);
    EXPECT_EQ(1, lf.lfUnderline);
    EXPECT_EQ(0, lf.lfStrikeOut);
    EXPECT_EQ(3, lf.lfOutPrecision);
    EXPECT_EQ(0x22, lf.lfPitchAndFamily);
    EXPECT_EQ(face, std::u16string(lf.lfFaceName));
    EXPECT_NE(nullptr, h.plot.Font().m_hFont);
    // The fields before the font are read as ever.
    EXPECT_EQ(HAXIS_FIXED, h.axis.Mode());
    EXPECT_DOUBLE_EQ(12.0, h.axis.Minimum().value);
    // Cut inside the face, the block keeps the plot's own font.
    Bytes cut = f.b;
    cut.resize(177);
    Le t;
    t.raw(LegacyHead(0x700)).raw(Item(2017)).raw(cut);
    Loaded g;
    ASSERT_HR(S_OK, g.Load(t.b));
    EXPECT_NE(face, std::u16string(g.plot.Font().m_logFont.lfFaceName));
    EXPECT_NE(-19, g.plot.Font().m_logFont.lfHeight);
}

TEST(HistogramStreamTest, OlderVersionsAbove1808AreRefused)
{
    struct Case {
        std::uint32_t version;
        HRESULT hr;
    };
    for (const Case c : {Case{1808, S_OK}, Case{1809, E_FAIL}, Case{0xFFFFFFFF, E_FAIL}}) {
        SCOPED_TRACE(c.version);
        Loaded h;
        EXPECT_HR(c.hr, h.Load(LegacyHead(c.version)));
        EXPECT_EQ(c.hr == S_OK ? 4242 : 0, h.state.irIdentifier) << c.version;
    }
    // No version at all: the read's failure.
    Loaded empty;
    EXPECT_HR(E_FAIL, empty.Load({}));
    Loaded h;
    archivetest::VectorStream failing(LegacyHead(0x700));
    failing.readBudget = 0;
    EXPECT_HR(E_FAIL, qelhist::LoadHistogramStream(&failing, h.state, h.objects));
}

TEST(HistogramStreamTest, AnOlderBlockLongerThanTheStreamIsCutWhereTheStreamEnds)
{
    // A curve block that promises 2 GiB and holds its colour only.
    Le s;
    s.raw(LegacyHead(0x700)).raw(Item(2018));
    s.raw(Fields{}.u32(0x7FFFFFF0).u32(1).u32(0).u32(0x0000FF).b);
    Loaded h;
    ASSERT_HR(S_OK, h.Load(s.b));
    EXPECT_EQ((std::vector<CurveAppearance>{{1, 0x0000FF, 0}}), h.state.appearances);

    // A settings block cut inside the maximum: what it holds is taken, the limits stay.
    Bytes block = SettingsBlock(3);
    block.resize(56);
    Le t;
    t.raw(LegacyHead(0x700)).raw(Item(2017)).raw(block);
    Loaded g;
    ASSERT_HR(S_OK, g.Load(t.b));
    EXPECT_EQ(1, g.plot.HideInactive());
    EXPECT_DOUBLE_EQ(10.0, g.axis.Minimum().value);
    EXPECT_DOUBLE_EQ(40.0, g.axis.Maximum().value);
    EXPECT_FLOAT_EQ(0.5f, g.axis.PercentMax());
}

TEST(HistogramStreamTest, AnOlderStreamEndingEarlyKeepsWhatWasRead)
{
    const Bytes head = LegacyHead(0x700);
    struct Case {
        std::size_t cut;
        LONG cx, cy, ir;
    };
    for (const Case c : {Case{4, 0, 0, 0}, Case{8, 8000, 0, 0}, Case{12, 8000, 4000, 0}, Case{16, 8000, 4000, 4242}}) {
        SCOPED_TRACE(c.cut);
        Loaded h;
        ASSERT_HR(S_OK, h.Load(Bytes(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(c.cut))));
        EXPECT_EQ(c.cx, h.state.control.extentWidth) << c.cut;
        EXPECT_EQ(c.cy, h.state.control.extentHeight) << c.cut;
        EXPECT_EQ(c.ir, h.state.irIdentifier) << c.cut;
    }
}

}  // namespace
