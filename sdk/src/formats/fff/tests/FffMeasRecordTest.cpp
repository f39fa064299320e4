// The measurement record's bytes: one item of every type laid out by hand in both byte
// orders and read field by field, records written by the SDK compared with bytes laid out
// by hand, and every count and offset of a record made to lie.
#include <gtest/gtest.h>

#include <bit>
#include <set>

#include "FffTestSupport.h"
#include "QelError.h"
#include "formats/fff/FffMeasRecord.h"

using namespace qelfff;
using ffftest::Bytes;

namespace {

// Fields appended in a chosen byte order; sub-records are always little-endian.
struct Fields {
    bool big = false;
    Bytes b;

    Fields& u16(std::uint16_t v)
    {
        if (big) b.insert(b.end(), {BYTE(v >> 8), BYTE(v)});
        else b.insert(b.end(), {BYTE(v), BYTE(v >> 8)});
        return *this;
    }
    Fields& i16(std::int16_t v) { return u16(static_cast<std::uint16_t>(v)); }
    Fields& u32(std::uint32_t v)
    {
        if (big) b.insert(b.end(), {BYTE(v >> 24), BYTE(v >> 16), BYTE(v >> 8), BYTE(v)});
        else b.insert(b.end(), {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)});
        return *this;
    }
    Fields& f32(float v) { return u32(std::bit_cast<std::uint32_t>(v)); }
    Fields& le16(std::uint16_t v) { b.insert(b.end(), {BYTE(v), BYTE(v >> 8)}); return *this; }
    Fields& le32(std::uint32_t v)
    {
        b.insert(b.end(), {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)});
        return *this;
    }
    Fields& text(std::u16string_view t)
    {
        for (char16_t c : t) u16(c);
        return *this;
    }
    Fields& zeros(std::size_t n)
    {
        b.insert(b.end(), n, 0);
        return *this;
    }
    // An item header: size, kind, label offset and length, sub-record offset, type, number,
    // owner type and number, value member, marker, flags (and the zero byte), three f32.
    Fields& head(std::uint16_t size, std::uint16_t kind, std::uint16_t labelOffset, std::uint16_t labelLength,
                 std::uint16_t sub, std::uint16_t type, std::uint16_t number, std::uint16_t ownerType = 0,
                 std::uint16_t ownerNumber = 0, std::uint16_t member = 0, std::int16_t marker = 0,
                 std::uint8_t flags = 0, float e = 0, float d = 0, float r = 0)
    {
        u16(size).u16(kind).u16(labelOffset).u16(labelLength).u16(sub).u16(type).u16(number);
        u16(ownerType).u16(ownerNumber).u16(member).i16(marker).u16(flags);
        return f32(e).f32(d).f32(r);
    }
    Fields& colours(std::uint16_t next, std::uint16_t index, std::uint16_t solid, std::uint32_t shape,
                    std::uint32_t text, std::uint32_t back)
    {
        return le16(1).le16(next).le16(512).le16(index).le16(solid).le16(1).le32(shape).le32(text).le32(back);
    }
};

