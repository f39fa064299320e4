// The profile's stream: its archive "Profile" against bytes written here from the stored
// layout (records 1000, 110, 1003, the two markers and the plot's and axis's objects), the
// older layout with its plot block 2019 and line blocks 2020, damaged and short records,
// and what Save tells its caller.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "ProfileTestSupport.h"
#include "TestStreams.h"
#include "testing/support.h"

namespace {

using archivetest::Bytes;
using archivetest::Le;
using A = ProfileTestAccess;

// Writes the double's 64 bits as two 32-bit words, low half first. 1.0, with bits
// 0x3FF0000000000000, goes out as 0 and then 0x3FF00000.
Le& F64(Le& le, double v) { return le.u32(static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(v))).u32(
                                static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(v) >> 32)); }

Bytes Cat(const std::vector<Bytes>& parts)
{
    // Appends the parts in order, so a test can build one stream from separate records.
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The body holds the size once more, tag 1000, the version, two zero words, the IR identifier and
// the identifier: 28 bytes. Resizing to 10 + size makes the stated size decide the length, so size
// 24 cuts off the identifier (34 bytes in all).
Bytes Record1000(std::int32_t ir, std::int32_t id, std::uint32_t version = 1, std::uint32_t size = 28)
{
    Le r;
    r.header(102, size).u32(size).u32(1000).u32(version).u32(0).u32(0).i32(ir).i32(id);
    r.b.resize(10 + size);
    return r.b;
}

struct Record110 {
    // Aggregate initialisation follows this declaration order: version, cx, cy, enableResize,
    // colour, style, visible, width, size.
    std::uint32_t version = 1;
    std::int32_t cx = 0, cy = 0, enableResize = 1;
    std::uint32_t color = 0;
    std::int32_t style = 0, visible = 1, width = 1;
    std::uint32_t size = 48;
    // Twelve words after the header make 48 bytes; a size of 40 cuts off the last two, visible and
    // width.
    Bytes Bytes_() const
    {
        Le r;
        r.header(102, size).u32(size).u32(110).u32(version).u32(0).u32(0);
        r.i32(cx).i32(cy).i32(enableResize).u32(color).i32(style).i32(visible).i32(width);
        r.b.resize(10 + size);
        return r.b;
    }
};

// Record 1003: 40 bytes at version 2; a version-1 record ends before the key (36 bytes).
Bytes Record1003(std::uint32_t color, std::int32_t style, std::int32_t active, std::int32_t reversed,
                 std::int32_t key, std::uint32_t version = 2)
{
    // Version 2 adds the key word; versions 0 and 1 both write the same 36 bytes.
    const std::uint32_t size = version >= 2 ? 40 : 36;
    Le r;
    r.header(102, size).u32(size).u32(1003).u32(version).u32(0).u32(0);
    r.u32(color).i32(style).i32(active).i32(reversed);
    if (version >= 2) r.i32(key);
    return r.b;
}

// A record with only a tag, written before the plot's object and before the axis's.
Bytes Marker(std::uint32_t tag) { return Le().record20(tag, 0).b; }

struct Plot1001 {
    std::int32_t grid = 1, table = 1, hide = 0;
    std::uint32_t plot = 0xFFFFFF, text = 0, axes = 0, tableBack = 0xFFFFFF, tableText = 0;
    // By default the first four columns are shown.
    std::int32_t columns[7] = {1, 1, 1, 1, 0, 0, 0};
    std::uint32_t size = 80;
    // The plot's object: begin, record 1001, end.
    Bytes Object() const
    {
        Le r;
        r.header(100, 0);
        // Five header words, eight settings words and seven column words make 80 bytes.
        r.header(102, size).u32(size).u32(1001).u32(1).u32(0).u32(0);
        r.i32(grid).i32(table).i32(hide).u32(plot).u32(text).u32(axes).u32(tableBack).u32(tableText);
        for (std::int32_t c : columns) r.i32(c);
        // The resize allows for the two 10-byte headers before the record body. Size 60 keeps 20 +
        // 32 bytes and only the first two column words.
        r.b.resize(10 + 10 + size);
        r.header(101, 0);
        return r.b;
    }
};

struct Axis1002 {
    // Aggregate order: version, mode, maximum and its state, minimum and its state, unit. The
    // maximum is written before the minimum.
    std::uint32_t version = 2;
    std::int16_t mode = 2;
    double max = 40.0;
    std::int32_t maxState = 2;
    double min = 10.0;
    std::int32_t minState = 2;
    std::int16_t unit = 1;
    // The axis's object: begin, record 1002 (56 bytes, 54 at version 1), end.
    Bytes Object() const
    {
        // Five header words (20), the mode (2), each limit as value, state and a zero word (16
        // each), and at version 2 the unit (2): 20 + 2 + 32 + 2 = 56.
        const std::uint32_t size = version >= 2 ? 56 : 54;
        Le r;
        r.header(100, 0);
        r.header(102, size).u32(size).u32(1002).u32(version).u32(0).u32(0);
        r.u16(static_cast<std::uint16_t>(mode));
        F64(r, max).i32(maxState).u32(0);
        F64(r, min).i32(minState).u32(0);
        if (version >= 2) r.u16(static_cast<std::uint16_t>(unit));
        r.header(101, 0);
        return r.b;
    }
};

// The profile's object in its stored container.
Bytes ProfileArchive(const std::vector<Bytes>& records)
{
    // The records sit between a begin and an end header, and the result is handed to
    // archivetest::Container for the stored form.
    Le plain;
    plain.header(100, 0);
    for (const Bytes& r : records) plain.raw(r);
    plain.header(101, 0);
    return archivetest::Container(plain.b);
}

// Loads bytes into a profile through IPersistStreamInit.
HRESULT Load(IQelProfile3* profile, const Bytes& bytes)
{
    // Loading goes through IPersistStreamInit, the interface a container uses.
    archivetest::VectorStream stream(bytes);
    return CComQIPtr<IPersistStreamInit>(profile)->Load(&stream);
}

HRESULT Save(IQelProfile3* profile, archivetest::VectorStream& stream, BOOL clearDirty)
{
    // clearDirty is passed through unchanged, for the tests of what Save does with the flag.
    return CComQIPtr<IPersistStreamInit>(profile)->Save(&stream, clearDirty);
}

bool IsDirty(IQelProfile3* profile) { return CComQIPtr<IPersistStreamInit>(profile)->IsDirty() == S_OK; }

// The archive's payload as stored, inflated.
Bytes Payload(const Bytes& bytes)
{
    // Below 52 bytes there is nothing to inflate, and the empty result matches no expected
    // payload.
    if (bytes.size() < 52) return {};
    // The packed and plain lengths sit 24 and 28 bytes past the first 10; the packed data starts
    // at byte 42.
    const std::uint32_t packed = archivetest::ReadLe32(bytes, 10 + 24);
    const std::uint32_t plain = archivetest::ReadLe32(bytes, 10 + 28);
    return archivetest::Inflate(bytes.data() + 42, packed, plain);
}

// ---- the older layout's bytes ----------------------------------------------------------------

Bytes LegacyStart(std::uint32_t version, std::uint32_t cx, std::uint32_t cy, std::uint32_t ir)
{
    // Four words: version, width, height and IR identifier.
    return Le().u32(version).u32(cx).u32(cy).u32(ir).b;
}

// An item: its 18-byte header (type at 4), then the block whose first word counts the block.
Bytes LegacyItem(std::uint16_t type, const Bytes& blockBody, std::uint32_t statedLength = 0)
{
    // A zero word, the type as 16 bits and three zero words: 18 bytes.
    Le item;
    item.u32(0).u16(type).u32(0).u32(0).u32(0);
    // The length word counts itself, so an 8-byte body states 12, unless statedLength gives
    // another count.
    item.u32(statedLength ? statedLength : static_cast<std::uint32_t>(blockBody.size() + 4));
    item.raw(blockBody);
    return item.b;
}

// The body of a 2020 block after its length word: version, reversed, colour, 4 bytes, style,
// active.
Bytes LineBlock(std::int32_t version, std::int32_t reversed, std::uint32_t color, std::int32_t style,
                std::int32_t active)
{
    return Le().i32(version).i32(reversed).u32(color).u32(0).i32(style).i32(active).b;
}

// The body of a 2019 block after its length word (offsets of the block less 4).
Bytes PlotBlock(std::int32_t version)
{
    Le b;
    b.i32(version);                                                    // +4
    b.i32(0).i32(0).i32(1);                                            // +8 grid, +12 table, +16 hide
    b.u32(0x00202020).u32(0x00303030).u32(0x00404040);                 // +20 plot, +24 text, +28 axes
    b.u32(0x00505050).u32(0x00606060);                                 // +32 table back, +36 table text
    b.u16(0);                                                          // +40 mode: fixed
    F64(b, 95.5).i32(2).u32(0);                                        // +42 maximum
    F64(b, -12.25).i32(2).u32(0);                                      // +58 minimum, +70 reserved
    b.u32(0);                                                          // +74
    b.i32(-30).i32(0).i32(0).i32(0).i32(700);                          // +78 the font's numbers
    b.u8(0).u8(0).u8(0).u8(1).u8(0).u8(0).u8(0).u8(0);                 // +98 its bytes
    const std::u16string face = u"Tahoma";                             // +106
    // The face is written as 32 UTF-16 units, zero after its six letters.
    for (std::size_t i = 0; i < 32; ++i) b.u16(i < face.size() ? face[i] : 0);
    // Version 2 adds seven column words, making the whole block 198 bytes.
    if (version >= 2)
        for (std::int32_t c : {0, 1, 0, 1, 1, 1, 0}) b.i32(c);         // +170 .. +194
    return b.b;
}

class ProfilePersist : public ::testing::Test {
protected:
    // Each test gets a new profile, and SetUp fails if none was made.
    void SetUp() override { ASSERT_TRUE(profile); }
    CQelProfile& P() { return profiletest::Of(profile); }
    CComPtr<IQelProfile3> profile = profiletest::NewProfile();
};

// ---- the current layout -------------------------------------------------------------------------

TEST_F(ProfilePersist, SaveWritesTheRecordsInTheirOrder)
{
    ASSERT_HR(S_OK, profile->put_IRIdentifier(0x1234));
    ASSERT_HR(S_OK, profile->put_Identifier(0x7654321));
    A::Extent(P()) = SIZEL{4000, 2000};
    ASSERT_HR(S_OK, profile->put_BorderColor(0x102030));
    ASSERT_HR(S_OK, profile->put_BorderStyle(2));
    ASSERT_HR(S_OK, profile->put_BorderWidth(3));
    ASSERT_HR(S_OK, profile->put_BorderVisible(VARIANT_FALSE));
    // Resizing is turned off, so record 110 carries 0 for it.
    ASSERT_HR(S_OK, CComQIPtr<IQelTracker>(profile)->put_EnableResize(0));
    // Saved appearances go out by ascending key, whatever order they came in.
    A::Saved(P())[7] = ProfileLineSettings{1, 0, 0x0000FF, 2, 7};
    A::Saved(P())[3] = ProfileLineSettings{0, 1, 0x00FF00, 0, 3};
    CProfilePlot& plot = P().Plot();
    plot.gridLines = 0;
    plot.tableFlag = 0;
    plot.hideInactive = 1;
    plot.SetPlotColor(0x111111);
    plot.SetTextColor(0x222222);
    plot.SetAxesColor(0x333333);
    plot.SetTableBackColor(0x444444);
    plot.SetTableTextColor(0x555555);
    const bool shown[7] = {true, false, true, false, true, false, true};
    for (int c = 0; c < 7; ++c) plot.SetColumnShown(c, shown[c]);
    // The fixed axis is stored as mode 0, and its limits go out maximum first.
    ASSERT_TRUE(P().Axis().Set(AXIS_FIXED, QelStatedValue{-5.5, 2, 0}, QelStatedValue{120.25, 2, 0}));
    P().Axis().SetTempUnit(0);

    archivetest::VectorStream stream;
    ASSERT_HR(S_OK, Save(profile, stream, TRUE));
    // Version 1, 4000 × 2000, resizing off, colour 0x102030, style 2, not visible, width 3: the
    // values the setters above stored.
    Record110 r110{1, 4000, 2000, 0, 0x102030, 2, 0, 3};
    Plot1001 p{0, 0, 1, 0x111111, 0x222222, 0x333333, 0x444444, 0x555555, {1, 0, 1, 0, 1, 0, 1}};
    Axis1002 a{2, 0, 120.25, 2, -5.5, 2, 0};
    Le want;
    want.header(100, 0);
    want.raw(Record1000(0x1234, 0x7654321)).raw(r110.Bytes_());
    // Key 3 comes before key 7, even though key 7 was set first.
    want.raw(Record1003(0x00FF00, 0, 1, 0, 3)).raw(Record1003(0x0000FF, 2, 0, 1, 7));
    want.raw(Marker(1001)).raw(p.Object()).raw(Marker(1002)).raw(a.Object());
    want.header(101, 0);
    // The payload is inflated and compared byte for byte, so both order and layout count.
    EXPECT_EQ(want.b, Payload(stream.bytes()));
}

TEST_F(ProfilePersist, AHandWrittenStreamSetsEveryPart)
{
    Record110 r110{1, 5000, 2500, 0, 0x00AABBCC, 1, 1, 4};
    Plot1001 p{0, 0, 1, 0x010203, 0x040506, 0x070809, 0x0A0B0C, 0x0D0E0F, {0, 1, 1, 0, 1, 1, 1}};
    Axis1002 a{2, 1, 33.5, 2, -7.0, 1, 2};
    // 110 before 1000, a record of a tag nobody knows, a nested object at the top level.
    const Bytes bytes = ProfileArchive({r110.Bytes_(), Record1000(11, 22), Le().record20(4242, 1).b,
                                        Le().header(100, 0).record20(1003, 2).header(101, 0).b,
                                        Record1003(0x0000FF, 2, 0, 1, 5), Record1003(0x00FF00, 0, 1, 0, 2),
                                        Marker(1001), p.Object(), Marker(1002), a.Object()});
    // Loading goes past the unknown tag and the nested object and reads the records behind them.
    ASSERT_HR(S_OK, Load(profile, bytes));

    LONG value = 0;
    ASSERT_HR(S_OK, profile->get_IRIdentifier(&value));
    EXPECT_EQ(11, value);
    ASSERT_HR(S_OK, profile->get_Identifier(&value));
    EXPECT_EQ(22, value);
    EXPECT_EQ(5000, A::Extent(P()).cx);
    EXPECT_EQ(2500, A::Extent(P()).cy);
    EXPECT_EQ(0, A::EnableResize(P()));
    const ControlBorder border = P().Border();
    EXPECT_EQ(0x00AABBCCu, border.color);
    EXPECT_EQ(1, border.style);
    EXPECT_EQ(1, border.visible);
    EXPECT_EQ(4, border.width);
    const ProfileLineSettingsMap want{{2, ProfileLineSettings{0, 1, 0x00FF00, 0, 2}},
                                      {5, ProfileLineSettings{1, 0, 0x0000FF, 2, 5}}};
    EXPECT_EQ(want, A::Saved(P()));
    CProfilePlot& plot = P().Plot();
    EXPECT_EQ(0, plot.gridLines);
    EXPECT_EQ(0, plot.tableFlag);
    EXPECT_EQ(1, plot.hideInactive);
    EXPECT_EQ(0x010203u, plot.GetPlotColor());
    EXPECT_EQ(0x040506u, plot.GetTextColor());
    EXPECT_EQ(0x070809u, plot.GetAxesColor());
    EXPECT_EQ(0x0A0B0Cu, plot.GetTableBackColor());
    EXPECT_EQ(0x0D0E0Fu, plot.GetTableTextColor());
    for (int c = 0; c < 7; ++c) EXPECT_EQ(p.columns[c] != 0, plot.IsColumnShown(c)) << "column " << c;
    LONG mode = -1;
    QelStatedValue min, max;
    P().Axis().Get(mode, min, max);
    // Stored mode 1 reads back as AXIS_AUTO.
    EXPECT_EQ(AXIS_AUTO, mode);
    // The minimum keeps its stored state of 1, while the maximum keeps 2.
    EXPECT_EQ((QelStatedValue{-7.0, 1, 0}), min);
    EXPECT_EQ((QelStatedValue{33.5, 2, 0}), max);
    EXPECT_EQ(2, P().Axis().TempUnit());
    // Loading leaves the dirty flag alone.
    EXPECT_FALSE(IsDirty(profile));
}

TEST_F(ProfilePersist, AppearancesWithoutAKeyAreDroppedAndLoadingReplacesThoseHeld)
{
    // Held before the load; loading replaces it.
    A::Saved(P())[9] = ProfileLineSettings{1, 1, 0x123456, 1, 9};
    const Bytes bytes = ProfileArchive({Record1003(0xFF0000, 1, 1, 0, 0, 1), Record1003(0x0000FF, 3, 0, 1, 4, 0),
                                        Record1003(0x00FF00, 2, 1, 1, 6)});
    ASSERT_HR(S_OK, Load(profile, bytes));
    // Version 1 has no key, version 0 nothing to read: only the version-2 record stays.
    const ProfileLineSettingsMap want{{6, ProfileLineSettings{1, 1, 0x00FF00, 2, 6}}};
    EXPECT_EQ(want, A::Saved(P()));
}

TEST_F(ProfilePersist, AnAxisRecordOfVersion1LeavesTheUnitAsItWas)
{
    P().Axis().SetTempUnit(2);
    // A version-1 record has 54 bytes and no unit; stored mode 0 reads back as AXIS_FIXED.
    Axis1002 a{1, 0, 80.0, 2, 20.0, 2, 0};
    ASSERT_HR(S_OK, Load(profile, ProfileArchive({Marker(1002), a.Object()})));
    LONG mode = -1;
    QelStatedValue min, max;
    P().Axis().Get(mode, min, max);
    EXPECT_EQ(AXIS_FIXED, mode);
    EXPECT_EQ(20.0, min.value);
    EXPECT_EQ(80.0, max.value);
    EXPECT_EQ(2, P().Axis().TempUnit());
}

TEST_F(ProfilePersist, WithoutARecord110TheRecordsDefaultsHoldButTheExtentStays)
{
    // Resizing and the border width are changed first, so that the defaults restored by the load
    // can be seen.
    ASSERT_HR(S_OK, CComQIPtr<IQelTracker>(profile)->put_EnableResize(0));
    ASSERT_HR(S_OK, profile->put_BorderWidth(9));
    const SIZEL extent = A::Extent(P());
    ASSERT_HR(S_OK, Load(profile, ProfileArchive({Record1000(1, 2)})));
    // Without record 110, resizing returns to 1, and the border width and visibility return to 1.
    EXPECT_EQ(1, A::EnableResize(P()));
    EXPECT_EQ(1, P().Border().width);
    EXPECT_EQ(1, P().Border().visible);
    // A size of nothing would leave the control nothing to draw in.
    EXPECT_EQ(extent.cx, A::Extent(P()).cx);
    EXPECT_EQ(extent.cy, A::Extent(P()).cy);
}

TEST_F(ProfilePersist, AShortRecordEndsTheLoadKeepingWhatCameBefore)
{
    // Size 40 cuts visible and width from record 110.
    Record110 short110{1, 100, 200, 0, 0xFF, 0, 1, 3, 40};
    Plot1001 shortPlot;
    shortPlot.grid = 0;
    // Size 60 keeps only two column words of the plot record.
    shortPlot.size = 60;
    Axis1002 longAxis{2, 0, 99.0, 2, 1.0, 2, 0};
    Bytes shortAxis = longAxis.Object();
    // The record's size words cut to 54 at version 2: the unit is missing.
    shortAxis.erase(shortAxis.end() - 10 - 2, shortAxis.end() - 10);
    // The low bytes of the two size words: offset 6 in the record's 10-byte header, and the word
    // just after that header.
    shortAxis[10 + 6] = 54;
    shortAxis[10 + 10] = 54;
    // Each row damages one record, placed between a whole record 1000 and a record 1003 with key
    // 8.
    const struct {
        const char* what;
        Bytes record;
    } table[] = {
        {"record 1000 of 24 bytes", Record1000(5, 6, 1, 24)},
        {"record 110 of 40 bytes", short110.Bytes_()},
        {"record 1003 of version 2 without its key", Cat({Le().header(102, 36).u32(36).u32(1003).u32(2).u32(0).u32(0).b,
                                                          Le().u32(0xFF).i32(1).i32(1).i32(0).b})},
        {"record 1001 of 60 bytes", Cat({Marker(1001), shortPlot.Object()})},
        {"record 1002 of version 2 without its unit", Cat({Marker(1002), shortAxis})},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        // Each row gets a fresh profile, so no row sees another row's load.
        CComPtr<IQelProfile3> p = profiletest::NewProfile();
        CQelProfile& object = profiletest::Of(p);
        // Key 1 and unit 2 are set first, so the checks show what the damaged load leaves.
        A::Saved(object)[1] = ProfileLineSettings{};
        object.Axis().SetTempUnit(2);
        const SIZEL extent = A::Extent(object);
        // The forwarder keeps the load tolerant: S_OK with what was read before the damage.
        EXPECT_HR(S_OK, Load(p, ProfileArchive({Record1000(41, 42), row.record, Record1003(0xAB, 0, 1, 0, 8)})));
        LONG ir = 0;
        ASSERT_HR(S_OK, p->get_IRIdentifier(&ir));
        // The whole record 1000 gives 41. In the first row, the damaged record 1000 of 24 bytes
        // does not overwrite it.
        EXPECT_EQ(41, ir);
        // Nothing behind the damage was read, nothing of the damaged record taken.
        EXPECT_EQ(0u, A::Saved(object).count(8));
        EXPECT_EQ(extent.cx, A::Extent(object).cx);
        // Grid, axis mode and unit keep their values: a plot or axis object that is damaged, or
        // lies behind the damage, is not applied.
        EXPECT_EQ(1, object.Plot().gridLines);
        EXPECT_EQ(AXIS_IRSCALE, object.Axis().Mode());
        EXPECT_EQ(2, object.Axis().TempUnit());
    }
}

TEST_F(ProfilePersist, WhatIsSavedLoadsIntoAnotherProfile)
{
    ASSERT_HR(S_OK, profile->put_IRIdentifier(99));
    A::Saved(P())[4] = ProfileLineSettings{1, 0, 0xABCDEF, 3, 4};
    P().Plot().gridLines = 0;
    ASSERT_TRUE(P().Axis().Set(AXIS_FIXED, QelStatedValue{1.5, 2, 0}, QelStatedValue{2.5, 2, 0}));
    archivetest::VectorStream stream;
    ASSERT_HR(S_OK, Save(profile, stream, TRUE));

    CComPtr<IQelProfile3> other = profiletest::NewProfile();
    ASSERT_HR(S_OK, Load(other, stream.bytes()));
    CQelProfile& o = profiletest::Of(other);
    LONG value = 0;
    ASSERT_HR(S_OK, other->get_IRIdentifier(&value));
    EXPECT_EQ(99, value);
    ASSERT_HR(S_OK, other->get_Identifier(&value));
    // The identifier, never set here, still travels with the stream.
    EXPECT_EQ(P().Identifier(), value);
    EXPECT_EQ(A::Extent(P()).cx, A::Extent(o).cx);
    // The saved map, the grid and the axis limits all come back.
    EXPECT_EQ(A::Saved(P()), A::Saved(o));
    EXPECT_EQ(0, o.Plot().gridLines);
    EXPECT_EQ(1.5, o.Axis().Minimum().value);
    EXPECT_EQ(2.5, o.Axis().Maximum().value);
}

// ---- what Save says ---------------------------------------------------------------------------

TEST_F(ProfilePersist, SavingClearsTheDirtyFlagOnlyWhenAskedTo)
{
    ASSERT_HR(S_OK, profile->put_QelDirty(1));
    archivetest::VectorStream copy;
    // With clearDirty FALSE the stream is written and the flag stays set.
    ASSERT_HR(S_OK, Save(profile, copy, FALSE));
    EXPECT_TRUE(IsDirty(profile));
    archivetest::VectorStream stream;
    // With clearDirty TRUE the flag is cleared.
    ASSERT_HR(S_OK, Save(profile, stream, TRUE));
    EXPECT_FALSE(IsDirty(profile));
}

TEST_F(ProfilePersist, ASaveThatCannotWriteFailsAndTheProfileStaysDirty)
{
    ASSERT_HR(S_OK, profile->put_QelDirty(1));
    // Writes that fail outright and writes that store fewer bytes than asked both end in E_FAIL.
    // The flag stays set even though clearDirty is TRUE.
    for (const bool failing : {true, false}) {
        SCOPED_TRACE(failing ? "writes fail" : "writes are short");
        archivetest::VectorStream stream;
        stream.failWrites = failing;
        stream.shortWrites = !failing;
        EXPECT_HR(E_FAIL, Save(profile, stream, TRUE));
        EXPECT_TRUE(IsDirty(profile));
    }
}

// ---- the older layout -----------------------------------------------------------------------------

TEST_F(ProfilePersist, AnOlderStreamGivesThePlotAndTheLinesByTheirOrder)
{
    // Both plot block versions are tried, each on a new profile holding key 40.
    for (const std::int32_t version : {1, 2}) {
        SCOPED_TRACE(version);
        CComPtr<IQelProfile3> p = profiletest::NewProfile();
        CQelProfile& o = profiletest::Of(p);
        A::Saved(o)[40] = ProfileLineSettings{};
        const bool columnsBefore[7] = {true, true, true, true, false, false, false};
        // Version 1808 is read: 6000 × 3000 and IR identifier 77, then a plot block, a line block,
        // an item of type 2021 with 30 bytes, and a second line block that is still read after it.
        const Bytes bytes = Cat({LegacyStart(1808, 6000, 3000, 77), LegacyItem(2019, PlotBlock(version)),
                                 LegacyItem(2020, LineBlock(1, 1, 0x0000FF, 2, 0)),
                                 LegacyItem(2021, Bytes(30, 0xEE)),
                                 LegacyItem(2020, LineBlock(1, 0, 0x00FF00, 1, 1))});
        ASSERT_HR(S_OK, Load(p, bytes));
        EXPECT_EQ(6000, A::Extent(o).cx);
        EXPECT_EQ(3000, A::Extent(o).cy);
        EXPECT_EQ(77, o.IRIdentifier());
        // The n-th line block is the line of key n + 1; what was held before is gone.
        const ProfileLineSettingsMap want{{1, ProfileLineSettings{1, 0, 0x0000FF, 2, 1}},
                                          {2, ProfileLineSettings{0, 1, 0x00FF00, 1, 2}}};
        EXPECT_EQ(want, A::Saved(o));
        CProfilePlot& plot = o.Plot();
        EXPECT_EQ(0, plot.gridLines);
        EXPECT_EQ(0, plot.tableFlag);
        EXPECT_EQ(1, plot.hideInactive);
        EXPECT_EQ(0x00202020u, plot.GetPlotColor());
        EXPECT_EQ(0x00303030u, plot.GetTextColor());
        EXPECT_EQ(0x00404040u, plot.GetAxesColor());
        EXPECT_EQ(0x00505050u, plot.GetTableBackColor());
        EXPECT_EQ(0x00606060u, plot.GetTableTextColor());
        // The block's mode 0 gives AXIS_FIXED, with limits 95.5 and −12.25.
        EXPECT_EQ(AXIS_FIXED, o.Axis().Mode());
        EXPECT_EQ(95.5, o.Axis().Maximum().value);
        EXPECT_EQ(-12.25, o.Axis().Minimum().value);
        // The font's face and weight come from the block.
        EXPECT_EQ(std::u16string(u"Tahoma"), std::u16string(plot.Font().m_logFont.lfFaceName));
        EXPECT_EQ(700, plot.Font().m_logFont.lfWeight);
        // A version-2 block sets the columns; a version-1 block has no column words and leaves
        // them at their defaults.
        const bool columnsV2[7] = {false, true, false, true, true, true, false};
        for (int c = 0; c < 7; ++c)
            EXPECT_EQ(version >= 2 ? columnsV2[c] : columnsBefore[c], plot.IsColumnShown(c)) << "column " << c;
    }
}

TEST_F(ProfilePersist, ALineBlockOfVersion0StillCountsForTheKeys)
{
    // A version-5 start, then three line blocks of versions 1, 0 and 3.
    const Bytes bytes = Cat({LegacyStart(5, 0, 0, 0), LegacyItem(2020, LineBlock(1, 0, 0x01, 0, 1)),
                             LegacyItem(2020, LineBlock(0, 1, 0x02, 0, 1)),
                             LegacyItem(2020, LineBlock(3, 1, 0x03, 0, 1))});
    ASSERT_HR(S_OK, Load(profile, bytes));
    const ProfileLineSettingsMap& saved = A::Saved(P());
    // The version-0 block adds nothing but still takes key 2, so the third block lands on key 3.
    ASSERT_EQ(2u, saved.size());
    EXPECT_EQ(0x01u, saved.at(1).color);
    EXPECT_EQ(0x03u, saved.at(3).color);
}

TEST_F(ProfilePersist, AnOlderStreamThatCannotBeReadIsRefusedAndChangesNothing)
{
    // The rows: version 1809, a version of all ones, a two-byte stream, an empty stream, a stream
    // ending inside the height, and one ending before the IR identifier.
    const struct {
        const char* what;
        Bytes bytes;
    } table[] = {
        {"version 1809", Cat({LegacyStart(1809, 6000, 3000, 77), LegacyItem(2020, LineBlock(1, 0, 1, 0, 1))})},
        {"version 0xFFFFFFFF", LegacyStart(0xFFFFFFFF, 1, 1, 1)},
        {"no version", Bytes{1, 0}},
        {"nothing at all", Bytes{}},
        {"the extent cut short", Le().u32(100).u32(6000).u16(1).b},
        {"no identifier", Le().u32(100).u32(6000).u32(3000).b},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        CComPtr<IQelProfile3> p = profiletest::NewProfile();
        CQelProfile& o = profiletest::Of(p);
        A::Saved(o)[40] = ProfileLineSettings{};
        const SIZEL extent = A::Extent(o);
        // Each load fails with E_FAIL and leaves the extent, IR identifier 0 and the single held
        // key 40 as they were.
        EXPECT_HR(E_FAIL, Load(p, row.bytes));
        EXPECT_EQ(extent.cx, A::Extent(o).cx);
        EXPECT_EQ(0, o.IRIdentifier());
        EXPECT_EQ(1u, A::Saved(o).size());
    }
}

TEST_F(ProfilePersist, AnOlderBlockLongerThanTheStreamGivesTheFieldsThatAreThere)
{
    // A line block claiming 2 GiB holds its version and reversed flag, then the stream ends:
    // the colour, style and active flag are missing and keep their defaults.
    {
        // States 0x7FFFFFF0 bytes but holds only 8. The result is reversed 1 plus the defaults:
        // active 1, colour 0, style 0, key 1.
        const Bytes bytes = Cat({LegacyStart(1, 0, 0, 0), LegacyItem(2020, Le().i32(1).i32(1).b, 0x7FFFFFF0u)});
        ASSERT_HR(S_OK, Load(profile, bytes));
        const ProfileLineSettingsMap want{{1, ProfileLineSettings{1, 1, 0, 0, 1}}};
        EXPECT_EQ(want, A::Saved(P()));
    }
    // A plot block of version 2 cut after its second column flag.
    {
        CComPtr<IQelProfile3> p = profiletest::NewProfile();
        CQelProfile& o = profiletest::Of(p);
        Bytes body = PlotBlock(2);
        // Cut to 176 body bytes, the block ends at offset 180, just after the column words at 170
        // and 174. The stated 198 is the length of a whole version-2 block.
        body.resize(180 - 4);
        ASSERT_HR(S_OK, Load(p, Cat({LegacyStart(1, 0, 0, 0), LegacyItem(2019, body, 198)})));
        // Columns 0 (off) and 1 (on) come from the block; columns 2 and 3 keep their default shown
        // state.
        EXPECT_FALSE(o.Plot().IsColumnShown(0));
        EXPECT_TRUE(o.Plot().IsColumnShown(1));
        EXPECT_TRUE(o.Plot().IsColumnShown(2));  // not in the block: as it was
        EXPECT_TRUE(o.Plot().IsColumnShown(3));
        EXPECT_EQ(0x00202020u, o.Plot().GetPlotColor());
    }
}

TEST_F(ProfilePersist, AnOlderPlotBlockWithLimitsThatAreNoNumbersLeavesTheAxis)
{
    Bytes body = PlotBlock(1);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A quiet NaN written over the maximum's value at block offset 42, which is 38 bytes into the
    // body.
    std::memcpy(body.data() + 42 - 4, &nan, sizeof nan);
    ASSERT_HR(S_OK, Load(profile, Cat({LegacyStart(1, 0, 0, 0), LegacyItem(2019, body)})));
    // The axis keeps the colour-scale mode and its maximum of 40.
    EXPECT_EQ(AXIS_IRSCALE, P().Axis().Mode());
    EXPECT_EQ(40.0, P().Axis().Maximum().value);
    // The rest of the block is taken all the same.
    EXPECT_EQ(0x00202020u, P().Plot().GetPlotColor());
}

}  // namespace
