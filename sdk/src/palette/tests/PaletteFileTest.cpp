// Palette files: the binary form with its fixed header, the text form with one colour a
// line, and files that are neither.
#include <gtest/gtest.h>

#include "PaletteFixtures.h"
#include "palette/PaletteFile.h"
#include "palette/PaletteSet.h"
#include "testing/support.h"

namespace {

using namespace palettetest;

// Copies the characters byte for byte with no terminator added, so text fixtures reach Parse as
// plain bytes and embedded zero bytes survive.
Bytes TextBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The colour at index i of a parsed palette, blue first.
Bgr ColorAt(const CPaletteFile::Content& content, std::size_t i)
{
    // Each colour takes three bytes, so colour 2 is bytes 6, 7 and 8; i must be below
    // content.Count(), since operator[] checks nothing.
    return {content.colors[i * 3], content.colors[i * 3 + 1], content.colors[i * 3 + 2]};
}

Bgr Special(const CSpecialColors& special, int i)
{
    // Copied into a Bgr so EXPECT_EQ can compare it with Bgr literals and print both sides on
    // failure.
    const std::array<BYTE, 3> c = special.Get(i);
    return {c[0], c[1], c[2]};
}

// ---- binary form -------------------------------------------------------------------------

TEST(PaletteFileTest, BinaryPaletteGivesItsColoursAsStoredAndSixSpecialColours)
{
    // Count 3 matches the three colours given, format 1 is the form whose colours are taken,
    // unlike the format 0 file of the next test, and kind 9 lands in byte 32 of the header.
    const Bytes file = BinaryPalette(3, {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}}, 1, 9);
    CPaletteFile::Content content;
    CSpecialColors special;
    // Cleared first so the black expected for roles 0 and 7, which the binary header does not
    // carry, is checked from a known start.
    special.Clear();
    ASSERT_TRUE(CPaletteFile::Parse(file, content, &special));
    EXPECT_TRUE(content.bBinary);
    EXPECT_EQ(9, content.nKind);
    // Binary colours come through unresampled and in stored byte order, unlike the text form,
    // which always ends at 120 colours.
    EXPECT_BYTES((Bytes{10, 20, 30, 40, 50, 60, 70, 80, 90}), content.colors);
    EXPECT_EQ((Bgr{0, 0, 0}), Special(special, 0));
    // The fixture writes the roles in the order 4, 3, 2, 1, 5, 6, yet each must come back under
    // its own role, so Parse maps header slots to roles rather than copying them in order.
    for (int role = 1; role <= 6; ++role) EXPECT_EQ(kFileSpecial[role], Special(special, role)) << role;
    EXPECT_EQ((Bgr{0, 0, 0}), Special(special, 7));
}

TEST(PaletteFileTest, BinaryPaletteOfAnotherFormatGivesNoColours)
{
    // Format 0 with a valid count and both colours present: Parse accepts the file but takes
    // neither colours nor special colours.
    const Bytes file = BinaryPalette(2, {{1, 1, 1}, {2, 2, 2}}, 0, 4);
    CPaletteFile::Content content;
    CSpecialColors special;
    ASSERT_TRUE(CPaletteFile::Parse(file, content, &special));
    EXPECT_TRUE(content.colors.empty());
    EXPECT_TRUE(special == CSpecialColors());  // nothing taken from such a file
}

TEST(PaletteFileTest, MalformedBinaryPalettesAreRefusedWithoutTouchingTheOutputs)
{
    // The fixture's header runs to byte 120 before the colours, so cutting to 60 bytes ends inside
    // it.
    Bytes truncatedHeader = BinaryPalette(1, {{1, 2, 3}});
    truncatedHeader.resize(60);
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"header cut short", truncatedHeader},
        {"only the identifying value", Bytes{103, 0, 0, 0}},
        {"count beyond the colours in the file", BinaryPalette(3, {{1, 2, 3}, {4, 5, 6}})},
        {"largest count, one colour", BinaryPalette(0xFFFF, {{1, 2, 3}})},
        {"colour cut in the middle", [] {
             // Count 2 needs 120 + 6 bytes; dropping the last byte leaves the second colour one
             // byte short.
             Bytes b = BinaryPalette(2, {{1, 2, 3}, {4, 5, 6}});
             b.pop_back();
             return b;
         }()},
    };
    for (const auto& c : cases) {
        CPaletteFile::Content content;
        // A sentinel: every refused case must leave the colours and special colours as they were,
        // so a failing Parse may not clear or partly fill its outputs.
        content.colors = {7, 7, 7};
        CSpecialColors special;
        EXPECT_FALSE(CPaletteFile::Parse(c.file, content, &special)) << c.name;
        EXPECT_BYTES((Bytes{7, 7, 7}), content.colors);
        EXPECT_TRUE(special == CSpecialColors()) << c.name;
    }
}

