// The bounded reader and the writer: byte order, bounds that cannot overflow, failures
// that leave everything as it was and stick, and sub-readers that end where their
// record ends.
#include <cstring>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "bytes/ByteCursor.h"
#include "testing/support.h"

using qel::ByteReader;
using qel::ByteWriter;
using qel::Endian;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The last byte has its top bit set, so the 8-byte cases also show that the top byte arrives
// unchanged, without sign extension.
const Bytes kEight = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x88};
// The largest size, used to check that bounds tests do not wrap round.
constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();

}  // namespace

TEST(ByteReader, ReadsEachWidthInEitherByteOrder)
{
    struct Case {
        int width;
        Endian endian;
        std::uint64_t expected;
    };
    // Each expectation is the first width bytes of kEight: for example, 2 bytes Little give 0x0201
    // and 2 bytes Big give 0x0102.
    const Case cases[] = {
        {1, Endian::Little, 0x01},
        {1, Endian::Big, 0x01},
        {2, Endian::Little, 0x0201},
        {2, Endian::Big, 0x0102},
        {4, Endian::Little, 0x04030201},
        {4, Endian::Big, 0x01020304},
        {8, Endian::Little, 0x8807060504030201},
        {8, Endian::Big, 0x0102030405060788},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + (c.endian == Endian::Little ? " little" : " big"));
        // A fresh reader per case, so every read starts at offset 0 and must end at offset width.
        ByteReader r(kEight, c.endian);
        std::uint64_t got = 0;
        switch (c.width) {
        case 1: got = r.u8(); break;
        case 2: got = r.u16(); break;
        case 4: got = r.u32(); break;
        default: got = r.u64(); break;
        }
        EXPECT_EQ(c.expected, got);
        EXPECT_EQ(static_cast<std::size_t>(c.width), r.offset());
        EXPECT_TRUE(r.ok());
    }
}

TEST(ByteReader, SignedAndFloatingValues)
{
    // The reader below is built with no byte order and must read these little-endian values
    // correctly.
    const Bytes b = {
        0xFE,                    // i8 -2
        0xFE, 0xFF,              // i16 -2
        0xFE, 0xFF, 0xFF, 0xFF,  // i32 -2
        0x00, 0x00, 0x80, 0x3F,  // f32 1.0
        0, 0, 0, 0, 0, 0, 0xF0, 0xBF,  // f64 -1.0
        0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // i64 -2
    };
    ByteReader r(b);
    EXPECT_EQ(-2, r.i8());
    EXPECT_EQ(-2, r.i16());
    EXPECT_EQ(-2, r.i32());
    EXPECT_EQ(1.0f, r.f32());
    EXPECT_EQ(-1.0, r.f64());
    EXPECT_EQ(-2, r.i64());
    EXPECT_TRUE(r.ok());
    // The reads cover all 27 bytes exactly, so nothing is left over.
    EXPECT_EQ(0u, r.remaining());
}

TEST(ByteReader, AFailedReadMovesNothingWritesNothingAndSticks)
{
    const Bytes three(kEight.begin(), kEight.begin() + 3);
    ByteReader r(three);
    EXPECT_EQ(0x01u, r.u8());
    EXPECT_EQ(0u, r.u32());  // 4 wanted, 2 left
    EXPECT_TRUE(r.failed());
    // The failed u32 left the offset after the first byte.
    EXPECT_EQ(1u, r.offset());
    std::uint8_t out[4];
    std::memset(out, 0xEE, sizeof out);
    EXPECT_FALSE(r.copy(out, 1));  // would fit, but the failure sticks
    EXPECT_EQ(0xEE, out[0]);
    EXPECT_EQ(0u, r.u8());
    EXPECT_TRUE(r.bytes(1).empty());
    // Once failed, even a zero-length skip fails and has(0) is false.
    EXPECT_FALSE(r.skip(0));
    EXPECT_FALSE(r.has(0));
    EXPECT_EQ(1u, r.offset());
}

