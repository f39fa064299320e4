// The colour-strip request and the text blocks of the older stream, read from hand-written
// bytes.
#include <gtest/gtest.h>

#include "QelError.h"
#include "bytes/ByteCursor.h"
#include "imagecomp/ColorBarRequest.h"
#include "imagecomp/ImageCompRecords.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// One isotherm entry of the request, field by field.
Bytes Entry(double low, double high, std::uint32_t unread, std::int32_t kind, std::int32_t first, std::int32_t last,
            std::uint32_t firstRaw, std::int32_t rawCount)
{
    // Writes the 40 bytes in the order ReadColorBarIsotherms reads them.
    qel::ByteWriter w;
    w.f64(low);       // 0: low limit
    w.f64(high);      // 8: high limit
    w.u32(unread);    // 16: not read
    w.i32(kind);      // 20: kind
    w.i32(first);     // 24: first colour index
    w.i32(last);      // 28: last colour index
    w.u32(firstRaw);  // 32: first raw value
    w.i32(rawCount);  // 36: raw count
    return w.take();
}

// Sets only what the isotherm reader uses or raises: 16 colours give the 8 + 16 = 24 table entries
// the header reader would.
imagecomp::ColorBarRequest Request(std::int32_t isotherms)
{
    imagecomp::ColorBarRequest r;
    r.colours = 16;
    r.isotherms = isotherms;
    r.tableEntries = 8 + 16;
    return r;
}

TEST(ColorBarRequest, ReadsTheHeaderWordsAndSizesTheCallersBuffers)
{
    qel::ByteWriter w;
    // Words 0 and 1 are filler the reader must skip. 0x1234 shows that only its low byte 0x34
    // reaches flag. 120 colours give 8 + 120 = 128 table entries, and 10 rows of 16 × 3 + 2 bytes
    // give the pixel size.
    for (std::uint32_t v : {0xAAAAAAAAu, 0xBBBBBBBBu, 120u, 2u, 0x1234u, 10u, 16u, 3u}) w.u32(v);
    imagecomp::ColorBarRequest r;
    ASSERT_EQ(QERR_OK, imagecomp::ReadColorBarHeader(w.data(), r));
    EXPECT_EQ(120, r.colours);
    EXPECT_EQ(2, r.fillBytes);
    EXPECT_EQ(0x34, r.flag);
    EXPECT_EQ(10, r.rows);
    EXPECT_EQ(16, r.columns);
    EXPECT_EQ(3, r.isotherms);
    EXPECT_EQ(10u * (16 * 3 + 2), r.pixelBytes);
    EXPECT_EQ(128, r.tableEntries);
}

TEST(ColorBarRequest, ReadsIsothermEntriesInTheImagesOutputCode)
{
    imagecomp::ColorBarRequest r = Request(2);
    // The unread word holds a nonzero value to show it is ignored. Indices 24..143 follow the 24
    // special and palette colours.
    Bytes entries = Entry(20.5, 30.25, 0xDEADBEEF, ISO_INTERVAL, 24, 143, 100, 50);
    const Bytes second = Entry(0.0, 5.0, 0, ISO_BELOW, 144, 144, 0, 0);
    entries.insert(entries.end(), second.begin(), second.end());
    std::vector<ScaleIsoMap> maps;
    // Output code 6 comes from the caller and must appear in every map.
    ASSERT_EQ(QERR_OK, imagecomp::ReadColorBarIsotherms(entries, r, 6, maps));
    ASSERT_EQ(2u, maps.size());
    EXPECT_EQ(20.5, maps[0].low);
    EXPECT_EQ(30.25, maps[0].high);
    EXPECT_EQ(6, maps[0].outputType);
    EXPECT_EQ(ISO_INTERVAL, maps[0].type);
    EXPECT_EQ(24, maps[0].firstIndex);
    EXPECT_EQ(143, maps[0].lastIndex);
    EXPECT_EQ(100, maps[0].firstRaw);
    EXPECT_EQ(50, maps[0].rawCount);
    EXPECT_EQ(ISO_BELOW, maps[1].type);
    // The colour table must reach the highest index named.
    EXPECT_EQ(145, r.tableEntries);
}

TEST(ColorBarRequest, RefusesEntriesThatNameTooMuch)
{
    // Each case breaks one limit while every other field is valid, so the refusal comes from that
    // field. In the raw-range case, 0xFFF0 + 0x11 is one past 0x10000.
    const struct {
        const char* name;
        Bytes entry;
    } cases[] = {
        {"unknown kind", Entry(0, 1, 0, 4, 8, 9, 0, 0)},
        {"negative first index", Entry(0, 1, 0, ISO_ABOVE, -1, 9, 0, 0)},
        {"last index past any colour table", Entry(0, 1, 0, ISO_ABOVE, 8, imagecomp::kColorBarMaxIndex + 1, 0, 0)},
        {"first raw value past 16 bits", Entry(0, 1, 0, ISO_ABOVE, 8, 9, 0x10000, 0)},
        {"raw range past 16 bits", Entry(0, 1, 0, ISO_ABOVE, 8, 9, 0xFFF0, 0x11)},
        {"negative raw count", Entry(0, 1, 0, ISO_ABOVE, 8, 9, 0, -1)},
    };
    for (const auto& c : cases) {
        imagecomp::ColorBarRequest r = Request(1);
        std::vector<ScaleIsoMap> maps;
        EXPECT_EQ(QERR_OUT_OF_RANGE, imagecomp::ReadColorBarIsotherms(c.entry, r, 0, maps)) << c.name;
    }
    // Fewer bytes than the entries announced.
    imagecomp::ColorBarRequest r = Request(2);
    std::vector<ScaleIsoMap> maps;
    EXPECT_EQ(QERR_OUT_OF_RANGE, imagecomp::ReadColorBarIsotherms(Entry(0, 1, 0, ISO_ABOVE, 8, 9, 0, 0), r, 0, maps));
}

TEST(LegacyTexts, TakeUnitsUpToTheFirstZeroOrTheBlocksEnd)
{
    // The length word is skipped without being checked against the block. Seven bytes leave three
    // after it, so one unit 'A'. A block holding only its length word gives an empty text.
    const struct {
        const char* name;
        Bytes block;
        bool ok;
        std::u16string text;
    } cases[] = {
        {"terminated", {8, 0, 0, 0, 'A', 0, 0, 0}, true, u"A"},
        {"without terminator", {8, 0, 0, 0, 'A', 0, 'B', 0}, true, u"AB"},
        {"odd byte left over", {7, 0, 0, 0, 'A', 0, 'B'}, true, u"A"},
        {"length word only", {4, 0, 0, 0}, true, u""},
        {"shorter than its length word", {4, 0}, false, u""},
    };
    for (const auto& c : cases) {
        // Starts non-empty, so a successful empty result shows the text was overwritten.
        std::u16string text = u"unchanged";
        EXPECT_EQ(c.ok, imagecomp::ReadLegacyText(c.block, text)) << c.name;
        // On failure the text is not compared.
        if (c.ok) {
            EXPECT_EQ(c.text, text) << c.name;
        }
    }
}

}  // namespace
