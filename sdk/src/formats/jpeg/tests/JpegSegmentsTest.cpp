// The pieces of a radiometric JPEG besides the picture: FFF chunks, the EXIF block written
// and read, and the rendered bitmap turned into RGB rows.
#include <gtest/gtest.h>

#include <string>

#include "JpegTestSupport.h"
#include "formats/jpeg/JpegDibSource.h"
#include "formats/jpeg/JpegSegments.h"

using namespace jpegtest;
using namespace qeljpeg;

namespace {

// Reads a big-endian 16-bit value. b.at throws on a read past the end, so a wrong offset fails the
// test instead of reading stray bytes.
std::uint16_t BE16(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b.at(at) << 8 | b.at(at + 1)); }

// Joins two big-endian halves, high half first: the bytes 0, 0, 0, 72 give 72.
std::uint32_t BE32(const Bytes& b, std::size_t at) { return std::uint32_t{BE16(b, at)} << 16 | BE16(b, at + 2); }

// The TIFF structure of an EXIF payload.
Bytes Tiff(const Bytes& payload) { return Bytes(payload.begin() + 6, payload.end()); }

// One 12-byte IFD entry. The four-byte value field is read as a single big-endian word, so an
// inline SHORT lands in its upper half: orientation 1 reads as 0x00010000.
struct IfdEntry {
    std::uint16_t tag, type;
    std::uint32_t count, value;
};

// Reads the entry count at `at`, then each 12-byte entry from at + 2. The next-IFD word is not
// read. It only decodes big-endian blocks, which is what BuildExifPayload writes.
std::vector<IfdEntry> Ifd(const Bytes& tiff, std::size_t at)
{
    std::vector<IfdEntry> out;
    const std::uint16_t n = BE16(tiff, at);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t e = at + 2 + 12 * i;
        out.push_back({BE16(tiff, e), BE16(tiff, e + 2), BE32(tiff, e + 4), BE32(tiff, e + 8)});
    }
    return out;
}

// Camera and texts are left empty. The layout test expects these numbers to show up as rationals:
// scaleUpper 37.9 as 1/37 at 324, distance 1.234 as 123/100 at 372, and focal length 18.06 as
// 181/10 at 380.
ExifFacts Facts()
{
    ExifFacts f;
    f.time = "2026:12:14 15:04:05";
    f.scaleUpper = 37.9;
    f.distance = 1.234;
    f.focalLength = 18.06;
    f.width = 320;
    f.height = 240;
    return f;
}

}  // namespace

TEST(JpegSegments, FffBlockOfTwoFullChunksNamesTwoAsTheLastIndex)
{
    Bytes fff(kFffChunkSize * 2);
    // The byte pattern repeats every 251 bytes, so the two chunks hold different bytes and a
    // swapped or shifted chunk fails std::equal.
    for (std::size_t i = 0; i < fff.size(); ++i) fff[i] = static_cast<std::uint8_t>(i % 251);
    const std::vector<Bytes> p = BuildFffPayloads(fff);
    ASSERT_EQ(2u, p.size());
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // Each payload is the 8 header bytes plus a full chunk.
        ASSERT_EQ(kFffChunkSize + 8, p[i].size());
        EXPECT_BYTES((Bytes{'V', 'O', 'K', 'R', 0, 1, static_cast<std::uint8_t>(i), 2}),
                     Bytes(p[i].begin(), p[i].begin() + 8));
        EXPECT_TRUE(
            std::equal(p[i].begin() + 8, p[i].end(), fff.begin() + static_cast<std::ptrdiff_t>(i * kFffChunkSize)));
    }
    // A shorter last chunk.
    const std::vector<Bytes> q = BuildFffPayloads(Bytes(kFffChunkSize + 5, 7));
    // kFffChunkSize + 5 bytes split into a full chunk and 5 bytes, so the second payload is 8 + 5
    // = 13 bytes. Its index is 1, and the first payload names 1 as the last index.
    ASSERT_EQ(2u, q.size());
    EXPECT_EQ(13u, q[1].size());
    EXPECT_EQ(1, q[0][7]);
    EXPECT_EQ(1, q[1][6]);
}