TEST(ByteReader, EveryKindOfReadFailsAtTheEndAlike)
{
    struct Case {
        const char* name;
        std::function<void(ByteReader&)> read;
    };
    std::uint8_t sink[16];
    // The reader is left with one byte, and each read asks for more. seek(3) is past the size of
    // 2, and fixedWideString(1) and wideChars(1) each need 2 bytes.
    const Case cases[] = {
        {"u16", [](ByteReader& r) { (void)r.u16(); }},
        {"u32", [](ByteReader& r) { (void)r.u32(); }},
        {"u64", [](ByteReader& r) { (void)r.u64(); }},
        {"f32", [](ByteReader& r) { (void)r.f32(); }},
        {"f64", [](ByteReader& r) { (void)r.f64(); }},
        {"bytes", [](ByteReader& r) { (void)r.bytes(2); }},
        {"copy", [&](ByteReader& r) { (void)r.copy(sink, 2); }},
        {"skip", [](ByteReader& r) { (void)r.skip(2); }},
        {"seek", [](ByteReader& r) { (void)r.seek(3); }},
        {"sub", [](ByteReader& r) { (void)r.sub(2); }},
        {"fixedString", [](ByteReader& r) { (void)r.fixedString(2); }},
        {"fixedWideString", [](ByteReader& r) { (void)r.fixedWideString(1); }},
        {"wideChars", [](ByteReader& r) { (void)r.wideChars(1); }},
    };
    const Bytes two = {0x41, 0x00};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteReader r(two);
        r.u8();
        c.read(r);
        EXPECT_TRUE(r.failed());
        // No kind of read moves the offset when it fails.
        EXPECT_EQ(1u, r.offset());
    }
}

TEST(ByteReader, BoundsTestsDoNotOverflow)
{
    // After u16 the offset is 2 and 6 bytes remain. Each failing call works on a copy, so r itself
    // stays usable.
    ByteReader r(kEight);
    r.u16();
    EXPECT_FALSE(ByteReader(r).skip(kMax));
    EXPECT_FALSE(ByteReader(r).skip(kMax - 1));
    EXPECT_TRUE(ByteReader(r).bytes(kMax).empty());
    EXPECT_TRUE(ByteReader(r).sub(kMax).failed());
    // kMax / 2 + 1 units would be just over kMax bytes and wrap round to a small size if
    // multiplied.
    EXPECT_TRUE(ByteReader(r).fixedWideString(kMax / 2 + 1).empty());
    EXPECT_TRUE(ByteReader(r).wideChars(kMax / 2 + 1).empty());
    EXPECT_TRUE(r.at(kMax, 2).failed());
    // n is larger than size - offset, which is 6, without offset + n ever being formed.
    EXPECT_TRUE(r.at(2, kMax).failed());
    EXPECT_TRUE(r.at(kMax, kMax).failed());
    EXPECT_TRUE(r.at(8, 1).failed());
    // An empty range at the very end is a valid range.
    EXPECT_TRUE(r.at(8, 0).ok());
    // Seeking to 8 lands at the end position and is allowed; 9 is past it.
    EXPECT_TRUE(ByteReader(r).seek(8));
    EXPECT_FALSE(ByteReader(r).seek(9));
    EXPECT_FALSE(ByteReader(r).seek(kMax));
    // at() never fails the reader it is called on, and the failures above fell on copies.
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(2u, r.offset());
}

TEST(ByteReader, ASubReaderEndsWhereItsRecordEnds)
{
    ByteReader outer(kEight);
    outer.u8();
    // The record covers bytes 02 03 04; the outer reader moves from 1 to 4.
    ByteReader inner = outer.sub(3);
    EXPECT_EQ(4u, outer.offset());  // the record is consumed from the outer reader
    EXPECT_EQ(3u, inner.size());
    // Little order gives 0x0302, which leaves one byte in the record.
    EXPECT_EQ(0x0302u, inner.u16());
    EXPECT_EQ(0u, inner.u16());  // would run into the neighbour's bytes
    EXPECT_TRUE(inner.failed());
    EXPECT_TRUE(outer.ok());  // the record's failure is its own
    EXPECT_EQ(0x05u, outer.u8());

    // The outer reader is at 5 with 3 bytes left; a failed sub fails the outer reader but does not
    // move it.
    ByteReader tooLong = outer.sub(4);  // 3 left
    EXPECT_TRUE(tooLong.failed());
    EXPECT_EQ(0u, tooLong.size());
    EXPECT_TRUE(outer.failed());
    EXPECT_EQ(5u, outer.offset());
}

TEST(ByteReader, AtReadsARangeWithoutMovingTheReader)
{
    ByteReader r(kEight, Endian::Big);
    // The range is bytes 03 04 05 06 read Big, which gives 0x03040506.
    ByteReader part = r.at(2, 4);
    EXPECT_EQ(0u, r.offset());
    EXPECT_EQ(Endian::Big, part.endian());
    EXPECT_EQ(0x03040506u, part.u32());
    EXPECT_EQ(0u, part.remaining());
}