// One item of each type, the fields chosen by hand from the layout tables, with an item of
// an unknown type among them and a polyline whose points do not follow its count at once.
Bytes HandRecord(bool big)
{
    Fields f{big, {}};
    f.u16(1).u16(12).u16(36).u16(1).zeros(4);
    // spot: size 68, label "Sp" at 36 + 4, colours at 44
    f.head(68, 256, 4, 4, 44, 1, 3, 0, 0, 0, 0, 0x01, 0.9f).i16(12).i16(-7).text(u"Sp");
    f.colours(24, 14, 1, 0x0000FF, 0x000000, 0xFFFFFF);
    // box 10, 20, 5 x 3 with a maximum marker and its own distance
    f.head(44, 256, 8, 0, 0, 2, 9, 0, 0, 0, 2, 0x82, 0, 2.5f).i16(10).i16(20).i16(5).i16(3);
    // ellipse: centre and two points
    f.head(48, 256, 12, 0, 0, 3, 1).i16(30).i16(30).i16(35).i16(30).i16(30).i16(26);
    // line 1 with a minimum marker
    f.head(44, 256, 8, 0, 0, 4, 1, 0, 0, 212, 4).i16(1).i16(2).i16(30).i16(2);
    // its cursor
    f.head(40, 512, 4, 0, 0, 5, 1, 4, 1).u32(7);
    // an isotherm above 1000 raw, colour code 3, label "Iso1"
    f.head(60, 258, 16, 8, 0, 6, 1, 0, 0, 2, 1).u16(1).u16(0).u16(3).u16(1).u32(1000).u32(1000).text(u"Iso1");
    // a difference of item 1 and the reference temperature, with colours and position
    f.head(84, 256, 12, 0, 48, 8, 1).u16(1).u16(1).u16(1).u16(7).u16(0).u16(0);
    f.colours(24, 0, 0, 0, 0, 0);
    f.le16(3).le16(0).le16(256).le16(1).le16(15).le16(16);
    // polyline: 3 points 8 bytes after the count
    f.head(56, 256, 20, 0, 0, 9, 2).u16(3).u16(8).u16(0xAAAA).u16(0xBBBB);
    f.i16(1).i16(1).i16(5).i16(5).i16(9).i16(1);
    // an item of a type the record does not define
    f.head(40, 256, 0, 0, 0, 42, 1).u32(0xDEADBEEF);
    // polygon of 3 points
    f.head(52, 256, 16, 0, 0, 10, 4).u16(3).u16(4).i16(0).i16(0).i16(4).i16(0).i16(2).i16(3);
    // the reference temperature ends the record
    f.head(0, 256, 4, 0, 0, 7, 0).f32(300.0f);
    return f.b;
}

MeasHeader Header(std::uint16_t kind, std::uint16_t type, std::uint16_t number)
{
    MeasHeader h;
    h.words[MeasHeader::W_KIND] = kind;
    h.words[MeasHeader::W_TYPE] = type;
    h.words[MeasHeader::W_NUMBER] = number;
    return h;
}

}  // namespace

TEST(FffMeasRecord, EveryItemTypeReadsTheSameFromEitherByteOrder)
{
    for (const bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        MeasRecord r;
        ASSERT_EQ(0, ParseMeasRecord(HandRecord(big), r));
        EXPECT_EQ(1, r.pixelFormat);
        ASSERT_EQ(10u, r.items.size());  // the unknown type is passed over
        std::vector<std::uint16_t> types;
        for (const MeasItem& m : r.items) types.push_back(m.Type());
        EXPECT_EQ((std::vector<std::uint16_t>{1, 2, 3, 4, 5, 6, 8, 9, 10, 7}), types);

        const MeasItem& spot = r.items[0];
        EXPECT_EQ(3, spot.header.Number());
        EXPECT_EQ(0x01, spot.header.Flags());
        EXPECT_FLOAT_EQ(0.9f, spot.header.Value(MeasHeader::D_EMISSIVITY));
        EXPECT_EQ((std::vector<std::int16_t>{12, -7}), spot.coords);
        EXPECT_EQ(u"Sp", spot.label);
        ASSERT_TRUE(spot.colours);
        EXPECT_EQ((MeasColours{512, 14, 1, 1, 0x0000FF, 0, 0xFFFFFF}), *spot.colours);
        EXPECT_FALSE(spot.position);

        const MeasItem& box = r.items[1];
        EXPECT_EQ((std::vector<std::int16_t>{10, 20, 5, 3}), box.coords);
        EXPECT_EQ(0x82, box.header.Flags());
        EXPECT_EQ(2, box.header.Marker());
        EXPECT_FLOAT_EQ(2.5f, box.header.Value(MeasHeader::D_DISTANCE));
        EXPECT_TRUE(box.label.empty());
        EXPECT_FALSE(box.colours);

        EXPECT_EQ((std::vector<std::int16_t>{30, 30, 35, 30, 30, 26}), r.items[2].coords);
        EXPECT_EQ((std::vector<std::int16_t>{1, 2, 30, 2}), r.items[3].coords);
        EXPECT_EQ(212, r.items[3].header.words[MeasHeader::W_VALUE_MEMBER]);

        const MeasItem& cursor = r.items[4];
        EXPECT_EQ(512, cursor.header.words[MeasHeader::W_KIND]);
        EXPECT_EQ(4, cursor.header.words[MeasHeader::W_OWNER_TYPE]);
        EXPECT_EQ(1, cursor.header.words[MeasHeader::W_OWNER_NUMBER]);
        EXPECT_EQ(7u, cursor.value);

        const MeasItem& iso = r.items[5];
        EXPECT_EQ((MeasIsotherm{1, 0, 3, 1, 1000, 1000}), iso.iso);
        EXPECT_EQ(u"Iso1", iso.label);

        const MeasItem& diff = r.items[6];
        EXPECT_EQ((MeasOperand{1, 1, 1}), diff.operands[0]);
        EXPECT_EQ((MeasOperand{7, 0, 0}), diff.operands[1]);
        ASSERT_TRUE(diff.colours && diff.position);
        EXPECT_EQ(0, diff.colours->index);
        EXPECT_EQ((MeasPosition{256, 1, 15, 16}), *diff.position);

        EXPECT_EQ((std::vector<MeasPoint>{{1, 1}, {5, 5}, {9, 1}}), r.items[7].points);
        EXPECT_EQ((std::vector<MeasPoint>{{0, 0}, {4, 0}, {2, 3}}), r.items[8].points);
        EXPECT_FLOAT_EQ(300.0f, std::bit_cast<float>(r.items[9].value));

        // Both orders give the very same items.
        MeasRecord other;
        ASSERT_EQ(0, ParseMeasRecord(HandRecord(!big), other));
        EXPECT_TRUE(r == other);
    }
}