TEST(JpegSegments, ExifWithoutTextsHasTheFixedLayout)
{
    const Bytes payload = BuildExifPayload(Facts());
    // "Exif", two zeros, "MM", the TIFF magic 42, and IFD0 at offset 8, all big-endian.
    EXPECT_BYTES((Bytes{'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8}),
                 Bytes(payload.begin(), payload.begin() + 14));
    const Bytes t = Tiff(payload);
    const std::vector<IfdEntry> ifd0 = Ifd(t, 8);
    // TIFF entries go in ascending tag order, so the tags are checked by position.
    ASSERT_EQ(9u, ifd0.size());
    const std::uint16_t tags0[] = {271, 272, 274, 282, 283, 296, 306, 531, 34665};
    for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(tags0[i], ifd0[i].tag) << i;
    // Make at 134; "CAM" inline in the Model entry.
    EXPECT_EQ((IfdEntry{271, 2, 16, 134}.value), ifd0[0].value);
    EXPECT_EQ(16u, ifd0[0].count);
    EXPECT_EQ("VOKR Systems AB", std::string(reinterpret_cast<const char*>(&t[134])));
    EXPECT_EQ(4u, ifd0[1].count);
    // A model text of up to four bytes sits in the Model entry itself. The second entry starts at
    // 8 + 2 + 12 and its value field 8 bytes further on.
    EXPECT_BYTES((Bytes{'C', 'A', 'M', 0}), Bytes(t.begin() + 8 + 2 + 12 + 8, t.begin() + 8 + 2 + 12 + 12));
    // Orientation 1 as a big-endian SHORT in the field's first two bytes.
    EXPECT_EQ(3, ifd0[2].type);
    EXPECT_EQ(0x00010000u, ifd0[2].value);
    // The resolutions at 150 and 158, the time at 166, the Exif IFD at 186.
    EXPECT_EQ(150u, ifd0[3].value);
    EXPECT_EQ(158u, ifd0[4].value);
    // XResolution is the rational 72/1.
    EXPECT_EQ(72u, BE32(t, 150));
    EXPECT_EQ(1u, BE32(t, 154));
    // ResolutionUnit 2 is inline as a SHORT in the upper half.
    EXPECT_EQ(0x00020000u, ifd0[5].value);
    EXPECT_EQ(166u, ifd0[6].value);
    EXPECT_EQ(20u, ifd0[6].count);
    EXPECT_EQ("2026:12:14 15:04:05", std::string(reinterpret_cast<const char*>(&t[166])));
    // The Exif IFD pointer is a LONG (type 4), so it fills the whole field.
    EXPECT_EQ(186u, ifd0[8].value);
    EXPECT_EQ(4, ifd0[8].type);

    const std::vector<IfdEntry> exif = Ifd(t, 186);
    ASSERT_EQ(11u, exif.size());
    const std::uint16_t tags1[] = {33434, 36864, 36867, 36868, 37121, 37382, 37386, 40960, 40961, 40962, 40963};
    for (std::size_t i = 0; i < 11; ++i) EXPECT_EQ(tags1[i], exif[i].tag) << i;
    // The Exif IFD takes 2 + 11 × 12 + 4 bytes: the exposure follows at 324.
    EXPECT_EQ(324u, exif[0].value);
    EXPECT_EQ(1u, BE32(t, 324));
    EXPECT_EQ(37u, BE32(t, 328));
    EXPECT_EQ(0x30323130u, exif[1].value);  // "0210"
    // Each time takes 20 bytes: 332 + 20 = 352 for the second, and 352 + 20 = 372 for the
    // distance.
    EXPECT_EQ(332u, exif[2].value);
    EXPECT_EQ(352u, exif[3].value);
    EXPECT_EQ(0x01020300u, exif[4].value);
    EXPECT_EQ(372u, exif[5].value);
    EXPECT_EQ(123u, BE32(t, 372));
    EXPECT_EQ(100u, BE32(t, 376));
    EXPECT_EQ(380u, exif[6].value);
    EXPECT_EQ(181u, BE32(t, 380));
    EXPECT_EQ(10u, BE32(t, 384));
    EXPECT_EQ(0x30313030u, exif[7].value);  // "0100"
    EXPECT_EQ(0x00010000u, exif[8].value);
    EXPECT_EQ(320u << 16, exif[9].value);
    EXPECT_EQ(240u << 16, exif[10].value);
    // The focal length rational at 380 ends the block: 380 + 8 = 388, and no bytes follow.
    EXPECT_EQ(388u, t.size());
}

TEST(JpegSegments, ExifWithTextsPlacesThemAndReadsThemBack)
{
    ExifFacts f = Facts();
    f.camera = "QEL Synth 320";
    f.description = u"Pump housing";
    f.comment = u"Hot b\u00e9aring";
    const Bytes payload = BuildExifPayload(f);
    const Bytes t = Tiff(payload);
    const std::vector<IfdEntry> ifd0 = Ifd(t, 8);
    // The description adds tag 270 to IFD0, and the comment adds one entry to the Exif IFD.
    ASSERT_EQ(10u, ifd0.size());
    // Model (13 + 1 → 14 bytes) at 150, the description (12 + 1 → 14) at 164, the resolutions from 178.
    EXPECT_EQ(14u, ifd0[1].count);
    EXPECT_EQ(150u, ifd0[1].value);
    EXPECT_EQ(270, ifd0[2].tag);
    EXPECT_EQ(14u, ifd0[2].count);
    EXPECT_EQ(164u, ifd0[2].value);
    EXPECT_EQ(178u, ifd0[4].value);
    const std::uint32_t exifAt = ifd0[9].value;
    // The resolutions take 2 × 8 bytes from 178 and the time 20 more, so 178 + 16 + 20 = 214.
    EXPECT_EQ(214u, exifAt);
    const std::vector<IfdEntry> exif = Ifd(t, exifAt);
    ASSERT_EQ(12u, exif.size());
    EXPECT_EQ(40092, exif[7].tag);
    EXPECT_EQ(1, exif[7].type);
    // Type 1 (BYTE): 11 UTF-16 code units at two bytes each, plus two more bytes.
    EXPECT_EQ(2u * 11 + 2, exif[7].count);
    // The comment comes last, its first four bytes reversed: "H\0o\0" stored as "\0o\0H".
    const std::uint32_t at = exif[7].value;
    // The comment's offset plus its count equals the block's size, so nothing follows it.
    EXPECT_EQ(t.size(), at + exif[7].count);
    EXPECT_BYTES((Bytes{0, 'o', 0, 'H', 't', 0, ' ', 0}), Bytes(t.begin() + at, t.begin() + at + 8));

    ExifTexts texts;
    // Reading back the reversed first bytes gives the original comment.
    ASSERT_TRUE(ParseExif(payload, texts));
    EXPECT_EQ(u"Pump housing", texts.description);
    EXPECT_EQ(u"Hot b\u00e9aring", texts.comment);
}

TEST(JpegSegments, OverlongTextsAreShortenedToFitOneSegment)
{
    const struct {
        std::size_t comment, description;
    } cases[] = {{40000, 0}, {0, 70000}, {33000, 33000}, {32600, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.comment) + "/" + std::to_string(c.description));
        ExifFacts f = Facts();
        f.comment = std::u16string(c.comment, u'c');
        f.description = std::u16string(c.description, u'd');
        const Bytes payload = BuildExifPayload(f);
        EXPECT_LE(payload.size(), kMaxSegmentPayload);
        ExifTexts texts;
        ASSERT_TRUE(ParseExif(payload, texts));
        // Each text is a prefix of what was given, and the comment gives way first.
        EXPECT_EQ(std::u16string(texts.comment.size(), u'c'), texts.comment);
        EXPECT_EQ(std::u16string(texts.description.size(), u'd'), texts.description);
        EXPECT_LE(texts.comment.size(), c.comment);
        // The description may only be shortened once the comment is gone, since the comment gives
        // way first.
        if (texts.description.size() < c.description) {
            EXPECT_EQ(0u, texts.comment.size());
        }
        // What fits is kept: the block is then nearly full.
        EXPECT_GT(payload.size(), kMaxSegmentPayload - 8);
        // It still goes through the codec as one segment.
        Bytes jpeg;
        const std::span<const std::uint8_t> one[] = {payload};
        Bytes rgb(8 * 8 * 3, 100);
        // The codec takes the payload as one segment, so it passes the codec's own size check.
        EXPECT_EQ(0, CompressRgb(rgb, 8, 8, 75, one, jpeg));
    }
}

TEST(JpegSegments, ReadsHandBuiltExifInBothByteOrders)
{
    const struct {
        bool big;
        std::string description;
        std::u16string comment;
    } cases[] = {
        {false, "Roof", u"Leak at the north gutter"},
        {true, "Roof", u"Leak at the north gutter"},
        {false, "abc", u"x"},
        {true, "abc", u"x"},
        {true, "Caf\xe9", u"\u00c5ngstr\u00f6m"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.big ? "MM " : "II ") + c.description);
        ExifTexts texts;
        // ExifPayload builds the block by hand in the given byte order. The description is
        // expected through win::AnsiToWide because tag 270 holds 8-bit text.
        ASSERT_TRUE(ParseExif(ExifPayload(c.big, c.description, c.comment), texts));
        EXPECT_EQ(win::AnsiToWide(c.description), texts.description);
        EXPECT_EQ(c.comment, texts.comment);
    }
}

