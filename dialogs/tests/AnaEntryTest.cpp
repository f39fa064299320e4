// One analysis as the formula dialogs read it from the analysis data record, at the record's
// own offsets.
#include <cstring>

#include <gtest/gtest.h>

#include "AnaCollection.h"
#include "anadata/AnaDataRecord.h"

namespace {

using Record = std::array<std::uint8_t, 1640>;

// Writes v little-endian, lowest byte first: 1640 (0x668) becomes the bytes 68 06 00 00 at `at`.
void put32(Record& r, size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) r[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Writes each char as the low byte of a UTF-16LE unit at `at + 2*i`; the high bytes and the
// terminating zero unit are not written and come from the zeroed `Record{}`, so this only works on
// a fresh record.
void putWide(Record& r, size_t at, const char* text)
{
    for (size_t i = 0; text[i]; ++i) r[at + 2 * i] = static_cast<std::uint8_t>(text[i]);
}

TEST(AnaEntryTest, FieldsComeFromTheRecordOffsets)
{
    // Runs once with the flag at offset 452 set and once cleared. The invariant, expression and
    // radians are expected only when the flag is set; id, number, type, label and precision are
    // expected either way.
    for (const bool valid : {true, false}) {
        SCOPED_TRACE(valid ? "formula block valid" : "formula block not valid");
        Record bytes{};
        put32(bytes, 0, 1640);
        put32(bytes, 4, 0x12345);    // id
        put32(bytes, 8, 7);          // number
        put32(bytes, 12, 512);       // type
        putWide(bytes, 16, "Fo\xE9");  // label, Windows-1252 e acute
        put32(bytes, 452, valid ? 1 : 0);
        putWide(bytes, 456, "max(1.5,2)");
        putWide(bytes, 968, "max(1,5;2)");
        // Precision is a 16-bit field, so setting only its low byte gives 3 because the high byte
        // is still zero.
        bytes[1492] = 3;  // precision, i16
        put32(bytes, 1628, 1);  // radians
        qel::anadata::AnaDataRecord record;
        ASSERT_TRUE(qel::anadata::DecodeRecord(bytes, record));
        const AnaEntry e = AnaEntryFromRecord(record);
        EXPECT_EQ(e.id, 0x12345);
        EXPECT_EQ(e.number, 7);
        EXPECT_EQ(e.type, 512);
        // The UTF-16 unit 0xE9 must come back as the single byte "\xE9" in the narrow label.
        EXPECT_EQ(e.label, "Fo\xE9");
        EXPECT_EQ(e.precision, 3);  // read in every case
        EXPECT_EQ(e.invariant, valid ? "max(1.5,2)" : "");
        EXPECT_EQ(e.expression, valid ? "max(1,5;2)" : "");
        EXPECT_EQ(e.radians, valid ? 1 : 0);
    }
}

TEST(AnaEntryTest, ANewEntryStartsEmpty)
{
    const AnaEntry e;
    EXPECT_EQ(e.precision, 1);
    EXPECT_EQ(e.id, -1);
    EXPECT_EQ(e.number, -1);
    EXPECT_EQ(e.type, 0);
    EXPECT_EQ(e.radians, 0);
    EXPECT_TRUE(e.label.empty() && e.expression.empty() && e.invariant.empty());
}

}  // namespace