TEST(FffMeasRecord, WrittenBytesFollowTheLayoutInEitherOrder)
{
    MeasRecord rec;
    MeasItem spot;
    spot.header = Header(256, 1, 2);
    spot.header.SetFlags(MEASFLAG_REFLTEMP);
    spot.header.SetValue(MeasHeader::D_REFLTEMP, 290.0f);
    spot.coords = {5, 6};
    spot.label = u"abc";  // 6 bytes, padded to 8
    spot.colours = MeasColours{512, 19, 1, 1, 0x123456, 0x000001, 0x00FFFF};
    MeasItem poly;
    poly.header = Header(256, 9, 1);
    poly.points = {{1, 2}, {3, 4}};
    MeasItem diff;
    diff.header = Header(256, 8, 1);
    diff.operands = {MeasOperand{1, 1, 1}, MeasOperand{9, 2, 4}};
    diff.colours = MeasColours{};
    diff.position = MeasPosition{256, 0, 7, 8};
    MeasItem iso;
    iso.header = Header(258, 6, 1);
    iso.iso = MeasIsotherm{2, 1, 4, 1, 900, 800};
    iso.label = u"I";
    MeasItem ref;
    ref.header = Header(256, 7, 0);
    ref.value = std::bit_cast<std::uint32_t>(295.5f);
    rec.items = {spot, poly, diff, iso, ref};

    for (const bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        Fields f{big, {}};
        f.u16(1).u16(12).u16(36).u16(1).zeros(4);
        f.head(72, 256, 4, 6, 48, 1, 2, 0, 0, 0, 0, 0x04, 0, 0, 290.0f).i16(5).i16(6).text(u"abc").zeros(2);
        f.colours(24, 19, 1, 0x123456, 0x000001, 0x00FFFF);
        f.head(48, 256, 12, 0, 0, 9, 1).u16(2).u16(4).i16(1).i16(2).i16(3).i16(4);
        f.head(84, 256, 12, 0, 48, 8, 1).u16(1).u16(1).u16(1).u16(9).u16(2).u16(4);
        f.colours(24, 0, 0, 0, 0, 0).le16(3).le16(0).le16(256).le16(0).le16(7).le16(8);
        f.head(56, 258, 16, 2, 0, 6, 1).u16(2).u16(1).u16(4).u16(1).u32(900).u32(800).text(u"I").zeros(2);
        f.head(0, 256, 4, 0, 0, 7, 0).f32(295.5f);
        std::vector<BYTE> out;
        ASSERT_EQ(0, BuildMeasRecord(rec, big ? qel::Endian::Big : qel::Endian::Little, out));
        EXPECT_BYTES(f.b, out);
        MeasRecord back;
        ASSERT_EQ(0, ParseMeasRecord(out, back));
        ASSERT_EQ(rec.items.size(), back.items.size());
        EXPECT_EQ(spot.coords, back.items[0].coords);
        EXPECT_EQ(spot.label, back.items[0].label);
        EXPECT_EQ(spot.colours, back.items[0].colours);
        EXPECT_EQ(poly.points, back.items[1].points);
        EXPECT_EQ(diff.operands, back.items[2].operands);
        EXPECT_EQ(diff.position, back.items[2].position);
        EXPECT_EQ(iso.iso, back.items[3].iso);
        EXPECT_EQ(ref.value, back.items[4].value);
    }
}