// ---- text form ---------------------------------------------------------------------------

TEST(PaletteFileTest, TextPaletteTakesSpecialColoursThenResamplesTheColoursTo120)
{
    // Red, green, blue on every line; stored blue first.
    const std::string text =
        "2, 3, 0\n"
        "1 2 3\n"       // special colour 5
        "4 5 6\n"       // special colour 6
        "100 0 0\n"
        "0 100 0\n"
        "0 0 100\n";
    CPaletteFile::Content content;
    CSpecialColors special;
    special.Clear();
    // Header "2, 3, 0": two special colour lines, then three palette colours; commas separate
    // values as spaces do.
    ASSERT_TRUE(CPaletteFile::Parse(TextBytes(text), content, &special));
    EXPECT_FALSE(content.bBinary);
    EXPECT_EQ(0, content.nKind);
    // The line "1 2 3" is red, green, blue, so it is stored reversed as {3, 2, 1}.
    EXPECT_EQ((Bgr{3, 2, 1}), Special(special, 5));
    EXPECT_EQ((Bgr{6, 5, 4}), Special(special, 6));
    EXPECT_EQ((Bgr{0, 0, 0}), Special(special, 7));
    ASSERT_EQ(120, content.Count());
    for (std::size_t j = 0; j < 120; ++j) {
        // Each of the three source colours fills an equal block of 40 entries; the first palette
        // line, red 100, shows as {0, 0, 100}.
        const Bgr expected = j < 40 ? Bgr{0, 0, 100} : j < 80 ? Bgr{0, 100, 0} : Bgr{100, 0, 0};
        EXPECT_EQ(expected, ColorAt(content, j)) << j;
    }
}

TEST(PaletteFileTest, TextSpecialColourLinesFillRoles5671234AndAnEighthIsSkipped)
{
    // Eight special colour lines are declared, then one palette colour; line k has red k, so it
    // reads back as {0, 0, k} and shows which role it reached.
    std::string text = "8 1\n";
    for (int k = 1; k <= 8; ++k) text += std::to_string(k) + " 0 0\n";
    text += "9 9 9\n";
    CPaletteFile::Content content;
    CSpecialColors special;
    ASSERT_TRUE(CPaletteFile::Parse(TextBytes(text), content, &special));
    const int roles[7] = {5, 6, 7, 1, 2, 3, 4};
    for (int k = 0; k < 7; ++k) EXPECT_EQ((Bgr{0, 0, static_cast<std::uint8_t>(k + 1)}), Special(special, roles[k]));
    EXPECT_EQ((Bgr{0, 0, 0}), Special(special, 0));  // role 0 keeps what it had
    EXPECT_EQ((Bgr{9, 9, 9}), ColorAt(content, 0));
    EXPECT_EQ((Bgr{9, 9, 9}), ColorAt(content, 119));
}

TEST(PaletteFileTest, TextPaletteOf360ColoursTakesEveryThirdFromTheSpread)
{
    // One special colour line, then 360 colours where colour i has red i % 256 and green i / 256,
    // so its index reads back as byte 2 plus 256 times byte 1.
    std::string text = "1 360\n0 0 0\n";
    for (int i = 0; i < 360; ++i) text += std::to_string(i % 256) + " " + std::to_string(i / 256) + " 0\n";
    CPaletteFile::Content content;
    // A null special colour output is accepted; the special colour line is still consumed.
    ASSERT_TRUE(CPaletteFile::Parse(TextBytes(text), content, nullptr));
    ASSERT_EQ(120, content.Count());
    for (std::size_t j = 0; j < 120; ++j) {
        // (59 + 359j) / 119 is j × 359 / 119 rounded to nearest, 59 being just under half of 119,
        // so entries 0 and 119 hit the first and last source colours.
        const int source = static_cast<int>((59 + 359 * j) / 119);
        EXPECT_EQ(source, ColorAt(content, j)[2] + 256 * ColorAt(content, j)[1]) << j;
    }
    EXPECT_EQ(0, ColorAt(content, 0)[2]);
    EXPECT_EQ(3, ColorAt(content, 1)[2]);
    EXPECT_EQ(6, ColorAt(content, 2)[2]);
    // Entry 119 gives (59 + 42721) / 119 = 359, which is green 1 and red 103, stored as {0, 1,
    // 103}.
    EXPECT_EQ((Bgr{0, 1, 103}), ColorAt(content, 119));  // colour 359
}

