/*
 * Checks the byte codecs of AnaDataRecord.h against hand-written bytes: the 1640-byte record, the
 * 28-byte stream header, the 16-byte record head, the frequency-table block and the IR-values
 * stream. Encoding is compared byte for byte, and decoding must give the same values back, so a
 * field moved to the wrong offset fails both ways. Further cases cover the label's 64-unit field,
 * short or mislabelled input, and counts that claim more than the bytes hold.
 */
#include <gtest/gtest.h>

#include "anadata/AnaDataRecord.h"
#include "anadata/tests/HandBytes.h"
#include "testing/support.h"

using namespace qel::anadata;
using anadatatest::HandBytes;

namespace {

// Every field holds a value of its own, so that a field written at the wrong offset shows.
AnaDataRecord FullRecord()
{
    AnaDataRecord r;
    r.id = 0x11223344;
    r.number = 7;
    r.type = 64;
    r.label = u"Li7 \u00e9";
    r.anyOverride = 1;
    r.emissivity = 0.95f;
    r.emissivityOverride = 1;
    r.reflectedTemp = 20.5f;
    r.reflectedTempOverride = 1;
    r.distance = 2.25f;
    r.distanceOverride = 1;
    r.unitCode = 0x102;
    r.distanceUnit = 1;
    r.cursorShown = 1;
    r.cursorValue = {-12.375, 5, 77};
    r.cursorIndex = 17;
    r.cursorPoint = {-5, 6};
    r.bounds = {1, 2, 300, 200};
    r.colors.shapeColor = 0x00FF00;
    r.colors.labelVisible = 0;
    for (std::size_t i = 0; i < r.values.size(); ++i)
        r.values[i] = {1.5 * static_cast<double>(i) - 3.0, static_cast<std::int32_t>(i % 6), static_cast<std::int32_t>(100 + i)};
    r.selected = 1;
    r.labelMember = 0x2;
    r.offeredMembers = 0xF401DC;
    r.formulaValid = 1;
    // The cast wraps i × 7 to a byte: index 37 gives 259, stored as 3.
    for (std::size_t i = 0; i < r.formulaBlock.size(); ++i) r.formulaBlock[i] = static_cast<std::uint8_t>(i * 7);
    return r;
}

HandBytes FullRecordBytes()
{
    HandBytes h(1640);
    // Bytes 0 to 15 hold the size word, id, number and type; the label fills 64 UTF-16 units, from
    // byte 16 to byte 143.
    h.u32(0, 1640).i32(4, 0x11223344).i32(8, 7).i32(12, 64).wide(16, u"Li7 \u00e9");
    h.i32(144, 1).f32(148, 0.95f).i32(152, 1).f32(156, 20.5f).i32(160, 1);
    // The word at 164 and the bytes from 176 to 203 belong to no field set here, so they stay zero
    // on both sides.
    h.f32(168, 2.25f).i32(172, 1);
    h.i32(204, 0x102).i32(208, 1).i32(212, 1);
    h.f64(216, -12.375).i32(224, 5).i32(228, 77).i32(232, 17).i32(236, -5).i32(240, 6);
    h.i32(244, 1).i32(248, 2).i32(252, 300).i32(256, 200);
    // FullRecord sets only shapeColor and labelVisible; the other six words are the colour
    // defaults an AnaDataRecord starts with.
    const std::uint32_t colors[8] = {1, 0x00FF00, 0xE1FFFF, 0, 1, 1, 1, 0};
    for (int i = 0; i < 8; ++i) h.u32(260 + 4 * i, colors[i]);
    // Value i sits at 296 + 16i: i = 2 gives 0.0, state 2 and word 102 at 328, 336 and 340.
    for (int i = 0; i < 9; ++i)
        h.f64(296 + 16 * i, 1.5 * i - 3.0).i32(304 + 16 * i, i % 6).i32(308 + 16 * i, 100 + i);
    h.i32(440, 1).u32(444, 0x2).u32(448, 0xF401DC).i32(452, 1);
    // The formula block runs from 456 to the end of the record, since 456 + 1184 = 1640.
    for (std::size_t i = 0; i < 1184; ++i) h.b[456 + i] = static_cast<std::uint8_t>(i * 7);
    return h;
}

}  // namespace

TEST(AnaDataRecord, EncodesEveryFieldAtItsOffset)
{
    const auto bytes = EncodeRecord(FullRecord());
    EXPECT_BYTES(FullRecordBytes().b, bytes);
}

TEST(AnaDataRecord, DecodesHandWrittenBytes)
{
    AnaDataRecord r;
    ASSERT_TRUE(DecodeRecord(FullRecordBytes().b, r));
    EXPECT_EQ(FullRecord(), r);
}

