// The older stream's analysis record decoded from hand-written bytes (versions 1 to 3),
// records whose lengths do not hold what they announce, and the image item's colour setter.
#include <gtest/gtest.h>

#include <cstring>

#include "QelError.h"
#include "anashapes/ImageAnaItem.h"
#include "bytes/ByteCursor.h"
#include "LegacyBytes.h"

using anashapestest::LegacyBytes;
using anashapestest::LegacyFields;
using Bytes = std::vector<std::uint8_t>;

TEST(AnaLegacyRecord, DecodesEveryFieldAtItsOffset)
{
    LegacyFields f;
    f.version = 3;
    const Bytes bytes = LegacyBytes(f);
    // 336 bytes: the 320-byte fixed part plus two points of 8 bytes each.
    ASSERT_EQ(bytes.size(), 336u);
    CAnaLegacyRecord rec;
    ASSERT_EQ(QERR_OK, CAnaLegacyRecord::Parse(bytes, rec));
    EXPECT_EQ(3u, rec.nVersion);
    // Each value below is a constant that LegacyBytes writes at its own offset, so a shifted
    // offset shows up as a wrong value.
    EXPECT_EQ(0xABCDu, rec.nItemId);
    EXPECT_EQ(7, rec.nNumber);
    EXPECT_EQ(15, rec.labelPos.x);
    EXPECT_EQ(25, rec.labelPos.y);
    EXPECT_EQ(u"Ar7", rec.label);
    EXPECT_EQ(0, rec.bSolidLabel);
    EXPECT_EQ(1, rec.bAnyOverride);
    EXPECT_EQ(1, rec.bOverrideEmiss);
    EXPECT_EQ(0, rec.bOverrideRefl);
    EXPECT_EQ(1, rec.bOverrideDist);
    EXPECT_FLOAT_EQ(0.5f, rec.fEmissivity);
    EXPECT_FLOAT_EQ(300.0f, rec.fReflKelvin);
    EXPECT_FLOAT_EQ(2.5f, rec.fDistance);
    EXPECT_EQ(0x00FF00u, rec.shapeColor);
    EXPECT_EQ(1, rec.bCursor);
    EXPECT_EQ(5, rec.nCursorIndex);
    EXPECT_EQ(1, rec.bLabelPos);
    EXPECT_EQ(1, rec.bLabelColors);
    EXPECT_EQ(0x112233u, rec.labelTextColor);
    EXPECT_EQ(0x445566u, rec.labelBackColor);
    ASSERT_EQ(2u, rec.points.size());
    EXPECT_EQ(30, rec.points[1].x);
    EXPECT_EQ(40, rec.points[1].y);
}

TEST(AnaLegacyRecord, VersionDecidesWhichLabelWordsCount)
{
    struct Case {
        std::uint32_t version;
        LONG labelPos;
        LONG labelColors;
    };
    // Version 1 reads neither label flag at offsets 304 and 308, version 2 reads the
    // label-position flag and version 3 reads both; the bytes hold 1 in each every time.
    for (const Case c : {Case{1, 0, 0}, Case{2, 1, 0}, Case{3, 1, 1}}) {
        LegacyFields f;
        f.version = c.version;
        CAnaLegacyRecord rec;
        ASSERT_EQ(QERR_OK, CAnaLegacyRecord::Parse(LegacyBytes(f), rec)) << c.version;
        EXPECT_EQ(c.labelPos, rec.bLabelPos) << c.version;
        EXPECT_EQ(c.labelColors, rec.bLabelColors) << c.version;
    }
}

TEST(AnaLegacyRecord, VersionZeroCarriesNothing)
{
    // Size word 8 and version 0, nothing else.
    const Bytes bytes{8, 0, 0, 0, 0, 0, 0, 0};
    CAnaLegacyRecord rec;
    rec.nNumber = 99;
    ASSERT_EQ(QERR_OK, CAnaLegacyRecord::Parse(bytes, rec));
    EXPECT_EQ(0u, rec.nVersion);
    // Parsing clears the record first: the 99 placed beforehand becomes 0.
    EXPECT_EQ(0, rec.nNumber);
    EXPECT_TRUE(rec.points.empty());
}