TEST(PaletteFileTest, TextCountsAboveTheirLimitsCountAsTheLimits)
{
    // 9 special colours count as 8, 400 colours as 360: the file needs 368 colour lines.
    std::string text = "9 400\n";
    for (int k = 0; k < 8; ++k) text += "1 1 1\n";
    for (int i = 0; i < 360; ++i) text += std::to_string(i % 200) + " 0 0\n";
    CPaletteFile::Content content;
    ASSERT_TRUE(CPaletteFile::Parse(TextBytes(text), content, nullptr));
    EXPECT_EQ(0, ColorAt(content, 0)[2]);  // the first palette line, not a ninth special colour
    // One line fewer is refused.
    text.erase(text.rfind("159 0 0\n"));
    // The erase found the last "159 0 0", that of colour 359 (359 % 200 = 159), so 359 colour
    // lines remain against the 360 counted.
    EXPECT_FALSE(CPaletteFile::Parse(TextBytes(text), content, nullptr));
}

TEST(PaletteFileTest, TextPaletteOfOneColourFillsAll120)
{
    CPaletteFile::Content content;
    // One special line, then the single colour red 7, green 8, blue 9, stored blue first.
    ASSERT_TRUE(CPaletteFile::Parse(TextBytes("1 1\n0 0 0\n7 8 9\n"), content, nullptr));
    ASSERT_EQ(120, content.Count());
    for (std::size_t j = 0; j < 120; ++j) EXPECT_EQ((Bgr{9, 8, 7}), ColorAt(content, j));
}

TEST(PaletteFileTest, TextColourLinesAreReadUpToTheFirstCharacterThatIsNoSeparator)
{
    const struct {
        const char* line;
        Bgr expected;  // blue, green, red
    } cases[] = {
        {"10,20 ,30", {30, 20, 10}},
        {"10x30", {0, 0, 10}},
        {"\t 10\t20\t30 trailing words", {30, 20, 10}},
        {",,5,,6,,7", {7, 6, 5}},
        {"300 256 65791", {255, 0, 44}},  // 8 bits of each kept
        {"12 -3 4", {0, 0, 12}},
        {"abc", {0, 0, 0}},
        {"1 2", {0, 2, 1}},
        {"99999999999999999999 1 1", {1, 1, 255}},  // 10^20 - 1 keeps its low 8 bits
    };
    for (const auto& c : cases) {
        // The tested line is the only palette colour, so entry 0 shows how it was read; "300 256
        // 65791" gives red 300 & 255 = 44, green 0 and blue 65791 & 255 = 255.
        const std::string text = std::string("1 1\n0 0 0\n") + c.line + "\n";
        CPaletteFile::Content content;
        ASSERT_TRUE(CPaletteFile::Parse(TextBytes(text), content, nullptr)) << c.line;
        // Values missing after the read stops stay 0: "10x30" gives only red 10, "12 -3 4" only
        // red 12, "abc" black.
        EXPECT_EQ(c.expected, ColorAt(content, 0)) << c.line;
    }
}

TEST(PaletteFileTest, TextLinesEndAtLineFeedOrCarriageReturnAndSkipCommentsAndBlanks)
{
    // Lines end at "\r\n", "\r" or "\n"; spaces and tabs may precede '#', and blank lines are
    // skipped, leaving " 1\t2" as the header.
    const std::string text =
        "# a palette\r\n"
        "\r\n"
        "   \t\n"
        "  # indented comment\r"
        " 1\t2\r"
        "\t0 0 0\r\n"
        "#1 1 1\n"
        "5 6 7\n"
        "8 8 8\n";
    CPaletteFile::Content content;
    CSpecialColors special;
    ASSERT_TRUE(CPaletteFile::Parse(TextBytes(text), content, &special));
    // Role 5 comes from "\t0 0 0", the first line after the header that is not a comment, not from
    // the commented "#1 1 1".
    EXPECT_EQ((Bgr{0, 0, 0}), Special(special, 5));
    EXPECT_EQ((Bgr{7, 6, 5}), ColorAt(content, 0));
    // Two palette colours spread over 120 entries put the first at entry 0 and the second at entry
    // 119.
    EXPECT_EQ((Bgr{8, 8, 8}), ColorAt(content, 119));
}