// What the line tool writes for a polyline whose cursor stands on path pixel 10, (9, 1):
// the flag, the value under the cursor as {f64, state, word}, the index and the pixel.
TEST(AnaDataRecord, LineCursorCarriesTheValueUnderIt)
{
    HandBytes h;
    h.minimalRecord(0, 0x0BADF00D, 2, u"Li2").i32(12, 128);
    h.i32(212, 1).f64(216, 31.25).i32(224, 2).i32(228, 0).i32(232, 10).i32(236, 9).i32(240, 1);
    AnaDataRecord r;
    ASSERT_TRUE(DecodeRecord(h.b, r));
    EXPECT_EQ(1, r.cursorShown);
    EXPECT_EQ((AnaDataValue{31.25, 2, 0}), r.cursorValue);
    EXPECT_EQ(10, r.cursorIndex);
    EXPECT_EQ((std::array<std::int32_t, 2>{9, 1}), r.cursorPoint);
    EXPECT_EQ((std::array<std::int32_t, 4>{0, 0, 0, 0}), r.bounds) << "the cursor bytes end at 243";
    // Encoding the decoded record gives back the same bytes, including every zero.
    EXPECT_BYTES(h.b, EncodeRecord(r));
}

TEST(AnaDataRecord, DefaultRecordCarriesDefaultColours)
{
    HandBytes h;
    h.minimalRecord(0, 0, 0, u"");
    // A default-constructed record must encode to exactly what minimalRecord writes for id 0,
    // number 0 and an empty label, colours included.
    EXPECT_BYTES(h.b, EncodeRecord(AnaDataRecord{}));
}

// A label fills at most 63 units: the terminator always fits, and a label of any length
// leaves the fields after it alone.
TEST(AnaDataRecord, LongLabelsAreCutBeforeTheTerminator)
{
    for (std::size_t length : {62u, 63u, 64u, 65u, 900u}) {
        SCOPED_TRACE(length);
        AnaDataRecord r;
        r.label.assign(length, u'A');
        r.anyOverride = 0x5A5A5A5A;
        const auto bytes = EncodeRecord(r);
        // For 900 units, 63 are written to bytes 16 to 141 and unit 63 (bytes 142 and 143) stays
        // zero; the pattern at 144 shows that nothing ran over.
        const std::size_t kept = std::min<std::size_t>(length, 63);
        HandBytes h;
        h.minimalRecord(0, 0, 0, std::u16string(kept, u'A')).u32(144, 0x5A5A5A5A);
        EXPECT_BYTES(h.b, bytes);

        AnaDataRecord back;
        ASSERT_TRUE(DecodeRecord(bytes, back));
        // Decoding stops at that zero unit, so the label comes back as the kept part.
        EXPECT_EQ(std::u16string(kept, u'A'), back.label);
    }
}

TEST(AnaDataRecord, CutNeverSplitsASurrogatePair)
{
    AnaDataRecord r;
    r.label = std::u16string(62, u'A') + u"\U0001F600" + u"B";  // the pair takes units 62 and 63
    HandBytes h;
    // Keeping 63 units would end on the pair's high half alone, so the whole pair is dropped and
    // only the 62 'A's remain; the 'B' after the pair is lost too.
    h.minimalRecord(0, 0, 0, std::u16string(62, u'A'));
    EXPECT_BYTES(h.b, EncodeRecord(r));
}

TEST(AnaDataRecord, UnterminatedLabelFieldReadsAllSixtyFourUnits)
{
    HandBytes h;
    // 64 'B's fill the field to byte 143 with no zero unit; decoding stops at the field's end
    // instead of reading on into anyOverride at 144.
    h.minimalRecord(0, 3, 1, std::u16string(64, u'B')).u32(144, 9);
    AnaDataRecord r;
    ASSERT_TRUE(DecodeRecord(h.b, r));
    EXPECT_EQ(std::u16string(64, u'B'), r.label);
    EXPECT_EQ(9, r.anyOverride);
}

TEST(AnaDataRecord, RefusesShortOrMislabelledRecords)
{
    HandBytes good;
    good.minimalRecord(0, 1, 1, u"Sp1");
    AnaDataRecord r;
    r.id = 42;
    // 1639 bytes is one short of a record.
    EXPECT_FALSE(DecodeRecord(std::span(good.b).first(1639), r));
    EXPECT_FALSE(DecodeRecord({}, r));
    HandBytes wrongSize = good;
    // 1656 is the slot size, head included; the size word must name the record's own 1640 bytes.
    wrongSize.u32(0, 1656);
    EXPECT_FALSE(DecodeRecord(wrongSize.b, r));
    EXPECT_EQ(42, r.id) << "a refused record leaves the output alone";
}

TEST(AnaDataStreamHeader, HeaderAndHeadBytes)
{
    HandBytes h;
    h.header(16588, 1640, 3, 28, 3340);
    // From offset 0 the header holds a zero word, total size, head size 16, data size, count,
    // first offset and last offset; 3340 is the third slot, 28 + 2 × 1656.
    EXPECT_BYTES(h.b, EncodeHeader({0, 16588, 16, 1640, 3, 28, 3340}));
    StreamHeader back;
    ASSERT_TRUE(DecodeHeader(h.b, back));
    EXPECT_EQ((StreamHeader{0, 16588, 16, 1640, 3, 28, 3340}), back);
    EXPECT_FALSE(DecodeHeader(std::span(h.b).first(27), back));

    HandBytes head;
    // A head holds id, predecessor, successor and its own offset: 1684 is the second slot, 28 +
    // 1656, between 28 and 3340.
    head.u32(0, 77).u32(4, 28).u32(8, 3340).u32(12, 1684);
    const auto encoded = EncodeHead({77, 28, 3340, 1684});
    EXPECT_BYTES(head.b, encoded);
    RecordHead rh;
    EXPECT_FALSE(DecodeHead(std::span(head.b).first(15), rh));
}