TEST(ByteReader, FixedFieldsEndAtTheirFirstZeroAndAreConsumedWhole)
{
    // Each fixed field is consumed whole: the 'x' after the zero and the 'h' unit are skipped.
    // wideChars keeps the lone 0xD83D unit as it is.
    const Bytes b = {
        'a', 'b', 0, 'x',      // 4-byte field "ab"
        'c', 'd', 'e', 'f',    // 4-byte field without a 0
        'g', 0, 0, 0, 'h', 0,  // 3-unit wide field "g"
        'i', 0, 'j', 0,        // 2-unit wide field without a 0
        0xB0, 0x00, 0x3D, 0xD8,  // wide characters U+00B0, U+D83D
    };
    ByteReader r(b);
    EXPECT_EQ("ab", r.fixedString(4));
    EXPECT_EQ("cdef", r.fixedString(4));
    EXPECT_EQ(u"g", r.fixedWideString(3));
    EXPECT_EQ(u"ij", r.fixedWideString(2));
    EXPECT_EQ(std::u16string(u"\u00B0") + char16_t(0xD83D), r.wideChars(2));
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(0u, r.remaining());
}

TEST(ByteWriter, WritesEachWidthInEitherByteOrder)
{
    ByteWriter le;
    le.u8(0x01);
    le.u16(0x0302);
    le.u32(0x07060504);
    le.u64(0x0F0E0D0C0B0A0908);
    le.i16(-2);
    // i16(-2) writes FE FF, the low byte first.
    EXPECT_BYTES((Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0xFE, 0xFF}), le.data());

    ByteWriter be(Endian::Big);
    be.u16(0x0102);
    be.u32(0x03040506);
    be.u64(0x0708090A0B0C0D0E);
    be.f32(1.0f);
    // 1.0f is the word 0x3F800000, which Big writes as 3F 80 00 00.
    EXPECT_BYTES((Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0x3F, 0x80, 0, 0}), be.data());
}

TEST(ByteWriter, FixedFieldsAreCutAndPadded)
{
    ByteWriter w;
    w.fixedString("abcdef", 4);   // cut to 3 and a 0
    w.fixedString("a", 3);        // padded
    w.fixedString("ignored", 0);  // no field
    // Two units allow one character: 'x' and a zero unit make 4 bytes. The empty text in one unit
    // gives 2 zero bytes.
    w.fixedWideString(u"xyz", 2);
    w.fixedWideString(u"", 1);
    w.wideChars(u"\u00B0");
    w.zeros(2);
    // The total is 4 + 3 + 4 + 2 + 2 + 2 = 17 bytes.
    EXPECT_BYTES((Bytes{'a', 'b', 'c', 0, 'a', 0, 0, 'x', 0, 0, 0, 0, 0, 0xB0, 0, 0, 0}), w.data());
}

TEST(ByteWriter, PatchOverwritesAWordWrittenBefore)
{
    ByteWriter w;
    w.u32(0);
    w.u16(0x2211);
    w.patchU32(0, 0xDDCCBBAA);
    // Only 3 bytes remain from offset 3 of the 6 written, so the write is skipped.
    w.patchU32(3, 1);  // only 3 bytes from there: left alone
    EXPECT_BYTES((Bytes{0xAA, 0xBB, 0xCC, 0xDD, 0x11, 0x22}), w.data());
    ByteWriter be(Endian::Big);
    be.u32(0);
    be.patchU32(0, 0x01020304);
    EXPECT_BYTES((Bytes{1, 2, 3, 4}), be.take());
}

TEST(ByteCursor, WhatTheWriterWritesTheReaderReads)
{
    for (const Endian e : {Endian::Little, Endian::Big}) {
        ByteWriter w(e);
        w.i32(-123456);
        w.f64(3.25);
        // Five characters and three zero units fill 16 bytes; the reader stops at the first zero
        // but consumes all 16.
        w.fixedWideString(u"Halle", 8);
        w.i64(-9);
        const Bytes b = w.take();
        ByteReader r(b, e);
        EXPECT_EQ(-123456, r.i32());
        EXPECT_EQ(3.25, r.f64());
        EXPECT_EQ(u"Halle", r.fixedWideString(8));
        EXPECT_EQ(-9, r.i64());
        EXPECT_EQ(0u, r.remaining());
        EXPECT_TRUE(r.ok());
    }
}