TEST(JpegSegments, LyingExifLosesOnlyTheTextItDamages)
{
    // The offsets below follow from this hand-built block. IFD0 at 8 has two entries: the
    // description's count at 14 and offset at 18, and the Exif IFD pointer at 30. The Exif IFD
    // sits at 8 + 2 + 24 + 4 = 38, so the comment's count is at 44 and its offset at 48.
    const Bytes good = ExifPayload(true, "Description", u"Comment text");
    struct Case {
        const char* name;
        std::size_t at;  // in the payload (TIFF + 6)
        std::uint32_t value;
        int width;
        bool description, comment;  // kept
    };
    // The last TIFF offset: an IFD placed there has no room for its two-byte entry count.
    const std::uint32_t lastByte = static_cast<std::uint32_t>(good.size() - 6 - 1);
    const Case cases[] = {
        {"entry count beyond the bytes", 6 + 8, 0x00FF, 2, true, true},
        {"description offset past the end", 6 + 18, 0xFFFFFFF0u, 4, false, true},
        {"description count past the end", 6 + 14, 0x7FFFFFFFu, 4, false, true},
        {"Exif IFD pointer past the end", 6 + 30, 0x00100000u, 4, true, false},
        {"Exif IFD pointer to the last byte", 6 + 30, lastByte, 4, true, false},
        {"comment offset past the end", 6 + 48, 0xFFFFFFFEu, 4, true, false},
        {"comment count past the end", 6 + 44, 0xFFFFFFFFu, 4, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = good;
        for (int i = 0; i < c.width; ++i)
            b.at(c.at + i) = static_cast<std::uint8_t>(c.value >> (8 * (c.width - 1 - i)));
        ExifTexts texts;
        EXPECT_TRUE(ParseExif(b, texts));
        EXPECT_EQ(c.description ? u"Description" : u"", texts.description);
        EXPECT_EQ(c.comment ? u"Comment text" : u"", texts.comment);
    }
    // Every truncation of the block.
    for (std::size_t n = 0; n < good.size(); ++n) {
        ExifTexts texts;
        const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        (void)ParseExif(cut, texts);
        EXPECT_LE(texts.comment.size(), 12u);
    }
    // A block in neither byte order.
    Bytes odd = good;
    // Byte 6 is the first byte-order byte, right after the six-byte "Exif" header.
    odd[6] = 'X';
    ExifTexts texts;
    EXPECT_FALSE(ParseExif(odd, texts));
    EXPECT_TRUE(texts.comment.empty());
}

namespace {

// Fills only the header fields the converter reads. The bits are taken as given, so callers pass
// rows already padded to four bytes.
JpegBitmap Bitmap(int width, int height, int depth, Bytes bits, std::vector<RGBQUAD> palette = {})
{
    JpegBitmap b;
    b.header.biSize = sizeof(BITMAPINFOHEADER);
    b.header.biWidth = width;
    b.header.biHeight = height;
    b.header.biPlanes = 1;
    b.header.biBitCount = static_cast<WORD>(depth);
    b.bits = std::move(bits);
    b.palette = std::move(palette);
    return b;
}

}  // namespace

TEST(JpegSegments, BitmapRowsBecomeRgbTopRowFirst)
{
    // Palette entries are blue, green, red, reserved.
    const std::vector<RGBQUAD> pal = {{0, 0, 0, 0}, {30, 20, 10, 0}, {3, 2, 1, 0}, {255, 255, 255, 0}};
    const struct {
        const char* name;
        JpegBitmap bitmap;
        Bytes rgb;  // top row first
    } cases[] = {
        // 3 × 2; rows padded to 4 bytes; the file's first row is the bottom one.
        {"1 bit", Bitmap(3, 2, 1, {0b10100000, 0, 0, 0, 0b01000000, 0, 0, 0}, pal),
         {0, 0, 0, 10, 20, 30, 0, 0, 0, /**/ 10, 20, 30, 0, 0, 0, 10, 20, 30}},
        {"4 bits", Bitmap(3, 2, 4, {0x12, 0x30, 0, 0, 0x01, 0x20, 0, 0}, pal),
         {0, 0, 0, 10, 20, 30, 1, 2, 3, /**/ 10, 20, 30, 1, 2, 3, 255, 255, 255}},
        {"8 bits", Bitmap(3, 2, 8, {3, 2, 1, 0, 1, 9, 0, 0}, pal),
         {10, 20, 30, 0, 0, 0, 0, 0, 0, /**/ 255, 255, 255, 1, 2, 3, 10, 20, 30}},
        {"other depth read as 8 bits", Bitmap(1, 1, 2, {2, 0, 0, 0}, pal), {1, 2, 3}},
        // 5-5-5 with blue lowest: 0 → 0, 31 → 255, c → 8c + 8.
        {"16 bits", Bitmap(2, 1, 16, {0x1F, 0x7C, 0x21, 0x04}), {255, 0, 255, 16, 16, 16}},
        {"24 bits", Bitmap(1, 2, 24, {1, 2, 3, 0, 4, 5, 6, 0}), {6, 5, 4, /**/ 3, 2, 1}},
        {"32 bits", Bitmap(2, 1, 32, {1, 2, 3, 99, 4, 5, 6, 99}), {3, 2, 1, 6, 5, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes rgb;
        std::uint32_t w = 0, h = 0;
        ASSERT_EQ(0, BitmapToRgb(c.bitmap, rgb, w, h));
        // The width and height come back as the header gives them.
        EXPECT_EQ(static_cast<std::uint32_t>(c.bitmap.header.biWidth), w);
        EXPECT_EQ(static_cast<std::uint32_t>(c.bitmap.header.biHeight), h);
        EXPECT_BYTES(c.rgb, rgb);
    }
}

TEST(JpegSegments, BitmapsThatAreNoneAreRefused)
{
    const struct {
        const char* name;
        JpegBitmap bitmap;
    } cases[] = {
        {"bits shorter than the padded rows", Bitmap(3, 2, 24, Bytes(23))},
        {"zero width", Bitmap(0, 2, 24, Bytes(16))},
        {"negative height", Bitmap(2, -2, 24, Bytes(16))},
        {"huge size", Bitmap(0x7FFFFFFF, 0x7FFFFFFF, 32, Bytes(16))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes rgb;
        std::uint32_t w = 0, h = 0;
        EXPECT_EQ(4, BitmapToRgb(c.bitmap, rgb, w, h));
    }
}

TEST(JpegSegments, RenderedBitmapHandleGivesTheSameRgb)
{
    // 3 × 2, rows top-down, blue, green, red, unused per pixel.
    const Bytes pixels = {1,  2,  3,  0, 4,  5,  6,  0, 7,  8,  9,  0,  //
                          10, 11, 12, 0, 13, 14, 15, 0, 16, 17, 18, 0};
    // CreateBitmap takes the pixels top row first, blue, green, red and an unused byte per pixel.
    HBITMAP bitmap = CreateBitmap(3, 2, 1, 32, pixels.data());
    ASSERT_TRUE(bitmap);
    JpegBitmap dib;
    ASSERT_EQ(0, BitmapFromHandle(bitmap, dib));
    DeleteObject(bitmap);
    // BitmapFromHandle hands back a 24-bit bitmap whatever the source depth.
    EXPECT_EQ(24, dib.header.biBitCount);
    Bytes rgb;
    std::uint32_t w = 0, h = 0;
    ASSERT_EQ(0, BitmapToRgb(dib, rgb, w, h));
    EXPECT_EQ(3u, w);
    EXPECT_EQ(2u, h);
    EXPECT_BYTES((Bytes{3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10, 15, 14, 13, 18, 17, 16}), rgb);
    // Not a bitmap.
    EXPECT_EQ(4, BitmapFromHandle(nullptr, dib));
    HBRUSH brush = CreateSolidBrush(0);
    EXPECT_EQ(4, BitmapFromHandle(reinterpret_cast<HBITMAP>(brush), dib));
    DeleteObject(brush);
}

TEST(JpegSegments, CompressionFallsBackToQuality75AndRefusesWhatCannotBeWritten)
{
    Bytes rgb(16 * 8 * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 13);
    Bytes at75, at200, at10;
    ASSERT_EQ(0, CompressRgb(rgb, 16, 8, 75, {}, at75));
    // Quality 200 gives the same bytes as 75, while 10 differs, so an in-range quality is applied.
    ASSERT_EQ(0, CompressRgb(rgb, 16, 8, 200, {}, at200));
    ASSERT_EQ(0, CompressRgb(rgb, 16, 8, 10, {}, at10));
    EXPECT_BYTES(at75, at200);
    EXPECT_NE(at75, at10);

    Bytes out;
    const Bytes tooLong(kMaxSegmentPayload + 1, 1);
    const std::span<const std::uint8_t> one[] = {tooLong};
    // Code 2 for a payload one byte over one segment, for 16 × 9 pixels given only 16 × 8 × 3
    // bytes, and for zero width.
    EXPECT_EQ(2, CompressRgb(rgb, 16, 8, 75, one, out));
    EXPECT_EQ(2, CompressRgb(rgb, 16, 9, 75, {}, out)) << "fewer pixels than the size needs";
    EXPECT_EQ(2, CompressRgb(rgb, 0, 8, 75, {}, out));
    // The longest payload fits one segment.
    const Bytes longest(kMaxSegmentPayload, 2);
    const std::span<const std::uint8_t> fits[] = {longest};
    // A payload of exactly kMaxSegmentPayload is written and read back unchanged as the only APP1
    // segment.
    ASSERT_EQ(0, CompressRgb(rgb, 16, 8, 75, fits, out));
    const std::vector<Bytes> app1 = jpegtest::App1Payloads(out);
    ASSERT_EQ(1u, app1.size());
    EXPECT_EQ(longest, app1[0]);
}