TEST(FreqTableBlock, ClassCapacityComesFromTheBytesPresent)
{
    struct Case {
        std::size_t size;
        std::uint32_t stated;
        std::uint32_t capacity;
    };
    // The block is 84 bytes plus 4 per class, with the stated count at 60 and 0 taken as one
    // class; the capacity is that count when the bytes suffice and 0 otherwise. For example, 100
    // bytes hold (100 − 84) / 4 = 4 classes, so a count of 5 fails, while 104 bytes with a count
    // of 4 still give 4, not 5.
    const Case cases[] = {
        {84, 0, 0},        // 0 counts as one class, which needs 88 bytes
        {88, 0, 1},        {88, 1, 1},   {100, 4, 4}, {104, 4, 4},
        {100, 5, 0},       // one class more than the block holds
        {100, 0xFFFFFFFF, 0},
        {83, 0, 0},        // shorter than the fixed part
        {60, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes, n = " << c.stated);
        HandBytes h(c.size);
        // A 60-byte block has no room for a word at 60 to write the count into.
        if (c.size >= 64) h.u32(60, c.stated);
        EXPECT_EQ(c.capacity, FreqTableClassCapacity(h.b));
        FreqTableBlock b;
        // Decoding succeeds exactly when the capacity is non-zero, and it then holds that many
        // classes.
        EXPECT_EQ(c.capacity != 0, DecodeFreqTable(h.b, b));
        if (c.capacity) {
            EXPECT_EQ(c.capacity, b.classes.size());
        }
    }
}

TEST(FreqTableBlock, FieldOffsets)
{
    FreqTableBlock b;
    b.dataSize = 92;
    b.lower = -10.0;
    b.upper = 50.0;
    b.rangeMode = 1;
    b.thresholdMode = 2;
    b.threshold1 = 20.0;
    b.threshold2 = 30.0;
    b.below = 1;
    b.band = 2;
    b.above = 3;
    b.classCount = 2;
    b.largestClass = 4;
    b.belowRange = 5;
    b.aboveRange = 6;
    b.counted = 7;
    b.classes = {8, 9};
    HandBytes h;
    h.u32(0, 92).u32(4, 100).f64(8, -10.0).f64(16, 50.0).i32(24, 1).i32(28, 2).f64(32, 20.0).f64(40, 30.0);
    // The classes start at 80, so two classes fill 80 to 87.
    h.u32(48, 1).u32(52, 2).u32(56, 3).u32(60, 2).u32(64, 4).u32(68, 5).u32(72, 6).u32(76, 7).u32(80, 8).u32(84, 9);
    h.grow(92);  // 84 + 4 x n: the block ends with one unused word
    EXPECT_BYTES(h.b, EncodeFreqTable(b));
    FreqTableBlock back;
    ASSERT_TRUE(DecodeFreqTable(h.b, back));
    EXPECT_EQ(b, back);
}

TEST(IrValuesStream, Layout)
{
    HandBytes empty;
    // The stream opens with the stream header's words at 4 (size), 16 (count), 20 (first) and 24
    // (last). Its one record holds a value count at 28, 16 bytes per value from 32 and a closing
    // zero word, so no values give 32 + 4 = 36 bytes.
    empty.u32(4, 36).u32(28, 0).u32(32, 0);
    EXPECT_BYTES(empty.b, EncodeIrValues({}));

    const AnaDataValue values[] = {{21.5, 2, 0}, {-3.25, 1, 9}};
    HandBytes two;
    // Two values give 32 + 2 × 16 + 4 = 68 bytes, and the header names one record, with first and
    // last both at 28.
    two.u32(4, 68).u32(16, 1).u32(20, 28).u32(24, 28).u32(28, 2);
    two.f64(32, 21.5).i32(40, 2).i32(44, 0).f64(48, -3.25).i32(56, 1).i32(60, 9).u32(64, 0);
    EXPECT_BYTES(two.b, EncodeIrValues(values));

    std::vector<AnaDataValue> back;
    ASSERT_TRUE(DecodeIrValues(two.b, back));
    ASSERT_EQ(2u, back.size());
    EXPECT_EQ(values[1], back[1]);

    HandBytes lying = two;
    // A count of 3 needs 84 bytes where only 68 are present.
    lying.u32(28, 3);
    EXPECT_FALSE(DecodeIrValues(lying.b, back));
    // 0x10000000 values of 16 bytes each come to 2^32 bytes, one past what a 32-bit size can hold.
    lying.u32(28, 0x10000000);
    EXPECT_FALSE(DecodeIrValues(lying.b, back));
    EXPECT_FALSE(DecodeIrValues(std::span(two.b).first(30), back));
    // A refused decode leaves the vector from the last good decode as it was.
    EXPECT_EQ(2u, back.size());
}