TEST(PaletteFileTest, TextPalettesThatCannotBeUsedAreRefused)
{
    // After the 4 header bytes and 29990 '#', the newline sits at index 29994 and "1 2 3" at 29995
    // to 29999, so "4 5 6" starts at 30001, past the limit.
    std::string beyondLimit = "1 1\n";
    beyondLimit.append(30000 - beyondLimit.size() - 6, '#');  // a comment up to 6 bytes before the limit
    beyondLimit += "\n1 2 3\n4 5 6\n";                         // the second colour line lies past it
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"only comments and blank lines", "# nothing\n\n   \n"},
        {"header 0, 120, 0", "0 120 0\n1 1 1\n"},
        {"no palette colours", "2 0\n1 1 1\n2 2 2\n"},
        {"header that is not numeric", "special colours\n1 1 1\n"},
        {"fewer colour lines than counted", "1 3\n0 0 0\n1 1 1\n2 2 2\n"},
        {"colours past the first 30000 bytes", beyondLimit},
        {"zero bytes", std::string(40, '\0')},
    };
    for (const auto& c : cases) {
        CPaletteFile::Content content;
        content.colors = {7, 7, 7};
        CSpecialColors special;
        EXPECT_FALSE(CPaletteFile::Parse(TextBytes(c.text), content, &special)) << c.name;
        EXPECT_BYTES((Bytes{7, 7, 7}), content.colors);
        EXPECT_TRUE(special == CSpecialColors()) << c.name;
    }
}

// ---- files on disk -----------------------------------------------------------------------

TEST(PaletteFileTest, ReadTellsTheFormsApartByTheFirstValue)
{
    qeltest::TempDir dir;
    // Named .pal and .txt, but the test expects Read to tell them apart by content: the binary
    // form starts with the 32-bit value 103, the text form with a digit.
    WriteFileBytes(dir / "hot.pal", BinaryPalette(2, {{1, 2, 3}, {4, 5, 6}}, 1, 3));
    WriteFileText(dir / "cold.txt", "1 1\n9 9 9\n1 2 3\n");

    CPaletteFile::Content binary, text;
    ASSERT_TRUE(CPaletteFile::Read(dir.wide("hot.pal").c_str(), binary, nullptr));
    EXPECT_TRUE(binary.bBinary);
    EXPECT_EQ(3, binary.nKind);
    EXPECT_BYTES((Bytes{1, 2, 3, 4, 5, 6}), binary.colors);
    ASSERT_TRUE(CPaletteFile::Read(dir.wide("cold.txt").c_str(), text, nullptr));
    EXPECT_FALSE(text.bBinary);
    // The one text colour is resampled to 120, while the binary colours keep their count of 2.
    EXPECT_EQ(120, text.Count());
}

TEST(PaletteFileTest, ReadOpensWithoutSharingAndAlwaysCloses)
{
    qeltest::TempDir dir;
    WriteFileBytes(dir / "good.pal", BinaryPalette(1, {{1, 2, 3}}));
    // Counts five colours but holds one, so its read is refused by parsing rather than by opening.
    WriteFileBytes(dir / "bad.pal", BinaryPalette(5, {{1, 2, 3}}));
    CPaletteFile::Content content;
    EXPECT_FALSE(CPaletteFile::Read(dir.wide("missing.pal").c_str(), content, nullptr));
    EXPECT_FALSE(CPaletteFile::Read(u"", content, nullptr));
    // A missing file, an empty path and a null path each make Read return false.
    EXPECT_FALSE(CPaletteFile::Read(nullptr, content, nullptr));

    // After a read, good or refused, the file can be opened alone again.
    EXPECT_TRUE(CPaletteFile::Read(dir.wide("good.pal").c_str(), content, nullptr));
    EXPECT_FALSE(CPaletteFile::Read(dir.wide("bad.pal").c_str(), content, nullptr));
    for (const char* name : {"good.pal", "bad.pal"}) {
        // Share mode 0 asks for exclusive access, which Windows grants only when no other handle
        // to the file is open, so success shows Read closed its handle on both the good and the
        // refused path.
        const HANDLE h = CreateFileW(dir.wide(name).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(INVALID_HANDLE_VALUE, h) << name;
        // While another handle has it open, the palette cannot be read.
        EXPECT_FALSE(CPaletteFile::Read(dir.wide(name).c_str(), content, nullptr)) << name;
        // Closed before the next file is tried, so that open does not meet this handle.
        CloseHandle(h);
    }
}

}  // namespace