TEST(FffMeasRecord, ItemsBeyondTheirSixteenBitSizesAreRefused)
{
    MeasRecord rec;
    MeasItem poly;
    poly.header = Header(256, 10, 1);
    // (65535 - 36 - 4) / 4 points fill an item exactly; one more does not fit.
    poly.points.resize((kMeasMaxItemSize - 40) / 4);
    rec.items = {poly};
    std::vector<BYTE> out;
    EXPECT_EQ(0, BuildMeasRecord(rec, qel::Endian::Little, out));
    EXPECT_EQ(kMeasMaxItemSize - 3 + kMeasBlockHeaderSize, out.size());
    rec.items[0].points.emplace_back();
    out = {1, 2, 3};
    EXPECT_EQ(QERR_NO_MEMORY, BuildMeasRecord(rec, qel::Endian::Little, out));
    EXPECT_EQ((std::vector<BYTE>{1, 2, 3}), out);
    MeasItem spot;
    spot.header = Header(256, 1, 1);
    spot.coords = {0, 0};
    spot.label.assign(40000, u'x');
    rec.items = {spot};
    EXPECT_EQ(QERR_NO_MEMORY, BuildMeasRecord(rec, qel::Endian::Little, out));
}

// Every count, size and offset of the hand-made record set to a value that lies; each is
// refused with 4 and the output left alone.
TEST(FffMeasRecord, LyingCountsAndOffsetsAreRefused)
{
    // Item starts in HandRecord: spot 12, box 80, ellipse 124, line 172, cursor 216,
    // isotherm 256, difference 316, polyline 400, unknown 456, polygon 496, reference 548.
    struct Case {
        const char* what;
        std::size_t at;
        std::uint16_t value;
    };
    const Case cases[] = {
        {"first item inside the block header", 2, 4},
        {"first item past the block", 2, 700},
        {"an item smaller than its header", 12, 20},
        {"an item size of 1", 80, 1},
        {"an item past the block", 124, 600},
        {"a label past its item", 12 + 4, 40},
        {"a label longer than its item", 12 + 6, 200},
        {"the first sub-record inside the header", 12 + 8, 8},
        {"the first sub-record past its item", 12 + 8, 68},
        {"a sub-record that does not fit its item", 12 + 8, 54},
        {"a sub-record chain that stands still", 316 + 48 + 2, 0x0002},
        {"a sub-record chain past its item", 316 + 48 + 2, 40},
        {"a position that does not fit its item", 316, 82},
        {"polyline points past the item", 400 + 36 + 2, 12},
        {"polyline points inside the count", 400 + 36 + 2, 2},
        {"more polyline points than the item holds", 400 + 36, 4},
        {"polygon count of 65535", 496 + 36, 0xFFFF},
        {"an isotherm too short for its data", 256, 44},
        {"a difference too short for its operands", 316, 40},
    };
    const Bytes good = HandRecord(false);
    MeasRecord sentinel;
    sentinel.pixelFormat = 77;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bad = good;
        ffftest::PutU16(bad, c.at, c.value);
        MeasRecord r = sentinel;
        EXPECT_EQ(QERR_FAILED, ParseMeasRecord(bad, r));
        EXPECT_EQ(77, r.pixelFormat);
        // The same lie in a big-endian record.
        Bytes badBig = HandRecord(true);
        if (c.at >= 12 && (c.at < 316 + 48 || c.at >= 316 + 84)) ffftest::PutU16(badBig, c.at, c.value, true);
        else if (c.at < 12) ffftest::PutU16(badBig, c.at, c.value, true);
        else ffftest::PutU16(badBig, c.at, c.value);  // sub-records are little-endian in both
        EXPECT_EQ(QERR_FAILED, ParseMeasRecord(badBig, r));
    }
    // A prefix that ends where an item ends is a shorter record; every other one is refused.
    const std::set<std::size_t> ends = {12, 80, 124, 172, 216, 256, 316, 400, 456, 496, 548};
    for (std::size_t n = 0; n < good.size(); ++n) {
        MeasRecord r;
        const LONG result = ParseMeasRecord(std::span<const BYTE>(good.data(), n), r);
        EXPECT_EQ(ends.count(n) ? QERR_OK : QERR_FAILED, result) << n;
    }
}