TEST(AnaLegacyRecord, LyingLengthsAreRefused)
{
    struct Case {
        const char* what;
        LegacyFields f;
        std::size_t cut;  // bytes taken off the end
    };
    LegacyFields base;
    std::vector<Case> cases;
    {
        Case c{"size word beyond the bytes", base, 0};
        // LegacyBytes makes 336 bytes for the default two points: 400 announces more than exists,
        // and 300 is less than the 320-byte fixed part.
        c.f.sizeWord = 400;
        cases.push_back(c);
    }
    {
        Case c{"size word below the fixed part", base, 0};
        c.f.sizeWord = 300;
        cases.push_back(c);
    }
    {
        Case c{"point bytes beyond the record", base, 0};
        // The record has 16 point bytes after its fixed part, so 24 overruns it.
        c.f.pointBytes = 24;
        cases.push_back(c);
    }
    {
        Case c{"huge point bytes", base, 0};
        // A multiple of 8 far beyond the record, so only its size can reject it.
        c.f.pointBytes = 0xFFFFFFF8;
        cases.push_back(c);
    }
    {
        Case c{"point bytes not whole points", base, 0};
        // 12 is not a multiple of the 8 bytes per point.
        c.f.pointBytes = 12;
        cases.push_back(c);
    }
    // Cutting 4 bytes leaves 332 bytes under a size word of 336; cutting 200 leaves 136, which
    // ends inside the label field.
    cases.push_back(Case{"bytes cut inside the points", base, 4});
    cases.push_back(Case{"bytes cut inside the fixed part", base, 200});
    for (const Case& c : cases) {
        Bytes bytes = LegacyBytes(c.f);
        bytes.resize(bytes.size() - c.cut);
        CAnaLegacyRecord rec;
        rec.nNumber = 99;
        EXPECT_EQ(QERR_ARCHIVE_FORMAT, CAnaLegacyRecord::Parse(bytes, rec)) << c.what;
        // 99 surviving shows that a refused record leaves the target unchanged.
        EXPECT_EQ(99, rec.nNumber) << c.what;  // nothing taken
    }
    CAnaLegacyRecord rec;
    // Three bytes cannot even hold the size and version words.
    EXPECT_EQ(QERR_ARCHIVE_FORMAT, CAnaLegacyRecord::Parse(Bytes{8, 0, 0}, rec));
}

TEST(AnaLegacyRecord, PointsAreTheLastBytesOfTheRecord)
{
    // Fewer point bytes than the record has after its fixed part: they are read from its end.
    LegacyFields f;
    f.points = {{1, 2}, {3, 4}, {5, 6}};
    // Three points give 24 bytes after the fixed part; with 16 announced, the last two points,
    // (3,4) and (5,6), are read.
    f.pointBytes = 16;
    CAnaLegacyRecord rec;
    ASSERT_EQ(QERR_OK, CAnaLegacyRecord::Parse(LegacyBytes(f), rec));
    ASSERT_EQ(2u, rec.points.size());
    EXPECT_EQ(3, rec.points[0].x);
    EXPECT_EQ(6, rec.points[1].y);
}

TEST(AnaLegacyRecord, LabelWithoutTerminatorStopsAtItsField)
{
    LegacyFields f;
    f.label.assign(64, u'x');
    Bytes bytes = LegacyBytes(f);
    // The label field runs from offset 24 to 151, 64 UTF-16 units; writing 'x' into each unit's
    // even byte leaves no zero unit, so the parser must stop at the field's end rather than read
    // on into offset 152.
    for (std::size_t i = 24; i < 152; i += 2) bytes[i] = 'x';  // no 0 anywhere in the field
    CAnaLegacyRecord rec;
    ASSERT_EQ(QERR_OK, CAnaLegacyRecord::Parse(bytes, rec));
    EXPECT_EQ(std::u16string(64, u'x'), rec.label);
}

TEST(AnaLegacyRecord, ReadNextWalksAStreamOfRecords)
{
    LegacyFields a;
    LegacyFields b;
    b.points = {{9, 9}, {10, 10}};
    Bytes stream = LegacyBytes(a);
    const Bytes second = LegacyBytes(b);
    stream.insert(stream.end(), second.begin(), second.end());
    std::span<const std::uint8_t> rest(stream);
    CAnaLegacyRecord rec;
    // Each ReadNext takes one record off the front of rest: first the default points starting at
    // (3,4), then the points starting at (9,9).
    ASSERT_EQ(QERR_OK, CAnaLegacyRecord::ReadNext(rest, rec));
    EXPECT_EQ(3, rec.points[0].x);
    ASSERT_EQ(QERR_OK, CAnaLegacyRecord::ReadNext(rest, rec));
    EXPECT_EQ(9, rec.points[0].x);
    EXPECT_TRUE(rest.empty());
    // An empty span is refused too.
    EXPECT_EQ(QERR_ARCHIVE_FORMAT, CAnaLegacyRecord::ReadNext(rest, rec));

    const Bytes zeroSize{0, 0, 0, 0, 1, 0, 0, 0};
    std::span<const std::uint8_t> stuck(zeroSize);
    // A size word of 0 is refused and the span is not advanced, so all 8 bytes remain.
    EXPECT_EQ(QERR_ARCHIVE_FORMAT, CAnaLegacyRecord::ReadNext(stuck, rec));
    EXPECT_EQ(8u, stuck.size());
}

TEST(ImageAnaItem, DefaultsAndColourSetter)
{
    CImageAnaItem item;
    EXPECT_EQ(0, item.bColorsSet);
    EXPECT_EQ(1, item.bSolidLabel);
    EXPECT_EQ(0xFFFF00u, item.shapeColor);
    EXPECT_EQ(0xE1FFFFu, item.labelBackColor);
    // -1 as a SHORT arrives as 0xFFFF, and setting the colours marks them as set.
    item.SetColors(static_cast<SHORT>(-1), 0x123456, 0x010203, 0x0A0B0C);
    EXPECT_EQ(0xFFFF, item.bSolidLabel);  // zero-extended
    EXPECT_EQ(0x123456u, item.shapeColor);
    EXPECT_EQ(0x010203u, item.labelTextColor);
    EXPECT_EQ(0x0A0B0Cu, item.labelBackColor);
    EXPECT_EQ(1, item.bColorsSet);
}
